// Stand-in, replaced by the engine's 2D toolkit and plug-ins.
// What the game calls in the engine and the engine does not have yet (the 2D toolkit's camera
// binding and matrix stack, the plug-ins' attach functions), declared with the engine's own names;
// the bodies in EngineStandIns.cpp succeed. The engine's built headers (core, world, the driver's
// record) are included here too, so the game's includes stay put until the last of these goes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/core/RtCharset.h"  // the character set and colours are the engine's own
#include "engine/core/RtFSManager.h"
#include "engine/core/RwCamera.h"  // vectors, boxes, matrices, frames and cameras are the engine's own
#include "engine/core/RwImage.h"
#include "engine/d3d9/RwD3D9StandIn.h"

// --- worlds, lights and the plug-ins: the engine's own
#include "engine/world/RpCollision.h"
#include "engine/world/RpDMorph.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpPTank.h"
#include "engine/world/RpPrtStd.h"
#include "engine/world/RpRandom.h"
#include "engine/world/RpSkin.h"
#include "engine/world/RpUserData.h"
#include "engine/world/RtAnim.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RpWorldRender.h"

// --- 2D toolkit
RwCamera* Rt2dDeviceBindCamera(RwCamera* camera);
int32_t   Rt2dMatrixStackPush(void);
int32_t   Rt2dMatrixStackPop(void);


