/*
 * Runs the diagonal dig on the spot. Enter opens a build and places the dig only when slot 4 is
 * held and DigDiagonalDo agrees. Execute returns to idle after clip 30, and Exit closes the build.
 */
#include "game/characters/CStateDazedeDezDigDiagonal.h"

#include "game/abilities/CDigManager.h"
#include "game/characters/CDazedeDez.h"

namespace {

const uint32_t kAbility = 4;  // tool-belt index
const int32_t kClip = 30;

}  // namespace

void CStateDazedeDezDigDiagonal::Enter(CCharacter* character) {
    CDazedeDez* farmer = CDazedeDez::Of(character);
    if (farmer == nullptr) {
        return;
    }
    // The build opens even when no dig follows, so Exit's EndBuild is paired with it either way.
    farmer->BeginBuild();
    // HasAbility is tested first, so DigDiagonalDo runs only when the ability is held.
    if (farmer->HasAbility(kAbility) && DigDiagonalDo() != 0) {
        farmer->PlaceBuild(kAbility, CDazedeDez::kToolDig, 3, kClip, 2.0f);
    }
    character->SetFollowGround(0);
}

void CStateDazedeDezDigDiagonal::Execute(CCharacter* character) { CDazedeDez::IdleAfterClip(character, kClip); }

void CStateDazedeDezDigDiagonal::Exit(CCharacter* character) {
    if (CDazedeDez* farmer = CDazedeDez::Of(character)) {
        farmer->EndBuild();
    }
}
