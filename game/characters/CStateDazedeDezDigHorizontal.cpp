/*
 * Runs the horizontal dig. Enter opens a build, first walks him to the middle of his tile, then
 * places the dig only when slot 5 is held and DigHorizontalDo agrees. Execute returns to idle
 * after clip 29, and Exit closes the build.
 */
#include "game/characters/CStateDazedeDezDigHorizontal.h"

#include "game/abilities/CDigManager.h"
#include "game/characters/CDazedeDez.h"

namespace {

const uint32_t kAbility = 5;  // tool-belt index
const int32_t kClip = 29;

}  // namespace

void CStateDazedeDezDigHorizontal::Enter(CCharacter* character) {
    CDazedeDez* farmer = CDazedeDez::Of(character);
    if (farmer == nullptr) {
        return;
    }
    farmer->BeginBuild();
    // He walks to the middle of his tile even with no dig left.
    if (farmer->MoveTo(0.5f, &CCharacter::StateOf<CStateDazedeDezDigHorizontal>)) {
        // While MoveTo returns true, the dig is put off: nothing is placed and ground following is
        // left unchanged.
        return;
    }
    // HasAbility is tested first, so DigHorizontalDo runs only when the ability is held.
    if (farmer->HasAbility(kAbility) && DigHorizontalDo() != 0) {
        farmer->PlaceBuild(kAbility, CDazedeDez::kToolDig, 1, kClip, 2.0f);
    }
    character->SetFollowGround(0);
}

void CStateDazedeDezDigHorizontal::Execute(CCharacter* character) { CDazedeDez::IdleAfterClip(character, kClip); }

void CStateDazedeDezDigHorizontal::Exit(CCharacter* character) {
    if (CDazedeDez* farmer = CDazedeDez::Of(character)) {
        farmer->EndBuild();
    }
}
