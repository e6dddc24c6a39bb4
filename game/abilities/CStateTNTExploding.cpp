/*
 * Enter sets off the blast once. Execute advances the explosion with the level's frame time while
 * it is active, then expires the charge.
 */
#include "game/abilities/CStateTNTExploding.h"

#include "game/abilities/CAbility.h"
#include "game/abilities/CTNTExplosion.h"
#include "game/level/CLevel.h"

void CStateTNTExploding::Enter(CTNT* tnt) { tnt->Explode(); }

void CStateTNTExploding::Execute(CTNT* tnt) {
    CTNTExplosion* explosion = tnt->GetExplosion();
    if (explosion != nullptr && explosion->IsActive()) {
        const CLevel* level = CAbility::GetLevel();
        // With no level the step is zero, so the cloud does not grow.
        explosion->Update(level != nullptr ? level->GetDeltaTime() : 0.0f);
        return;
    }
    // The charge releases itself here; it is not touched again.
    Exit(tnt);
}

// Expire returns at once when called a second time, so a later Exit call does nothing more.
void CStateTNTExploding::Exit(CTNT* tnt) { tnt->Expire(); }
