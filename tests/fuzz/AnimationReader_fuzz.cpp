// Walks arbitrary top-level chunks: an animation (0x1B) that reads is played on an interpolator
// by a run of set, add and subtract calls drawn from the input; a delta-morph animation (0x1E)
// is set on a morphing atomic and advanced; a table of contents (0x24) is read and walked. Any
// hang fails the run (libFuzzer's timeout); every read object is freed.
#include <cstdint>
#include <cstring>

#include "engine/core/RwError.h"
#include "engine/core/RwStream.h"
#include "engine/world/RpDMorph.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpSkin.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RtAnim.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tools/clumpwriter/AnimatedModels.h"

namespace {

RpAtomic* s_morphing = nullptr;

bool Attach() {
    return RpWorldPluginAttach() && RpSkinPluginAttach() && RtAnimPluginAttach() && RpHAnimPluginAttach() &&
           RpDMorphPluginAttach();
}

RpAtomic* FirstAtomic(RpAtomic* atomic, void* data) {
    *static_cast<RpAtomic**>(data) = atomic;
    return nullptr;
}

bool Start() {
    if (!fuzz::StartEngineWith(Attach)) return false;
    RpClump* clump = clumpwriter::MakeMorphingClump();  // kept for the whole run
    if (clump != nullptr) RpClumpForAllAtomics(clump, FirstAtomic, &s_morphing);
    return s_morphing != nullptr;
}

// Times drawn from the input: small steps, whole loops and the extremes.
struct Draw {
    const uint8_t* at;
    const uint8_t* end;
    uint8_t Byte() { return at < end ? *at++ : 0; }
    RwReal Time() {
        const uint8_t kind = Byte();
        switch (kind % 8) {
        case 0: return 1e9f;
        case 1: return 3e38f;
        case 2: return -1.0f;
        case 3: {
            RwUInt32 bits = 0;
            for (int i = 0; i < 4; ++i) bits = bits << 8 | Byte();
            RwReal value;
            std::memcpy(&value, &bits, 4);
            return value;
        }
        default: return static_cast<RwReal>(Byte()) / 37.0f;
        }
    }
};

void Play(RtAnimAnimation* animation, Draw& draw) {
    const RwInt32 most = animation->numFrames / 2;
    const RwInt32 nodes = most < 1 ? 0 : 1 + draw.Byte() % (most < 8 ? most : 8);
    RtAnimInterpolator* in = RtAnimInterpolatorCreate(nodes, rpHANIMSTDINTERPFRAMESIZE);
    if (in == nullptr) return;
    if (RtAnimInterpolatorSetAnimation(in, animation)) {
        for (int call = 0; call < 24; ++call) {
            const uint8_t which = draw.Byte() % 3;
            const RwReal time = draw.Time();
            if (which == 0) RtAnimInterpolatorSetTime(in, time);
            if (which == 1) RtAnimInterpolatorAddTime(in, time);
            if (which == 2) RtAnimInterpolatorSubtractTime(in, time);
        }
    }
    RtAnimInterpolatorDestroy(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static const bool started = fuzz::MustStart(Start(), "AnimationReader_fuzz");
    if (size > (1u << 20)) return 0;
    RwMemory memory = {const_cast<RwUInt8*>(data), static_cast<RwUInt32>(size)};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    if (stream == nullptr) return 0;
    Draw draw = {data, data + size};
    // One chunk per input: after a failed read the stream's place is unknown.
    RwChunkHeaderInfo info;
    if (RwStreamReadChunkHeaderInfo(stream, &info) == nullptr) info.type = 0;
    if (info.type == rwID_ANIMANIMATION) {
        if (RtAnimAnimation* animation = RtAnimAnimationStreamRead(stream)) {
            fuzz::NoteRead();
            Play(animation, draw);
            RtAnimAnimationDestroy(animation);
        }
    } else if (info.type == rwID_DMORPHANIMATION) {
        if (RpDMorphAnimation* animation = RpDMorphAnimationStreamRead(stream)) {
            fuzz::NoteRead();
            if (RpDMorphAtomicInitAnimation(s_morphing, animation) != nullptr) {
                for (int call = 0; call < 16; ++call) RpDMorphAtomicAddTime(s_morphing, draw.Time());
                RpDMorphAtomicApplyWeights(s_morphing);
            }
            RpDMorphAtomicInitAnimation(s_morphing, nullptr);
            RpDMorphAnimationDestroy(animation);
        }
    } else if (info.type == rwID_TOC) {
        if (RtTableOfContents* toc = RtTableOfContentsStreamRead(stream)) {
            fuzz::NoteRead();
            RwUInt32 types = 0;
            for (RwUInt32 i = 0; i < toc->numEntries; ++i) types ^= RtTableOfContentsGetEntry(toc, static_cast<RwInt32>(i))->id;
            if (toc->numEntries == 0 && types != 0) __builtin_trap();
            RtTableOfContentsDestroy(toc);
        }
    }
    RwStreamClose(stream, nullptr);
    RwError error;
    RwErrorGet(&error);
    return 0;
}
