/*
 * A moving platform on its way. It departs on entry and advances each frame by that frame's time
 * until it arrives, then switches to letting its riders off.
 */
#include "game/tiles/CStateMovingPlatformMoving.h"

#include "game/common/CStateMachine.h"
#include "game/tiles/CMovingPlatform.h"
#include "game/tiles/CStateMovingPlatformFinish.h"

void CStateMovingPlatformMoving::Enter(CMovingPlatform* platform) { platform->Depart(); }

void CStateMovingPlatformMoving::Execute(CMovingPlatform* platform) {
    if (platform->Advance(platform->GetFrameTime())) {
        platform->GetStateMachine()->ChangeState(CStateMovingPlatformFinish::GetInstance());
    }
}
