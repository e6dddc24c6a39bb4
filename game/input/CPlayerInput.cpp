/*
 * Turns pad and keyboard events from the event bus into farmer, tool belt, camera and menu
 * actions, choosing by the application's state: the level editor, the paused level, a level being
 * played, or any other screen, which gets menu navigation. Initialise must run before any event
 * arrives, and Release unregisters from the same bus. Movement keys only set held flags; Update
 * ramps each held direction and feeds it to the farmer every frame. The left stick steers directly
 * with its own value. Every helper checks for a missing application, level or farmer and then does
 * nothing.
 */
#include "game/input/CPlayerInput.h"

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunLevelActive.h"
#include "app/states/CStateWoolrunLevelEditorDoz2.h"
#include "app/states/CStateWoolrunLevelPaused.h"
#include "game/characters/CDazedeDez.h"
#include "game/common/CEvent.h"
#include "game/common/CEventManager.h"
#include "game/input/CXInputController.h"
#include "game/level/CLevel.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CGUIManager.h"
#include "gui/CHUD.h"
#include "present/CCursor.h"
#include "present/CLevelCamera.h"

#include <windows.h>
#include <xinput.h>

namespace {

// Registered and unregistered together; the trigger events are among them but HandleEvent ignores
// them.
const uint32_t kEventTypes[] = {
    kEventControllerButtonDown,      kEventControllerButtonUp,         kEventControllerLeftStickMove,
    kEventControllerRightStickMove,  kEventControllerLeftTriggerMove,  kEventControllerRightTriggerMove,
    kEventKeyDown,                   kEventKeyUp,
};

const float kStickSteer = 0.25f;   // the stick steers beyond this
const float kStickMenu = 0.5f;     // and moves a menu beyond this
const float kStickAction = 0.75f;  // and picks the X button's direction beyond this

// The level camera's eight move flags, in its field order, and the pad buttons that hold them.
const uint32_t kEditorMoveButtons[8] = {
    XINPUT_GAMEPAD_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_UP, XINPUT_GAMEPAD_DPAD_LEFT,     XINPUT_GAMEPAD_DPAD_RIGHT,
    XINPUT_GAMEPAD_Y,         XINPUT_GAMEPAD_B,       XINPUT_GAMEPAD_LEFT_SHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER,
};

// The movement keys, by Direction.
const uint32_t kMoveKeys[CPlayerInput::kDirections] = {'a', 'd', 'w', 's'};

CWoolrun* Application() { return CWoolrun::PeekInstance(); }

CLevel* Level() {
    CWoolrun* application = Application();
    return application != nullptr ? application->GetLevel() : nullptr;
}

CDazedeDez* Farmer() {
    CLevel* level = Level();
    return level != nullptr ? level->GetDazedeDez() : nullptr;
}

CAbilityToolBelt* ToolBelt() {
    CLevel* level = Level();
    CHUD* hud = level != nullptr ? level->GetHUD() : nullptr;
    return hud != nullptr ? hud->GetToolBelt() : nullptr;
}

CLevelCamera* LevelCamera() {
    CWoolrun* application = Application();
    return application != nullptr ? application->GetLevelCamera() : nullptr;
}

CGUIManager* Gui() {
    CWoolrun* application = Application();
    return application != nullptr ? application->GetGUIManager() : nullptr;
}

// False while there is no application or state machine yet.
template <class State>
bool InState() {
    CWoolrun* application = Application();
    return application != nullptr && application->GetStateMachine() != nullptr &&
           application->GetStateMachine()->IsInState<State>();
}

// The level camera's move flag held by a pad button in the editor: 1 while held, 0 when let go.
void HoldEditorMove(uint32_t button, uint32_t held) {
    CLevelCamera* camera = LevelCamera();
    // All eight slots are checked, so a button outside the table changes no flag.
    for (int i = 0; i < 8; ++i) {
        if (button == kEditorMoveButtons[i] && camera != nullptr) {
            camera->m_uEditorMove[i] = held;
        }
    }
}

// A level being played: Level Active on a level that is not the demo.
bool Playing() {
    CLevel* level = Level();
    return InState<CStateWoolrunLevelActive>() && level != nullptr && !level->IsDemoLevel();
}

// --- the actions

void SteerLeft(float value) {
    // Steer's second argument is 1 for left and 0 for right; the value arrives negative from both
    // the stick and Update.
    if (InState<CStateWoolrunLevelActive>() && Farmer() != nullptr) {
        Farmer()->Steer(value, 1);
    }
}

void SteerRight(float value) {
    if (InState<CStateWoolrunLevelActive>() && Farmer() != nullptr) {
        Farmer()->Steer(value, 0);
    }
}

// The value is negative here, from the stick's y or from Update's held-down direction, and
// positive for ClimbDown.
void ClimbUp(float value) {
    if (InState<CStateWoolrunLevelActive>() && Farmer() != nullptr) {
        Farmer()->ClimbUp(value);
    }
}

void ClimbDown(float value) {
    if (InState<CStateWoolrunLevelActive>() && Farmer() != nullptr) {
        Farmer()->ClimbDown(value);
    }
}

void ActivateSelectedAbility() {
    if (ToolBelt() != nullptr) {
        ToolBelt()->ActivateSelected();
    }
}

void SelectAbility(bool next) {
    if (ToolBelt() != nullptr) {
        next ? ToolBelt()->SelectNext() : ToolBelt()->SelectPrevious();
    }
}

void ShowAbilityDemo(bool on) {
    if (on && ToolBelt() != nullptr) {
        ToolBelt()->ShowSelectedAbilityDemo();
    } else if (!on && Level() != nullptr && Level()->GetCursor() != nullptr) {
        Level()->GetCursor()->HideDemoAbility();
    }
}

// On and off both play sound 0; placeable objects stay hidden for as long as the overview is on.
void Overview(bool on) {
    if (LevelCamera() != nullptr) {
        LevelCamera()->SetOverview(on);
    }
    if (Farmer() != nullptr) {
        Farmer()->PlaySound(0);
    }
    if (Level() != nullptr) {
        on ? Level()->HidePlaceableObjects() : Level()->ShowPlaceableObjects();
    }
}

void FastForward(bool on) {
    if (Level() != nullptr) {
        Level()->SetFastForward(on);
    }
}

void Pause() {
    if (Application() != nullptr) {
        Application()->ChangeStateToLevelPaused();
    }
}

void Resume() {
    if (Application() != nullptr) {
        Application()->ChangeStateToLevelActive();
    }
}

enum MenuMove { kMenuPrevious, kMenuNext, kMenuSelect, kMenuBack };

void Menu(MenuMove move) {
    CGUIManager* gui = Gui();
    if (gui == nullptr) {
        return;
    }
    switch (move) {
    case kMenuPrevious: gui->SelectPrevious(); break;
    case kMenuNext: gui->SelectNext(); break;
    case kMenuSelect: gui->PressSelected(); break;
    case kMenuBack: gui->Back(); break;
    }
}

}  // namespace

