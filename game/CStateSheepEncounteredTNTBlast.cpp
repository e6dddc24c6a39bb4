/*
 * On entry a sheep plays its explosion death sound; the first Execute sends any character to its
 * death state.
 */
#include "game/CStateSheepEncounteredTNTBlast.h"

#include "game/CSheep.h"

void CStateSheepEncounteredTNTBlast::Enter(CCharacter* character) {
    if (CSheep* sheep = CSheep::Of(character)) {
        sheep->PlaySound(sheep->GetExplosionDeathSound());
    }
}

void CStateSheepEncounteredTNTBlast::Execute(CCharacter* character) { character->ChangeState(character->GetDeathState()); }
