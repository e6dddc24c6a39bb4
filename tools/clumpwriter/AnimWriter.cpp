/*
 * Builds keyframe animations from per-node key lists and writes them, along with the
 * table-of-contents chunk, through the engine's chunk writer. MakeAnimation checks the keys and
 * lays them out in one keyframe block, where each entry points at its node's previous keyframe.
 * The size functions return header plus body, so a caller can lay out a file before writing, and
 * each writer's header length matches that count.
 */
#include "tools/clumpwriter/AnimWriter.h"

#include <algorithm>

namespace clumpwriter {

namespace {

// Every chunk here carries the library version and build; false when the header cannot be written.
bool Header(RwStream* stream, RwUInt32 type, RwUInt32 length) {
    return RwStreamWriteChunkHeader(stream, type, length, rwLIBRARYVERSION, rwLIBRARYBUILD) != 0;
}

}  // namespace

RtAnimAnimation* MakeAnimation(const std::vector<std::vector<Key>>& keys, RwReal duration) {
    const size_t nodes = keys.size();
    size_t total = 0;
    for (const std::vector<Key>& list : keys) {
        // Every node is keyed at 0 and at the duration, so that any time in between is bracketed.
        if (list.size() < 2 || list.front().time != 0.0f || list.back().time != duration) return nullptr;
        total += list.size();
    }
    // Each later key waits for the key before it of its node: sorted by that key's time.
    struct Later {
        RwReal after;
        size_t node;
        size_t key;
    };
    std::vector<Later> later;
    // Keys from index 2 on are the later ones, each tagged with its predecessor's time. Example:
    // node 0 keyed at 0, 1, 2 and node 1 at 0, 0.5, 2 put node 1's third key (after 0.5) before
    // node 0's (after 1).
    for (size_t n = 0; n < nodes; ++n) {
        for (size_t k = 2; k < keys[n].size(); ++k) later.push_back({keys[n][k - 1].time, n, k});
    }
    // A stable sort keeps ties in node order, then key order.
    std::stable_sort(later.begin(), later.end(), [](const Later& a, const Later& b) { return a.after < b.after; });
    RtAnimAnimation* animation =
        RtAnimAnimationCreate(rpHANIMSTDKEYFRAMETYPEID, static_cast<RwInt32>(total), 0, duration);
    if (animation == nullptr) return nullptr;
    RpHAnimKeyFrame* frames = static_cast<RpHAnimKeyFrame*>(animation->pFrames);
    // Each stored keyframe links back to its node's previous one; first keys link to null.
    std::vector<RpHAnimKeyFrame*> last(nodes, nullptr);  // each node's keyframe stored last
    size_t at = 0;
    auto put = [&](size_t n, size_t k) {
        const Key& key = keys[n][k];
        frames[at] = {last[n], key.time, key.q, key.t};
        last[n] = &frames[at++];
    };
    // All first keys, then all second keys, then the sorted rest; the example above is stored
    // n0k0, n1k0, n0k1, n1k1, n1k2, n0k2.
    for (size_t n = 0; n < nodes; ++n) put(n, 0);
    for (size_t n = 0; n < nodes; ++n) put(n, 1);
    for (const Later& entry : later) put(entry.node, entry.key);
    return animation;
}

RwUInt32 AnimationSize(const RtAnimAnimation* animation) {
    return rwCHUNKHEADERSIZE + RtAnimAnimationStreamGetSize(animation);
}

bool WriteAnimation(RwStream* stream, const RtAnimAnimation* animation) {
    return Header(stream, rwID_ANIMANIMATION, RtAnimAnimationStreamGetSize(animation)) &&
           RtAnimAnimationStreamWrite(animation, stream);
}

std::vector<uint8_t> AnimationBytes(const RtAnimAnimation* animation) {
    return StreamBytes([animation](RwStream* stream) { return WriteAnimation(stream, animation); });
}

RwUInt32 TableOfContentsSize(const std::vector<RwUInt32>& chunkTypes) {
    // Four bytes of count plus 28 per entry (the type and six zero words): three chunks give a
    // header plus 88 bytes.
    return rwCHUNKHEADERSIZE + 4 + 28 * static_cast<RwUInt32>(chunkTypes.size());
}

bool WriteTableOfContents(RwStream* stream, const std::vector<RwUInt32>& chunkTypes) {
    const RwInt32 count = static_cast<RwInt32>(chunkTypes.size());
    // The header's length leaves out the header itself.
    if (!Header(stream, rwID_TOC, TableOfContentsSize(chunkTypes) - rwCHUNKHEADERSIZE) ||
        RwStreamWriteInt32(stream, &count, 4) == nullptr) {
        return false;
    }
    for (RwUInt32 type : chunkTypes) {
        RwInt32 entry[7] = {static_cast<RwInt32>(type), 0, 0, 0, 0, 0, 0};
        if (RwStreamWriteInt32(stream, entry, sizeof(entry)) == nullptr) return false;
    }
    return true;
}

}  // namespace clumpwriter