// The bus may be null here; Events then falls back to the application's event manager at
// Initialise.
CPlayerInput::CPlayerInput(CEventManager* events)
    : m_pEvents(events), m_bRegistered(false), m_fMenuRepeatTimer(0.0f), m_fRamp{}, m_uHeld{} {}

CPlayerInput::~CPlayerInput() { Release(); }

CEventManager* CPlayerInput::Events() const {
    if (m_pEvents != nullptr) {
        return m_pEvents;
    }
    CWoolrun* application = Application();
    return application != nullptr ? application->GetEventManager() : nullptr;
}

// Returns false while no bus can be found, and true on a repeated call without registering the
// handlers again, so no type is registered twice.
bool CPlayerInput::Initialise() {
    CEventManager* events = Events();
    if (events == nullptr || m_bRegistered) {
        return m_bRegistered;
    }
    m_pEvents = events;  // unregistered from the same bus, whatever the application holds then
    for (uint32_t type : kEventTypes) {
        events->RegisterEventHandler(type, this);
    }
    m_bRegistered = true;
    return true;
}

// The destructor calls this too; a second call unregisters nothing because the flag is already
// false.
bool CPlayerInput::Release() {
    if (m_bRegistered && m_pEvents != nullptr) {
        for (uint32_t type : kEventTypes) {
            m_pEvents->UnregisterEventHandler(type, this);
        }
    }
    m_bRegistered = false;
    return true;
}

// The type decides which event struct the reference is cast to.
void CPlayerInput::HandleEvent(const CEvent& event) {
    switch (event.type) {
    case kEventControllerButtonDown:
        HandlePadButtonDown(static_cast<const CControllerButtonDownEvent&>(event).code);
        break;
    case kEventControllerButtonUp:
        HandlePadButtonUp(static_cast<const CControllerButtonUpEvent&>(event).code);
        break;
    case kEventControllerLeftStickMove: {
        const auto& stick = static_cast<const CControllerLeftStickMoveEvent&>(event);
        HandleLeftStick(stick.x, stick.y);
        break;
    }
    case kEventControllerRightStickMove: {
        const auto& stick = static_cast<const CControllerRightStickMoveEvent&>(event);
        HandleRightStick(stick.x, stick.y);
        break;
    }
    case kEventKeyDown:
        HandleKeyDown(static_cast<const CKeyDownEvent&>(event).code);
        break;
    case kEventKeyUp:
        HandleKeyUp(static_cast<const CKeyUpEvent&>(event).code);
        break;
    default:
        break;  // the triggers steer the level camera, which reads the pad itself
    }
}

