// The 3D camera that follows the level: menu view behind the menus, overview, free flight.
#pragma once

#include "present/CCamera.h"

#include <cstdint>

class CLevel;

class CLevelCamera : public CCamera {
public:
    CLevelCamera();
    ~CLevelCamera() override;
    using CCamera::Initialise;
    virtual bool Initialise(RpWorld* world, int32_t flag, CLevel* level);
    virtual void Update(float dt);  // the unscaled frame time

    void SetMenuView(bool on);
    void SetOverview(bool on);
    void SetTarget(float x, float y, float z);
    void ToggleFreeCamera();

    bool IsMenuView() const { return m_bMenuView; }
    bool IsOverview() const { return m_bOverview; }
    bool IsFreeCamera() const { return m_bFreeCamera; }

    float    m_fFramingSize;     // the grid width in tiles x 0.75 after each level load
    float    m_fLookOffsetX;     // from the right stick
    float    m_fLookOffsetY;
    uint32_t m_uEditorMove[8];   // pad: d-pad down, up, left, right, Y, B, left and right shoulder

private:
    CLevel* m_pLevel;
    bool    m_bMenuView;
    bool    m_bOverview;
    bool    m_bFreeCamera;
};
