// Stand-in for Redovu Rev until the characters arrive: he keeps where the level put him (the floor
// of the start cell), in the cell under his feet, facing right, and does nothing else; a blast that
// catches him leaves him dead.
#include "game/CDazedeDez.h"

#include "app/standin/StandInLog.h"
#include "game/CGridManager.h"

CDazedeDez::CDazedeDez() : m_position{0.0f, 0.0f, 0.0f}, m_bDead(false), m_pGridArea(nullptr), m_iFacingLeft(0) {}
CDazedeDez::~CDazedeDez() { Release(); }
void CDazedeDez::Release() { m_bDead = false; }

bool CDazedeDez::Initialise(const RwV3d& start) {
    m_position = start;
    const CGridManager* grid = CGridManager::GetCurrent();
    m_pGridArea = grid != nullptr ? grid->GetGridAreaAtPosition(&start) : nullptr;
    return true;
}

void CDazedeDez::Update(float dt) { (void)dt; }
void CDazedeDez::UpdateState() {}
void CDazedeDez::UpdateAnimation(float dt) { (void)dt; }
void CDazedeDez::UpdateGroundHeight() { StandInCall("CDazedeDez::UpdateGroundHeight"); }

void CDazedeDez::Die() {
    if (!m_bDead) {
        StandInCall("CDazedeDez::Die");
        m_bDead = true;
    }
}
