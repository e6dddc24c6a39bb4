// The level cursor: highlights over the cells an ability would act on, and the ghost of the
// selected ability fading in and out. Owned by the level.
#pragma once
#include <cstdint>
#include <vector>

class CAbility;
class CCursorGeometry;
class CGridArea;

class CCursor {
public:
    static constexpr float kFadeSeconds = 0.75f;
    static constexpr uint8_t kGhostAlpha = 128;
    static constexpr float kIdleSeconds = 100.0f;  // idle this long, the selected ability's ghost shows

    // The ghost and its fade.
    struct DemoAbility {
        CAbility* ability;  // owned
        bool      fadingIn;
        bool      fadingOut;
        float     time;
        uint8_t   alpha;
    };

    CCursor();
    virtual ~CCursor();
    virtual bool Release();  // the highlights and the ghost
    virtual bool Initialise() { return true; }
    virtual void Update(float dt);

    // Shows or hides every highlight; the dig previews read the flag back.
    void SetVisible(bool visible);
    bool IsVisible() const { return m_bVisible; }
    // A highlight of the terrain shape the game passes on a cell that holds terrain; a shape
    // without a front (240) adds none.
    void HighlightGridArea(CGridArea* area, int32_t shape);
    void HighlightGridAreaAt(int32_t column, int32_t row, int32_t shape);
    void ClearHighlights();  // and hides
    // The highlights go at the first update once every one of them has been shown.
    void RequestClear() { m_bClearRequested = true; }
    uint32_t GetNumHighlights() const { return static_cast<uint32_t>(m_highlights.size()); }
    const std::vector<CCursorGeometry*>& GetHighlights() const { return m_highlights; }

    // Takes the ghost (owned from then on; a ghost it held before is deleted) and fades it in.
    void AttachDemoAbility(CAbility* ghost);
    // Fades the ghost out from where its fade is; at 0 its model leaves the world.
    void HideDemoAbility();
    CAbility* GetDemoAbility() const { return m_pDemo != nullptr ? m_pDemo->ability : nullptr; }
    const DemoAbility* GetDemoRecord() const { return m_pDemo; }

private:
    void AddHighlight(CGridArea* area, int32_t shape);
    void UpdateFades(float dt);
    static uint8_t FadeAlpha(float time);

    bool                          m_bVisible;
    uint32_t                      m_uSpare;
    std::vector<CCursorGeometry*> m_highlights;  // owned
    bool                          m_bClearRequested;
    DemoAbility*                  m_pDemo;  // owned
    bool                          m_bIdleDemoShown;  // in the current idle period
};
