// Stand-in for Redovu Rev until the characters arrive: he keeps where the level put him (the floor
// of the start cell) and does nothing else; a blast that catches him leaves him dead.
#include "game/CDazedeDez.h"

#include "app/standin/StandInLog.h"

CDazedeDez::CDazedeDez() : m_position{0.0f, 0.0f, 0.0f}, m_bDead(false) {}
CDazedeDez::~CDazedeDez() { Release(); }
void CDazedeDez::Release() { m_bDead = false; }

bool CDazedeDez::Initialise(const RwV3d& start) {
    m_position = start;
    return true;
}

void CDazedeDez::Update(float dt) { (void)dt; }
void CDazedeDez::UpdateState() {}
void CDazedeDez::UpdateAnimation(float dt) { (void)dt; }
void CDazedeDez::UpdateGroundHeight() {}

void CDazedeDez::Die() {
    if (!m_bDead) {
        StandInCall("CDazedeDez::Die");
        m_bDead = true;
    }
}
