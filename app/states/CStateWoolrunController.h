// The application state "Woolrun: Controller".
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CWoolrun;

// Shared through CSingleton, so Instance returns GetInstance's object; only Enter is overridden,
// with no per-frame or exit step.
class CStateWoolrunController : public CState<CWoolrun>, public CSingleton<CStateWoolrunController> {
public:
    CStateWoolrunController() : CState<CWoolrun>("Woolrun: Controller") {}
    static CStateWoolrunController* Instance() { return GetInstance(); }
    void Enter(CWoolrun* owner) override;
};
