/*
 * Tests how CPlayerInput turns key, controller button and stick events into effects, depending on
 * the application's current state. Each table row loads a small level and puts the application in
 * the wanted state. It clears held keys, camera flags and the event record, then sends its inputs
 * through the event manager. A one-line summary of everything that changed is then compared with
 * the expected text. Further tests trace the steering ramp of a held key frame by frame, keys
 * released while a menu is current, stick thresholds with menu repeat, and listening stopped by
 * Release.
 */
#include "game/input/CPlayerInput.h"

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunLevelActive.h"
#include "app/states/CStateWoolrunLevelEditorDoz2.h"
#include "app/states/CStateWoolrunLevelPaused.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "game/characters/CDazedeDez.h"
#include "game/common/CEvent.h"
#include "game/common/CEventManager.h"
#include "game/level/CLevel.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CGUIManager.h"
#include "gui/CHUD.h"
#include "present/CLevelCamera.h"
#include "tests/support/EventRecord.h"
#include "tests/support/SimulationHarness.h"

#include <gtest/gtest.h>
#include <xinput.h>

#include <string>
#include <vector>

namespace {

// A level with a time limit, three of each ability and a small map; Start prepends a demo theme
// line for the demo rows.
const char kLevel[] =
    "time: 5:00\n"
    "abilities: fence=3 tnt=3 haystack=3\n"
    "map:\n"
    "..........\n"
    ".S......G.\n"
    "##########\n";

// kPlaying and kDemo keep whatever state the level loads into, while the other three make Start
// switch the state machine.
enum Where { kPlaying, kDemo, kPaused, kMenu, kEditor };
// Key down and up, then controller button down and up, each mapped by Send to its own event type.
enum Kind { kPress, kRelease, kButton, kButtonUp };
struct Input {
    Kind kind;
    uint32_t code;
};

// What the input did: menu moves, the state left for, and the level's, camera's and belt's flags.
struct Row {
    const char* why;
    Where where;
    std::vector<Input> inputs;
    std::string did;
};

// Each expected string follows Did's order: the new state's name, then menu operations, held
// directions, fast, overview, camera moves and finally the belt slot; an empty string means the
// inputs changed nothing Did reads.
const Row kRows[] = {
    {"d held while playing", kPlaying, {{kPress, 'd'}}, "held d"},
    {"s held, no menu move", kPlaying, {{kPress, 's'}}, "held s"},
    {"k: fast forward", kPlaying, {{kPress, 'k'}}, "fast"},
    {"k released: off again", kPlaying, {{kPress, 'k'}, {kRelease, 'k'}}, ""},
    {"m: overview", kPlaying, {{kPress, 'm'}}, "overview"},
    {"e: next ability", kPlaying, {{kPress, 'e'}}, "belt 1"},
    {"q: previous ability", kPlaying, {{kPress, 'q'}}, "belt 2"},
    {"Enter pauses", kPlaying, {{kPress, kKeyEnter}}, "Woolrun: Level Paused"},
    {"Home does nothing", kPlaying, {{kPress, kKeyHome}}, ""},
    {"START pauses", kPlaying, {{kButton, XINPUT_GAMEPAD_START}}, "Woolrun: Level Paused"},
    {"BACK: fast forward", kPlaying, {{kButton, XINPUT_GAMEPAD_BACK}}, "fast"},
    {"BACK released: off", kPlaying, {{kButton, XINPUT_GAMEPAD_BACK}, {kButtonUp, XINPUT_GAMEPAD_BACK}}, ""},
    {"B: overview", kPlaying, {{kButton, XINPUT_GAMEPAD_B}}, "overview"},
    {"right shoulder: next ability", kPlaying, {{kButton, XINPUT_GAMEPAD_RIGHT_SHOULDER}}, "belt 1"},
    {"d-pad down: nothing in play", kPlaying, {{kButton, XINPUT_GAMEPAD_DPAD_DOWN}}, ""},
    {"demo: s is menu next", kDemo, {{kPress, 's'}}, "SelectNext"},
    {"demo: Down is menu next", kDemo, {{kPress, kKeyDown}}, "SelectNext"},
    {"demo: Enter selects", kDemo, {{kPress, kKeyEnter}}, "PressSelected"},
    {"demo: k does nothing", kDemo, {{kPress, 'k'}}, ""},
    {"demo: d-pad down is menu next", kDemo, {{kButton, XINPUT_GAMEPAD_DPAD_DOWN}}, "SelectNext"},
    {"demo: A selects", kDemo, {{kButton, XINPUT_GAMEPAD_A}}, "PressSelected"},
    {"paused: Backspace resumes and goes back", kPaused, {{kPress, kKeyBackspace}},
     "Woolrun: Level Active Back"},
    {"paused: w is menu previous", kPaused, {{kPress, 'w'}}, "SelectPrevious"},
    {"paused: START resumes and selects", kPaused, {{kButton, XINPUT_GAMEPAD_START}},
     "Woolrun: Level Active PressSelected"},
    {"paused: buttons up do nothing", kPaused, {{kButtonUp, XINPUT_GAMEPAD_BACK}}, ""},
    {"menu: l selects", kMenu, {{kPress, 'l'}}, "PressSelected"},
    {"menu: Backspace goes back", kMenu, {{kPress, kKeyBackspace}}, "Back"},
    {"menu: B goes back", kMenu, {{kButton, XINPUT_GAMEPAD_B}}, "Back"},
    {"menu: BACK goes back", kMenu, {{kButton, XINPUT_GAMEPAD_BACK}}, "Back"},
    {"editor: l presses no menu button", kEditor, {{kPress, 'l'}}, ""},
    {"editor: Enter presses no menu button", kEditor, {{kPress, kKeyEnter}}, ""},
    {"editor: d-pad down moves the camera", kEditor, {{kButton, XINPUT_GAMEPAD_DPAD_DOWN}}, "move 0"},
    {"editor: right shoulder", kEditor, {{kButton, XINPUT_GAMEPAD_RIGHT_SHOULDER}}, "move 7"},
    {"editor: released, it stops", kEditor,
     {{kButton, XINPUT_GAMEPAD_DPAD_DOWN}, {kButtonUp, XINPUT_GAMEPAD_DPAD_DOWN}}, ""},
    {"editor: A does nothing", kEditor, {{kButton, XINPUT_GAMEPAD_A}}, ""},
};

// The screen the menu moves reach, each recorded as the manager's operation.
class RecordingScreen : public CGUIFrameRoot {
public:
    // Recorded under the manager's prefix, so Did keeps these entries and strips the prefix to
    // give names such as SelectNext.
    void SelectNext() override { testsupport::RecordEvent("CGUIManager::SelectNext"); }
    void SelectPrevious() override { testsupport::RecordEvent("CGUIManager::SelectPrevious"); }
    void PressSelected() override { testsupport::RecordEvent("CGUIManager::PressSelected"); }
    void Back() override { testsupport::RecordEvent("CGUIManager::Back"); }
};

class PlayerInput : public testsupport::SimulationTest {
protected:
    // Fails if the level does not load or, when playing, if the farmer is not Idle within 3 s of
    // 1/64 s steps; other states are entered only after held keys are released and the camera
    // reset.
    bool Start(Where where) {
        const std::string text = where == kDemo ? std::string("theme: demo\n") + kLevel : std::string(kLevel);
        if (!LoadScenario(text)) {
            return false;
        }
        // Until he stands idle he takes no steering.
        if (where == kPlaying && !RunUntil(1.0f / 64.0f, 3.0f, [this] { return FarmerState() == "Idle"; })) {
            return false;
        }
        // The input and the camera outlive a level: each row starts with neither held.
        const uint32_t keys[CPlayerInput::kDirections] = {'a', 'd', 'w', 's'};
        for (int d = 0; d < CPlayerInput::kDirections; ++d) {
            // Only directions still held get a key up, sent as a real event so the input clears
            // its own flag.
            if (Player()->IsHeld(static_cast<CPlayerInput::Direction>(d))) {
                Send({kRelease, keys[d]});
            }
        }
        CLevelCamera* camera = m_pApplication->GetLevelCamera();
        camera->SetOverview(false);
        // Every editor move slot is zeroed so a row that moves the camera cannot carry into the
        // next row.
        for (uint32_t& move : camera->m_uEditorMove) {
            move = 0;
        }
        CStateMachine<CWoolrun>* states = m_pApplication->GetStateMachine();
        switch (where) {
        case kPaused: states->StartInState(CStateWoolrunLevelPaused::GetInstance()); break;
        case kMenu: states->StartInState(CStateWoolrunMainMenu::GetInstance()); break;
        case kEditor: states->StartInState(CStateWoolrunLevelEditorDoz2::GetInstance()); break;
        default: break;
        }
        // Taken after any switch, so Did names a state only when one of the row's inputs changed
        // it.
        m_pStart = states->GetCurrentState();
        m_pApplication->GetGUIManager()->SetCurrentFrame(&m_screen);
        // Reset after the frame is set, so only events caused by the row's inputs remain to be
        // read.
        testsupport::ResetEventRecord();
        return true;
    }
    void Send(const Input& input) {
        CEventManager* events = m_pApplication->GetEventManager();
        switch (input.kind) {
        case kPress: events->DispatchEvent(CKeyDownEvent(input.code)); break;
        case kRelease: events->DispatchEvent(CKeyUpEvent(input.code)); break;
        case kButton: events->DispatchEvent(CControllerButtonDownEvent(input.code)); break;
        case kButtonUp: events->DispatchEvent(CControllerButtonUpEvent(input.code)); break;
        }
    }
    CPlayerInput* Player() const { return m_pApplication->GetPlayerInput(); }
    // Everything the input changed, in one line.
    std::string Did() const {
        std::vector<std::string> parts;
        CState<CWoolrun>* state = m_pApplication->GetStateMachine()->GetCurrentState();
        if (state != m_pStart) {
            parts.push_back(state->name);
        }
        for (const std::string& call : testsupport::RecordedEvents()) {
            const std::string prefix = "CGUIManager::";
            // Only manager operations count, and SetCurrentFrame is left out so the frame that
            // Start sets is never reported.
            if (call.compare(0, prefix.size(), prefix) == 0 && call != "CGUIManager::SetCurrentFrame") {
                parts.push_back(call.substr(prefix.size()));
            }
        }
        // Indexed by direction, in the same a, d, w, s order as the keys array in Start.
        const char* names = "adws";
        for (int d = 0; d < CPlayerInput::kDirections; ++d) {
            if (Player()->IsHeld(static_cast<CPlayerInput::Direction>(d))) {
                parts.push_back(std::string("held ") + names[d]);
            }
        }
        CLevel* level = m_pApplication->GetLevel();
        if (level->IsFastForward()) {
            parts.push_back("fast");
        }
        CLevelCamera* camera = m_pApplication->GetLevelCamera();
        if (camera->IsOverview()) {
            parts.push_back("overview");
        }
        for (int i = 0; i < 8; ++i) {
            if (camera->m_uEditorMove[i] != 0) {
                parts.push_back("move " + std::to_string(i));
            }
        }
        const int32_t selected = level->GetHUD()->GetToolBelt()->GetSelected();
        // Slot 0 is where each row starts, so only a moved belt is reported; in the table e gives
        // belt 1 and q gives belt 2.
        if (selected != 0) {
            parts.push_back("belt " + std::to_string(selected));
        }
        std::string line;
        for (const std::string& part : parts) {
            // Joins the parts with single spaces, with no leading or trailing space.
            line += (line.empty() ? "" : " ") + part;
        }
        return line;
    }
    CState<CWoolrun>* m_pStart = nullptr;
    RecordingScreen m_screen;
};

TEST_F(PlayerInput, KeysAndButtonsByState) {
    // One fixture runs every row, so Start must restore held keys, camera and record each time; a
    // failed Start ends the test.
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(Start(row.where));
        for (const Input& input : row.inputs) {
            Send(input);
        }
        EXPECT_EQ(Did(), row.did);
    }
}

