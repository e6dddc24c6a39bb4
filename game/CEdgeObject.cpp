/*
 * Sets edge type none and no grid point at construction and on Release; both Initialise overloads
 * only answer true.
 */
#include "game/CEdgeObject.h"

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
