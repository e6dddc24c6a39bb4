// The game's wrapper of an engine camera with its frame, its transform (scale, yaw, pitch, roll,
// position) and its rasters: the interface camera, and the base of the level camera. Every
// camera draws into one shared colour raster of the window's client size.
#pragma once
#include <cstdint>
#include "engine/core/RwCamera.h"
#include "engine/world/RpWorld.h"

class CCamera {
public:
    CCamera();
    virtual ~CCamera();
    virtual void Release();
    // With depth, the camera gets a depth raster of its own. Added to the world.
    virtual bool Initialise(RpWorld* world, int32_t withDepth);
    void SetProjection(RwCameraProjection projection);
    void SetViewWindow(float width, float height);
    void SetNearClipPlane(float distance);
    void SetFarClipPlane(float distance);
    bool Clear();        // colour and depth to black
    bool ClearDepth();   // depth only: what was drawn stays, nothing hides what comes next
    bool IsParallel() const;
    bool BeginUpdate();
    void EndUpdate();
    void ShowRaster();   // shows the camera raster in the window
    bool AddToWorld();
    void RemoveFromWorld();
    void SetYaw(float degrees);
    void SetPosition(float x, float y, float z);
    void SetHold(bool hold) { m_bHold = hold; }
    // Scale, then yaw about y, pitch about x, roll about z, then the position.
    void UpdateFrame();
    // The position and viewing-direction rows of its frame.
    const RwV3d* GetPosition() const;
    const RwV3d* GetAt() const;
    float GetYaw() const { return m_fYaw; }
    RwCamera* GetRwCamera() const { return m_pCamera; }

    static int32_t GetNumLiveCameras() { return s_iLiveCameras; }

protected:
    bool InitialiseCamera();
    bool InitialiseRasters(int32_t width, int32_t height, int32_t withDepth);
    void SetViewWindowForRect(int32_t width, int32_t height, float size, float aspect);

    void*     m_pWindow;
    RwCamera* m_pCamera;
    RwFrame*  m_pFrame;
    RwMatrix* m_pMatrix;
    float     m_fYaw;
    float     m_fPitch;
    float     m_fRoll;
    RwV3d     m_scale;
    RwV3d     m_position;
    bool      m_bDirty;
    bool      m_bHold;
    RwRaster* m_pZRaster;  // this camera's own
    RpWorld*  m_pWorld;

private:
    static int32_t   s_iLiveCameras;
    static RwRaster* s_pColourRaster;
};
