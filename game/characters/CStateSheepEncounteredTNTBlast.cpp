/*
 * Plays the explosion death sound on entry, then passes to the death state on the first Execute.
 */
#include "game/characters/CStateSheepEncounteredTNTBlast.h"

#include "game/characters/CSheep.h"

void CStateSheepEncounteredTNTBlast::Enter(CCharacter* character) {
    if (CSheep* sheep = CSheep::Of(character)) {
        sheep->PlaySound(sheep->GetExplosionDeathSound());
    }
}

// The state lasts one update; the death state follows at once.
void CStateSheepEncounteredTNTBlast::Execute(CCharacter* character) { character->ChangeState(character->GetDeathState()); }
