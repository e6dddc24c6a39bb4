// Stand-in for the ability base until the abilities arrive: an ability has its id and does nothing.
#include "game/CAbility.h"

uint32_t CAbility::s_uIdCounter = 0;

CAbility::CAbility() : m_uId(++s_uIdCounter) {}
CAbility::~CAbility() {}
void CAbility::Render() {}
void CAbility::UpdateState(float dt) { (void)dt; }
void CAbility::UpdateAnimations(float dt) { (void)dt; }
void CAbility::Update(float dt) { (void)dt; }
