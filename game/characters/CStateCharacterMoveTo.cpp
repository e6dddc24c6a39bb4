/*
 * Walks a character across its standing tile to a target x before an action. Enter works out the
 * target from the tile's two surface corners and the character's move fraction. Execute walks one
 * step a frame and, on arrival, hands over to the next state the character asked for.
 * SetMoveDone(0) on entry and SetMoveDone(1) in Exit bracket the walk, and Exit also clears the
 * target.
 */
#include "game/characters/CStateCharacterMoveTo.h"

#include "game/characters/CCharacter.h"
#include "game/grid/CGridArea.h"
#include "game/tiles/CTerrain.h"

// The target lies at the move fraction of the standing tile, measured from its front edge.
void CStateCharacterMoveTo::Enter(CCharacter* character) {
    const CGridArea* area = character->GetGridArea();
    const CTerrain* ground = area != nullptr ? dynamic_cast<const CTerrain*>(area->GetTileObject(kCharacterDazedeDez))
                                             : nullptr;
    const CGridArea* cell = ground != nullptr ? ground->GetCell() : nullptr;
    // Front and back corners swap with the facing, so the fraction is always measured from the
    // edge the character walks in from.
    const int32_t front = ground != nullptr ? ground->GetSurfaceCorner(character->IsFacingLeft() ? 1 : 0) : -1;
    const int32_t back = ground != nullptr ? ground->GetSurfaceCorner(character->IsFacingLeft() ? 0 : 1) : -1;
    float target = character->GetPosition()->x;  // nothing to walk on: arrive at once
    if (cell != nullptr && front >= 0 && back >= 0) {
        const float a = CGridArea::GetCornerPosition(front, cell->GetPosition()).x;
        const float b = CGridArea::GetCornerPosition(back, cell->GetPosition()).x;
        const float f = character->GetMoveFraction();
        // Example: a = 0, b = 40 and f = 0.25 give a target of 10, a quarter of the way from the
        // front corner.
        target = (1.0f - f) * a + f * b;
    }
    character->SetMoveTarget(target);
    character->SetMoveDone(0);
}

// Arrived once past the target, never at it.
void CStateCharacterMoveTo::Execute(CCharacter* character) {
    const bool left = character->IsFacingLeft();
    character->Walk(left ? -1.0f : 1.0f);
    const float x = character->GetPosition()->x;
    const float target = character->GetMoveTarget();
    if ((!left && x < target) || (left && x > target)) {
        // With no next state set, the walk ends in the character's walking state.
        CCharacter::StateGetter next = character->GetMoveNextState();
        character->ChangeState(next != nullptr ? next() : character->GetWalkingState());
    }
}

void CStateCharacterMoveTo::Exit(CCharacter* character) {
    character->SetMoveTarget(0.0f);
    character->SetMoveDone(1);
}
