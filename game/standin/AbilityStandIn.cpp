// Stand-in for the ability base until the abilities arrive: an ability has its id and type and
// does nothing.
#include "game/CAbility.h"

uint32_t CAbility::s_uIdCounter = 0;

CAbility::CAbility() : m_uId(++s_uIdCounter), m_iAbilityType(0) {}
CAbility::~CAbility() {}
void CAbility::Render() {}
void CAbility::UpdateState(float dt) { (void)dt; }
void CAbility::UpdateAnimations(float dt) { (void)dt; }
void CAbility::Update(float dt) { (void)dt; }

bool CAbility::Initialise(int32_t abilityType) {
    m_iAbilityType = abilityType;
    return true;
}
