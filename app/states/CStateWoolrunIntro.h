// The application state "Woolrun: Intro".
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CWoolrun;

// Shared through CSingleton, so Instance returns GetInstance's object; overrides Enter and
// Execute, with no Exit.
class CStateWoolrunIntro : public CState<CWoolrun>, public CSingleton<CStateWoolrunIntro> {
public:
    CStateWoolrunIntro() : CState<CWoolrun>("Woolrun: Intro") {}
    static CStateWoolrunIntro* Instance() { return GetInstance(); }
    void Enter(CWoolrun* owner) override;
    void Execute(CWoolrun* owner) override;
};
