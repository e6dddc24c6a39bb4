/*
 * Exercises the interface manager: its curtain transitions, the layers it renders, navigation
 * sounds, start-up failures, character models and debug text lines. Each Screen stub appends its
 * show, hide and navigation calls to the shared g_seen list, so a test can read the order in which
 * the manager reached a screen. The Manager fixture clears that list on set-up. Run steps the
 * manager and turns the curtain phase after each update into one letter, so whole transitions
 * compare as strings.
 */
#include "gui/CGUIManager.h"

#include "app/CWoolrun.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUISprite.h"
#include "gui/screens/CGUIIntro.h"
#include "present/CModelReference.h"
#include "tests/support/GuiFixture.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/Im3DCapture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ModelTree.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>
#include <plat/Test.h>

#include <string>
#include <vector>

namespace {

// Shared by every Screen. It is cleared in SetUp and before each table row, so entries from
// earlier steps never mix into a comparison.
std::vector<std::string> g_seen;

// A do-nothing screen that logs each callback as its name plus the event, for example "b shown" or
// "e press".
class Screen : public CGUIFrameRoot {
public:
    explicit Screen(const char* name) : m_name(name) {}
    void OnShow() override { g_seen.push_back(m_name + " shown"); }
    void OnHide() override { g_seen.push_back(m_name + " hidden"); }
    void SelectNext() override { g_seen.push_back(m_name + " next"); }
    void SelectPrevious() override { g_seen.push_back(m_name + " previous"); }
    void PressSelected() override { g_seen.push_back(m_name + " press"); }
    void Back() override { g_seen.push_back(m_name + " back"); }
    std::string m_name;
};

// The curtain's phase as a letter: H held, O opening, C closing, - open.
char Phase(const CGUIManager& gui) {
    // The checks run in a fixed order: held wins over opening, and opening wins over closing. '-'
    // means none of the three holds.
    return gui.IsCurtainHeld() ? 'H' : gui.IsCurtainOpening() ? 'O' : gui.IsCurtainClosing() ? 'C' : '-';
}

class Manager : public testsupport::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        g_seen.clear();
    }
    void TearDown() override {
        // m_a and m_b are fixture members that outlive TearDown, so the manager is told to forget
        // them before the base fixture shuts it down.
        Gui()->ForgetFrame(&m_a);
        Gui()->ForgetFrame(&m_b);
        GuiTest::TearDown();
    }
    // The phase after each of `count` updates, and the update (from 1) whose swap showed b.
    // `phases` collects the letters; its length numbers the updates.
    std::string Run(int count, float dt, int* swapAt = nullptr, std::string* phases = nullptr) {
        // own backs the letters when the caller passes no string. When the caller does pass one,
        // letters append to it, so update numbers and swapAt keep counting across several Run
        // calls.
        std::string own;
        std::string& letters = phases != nullptr ? *phases : own;
        for (int i = 0; i < count; ++i) {
            const size_t before = g_seen.size();
            Gui()->Update(dt);
            letters += Phase(*Gui());
            // A swap is seen when this update added a new last entry "b shown". swapAt is then the
            // letter count, so a swap on the 17th recorded update gives 17.
            if (swapAt != nullptr && g_seen.size() != before && g_seen.back() == "b shown") {
                *swapAt = static_cast<int>(letters.size());
            }
        }
        return letters;
    }
    Screen m_a{"a"};
    Screen m_b{"b"};
};

// At 1/64 s a 0.5 s hold spans 32 updates, which is why the hold string below has 32 'H'.
constexpr float kDt = 1.0f / 64.0f;

