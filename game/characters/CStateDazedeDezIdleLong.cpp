/*
 * Plays the long idle. Enter puts the idle prop in hand and starts its clip. Execute keeps
 * counting idle time, and once the clip ends it records one long idle and returns to Idle.
 */
#include "game/characters/CStateDazedeDezIdleLong.h"

#include "game/characters/CDazedeDez.h"
#include "game/characters/CStateDazedeDezIdle.h"
#include "present/CAnimationManager.h"

namespace {

const int32_t kClip = 34;
const float kSeconds = 4.0f;

}  // namespace

void CStateDazedeDezIdleLong::Enter(CCharacter* character) {
    if (CDazedeDez* farmer = CDazedeDez::Of(character)) {
        // The same 4.0 is passed to the tool and to the clip.
        farmer->SelectTool(CDazedeDez::kToolIdleProp, 1, kSeconds);
    }
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnce(kClip, kSeconds);
    }
}

void CStateDazedeDezIdleLong::Execute(CCharacter* character) {
    CDazedeDez* farmer = CDazedeDez::Of(character);
    if (farmer == nullptr) {
        return;
    }
    // Time still accrues here, but Idle's Enter resets it on return.
    farmer->AddIdleTime();
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    if (animation != nullptr && animation->IsCurrent(kClip)) {
        return;
    }
    // Counted only once the clip stops or no animation exists; Spawn clears this count.
    farmer->AddIdleLong();
    character->ChangeState(CStateDazedeDezIdle::GetInstance());
}
