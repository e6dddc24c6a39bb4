/*
 * Builds and drives an engine camera. Initialise creates the camera and its frame, gives it the
 * shared colour raster and, when asked, a depth raster of its own, adds it to the world and sets a
 * view window from the client size. The transform is kept as scale, yaw, pitch, roll and position,
 * and UpdateFrame rebuilds it into the frame: each setter does so at once unless hold is on. A
 * count of live cameras lets the last one destroyed free the colour raster. Release keeps that
 * raster, so a released camera can be initialised again on it.
 */
#include "present/CCamera.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwRaster.h"

#include <limits>

// Counts constructed and not yet destroyed cameras, whether or not they were ever initialised.
int32_t CCamera::s_iLiveCameras = 0;
// Created by the first camera to get rasters, at that camera's size; every later camera uses it
// whatever size it asks for.
RwRaster* CCamera::s_pColourRaster = nullptr;

CCamera::CCamera()
    : m_pWindow(nullptr), m_pCamera(nullptr), m_pFrame(nullptr), m_pMatrix(nullptr), m_fYaw(0.0f), m_fPitch(0.0f),
      m_fRoll(0.0f), m_scale{1.0f, 1.0f, 1.0f}, m_position{0.0f, 0.0f, 0.0f}, m_bDirty(true), m_bHold(false),
      m_pZRaster(nullptr), m_pWorld(nullptr) {
    ++s_iLiveCameras;
}

CCamera::~CCamera() {
    // Runs this class's own Release; the shared colour raster survives it and is freed only below,
    // by the last camera.
    CCamera::Release();
    // The last camera takes the shared colour raster with it.
    if (--s_iLiveCameras == 0 && s_pColourRaster != nullptr) {
        RwRasterDestroy(s_pColourRaster);
        s_pColourRaster = nullptr;
    }
}

void CCamera::Release() {
    if (m_pCamera != nullptr) {
        // The camera is taken out of the world, then its frame and both rasters are unset before
        // it is destroyed. The frame and the depth raster are destroyed separately below, and the
        // shared colour raster is kept.
        if (m_pWorld != nullptr && RwCameraGetWorld(m_pCamera) != nullptr) RpWorldRemoveCamera(m_pWorld, m_pCamera);
        RwCameraSetFrame(m_pCamera, nullptr);
        RwCameraSetRaster(m_pCamera, nullptr);
        RwCameraSetZRaster(m_pCamera, nullptr);
        RwCameraDestroy(m_pCamera);
    }
    if (m_pFrame != nullptr) RwFrameDestroy(m_pFrame);
    if (m_pZRaster != nullptr) RwRasterDestroy(m_pZRaster);
    m_pCamera = nullptr;
    m_pFrame = nullptr;
    m_pMatrix = nullptr;
    m_pZRaster = nullptr;
    m_pWorld = nullptr;
    // Back to the constructed state, so Initialise can run on this object again.
    m_fYaw = m_fPitch = m_fRoll = 0.0f;
    m_scale = {1.0f, 1.0f, 1.0f};
    m_position = {0.0f, 0.0f, 0.0f};
    m_bDirty = true;
    m_bHold = false;
}

bool CCamera::InitialiseCamera() {
    const char* const where = "CCamera::InitialiseCamera()";
    m_pCamera = RwCameraCreate();
    // A failure after this point leaves the created camera in m_pCamera for Release to free.
    if (m_pCamera == nullptr) return LogFailure(where, "FAILED: Could not create the camera");
    m_pFrame = RwFrameCreate();
    if (m_pFrame == nullptr) return LogFailure(where, "FAILED: Could not create the camera frame");
    RwCameraSetFrame(m_pCamera, m_pFrame);
    return true;
}

