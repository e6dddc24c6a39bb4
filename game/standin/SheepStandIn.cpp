// Stand-in for the sheep until the characters arrive: a sheep keeps its start point and facing and
// stays hidden; it neither walks nor shows.
#include "game/CBlackSheep.h"
#include "game/CSheep.h"

CSheep::CSheep() : m_position{0.0f, 0.0f, 0.0f}, m_uFacing(0), m_bInWorld(false) {}
CSheep::~CSheep() { Release(); }
void CSheep::Release() { m_bInWorld = false; }

bool CSheep::Initialise(const RwV3d& start) {
    m_position = start;
    return true;
}

void CSheep::Update(float dt) { (void)dt; }

CBlackSheep::CBlackSheep() {}
CBlackSheep::~CBlackSheep() {}
