/*
 * Moves the level camera each frame. In the editor with free camera on, Update flies it from the
 * move flags. Otherwise it computes a follow goal from the farmer's position, zoom, drop height
 * and pad triggers, then blends the stored position toward that goal. SetPosition applies the
 * result last in every mode. SetOverview and SetMenuView switch between parallel and perspective
 * projection and size the view window. They share m_overviewWindow with free flight, which shrinks
 * or grows that window while the overview is on.
 */
#include "present/CLevelCamera.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "game/characters/CDazedeDez.h"
#include "gui/StringConversion.h"
#include "game/grid/CGridManager.h"
#include "game/input/CXInputController.h"
#include "game/level/CLevel.h"
#include "gui/CGUIManager.h"

#include <algorithm>
#include <cmath>

CLevelCamera::CLevelCamera()
    : m_fFramingSize(0.0f), m_fLookOffsetX(0.0f), m_fLookOffsetY(0.0f), m_uEditorMove{}, m_pLevel(nullptr),
      m_bFreeCamera(false), m_bMenuView(false), m_bOverview(false), m_overviewWindow{kOverviewWindow, kOverviewWindow},
      m_cameraPosition{0.0f, 0.0f, 0.0f}, m_goal{0.0f, 0.0f, 0.0f}, m_fBlendTime(0.0f), m_fFreeYaw(0.0f) {}

CLevelCamera::~CLevelCamera() {}

bool CLevelCamera::Initialise(RpWorld* world, int32_t withDepth, CLevel* level) {
    if (!CCamera::Initialise(world, withDepth)) return LogFailure("CLevelCamera::Initialise", "!CCamera::Initialise");
    m_cameraPosition = {0.0f, 0.0f, 0.0f};
    m_pLevel = level;
    SetNearClipPlane(0.1f);
    SetFarClipPlane(100000.0f);
    // The window starts at 1 x 1, the same size that SetOverview(false) restores.
    SetViewWindow(1.0f, 1.0f);
    return true;
}

void CLevelCamera::SetTarget(float x, float y, float z) {
    m_cameraPosition = {x, y, z};
    SetPosition(x, y, z);
}

void CLevelCamera::SetFollowGoal(float x, float y, float z) {
    m_goal = {x, y, z};
    m_fBlendTime = 0.0f;
}

RwV3d CLevelCamera::ComputeFollowGoal() const {
    const CDazedeDez* farmer = m_pLevel != nullptr ? m_pLevel->GetDazedeDez() : nullptr;
    const CGridManager* grid = m_pLevel != nullptr ? m_pLevel->GetGrid() : nullptr;
    // Without a farmer the previous goal is returned unchanged.
    if (farmer == nullptr) return m_goal;
    const RwV3d f = *farmer->GetPosition();
    const float zoom = m_fLookOffsetY;
    float back = 7.5f;
    float up = 3.0f;
    // Zooming in blends both distances toward 1.25 tiles. At zoom 0.5, back = 3.75 + 0.625 = 4.375
    // tiles and up = 1.5 + 0.625 = 2.125 tiles.
    if (zoom > 0.0f) {
        back = 7.5f * (1.0f - zoom) + 1.25f * zoom;
        up = 3.0f * (1.0f - zoom) + 1.25f * zoom;
    } else if (zoom < 0.0f) {
        // Zooming out mixes in m_fFramingSize: at zoom -1, back is the framing size alone, while
        // up keeps its 3 tiles.
        back = -zoom * m_fFramingSize + 7.5f * (1.0f + zoom);
    }
    up *= kTile;
    const bool standard = m_pLevel->HasStandardGridHeight();
    // This is the drop height less the farmer's height scaled by kTile.
    const float drop = farmer->GetDropHeight() - farmer->GetHeight() * kTile;
    // When the camera is not zoomed in and the drop is under one tile, the camera is lowered. On a
    // standard grid it drops by kTile - drop, so a drop of 10 lowers it 30 units; otherwise it
    // drops by a whole tile.
    if (zoom <= 0.0f && drop < kTile) up -= standard ? kTile - drop : kTile;
    const CWoolrun* application = CWoolrun::PeekInstance();
    const CXInputController* pad = application != nullptr ? application->GetController() : nullptr;
    // The pan is the trigger difference scaled by 1/256, with the right trigger positive and no
    // pad giving 0.
    float pan = pad != nullptr ? pad->GetRightTrigger() / 256.0f - pad->GetLeftTrigger() / 256.0f : 0.0f;
    if (standard && m_pLevel->IsDemoLevel()) pan = 0.0f;
    RwV3d goal;
    goal.x = zoom < 0.0f ? f.x + zoom * f.x : f.x;
    if (standard) {
        goal.y = zoom < 0.0f ? up + up * zoom : up + f.y;
        const float half = (grid != nullptr ? static_cast<float>(grid->GetWidth()) : 0.0f) * kTile * 0.5f;
        // A positive pan moves x from the farmer toward minus half the grid width, and a negative
        // pan moves it toward plus half. Pan 0.5 with farmer x 100 and half 200 gives 50 - 100 =
        // -50.
        if (pan > 0.0f) goal.x = (1.0f - pan) * f.x - half * pan;
        if (pan < 0.0f) goal.x = (1.0f + pan) * f.x + half * -pan;
    } else {
        // Off the standard grid, zoom-out scales y by 1 + zoom, and the pan acts on y toward half
        // the grid height instead of on x.
        goal.y = f.y + up;
        if (zoom < 0.0f) goal.y += goal.y * zoom;
        const float half = (grid != nullptr ? static_cast<float>(grid->GetHeight()) : 0.0f) * kTile * 0.5f;
        if (pan > 0.0f) goal.y = (1.0f - pan) * goal.y - half * pan;
        if (pan < 0.0f) goal.y = (1.0f + pan) * goal.y + half * -pan;
    }
    // back is counted in tiles, so the camera stands back * 40 units behind the farmer on -z.
    goal.z = f.z - back * kTile;
    return goal;
}

