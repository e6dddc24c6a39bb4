// Toolkit state: opening and closing, the device camera and rectangle, tolerance, layer depth
// and the matrix stack. Every draw asks here for the matrix from user space to the world and
// for the flattening tolerance in user units; both are cached until one of their inputs moves.
#include "engine/core/RwFrame.h"
#include "engine/core/RwRaster.h"
#include "engine/toolkit2d/Rt2dBrush.h"
#include "engine/toolkit2d/Rt2dDevice.h"
#include "engine/toolkit2d/Rt2dFont.h"
#include "engine/toolkit2d/Rt2dObject.h"
#include "engine/toolkit2d/Rt2dPath.h"
#include "engine/toolkit2d/Rt2dStrokeFill.h"

#include <cmath>
#include <cstring>

// Filled in by Rt2dToolkitOpen and Rt2dDeviceStateInit. The open flag guards nearly every entry
// point below.
Rt2dDeviceState rt2dState;

namespace {

// Clears only the matrix cache. The cached squared tolerance, which is derived from the matrix, is
// dropped by InvalidateAll.
void InvalidateMatrix() { rt2dState.matrixValid = FALSE; }
void InvalidateAll() {
    rt2dState.matrixValid = FALSE;
    rt2dState.toleranceValid = FALSE;
}

// The distance of the 2D plane in front of the camera.
RwReal PlaneDistance() {
    // Under a parallel projection the plane sits at distance 1 whatever the layer depth. With no
    // camera bound, the layer depth is used.
    const RwCamera* camera = rt2dState.camera;
    return camera != nullptr && RwCameraGetProjection(camera) == rwPARALLEL ? 1.0f : rt2dState.layerDepth;
}

// Raster sizes of zero (no camera yet) would divide by zero below.
RwReal RasterWidth() { return rt2dState.rasterWidth > 0.0f ? rt2dState.rasterWidth : 1.0f; }
RwReal RasterHeight() { return rt2dState.rasterHeight > 0.0f ? rt2dState.rasterHeight : 1.0f; }

// M = current × base × the view mapping, and its inverse.
void UpdateMatrix() {
    if (rt2dState.matrixValid) {
        return;
    }
    const RwReal d = PlaneDistance();
    const RwReal vw = rt2dState.viewWidth > 0.0f ? rt2dState.viewWidth : 1.0f;
    const RwReal vh = rt2dState.viewHeight > 0.0f ? rt2dState.viewHeight : 1.0f;
    const RwReal m = vw < vh ? vw : vh;
    RwMatrix view;
    RwMatrixSetIdentity(&view);
    view.right = {-m * d, 0.0f, 0.0f};
    view.up = {0.0f, m * d, 0.0f};
    view.at = {0.0f, 0.0f, 1.0f};
    view.pos = {vw * d / 2.0f, -vh * d / 2.0f, 0.0f};
    view.flags = 0;
    RwMatrix userToView;
    RwMatrixMultiply(&userToView, rt2dState.stack[rt2dState.depth], &rt2dState.base);
    RwMatrixMultiply(&rt2dState.userToCamera, &userToView, &view);
    rt2dState.userToCamera.flags = 0;
    if (RwMatrixInvert(&rt2dState.cameraToUser, &rt2dState.userToCamera) == nullptr) {
        // A singular current matrix (a scale by 0) maps nothing back: every step is 0.
        std::memset(&rt2dState.cameraToUser, 0, sizeof(RwMatrix));
    }
    rt2dState.matrixValid = TRUE;
}

// Resets only the top of the stack; lower entries stay as they were pushed.
void SetCurrentIdentity() { RwMatrixSetIdentity(rt2dState.stack[rt2dState.depth]); }

// The pass-through end-update: the toolkit has nothing to do at the end of the camera's
// update but keeps the hook, so a camera bound once stays bound the same way.
RwCamera* PassThroughEndUpdate(RwCamera* camera) {
    // Chains to the end-update the camera had before it was bound, if there was one.
    return rt2dState.savedEndUpdate != nullptr ? rt2dState.savedEndUpdate(camera) : camera;
}

// The stack is capped at rt2dMATRIXSTACKDEPTH entries. A slot's matrix is made on first use and
// kept after a pop for reuse. Depth advances only once the slot exists, so a failed create leaves
// the stack unchanged. The caller fills in the new top.
RwBool PushSlot() {
    if (!rt2dState.open || rt2dState.depth >= rt2dMATRIXSTACKDEPTH - 1) {
        return FALSE;
    }
    RwMatrix*& slot = rt2dState.stack[rt2dState.depth + 1];
    if (slot == nullptr) {
        slot = RwMatrixCreate();
        if (slot == nullptr) {
            return FALSE;
        }
    }
    rt2dState.depth += 1;
    return TRUE;
}

}  // namespace

