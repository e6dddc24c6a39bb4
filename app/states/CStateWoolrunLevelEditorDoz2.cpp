#include "app/states/CStateWoolrunLevelEditorDoz2.h"

#include "app/CWoolrun.h"
#include "game/common/CClock.h"
#include "game/level/CLevel.h"

void CStateWoolrunLevelEditorDoz2::Execute(CWoolrun* owner) {
    owner->GetLevel()->Update(owner->GetClock()->GetDeltaSeconds());
}
