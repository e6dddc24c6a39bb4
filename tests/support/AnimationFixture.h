// A started engine with the world library and the animation plug-ins attached in the shell's
// order, and helpers to read animation chunks back.
#pragma once

#include <vector>

#include "engine/world/RpClump.h"
#include "engine/world/RpDMorph.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpSkin.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RtAnim.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/HAnimReference.h"
#include "tests/support/StreamBytes.h"
#include "tools/clumpwriter/AnimWriter.h"

namespace test {

RwBool AttachAnimationPlugins();

class AnimationFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(StartEngine());
    }
    void AttachPlugins() override { ASSERT_TRUE(AttachAnimationPlugins()); }

    static RtAnimAnimation* ReadAnimation(std::vector<RwUInt8>& bytes) {
        return ReadChunk<RtAnimAnimation>(bytes, rwID_ANIMANIMATION, RtAnimAnimationStreamRead);
    }
};

// Two nodes turning about z and y, three and four keys, over duration seconds.
KeyLists TwoNodeKeys(RwReal duration);

}  // namespace test

namespace test {

// What a model file holds, read as the game's model loader walks it: the table of contents
// first, then every clump (0x10) and delta-morph animation (0x1E); other chunks are skipped.
struct LoadedModel {
    RwUInt32 tocClumps = 0;  // counted from the table of contents
    RwUInt32 tocMorphs = 0;
    std::vector<RpClump*> clumps;
    std::vector<RpDMorphAnimation*> morphs;
    bool ok = false;
    void Destroy();
};
LoadedModel LoadModelFile(std::vector<RwUInt8>& bytes);
// The animation of an animation file (the last 0x1B chunk), or null.
RtAnimAnimation* LoadAnimationFile(std::vector<RwUInt8>& bytes);

}  // namespace test
