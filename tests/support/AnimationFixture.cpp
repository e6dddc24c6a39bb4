/*
 * Helpers for animation tests: they attach the world and animation plug-ins, build key lists for
 * two nodes, and read model and animation files from byte buffers. Both loaders walk the buffer
 * chunk by chunk through one memory stream. Each header goes to a visitor, which must read or skip
 * that chunk's body before the next header is read.
 */
#include "tests/support/AnimationFixture.h"

#include "engine/core/RwMemory.h"
#include "engine/core/RwStream.h"

namespace test {

RwBool AttachAnimationPlugins() {
    // Attaches in this order and stops at the first failure, which leaves the later plug-ins
    // unattached.
    return RpWorldPluginAttach() && RpSkinPluginAttach() && RtAnimPluginAttach() && RpHAnimPluginAttach() &&
           RpDMorphPluginAttach();
}

// Key times scale with duration. With 2 seconds, the first node's keys fall at 0, 0.8 and 2, and
// the second node's at 0, 0.5, 1 and 2. The second node's last key repeats its first.
KeyLists TwoNodeKeys(RwReal duration) {
    const RwReal d = duration;
    return {
        {{0.0f, AxisAngle(0, 0, 1, 0.0f), {0, 0, 0}},
         {0.4f * d, AxisAngle(0, 0, 1, 1.0f), {1, 0, 0}},
         {d, AxisAngle(0, 0, 1, 2.5f), {2, 1, 0}}},
        {{0.0f, AxisAngle(0, 1, 0, 0.3f), {0, 1, 0}},
         {0.25f * d, AxisAngle(0, 1, 0, -0.7f), {0, 2, 0}},
         {0.5f * d, AxisAngle(1, 1, 0, 1.9f), {0, 3, 1}},
         {d, AxisAngle(0, 1, 0, 0.3f), {0, 1, 0}}},
    };
}

}  // namespace test

namespace test {

namespace {

template <typename Visit>
bool WalkChunks(std::vector<RwUInt8>& bytes, Visit visit) {
    RwMemory memory = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    if (stream == nullptr) return false;
    bool ok = true;
    RwChunkHeaderInfo info;
    // The walk ends when a visitor fails, the bytes run out or a header can't be read. Only a
    // visitor's failure makes the result false.
    while (ok && RwStreamGetBytesLeft(stream) > 0 && RwStreamReadChunkHeaderInfo(stream, &info) != nullptr) {
        ok = visit(stream, info);
    }
    // The stream is closed on every path out of the loop.
    RwStreamClose(stream, nullptr);
    return ok;
}

}  // namespace

void LoadedModel::Destroy() {
    for (RpDMorphAnimation* morph : morphs) RpDMorphAnimationDestroy(morph);
    for (RpClump* clump : clumps) RpClumpDestroy(clump);
    morphs.clear();
    clumps.clear();
}

LoadedModel LoadModelFile(std::vector<RwUInt8>& bytes) {
    LoadedModel model;
    model.ok = WalkChunks(bytes, [&model](RwStream* stream, const RwChunkHeaderInfo& info) {
        switch (info.type) {
        case rwID_TOC: {
            // The table of contents is only counted by entry type and then destroyed; clumps and
            // morphs come from their own chunks.
            RtTableOfContents* toc = RtTableOfContentsStreamRead(stream);
            if (toc == nullptr) return false;
            for (RwUInt32 i = 0; i < toc->numEntries; ++i) {
                const RwUInt32 type = RtTableOfContentsGetEntry(toc, static_cast<RwInt32>(i))->id;
                model.tocClumps += type == rwID_CLUMP ? 1 : 0;
                model.tocMorphs += type == rwID_DMORPHANIMATION ? 1 : 0;
            }
            RtTableOfContentsDestroy(toc);
            return true;
        }
        case rwID_CLUMP: {
            RpClump* clump = RpClumpStreamRead(stream);
            // Clumps and morphs read so far stay in the model even when a later chunk fails and ok
            // is false; Destroy frees them.
            if (clump != nullptr) model.clumps.push_back(clump);
            return clump != nullptr;
        }
        case rwID_DMORPHANIMATION: {
            RpDMorphAnimation* morph = RpDMorphAnimationStreamRead(stream);
            if (morph != nullptr) model.morphs.push_back(morph);
            return morph != nullptr;
        }
        // Other chunks are skipped by their length, so the next header lines up.
        default: return RwStreamSkip(stream, info.length) != nullptr;
        }
    });
    return model;
}

RtAnimAnimation* LoadAnimationFile(std::vector<RwUInt8>& bytes) {
    RtAnimAnimation* animation = nullptr;
    const bool ok = WalkChunks(bytes, [&animation](RwStream* stream, const RwChunkHeaderInfo& info) {
        if (info.type != rwID_ANIMANIMATION) return RwStreamSkip(stream, info.length) != nullptr;
        // Only the last animation chunk is kept; an earlier one is destroyed before the next is
        // read.
        if (animation != nullptr) RtAnimAnimationDestroy(animation);
        animation = RtAnimAnimationStreamRead(stream);
        return animation != nullptr;
    });
    // A failed walk returns null and frees any animation already read.
    if (!ok && animation != nullptr) {
        RtAnimAnimationDestroy(animation);
        animation = nullptr;
    }
    return animation;
}

}  // namespace test