// The script updates the input once per 1/64 s frame and records the steer value, or 0 when not
// steering right. The values rise by 0.046875 a frame: 0.28125 at frame 5, 0.515625 at frame 10,
// and 1 first at frame 21. Below 0.28125 no steering shows. After a release the first frame gives
// 0.246875, so the ramp restarts at 0.2 instead of 0 and reaches 1 four frames sooner, at frame
// 17.
TEST_F(PlayerInput, AHeldKeyRampsUpAndARelease) {
    ASSERT_TRUE(Start(kPlaying));
    std::vector<float> steer;
    SetScript([&](CDazedeDez& farmer, float) {
        Player()->Update(1.0f / 64.0f);
        steer.push_back(farmer.IsSteeringRight() ? farmer.GetSteerValue() : 0.0f);
    });
    Send({kPress, 'd'});
    Run(1.0f / 64.0f, 23.0f / 64.0f);
    ASSERT_GE(steer.size(), 22u);
    EXPECT_EQ(steer[4], 0.0f) << "no steering for five frames";
    EXPECT_EQ(steer[5], 0.28125f);
    EXPECT_EQ(steer[10], 0.515625f);
    EXPECT_LT(steer[20], 1.0f);
    EXPECT_EQ(steer[21], 1.0f);

    Send({kRelease, 'd'});
    EXPECT_EQ(Player()->GetRamp(CPlayerInput::kRight), CPlayerInput::kRampAfterRelease);
    steer.clear();
    Send({kPress, 'd'});
    Run(1.0f / 64.0f, 18.0f / 64.0f);
    ASSERT_GE(steer.size(), 18u);
    EXPECT_EQ(Player()->GetRamp(CPlayerInput::kRight), 1.0f);
    EXPECT_EQ(steer[0], 0.0f) << "0.246875 does not steer";
    EXPECT_LT(steer[16], 1.0f);
    EXPECT_EQ(steer[17], 1.0f);
}

