// The application state "Woolrun: Profile".
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CWoolrun;

// One shared instance, reached through Instance, stands for the Profile state; only Enter is
// overridden, so the base behaviour covers everything else.
class CStateWoolrunProfile : public CState<CWoolrun>, public CSingleton<CStateWoolrunProfile> {
public:
    CStateWoolrunProfile() : CState<CWoolrun>("Woolrun: Profile") {}
    static CStateWoolrunProfile* Instance() { return GetInstance(); }
    void Enter(CWoolrun* owner) override;
};
