/*
 * Builds steps from tool-belt slot 6 after a walk to a quarter of the tile. Enter builds and
 * places them with clip 24 over three seconds, then turns on the left motor. Once the clip is no
 * longer playing, Execute lifts the farmer onto the near step if a build was placed, then goes
 * Idle. Exit ends the build and stops the motor.
 */
#include "game/characters/CStateDazedeDezBuildSteps.h"

#include "game/abilities/CStep.h"
#include "game/characters/CDazedeDez.h"
#include "game/characters/CStateDazedeDezIdle.h"

namespace {

const uint32_t kAbility = 6;  // tool-belt index
const int32_t kClip = 24;
const float kSeconds = 3.0f;

}  // namespace

void CStateDazedeDezBuildSteps::Enter(CCharacter* character) {
    CDazedeDez* farmer = CDazedeDez::Of(character);
    if (farmer == nullptr) {
        return;
    }
    if (farmer->ReadyToBuild<CStateDazedeDezBuildSteps>(kAbility, 0.25f)) {
        if (CStep::Build() == nullptr) {
            // A refused step switches to Idle from Enter itself, while the fence and the gate
            // abandon the build instead.
            character->ChangeState(CStateDazedeDezIdle::GetInstance());
            return;
        }
        farmer->PlaceBuild(kAbility, CDazedeDez::kToolBuild, 3, kClip, kSeconds);
    } else if (farmer->HasAbility(kAbility)) {
        // Not ready but holding the ability: Enter returns early, before the ground and motor
        // settings.
        return;  // on the way
    }
    // This is reached after placing, and also when the farmer lacks the ability. In that second
    // case Execute finds no placed build and just goes to Idle.
    character->SetFollowGround(0);
    CDazedeDez::SetLeftMotor(1.0f);
}

// Built, he stands on the near step: a tile up and a tile and a half on. Steps that were never
// built leave him where he is.
void CStateDazedeDezBuildSteps::Execute(CCharacter* character) {
    CDazedeDez* farmer = CDazedeDez::Of(character);
    if (farmer != nullptr && farmer->IsPlayingClip(kClip)) {
        return;
    }
    if (farmer != nullptr && farmer->HasPlacedBuild()) {
        RwV3d position = *character->GetPosition();
        // The shift runs against the column step for the facing: with a column step of -1, x grows
        // by 1.5 tiles.
        position.x -= 1.5f * CCharacter::kTileSize *
                      static_cast<float>(CCharacter::GetColumnStep(character->IsFacingLeft() ? 1 : 0));
        position.y += CCharacter::kTileSize;
        character->SetPosition(position);
        // The cell is read again from the new position, so the farmer now belongs to the step's
        // cell rather than the one he built from.
        character->UpdateGridAreaFromPosition();
    }
    character->ChangeState(CStateDazedeDezIdle::GetInstance());
}

void CStateDazedeDezBuildSteps::Exit(CCharacter* character) {
    if (CDazedeDez* farmer = CDazedeDez::Of(character)) {
        farmer->EndBuild();
    }
    CDazedeDez::SetLeftMotor(0.0f);
}