// The menu timer grows every frame, whatever the state; HandleLeftStick compares it with the
// repeat time. A held direction's ramp grows by kRampPerSecond a second and is capped at 1. It is
// not reset on key down, so each press starts from the value HandleKeyUp left, kRampAfterRelease,
// or 0 before the first release. The action helpers act only in Level Active.
void CPlayerInput::Update(float dt) {
    m_fMenuRepeatTimer += dt;
    // Fixed order: with both left and right held, both steer calls run and right's comes last.
    static const Direction kOrder[] = {kDown, kUp, kLeft, kRight};
    for (Direction d : kOrder) {
        if (m_uHeld[d] == 0) {
            continue;
        }
        m_fRamp[d] += kRampPerSecond * dt;
        if (m_fRamp[d] > 1.0f) {
            m_fRamp[d] = 1.0f;
        }
        switch (d) {
        case kDown: ClimbUp(-m_fRamp[d]); break;
        case kUp: ClimbDown(m_fRamp[d]); break;
        case kLeft: SteerLeft(-m_fRamp[d]); break;
        case kRight: SteerRight(m_fRamp[d]); break;
        default: break;
        }
    }
}

// Arrow keys or w/s move through the menu, Enter or l selects and Backspace goes back.
void CPlayerInput::HandleMenuKey(uint32_t key) {
    if (key == kKeyUp || key == 'w') {
        Menu(kMenuPrevious);
    } else if (key == kKeyDown || key == 's') {
        Menu(kMenuNext);
    } else if (key == kKeyEnter || key == 'l') {
        Menu(kMenuSelect);
    } else if (key == kKeyBackspace) {
        Menu(kMenuBack);
    }
}

void CPlayerInput::HandleKeyDown(uint32_t key) {
    if (InState<CStateWoolrunLevelEditorDoz2>()) {
        return;  // the editor reads its own keys: its save key must not press a menu button
    }
    // Backspace both resumes and goes on to HandleMenuKey, which also sends Back to the GUI.
    if (InState<CStateWoolrunLevelPaused>()) {
        if (key == kKeyBackspace) {
            Resume();
        }
        HandleMenuKey(key);
        return;
    }
    if (!Playing()) {
        HandleMenuKey(key);
        return;
    }
    // A movement key stops here and never reaches the action switch, so 'w', 'a', 's' and 'd' have
    // no second use while playing.
    for (int d = 0; d < kDirections; ++d) {
        if (key == kMoveKeys[d]) {
            m_uHeld[d] = 1;
            return;
        }
    }
    switch (key) {
    case 'l': ActivateSelectedAbility(); break;
    case 'm': Overview(true); break;
    // The movement keys held at this moment give the direction.
    case ';':
        DoDirectionAction(m_uHeld[kLeft] != 0, m_uHeld[kRight] != 0, m_uHeld[kUp] != 0, m_uHeld[kDown] != 0);
        break;
    case 'p': ShowAbilityDemo(true); break;
    case 'q': SelectAbility(false); break;
    case 'e': SelectAbility(true); break;
    case kKeyEnter: Pause(); break;
    case 'k': FastForward(true); break;
    default: break;  // Home (and keypad 7) among them
    }
}

void CPlayerInput::HandleKeyUp(uint32_t key) {
    // A movement key let go anywhere stops holding: released in a menu it would otherwise stay
    // held, and the farmer would walk alone in the next level.
    for (int d = 0; d < kDirections; ++d) {
        if (key == kMoveKeys[d]) {
            m_uHeld[d] = 0;
            m_fRamp[d] = kRampAfterRelease;
            return;
        }
    }
    // Key-ups other than movement keys end a held action only while a level is played.
    if (!Playing()) {
        return;
    }
    switch (key) {
    case 'p': ShowAbilityDemo(false); break;
    case 'k': FastForward(false); break;
    case 'm': Overview(false); break;
    default: break;
    }
}

void CPlayerInput::HandleMenuButton(uint32_t button) {
    switch (button) {
    case XINPUT_GAMEPAD_DPAD_UP: Menu(kMenuPrevious); break;
    case XINPUT_GAMEPAD_DPAD_DOWN: Menu(kMenuNext); break;
    case XINPUT_GAMEPAD_A:
    case XINPUT_GAMEPAD_START: Menu(kMenuSelect); break;
    case XINPUT_GAMEPAD_B:
    case XINPUT_GAMEPAD_BACK: Menu(kMenuBack); break;
    default: break;
    }
}

