// Stand-in for digging until it arrives: the manager exists, holds no cuts and does nothing.
#include "game/CDigManager.h"

CDigManager::CDigManager(CLevel* level) : m_pLevel(level) {}
CDigManager::~CDigManager() {}
bool CDigManager::Initialise() { return m_pLevel != nullptr; }
void CDigManager::Update(float dt) { (void)dt; }
void CDigManager::Render() {}
