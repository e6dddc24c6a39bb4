/*
 * Builds a hay stack from tool-belt slot 2 where the farmer stands, with no walk first. Enter
 * begins the build and places the stack with clip 23 over three seconds. Execute returns to Idle
 * after the clip. Exit ends the build and stops the right motor.
 */
#include "game/characters/CStateDazedeDezBuildHayStacks.h"

#include "game/abilities/CHayStack.h"
#include "game/characters/CDazedeDez.h"

namespace {

const uint32_t kAbility = 2;  // tool-belt index
const int32_t kClip = 23;
const float kSeconds = 3.0f;

}  // namespace

void CStateDazedeDezBuildHayStacks::Enter(CCharacter* character) {
    CDazedeDez* farmer = CDazedeDez::Of(character);
    if (farmer == nullptr) {
        return;
    }
    farmer->BeginBuild();
    // Nothing is placed without the ability or when the stack is refused, but ground following and
    // the motor below are set either way.
    if (farmer->HasAbility(kAbility) && CHayStack::Build() != nullptr) {
        farmer->PlaceBuild(kAbility, CDazedeDez::kToolHayStack, 1, kClip, kSeconds);
    }
    character->SetFollowGround(0);
    // This state drives the right motor, where the fence and the gate drive the left.
    CDazedeDez::SetRightMotor(1.0f);
}

void CStateDazedeDezBuildHayStacks::Execute(CCharacter* character) { CDazedeDez::IdleAfterClip(character, kClip); }

void CStateDazedeDezBuildHayStacks::Exit(CCharacter* character) {
    if (CDazedeDez* farmer = CDazedeDez::Of(character)) {
        farmer->EndBuild();
    }
    CDazedeDez::SetRightMotor(0.0f);
}
