/*
 * Second half of a sheep's turn: entry loops clip 1 and the walk sound, each frame steps the sheep
 * across toward CSheep::kLaneDepth until StepAcross reports true and then hands over to walking,
 * and exit turns the model round.
 */
#include "game/characters/CStateSheepEndTurnAround.h"

#include "game/characters/CSheep.h"
#include "present/CAnimationManager.h"

void CStateSheepEndTurnAround::Enter(CCharacter* character) {
    CSheep* sheep = CSheep::Of(character);
    if (sheep == nullptr) {
        return;
    }
    if (CAnimationManager* animation = sheep->GetCurrentAnimationManager()) {
        animation->PlayLooped(1, 1.0f);
    }
    sheep->PlaySoundLooped(sheep->GetWalkSound());
}

void CStateSheepEndTurnAround::Execute(CCharacter* character) {
    CSheep* sheep = CSheep::Of(character);
    if (sheep != nullptr && sheep->StepAcross(CSheep::kLaneDepth)) {
        sheep->ChangeState(sheep->GetWalkingState());
    }
}

// In the other lane, facing the other way.
void CStateSheepEndTurnAround::Exit(CCharacter* character) {
    // The facing is read before it flips: a left-facing sheep turns to 180 and then faces right.
    if (character->IsFacingLeft()) {
        character->TurnTo(180.0f);
        character->FaceRight();
    } else {
        character->TurnTo(0.0f);
        character->FaceLeft();
    }
    character->StopSound();
}
