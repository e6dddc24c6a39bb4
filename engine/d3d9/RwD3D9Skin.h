// The driver's part of skins that every skin pipeline keeps: sorting each vertex's weights,
// the split data's stream form and freeing it.
#pragma once

#include "engine/core/RwTypes.h"

struct RpGeometry;
struct RpSkin;
struct RwStream;

// For each vertex whose first weight is below 1, its four weights in descending order (index
// bytes moved with them); then the used-bone list ascending.
RpGeometry* RpSkinSortVertexWeights(RpGeometry* geometry);
// The same on a skin of numVertices vertices that no geometry holds yet.
void RpSkinSortSkinWeights(RpSkin* skin, RwUInt32 numVertices);

// u32 bone limit, mesh count M, run count R; when M > 0, bone count + 2 (M + R) bytes: the
// remap table, two bytes per mesh (first run, run count), two per run (first bone, bone
// count). The block must fit in bytesLeft (and in the stream), every mesh's runs lie below R
// and every run's bones below the bone count; else null, with nothing new left behind.
RwStream* RpSkinSplitDataStreamRead(RwStream* stream, RpSkin* skin, RwUInt64 bytesLeft);
RwStream* RpSkinSplitDataStreamWrite(RwStream* stream, const RpSkin* skin);
RwInt32 RpSkinSplitDataStreamSize(const RpSkin* skin);
void RpSkinPlatformDataFree(RpSkin* skin);
