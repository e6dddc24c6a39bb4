// Stand-in, replaced by the player input, the pad controller and the profile (game/input/).
#include "app/standin/StandInLog.h"
#include "game/input/CPlayerInput.h"
#include "game/input/CWNProfile.h"
#include "game/input/CXInputController.h"

// Sets only the motor speeds, so both motor getters read 0 before the first SetVibration.
CXInputController::CXInputController() : m_uLeftMotorSpeed(0), m_uRightMotorSpeed(0) {}
CXInputController::~CXInputController() {}
bool CXInputController::Initialise() { return StandInCall("CXInputController::Initialise"); }
void CXInputController::Update(float dt) { (void)dt; }
// Reaches no pad: both speeds are stored and true is answered, so the getters read back what was
// asked for.
bool CXInputController::SetVibration(uint32_t pad, uint16_t left, uint16_t right) {
    (void)pad;
    m_uLeftMotorSpeed = left;
    m_uRightMotorSpeed = right;
    return true;
}

CPlayerInput::CPlayerInput() {}
CPlayerInput::~CPlayerInput() {}
// Events are taken and dropped, and Update does nothing, so no input reaches the game.
void CPlayerInput::HandleEvent(const CEvent& event) { (void)event; }
void CPlayerInput::Release() {}
bool CPlayerInput::Initialise() { return StandInCall("CPlayerInput::Initialise"); }
void CPlayerInput::Update(float dt) { (void)dt; }

CWNProfile::CWNProfile() {}
CWNProfile::~CWNProfile() {}
