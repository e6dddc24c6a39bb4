/*
 * First half of a turn: entry allows horizontal movement, loops the walk clip and sound and turns
 * the sheep by its side; each frame steps across toward depth 0 until StepAcross reports true,
 * then hands over to CStateSheepEndTurnAround; exit stops the sound.
 */
#include "game/characters/CStateSheepStartTurnAround.h"

#include "game/characters/CSheep.h"
#include "game/characters/CStateSheepEndTurnAround.h"
#include "present/CAnimationManager.h"

// A sheep in the negative lane turns to 270 degrees and walks toward +z; any other toward -z.
void CStateSheepStartTurnAround::Enter(CCharacter* character) {
    CSheep* sheep = CSheep::Of(character);
    if (sheep == nullptr) {
        return;
    }
    sheep->SetHorizontalMoveAllowed(1);
    if (CAnimationManager* animation = sheep->GetCurrentAnimationManager()) {
        animation->PlayLooped(1, 1.0f);
    }
    if (!sheep->IsOnBackSide()) {
        sheep->TurnTo(90.0f);
        // The turn flag is 1 when the sheep is not on the back side and 0 when it is.
        sheep->SetTurnFlag(1);
    } else {
        sheep->TurnTo(270.0f);
        sheep->SetTurnFlag(0);
    }
    sheep->PlaySoundLooped(sheep->GetWalkSound());
}

void CStateSheepStartTurnAround::Execute(CCharacter* character) {
    CSheep* sheep = CSheep::Of(character);
    if (sheep != nullptr && sheep->StepAcross(0.0f)) {
        sheep->ChangeState(CStateSheepEndTurnAround::GetInstance());
    }
}

void CStateSheepStartTurnAround::Exit(CCharacter* character) { character->StopSound(); }
