// Stand-in, replaced by the level editor (game/editor/).
// Stand-in for the level editor until it arrives: it keeps its level and file name and listens
// to nothing.
#include "game/editor/CDoz2.h"

CDoz2::CDoz2(CLevel* level) : m_pLevel(level) {}
CDoz2::~CDoz2() {}
void CDoz2::HandleEvent(const CEvent& event) { (void)event; }
bool CDoz2::Initialise() {
    m_name = "default";
    return true;
}
void CDoz2::Render() {}
void CDoz2::Update(float dt) { (void)dt; }
