// The base of the objects that stand on a grid point on the edge between two cells: fence, gate
// and TNT. The grid point owns its edge object and sets the back-link when it takes one.
#pragma once

#include <cstdint>

class CGridPoint;

enum : int32_t {
    kEdgeTypeNone = 0,
    kEdgeTypeFence = 4,
    kEdgeTypeGate = 5,
    kEdgeTypeTNT = 6,
};

class CEdgeObject {
public:
    CEdgeObject();
    virtual ~CEdgeObject();
    // Each class releases its own parts, then runs this part: edge type and grid point cleared.
    virtual bool Release() = 0;
    virtual bool Initialise(int32_t bPreview);
    virtual bool Initialise();
    virtual void Render() = 0;
    virtual void Update(float dt) = 0;

    int32_t GetEdgeType() const { return m_iEdgeType; }
    bool IsFence() const { return m_iEdgeType == kEdgeTypeFence; }
    bool IsGate() const { return m_iEdgeType == kEdgeTypeGate; }
    bool IsTNT() const { return m_iEdgeType == kEdgeTypeTNT; }
    CGridPoint* GetGridPoint() const { return m_pGridPoint; }
    void SetGridPoint(CGridPoint* point) { m_pGridPoint = point; }

    // The point an edge object is built on: the end of the upper surface of Redovu Rev's terrain
    // on the side he faces. Null when he stands on no terrain.
    static CGridPoint* GetEdgePointAhead();
    // False when the point carries an edge object already or Redovu Rev stands on a moving
    // platform.
    static bool CanPlaceOn(const CGridPoint* point);

protected:
    int32_t     m_iEdgeType;
    CGridPoint* m_pGridPoint;
};

// The placement every edge ability (fence, gate, TNT) shares: the grid point ahead of Redovu Rev,
// refused when it is taken or he stands on a moving platform; a new T initialised as a ghost or a
// real one, then put on the point by T::PutOnPoint, which answers false when a ghost found no
// cursor. Whatever is refused or fails is freed again: the answer is the object or null.
template <class T>
T* PlaceEdgeAbility(int32_t bPreview) {
    CGridPoint* point = CEdgeObject::GetEdgePointAhead();
    if (!CEdgeObject::CanPlaceOn(point)) {
        return nullptr;
    }
    T* object = new T();
    if (!object->Initialise(bPreview) || !object->PutOnPoint(point, bPreview != 0)) {
        delete object;
        return nullptr;
    }
    return object;
}
