// The application state "Woolrun: Options".
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CWoolrun;

// One shared instance, reached through Instance, stands for the Options state; only Enter is
// overridden, so the base behaviour covers everything else.
class CStateWoolrunOptions : public CState<CWoolrun>, public CSingleton<CStateWoolrunOptions> {
public:
    CStateWoolrunOptions() : CState<CWoolrun>("Woolrun: Options") {}
    static CStateWoolrunOptions* Instance() { return GetInstance(); }
    void Enter(CWoolrun* owner) override;
};
