// A started engine with the world library and the animation plug-ins attached in the shell's
// order, and helpers to read animation chunks back.
#pragma once

#include <vector>

#include "engine/world/RpHAnim.h"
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
