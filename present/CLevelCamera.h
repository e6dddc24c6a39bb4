// The 3D camera of the level: follows Redovu Rev from behind and above with a smoothed motion,
// zooms and pans on player input, flies freely in the level editor, and switches to a parallel
// overview of the grid or a small parallel menu view.
#pragma once
#include "present/CCamera.h"
#include <cstdint>

class CLevel;

class CLevelCamera : public CCamera {
public:
    static constexpr float kTile = 40.0f;        // world units per tile
    static constexpr float kBlendSeconds = 0.25f;
    static constexpr float kOverviewWindow = 675.0f;
    // The editor's free-flight inputs in m_uEditorMove (pad d-pad down, up, left, right, Y, B).
    enum EditorMove { kBack = 0, kForward, kTurnMinus, kTurnPlus, kUp, kDown };

    CLevelCamera();
    ~CLevelCamera() override;
    using CCamera::Initialise;
    virtual bool Initialise(RpWorld* world, int32_t withDepth, CLevel* level);
    // While the level runs: a new follow goal each frame (or free flight in the editor), then
    // 4 x dt of the way there.
    virtual void Update(float dt);
    void SetMenuView(bool on);
    void SetOverview(bool on);
    void SetTarget(float x, float y, float z);      // the position itself
    void SetFollowGoal(float x, float y, float z);  // and the blend starts again
    void ToggleFreeCamera();
    bool IsMenuView() const { return m_bMenuView; }
    bool IsOverview() const { return m_bOverview; }
    bool IsFreeCamera() const { return m_bFreeCamera; }
    const RwV3d& GetGoal() const { return m_goal; }
    const RwV3d& GetCameraPosition() const { return m_cameraPosition; }
    const RwV2d& GetOverviewWindow() const { return m_overviewWindow; }
    // Where the follow motion heads for the farmer's position and the current inputs.
    RwV3d ComputeFollowGoal() const;

    float    m_fFramingSize;     // zoom-out distance: the grid width in tiles x 0.75 after each level load
    float    m_fLookOffsetX;     // input word 1, from the right stick
    float    m_fLookOffsetY;     // input word 2: zoom, positive zooms in
    uint32_t m_uEditorMove[8];   // pad: d-pad down, up, left, right, Y, B, left and right shoulder

private:
    void FreeFlight();

    CLevel* m_pLevel;
    bool    m_bFreeCamera;
    bool    m_bMenuView;
    bool    m_bOverview;
    RwV2d   m_overviewWindow;
    RwV3d   m_cameraPosition;
    RwV3d   m_goal;
    float   m_fBlendTime;
    float   m_fFreeYaw;
};
