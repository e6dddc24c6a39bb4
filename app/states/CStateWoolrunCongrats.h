// The application state "Woolrun: Congrats".
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CWoolrun;

// Shared through CSingleton, so Instance and GetInstance return the same object; it overrides
// Enter and Exit but not Execute.
class CStateWoolrunCongrats : public CState<CWoolrun>, public CSingleton<CStateWoolrunCongrats> {
public:
    CStateWoolrunCongrats() : CState<CWoolrun>("Woolrun: Congrats") {}
    static CStateWoolrunCongrats* Instance() { return GetInstance(); }
    void Enter(CWoolrun* owner) override;
    void Exit(CWoolrun* owner) override;
};
