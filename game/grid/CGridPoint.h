// A corner point of the grid's lattice, shared by the cells that meet there; fences, gates and
// TNT stand on these points. The point owns the edge object standing on it.
#pragma once

#include "engine/core/RwCamera.h"

#include <cstdint>

class CEdgeObject;

class CGridPoint {
public:
    CGridPoint();
    virtual ~CGridPoint();
    virtual bool Release();  // deletes the edge object
    virtual bool SetPosition(const RwV3d* position);

    const RwV3d* GetPosition() const { return &m_position; }
    // The point's position with its z at the depth lane of that index.
    RwV3d ApplyDepthIndex(int32_t index) const;

    CEdgeObject* GetEdgeObject() const { return m_pEdgeObject; }
    // Sets the object's back-link to this point. The point owns the object from then on; a
    // previous object is let go, not deleted (a TNT leaves its point and is deleted by the level).
    void SetEdgeObject(CEdgeObject* object);

    // Depth lanes 0-7: -120, -80, -60, -30, 0, 60, 80, 120; 0.0 for any other index.
    static float GetDepthOffset(int32_t index);
    static void SetDepthFromIndex(int32_t index, RwV3d* position);

private:
    RwV3d        m_position;
    CEdgeObject* m_pEdgeObject;
};
