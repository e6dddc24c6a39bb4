/*
 * Plays the start-fall clip over a quarter of a second when a character steps off an edge. Once
 * the clip is 95% played it hands over to the falling state, or at once if there is no animation
 * manager. On leaving, it shifts the character forward so the fall starts clear of the ledge.
 */
#include "game/characters/CStateCharacterStartFall.h"

#include "game/characters/CCharacter.h"
#include "game/characters/CStateCharacterFalling.h"
#include "present/CAnimationManager.h"

namespace {

const float kStartFallSeconds = 0.25f;

}  // namespace

void CStateCharacterStartFall::Enter(CCharacter* character) {
    character->StartFallMeasure();
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnce(character->GetStartFallAnimation(), kStartFallSeconds);
    }
}

void CStateCharacterStartFall::Execute(CCharacter* character) {
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    if (animation == nullptr || animation->HasPlayedPast(0.95f)) {
        character->ChangeState(CStateCharacterFalling::GetInstance());
    }
}

// Over the edge by half the body length, so the fall clears the ledge.
void CStateCharacterStartFall::Exit(CCharacter* character) {
    const float step = 0.5f * CCharacter::kTileSize * character->GetLength();
    // The shift is positive along x when facing left and negative otherwise. Example: a length of
    // 1 gives a step of half a tile.
    character->SetDelta({character->IsFacingLeft() ? step : -step, 0.0f, 0.0f});
}