bool CCamera::InitialiseRasters(int32_t width, int32_t height, int32_t withDepth) {
    const char* const where = "CCamera::InitialiseRasters()";
    // Only the first call creates the colour raster; the width and height of later calls do not
    // resize it.
    if (s_pColourRaster == nullptr) s_pColourRaster = RwRasterCreate(width, height, 0, rwRASTERTYPECAMERA);
    if (s_pColourRaster == nullptr) return LogFailure(where, "FAILED: Could not create the camera raster");
    RwCameraSetRaster(m_pCamera, s_pColourRaster);
    // Any nonzero withDepth gives a depth raster of the size passed here.
    if (withDepth != 0) {
        m_pZRaster = RwRasterCreate(width, height, 0, rwRASTERTYPEZBUFFER);
        if (m_pZRaster == nullptr) return LogFailure(where, "FAILED: Could not create the z buffer raster");
        RwCameraSetZRaster(m_pCamera, m_pZRaster);
    }
    return true;
}

void CCamera::SetViewWindowForRect(int32_t width, int32_t height, float size, float aspect) {
    RwVideoMode mode = {};
    // An exclusive full-screen mode replaces the given size with the mode's own.
    const bool fullScreen = RwEngineGetVideoModeInfo(&mode, RwEngineGetCurrentVideoMode()) != nullptr &&
                            (mode.flags & rwVIDEOMODEEXCLUSIVE) != 0;
    if (fullScreen) {
        width = mode.width;
        height = mode.height;
    }
    // A zero or negative size leaves the view window as it was.
    if (width < 1 || height < 1) return;
    RwV2d window;
    // Full screen gives a width of size and a height of size / aspect, e.g. 1 x 0.75 at 4:3.
    // Windowed, the longer side gets size and the shorter scales with the client: 800 x 600 gives
    // 1 x 0.75, and 600 x 800 gives 0.75 x 1.
    if (fullScreen) {
        window = {size, size / aspect};
    } else if (width <= height) {
        window = {static_cast<float>(width) * size / static_cast<float>(height), size};
    } else {
        window = {size, size * static_cast<float>(height) / static_cast<float>(width)};
    }
    RwCameraSetViewWindow(m_pCamera, &window);
}

bool CCamera::Initialise(RpWorld* world, int32_t withDepth) {
    // Any earlier camera, frame and depth raster are freed first.
    Release();
    const CWoolrun* application = CWoolrun::PeekInstance();
    // Without an application the window stays null.
    m_pWindow = application != nullptr ? application->GetWindow() : nullptr;
    if (!InitialiseCamera()) return LogFailure("CCamera::Initialise()", "FAILED: Could not initialise the camera");
    // The client size the application was given; 1024 x 768 without one, so a pixel of the
    // client area still gives a ray (editor picking).
    const bool sized = application != nullptr && application->GetWidth() > 0 && application->GetHeight() > 0;
    const int32_t width = sized ? static_cast<int32_t>(application->GetWidth()) : 1024;
    const int32_t height = sized ? static_cast<int32_t>(application->GetHeight()) : 768;
    if (!InitialiseRasters(width, height, withDepth)) {
        return LogFailure("CCamera::Initialise()", "FAILED: Could not initialise the cameras rasters");
    }
    m_position = {0.0f, 0.0f, 0.0f};
    m_scale = {1.0f, 1.0f, 1.0f};
    m_pMatrix = RwFrameGetMatrix(m_pFrame);
    m_pWorld = world;
    // The result is not checked: with a null world the camera stays out of any world.
    AddToWorld();
    // A view window 1 wide, at a 4:3 aspect when full screen.
    SetViewWindowForRect(width, height, 1.0f, 4.0f / 3.0f);
    return true;
}

void CCamera::SetProjection(RwCameraProjection projection) {
    if (m_pCamera != nullptr) RwCameraSetProjection(m_pCamera, projection);
}

void CCamera::SetViewWindow(float width, float height) {
    const RwV2d window = {width, height};
    if (m_pCamera != nullptr) RwCameraSetViewWindow(m_pCamera, &window);
}

void CCamera::SetNearClipPlane(float distance) {
    if (m_pCamera == nullptr) return;
    RwCameraSetNearClipPlane(m_pCamera, std::numeric_limits<float>::min());
    RwCameraSetNearClipPlane(m_pCamera, distance);
}

