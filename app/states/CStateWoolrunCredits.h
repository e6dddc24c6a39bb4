// The application state "Woolrun: Credits".
#pragma once

#include "game/CSingleton.h"
#include "game/CState.h"

class CWoolrun;

class CStateWoolrunCredits : public CState<CWoolrun>, public CSingleton<CStateWoolrunCredits> {
public:
    CStateWoolrunCredits() : CState<CWoolrun>("Woolrun: Credits") {}
    static CStateWoolrunCredits* Instance() { return GetInstance(); }
    void Enter(CWoolrun* owner) override;
};
