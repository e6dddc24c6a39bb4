// Stand-in, replaced by the engine's plug-ins.
// What the game calls in the engine and the engine does not have yet (the plug-ins' attach
// functions), declared with the engine's own names; the bodies in EngineStandIns.cpp succeed. The engine's built headers (core, world, the driver's
// record) are included here too, so the game's includes stay put until the last of these goes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/core/RtCharset.h"  // the character set and colours are the engine's own
#include "engine/core/RtFSManager.h"
#include "engine/core/RwCamera.h"  // vectors, boxes, matrices, frames and cameras are the engine's own
#include "engine/core/RwImage.h"
#include "engine/d3d9/RwD3D9StandIn.h"

// --- worlds, lights and animation: the engine's own
#include "engine/world/RpDMorph.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpSkin.h"
#include "engine/world/RtAnim.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RpWorldRender.h"

// --- engine plug-ins, attached at engine start before the engine is opened
int32_t RpPTankPluginAttach(void);
int32_t RpPrtStdPluginAttach(void);
int32_t RpRandomPluginAttach(void);
int32_t RpCollisionPluginAttach(void);
int32_t RpUserDataPluginAttach(void);

