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
    CGridPoint* GetGridPoint() const { return m_pGridPoint; }
    void SetGridPoint(CGridPoint* point) { m_pGridPoint = point; }

protected:
    int32_t     m_iEdgeType;
    CGridPoint* m_pGridPoint;
};
