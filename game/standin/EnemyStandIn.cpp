// Stand-in for the enemies until the characters arrive: an enemy keeps its kind, start point,
// speed, depth lane and facing; it neither walks nor fights.
#include "game/CEnemy.h"

#include "app/standin/StandInLog.h"
#include "game/CEnemyFall.h"
#include "game/CEnemyRebound.h"
#include "game/CGridPoint.h"

CEnemy::CEnemy() : m_uKind(0), m_fSpeed(1.0f), m_uDepthIndex(0) {}
CEnemy::~CEnemy() {}
void CEnemy::Render() {}

void CEnemy::SetDepthFromIndex(uint32_t lane) {
    m_uDepthIndex = lane;
    CGridPoint::SetDepthFromIndex(static_cast<int32_t>(lane), &m_position);
}

CEnemyFall::CEnemyFall() {}
CEnemyFall::~CEnemyFall() {}
bool CEnemyFall::Initialise(const RwV3d& start) {
    m_uKind = 4;
    return StandInCall("CEnemy::Initialise") && CSheep::Initialise(start);
}

CEnemyRebound::CEnemyRebound() {}
CEnemyRebound::~CEnemyRebound() {}
bool CEnemyRebound::Initialise(const RwV3d& start) {
    m_uKind = 5;
    return StandInCall("CEnemy::Initialise") && CSheep::Initialise(start);
}
