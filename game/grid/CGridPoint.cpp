/*
 * Keeps a lattice point's position and the edge object standing on it, deleting that object on
 * release or destruction. Depth lanes turn an index into a z value through a fixed table, so
 * ApplyDepthIndex copies the position and replaces only its z.
 */
#include "game/grid/CGridPoint.h"

#include "game/abilities/CEdgeObject.h"

namespace {

const float kDepthOffsets[8] = {-120.0f, -80.0f, -60.0f, -30.0f, 0.0f, 60.0f, 80.0f, 120.0f};

}  // namespace

CGridPoint::CGridPoint() : m_position{0.0f, 0.0f, 0.0f}, m_pEdgeObject(nullptr) {}

CGridPoint::~CGridPoint() { Release(); }

bool CGridPoint::Release() {
    CEdgeObject* object = m_pEdgeObject;
    m_pEdgeObject = nullptr;  // cleared first: the object's release may look at its point
    delete object;
    return true;
}

bool CGridPoint::SetPosition(const RwV3d* position) {
    m_position = *position;
    return true;
}

RwV3d CGridPoint::ApplyDepthIndex(int32_t index) const {
    RwV3d position = m_position;
    SetDepthFromIndex(index, &position);
    return position;
}

void CGridPoint::SetEdgeObject(CEdgeObject* object) {
    // The old object's back-link is cleared only while it still names this point and it is not the
    // object being set again, so setting the same object twice keeps its link.
    if (m_pEdgeObject != nullptr && m_pEdgeObject != object && m_pEdgeObject->GetGridPoint() == this) {
        m_pEdgeObject->SetGridPoint(nullptr);
    }
    m_pEdgeObject = object;
    if (object != nullptr) {
        object->SetGridPoint(this);
    }
}

float CGridPoint::GetDepthOffset(int32_t index) {
    return index >= 0 && index < 8 ? kDepthOffsets[index] : 0.0f;
}

void CGridPoint::SetDepthFromIndex(int32_t index, RwV3d* position) { position->z = GetDepthOffset(index); }
