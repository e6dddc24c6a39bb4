// The application state "Woolrun: Level Editor Doz2".
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CWoolrun;

class CStateWoolrunLevelEditorDoz2 : public CState<CWoolrun>, public CSingleton<CStateWoolrunLevelEditorDoz2> {
public:
    CStateWoolrunLevelEditorDoz2() : CState<CWoolrun>("Woolrun: Level Editor Doz2") {}
    static CStateWoolrunLevelEditorDoz2* Instance() { return GetInstance(); }
    void Execute(CWoolrun* owner) override;
};