// Destroys any stack matrices left from an earlier open and recreates only slot 0. It then sets
// the defaults: tolerance 0.5 pixels, layer depth 1, subdivision limit 7, an identity base, a unit
// rectangle and no camera.
RwBool Rt2dDeviceStateInit(void) {
    for (RwMatrix*& slot : rt2dState.stack) {
        if (slot != nullptr) {
            RwMatrixDestroy(slot);
            slot = nullptr;
        }
    }
    rt2dState.stack[0] = RwMatrixCreate();
    if (rt2dState.stack[0] == nullptr) {
        return FALSE;
    }
    rt2dState.depth = 0;
    rt2dState.tolerance = 0.5f;
    rt2dState.layerDepth = 1.0f;
    rt2dState.subdivisionLimit = 7;
    RwMatrixSetIdentity(&rt2dState.base);
    for (RwInt32 i = 0; i < rt2dVERTEXBUFFERSIZE; ++i) {
        // Each entry holds its own position.
        rt2dState.indexRamp[i] = static_cast<RwUInt16>(i);
    }
    rt2dState.camera = nullptr;
    rt2dState.rect[0] = rt2dState.rect[1] = 0.0f;
    rt2dState.rect[2] = rt2dState.rect[3] = 1.0f;
    InvalidateAll();
    return TRUE;
}

// When the toolkit is already open, only the camera is rebound. open is set before the submodules
// start because Rt2dToolkitClose does nothing unless it is set, and the failure path needs Close
// to undo the half-opened modules. A null camera leaves the toolkit open but returns FALSE.
RwBool Rt2dToolkitOpen(RwCamera* camera) {
    if (rt2dState.open) {
        return Rt2dDeviceBindCamera(camera);
    }
    rt2dState.transformFlags = 0;
    rt2dState.open = TRUE;
    if (!Rt2dStrokeFillOpen() || !Rt2dPathOpen() || !Rt2dBrushOpen() || !Rt2dFontOpen() || !Rt2dObjectOpen() ||
        !Rt2dDeviceStateInit()) {
        Rt2dToolkitClose();
        return FALSE;
    }
    return Rt2dDeviceBindCamera(camera);
}

void Rt2dToolkitClose(void) {
    if (!rt2dState.open) {
        return;
    }
    // Stack matrices go first, then the submodules close in the reverse of their opening order.
    for (RwMatrix*& slot : rt2dState.stack) {
        if (slot != nullptr) {
            RwMatrixDestroy(slot);
            slot = nullptr;
        }
    }
    rt2dState.depth = 0;
    Rt2dObjectClose();
    Rt2dFontClose();
    Rt2dBrushClose();
    Rt2dPathClose();
    Rt2dStrokeFillClose();
    rt2dState.camera = nullptr;
    rt2dState.open = FALSE;
}

RwBool Rt2dToolkitIsOpen(void) { return rt2dState.open; }

