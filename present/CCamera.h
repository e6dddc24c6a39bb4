// The game's wrapper of an engine camera: the interface camera, and the base of the level camera.
#pragma once

#include <cstdint>
#include "engine/core/RwCamera.h"
#include "engine/world/RpCollision.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RpWorldRender.h"

#include <string>

class CCamera {
public:
    CCamera();
    virtual ~CCamera();
    virtual bool Initialise(RpWorld* world, int32_t flag);

    void SetViewWindow(float width, float height);
    bool Clear();        // raster and depth buffer with the background colour
    bool BeginUpdate();
    void EndUpdate();
    void ShowRaster();   // shows the camera raster in the window
    void RemoveFromWorld();
    void SetPosition(float x, float y, float z);
    // The position and viewing-direction rows of its frame.
    const RwV3d* GetPosition() const;
    const RwV3d* GetAt() const;
    RwCamera* GetRwCamera() const { return m_pCamera; }

protected:
    // The name its calls are recorded under.
    explicit CCamera(const char* recordName);
    std::string Record(const char* operation) const;

    const char* m_pRecordName;
    RwCamera*   m_pCamera;
    RwRaster*   m_pZRaster;  // this camera's own depth raster
    RpWorld*    m_pWorld;
    RwV3d       m_position;
    RwV3d       m_at;
};
