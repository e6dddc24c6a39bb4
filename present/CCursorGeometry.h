// One highlight of the level cursor: the black front face of a cell's terrain shape, instanced
// at the cell's centre.
#pragma once
#include <cstdint>

class CGridArea;
class CModelReference;

class CCursorGeometry {
public:
    CCursorGeometry();
    virtual ~CCursorGeometry();
    virtual void Release();
    virtual bool Initialise();
    virtual void Update(float dt);  // the time since it was last shown
    // The front of the shape (none for 240) at the area's centre; false when it can't be made.
    bool CreateCameraFaceTriStripGeometry(const CGridArea* area, int32_t shape);
    void Show();
    void Hide();

    bool IsCreated() const { return m_bCreated; }
    bool IsInWorld() const { return m_bInWorld; }
    bool HasBeenShown() const { return m_bFadingIn; }
    int32_t GetColumn() const { return m_iColumn; }
    int32_t GetRow() const { return m_iRow; }
    int32_t GetShape() const { return m_iShape; }
    float GetTime() const { return m_fTime; }
    CModelReference* GetModelReference() const { return m_pReference; }

private:
    CModelReference* m_pReference;  // owned
    bool             m_bCreated;
    bool             m_bInWorld;
    int32_t          m_iColumn;
    int32_t          m_iRow;
    int32_t          m_iShape;
    float            m_fTime;
    bool             m_bFadingIn;
};
