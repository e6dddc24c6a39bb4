// What the mixer writes, sample by sample, on the null sink.
#include "tests/platform/sound/SoundTestSupport.h"

namespace {

using soundtest::Constant;
using soundtest::Ramp;

// Uses the null-sink fixture's Load, Play, Wav and Mix; Mix(n) returns n interleaved stereo
// frames, left then right.
class Mixer : public soundtest::NullSinkTest {};

TEST_F(Mixer, TwoDimensionalLevelsAreChannelVolumeTimesGroupVolume) {
    // A 0.5 constant at default volumes mixes to exactly 0.5 on every sample.
    FMOD::Sound* sound = Load(Wav("half.wav", Constant(4800, 0.5f)));
    FMOD::Channel* full = Play(sound);
    std::vector<float> out = Mix(48);
    for (float s : out) {
        ASSERT_EQ(s, 0.5f);
    }
    FMOD::ChannelGroup* gui = nullptr;
    ASSERT_EQ(m_system->createChannelGroup("sfxgui", &gui), FMOD_OK);
    ASSERT_EQ(full->setChannelGroup(gui), FMOD_OK);
    ASSERT_EQ(full->setVolume(0.5f), FMOD_OK);
    ASSERT_EQ(gui->setVolume(0.5f), FMOD_OK);
    out = Mix(48);
    for (float s : out) {
        // A channel volume of 0.5 times a group volume of 0.5 scales the 0.5 samples to 0.125.
        ASSERT_EQ(s, 0.125f);
    }
}

// The game's listener: at the origin, forward +Z, up +Y; +X is its left.
struct Placement {
    const char* why;
    FMOD_VECTOR position;
    // Levels expected on each side, every sample, from a 0.5 signal.
    float left;
    float right;
};
// With a minimum of 100 and a maximum of 10000, the level is 0.5 × 100 / distance: 200 gives 0.25,
// 400 gives 0.125, and anything past 10000 stays at 0.5 × 0.01. A centred source keeps 0.5 on both
// sides rather than splitting it.
const Placement kPlacements[] = {
    {"ahead inside the minimum", {0, 0, 50}, 0.5f, 0.5f},
    {"ahead at the minimum", {0, 0, 100}, 0.5f, 0.5f},
    {"twice the minimum", {0, 0, 200}, 0.25f, 0.25f},
    {"four times the minimum", {0, 0, 400}, 0.125f, 0.125f},
    {"beyond the maximum: held at its level", {0, 0, 20000}, 0.5f * 0.01f, 0.5f * 0.01f},
    {"+X is left", {100, 0, 0}, 0.5f, 0.0f},
    {"-X is right", {-100, 0, 0}, 0.0f, 0.5f},
    {"behind", {0, 0, -100}, 0.5f, 0.5f},
    {"above", {0, 100, 0}, 0.5f, 0.5f},
    {"at the listener", {0, 0, 0}, 0.5f, 0.5f},
};

TEST_F(Mixer, ThreeDimensionalRollOffAndPan) {
    // FMOD_3D makes the level depend on distance and pan from the listener set below.
    FMOD::Sound* sound = Load(Wav("half.wav", Constant(48000, 0.5f)), FMOD_3D | FMOD_HARDWARE);
    ASSERT_EQ(sound->set3DMinMaxDistance(100.0f, 10000.0f), FMOD_OK);
    const FMOD_VECTOR origin{0, 0, 0};
    const FMOD_VECTOR forward{0, 0, 1};
    const FMOD_VECTOR up{0, 1, 0};
    ASSERT_EQ(m_system->set3DListenerAttributes(0, &origin, &origin, &forward, &up), FMOD_OK);
    FMOD::Channel* channel = Play(sound);
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.why);
        ASSERT_EQ(channel->set3DAttributes(&p.position, &origin), FMOD_OK);
        const std::vector<float> out = Mix(8);
        // Even entries are left samples, odd ones right.
        for (size_t i = 0; i < out.size(); i += 2) {
            ASSERT_EQ(out[i], p.left);
            ASSERT_EQ(out[i + 1], p.right);
        }
    }
}

