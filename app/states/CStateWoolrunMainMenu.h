// The application state "Woolrun: Main Menu".
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CWoolrun;

// One shared instance, reached through Instance, stands for the Main Menu state; Execute frees a
// level that is still loaded once the GUI curtain is held.
class CStateWoolrunMainMenu : public CState<CWoolrun>, public CSingleton<CStateWoolrunMainMenu> {
public:
    CStateWoolrunMainMenu() : CState<CWoolrun>("Woolrun: Main Menu") {}
    static CStateWoolrunMainMenu* Instance() { return GetInstance(); }
    void Enter(CWoolrun* owner) override;
    void Execute(CWoolrun* owner) override;
};
