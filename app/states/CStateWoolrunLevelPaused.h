// The application state "Woolrun: Level Paused".
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CWoolrun;

// Shared through CSingleton, so Instance returns GetInstance's object; overrides Enter and Exit,
// and the paused level does not update per frame.
class CStateWoolrunLevelPaused : public CState<CWoolrun>, public CSingleton<CStateWoolrunLevelPaused> {
public:
    CStateWoolrunLevelPaused() : CState<CWoolrun>("Woolrun: Level Paused") {}
    static CStateWoolrunLevelPaused* Instance() { return GetInstance(); }
    void Enter(CWoolrun* owner) override;
    void Exit(CWoolrun* owner) override;
};
