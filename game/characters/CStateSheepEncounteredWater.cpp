/*
 * Drowns a sheep. Enter stops ground following, turns it to 90 degrees, plays the water death
 * sound and starts the splash at its position. Execute keeps a sinking clip going until nothing
 * plays, then moves to death. Exit stops the splash.
 */
#include "game/characters/CStateSheepEncounteredWater.h"

#include "game/characters/CSheep.h"
#include "game/grid/CGridArea.h"
#include "game/tiles/CWater.h"
#include "present/CAnimationManager.h"

namespace {

const int32_t kSinkClip = 6;
const float kSinkSeconds = 4.0f;

}  // namespace

void CStateSheepEncounteredWater::Enter(CCharacter* character) {
    // No clip starts here, so on the first Execute the clip carried over from before may be the
    // one still playing.
    character->SetFollowGround(0);
    character->TurnTo(90.0f);
    if (CSheep* sheep = CSheep::Of(character)) {
        sheep->PlaySound(sheep->GetWaterDeathSound());
    }
    CGridArea* area = character->GetGridArea();
    if (CWater* water = area != nullptr ? area->GetWater() : nullptr) {
        water->StartSplash(character->GetPosition());
    }
}

// Sinks while an animation still runs (the fall's, then the sinking one); dies once none plays.
void CStateSheepEncounteredWater::Execute(CCharacter* character) {
    CAnimationManager* animation = character->GetCurrentAnimationManager();
    // A missing animation sends the sheep straight to death, so it cannot stay in water forever.
    if (animation == nullptr || !animation->IsPlaying()) {
        character->ChangeState(character->GetDeathState());
    } else {
        // PlayOnce is issued again on every frame that something is still playing.
        animation->PlayOnce(kSinkClip, kSinkSeconds);
    }
}

void CStateSheepEncounteredWater::Exit(CCharacter* character) {
    CGridArea* area = character->GetGridArea();
    // The water is looked up again from the current area rather than kept from Enter.
    if (CWater* water = area != nullptr ? area->GetWater() : nullptr) {
        water->StopSplash();
    }
}
