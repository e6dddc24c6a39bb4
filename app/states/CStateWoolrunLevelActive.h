// The application state "Woolrun: Level Active".
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CWoolrun;

// Shared through CSingleton, so Instance returns GetInstance's object; overrides Enter, Execute
// and Exit, all three.
class CStateWoolrunLevelActive : public CState<CWoolrun>, public CSingleton<CStateWoolrunLevelActive> {
public:
    CStateWoolrunLevelActive() : CState<CWoolrun>("Woolrun: Level Active") {}
    static CStateWoolrunLevelActive* Instance() { return GetInstance(); }
    void Enter(CWoolrun* owner) override;
    void Execute(CWoolrun* owner) override;
    void Exit(CWoolrun* owner) override;
};
