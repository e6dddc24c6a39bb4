// The application state "Woolrun: Level Editor Doz2".
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CWoolrun;

class CStateWoolrunLevelEditorDoz2 : public CState<CWoolrun>, public CSingleton<CStateWoolrunLevelEditorDoz2> {
public:
    CStateWoolrunLevelEditorDoz2() : CState<CWoolrun>("Woolrun: Level Editor Doz2") {}
    static CStateWoolrunLevelEditorDoz2* Instance() { return GetInstance(); }
    // The editor shows the level alone: the screen the interface had is hidden, and one it was
    // about to show is dropped.
    void Enter(CWoolrun* owner) override;
    void Execute(CWoolrun* owner) override;
};
