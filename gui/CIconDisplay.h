// A column of stat icons at the top left, one every 64 units downward: the HUD's countdowns. The
// column draws nothing itself; the icons' sprites and texts are children of its frame.
#pragma once

#include "gui/CGUIComponent.h"

#include <deque>

class CGUIFrameRoot;
class CGUIStatIcon;

class CIconDisplay : public CGUIComponent {
public:
    CIconDisplay();
    ~CIconDisplay() override;

    // The frame the icons are attached to; null: the current level's HUD.
    virtual bool Initialise(CGUIFrameRoot* frame = nullptr);

    void InsertIconFront(CGUIStatIcon* icon);
    void AppendIcon(CGUIStatIcon* icon);
    // Out of the column, its sprite and text detached from the frame and handed back to it.
    void RemoveIcon(CGUIStatIcon* icon);
    void Relayout();  // icon i at (0, 64 i)
    // Every icon's sprite and text back to its icon (before the frame deletes its children).
    void DetachAll();
    const std::deque<CGUIStatIcon*>& GetIcons() const { return m_icons; }

    bool Release() override;
    void Update(float dt) override;
    void Render() override {}

private:
    CGUIFrameRoot* TargetFrame() const;

    std::deque<CGUIStatIcon*> m_icons;  // not owned
    CGUIFrameRoot*            m_pFrame;
};
