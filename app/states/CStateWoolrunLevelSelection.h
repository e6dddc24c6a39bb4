// The application state "Woolrun: Level Selection".
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CWoolrun;

// Shared through CSingleton, so Instance returns GetInstance's object; only Enter is overridden,
// with no per-frame or exit step.
class CStateWoolrunLevelSelection : public CState<CWoolrun>, public CSingleton<CStateWoolrunLevelSelection> {
public:
    CStateWoolrunLevelSelection() : CState<CWoolrun>("Woolrun: Level Selection") {}
    static CStateWoolrunLevelSelection* Instance() { return GetInstance(); }
    void Enter(CWoolrun* owner) override;
};