// In the editor, pad buttons only hold the level camera's move flags; Start on the pause screen
// resumes and also goes to HandleMenuButton, which selects.
void CPlayerInput::HandlePadButtonDown(uint32_t button) {
    if (InState<CStateWoolrunLevelEditorDoz2>()) {
        HoldEditorMove(button, 1);
        return;
    }
    if (InState<CStateWoolrunLevelPaused>()) {
        if (button == XINPUT_GAMEPAD_START) {
            Resume();
        }
        HandleMenuButton(button);
        return;
    }
    if (!Playing()) {
        HandleMenuButton(button);
        return;
    }
    switch (button) {
    case XINPUT_GAMEPAD_A: ActivateSelectedAbility(); break;
    case XINPUT_GAMEPAD_B: Overview(true); break;
    case XINPUT_GAMEPAD_X: {
        CWoolrun* application = Application();
        const CXInputController* pad = application != nullptr ? application->GetController() : nullptr;
        // Dividing by 32768 maps the raw stick to about -1..1. A raw y of 30000 gives 0.92, past
        // kStickAction, so it counts as up and operates gate 0; a raw x of -20000 gives -0.61,
        // short of it, so it gives no horizontal direction.
        const float x = pad != nullptr ? pad->GetLeftStickX() / 32768.0f : 0.0f;
        const float y = pad != nullptr ? pad->GetLeftStickY() / 32768.0f : 0.0f;
        DoDirectionAction(x > kStickAction, x < -kStickAction, y > kStickAction, y < -kStickAction);
        break;
    }
    case XINPUT_GAMEPAD_Y: ShowAbilityDemo(true); break;
    case XINPUT_GAMEPAD_LEFT_SHOULDER: SelectAbility(false); break;
    case XINPUT_GAMEPAD_RIGHT_SHOULDER: SelectAbility(true); break;
    case XINPUT_GAMEPAD_START: Pause(); break;
    case XINPUT_GAMEPAD_BACK: FastForward(true); break;
    default: break;
    }
}

void CPlayerInput::HandlePadButtonUp(uint32_t button) {
    if (InState<CStateWoolrunLevelEditorDoz2>()) {
        HoldEditorMove(button, 0);
        return;
    }
    // Playing has already checked that the level exists. While it is halted, button-ups end
    // neither the demo, the overview nor fast forward.
    if (!Playing() || Level()->IsHalted()) {
        return;
    }
    switch (button) {
    case XINPUT_GAMEPAD_Y: ShowAbilityDemo(false); break;
    case XINPUT_GAMEPAD_B: Overview(false); break;
    case XINPUT_GAMEPAD_BACK: FastForward(false); break;
    default: break;
    }
}

// While playing, each axis past kStickSteer steers or climbs with its own value, both in the same
// event. Elsewhere the stick moves the menu past kStickMenu, at most once per kMenuRepeatSeconds,
// because the timer resets only when the menu moves. Stick down (negative y) selects the next
// entry.
void CPlayerInput::HandleLeftStick(float x, float y) {
    if (Playing()) {
        if (x < -kStickSteer) {
            SteerLeft(x);
        } else if (x > kStickSteer) {
            SteerRight(x);
        }
        if (y < -kStickSteer) {
            ClimbUp(y);
        } else if (y > kStickSteer) {
            ClimbDown(y);
        }
        return;
    }
    if (m_fMenuRepeatTimer > kMenuRepeatSeconds) {
        if (y < -kStickMenu) {
            Menu(kMenuNext);
            m_fMenuRepeatTimer = 0.0f;
        } else if (y > kStickMenu) {
            Menu(kMenuPrevious);
            m_fMenuRepeatTimer = 0.0f;
        }
    }
}

// The offsets take the stick values as they are, with no dead zone; in a demo level they keep
// their last values.
void CPlayerInput::HandleRightStick(float x, float y) {
    CLevel* level = Level();
    if (level != nullptr && !level->IsDemoLevel() && LevelCamera() != nullptr) {
        LevelCamera()->m_fLookOffsetX = x;
        LevelCamera()->m_fLookOffsetY = y;
    }
}

// Left or right comes before up, and up before down. When the chosen action answers false, or no
// direction is given, all three fallbacks are tried in turn: the ladder, then a moving platform,
// then the goal.
void CPlayerInput::DoDirectionAction(bool left, bool right, bool up, bool down) {
    CDazedeDez* farmer = Farmer();
    if (farmer == nullptr) {
        return;
    }
    bool done = false;
    if (left || right) {
        done = farmer->ClimbObstacle();
    } else if (up) {
        done = farmer->OperateGate(0);
    } else if (down) {
        done = farmer->OperateGate(1);
    }
    if (!done) {
        farmer->ToggleLadder();
        farmer->BoardMovingPlatform();
        farmer->EnterGoal();
    }
}
