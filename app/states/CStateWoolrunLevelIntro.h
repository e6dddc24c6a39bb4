// The application state "Woolrun: Level Intro".
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CWoolrun;

// Shared through CSingleton, so Instance returns GetInstance's object; overrides Enter and Exit;
// nothing runs per frame.
class CStateWoolrunLevelIntro : public CState<CWoolrun>, public CSingleton<CStateWoolrunLevelIntro> {
public:
    CStateWoolrunLevelIntro() : CState<CWoolrun>("Woolrun: Level Intro") {}
    static CStateWoolrunLevelIntro* Instance() { return GetInstance(); }
    void Enter(CWoolrun* owner) override;
    void Exit(CWoolrun* owner) override;
};
