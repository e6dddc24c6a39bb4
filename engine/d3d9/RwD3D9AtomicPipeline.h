// The default atomic pipeline's one node, "nodeD3D9AtomicAllInOne.csl": the geometry is
// instanced (shared by every atomic of a one-target geometry, per atomic otherwise) and kept
// current on the card, the hardware lights that reach the atomic are set, the world transform is
// set and the render callback draws. Components that change every frame (morph targets, delta
// morphs) go to a dynamic stream of their own.
#pragma once

#include "engine/core/RwTypes.h"
#include "engine/d3d9/RwD3D9Instance.h"

struct RwNodeDefinition;
struct RwPipelineNode;
struct RwPipelineNodeParam;

constexpr RwUInt32 rwD3D9ONESTREAMPIPELINE = 0x12E;  // a pipeline with this plug-in id never splits streams

RwNodeDefinition* RwD3D9AtomicAllInOneNodeGet(void);
RwBool RwD3D9AtomicAllInOneNodeBody(RwPipelineNode* node, const RwPipelineNodeParam* params);
RwBool RwD3D9AtomicAllInOneNodeInit(RwPipelineNode* node);

// The instance callback (object: the atomic).
RwBool RwD3D9AtomicInstance(void* atomic, RwD3D9InstanceHeader* header, RwBool reinstance);
RwBool RwD3D9AtomicReinstance(void* atomic, RwResEntry* entry, RwD3D9InstanceCallback instance);
void RwD3D9AtomicLightingCallback(void* atomic);

// Engine module 0x503, the node's module (4 bytes of globals): open keeps the globals' offset and
// counts the opens there, close counts down.
void* RwD3D9AtomicNodeModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwD3D9AtomicNodeModuleClose(void* instance, RwInt32 offset, RwInt32 size);
