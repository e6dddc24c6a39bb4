/*
 * Shared edge-object state and its two placement checks: Release clears the edge type and
 * back-link, and the static helpers find the surface corner ahead of the area
 * CAbility::GetDazedeDezArea reports and decide whether an edge object may stand there.
 */
#include "game/abilities/CEdgeObject.h"

#include "game/abilities/CAbility.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridPoint.h"
#include "game/tiles/CTerrain.h"

CEdgeObject::CEdgeObject() : m_iEdgeType(kEdgeTypeNone), m_pGridPoint(nullptr) {}

CEdgeObject::~CEdgeObject() { CEdgeObject::Release(); }

bool CEdgeObject::Release() {
    m_iEdgeType = kEdgeTypeNone;
    m_pGridPoint = nullptr;
    return true;
}

bool CEdgeObject::Initialise(int32_t bPreview) {
    (void)bPreview;
    return true;
}

bool CEdgeObject::Initialise() { return true; }

CGridPoint* CEdgeObject::GetEdgePointAhead() {
    const CGridArea* area = CAbility::GetDazedeDezArea();
    const CTerrain* terrain = CAbility::GetTerrain(area);
    if (terrain == nullptr) {
        return nullptr;
    }
    // GetSurfaceCorner gets 1 when IsDazedeDezFacingLeft is true, 0 otherwise, and its answer
    // picks the area's corner.
    return area->GetCorner(terrain->GetSurfaceCorner(CAbility::IsDazedeDezFacingLeft() ? 1 : 0));
}

bool CEdgeObject::CanPlaceOn(const CGridPoint* point) {
    if (point == nullptr || point->GetEdgeObject() != nullptr) {
        return false;
    }
    const CTerrain* terrain = CAbility::GetTerrain(CAbility::GetDazedeDezArea());
    // No terrain counts as allowed; only a moving platform refuses a free point.
    return terrain == nullptr || !terrain->IsMovingPlatform();
}
