/*
 * Builds a sheep launcher from tool-belt slot 7 where the farmer stands. Enter begins the build
 * and places the launcher with clip 27 over one second. Execute returns to Idle after the clip,
 * and Exit ends the build.
 */
#include "game/characters/CStateDazedeDezBuildSheepLaunchers.h"

#include "game/abilities/CSheepLauncher.h"
#include "game/characters/CDazedeDez.h"

namespace {

const uint32_t kAbility = 7;  // tool-belt index
const int32_t kClip = 27;

}  // namespace

void CStateDazedeDezBuildSheepLaunchers::Enter(CCharacter* character) {
    CDazedeDez* farmer = CDazedeDez::Of(character);
    if (farmer == nullptr) {
        return;
    }
    farmer->BeginBuild();
    if (farmer->HasAbility(kAbility) && CSheepLauncher::Build() != nullptr) {
        // The tool and count are both zero here, and this state drives no motor at all.
        farmer->PlaceBuild(kAbility, 0, 0, kClip, 1.0f);
    }
    character->SetFollowGround(0);
}

void CStateDazedeDezBuildSheepLaunchers::Execute(CCharacter* character) {
    CDazedeDez::IdleAfterClip(character, kClip);
}

void CStateDazedeDezBuildSheepLaunchers::Exit(CCharacter* character) {
    if (CDazedeDez* farmer = CDazedeDez::Of(character)) {
        farmer->EndBuild();
    }
}
