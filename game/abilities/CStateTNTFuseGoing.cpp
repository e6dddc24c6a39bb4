/*
 * Enter shows the burning model. Execute counts the fuse down with the level's frame time and
 * switches to Exploding once it expires.
 */
#include "game/abilities/CStateTNTFuseGoing.h"

#include "game/abilities/CAbility.h"
#include "game/abilities/CStateTNTExploding.h"
#include "game/common/CStateMachine.h"
#include "game/common/CTimer.h"
#include "game/level/CLevel.h"

void CStateTNTFuseGoing::Enter(CTNT* tnt) { tnt->StartFuse(); }

void CStateTNTFuseGoing::Execute(CTNT* tnt) {
    CTimer* fuse = tnt->GetFuse();
    // A charge without a fuse stays in this state.
    if (fuse == nullptr) {
        return;
    }
    const CLevel* level = CAbility::GetLevel();
    // With no level the step is zero and the fuse holds.
    fuse->Update(level != nullptr ? level->GetDeltaTime() : 0.0f);
    if (fuse->IsExpired()) {
        tnt->GetStateMachine()->ChangeState(CStateTNTExploding::GetInstance());
    }
}