TEST_F(Manager, StartsClosedAndHeldOverTheIntroScreen) {
    EXPECT_EQ(testsupport::DumpGuiManager(*Gui()),
              "curtain held timer 0.000 scale 12.000\n"
              "current CGUIIntro\n"
              "pending none\n"
              "shared background 0 half curtain 0 sound -1\n");
    // A 1536-unit square centred on the screen.
    const CGUISprite* curtain = Gui()->GetCurtain();
    ASSERT_NE(curtain, nullptr);
    // At scale 12 the curtain is 1536 units wide, so each unit of scale is 128 units. Centred on
    // 512, 384, it covers the whole 1024 x 768 screen.
    EXPECT_EQ(curtain->GetScaledWidth(), 1536.0f);
    EXPECT_EQ(curtain->GetScaledHeight(), 1536.0f);
    EXPECT_EQ(curtain->GetCentreX(), 512.0f);
    EXPECT_EQ(curtain->GetCentreY(), 384.0f);
    // The toolkit is open on the level camera's 1024 x 768 device.
    ASSERT_TRUE(Rt2dToolkitIsOpen());
    RwReal x = -1, y = -1, w = 0, h = 0;
    ASSERT_TRUE(Rt2dDeviceGetRect(&x, &y, &w, &h));
    EXPECT_EQ(w, 1024.0f);
    EXPECT_EQ(h, 768.0f);
}

