/*
 * Keeps highlight geometry over grid cells and a fading ghost ability for demonstration. One
 * highlight is created for each cell; they are shown or hidden together and deleted together. A
 * requested clear waits in Update until every highlight has been shown. The ghost fades in to
 * kGhostAlpha over kFadeSeconds and back out, and its model is hidden once the fade-out ends. When
 * the level's GetDazedeDez character stays idle past kIdleSeconds, the tool belt is asked once to
 * show its selected ability's demo.
 */
#include "present/CCursor.h"

#include "game/abilities/CAbility.h"
#include "game/characters/CDazedeDez.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/level/CLevel.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CHUD.h"
#include "present/CCursorGeometry.h"

CCursor::CCursor()
    : m_bVisible(false), m_uSpare(0), m_bClearRequested(false), m_pDemo(nullptr), m_bIdleDemoShown(false) {}

CCursor::~CCursor() { CCursor::Release(); }

bool CCursor::Release() {
    ClearHighlights();
    if (m_pDemo != nullptr) {
        // The cursor owns the ghost ability and deletes it along with its record.
        delete m_pDemo->ability;
        delete m_pDemo;
        m_pDemo = nullptr;
    }
    m_uSpare = 0;
    return true;
}

void CCursor::SetVisible(bool visible) {
    m_bVisible = visible;
    for (CCursorGeometry* highlight : m_highlights) {
        if (visible) {
            highlight->Show();
        } else {
            highlight->Hide();
        }
    }
}

void CCursor::HighlightGridArea(CGridArea* area, int32_t shape) {
    // The highlighted object of layer 1 is the cell's terrain.
    if (area != nullptr && CAbility::GetTerrain(area) != nullptr) AddHighlight(area, shape);
}

void CCursor::HighlightGridAreaAt(int32_t column, int32_t row, int32_t shape) {
    CLevel* level = CLevel::GetCurrent();
    CGridManager* grid = level != nullptr ? level->GetGrid() : nullptr;
    HighlightGridArea(grid != nullptr ? grid->GetGridArea(column, row) : nullptr, shape);
}

void CCursor::AddHighlight(CGridArea* area, int32_t shape) {
    CCursorGeometry* highlight = new CCursorGeometry();
    if (!highlight->Initialise() || !highlight->CreateCameraFaceTriStripGeometry(area, shape)) {
        // Never shown, it would hold every requested clear back.
        delete highlight;
        return;
    }
    m_highlights.push_back(highlight);
}

void CCursor::ClearHighlights() {
    for (CCursorGeometry* highlight : m_highlights) delete highlight;
    m_highlights.clear();
    // Also marks the cursor hidden.
    SetVisible(false);
}

void CCursor::AttachDemoAbility(CAbility* ghost) {
    // Attaching the ghost already held does nothing, so its fade does not restart; any other ghost
    // replaces the old one, which is deleted.
    if (m_pDemo != nullptr && m_pDemo->ability == ghost) return;
    if (m_pDemo != nullptr) delete m_pDemo->ability;
    delete m_pDemo;
    // Starts fading in from time 0 and alpha 0.
    m_pDemo = new DemoAbility{ghost, true, false, 0.0f, 0};
}

void CCursor::HideDemoAbility() {
    if (m_pDemo == nullptr) return;
    m_pDemo->fadingOut = true;
    m_pDemo->fadingIn = false;
}

uint8_t CCursor::FadeAlpha(float time) {
    const float k = time / kFadeSeconds;
    // Linear from 0 to kGhostAlpha over the fade: half of kFadeSeconds gives half of kGhostAlpha,
    // rounded down by the cast.
    return static_cast<uint8_t>((1.0f - k) * 0.0f + k * static_cast<float>(kGhostAlpha));
}

void CCursor::UpdateFades(float dt) {
    // Needs a ghost record. A fade-in counts time up and a fade-out counts the same time down, so
    // a fade-out begun midway starts from the alpha already reached.
    if (m_pDemo->fadingIn) {
        m_pDemo->time += dt;
        if (m_pDemo->time < kFadeSeconds) {
            m_pDemo->alpha = FadeAlpha(m_pDemo->time);
        } else {
            m_pDemo->fadingIn = false;
            m_pDemo->alpha = kGhostAlpha;
        }
    }
    if (m_pDemo->fadingOut) {
        m_pDemo->time -= dt;
        if (m_pDemo->time > 0.0f) {
            m_pDemo->alpha = FadeAlpha(m_pDemo->time);
        } else {
            m_pDemo->fadingOut = false;
            m_pDemo->time = 0.0f;
            m_pDemo->alpha = 0;
            // The model is hidden only when the fade-out ends; the record stays until the next
            // attach or Release.
            if (m_pDemo->ability != nullptr) m_pDemo->ability->HideCurrentModel();
        }
    }
}

void CCursor::Update(float dt) {
    if (m_pDemo != nullptr) {
        UpdateFades(dt);
        if (m_pDemo->ability != nullptr) m_pDemo->ability->Update(dt);
    }
    CLevel* level = CLevel::GetCurrent();
    const CDazedeDez* farmer = level != nullptr ? level->GetDazedeDez() : nullptr;
    if (farmer != nullptr && farmer->GetIdleTime() > kIdleSeconds) {
        // Once per idle period: a ghost requested every frame would restart its fade each time.
        CAbilityToolBelt* belt = level->GetHUD() != nullptr ? level->GetHUD()->GetToolBelt() : nullptr;
        if (!m_bIdleDemoShown && belt != nullptr) belt->ShowSelectedAbilityDemo();
        m_bIdleDemoShown = true;
    } else {
        m_bIdleDemoShown = false;
    }
    // Clears only when a clear was requested and every highlight has been shown, checked after
    // this frame's updates. With no highlights, a request clears at once.
    bool finished = m_bClearRequested;
    for (CCursorGeometry* highlight : m_highlights) {
        highlight->Update(dt);
        finished = finished && highlight->HasBeenShown();
    }
    if (finished) {
        ClearHighlights();
        m_bClearRequested = false;
    }
}
