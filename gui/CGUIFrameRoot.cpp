/*
 * Screen base. Children are kept in insertion order in an owned vector and are updated and drawn
 * by index, with the title drawn last. The selection is an index into that vector. AddComponent
 * gives it to the first selectable child, and the walks skip null and unselectable entries,
 * wrapping at either end. A menu move unhighlights the old child, moves the index, then highlights
 * the new one. Each public entry checks CountSelectable first, so a walk always has a child to
 * stop on.
 */
#include "gui/CGUIFrameRoot.h"

#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUISprite.h"

#include <algorithm>

CGUIFrameRoot::CGUIFrameRoot() : m_pTitle(nullptr), m_uSelected(0), m_bHasSelection(false), m_pBackCallback(nullptr) {}

CGUIFrameRoot::~CGUIFrameRoot() { CGUIFrameRoot::Release(); }

bool CGUIFrameRoot::Release() {
    ReleaseChildren();
    delete m_pTitle;
    m_pTitle = nullptr;
    m_uSelected = 0;
    return true;
}

void CGUIFrameRoot::ReleaseChildren() {
    // Emptied first: a child's destructor may look at the frame it was in.
    std::vector<CGUIComponent*> children;
    children.swap(m_children);
    for (CGUIComponent* child : children) {
        delete child;
    }
}

void CGUIFrameRoot::AddComponent(CGUIComponent* component) {
    if (component == nullptr) {
        return;
    }
    m_children.push_back(component);
    // Only the first selectable child is highlighted here; later selectable children join
    // unhighlighted.
    if (!m_bHasSelection && component->IsSelectable()) {
        component->SetHighlighted(true);
        m_uSelected = GetChildCount() - 1;
        m_bHasSelection = true;
    }
}

void CGUIFrameRoot::AddComponentCentred(CGUIButton* button, float y) {
    if (button == nullptr) {
        return;
    }
    // 512 is half the 1024-wide virtual screen, so a 200-wide button lands at x 412.
    button->SetPosition(512.0f - button->GetWidth() / 2.0f, y);
    AddComponent(button);
}

void CGUIFrameRoot::RemoveComponent(CGUIComponent* component) {
    auto found = std::find(m_children.begin(), m_children.end(), component);
    if (found != m_children.end()) {
        m_children.erase(found);
    }
}

bool CGUIFrameRoot::HasChild(const CGUIComponent* component) const {
    return std::find(m_children.begin(), m_children.end(), component) != m_children.end();
}

void CGUIFrameRoot::SetTitle(CGUISprite* sprite) {
    // Passing the current title again keeps it instead of deleting the very sprite that is then
    // stored.
    if (sprite != m_pTitle) {
        delete m_pTitle;
    }
    m_pTitle = sprite;
    if (sprite != nullptr) {
        sprite->SetPosition(512.0f - sprite->GetScaledWidth() / 2.0f, 0.0f);
        sprite->SetColour(kGUIGoldRed, kGUIGoldGreen, kGUIGoldBlue);
    }
}

CGUIComponent* CGUIFrameRoot::GetSelectedComponent() const {
    return m_uSelected < m_children.size() ? m_children[m_uSelected] : nullptr;
}

uint32_t CGUIFrameRoot::CountSelectable() const {
    uint32_t count = 0;
    for (const CGUIComponent* child : m_children) {
        if (child != nullptr && child->IsSelectable()) {
            ++count;
        }
    }
    return count;
}

void CGUIFrameRoot::HighlightSelected(bool highlighted) {
    // A frame of one child leaves its highlight alone.
    CGUIComponent* selected = GetSelectedComponent();
    if (GetChildCount() > 1 && selected != nullptr && selected->IsSelectable()) {
        selected->SetHighlighted(highlighted);
    }
}

void CGUIFrameRoot::SelectFirst() {
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        if (m_children[i] != nullptr && m_children[i]->IsSelectable()) {
            // The old selection loses its highlight before the index moves to child i.
            HighlightSelected(false);
            m_uSelected = i;
            m_children[i]->SetHighlighted(true);
            return;
        }
    }
}

// Both walks need a selectable child: callers check CountSelectable first. An index left past the
// end by a removal starts over from the front.
void CGUIFrameRoot::AdvanceSelection() {
    const uint32_t count = GetChildCount();
    if (count == 0 || CountSelectable() == 0) {
        return;
    }
    do {
        m_uSelected += 1;
        // For example, take four children where only 0 and 2 are selectable, with the index at 3.
        // It goes to 4, which is past count-1, so it wraps to 0, which is selectable. An index
        // left at 5 after removals down to 3 children also restarts at 0.
        if (m_uSelected > count - 1) {
            m_uSelected = 0;
        }
    } while (m_children[m_uSelected] == nullptr || !m_children[m_uSelected]->IsSelectable());
}

void CGUIFrameRoot::RetreatSelection() {
    const uint32_t count = GetChildCount();
    if (count == 0 || CountSelectable() == 0) {
        return;
    }
    do {
        // Index 0, or an index past the end after removals, wraps to the last child. With count 3,
        // index 0 goes to 2.
        if (m_uSelected == 0 || m_uSelected > count - 1) {
            m_uSelected = count - 1;
        } else {
            m_uSelected -= 1;
        }
    } while (m_children[m_uSelected] == nullptr || !m_children[m_uSelected]->IsSelectable());
}

void CGUIFrameRoot::MoveSelectionForward() {
    HighlightSelected(false);
    AdvanceSelection();
    HighlightSelected(true);
}

void CGUIFrameRoot::MoveSelectionBack() {
    HighlightSelected(false);
    RetreatSelection();
    HighlightSelected(true);
}

void CGUIFrameRoot::SelectNext() {
    if (CountSelectable() >= 1) {
        MoveSelectionForward();
    }
}

void CGUIFrameRoot::SelectPrevious() {
    if (CountSelectable() >= 1) {
        MoveSelectionBack();
    }
}

void CGUIFrameRoot::PressSelected() {
    if (CountSelectable() >= 1) {
        // The index may name no child after a removal, so the component is checked before it is
        // pressed.
        if (CGUIComponent* selected = GetSelectedComponent()) {
            selected->Press();
        }
    }
}

void CGUIFrameRoot::Back() {
    if (m_pBackCallback != nullptr) {
        m_pBackCallback();
    }
}

void CGUIFrameRoot::Update(float dt) {
    // A long frame (a level load) animates nothing.
    if (dt > 1.0f) {
        return;
    }
    // At least one child is selectable and the selected one is not, so the forward walk always
    // finds a different child to stop on.
    if (CountSelectable() >= 1) {
        CGUIComponent* selected = GetSelectedComponent();
        if (selected != nullptr && !selected->IsSelectable()) {
            MoveSelectionForward();
        }
    }
    if (m_pTitle != nullptr) {
        m_pTitle->Update(dt);
    }
    // By index: a child's update may add to the list.
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i] != nullptr) {
            m_children[i]->Update(dt);
        }
    }
}

void CGUIFrameRoot::Render() {
    // Drawn by index, as in Update. The title comes after the children, so it is painted over any
    // child it overlaps.
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i] != nullptr) {
            m_children[i]->Render();
        }
    }
    if (m_pTitle != nullptr) {
        m_pTitle->Render();
    }
}

void AttachIconToFrame(CGUISprite* sprite, CGUIFont* text, CGUIFrameRoot* frame) {
    if (frame == nullptr) {
        return;
    }
    // AddComponent drops nulls, so either piece may be missing. A selectable sprite or text could
    // take the frame's selection here.
    frame->AddComponent(sprite);
    frame->AddComponent(text);
}
