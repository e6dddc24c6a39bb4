// The level cursor: highlight quads over cells and the ghost of the ability about to be placed.
// Owned by the level.
#pragma once

#include <cstdint>

class CGridArea;

class CCursor {
public:
    CCursor();
    virtual ~CCursor();
    virtual bool Initialise();
    virtual void Update(float dt);

    // Shows or hides every highlight; the dig previews read the flag back.
    void SetVisible(bool visible);
    bool IsVisible() const { return m_bVisible; }

    // A highlight of the given terrain shape on a cell that holds terrain.
    void HighlightGridArea(CGridArea* area, int32_t shape);
    void HighlightGridAreaAt(int32_t column, int32_t row, int32_t shape);
    void ClearHighlights();
    uint32_t GetNumHighlights() const { return m_uHighlights; }

private:
    bool     m_bVisible;
    uint32_t m_uHighlights;
};
