/*
 * Entry sets the platform off with Depart; each frame Advance moves it by the frame time, and a
 * true answer switches to Finish.
 */
#include "game/CStateMovingPlatformMoving.h"

#include "game/CMovingPlatform.h"
#include "game/CStateMachine.h"
#include "game/CStateMovingPlatformFinish.h"

void CStateMovingPlatformMoving::Enter(CMovingPlatform* platform) { platform->Depart(); }

void CStateMovingPlatformMoving::Execute(CMovingPlatform* platform) {
    if (platform->Advance(platform->GetFrameTime())) {
        platform->GetStateMachine()->ChangeState(CStateMovingPlatformFinish::GetInstance());
    }
}