// A key released while a menu is current must still clear the held flag and reset the ramp.
// Otherwise, returning to play would leave the farmer steering with no key held.
TEST_F(PlayerInput, AMovementKeyReleasedInAMenuIsLetGo) {
    ASSERT_TRUE(Start(kPlaying));
    Send({kPress, 'd'});
    m_pApplication->GetStateMachine()->StartInState(CStateWoolrunMainMenu::GetInstance());
    Send({kRelease, 'd'});
    EXPECT_FALSE(Player()->IsHeld(CPlayerInput::kRight));
    EXPECT_EQ(Player()->GetRamp(CPlayerInput::kRight), CPlayerInput::kRampAfterRelease);
    m_pApplication->GetStateMachine()->StartInState(CStateWoolrunLevelActive::GetInstance());
    Player()->Update(1.0f / 64.0f);
    EXPECT_FALSE(Farmer()->IsSteering()) << "he does not walk alone";
}

// The stronger left-stick push walks and the weaker one does not, as the comments on each say;
// Start reloads the level between them so the second starts from a standing farmer.
TEST_F(PlayerInput, TheStickSteersInPlayAndRepeatsInMenus) {
    ASSERT_TRUE(Start(kPlaying));
    CEventManager* events = m_pApplication->GetEventManager();
    events->DispatchEvent(CControllerLeftStickMoveEvent(8000.0f / 24768.0f, 0.0f));  // 16000: a walk
    EXPECT_TRUE(Farmer()->IsSteeringRight());
    ASSERT_TRUE(Start(kPlaying));
    events = m_pApplication->GetEventManager();
    events->DispatchEvent(CControllerLeftStickMoveEvent(6000.0f / 24768.0f, 0.0f));  // 14000: nothing
    EXPECT_FALSE(Farmer()->IsSteering());
    // The right stick's x value reaches the camera's look offset unchanged.
    events->DispatchEvent(CControllerRightStickMoveEvent(0.5f, -0.25f));
    EXPECT_EQ(m_pApplication->GetLevelCamera()->m_fLookOffsetX, 0.5f);

    ASSERT_TRUE(Start(kMenu));
    events = m_pApplication->GetEventManager();
    std::vector<int> moves;
    // The stick is held down for 60 frames with an input update after each, and the record size
    // before each dispatch shows which frames made a menu move. Those frames must fall exactly 17
    // apart, so a held stick repeats rather than firing once or on every frame.
    for (int frame = 1; frame <= 60; ++frame) {
        const size_t before = testsupport::RecordedEvents().size();
        events->DispatchEvent(CControllerLeftStickMoveEvent(0.0f, -1.0f));
        if (testsupport::RecordedEvents().size() != before) {
            moves.push_back(frame);
        }
        Player()->Update(1.0f / 64.0f);
    }
    ASSERT_FALSE(moves.empty());
    for (size_t i = 1; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i] - moves[i - 1], 17);
    }
}

// After Release, key events no longer change held state; Initialise returns true and makes the
// input respond again.
TEST_F(PlayerInput, ReleaseStopsListening) {
    ASSERT_TRUE(Start(kPlaying));
    Player()->Release();
    Send({kPress, 'd'});
    EXPECT_FALSE(Player()->IsHeld(CPlayerInput::kRight));
    EXPECT_TRUE(Player()->Initialise());
    Send({kPress, 'd'});
    EXPECT_TRUE(Player()->IsHeld(CPlayerInput::kRight));
}

}  // namespace
