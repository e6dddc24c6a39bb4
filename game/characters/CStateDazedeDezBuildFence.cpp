/*
 * Builds a fence from tool-belt slot 0. Enter checks that the farmer is ready, builds the piece
 * and places it with clip 26 over three seconds, then turns on the left motor and turns off ground
 * following. Execute returns to Idle after the clip, and Exit ends the build and stops the motor.
 */
#include "game/characters/CStateDazedeDezBuildFence.h"

#include "game/abilities/CFence.h"
#include "game/characters/CDazedeDez.h"

namespace {

const uint32_t kAbility = 0;  // tool-belt index
const int32_t kClip = 26;
const float kSeconds = 3.0f;

}  // namespace

void CStateDazedeDezBuildFence::Enter(CCharacter* character) {
    CDazedeDez* farmer = CDazedeDez::Of(character);
    // 0.25 is the point of the tile to stand at; while it is not reached, Enter places nothing.
    if (farmer == nullptr || !farmer->ReadyToBuild<CStateDazedeDezBuildFence>(kAbility, 0.25f)) {
        return;
    }
    if (CFence::Build() == nullptr) {
        farmer->AbandonBuild();
        return;
    }
    farmer->PlaceBuild(kAbility, CDazedeDez::kToolBuild, 1, kClip, kSeconds);
    CDazedeDez::SetLeftMotor(1.0f);
    farmer->SetFollowGround(0);
}

void CStateDazedeDezBuildFence::Execute(CCharacter* character) { CDazedeDez::IdleAfterClip(character, kClip); }

void CStateDazedeDezBuildFence::Exit(CCharacter* character) {
    if (CDazedeDez* farmer = CDazedeDez::Of(character)) {
        farmer->EndBuild();
    }
    // The motor is switched off even when the character is not a farmer.
    CDazedeDez::SetLeftMotor(0.0f);
}