// A null camera unbinds and returns FALSE. The view size is twice the camera's view window. The
// hook is installed only when the camera lacks it and differs from the bound camera, so the
// pass-through is never saved as the end-update it chains to, where it would call itself
// endlessly. The rectangle resets to the aspect ratio: a 2 by 1.5 view gives (0, 0, 1.333, 1).
RwBool Rt2dDeviceBindCamera(RwCamera* camera) {
    if (!rt2dState.open) {
        return FALSE;
    }
    if (camera == nullptr) {
        rt2dState.camera = nullptr;
        return FALSE;
    }
    RwRaster* raster = RwCameraGetRaster(camera);
    if (raster == nullptr) {
        return FALSE;
    }
    rt2dState.rasterWidth = static_cast<RwReal>(raster->width);
    rt2dState.rasterHeight = static_cast<RwReal>(raster->height);
    rt2dState.viewWidth = 2.0f * camera->viewWindow.x;
    rt2dState.viewHeight = 2.0f * camera->viewWindow.y;
    if (camera->endUpdate != PassThroughEndUpdate && camera != rt2dState.camera) {
        rt2dState.savedEndUpdate = camera->endUpdate;
        camera->endUpdate = PassThroughEndUpdate;
    }
    rt2dState.camera = camera;
    InvalidateMatrix();
    const RwReal vw = rt2dState.viewWidth, vh = rt2dState.viewHeight;
    rt2dState.rect[0] = rt2dState.rect[1] = 0.0f;
    if (vw > vh) {
        rt2dState.rect[2] = vw / vh;
        rt2dState.rect[3] = 1.0f;
    } else {
        rt2dState.rect[2] = 1.0f;
        // Guards a zero view width.
        rt2dState.rect[3] = vw > 0.0f ? vh / vw : 1.0f;
    }
    return TRUE;
}

RwCamera* Rt2dDeviceGetCamera(void) { return rt2dState.open ? rt2dState.camera : nullptr; }

// The x step is one raster pixel across and the y step one pixel up, both in camera space on the
// plane, and both are mapped back through cameraToUser as directions. The origin is the view
// corner at (vw·d/2, −vh·d/2), mapped as a point. With vw 2, a 640-pixel raster and d 1, the
// camera-space x step is (−0.003125, 0). A singular current matrix gives zero steps and a zero
// origin.
RwBool Rt2dDeviceGetPixelSteps(RwV2d* xStep, RwV2d* yStep, RwV2d* origin) {
    if (!rt2dState.open) {
        return FALSE;
    }
    UpdateMatrix();
    const RwReal d = PlaneDistance();
    const RwV3d x = {-(rt2dState.viewWidth / RasterWidth()) * d, 0.0f, 0.0f};
    const RwV3d y = {0.0f, (rt2dState.viewHeight / RasterHeight()) * d, 0.0f};
    const RwV3d corner = {rt2dState.viewWidth * d / 2.0f, -rt2dState.viewHeight * d / 2.0f, 0.0f};
    RwV3d out;
    if (xStep != nullptr) {
        RwV3dTransformVector(&out, &x, &rt2dState.cameraToUser);
        *xStep = {out.x, out.y};
    }
    if (yStep != nullptr) {
        RwV3dTransformVector(&out, &y, &rt2dState.cameraToUser);
        *yStep = {out.x, out.y};
    }
    if (origin != nullptr) {
        RwV3dTransformPoint(&out, &corner, &rt2dState.cameraToUser);
        *origin = {out.x, out.y};
    }
    return TRUE;
}

