// The base of every screen and of the HUD: an ordered list of owned children drawn and updated in
// order, an optional title, a selection over the selectable children that wraps around, a back
// action, and the hooks the manager calls when it shows and hides the screen. Each screen adds
// its own Initialise.
#pragma once

#include "gui/CGUIComponent.h"

#include <cstdint>
#include <vector>

class CGUIButton;
class CGUIFont;
class CGUISprite;

// The interface's gold: titles, the selected tool-belt icon.
constexpr float kGUIGoldRed = 0.886f;
constexpr float kGUIGoldGreen = 0.687f;
constexpr float kGUIGoldBlue = 0.0742f;

class CGUIFrameRoot : public CGUIComponent {
public:
    CGUIFrameRoot();
    ~CGUIFrameRoot() override;

    bool Release() override;  // children and title deleted
    // Nothing at all for dt over 1 s; a selected child that became unselectable gives the
    // selection on; then the title and every child.
    void Update(float dt) override;
    void Render() override;  // children in order, then the title

    // Menu moves; the manager plays their sounds first.
    virtual void SelectNext();
    virtual void SelectPrevious();
    virtual void PressSelected();
    virtual void Back();
    virtual void OnShow() {}  // it became the current screen
    virtual void OnHide() {}  // it stopped being the current screen

    // Appends a child (the frame owns it); the first selectable one takes the selection.
    void AddComponent(CGUIComponent* component);
    void AddComponentCentred(CGUIButton* button, float y);  // x centred on 512
    // Out of the list, not deleted; the selection index stays as it was.
    void RemoveComponent(CGUIComponent* component);
    void ReleaseChildren();
    void SetTitle(CGUISprite* sprite);  // top centre, gold; owned
    CGUISprite* GetTitle() const { return m_pTitle; }
    void SetBackCallback(GUICallback callback) { m_pBackCallback = callback; }
    GUICallback GetBackCallback() const { return m_pBackCallback; }

    // The selected child; null when the index names no child.
    CGUIComponent* GetSelectedComponent() const;
    uint32_t GetSelectedIndex() const { return m_uSelected; }
    bool HasSelection() const { return m_bHasSelection; }
    uint32_t CountSelectable() const;
    const std::vector<CGUIComponent*>& GetChildren() const { return m_children; }
    uint32_t GetChildCount() const { return static_cast<uint32_t>(m_children.size()); }
    bool HasChild(const CGUIComponent* component) const;

    void HighlightSelected(bool highlighted);  // only with more than one child
    // The selection back on the first selectable child, where building the frame put it.
    void SelectFirst();
    void AdvanceSelection();
    void RetreatSelection();
    void MoveSelectionForward();
    void MoveSelectionBack();

protected:
    std::vector<CGUIComponent*> m_children;  // owned
    CGUISprite*                 m_pTitle;    // owned
    uint32_t                    m_uSelected;
    bool                        m_bHasSelection;
    GUICallback                 m_pBackCallback;
};

// Adds a sprite and then a text to the frame (any of them may be null): how an icon's pieces join
// a screen.
void AttachIconToFrame(CGUISprite* sprite, CGUIFont* text, CGUIFrameRoot* frame);
