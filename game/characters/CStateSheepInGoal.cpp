/*
 * Goal state: entry adds one to the level's white or black saved count by kind, and each frame
 * shrinks the sheep's model by the level's frame time.
 */
#include "game/characters/CStateSheepInGoal.h"

#include "game/characters/CSheep.h"
#include "game/level/CLevel.h"
#include "present/CModelReference.h"

void CStateSheepInGoal::Enter(CCharacter* character) {
    CLevel* level = CCharacter::GetLevel();
    if (level == nullptr) {
        return;
    }
    // Other kinds are not counted, and nothing is counted without a level.
    if (character->GetKind() == kCharacterWhiteSheep) {
        level->AddWhiteSheepSaved();
    } else if (character->GetKind() == kCharacterBlackSheep) {
        level->AddBlackSheepSaved();
    }
}

// Shrinks to nothing over a second.
void CStateSheepInGoal::Execute(CCharacter* character) {
    CSheep* sheep = CSheep::Of(character);
    if (sheep == nullptr) {
        return;
    }
    const float scale = sheep->GetGoalScale();
    // A scale of 0.5 with a delta of 0.02 becomes 0.48; a scale at or below zero is set to 0.
    sheep->SetGoalScale(scale > 0.0f ? scale - CCharacter::GetLevelDeltaTime() : 0.0f);
    if (CModelReference* model = sheep->GetCurrentModel()) {
        model->SetScale(sheep->GetGoalScale(), sheep->GetGoalScale(), sheep->GetGoalScale());
    }
}
