/*
 * Runs the vertical dig on the spot. Enter opens a build and places the dig only when slot 3 is
 * held and DigVerticalDo agrees. Execute returns to idle after clip 28, and Exit closes the build.
 */
#include "game/characters/CStateDazedeDezDigVeritcal.h"

#include "game/abilities/CDigManager.h"
#include "game/characters/CDazedeDez.h"

namespace {

const uint32_t kAbility = 3;  // tool-belt index
const int32_t kClip = 28;

}  // namespace

void CStateDazedeDezDigVeritcal::Enter(CCharacter* character) {
    CDazedeDez* farmer = CDazedeDez::Of(character);
    if (farmer == nullptr) {
        return;
    }
    // The build opens even when no dig follows, so Exit's EndBuild is paired with it either way.
    farmer->BeginBuild();
    // HasAbility is tested first, so DigVerticalDo runs only when the ability is held.
    if (farmer->HasAbility(kAbility) && DigVerticalDo() != 0) {
        farmer->PlaceBuild(kAbility, CDazedeDez::kToolDig, 2, kClip, 2.0f);
    }
    character->SetFollowGround(0);
}

void CStateDazedeDezDigVeritcal::Execute(CCharacter* character) { CDazedeDez::IdleAfterClip(character, kClip); }

void CStateDazedeDezDigVeritcal::Exit(CCharacter* character) {
    if (CDazedeDez* farmer = CDazedeDez::Of(character)) {
        farmer->EndBuild();
    }
}
