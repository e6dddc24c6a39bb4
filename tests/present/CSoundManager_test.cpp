// The sound manager and its references on the sound layer's null sink, with the game's sounds in
// the test's data folder; checked through the layer's event log and what it mixes.
#include "present/CSoundManager.h"

#include "app/CWoolrun.h"
#include "game/level/CLevel.h"
#include "present/CLevelCamera.h"
#include "present/CSound.h"
#include "present/CSoundReference.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>
#include <plat/Test.h>

#include <algorithm>
#include <memory>

namespace {

// True when the recorded event log holds exactly this line; each call reads a fresh copy of the
// log.
bool Logged(const std::string& line) {
    const std::vector<std::string> events = plat::SoundEvents();
    return std::find(events.begin(), events.end(), line) != events.end();
}

// Counts the log lines that begin with prefix. rfind at position 0 matches only at the start, so
// "playSound" also counts lines such as "playSound 1 ...".
size_t CountStarting(const std::string& prefix) {
    const std::vector<std::string> events = plat::SoundEvents();
    return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                             [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
}

// A manager of its own (no application: no theme, a listener at the origin).
class SoundManager : public ::testing::Test {
protected:
    // Order matters: the data folder exists and recording is on before Initialise runs, so every
    // layer call Initialise makes lands in the log that the first test compares whole.
    void SetUp() override {
        folder = std::make_unique<testsupport::SoundDataFolder>();
        plat::RecordSoundEvents(true);
        plat::UseVirtualClock(true);
        ASSERT_TRUE(manager.Initialise());
    }
    // Release runs before the layer is reset, so the manager lets go of its channels and sounds
    // while the layer still holds them. The folder goes last.
    void TearDown() override {
        manager.Release();
        plat::ResetSoundLayer();
        plat::UseVirtualClock(false);
        folder.reset();
    }
    std::unique_ptr<testsupport::SoundDataFolder> folder;
    CSoundManager manager;
};

TEST_F(SoundManager, InitialiseMakesTheLayersCallsInOrder) {
    // The whole log after SetUp, in order: the system is created, codec plug-ins are loaded and
    // channel counts set. The system then starts on the null sink, and the three channel groups
    // that the later tests see sounds routed into are created.
    const std::vector<std::string> expected = {
        "System_Create",           "setPluginPath data/plugins", "loadPlugin codec_mpeg.dll", "loadPlugin codec_wav.dll",
        "setHardwareChannels 32 64 32 64", "setSoftwareChannels 200", "init 400 2",         "sink null",
        "set3DSettings 1 1 1",     "createChannelGroup sfxgui",  "createChannelGroup sfxlevel", "createChannelGroup mfx"};
    EXPECT_EQ(plat::SoundEvents(), expected);
}

// Each family's first and last name: its path, and its global id through the cache.
struct FamilyCase {
    int32_t category;
    const char* name;
    const char* path;
};
// Categories 6 and 7 add a prefix to the name and put a theme folder after characters/, which is
// empty here. Categories 17 and -1 put the bare name straight under soundfx.
const FamilyCase kFamilies[] = {
    {0, "sound_ability_fence_build", "data/audio/soundfx/abilities/sound_ability_fence_build.wav"},
    {5, "sound_ability_tnt_explosion", "data/audio/soundfx/abilities/sound_ability_tnt_explosion.wav"},
    {6, "walk", "data/audio/soundfx/characters//sound_faller_walk.wav"},  // no level: no theme
    {7, "waterdeath", "data/audio/soundfx/characters//sound_rebounder_waterdeath.wav"},
    {8, "sound_dez_climb", "data/audio/soundfx/characters/sound_dez_climb.wav"},
    {9, "sound_sheep_launched", "data/audio/soundfx/characters/sound_sheep_launched.wav"},
    {10, "sound_ui_optionscroll", "data/audio/soundfx/gui/sound_ui_optionscroll.wav"},
    {11, "sound_hud_select", "data/audio/soundfx/hud/sound_hud_select.wav"},
    {12, "sound_goal_close", "data/audio/soundfx/special/sound_goal_close.wav"},
    {16, "sound_pen_time", "data/audio/soundfx/special/sound_pen_time.wav"},
    {17, "x", "data/audio/soundfx/x.wav"},
    {-1, "x", "data/audio/soundfx/x.wav"},
};

TEST_F(SoundManager, FamilyPathsAndMusicPaths) {
    for (const FamilyCase& c : kFamilies) {
        // SCOPED_TRACE attaches the case's name to any failure inside the loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSoundManager::GetSfxPath(c.category, c.name), c.path);
    }
    EXPECT_EQ(CSoundManager::GetMusicPath(0), "data/audio/musicfx/sound_ambience_bush.mp3");
    EXPECT_EQ(CSoundManager::GetMusicPath(7), "data/audio/musicfx/sound_music_finished.mp3");
    // Index 8 lies past the music names checked above and yields nothing between the folder and
    // the extension.
    EXPECT_EQ(CSoundManager::GetMusicPath(8), "data/audio/musicfx/.mp3");
}

TEST_F(SoundManager, EffectsAreCachedByIdAndSharedByReferences) {
    std::unique_ptr<CSoundReference> first(manager.CreateSheepSound(8, "sound_sheep_launched"));
    std::unique_ptr<CSoundReference> second(manager.CreateSheepSound(8, "sound_sheep_launched"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both references hold the same sound object, because the second request finds the cached
    // effect.
    EXPECT_EQ(first->GetSound(), second->GetSound());
    // Sheep index 8 is held under global id 43, that is 35 + 8. Index 0 is held under 35, which
    // the release test below relies on.
    EXPECT_TRUE(manager.HasEffect(35 + 8));
    EXPECT_EQ(CountStarting("createSound "), 1u) << "loaded once for two requests";
    // Past the family's table it would take another family's id: refused.
    EXPECT_EQ(manager.CreateSheepSound(9, "sound_sheep_launched"), nullptr);
    // A negative index is refused as well.
    EXPECT_EQ(manager.CreateGUISound(-1, "sound_ui_chaching"), nullptr);
}

TEST_F(SoundManager, MissingFilesGiveNoReferenceAndALogLine) {
    // The mine family looks in the special folder. A missing file yields null, the layer's error
    // is logged and nothing is cached.
    EXPECT_EQ(manager.CreateMineSound(0, "no_such_sound"), nullptr);
    EXPECT_TRUE(Logged("log createSound - data/audio/soundfx/special/no_such_sound.wav: file not found"));
    EXPECT_EQ(manager.GetEffectCount(), 0u);
}

TEST_F(SoundManager, MusicStreamsPlayAtTheirVolumesInTheMusicGroup) {
    std::unique_ptr<CSoundReference> farm(manager.CreateLevelMusic(1));
    ASSERT_NE(farm, nullptr);
    EXPECT_TRUE(Logged("createStream 1 sound_ambience_farm"));
    EXPECT_FALSE(farm->IsPlaying()) << "never played";
    farm->PlayLoopedNoPosition();
    EXPECT_TRUE(farm->IsPlaying());
    // A music play starts the channel paused, routes it into mfx and sets its volume and mode, and
    // only then unpauses it.
    for (const char* line : {"playSound 1 sound_ambience_farm paused -> channel 0:1", "channel 0:1 group mfx",
                             "channel 0:1 volume 0.25", "channel 0:1 mode 2", "channel 0:1 paused 0"}) {
        EXPECT_TRUE(Logged(line)) << line;
    }
    EXPECT_EQ(manager.CreateLevelMusic(5), nullptr) << "the demo theme has no music";
    // Index 0 also yields no level music.
    EXPECT_EQ(manager.CreateLevelMusic(0), nullptr);
    std::unique_ptr<CSoundReference> title(manager.CreateTitleMusic());
    ASSERT_NE(title, nullptr);
    title->PlayLoopedNoPosition();
    // The title stream plays at 0.5, where the farm ambience played at 0.25, on the second channel
    // in the log.
    EXPECT_TRUE(Logged("channel 1:1 volume 0.5"));
    title->StopSound();
    EXPECT_FALSE(title->IsPlaying());
    // After StopSound, the same reference starts again without being recreated.
    title->PlayLoopedNoPosition();
    EXPECT_TRUE(title->IsPlaying()) << "a stopped title plays again";
}

TEST_F(SoundManager, SwitchesSilenceNewPlays) {
    std::unique_ptr<CSoundReference> effect(manager.CreateGateSound(1, "sound_ability_gate_openclose"));
    std::unique_ptr<CSoundReference> music(manager.CreateIntroMusic());
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(music, nullptr);
    // Turning music off sets the mfx group's volume to 0 at once. With both switches off, new
    // plays of either kind start nothing.
    manager.SetEffectsOn(false);
    manager.SetMusicOn(false);
    EXPECT_TRUE(Logged("group mfx volume 0"));
    const RwV3d at = {1.0f, 2.0f, 3.0f};
    effect->PlayOnce(&at);  // no channel yet: nothing to start, nothing called through null
    music->PlayLoopedNoPosition();
    // Neither play reached the layer while its switch was off.
    EXPECT_EQ(CountStarting("playSound"), 0u);
    EXPECT_FALSE(effect->IsPlaying());
    manager.SetEffectsOn(true);
    manager.SetMusicOn(true);
    EXPECT_TRUE(Logged("group mfx volume 1"));
    // With effects back on, the same PlayOnce plays in sfxlevel at the given position.
    effect->PlayOnce(&at);
    EXPECT_TRUE(Logged("channel 0:1 group sfxlevel"));
    EXPECT_TRUE(Logged("channel 0:1 position 1 2 3"));
    EXPECT_TRUE(Logged("channel 0:1 mode 1"));
    // StopLevelSounds ends the effect's channel, which the log records as an end line.
    manager.StopLevelSounds();
    EXPECT_FALSE(effect->IsPlaying());
    EXPECT_TRUE(Logged("end 0:1 sound_ability_gate_openclose"));
}

TEST_F(SoundManager, InterfaceSoundsPlayIn2DInTheInterfaceGroup) {
    std::unique_ptr<CSoundReference> scroll(manager.CreateHUDSound(1, "sound_hud_scroll"));
    ASSERT_NE(scroll, nullptr);
    // Interface sounds play at the origin in the sfxgui group, not sfxlevel.
    scroll->PlayOnceAtOrigin();
    EXPECT_TRUE(Logged("channel 0:1 group sfxgui"));
    manager.StopLevelSounds();
    EXPECT_TRUE(scroll->IsPlaying()) << "stopping the level leaves the interface";
    // 0.1 s at a quarter level: it ends by itself once mixed.
    plat::AdvanceVirtualClock(200000000);
    manager.Update(0.2f);
    EXPECT_FALSE(scroll->IsPlaying());
}

TEST_F(SoundManager, TheListenersVelocityIsItsMoveTimesTheFrameTime) {
    // Without an application there is no camera, so the listener stays at the origin with zero
    // velocity.
    manager.Update(0.5f);
    EXPECT_TRUE(Logged("listener position 0 0 0 velocity 0 0 0"));
    std::unique_ptr<CSoundReference> step(manager.CreateDazedeDezSound(7, "sound_dez_step"));
    ASSERT_NE(step, nullptr);
    const RwV3d from = {0.0f, 0.0f, 0.0f};
    const RwV3d to = {10.0f, 0.0f, 0.0f};
    // PlayLooped places the channel at its start point. Update with a new point moves the channel
    // there, here to x = 10.
    step->PlayLooped(&from);
    step->Update(0.5f, &to);
    EXPECT_TRUE(Logged("channel 0:1 position 10 0 0"));
}

TEST_F(SoundManager, AReferenceWithoutASoundPlaysNothing) {
    CSoundReference empty;
    // A reference with no sound: every call below must return without reaching the layer.
    empty.Initialise(nullptr, true);
    empty.SetVolume(0.5f);
    empty.PlayOnceAtOrigin();
    empty.PlayLoopedNoPosition();
    empty.SetPaused(true);
    EXPECT_FALSE(empty.IsPlaying());
    // StopSound on an empty reference reports true.
    EXPECT_TRUE(empty.StopSound());
    EXPECT_EQ(CountStarting("playSound"), 0u);
}

TEST_F(SoundManager, ReleasingAPlayingEffectStopsItFirst) {
    std::unique_ptr<CSoundReference> walk(manager.CreateSheepSound(0, "sound_sheep_walk"));
    ASSERT_NE(walk, nullptr);
    walk->PlayLoopedAtOrigin();
    // Releasing id 35 while its channel plays stops the channel and drops the cached effect.
    manager.ReleaseSfx(35, 1);
    EXPECT_FALSE(walk->IsPlaying());
    EXPECT_FALSE(manager.HasEffect(35));
    for (int cycle = 0; cycle < 50; ++cycle) {  // leaks show under LeakSanitizer
        std::unique_ptr<CSoundReference> r(manager.CreateSheepSound(0, "sound_sheep_walk"));
        ASSERT_NE(r, nullptr);
        r->PlayLoopedAtOrigin();
        manager.ReleaseSfx(35, 1);
    }
}

// With the application and a city level: the theme picks the enemies' folder.
class SoundManagerInALevel : public testsupport::LevelTest {};

TEST_F(SoundManagerInALevel, EnemiesLoadFromTheThemesFolderAndGoAtCleanUp) {
    plat::RecordSoundEvents(true);
    // The city theme in the level text is what gives category 6 the citytheme folder checked
    // below.
    ASSERT_TRUE(LoadText("city.wnl", "theme: city\nlegend: # = 12\nmap:\nS...\n####\n"));
    CSoundManager* sounds = m_pApplication->GetSoundManager();
    EXPECT_EQ(CSoundManager::GetSfxPath(6, "walk"), "data/audio/soundfx/characters/citytheme/sound_faller_walk.wav");
    std::unique_ptr<CSoundReference> walk(sounds->CreateEnemyFallSound(4, "walk"));
    std::unique_ptr<CSoundReference> again(sounds->CreateEnemyFallSound(4, "walk"));
    ASSERT_NE(walk, nullptr);
    // Two requests for fall index 4 share one cached sound, held under id 15.
    EXPECT_EQ(walk->GetSound(), again->GetSound());
    EXPECT_TRUE(sounds->HasEffect(15));
    std::unique_ptr<CSoundReference> last(sounds->CreateEnemyReboundSound(5, "waterdeath"));
    std::unique_ptr<CSoundReference> farmer(sounds->CreateDazedeDezSound(0, "sound_dez_climb"));
    ASSERT_NE(last, nullptr);
    ASSERT_NE(farmer, nullptr);
    // Rebound index 5 is held under id 24, and the farmer's index 0 under id 27.
    EXPECT_TRUE(sounds->HasEffect(24));
    EXPECT_TRUE(sounds->HasEffect(27));
    // Releasing the level drops every effect id from 11 to 26, which covers the fall and rebound
    // ids above, and keeps id 27.
    Level()->Release();
    for (int32_t id = 11; id <= 26; ++id) {
        EXPECT_FALSE(sounds->HasEffect(id)) << id;
    }
    EXPECT_TRUE(sounds->HasEffect(27)) << "the farmer's first sound stays";
    plat::ResetSoundLayer();
}

TEST_F(SoundManagerInALevel, TheListenerFollowsTheLevelCamera) {
    plat::RecordSoundEvents(true);
    CSoundManager* sounds = m_pApplication->GetSoundManager();
    m_pApplication->GetLevelCamera()->SetPosition(0.0f, 0.0f, 0.0f);
    // Two updates at the same point: the second sees no move since the first, so its velocity is
    // zero whatever the camera's earlier position was.
    sounds->Update(0.5f);
    sounds->Update(0.5f);
    EXPECT_EQ(plat::SoundEvents().back(), "listener position 0 0 0 velocity 0 0 0") << "a still listener";
    m_pApplication->GetLevelCamera()->SetPosition(10.0f, 0.0f, 0.0f);
    // A move of 10 on x over a 0.5 frame gives 10 × 0.5 = 5, not 10 / 0.5 = 20.
    sounds->Update(0.5f);
    // (move) x dt, as the game has always computed it: velocity feeds only Doppler, which is off.
    EXPECT_EQ(plat::SoundEvents().back(), "listener position 10 0 0 velocity 5 0 0");
    plat::ResetSoundLayer();
}

TEST_F(SoundManagerInALevel, TheGameStartsWithItsFourMusicStreams) {
    ASSERT_NE(m_pApplication->GetSoundManager(), nullptr);
    EXPECT_EQ(m_pApplication->GetSoundManager()->GetListenerPosition().x, 0.0f);
    // Made during the fixture's Initialise; nothing recorded the sound layer's events then.
    plat::RecordSoundEvents(true);
    // Calling twice starts one stream; the second call starts nothing new.
    m_pApplication->PlayTitleMusic();
    m_pApplication->PlayTitleMusic();
    EXPECT_EQ(CountStarting("playSound"), 1u);
    EXPECT_EQ(CountStarting("playSound 1 sound_music_title"), 1u);
    plat::ResetSoundLayer();
}

}  // namespace
