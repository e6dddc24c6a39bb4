/*
 * At the end of a run, entry resets the drop timer; each frame lets riders off by the frame time
 * until that reports done, then Start follows and leaving turns the platform.
 */
#include "game/CStateMovingPlatformFinish.h"

#include "game/CMovingPlatform.h"
#include "game/CStateMachine.h"
#include "game/CStateMovingPlatformStart.h"

void CStateMovingPlatformFinish::Enter(CMovingPlatform* platform) { platform->ResetDropTimer(); }

void CStateMovingPlatformFinish::Execute(CMovingPlatform* platform) {
    if (platform->LetRidersOff(platform->GetFrameTime())) {
        platform->GetStateMachine()->ChangeState(CStateMovingPlatformStart::GetInstance());
    }
}

void CStateMovingPlatformFinish::Exit(CMovingPlatform* platform) { platform->Turn(); }