void CLevelCamera::FreeFlight() {
    RwV3d step = {0.0f, 0.0f, 0.0f};
    if (m_uEditorMove[kUp] != 0) step.y += 5.0f;
    if (m_uEditorMove[kDown] != 0) step.y -= 5.0f;
    if (m_uEditorMove[kForward] != 0) {
        step.z += 5.0f;
        // In the overview, moving forward narrows the parallel window by one unit per frame and
        // moving back widens it, which zooms the view.
        if (m_bOverview) {
            m_overviewWindow = {m_overviewWindow.x - 1.0f, m_overviewWindow.y - 1.0f};
            SetViewWindow(m_overviewWindow.x, m_overviewWindow.y);
        }
    }
    if (m_uEditorMove[kBack] != 0) {
        step.z -= 5.0f;
        if (m_bOverview) {
            m_overviewWindow = {m_overviewWindow.x + 1.0f, m_overviewWindow.y + 1.0f};
            SetViewWindow(m_overviewWindow.x, m_overviewWindow.y);
        }
    }
    if (step.z != 0.0f) {
        // The degrees are turned into radians and the z step is rotated by the yaw. At yaw 90 a
        // forward step of 5 becomes 5 along x and 0 along z.
        const float radians = m_fFreeYaw * 0.017453293f;
        step.x = std::sin(radians) * step.z;
        step.z = std::cos(radians) * step.z;
    }
    m_cameraPosition = {m_cameraPosition.x + step.x, m_cameraPosition.y + step.y, m_cameraPosition.z + step.z};
    if (m_uEditorMove[kTurnPlus] != 0) m_fFreeYaw += 1.0f;
    if (m_uEditorMove[kTurnMinus] != 0) m_fFreeYaw -= 1.0f;
    SetYaw(m_fFreeYaw);
    const CWoolrun* application = CWoolrun::PeekInstance();
    if (CGUIManager* gui = application != nullptr ? application->GetGUIManager() : nullptr) {
        gui->SetDebugText(4, FloatToString(step.x));
        gui->SetDebugText(5, FloatToString(step.z));
        gui->SetDebugText(6, FloatToString(m_fFreeYaw));
    }
}

void CLevelCamera::Update(float dt) {
    const CWoolrun* application = CWoolrun::PeekInstance();
    const bool editor = application != nullptr && application->IsEditorMode();
    if (editor && m_bFreeCamera) {
        FreeFlight();
    } else if (m_pLevel != nullptr && m_pLevel->GetDazedeDez() != nullptr) {
        const RwV3d goal = ComputeFollowGoal();
        // The look offsets are cleared after each use, so zoom applies only in frames where input
        // has written it.
        m_fLookOffsetX = 0.0f;
        m_fLookOffsetY = 0.0f;
        // SetFollowGoal resets m_fBlendTime to 0 every frame, so the blend below always runs,
        // starting from a single dt.
        SetFollowGoal(goal.x, goal.y, goal.z);
        if (m_fBlendTime < kBlendSeconds) {
            // With dt = 1/60, k = 4/60, about 0.067, so each frame covers about 6.7% of the
            // remaining distance.
            m_fBlendTime += dt;
            // A long frame lands on the goal rather than past it.
            const float k = std::clamp(4.0f * m_fBlendTime, 0.0f, 1.0f);
            // The menu view shifts the goal itself, 100 units along -x and at height 0, before the
            // blend.
            if (m_bMenuView) {
                m_goal.y = 0.0f;
                m_goal.x -= 100.0f;
            }
            m_cameraPosition = {m_cameraPosition.x * (1.0f - k) + m_goal.x * k,
                                m_cameraPosition.y * (1.0f - k) + m_goal.y * k,
                                m_cameraPosition.z * (1.0f - k) + m_goal.z * k};
        }
    }
    // This runs in every mode, so positions from free flight or SetTarget reach the camera too.
    SetPosition(m_cameraPosition.x, m_cameraPosition.y, m_cameraPosition.z);
}

void CLevelCamera::SetOverview(bool on) {
    if (on) {
        SetProjection(rwPARALLEL);
        // The stored window is reused, so an overview resized in free flight keeps its size when
        // it is turned off and on again.
        SetViewWindow(m_overviewWindow.x, m_overviewWindow.y);
    } else {
        SetProjection(rwPERSPECTIVE);
        SetViewWindow(1.0f, 1.0f);
    }
    m_bOverview = on;
}

void CLevelCamera::SetMenuView(bool on) {
    m_bMenuView = on;
    if (!on) {
        SetOverview(false);
        return;
    }
    // The menu view is parallel at a third of the overview window, which is 225 per side at the
    // starting 675. It also sets the overview flag, so free flight's window changes apply to it.
    Clear();
    SetProjection(rwPARALLEL);
    SetViewWindow(m_overviewWindow.x / 3.0f, m_overviewWindow.y / 3.0f);
    m_bOverview = true;
}

void CLevelCamera::ToggleFreeCamera() {
    m_bFreeCamera = !m_bFreeCamera;
    if (!m_bFreeCamera) {
        // Leaving free flight resets the heading but not the position; the follow blend then
        // carries the camera back toward the farmer.
        m_fFreeYaw = 0.0f;
        SetYaw(0.0f);
    }
}
