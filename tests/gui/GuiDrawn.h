// What the interface's pieces drew, read back from the immediate-mode batches in the toolkit's
// device units (y up from the bottom of the 1024 x 768 screen).
#pragma once

#include "engine/core/RwMatrix.h"
#include "engine/core/RwVector.h"
#include "engine/toolkit2d/Rt2d.h"
#include "tests/support/Im3DCapture.h"

#include <algorithm>
#include <vector>

namespace guitest {

struct Rect {
    float left, bottom, right, top;
};

// The bounds of one batch's vertices in device units.
inline Rect DeviceBounds(const test::Im3DBatch& batch) {
    RwMatrix toDevice;
    RwMatrixInvert(&toDevice, Rt2dMatrixStackGetDeviceMatrix());
    Rect rect = {1e9f, 1e9f, -1e9f, -1e9f};
    for (const RwIm3DVertex& vertex : batch.vertices) {
        RwV3d point = {vertex.x, vertex.y, vertex.z};
        RwV3d camera, device;
        RwV3dTransformPoint(&camera, &point, &batch.matrix);
        RwV3dTransformPoint(&device, &camera, &toDevice);
        rect.left = std::min(rect.left, device.x);
        rect.right = std::max(rect.right, device.x);
        rect.bottom = std::min(rect.bottom, device.y);
        rect.top = std::max(rect.top, device.y);
    }
    return rect;
}

// Draws with one matrix pushed, as the application's frame does, and captures the batches.
template <class Draw>
std::vector<test::Im3DBatch> Drawn(Draw draw) {
    test::Im3DCapture capture;
    Rt2dMatrixStackPush();
    draw();
    Rt2dMatrixStackPop();
    return capture.batches;
}

}  // namespace guitest
