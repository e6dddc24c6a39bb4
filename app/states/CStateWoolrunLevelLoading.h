// The application state "Woolrun: Level Loading".
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CWoolrun;

class CStateWoolrunLevelLoading : public CState<CWoolrun>, public CSingleton<CStateWoolrunLevelLoading> {
public:
    CStateWoolrunLevelLoading() : CState<CWoolrun>("Woolrun: Level Loading") {}
    static CStateWoolrunLevelLoading* Instance() { return GetInstance(); }
    void Enter(CWoolrun* owner) override;
    void Execute(CWoolrun* owner) override;
    void Exit(CWoolrun* owner) override;

private:
    bool m_bLoadTried = false;  // this entry has loaded, or failed to
};
