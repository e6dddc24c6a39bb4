/*
 * Kills a sheep in Enter alone. It leaves a death cloud and plays the fall sound, counts the death
 * by kind, then takes the sheep out of the world and freezes it.
 */
#include "game/characters/CStateSheepDeath.h"

#include "game/characters/CSheep.h"
#include "game/level/CLevel.h"

void CStateSheepDeath::Enter(CCharacter* character) {
    CSheep* sheep = CSheep::Of(character);
    if (sheep != nullptr) {
        sheep->CreateDeathCloud(sheep->GetPosition());
        sheep->PlaySound(sheep->GetFallDeathSound());
    }
    if (CLevel* level = CCharacter::GetLevel()) {
        // Kinds other than black and white sheep are not counted.
        if (character->GetKind() == kCharacterBlackSheep) {
            level->AddBlackSheepDead();
        } else if (character->GetKind() == kCharacterWhiteSheep) {
            level->AddWhiteSheepDead();
        }
    }
    character->RemoveFromWorld();
    character->SetFrozen(1);
}
