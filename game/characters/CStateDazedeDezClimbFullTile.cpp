#include "game/characters/CStateDazedeDezClimbFullTile.h"

#include "game/characters/CCharacter.h"
#include "game/characters/CStateDazedeDezIdle.h"
#include "game/grid/CGridArea.h"
#include "game/tiles/CTerrain.h"
#include "present/CAnimationManager.h"

namespace {

const int32_t kClip = 11;

}  // namespace

void CStateDazedeDezClimbFullTile::Enter(CCharacter* character) {
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnce(kClip, 1.0f);
    }
}

// A quarter tile forward and up onto the step: a tile above the end of his own surface, and a
// unit more so that he lands on it.
void CStateDazedeDezClimbFullTile::Execute(CCharacter* character) {
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    if (animation != nullptr && animation->IsCurrent(kClip)) {
        return;
    }
    const int32_t left = character->IsFacingLeft() ? 1 : 0;
    float h = 0.0f;
    const CTerrain* ground = dynamic_cast<const CTerrain*>(character->GetStandingObject());
    const CGridArea* cell = ground != nullptr ? ground->GetCell() : nullptr;
    const int32_t corner = cell != nullptr ? ground->GetSurfaceCorner(left) : -1;
    if (corner >= 0) {
        h = CGridArea::GetCornerPosition(corner, cell->GetPosition()).y - character->GetPosition()->y;
    }
    const float step = static_cast<float>(CCharacter::GetColumnStep(left));
    character->SetDelta({-10.0f * step, CCharacter::kTileSize + h + 1.0f, 0.0f});
    character->SetFreeMove(1);
    character->ChangeState(CStateDazedeDezIdle::GetInstance());
}
