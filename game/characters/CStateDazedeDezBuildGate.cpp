/*
 * Builds a gate from tool-belt slot 8. It follows the same steps as the fence: the readiness check
 * at a quarter of the tile, the build, then placing with clip 25 over three seconds with the left
 * motor on. Execute returns to Idle after the clip, and Exit ends the build and stops the motor.
 */
#include "game/characters/CStateDazedeDezBuildGate.h"

#include "game/abilities/CGate.h"
#include "game/characters/CDazedeDez.h"

namespace {

const uint32_t kAbility = 8;  // tool-belt index
const int32_t kClip = 25;
const float kSeconds = 3.0f;

}  // namespace

void CStateDazedeDezBuildGate::Enter(CCharacter* character) {
    CDazedeDez* farmer = CDazedeDez::Of(character);
    if (farmer == nullptr || !farmer->ReadyToBuild<CStateDazedeDezBuildGate>(kAbility, 0.25f)) {
        return;
    }
    if (CGate::Build() == nullptr) {
        farmer->AbandonBuild();
        return;
    }
    // The only differences from the fence are the slot, the clip and the fourth argument, which is
    // 2 here instead of 1.
    farmer->PlaceBuild(kAbility, CDazedeDez::kToolBuild, 2, kClip, kSeconds);
    CDazedeDez::SetLeftMotor(1.0f);
    farmer->SetFollowGround(0);
}

void CStateDazedeDezBuildGate::Execute(CCharacter* character) { CDazedeDez::IdleAfterClip(character, kClip); }

void CStateDazedeDezBuildGate::Exit(CCharacter* character) {
    if (CDazedeDez* farmer = CDazedeDez::Of(character)) {
        farmer->EndBuild();
    }
    CDazedeDez::SetLeftMotor(0.0f);
}
