// The default world-sector pipeline's one node, "nodeD3D9WorldSectorAllInOne.csl": a sector's
// static vertices are instanced once into one static stream and drawn by the default render
// callback. Flags come from the world; no morph targets, no reinstancing, identity world
// transform, lights chosen by their lights-the-world flag without a distance test.
#pragma once

#include "engine/core/RwTypes.h"
#include "engine/d3d9/RwD3D9Instance.h"

struct RwNodeDefinition;
struct RwPipelineNode;
struct RwPipelineNodeParam;

RwNodeDefinition* RwD3D9WorldSectorAllInOneNodeGet(void);
RwBool RwD3D9WorldSectorAllInOneNodeBody(RwPipelineNode* node, const RwPipelineNodeParam* params);
RwBool RwD3D9WorldSectorAllInOneNodeInit(RwPipelineNode* node);
RwBool RwD3D9WorldSectorInstance(void* sector, RwD3D9InstanceHeader* header, RwBool reinstance);
void RwD3D9WorldSectorLightingCallback(void* sector);