// w and h must be non-zero because they divide the raster size. The pixel steps are measured with
// both base and the current matrix at identity, so they describe the view alone. Scaling by raster
// over w turns one pixel into one rectangle unit; 640 pixels over w 320 doubles the step. The
// current matrix is restored afterwards, and the second invalidation makes the caches pick up both
// it and the new base.
RwBool Rt2dDeviceSetRect(RwReal x, RwReal y, RwReal w, RwReal h) {
    if (!rt2dState.open) {
        return FALSE;
    }
    RwMatrixSetIdentity(&rt2dState.base);
    RwMatrix saved;
    RwMatrixCopy(&saved, rt2dState.stack[rt2dState.depth]);
    SetCurrentIdentity();
    InvalidateAll();
    RwV2d xStep = {0.0f, 0.0f}, yStep = {0.0f, 0.0f}, corner = {0.0f, 0.0f};
    Rt2dDeviceGetPixelSteps(&xStep, &yStep, &corner);
    const RwReal sx = RasterWidth() / w, sy = RasterHeight() / h;
    xStep.x *= sx;
    xStep.y *= sx;
    yStep.x *= sy;
    yStep.y *= sy;
    // Exact lengths, not the engine's table square root: its few significant bits would make the
    // rectangle's units a hair short, and a font's height of 18 units come out as 17.9997.
    const RwV2d lengths = {std::hypot(xStep.x, xStep.y), std::hypot(yStep.x, yStep.y)};
    // Moved by (-x, -y), scaled, then moved to the view's lower-left corner.
    RwMatrix& base = rt2dState.base;
    RwMatrixSetIdentity(&base);
    base.right = {lengths.x, 0.0f, 0.0f};
    base.up = {0.0f, lengths.y, 0.0f};
    base.pos = {corner.x - x * lengths.x, corner.y - y * lengths.y, 0.0f};
    base.flags = 0;
    rt2dState.rect[0] = x;
    rt2dState.rect[1] = y;
    rt2dState.rect[2] = w;
    rt2dState.rect[3] = h;
    RwMatrixCopy(rt2dState.stack[rt2dState.depth], &saved);
    InvalidateAll();
    return TRUE;
}

// All four pointers are written without checks.
RwBool Rt2dDeviceGetRect(RwReal* x, RwReal* y, RwReal* w, RwReal* h) {
    if (!rt2dState.open) {
        return FALSE;
    }
    *x = rt2dState.rect[0];
    *y = rt2dState.rect[1];
    *w = rt2dState.rect[2];
    *h = rt2dState.rect[3];
    return TRUE;
}

// !(depth > 0) also rejects NaN. Only the matrix cache is cleared. Under a parallel projection the
// depth has no effect.
RwBool Rt2dDeviceSetLayerDepth(RwReal depth) {
    if (!rt2dState.open || !(depth > 0.0f)) {
        return FALSE;
    }
    rt2dState.layerDepth = depth;
    InvalidateMatrix();
    return TRUE;
}

RwReal Rt2dDeviceGetLayerDepth(void) { return rt2dState.layerDepth; }

// The tolerance is in raster pixels. The matrix does not depend on it, so only the tolerance's own
// cache is cleared.
RwBool Rt2dSetTolerance(RwReal pixels) {
    if (!rt2dState.open || !(pixels > 0.0f)) {
        return FALSE;
    }
    rt2dState.tolerance = pixels;
    rt2dState.toleranceValid = FALSE;
    return TRUE;
}

// Turns the tolerance in pixels into a squared length in user units by mapping a vector of that
// many pixels along x back through cameraToUser. Take vw 2, vh 1.5, a 640-pixel raster, tolerance
// 0.5, d 1, and an identity stack and base. Then t.x is 0.0015625, the inverse divides it by m =
// 1.5 to about 0.00104, and the result is about 1.09e-6. Returns 0 while closed.
RwReal Rt2dGetTolerance2(void) {
    if (!rt2dState.open) {
        return 0.0f;
    }
    if (!rt2dState.toleranceValid) {
        UpdateMatrix();
        const RwV3d t = {(rt2dState.viewWidth / RasterWidth()) * rt2dState.tolerance * PlaneDistance(), 0.0f, 0.0f};
        RwV3d v;
        RwV3dTransformVector(&v, &t, &rt2dState.cameraToUser);
        rt2dState.tolerance2 = v.x * v.x + v.y * v.y + v.z * v.z;
        rt2dState.toleranceValid = TRUE;
    }
    return rt2dState.tolerance2;
}

RwBool Rt2dSetTransformFlags(RwUInt32 flags) {
    if (!rt2dState.open) {
        return FALSE;
    }
    // The flags are only stored here; nothing in this file reads them.
    rt2dState.transformFlags = flags;
    return TRUE;
}