void CCamera::SetFarClipPlane(float distance) {
    if (m_pCamera != nullptr) RwCameraSetFarClipPlane(m_pCamera, distance);
}

bool CCamera::Clear() {
    const RwRGBA black = {0, 0, 0, 0};
    return m_pCamera != nullptr && RwCameraClear(m_pCamera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ) != nullptr;
}

bool CCamera::ClearDepth() {
    const RwRGBA black = {0, 0, 0, 0};
    return m_pCamera != nullptr && RwCameraClear(m_pCamera, &black, rwCAMERACLEARZ) != nullptr;
}

bool CCamera::IsParallel() const { return m_pCamera != nullptr && RwCameraGetProjection(m_pCamera) == rwPARALLEL; }

bool CCamera::BeginUpdate() { return m_pCamera != nullptr && RwCameraBeginUpdate(m_pCamera) == m_pCamera; }

void CCamera::EndUpdate() {
    // Ends the update only while this camera is the engine's current one, so an EndUpdate without
    // a successful BeginUpdate does nothing.
    if (m_pCamera != nullptr && RwEngineInstance->curCamera == m_pCamera) RwCameraEndUpdate(m_pCamera);
}

void CCamera::ShowRaster() {
    if (m_pCamera != nullptr) RwCameraShowRaster(m_pCamera, m_pWindow, 0);
}

bool CCamera::AddToWorld() {
    return m_pCamera != nullptr && m_pWorld != nullptr && RpWorldAddCamera(m_pWorld, m_pCamera) != nullptr;
}

void CCamera::RemoveFromWorld() {
    if (m_pCamera != nullptr && m_pWorld != nullptr && RwCameraGetWorld(m_pCamera) != nullptr) {
        RpWorldRemoveCamera(m_pWorld, m_pCamera);
    }
}

void CCamera::UpdateFrame() {
    // Cleared even without a frame, so a camera without one never stays marked dirty.
    m_bDirty = false;
    if (m_pFrame == nullptr) return;
    static const RwV3d kAxisX = {1.0f, 0.0f, 0.0f};
    static const RwV3d kAxisY = {0.0f, 1.0f, 0.0f};
    static const RwV3d kAxisZ = {0.0f, 0.0f, 1.0f};
    // A temporary matrix; if it cannot be created, the frame keeps its old transform.
    RwMatrix* m = RwMatrixCreate();
    if (m == nullptr) return;
    RwMatrixScale(m, &m_scale, rwCOMBINEREPLACE);
    RwMatrixRotate(m, &kAxisY, m_fYaw, rwCOMBINEPOSTCONCAT);
    RwMatrixRotate(m, &kAxisX, m_fPitch, rwCOMBINEPOSTCONCAT);
    RwMatrixRotate(m, &kAxisZ, m_fRoll, rwCOMBINEPOSTCONCAT);
    RwMatrixTranslate(m, &m_position, rwCOMBINEPOSTCONCAT);
    // The result replaces the frame's modelling matrix rather than adding to it.
    RwFrameTransform(m_pFrame, m, rwCOMBINEREPLACE);
    RwMatrixDestroy(m);
}

void CCamera::SetYaw(float degrees) {
    m_fYaw = degrees;
    m_bDirty = true;
    // With hold on, only the dirty flag is set; the frame changes at the next UpdateFrame.
    if (!m_bHold) UpdateFrame();
}

void CCamera::SetPosition(float x, float y, float z) {
    m_position = {x, y, z};
    m_bDirty = true;
    if (!m_bHold) UpdateFrame();
}

// The frame's modelling matrix, local to any parent frame; without a frame, the stored position.
const RwV3d* CCamera::GetPosition() const { return m_pFrame != nullptr ? &m_pFrame->modelling.pos : &m_position; }

const RwV3d* CCamera::GetAt() const {
    static const RwV3d kForward = {0.0f, 0.0f, 1.0f};
    // Without a frame the view direction is +z.
    return m_pFrame != nullptr ? &m_pFrame->modelling.at : &kForward;
}
