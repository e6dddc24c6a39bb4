/*
 * Checks the build clip each update. A charge with no build animation manager goes straight to a
 * lit fuse.
 */
#include "game/abilities/CStateTNTBuild.h"

#include "game/abilities/CStateTNTFuseGoing.h"
#include "game/common/CStateMachine.h"
#include "present/CAnimationManager.h"

void CStateTNTBuild::Execute(CTNT* tnt) {
    const CAnimationManager* build = tnt->GetAnimationManager(CTNT::kSlotBuild);
    if (build == nullptr || build->IsFinished()) {
        tnt->GetStateMachine()->ChangeState(CStateTNTFuseGoing::GetInstance());
    }
}