// The top keeps its value, so the caches stay valid.
RwBool Rt2dMatrixStackPush(void) {
    if (!PushSlot()) {
        return FALSE;
    }
    RwMatrixCopy(rt2dState.stack[rt2dState.depth], rt2dState.stack[rt2dState.depth - 1]);
    return TRUE;
}

// The new top is the given matrix multiplied by the previous top, with the given matrix as the
// first operand. A null matrix acts as a plain push.
RwBool Rt2dMatrixStackPushMatrix(const RwMatrix* matrix) {
    if (!PushSlot()) {
        return FALSE;
    }
    RwMatrix* previous = rt2dState.stack[rt2dState.depth - 1];
    if (matrix == nullptr) {
        RwMatrixCopy(rt2dState.stack[rt2dState.depth], previous);
    } else {
        RwMatrixMultiply(rt2dState.stack[rt2dState.depth], matrix, previous);
    }
    InvalidateAll();
    return TRUE;
}

// Replaces rather than combines: the previous top has no effect on the new one. matrix must be
// non-null.
RwBool Rt2dMatrixStackPushSet(const RwMatrix* matrix) {
    if (!PushSlot()) {
        return FALSE;
    }
    RwMatrixCopy(rt2dState.stack[rt2dState.depth], matrix);
    InvalidateAll();
    return TRUE;
}

// Depth 0 cannot be popped. The popped slot's matrix is kept for the next push.
RwBool Rt2dMatrixStackPop(void) {
    if (!rt2dState.open || rt2dState.depth <= 0) {
        return FALSE;
    }
    rt2dState.depth -= 1;
    InvalidateAll();
    return TRUE;
}

RwInt32 Rt2dMatrixStackGetDepth(void) { return rt2dState.open ? rt2dState.depth : 0; }

RwBool Rt2dMatrixStackIdentity(void) {
    if (!rt2dState.open) {
        return FALSE;
    }
    SetCurrentIdentity();
    InvalidateAll();
    return TRUE;
}

RwBool Rt2dMatrixStackScale(RwReal sx, RwReal sy) {
    if (!rt2dState.open) {
        return FALSE;
    }
    const RwV3d scale = {sx, sy, 1.0f};
    // Pre-concatenated, so the scale acts in the current user coordinates ahead of the existing
    // transform. The translation below works the same way.
    RwMatrixScale(rt2dState.stack[rt2dState.depth], &scale, rwCOMBINEPRECONCAT);
    InvalidateAll();
    return TRUE;
}

RwBool Rt2dMatrixStackTranslate(RwReal tx, RwReal ty) {
    if (!rt2dState.open) {
        return FALSE;
    }
    const RwV3d translation = {tx, ty, 0.0f};
    RwMatrixTranslate(rt2dState.stack[rt2dState.depth], &translation, rwCOMBINEPRECONCAT);
    InvalidateAll();
    return TRUE;
}

RwMatrix* Rt2dMatrixStackGetCurrent(void) { return rt2dState.open ? rt2dState.stack[rt2dState.depth] : nullptr; }

// Composes the cached user-to-camera matrix with the camera frame's world matrix, giving
// user-to-world. Without a camera or frame, the user-to-camera matrix is returned. The result
// lives in the state and is rewritten on each call.
RwMatrix* Rt2dMatrixStackGetDeviceMatrix(void) {
    if (!rt2dState.open) {
        return nullptr;
    }
    UpdateMatrix();
    RwFrame* frame = rt2dState.camera != nullptr ? RwCameraGetFrame(rt2dState.camera) : nullptr;
    if (frame == nullptr) {
        RwMatrixCopy(&rt2dState.deviceMatrix, &rt2dState.userToCamera);
    } else {
        RwMatrixMultiply(&rt2dState.deviceMatrix, &rt2dState.userToCamera, RwFrameGetLTM(frame));
    }
    return &rt2dState.deviceMatrix;
}
