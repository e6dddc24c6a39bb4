// The application state "Woolrun: Level Summary".
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CWoolrun;

// One shared instance, reached through Instance, stands for the Level Summary state; Enter shows
// the summary screen and starts the outro music, and Exit stops it.
class CStateWoolrunLevelSummary : public CState<CWoolrun>, public CSingleton<CStateWoolrunLevelSummary> {
public:
    CStateWoolrunLevelSummary() : CState<CWoolrun>("Woolrun: Level Summary") {}
    static CStateWoolrunLevelSummary* Instance() { return GetInstance(); }
    void Enter(CWoolrun* owner) override;
    void Exit(CWoolrun* owner) override;
};