TEST_F(Mixer, LoopsOnceSoundsPausesAndClamps) {
    const std::vector<float> ramp = Ramp(480);
    FMOD::Sound* sound = Load(Wav("ramp.wav", ramp));
    // The second argument starts the channel paused, as the first Mix shows.
    FMOD::Channel* looped = Play(sound, true);
    ASSERT_EQ(looped->setMode(FMOD_LOOP_NORMAL), FMOD_OK);
    EXPECT_EQ(Mix(48), Constant(48, 0.0f, 2)) << "paused plays nothing";
    ASSERT_EQ(looped->setPaused(false), FMOD_OK);
    std::vector<float> out = Mix(1200);
    ASSERT_EQ(out.size(), 2400u);
    for (size_t i = 0; i < 1200; ++i) {
        // 1200 frames wrap the 480-sample ramp two and a half times.
        ASSERT_EQ(out[2 * i], ramp[i % 480]) << i;
        ASSERT_EQ(out[2 * i + 1], ramp[i % 480]) << i;
    }
    ASSERT_EQ(looped->stop(), FMOD_OK);

    FMOD::Channel* once = Play(sound);
    out = Mix(480);
    EXPECT_EQ(out[2 * 479], ramp[479]);
    bool playing = true;
    // Once the last frame has played the channel is gone: its handle is invalid and playing is
    // cleared.
    EXPECT_EQ(once->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_FALSE(playing) << "ended after its last frame";
    EXPECT_EQ(Mix(10), Constant(10, 0.0f, 2));

    FMOD::Sound* loud = Load(Wav("full.wav", Constant(480, 1.0f)));
    Play(loud);
    Play(loud);
    out = Mix(10);
    // Two channels at 1.0 would sum to 2.0; the output is clamped.
    EXPECT_EQ(out, Constant(10, 1.0f, 2)) << "two full-scale channels clamp at 1.0";
}

TEST_F(Mixer, StopAtOneMillisecondLeavesTheRestSilent) {
    FMOD::Sound* sound = Load(Wav("half.wav", Constant(4800, 0.5f)));
    FMOD::Channel* channel = Play(sound);
    std::vector<float> out = Mix(48);
    // Stopped after the first 48 frames; everything mixed afterwards is silence.
    ASSERT_EQ(channel->stop(), FMOD_OK);
    const std::vector<float> rest = Mix(96);
    EXPECT_EQ(out, Constant(48, 0.5f, 2));
    EXPECT_EQ(rest, Constant(96, 0.0f, 2));
}

TEST_F(Mixer, StoppingAGroupEndsOnlyItsChannels) {
    FMOD::ChannelGroup* gui = nullptr;
    FMOD::ChannelGroup* level = nullptr;
    ASSERT_EQ(m_system->createChannelGroup("sfxgui", &gui), FMOD_OK);
    ASSERT_EQ(m_system->createChannelGroup("sfxlevel", &level), FMOD_OK);
    FMOD::Sound* a = Load(Wav("a.wav", Constant(4800, 0.25f)));
    FMOD::Sound* b = Load(Wav("b.wav", Constant(4800, 0.5f)));
    FMOD::Channel* inGui = Play(a);
    FMOD::Channel* inLevel = Play(b);
    inGui->setChannelGroup(gui);
    inLevel->setChannelGroup(level);
    // Stopping the level group ends inLevel only, so the mix then carries a's 0.25 alone.
    ASSERT_EQ(level->stop(), FMOD_OK);
    bool playing = false;
    EXPECT_EQ(inGui->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);
    EXPECT_NE(inLevel->isPlaying(&playing), FMOD_OK);
    EXPECT_FALSE(playing);
    EXPECT_EQ(Mix(4), Constant(4, 0.25f, 2));
}

TEST_F(Mixer, HalfRateSoundsInterpolateLinearly) {
    const std::vector<float> ramp = Ramp(240);
    // Each source sample spans two output frames: even frames land on samples, and odd frames fall
    // halfway between neighbours.
    FMOD::Sound* sound = Load(Wav("slow.wav", ramp, 1, 24000));
    Play(sound);
    const std::vector<float> out = Mix(400);
    for (size_t i = 0; i + 2 < 400; i += 2) {
        ASSERT_EQ(out[2 * i], ramp[i / 2]) << i;
        ASSERT_EQ(out[2 * (i + 1)], ramp[i / 2] + (ramp[i / 2 + 1] - ramp[i / 2]) * 0.5f) << i;
    }
}

TEST_F(Mixer, StereoSoundsKeepTheirSidesIn2DAndMixToMonoIn3D) {
    std::vector<float> stereo;
    for (int i = 0; i < 480; ++i) {
        stereo.push_back(0.5f);
        stereo.push_back(-0.25f);
    }
    const std::string path = Wav("stereo.wav", stereo, 2);
    Play(Load(path));
    EXPECT_EQ(Mix(1), (std::vector<float>{0.5f, -0.25f}));
    Restart();
    Play(Load(path, FMOD_3D | FMOD_HARDWARE));
    // In 3D the two sides average to (0.5 - 0.25) / 2 = 0.125 and play equally left and right.
    EXPECT_EQ(Mix(1), (std::vector<float>{0.125f, 0.125f}));
}

}  // namespace
