/*
 * Runs a character's fall as a state. Enter starts the fall measure, plays the falling clip and
 * loops the fall sound. Each frame, Execute checks for deep water, applies one fall step and looks
 * for something to land on. Exit stops the sound. The character supplies the clips, the sounds and
 * the states that follow, so each kind of character lands its own way.
 */
#include "game/characters/CStateCharacterFalling.h"

#include "game/abilities/CAbility.h"
#include "game/characters/CCharacter.h"
#include "game/grid/CGridArea.h"
#include "game/tiles/CTileObject.h"
#include "present/CAnimationManager.h"

void CStateCharacterFalling::Enter(CCharacter* character) {
    character->StartFallMeasure();
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnce(character->GetFallingAnimation(), character->GetAnimationSpeed());
    }
    // A negative index means the character has no fall sound, so nothing is looped.
    if (character->GetFallSound() >= 0) {
        character->PlaySoundLooped(character->GetFallSound());
    }
}

// Water first, then the fall of this frame, then the landing: on anything to stand on, goal
// pieces included (kind 2 finds them for every character).
void CStateCharacterFalling::Execute(CCharacter* character) {
    const CGridArea* area = character->GetGridArea();
    if (character->IsInDeepWater()) {
        character->ChangeState(character->GetEncounterWaterState());
        return;
    }
    bool fell = false;
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    // While the falling clip is current the fall is applied before the landing check; the flag
    // stops a second step being applied in the same frame.
    if (animation != nullptr && animation->IsCurrent(character->GetFallingAnimation())) {
        character->ApplyFall();
        fell = true;
    }
    if (area != nullptr && area->GetTileObject(kCharacterWhiteSheep) != nullptr) {
        character->MeasureFall();  // the character already stands on the surface
        // Only a hay stack in the cell's ability leads to the hay-stack state; any other ability,
        // or none, lands on the ground.
        const CAbility* ability = dynamic_cast<const CAbility*>(area->GetAbility());
        if (ability != nullptr && ability->IsHayStack()) {
            character->ChangeState(character->GetHitHayStackState());
        } else {
            character->ChangeState(character->GetHitGroundState());
        }
        return;
    }
    // Still in the air: apply the step now if the clip was not current, so each airborne frame
    // moves the character exactly once.
    if (!fell) {
        character->ApplyFall();
    }
}

void CStateCharacterFalling::Exit(CCharacter* character) { character->StopSound(); }
