/*
 * Keeps an ordered list of stat icons that it does not own, placing icon i at (0, 64·i). Each icon
 * is attached to a frame when it is added and detached when it is removed. The frame is the one
 * passed to Initialise, or else it is looked up from the current level's HUD at each add.
 */
#include "gui/CIconDisplay.h"

#include "app/CWoolrun.h"
#include "game/level/CLevel.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUIStatIcon.h"
#include "gui/CHUD.h"

#include <algorithm>

CIconDisplay::CIconDisplay() : m_pFrame(nullptr) {}
CIconDisplay::~CIconDisplay() { CIconDisplay::Release(); }

bool CIconDisplay::Initialise(CGUIFrameRoot* frame) {
    m_pFrame = frame;
    return true;
}

// Looked up on each add, so with no frame and no HUD the result is null and AttachIconToFrame
// leaves the icon unattached.
CGUIFrameRoot* CIconDisplay::TargetFrame() const {
    if (m_pFrame != nullptr) {
        return m_pFrame;
    }
    CWoolrun* application = CWoolrun::PeekInstance();
    CLevel* level = application != nullptr ? application->GetLevel() : nullptr;
    return level != nullptr ? level->GetHUD() : nullptr;
}

void CIconDisplay::Relayout() {
    for (size_t i = 0; i < m_icons.size(); ++i) {
        m_icons[i]->Layout(0.0f, 64.0f * static_cast<float>(i));
    }
}

void CIconDisplay::InsertIconFront(CGUIStatIcon* icon) {
    if (icon == nullptr) {
        return;
    }
    // A front insert moves every other icon down one slot, so the whole column is laid out again.
    m_icons.push_front(icon);
    AttachIconToFrame(icon, TargetFrame());
    Relayout();
}

void CIconDisplay::AppendIcon(CGUIStatIcon* icon) {
    if (icon == nullptr) {
        return;
    }
    // Appending moves no other icon, so only the new one is laid out. With two icons already
    // present, it goes to y 128.
    const size_t before = m_icons.size();
    m_icons.push_back(icon);
    icon->Layout(0.0f, 64.0f * static_cast<float>(before));
    AttachIconToFrame(icon, TargetFrame());
}

void CIconDisplay::RemoveIcon(CGUIStatIcon* icon) {
    auto found = std::find(m_icons.begin(), m_icons.end(), icon);
    if (found != m_icons.end()) {
        m_icons.erase(found);
        // Left on the frame, a removed countdown would go on being drawn.
        icon->DetachFromFrame();
    }
    // Laid out again even when the icon was not in the column.
    Relayout();
}

void CIconDisplay::DetachAll() {
    for (CGUIStatIcon* icon : m_icons) {
        icon->DetachFromFrame();
    }
}

bool CIconDisplay::Release() { return ReleaseSprites(); }

void CIconDisplay::Update(float dt) {
    for (size_t i = 0; i < m_icons.size(); ++i) {
        m_icons[i]->Update(dt);
    }
}
