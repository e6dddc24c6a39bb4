#include "game/characters/CEnemyRebound.h"

#include "game/characters/CStateSheepStartTurnAround.h"
#include "game/grid/CGridArea.h"
#include "present/CSoundManager.h"

CEnemyRebound::CEnemyRebound() {}
CEnemyRebound::~CEnemyRebound() {}

bool CEnemyRebound::Initialise(const RwV3d& start) {
    return CEnemy::Initialise(start) && InitialiseKind("rebounder", kCharacterRebounder, "CEnemyRebound::Initialise()",
                                                       "FAILED: Could not initialise enemy rebound sounds.");
}

bool CEnemyRebound::InitialiseSounds() {
    return CreateEnemySounds("CEnemyRebound::InitialiseSounds()", &CSoundManager::CreateEnemyReboundSound);
}

// Walking onto a tile whose surface ends ahead, the rebounder turns round instead of walking off.
// Only a walking rebounder turns: a turn out of any other state would take a dead one out of its
// death state (to walk and fight again), and would undo a landing (a fatal fall then never
// kills), a drowning, a blast, a fight or a fall that has begun.
void CEnemyRebound::Update(float dt) {
    if (IsInState(GetWalkingState())) {  // the cheap test first: the search ahead runs every frame
        CTileObject* object = m_pGridArea != nullptr ? m_pGridArea->GetTileObject(m_iKind) : nullptr;
        if (object != nullptr && FindSurfaceAhead(object, m_iFacingLeft) == nullptr) {
            ChangeState(CStateSheepStartTurnAround::GetInstance());
        }
    }
    CEnemy::Update(dt);
}
