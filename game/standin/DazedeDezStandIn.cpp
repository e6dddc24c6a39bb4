// Stand-in for Redovu Rev until the characters arrive: he keeps where the level put him (the floor
// of the start cell) and does nothing else.
#include "game/CDazedeDez.h"

CDazedeDez::CDazedeDez() : m_position{0.0f, 0.0f, 0.0f} {}
CDazedeDez::~CDazedeDez() { Release(); }
void CDazedeDez::Release() {}

bool CDazedeDez::Initialise(const RwV3d& start) {
    m_position = start;
    return true;
}

void CDazedeDez::Update(float dt) { (void)dt; }
