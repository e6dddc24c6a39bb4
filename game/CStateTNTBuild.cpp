/*
 * Each frame checks the build slot's clip; once it has finished, or the slot holds no manager, the
 * fuse state follows.
 */
#include "game/CStateTNTBuild.h"

#include "game/CStateMachine.h"
#include "game/CStateTNTFuseGoing.h"
#include "present/CAnimationManager.h"

void CStateTNTBuild::Execute(CTNT* tnt) {
    const CAnimationManager* build = tnt->GetAnimationManager(CTNT::kSlotBuild);
    if (build == nullptr || build->IsFinished()) {
        tnt->GetStateMachine()->ChangeState(CStateTNTFuseGoing::GetInstance());
    }
}
