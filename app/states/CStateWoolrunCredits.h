// The application state "Woolrun: Credits".
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CWoolrun;

// Shared through CSingleton, so Instance returns GetInstance's object; only Enter is overridden,
// with no per-frame or exit step.
class CStateWoolrunCredits : public CState<CWoolrun>, public CSingleton<CStateWoolrunCredits> {
public:
    CStateWoolrunCredits() : CState<CWoolrun>("Woolrun: Credits") {}
    static CStateWoolrunCredits* Instance() { return GetInstance(); }
    void Enter(CWoolrun* owner) override;
};
