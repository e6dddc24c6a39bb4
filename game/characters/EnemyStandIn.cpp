// Stand-in, replaced by the enemies (game/characters/).
// Stand-in for the enemies until they arrive: an enemy is a sheep with its kind, name, speed,
// depth lane and facing, without models, sounds or a state machine; it neither walks nor fights.
// Its fighting state only records that it was entered.
#include "game/characters/CEnemy.h"

#include "app/standin/StandInLog.h"
#include "game/characters/CEnemyFall.h"
#include "game/characters/CEnemyRebound.h"
#include "game/characters/CStateEnemyFighting.h"
#include "game/grid/CGridPoint.h"

CEnemy::CEnemy() : m_uDepthIndex(0) {}
CEnemy::~CEnemy() {}
void CEnemy::Render() {}

bool CEnemy::Initialise(const RwV3d& start) {
    RwV3d position = start;
    return StandInCall("CEnemy::Initialise") && CSheep::Initialise(&position, 0);
}

void CEnemy::SetDepthFromIndex(uint32_t lane) {
    m_uDepthIndex = lane;
    CGridPoint::SetDepthFromIndex(static_cast<int32_t>(lane), &m_position);
}

CEnemyFall::CEnemyFall() {}
CEnemyFall::~CEnemyFall() {}
bool CEnemyFall::Initialise(const RwV3d& start) {
    if (!CEnemy::Initialise(start)) {
        return false;
    }
    m_name = "faller";
    m_iKind = kCharacterFaller;
    return true;
}

CEnemyRebound::CEnemyRebound() {}
CEnemyRebound::~CEnemyRebound() {}
bool CEnemyRebound::Initialise(const RwV3d& start) {
    if (!CEnemy::Initialise(start)) {
        return false;
    }
    m_name = "rebounder";
    m_iKind = kCharacterRebounder;
    return true;
}

void CEnemy::ReleaseStates() {
    CStateEnemyFighting::DestroyInstance();
    CSheep::ReleaseStates();
}

void CStateEnemyFighting::Enter(CCharacter* character) {
    (void)character;
    StandInCall("CStateEnemyFighting::Enter");
}
void CStateEnemyFighting::Execute(CCharacter* character) { (void)character; }
void CStateEnemyFighting::Exit(CCharacter* character) { (void)character; }