// Phases per update from start-up, after `before` updates and a request of screen b (with the
// same or the current screen asked for again `again` updates later).
TEST_F(Manager, CurtainSequences) {
    struct Row {
        const char* why;
        int before;  // -1: no request
        int again;   // 0: asked once
        float dt;
        std::string phases;
        int swapAt;  // the update that showed b, 0: none
        float scaleAfter;
    };
    // hold is the 32 held updates. open is the 17 opening updates followed by the first open one.
    const std::string hold = std::string(32, 'H');
    const std::string open = std::string(17, 'O') + "-";
    // Example, "from idle": 16 closing updates, then on update 17 the curtain is held and b is
    // shown (swapAt 17), then 32 held, 17 opening and open, ending at scale 0. A request during
    // the hold runs a full 32-update hold and the opening, then closes in one step and swaps on
    // update 51, leaving scale 12.
    const Row rows[] = {
        {"start-up: held 0.5 s, open in 0.25 s", -1, 0, kDt, hold + open, 0, 0.0f},
        {"start-up at dt 0.3", -1, 0, 0.3f, "HO-", 0, 0.0f},
        {"from idle: closed in 17, held 33, open in 17", 50, 0, kDt, std::string(16, 'C') + "H" + hold + open, 17, 0.0f},
        {"same and current screen asked again", 50, 8, kDt, std::string(16, 'C') + "H" + hold + open, 17, 0.0f},
        {"during the hold: hold again, open, swap at once", 10, 0, kDt, hold + std::string(17, 'O') + "CH", 51, 12.0f},
        {"during the opening: open again, swap at once", 40, 0, kDt, std::string(16, 'O') + "CH", 18, 12.0f},
        {"dt 0.3 closes in one step", 50, 0, 0.3f, "H", 1, 12.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Restarts with no texture left out, so every row begins from a fresh start-up curtain.
        ASSERT_TRUE(RestartWithout({}));
        Gui()->SetCurrentFrame(&m_a);
        // Cleared after SetCurrentFrame so that whatever a's showing recorded is not part of the
        // comparison.
        g_seen.clear();
        int swapAt = 0;
        std::string phases;
        if (row.before >= 0) {
            // These before updates are not recorded, so the phase string starts just after the
            // request.
            Run(row.before, kDt);
            Gui()->RequestFrame(&m_b);
            if (row.again > 0) {
                Run(row.again, row.dt, &swapAt, &phases);
                Gui()->RequestFrame(&m_b);  // pending: the timer runs on
                Gui()->RequestFrame(&m_a);  // current: nothing
            }
        }
        // Runs only what is left: the expected length minus the letters the again run already
        // recorded.
        Run(static_cast<int>(row.phases.size() - phases.size()), row.dt, &swapAt, &phases);
        EXPECT_EQ(phases, row.phases);
        EXPECT_EQ(swapAt, row.swapAt);
        EXPECT_EQ(Gui()->GetCurtainScale(), row.scaleAfter);
        if (row.swapAt != 0) {
            EXPECT_EQ(g_seen, (std::vector<std::string>{"a hidden", "b shown"})) << "hidden before shown";
            EXPECT_EQ(Gui()->GetCurrentFrame(), &m_b);
            EXPECT_EQ(Gui()->GetRequestedFrame(), nullptr);
        }
    }
}

TEST_F(Manager, CurtainScaleStepsByThreeQuarters) {
    Gui()->SetCurrentFrame(&m_a);
    // 32 updates of hold. The 33rd starts the opening and leaves the scale at 12.
    Run(33, kDt);  // the opening starts, the scale not yet touched
    EXPECT_EQ(Gui()->GetCurtainScale(), 12.0f);
    for (int k = 1; k <= 16; ++k) {
        Run(1, kDt);
        // Each opening update takes 0.75 off the scale, so k = 16 gives 12 - 12 = 0. The 17th
        // update then finishes the opening.
        EXPECT_FLOAT_EQ(Gui()->GetCurtainScale(), 12.0f - 0.75f * k) << k;
        EXPECT_FLOAT_EQ(Gui()->GetCurtain()->GetScaleX(), Gui()->GetCurtainScale());
    }
    Run(1, kDt);
    EXPECT_EQ(Gui()->GetCurtainScale(), 0.0f);
    Gui()->RequestFrame(&m_b);
    // Closing is the reverse: 0.75 added per update, starting from 0.
    for (int k = 1; k <= 16; ++k) {
        Run(1, kDt);
        EXPECT_FLOAT_EQ(Gui()->GetCurtainScale(), 0.75f * k) << k;
    }
}

TEST_F(Manager, RenderDrawsBackgroundHalfCurtainScreenAndCurtainInDepthLayers) {
    Screen screen("s");
    // One sprite, so the screen adds exactly one batch between the half curtain and the curtain.
    screen.AddComponent(CreateGUISprite("b0_next", 0, 0, 1, 1, 1, 1, 1));
    Gui()->SetUseSharedBackground(true);
    Gui()->SetHalfCurtainVisible(true);
    struct Row {
        const char* why;
        CGUIFrameRoot* frame;
        std::vector<float> depths;  // one batch each: every sprite is one filled rectangle
    };
    const Row rows[] = {
        {"a screen: background, half curtain, the screen's sprite, curtain", &screen, {10.0f, 2.0f, 2.0f, 0.1f}},
        {"no screen: no background", nullptr, {2.0f, 0.1f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Gui()->SetCurrentFrame(row.frame);
        test::Im3DCapture capture;
        // Render runs inside a push and pop, so the toolkit's matrix stack is left as it was
        // found.
        Rt2dMatrixStackPush();
        Gui()->Render();
        Rt2dMatrixStackPop();
        std::vector<float> depths;
        for (const test::Im3DBatch& batch : capture.batches) {
            ASSERT_FALSE(batch.vertices.empty());
            depths.push_back(batch.vertices[0].z);
        }
        EXPECT_EQ(depths, row.depths);
    }
    // The local screen dies at the end of this test, so the manager forgets it first.
    Gui()->ForgetFrame(&screen);
}

// The sound events of the null sink that start or stop an interface sound, in order.
std::vector<std::string> InterfaceSounds() {
    std::vector<std::string> sounds;
    for (const std::string& event : plat::SoundEvents()) {
        if (event.find("sound_ui_") == std::string::npos) continue;
        // Each kept event is cut to its verb plus the text from the sound name onward.
        if (event.rfind("playSound", 0) == 0) sounds.push_back("play " + event.substr(event.find("sound_ui_")));
        if (event.rfind("end", 0) == 0) sounds.push_back("end " + event.substr(event.find("sound_ui_")));
    }
    // The search starts past index 5, beyond the space after "play" or "end", so the cut falls at
    // the first space after the sound name. If no such space exists, find gives npos and the whole
    // entry stays.
    for (std::string& sound : sounds) sound = sound.substr(0, sound.find(' ', 5));
    return sounds;
}

TEST_F(Manager, NavigationPlaysItsSoundThenReachesTheScreen) {
    plat::RecordSoundEvents(true);
    Screen empty("e");  // nothing selectable: the sound all the same
    struct Row {
        const char* why;
        CGUIFrameRoot* frame;
        // A pointer to a member function, so one loop can drive all four moves.
        void (CGUIManager::*move)();
        std::vector<std::string> sounds;
        std::vector<std::string> seen;
    };
    const Row rows[] = {
        {"no screen: nothing", nullptr, &CGUIManager::SelectNext, {}, {}},
        {"next", &empty, &CGUIManager::SelectNext, {"play sound_ui_optionscroll"}, {"e next"}},
        {"previous", &empty, &CGUIManager::SelectPrevious, {"play sound_ui_optionscroll"}, {"e previous"}},
        {"press", &empty, &CGUIManager::PressSelected, {"play sound_ui_optionselect"}, {"e press"}},
        {"back", &empty, &CGUIManager::Back, {"play sound_ui_optionselect"}, {"e back"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Stopping first keeps the previous row's sound from adding an end event to this row's
        // list.
        Gui()->StopSound();
        Gui()->SetCurrentFrame(row.frame);
        plat::ClearSoundEvents();
        g_seen.clear();
        (Gui()->*row.move)();
        EXPECT_EQ(InterfaceSounds(), row.sounds);
        EXPECT_EQ(g_seen, row.seen);
    }
    // Each sound stops the one before: two quick presses never overlap.
    Gui()->StopSound();
    plat::ClearSoundEvents();
    Gui()->SelectNext();
    Gui()->PressSelected();
    EXPECT_EQ(InterfaceSounds(), (std::vector<std::string>{"play sound_ui_optionscroll", "end sound_ui_optionscroll",
                                                           "play sound_ui_optionselect"}));
    EXPECT_EQ(Gui()->GetCurrentGUISound(), CGUIManager::kSoundSelect);
    Gui()->ForgetFrame(&empty);
    // Undoes RecordSoundEvents, so later tests start with the default sound layer.
    plat::ResetSoundLayer();
}

TEST_F(Manager, AMissingCurtainFailsStartUpWithItsMessage) {
    testsupport::LogCapture log;
    // Restarts with the i_curtain texture left out. Start-up fails and logs both its own message
    // and the texture lookup's.
    EXPECT_FALSE(RestartWithout({"i_curtain"}));
    EXPECT_TRUE(log.Holds("CGUIManager::Initialise() - FAILED: Could not create the curtain sprite i_curtain"));
    EXPECT_TRUE(log.Holds(" - Failed to find texture in dic"));
}

TEST_F(Manager, TheCharacterModelsAreMadeButNotInTheWorld) {
    for (uint32_t i = 0; i < CGUIManager::kNumGUIModels; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(Gui()->GetGUIModel(i), nullptr);
        ASSERT_NE(Gui()->GetGUIModelAnimationManager(i), nullptr);
        EXPECT_FALSE(Gui()->GetGUIModel(i)->IsInWorld());
    }
    Gui()->ShowGUIModel(4);
    EXPECT_TRUE(Gui()->GetGUIModel(4)->IsInWorld());
    Gui()->HideGUIModel(4);
    EXPECT_FALSE(Gui()->GetGUIModel(4)->IsInWorld());
    // Every index below kNumGUIModels holds a model, yet index 5 yields null, so 5 lies past the
    // models.
    EXPECT_EQ(Gui()->GetGUIModel(5), nullptr);
}

// A model that can't be made leaves both its entries null (no animation manager over nothing);
// showing and hiding skip it.
TEST_F(Manager, AModelThatFailsLeavesItsEntriesNull) {
    // The application is destroyed before the model file is removed, so the restart reloads from a
    // tree without that file.
    CWoolrun::DestroyInstance();
    testsupport::RemoveModelTreeFile(m_directory / "data", "models/characters/shep/001.rws");
    ASSERT_TRUE(RestartWithout({}));
    EXPECT_EQ(Gui()->GetGUIModel(4), nullptr);
    EXPECT_EQ(Gui()->GetGUIModelAnimationManager(4), nullptr);
    EXPECT_NE(Gui()->GetGUIModel(0), nullptr);
    Gui()->ShowGUIModel(4);
    Gui()->HideGUIModel(4);
}

TEST_F(Manager, TheStateLineIsLoggedWhenItChanges) {
    testsupport::LogCapture log;
    Gui()->SetDebugText(0, "WN State: one");
    Gui()->SetDebugText(0, "WN State: one");
    Gui()->SetDebugText(1, "other");
    Gui()->SetDebugText(10, "past the lines");
    EXPECT_EQ(log.GetLines(), (std::vector<std::string>{"CGUIManager::SetDebugText - WN State: one"}));
    EXPECT_EQ(Gui()->GetDebugText(1), "other");
    EXPECT_EQ(Gui()->GetDebugText(10), "");
}

}  // namespace
