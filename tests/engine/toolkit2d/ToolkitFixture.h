// A started engine with the image readers, a parallel camera with a raster and a frame, and
// the toolkit open on it; the toolkit is closed before the engine stops.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwRaster.h"
#include "engine/toolkit2d/Rt2dBrush.h"
#include "engine/toolkit2d/Rt2dDevice.h"
#include "engine/toolkit2d/Rt2dFont.h"
#include "engine/toolkit2d/Rt2dObject.h"
#include "engine/toolkit2d/Rt2dPath.h"
#include "tests/support/ImageFiles.h"

namespace test {

class ToolkitFixture : public ImageFileFixture {
protected:
    void SetUp() override {
        ImageFileFixture::SetUp();
        m_camera = MakeCamera(1024, 768, 0.5f, 0.375f);
        ASSERT_NE(m_camera, nullptr);
        ASSERT_TRUE(Rt2dToolkitOpen(m_camera));
    }
    void TearDown() override {
        Rt2dToolkitClose();
        for (RwCamera* camera : m_cameras) {
            DestroyCamera(camera);
        }
        m_cameras.clear();
        ImageFileFixture::TearDown();
    }

public:
    // A parallel camera (no raster when width is 0), destroyed at tear-down.
    RwCamera* MakeCamera(int width, int height, RwReal windowX, RwReal windowY) {
        RwCamera* camera = RwCameraCreate();
        if (camera == nullptr) {
            return nullptr;
        }
        RwCameraSetProjection(camera, rwPARALLEL);
        const RwV2d window = {windowX, windowY};
        RwCameraSetViewWindow(camera, &window);
        if (width > 0) {
            RwCameraSetRaster(camera, RwRasterCreate(width, height, 0, rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE));
        }
        RwCameraSetFrame(camera, RwFrameCreate());
        m_cameras.push_back(camera);
        return camera;
    }
    static void DestroyCamera(RwCamera* camera) {
        if (RwRaster* raster = RwCameraGetRaster(camera)) {
            RwCameraSetRaster(camera, nullptr);
            RwRasterDestroy(raster);
        }
        if (RwFrame* frame = RwCameraGetFrame(camera)) {
            RwCameraSetFrame(camera, nullptr);
            RwFrameDestroy(frame);
        }
        RwCameraDestroy(camera);
    }
    // The GUI's set-up: a 1024 by 768 rectangle, 32-pixel tolerance, flags 6.
    static void GuiSetUp() {
        Rt2dDeviceSetRect(0.0f, 0.0f, 1024.0f, 768.0f);
        Rt2dSetTolerance(32.0f);
        Rt2dSetTransformFlags(rt2dTRANSFORMALLOPAQUE | rt2dTRANSFORMNOCLIPPING);
    }
    // A point through a matrix.
    static RwV3d Apply(const RwMatrix& matrix, RwReal x, RwReal y, RwReal z = 0.0f) {
        const RwV3d in = {x, y, z};
        RwV3d out;
        RwV3dTransformPoint(&out, &in, &matrix);
        return out;
    }

    RwCamera* m_camera = nullptr;
    std::vector<RwCamera*> m_cameras;
};

}  // namespace test
