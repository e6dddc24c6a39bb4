/*
 * Fires a sheep launcher found in the sheep's cell. Enter plays the launch sound when one exists
 * and fires the lane's piece, and Execute moves on to flying.
 */
#include "game/characters/CStateSheepEncounteredSheepLauncher.h"

#include "game/abilities/CSheepLauncher.h"
#include "game/characters/CSheep.h"
#include "game/characters/CStateSheepFlying.h"
#include "game/grid/CGridArea.h"

void CStateSheepEncounteredSheepLauncher::Enter(CCharacter* character) {
    CSheep* sheep = CSheep::Of(character);
    // A negative sound index means there is no launch sound.
    if (sheep != nullptr && sheep->GetLaunchedSound() >= 0) {
        sheep->PlaySound(sheep->GetLaunchedSound());
    }
    CGridArea* area = character->GetGridArea();
    // The cell's ability is used only if it is a CSheepLauncher and also reports itself as one.
    CSheepLauncher* launcher = area != nullptr ? dynamic_cast<CSheepLauncher*>(area->GetAbility()) : nullptr;
    if (launcher != nullptr && launcher->IsSheepLauncher()) {
        // A sheep on the back side fires lane 1; otherwise lane 0 fires.
        launcher->Launch(character->IsOnBackSide() ? 1 : 0);
    }
}

void CStateSheepEncounteredSheepLauncher::Execute(CCharacter* character) {
    // The sheep flies next even when nothing was launched.
    character->ChangeState(CStateSheepFlying::GetInstance());
}
