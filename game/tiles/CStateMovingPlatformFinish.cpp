/*
 * A moving platform at the end of a trip. It clears the drop timer on arrival, lets riders off
 * each frame, and returns to waiting once all are off. It turns round as it leaves this state.
 */
#include "game/tiles/CStateMovingPlatformFinish.h"

#include "game/common/CStateMachine.h"
#include "game/tiles/CMovingPlatform.h"
#include "game/tiles/CStateMovingPlatformStart.h"

void CStateMovingPlatformFinish::Enter(CMovingPlatform* platform) { platform->ResetDropTimer(); }

void CStateMovingPlatformFinish::Execute(CMovingPlatform* platform) {
    if (platform->LetRidersOff(platform->GetFrameTime())) {
        platform->GetStateMachine()->ChangeState(CStateMovingPlatformStart::GetInstance());
    }
}

// The trip's direction flips here, so the next departure starts from this end.
void CStateMovingPlatformFinish::Exit(CMovingPlatform* platform) { platform->Turn(); }
