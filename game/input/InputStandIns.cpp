// Stand-in, replaced by the player input (game/input/).
#include "app/standin/StandInLog.h"
#include "game/input/CPlayerInput.h"

CPlayerInput::CPlayerInput() {}
CPlayerInput::~CPlayerInput() {}
void CPlayerInput::HandleEvent(const CEvent& event) { (void)event; }
void CPlayerInput::Release() {}
bool CPlayerInput::Initialise() { return StandInCall("CPlayerInput::Initialise"); }
void CPlayerInput::Update(float dt) { (void)dt; }
