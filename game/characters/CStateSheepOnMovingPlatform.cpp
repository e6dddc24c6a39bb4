/*
 * Boards a sheep onto the moving platform in its grid cell: a 4-unit nudge against its facing,
 * registration as the platform's rider, then clip 11 looped.
 */
#include "game/characters/CStateSheepOnMovingPlatform.h"

#include "game/characters/CSheep.h"
#include "game/grid/CGridArea.h"
#include "game/tiles/CMovingPlatform.h"
#include "present/CAnimationManager.h"

namespace {

const float kBoardingStep = 4.0f;

}  // namespace

void CStateSheepOnMovingPlatform::Enter(CCharacter* character) {
    CGridArea* area = character->GetGridArea();
    CMovingPlatform* platform =
        area != nullptr ? dynamic_cast<CMovingPlatform*>(area->GetTileObject(kCharacterWhiteSheep)) : nullptr;
    // The nudge happens even with no platform: a left-facing sheep moves +4 in x.
    character->AddDeltaX(character->IsFacingLeft() ? kBoardingStep : -kBoardingStep);
    if (platform != nullptr) {
        platform->AddRider(CSheep::Of(character));
    }
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayLooped(11, 1.0f);
    }
}
