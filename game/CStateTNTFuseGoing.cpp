/*
 * Entry lights the fuse; each frame advances the fuse timer by the current level's frame time, or
 * zero without a level, and switches to Exploding once it expires.
 */
#include "game/CStateTNTFuseGoing.h"

#include "game/CAbility.h"
#include "game/CLevel.h"
#include "game/CStateMachine.h"
#include "game/CStateTNTExploding.h"
#include "game/CTimer.h"

void CStateTNTFuseGoing::Enter(CTNT* tnt) { tnt->StartFuse(); }

void CStateTNTFuseGoing::Execute(CTNT* tnt) {
    CTimer* fuse = tnt->GetFuse();
    if (fuse == nullptr) {
        return;
    }
    const CLevel* level = CAbility::GetLevel();
    fuse->Update(level != nullptr ? level->GetDeltaTime() : 0.0f);
    if (fuse->IsExpired()) {
        tnt->GetStateMachine()->ChangeState(CStateTNTExploding::GetInstance());
    }
}
