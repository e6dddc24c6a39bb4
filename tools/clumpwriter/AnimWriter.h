// Writes keyframe animations (chunk 0x1B) and the table of contents (0x24) as the engine's
// readers take them, and builds animations from per-node key lists.
//
//   animation 0x1B: u32 0x100, u32 scheme 1, i32 keyframes, u32 flags, f32 duration, then per
//                   keyframe f32 time, quaternion x y z w, translation x y z and the i32 byte
//                   offset of the keyframe it follows (index x 36; first keyframes 0)
//   contents 0x24:  u32 count, per top-level chunk u32 type and 24 bytes of zeros
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/RwStream.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RtAnim.h"
#include "tools/clumpwriter/ClumpWriter.h"

namespace clumpwriter {

struct Key {
    RwReal time;
    RtQuat q;
    RwV3d t;
};

// An animation of scheme 1 from one key list per node (each in ascending time, keyed at 0 and
// at the duration), in the order the interpolator takes keyframes: every node's first key, then
// every node's second, then the rest by the time of the key each follows. Null when a list
// has fewer than two keys or is not keyed at 0 and at the duration.
RtAnimAnimation* MakeAnimation(const std::vector<std::vector<Key>>& keys, RwReal duration);

// The whole chunk, header included.
RwUInt32 AnimationSize(const RtAnimAnimation* animation);
bool WriteAnimation(RwStream* stream, const RtAnimAnimation* animation);
std::vector<uint8_t> AnimationBytes(const RtAnimAnimation* animation);

RwUInt32 TableOfContentsSize(const std::vector<RwUInt32>& chunkTypes);
bool WriteTableOfContents(RwStream* stream, const std::vector<RwUInt32>& chunkTypes);

}  // namespace clumpwriter
