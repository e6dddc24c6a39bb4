// What the game calls in the engine (core, world and plug-ins, the driver's caps, the 2D
// toolkit and the file-system layer), declared with the engine's own names until its headers
// arrive. The bodies in EngineStandIns.cpp keep the promises callers rely on: objects come back
// non-null and empty, steps succeed, and files are really read and written.
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/core/RtCharset.h"  // the character set and colours are the engine's own
#include "engine/core/RtFSManager.h"
#include "engine/core/RwCamera.h"  // vectors, boxes, matrices, frames and cameras are the engine's own
#include "engine/core/RwImage.h"
#include "engine/d3d9/RwD3D9StandIn.h"

// --- worlds and lights: the engine's own
#include "engine/world/RpCollision.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpRandom.h"
#include "engine/world/RpUserData.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RpWorldRender.h"

// --- 2D toolkit
RwCamera* Rt2dDeviceBindCamera(RwCamera* camera);
int32_t   Rt2dMatrixStackPush(void);
int32_t   Rt2dMatrixStackPop(void);

// --- engine plug-ins, attached at engine start before the engine is opened
int32_t RpSkinPluginAttach(void);
int32_t RtAnimPluginAttach(void);
int32_t RpHAnimPluginAttach(void);
int32_t RpDMorphPluginAttach(void);
int32_t RpPTankPluginAttach(void);
int32_t RpPrtStdPluginAttach(void);

