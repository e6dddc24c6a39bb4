// The level cursor: highlight quads over cells and the ghost of the ability about to be placed.
// Owned by the level.
#pragma once

#include <cstdint>
#include <vector>

class CAbility;
class CGridArea;

class CCursor {
public:
    // One highlight: the cell and the terrain shape of its quad.
    struct Highlight {
        int32_t column;
        int32_t row;
        int32_t shape;
    };

    CCursor();
    virtual ~CCursor();
    virtual bool Release();  // the highlights and the ghost
    virtual bool Initialise();
    virtual void Update(float dt);

    // Shows or hides every highlight; the dig previews read the flag back.
    void SetVisible(bool visible);
    bool IsVisible() const { return m_bVisible; }

    // A highlight of the given terrain shape on a cell that holds terrain.
    void HighlightGridArea(CGridArea* area, int32_t shape);
    void HighlightGridAreaAt(int32_t column, int32_t row, int32_t shape);
    void ClearHighlights();  // and hides
    uint32_t GetNumHighlights() const { return static_cast<uint32_t>(m_highlights.size()); }
    const std::vector<Highlight>& GetHighlights() const { return m_highlights; }

    // Takes the ghost (owned from then on; a ghost it held before is deleted) and fades it in.
    void AttachDemoAbility(CAbility* ghost);
    // Fades the ghost out and takes its model out of the world; the cursor keeps it.
    void HideDemoAbility();
    CAbility* GetDemoAbility() const { return m_pDemoAbility; }

private:
    bool                   m_bVisible;
    std::vector<Highlight> m_highlights;
    CAbility*              m_pDemoAbility;
};
