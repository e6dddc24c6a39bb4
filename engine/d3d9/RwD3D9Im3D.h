// Immediate-mode 3D on the device: the node that records the engine's open batch and the node
// that submits it with fixed-function transformation and no lighting. Vertices are converted to
// the smallest format the batch uses (16 bytes: position and colour; 24 with texture
// coordinates) and appended to the shared dynamic ring; indices go to a dynamic index buffer of
// 65535 entries, discarded only when full. Tiny batches are expanded instead of indexed; what
// fits neither is drawn from the batch's own arrays.
#pragma once

#include "engine/core/RwTypes.h"

struct RwNodeDefinition;

enum : RwInt32 { rwD3D9IM3DINDICES = 65535, rwD3D9IM3DEXPANDMAX = 8 };

RwNodeDefinition* RwIm3DInstanceNodeGet(void);     // "ImmInstance.csl"
RwNodeDefinition* RwD3D9Im3DSubmitNodeGet(void);   // "nodeD3D9SubmitNoLight.csl"

// The index buffer (0 when the device refuses it) and the three declarations; made with the
// render pipelines and again after every Reset, released before it.
RwBool RwD3D9Im3DCreateResources(void);
void RwD3D9Im3DReleaseResources(void);
