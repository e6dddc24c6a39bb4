// Stand-in for digging until it arrives: the manager exists and holds no cuts. A cut of diggable
// terrain is recorded as "CDigManager::CutArea <column> <row> <shape>" and leaves the terrain as
// it is.
#include "game/CDigManager.h"

#include "app/standin/StandInLog.h"
#include "game/CGridArea.h"
#include "game/CTerrain.h"

#include <string>

CDigManager::CDigManager(CLevel* level) : m_pLevel(level) {}
CDigManager::~CDigManager() {}
bool CDigManager::Initialise() { return m_pLevel != nullptr; }
void CDigManager::Update(float dt) { (void)dt; }
void CDigManager::Render() {}

void CDigManager::CutArea(CGridArea* area, int32_t cutShape, int32_t fromTNT) {
    (void)fromTNT;
    const CTerrain* terrain = area != nullptr ? dynamic_cast<const CTerrain*>(area->GetTileObject()) : nullptr;
    if (terrain == nullptr || !terrain->IsDiggable()) {
        return;
    }
    const std::string call = "CDigManager::CutArea " + std::to_string(area->GetX()) + " " +
                             std::to_string(area->GetY()) + " " + std::to_string(cutShape);
    StandInCall(call.c_str());
}
