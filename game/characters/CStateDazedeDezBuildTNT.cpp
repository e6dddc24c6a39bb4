/*
 * Sets a TNT charge from tool-belt slot 1 after a walk to the middle of the tile (0.5). Enter
 * picks clip 22 when facing left and 33 otherwise, and places the charge over two seconds. No
 * motor is driven. Execute returns to Idle after the clip, and Exit ends the build.
 */
#include "game/characters/CStateDazedeDezBuildTNT.h"

#include "game/abilities/CTNT.h"
#include "game/characters/CDazedeDez.h"

namespace {

const uint32_t kAbility = 1;  // tool-belt index
const int32_t kClipRight = 33;
const int32_t kClipLeft = 22;
const float kSeconds = 2.0f;

}  // namespace

void CStateDazedeDezBuildTNT::Enter(CCharacter* character) {
    CDazedeDez* farmer = CDazedeDez::Of(character);
    if (farmer == nullptr || !farmer->ReadyToBuild<CStateDazedeDezBuildTNT>(kAbility, 0.5f)) {
        return;
    }
    if (CTNT::Build() == nullptr) {
        farmer->AbandonBuild();
        return;
    }
    farmer->PlaceBuild(kAbility, 0, 0, farmer->IsFacingLeft() ? kClipLeft : kClipRight, kSeconds);
    farmer->SetFollowGround(0);
}

void CStateDazedeDezBuildTNT::Execute(CCharacter* character) {
    // Both clips are passed because the one that plays depends on the facing at Enter.
    CDazedeDez::IdleAfterClip(character, kClipLeft, kClipRight);
}

void CStateDazedeDezBuildTNT::Exit(CCharacter* character) {
    if (CDazedeDez* farmer = CDazedeDez::Of(character)) {
        farmer->EndBuild();
    }
}
