/*
 * Tests RwCamera: its defaults and depth scaling, and setters that queue the camera's frame so the
 * next RwFrameSyncDirtyList rebuilds the view matrix, frustum corners, planes and bounding box. It
 * also covers sphere culling against those planes, pixel rays, the clear/begin/end/show cycle and
 * its effect on the resource arena, and the camera stream chunk. Most tests build a camera with
 * Looking, whose numbers (apex (5, 2, 0), near 1, far 9, window 1 x 1) keep the expected corners
 * whole. A tag plugin registered with its own stream callbacks counts live cameras, so teardown
 * can check that every camera, including any begun by a failed read, was destroyed.
 */
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/RwCamera.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwResources.h"
#include "engine/core/RwStream.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/StreamBytes.h"
#include "tests/support/TagExtension.h"

namespace {

using test::Ptr;
using test::TakeError;

// The cameras' tag block: live cameras and streamed tags.
constexpr RwUInt32 kTagPlugin = 0xCA3;
using CameraTag = test::TagExtension<2>;
// Returns a reference to the camera's plugin slot, so tests can set the value as well as read it.
RwInt32& Tag(RwCamera* camera) { return CameraTag::Of(camera); }

// The arguments of the last traced call of that name.
std::string LastArgs(const char* name) {
    // Stays empty when no call of that name was traced; each match overwrites the last, so the
    // final call wins.
    std::string args;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        if (call.name == name) args = call.args;
    }
    return args;
}

class Cameras : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        CameraTag::Reset();
        ASSERT_TRUE(StartEngine(0, 4096));
        // The trace is cleared after the engine starts so each test sees only its own device
        // calls.
        plat::D3d9ClearCalls();
    }
    void TearDown() override {
        EngineFixture::TearDown();
        // A nonzero count means some camera's constructor ran without its destructor.
        EXPECT_EQ(CameraTag::live, 0) << "cameras left alive";
    }
    void AttachPlugins() override {
        // The returned offset locates the slot within each camera; a negative value means
        // registration failed.
        CameraTag::offset =
            RwCameraRegisterPlugin(sizeof(RwInt32), kTagPlugin, CameraTag::Construct, CameraTag::Destruct, nullptr);
        ASSERT_GE(CameraTag::offset, 0);
        // The stream callbacks are registered under the same plugin id as the data above, so they
        // read and write that slot.
        ASSERT_GE(RwCameraRegisterPluginStream(kTagPlugin, CameraTag::Read, CameraTag::Write, CameraTag::Size), 0);
    }

    // A camera looking along +x from (5, 2, 0), its right pointing to -z: window 1 x 1,
    // near 1, far 9, synchronised.
    RwCamera* Looking(RwCameraProjection projection) {
        RwCamera* camera = RwCameraCreate();
        RwFrame* frame = RwFrameCreate();
        RwMatrix m{};
        m.right = {0, 0, -1};
        m.up = {0, 1, 0};
        m.at = {1, 0, 0};
        m.pos = {5, 2, 0};
        m.flags = rwMATRIXTYPEORTHONORMAL;
        // rwCOMBINEREPLACE sets the frame's matrix outright; right, up and at are unit length and
        // mutually orthogonal, as the orthonormal flag claims.
        RwFrameTransform(frame, &m, rwCOMBINEREPLACE);
        RwCameraSetFrame(camera, frame);
        RwCameraSetProjection(camera, projection);
        RwCameraSetNearClipPlane(camera, 1.0f);
        RwCameraSetFarClipPlane(camera, 9.0f);
        // Syncing here rebuilds the frustum from the setters above, so callers get a camera whose
        // corners and planes are already current.
        RwFrameSyncDirtyList();
        return camera;
    }
    static void Destroy(RwCamera* camera) {
        // The frame is detached before either is destroyed; destroying the camera leaves its frame
        // alive, as the failed-updates test shows.
        RwFrame* frame = RwCameraGetFrame(camera);
        RwCameraSetFrame(camera, nullptr);
        RwFrameDestroy(frame);
        RwCameraDestroy(camera);
    }
};

void ExpectNear(const RwV3d& actual, const RwV3d& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(Cameras, ANewCameraHasTheDefaults) {
    RwCamera* camera = RwCameraCreate();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->object.object.type, rwCAMERA);
    EXPECT_EQ(RwCameraGetProjection(camera), rwPERSPECTIVE);
    EXPECT_EQ(RwCameraGetNearClipPlane(camera), 0.05f);
    EXPECT_EQ(RwCameraGetFarClipPlane(camera), 10.0f);
    EXPECT_EQ(RwCameraGetFogDistance(camera), 5.0f);
    EXPECT_EQ(RwCameraGetViewWindow(camera)->x, 1.0f);
    EXPECT_EQ(RwCameraGetViewWindow(camera)->y, 1.0f);
    EXPECT_EQ(camera->recipViewWindow.x, 1.0f);
    EXPECT_EQ(RwCameraGetViewOffset(camera)->x, 0.0f);
    EXPECT_EQ(RwCameraGetFrame(camera), nullptr);
    EXPECT_EQ(RwCameraGetRaster(camera), nullptr);
    EXPECT_EQ(RwCameraGetZRaster(camera), nullptr);
    EXPECT_EQ(camera->viewMatrix.flags, 0u);
    // Depth 0..1 less a ten-thousandth at each end, over 1/near .. 1/far.
    const double lo = 0.0001, hi = 0.9999, n = 1 / 0.05, f = 1 / 10.0;
    // Worked: near 0.05 and far 10 give n = 20 and f = 0.1, so zScale = 0.9998 / -19.9 ≈ -0.05024
    // and zShift ≈ (1 + 20.1 x 0.05024) / 2 ≈ 1.00492; 1/z = 20 then maps to depth 0.0001 and 1/z
    // = 0.1 to 0.9999.
    EXPECT_NEAR(camera->zScale, (hi - lo) / (f - n), 1e-6);
    EXPECT_NEAR(camera->zShift, (hi + lo - (n + f) * ((hi - lo) / (f - n))) * 0.5, 1e-5);
    RwCameraSetProjection(camera, rwPARALLEL);
    // A parallel camera scales z itself rather than its reciprocal: 0.9998 / 9.95 ≈ 0.1005.
    EXPECT_NEAR(camera->zScale, (hi - lo) / (10.0 - 0.05), 1e-6);

    // Setters on a camera without a frame mark nothing.
    RwCameraSetNearClipPlane(camera, 0.5f);
    EXPECT_EQ(RwCameraGetNearClipPlane(camera), 0.5f);
    // An empty dirty list links back to its own head.
    EXPECT_EQ(RwEngineInstance->dirtyFrameList.next, &RwEngineInstance->dirtyFrameList);
    // An unknown projection is refused with E_RW_BADPARAM and leaves the previous projection in
    // place.
    EXPECT_EQ(RwCameraSetProjection(camera, static_cast<RwCameraProjection>(3)), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_BADPARAM);
    EXPECT_EQ(RwCameraGetProjection(camera), rwPARALLEL);
    RwCameraDestroy(camera);
}

TEST_F(Cameras, SettersOnAFramedCameraQueueItsFrame) {
    RwCamera* camera = Looking(rwPERSPECTIVE);
    RwFrame* frame = RwCameraGetFrame(camera);
    const RwV2d window = {2.0f, 0.5f};
    RwCameraSetViewWindow(camera, &window);
    // The 2 x 0.5 window stores its reciprocals, 0.5 and 2.
    EXPECT_EQ(camera->recipViewWindow.x, 0.5f);
    EXPECT_EQ(camera->recipViewWindow.y, 2.0f);
    EXPECT_NE(RwFrameIsHierarchyDirty(frame), 0u);
    RwFrameSyncDirtyList();
    // Near 1 along +x puts corner 0 at x 6, half the 0.5 height above y 2 gives 2.5, and half the
    // width 2 along right, which is -z, gives z -2.
    ExpectNear(camera->frustumCorners[0], {6, 2.5f, -2}, 1e-6f);  // the frustum followed the window
    Destroy(camera);
}

struct Frustum {
    RwV3d corners[8];
    RwPlane planes[6];
    RwBBox box;
    RwMatrix view;  // right, up, at, pos
};

// The components of the perspective frustum's 45-degree side normals.
const float kR = 1.0f / std::sqrt(2.0f);

TEST_F(Cameras, ViewMatricesFrustaAndBoxesForBothProjections) {
    struct Row {
        RwCameraProjection projection;
        Frustum expected;
    };
    // For the perspective row, far 9 from x 5 puts the far corners at x 14, and the 1 x 1 window
    // spreads them 9 either side of y 2 and z 0, giving y 11 or -7 and z 9 or -9. The parallel far
    // corners keep the near window's y 1..3 and z -1..1. Planes run far, near, then the four
    // sides, each distance measured along its normal, e.g. far (1, 0, 0) at 14.
    const Row rows[] = {
        {rwPERSPECTIVE,
         {{{6, 3, -1}, {6, 3, 1}, {6, 1, 1}, {6, 1, -1}, {14, 11, -9}, {14, 11, 9}, {14, -7, 9}, {14, -7, -9}},
          {{{1, 0, 0}, 14},
           {{-1, 0, 0}, -6},
           {{-kR, 0, kR}, -5 * kR},
           {{-kR, kR, 0}, -3 * kR},
           {{-kR, 0, -kR}, -5 * kR},
           {{-kR, -kR, 0}, -7 * kR}},
          {{14, 11, 9}, {6, -7, -9}},
          {{0.5f, 0.5f, 1}, 0, {0, -0.5f, 0}, 0, {0.5f, 0, 0}, 0, {-2.5f, -1.5f, -5}, 0}}},
        {rwPARALLEL,
         {{{6, 3, -1}, {6, 3, 1}, {6, 1, 1}, {6, 1, -1}, {14, 3, -1}, {14, 3, 1}, {14, 1, 1}, {14, 1, -1}},
          {{{1, 0, 0}, 14}, {{-1, 0, 0}, -6}, {{0, 0, 1}, 1}, {{0, 1, 0}, 3}, {{0, 0, -1}, 1}, {{0, -1, 0}, -1}},
          {{14, 3, 1}, {6, 1, -1}},
          {{0, 0, 1}, 0, {0, -0.5f, 0}, 0, {0.5f, 0, 0}, 0, {0.5f, 1.5f, -5}, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.projection == rwPERSPECTIVE ? "perspective" : "parallel");
        RwCamera* camera = Looking(row.projection);
        const Frustum& e = row.expected;
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(::testing::Message() << "corner " << i);
            ExpectNear(camera->frustumCorners[i], e.corners[i], 1e-5f);
        }
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(::testing::Message() << "plane " << i);
            const RwFrustumPlane& plane = camera->frustumPlanes[i];
            // Normals are normalised with the table's inverse square root (about 12 bits).
            ExpectNear(plane.plane.normal, e.planes[i].normal, 2e-4f);
            EXPECT_NEAR(plane.plane.distance, e.planes[i].distance, 2e-3f);
            // Selectors follow the sign (that of a zero component, which may be -0, picks
            // either corner to the same effect).
            const RwV3d& n = e.planes[i].normal;
            if (n.x != 0) {
                EXPECT_EQ(plane.closestX, n.x < 0 ? 0 : 1);
            }
            if (n.y != 0) {
                EXPECT_EQ(plane.closestY, n.y < 0 ? 0 : 1);
            }
            if (n.z != 0) {
                EXPECT_EQ(plane.closestZ, n.z < 0 ? 0 : 1);
            }
        }
        ExpectNear(camera->frustumBoundBox.sup, e.box.sup, 1e-5f);
        ExpectNear(camera->frustumBoundBox.inf, e.box.inf, 1e-5f);
        const RwMatrix& view = camera->viewMatrix;
        ExpectNear(view.right, e.view.right, 1e-6f);
        ExpectNear(view.up, e.view.up, 1e-6f);
        ExpectNear(view.at, e.view.at, 1e-6f);
        ExpectNear(view.pos, e.view.pos, 1e-6f);
        // The view matrix must not carry the identity marker, since it is not the identity here.
        EXPECT_EQ(view.flags & rwMATRIXINTERNALIDENTITY, 0u);
        // Corner 0 lands on the screen's origin, the view's centre on (0.5, 0.5).
        RwV3d screen;
        // The perspective row divides x by z to get the projected position; the parallel row uses
        // x as it stands.
        RwV3dTransformPoint(&screen, &camera->frustumCorners[0], &view);
        EXPECT_NEAR(screen.x / (row.projection == rwPERSPECTIVE ? screen.z : 1.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(screen.y, 0.0f, 1e-6f);
        Destroy(camera);
    }
}

TEST_F(Cameras, AViewOffsetShiftsTheFarCorners) {
    RwCamera* camera = RwCameraCreate();
    RwFrame* frame = RwFrameCreate();
    RwCameraSetFrame(camera, frame);
    const RwV2d offset = {0.5f, 0.25f};
    RwCameraSetViewOffset(camera, &offset);
    RwCameraSetNearClipPlane(camera, 1.0f);
    RwCameraSetFarClipPlane(camera, 9.0f);
    RwFrameSyncDirtyList();
    // The frustum's apex moves to -0.5 right + 0.25 up; the near window stays where it was.
    ExpectNear(camera->frustumCorners[0], {1, 1, 1}, 1e-6f);
    // From the moved apex (-0.5, 0.25, 0) through near corner (1, 1, 1) the direction is (1.5,
    // 0.75, 1), reaching (13, 7, 9) at far 9; corner 6 goes through (-1, -1, 1) with direction
    // (-0.5, -1.25, 1).
    ExpectNear(camera->frustumCorners[4], {-0.5f + 9 * 1.5f, 0.25f + 9 * 0.75f, 9}, 1e-5f);
    ExpectNear(camera->frustumCorners[6], {-0.5f + 9 * -0.5f, 0.25f + 9 * -1.25f, 9}, 1e-5f);
    Destroy(camera);
}

TEST_F(Cameras, SphereTestsOnTheBoundaries) {
    struct Row {
        const char* why;
        RwCameraProjection projection;
        RwReal far;
        RwV3d centre;
        RwReal radius;
        RwFrustumTestResult expected;
    };
    // The camera sits at x = 5 looking along +x, near 1: parallel, the box x 6..(5 + far),
    // y 1..3, z -1..1; perspective, the apex (5, 2, 0) with the sides at 45 degrees. With a
    // depth of 2 or 8 the parallel side normals come out of the table exactly.
    const Row rows[] = {
        {"parallel: well inside", rwPARALLEL, 9, {10, 2, 0}, 0.5f, rwSPHEREINSIDE},
        {"parallel: touching a side from outside", rwPARALLEL, 9, {10, 2, 1.5f}, 0.5f, rwSPHEREBOUNDARY},
        {"parallel: just clear of a side", rwPARALLEL, 9, {10, 2, 1.5f}, 0.49f, rwSPHEREOUTSIDE},
        {"parallel: touching the far plane from outside", rwPARALLEL, 9, {14.5f, 2, 0}, 0.5f, rwSPHEREBOUNDARY},
        {"parallel: beyond the near plane", rwPARALLEL, 9, {5, 2, 0}, 0.5f, rwSPHEREOUTSIDE},
        {"parallel: touching every plane from inside", rwPARALLEL, 3, {7, 2, 0}, 1, rwSPHEREINSIDE},
        {"parallel: a little larger than that", rwPARALLEL, 3, {7, 2, 0}, 1.01f, rwSPHEREBOUNDARY},
        {"perspective: well inside", rwPERSPECTIVE, 9, {10, 2, 0}, 1, rwSPHEREINSIDE},
        {"perspective: touching the far plane from outside", rwPERSPECTIVE, 9, {15, 2, 0}, 1, rwSPHEREBOUNDARY},
        {"perspective: just clear of the far plane", rwPERSPECTIVE, 9, {15, 2, 0}, 0.99f, rwSPHEREOUTSIDE},
        {"perspective: touching the near plane from outside", rwPERSPECTIVE, 9, {5.5f, 2, 0}, 0.5f,
         rwSPHEREBOUNDARY},
        {"perspective: centred on a side", rwPERSPECTIVE, 9, {10, 2, 5}, 1, rwSPHEREBOUNDARY},
        {"perspective: clear of a side", rwPERSPECTIVE, 9, {10, 2, 7}, 1, rwSPHEREOUTSIDE},
        {"perspective: behind the camera", rwPERSPECTIVE, 9, {0, 2, 0}, 1, rwSPHEREOUTSIDE},
    };
    // The rows pin where the result flips. A sphere touching a plane from outside (centre z 1.5,
    // radius 0.5 against the side z = 1) is boundary, and 0.01 smaller is outside. One touching
    // every plane from inside (far 3 makes a 2-wide box round (7, 2, 0)) stays inside. Centre (10,
    // 2, 7) lies 2 / √2 ≈ 1.41 from the side z = 5, beyond radius 1.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        RwCamera* camera = Looking(row.projection);
        RwCameraSetFarClipPlane(camera, row.far);
        // The frame is synced again so the test runs against planes rebuilt for the new far
        // distance.
        RwFrameSyncDirtyList();
        const RwSphere sphere = {row.centre, row.radius};
        EXPECT_EQ(RwCameraFrustumTestSphere(camera, &sphere), row.expected);
        Destroy(camera);
    }
}

TEST_F(Cameras, PixelRaysThroughTheCornersAndTheCentre) {
    RwCamera* camera = Looking(rwPERSPECTIVE);
    RwLine line = {{7, 7, 7}, {7, 7, 7}};
    const RwV2d origin = {0, 0};
    EXPECT_EQ(RwCameraCalcPixelRay(camera, &line, &origin), nullptr) << "no frame buffer";
    EXPECT_EQ(TakeError().errorCode, E_RW_NULLP);
    EXPECT_EQ(line.start.x, 7.0f) << "the line is left alone";

    RwRaster* buffer = RwRasterCreate(640, 480, 0, rwRASTERTYPECAMERA);
    ASSERT_NE(buffer, nullptr);
    RwCameraSetRaster(camera, buffer);
    struct Row {
        RwV2d pixel;
        RwV3d start, end;
    };
    // Pixel (0, 0) passes through corner 0 and (640, 480) through corner 2. For (160, 360), a
    // quarter across and three quarters down, the start has y = 3 - 0.75 x 2 = 1.5 and z = -1 +
    // 0.25 x 2 = -0.5 on the near plane, and the end has y = 11 - 0.75 x 18 = -2.5 and z = -9 +
    // 0.25 x 18 = -4.5 on the far plane.
    const Row rows[] = {
        {{0, 0}, {6, 3, -1}, {14, 11, -9}},       {{640, 0}, {6, 3, 1}, {14, 11, 9}},
        {{640, 480}, {6, 1, 1}, {14, -7, 9}},     {{0, 480}, {6, 1, -1}, {14, -7, -9}},
        {{320, 240}, {6, 2, 0}, {14, 2, 0}},      {{160, 360}, {6, 1.5f, -0.5f}, {14, -2.5f, -4.5f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.pixel.x << ", " << row.pixel.y);
        ASSERT_EQ(RwCameraCalcPixelRay(camera, &line, &row.pixel), &line);
        ExpectNear(line.start, row.start, 1e-5f);
        ExpectNear(line.end, row.end, 1e-5f);
    }
    // The raster is detached before it is destroyed so the camera keeps no pointer to a freed
    // raster.
    RwCameraSetRaster(camera, nullptr);
    RwRasterDestroy(buffer);
    Destroy(camera);
}

TEST_F(Cameras, AClearBeginEndShowCycleRunsAndRetiresTheArenaFrame) {
    RwCamera* camera = Looking(rwPERSPECTIVE);
    RwRaster* buffer = RwRasterCreate(320, 240, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(320, 240, 0, rwRASTERTYPEZBUFFER);
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(depth, nullptr);
    RwCameraSetRaster(camera, buffer);
    RwCameraSetZRaster(camera, depth);

    // Frame 1: an arena entry is made and drawn, filling the arena with another.
    RwResEntry* first = nullptr;
    RwResEntry* second = nullptr;
    ASSERT_NE(RwResourcesAllocateEntry(camera, &first, 1500, nullptr), nullptr);
    ASSERT_NE(RwResourcesAllocateEntry(camera, &second, 1500, nullptr), nullptr);

    // The camera moved since its last sync: the begin update brings its frustum along.
    RwFrameTranslate(RwCameraGetFrame(camera), Ptr({0, 10, 0}), rwCOMBINEPOSTCONCAT);
    const RwRGBA colour = {10, 20, 30, 40};
    ASSERT_EQ(RwCameraClear(camera, &colour, rwCAMERACLEARIMAGE | rwCAMERACLEARZ), camera);
    // Colour A R G B; z clears the stencil of the D24S8 depth too.
    ASSERT_EQ(plat::D3d9CallCount("IDirect3DDevice9::Clear"), 1u);
    // Worked: {10, 20, 30, 40} packs alpha first as 0x28, then 0x0A, 0x14, 0x1E.
    EXPECT_EQ(LastArgs("IDirect3DDevice9::Clear"), "0, 7, " + std::to_string(0x280A141Eu) + ", 1, 0");
    ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
    EXPECT_EQ(RwEngineInstance->curCamera, camera);
    EXPECT_EQ(plat::D3d9CallCount("IDirect3DDevice9::BeginScene"), 1u);
    // Corner 0 was at y 3 and the 10 upward translation moves it to 13, showing that the begin
    // update synced the moved frame.
    EXPECT_EQ(camera->frustumCorners[0].y, 13.0f);
    ASSERT_EQ(RwCameraEndUpdate(camera), camera);
    EXPECT_EQ(RwEngineInstance->curCamera, nullptr);
    ASSERT_EQ(RwCameraShowRaster(camera, reinterpret_cast<void*>(0x1234), 1), camera);
    EXPECT_EQ(plat::D3d9CallCount("IDirect3DDevice9::EndScene"), 1u);
    EXPECT_EQ(plat::D3d9CallCount("IDirect3DDevice9::Present"), 1u);

    // Frame 2: the first entry is drawn again; room for a third comes from the second, which
    // belongs to the retired frame, so nothing of this frame is evicted.
    RwResourcesUseResEntry(first);
    RwResEntry* third = nullptr;
    // A third 1500-byte entry does not fit beside the other two, so one must be reclaimed; the one
    // used only in the retired frame goes.
    ASSERT_NE(RwResourcesAllocateEntry(camera, &third, 1500, nullptr), nullptr);
    // The allocator tells the owner its entry is gone by clearing the owner's pointer.
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(RwResourcesGetEvictedThisFrame(), 0u);
    // Only the surviving entries are freed, since the second was already reclaimed.
    RwResourcesFreeEntry(first);
    RwResourcesFreeEntry(third);

    RwCameraSetRaster(camera, nullptr);
    RwCameraSetZRaster(camera, nullptr);
    RwRasterDestroy(depth);
    RwRasterDestroy(buffer);
    Destroy(camera);
}

TEST_F(Cameras, FailedUpdatesAndShows) {
    RwCamera* camera = Looking(rwPERSPECTIVE);
    EXPECT_EQ(RwCameraBeginUpdate(camera), nullptr) << "nothing to render into";
    EXPECT_EQ(RwEngineInstance->curCamera, nullptr) << "the current camera is as it was";
    EXPECT_EQ(RwCameraShowRaster(camera, nullptr, 0), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NULLP);

    RwRaster* buffer = RwRasterCreate(32, 32, 0, rwRASTERTYPECAMERA);
    RwCameraSetRaster(camera, buffer);
    ShowWindow(m_window, SW_MINIMIZE);  // a minimised window draws nothing
    EXPECT_EQ(RwCameraBeginUpdate(camera), nullptr);
    EXPECT_EQ(RwEngineInstance->curCamera, nullptr);
    ShowWindow(m_window, SW_RESTORE);
    ASSERT_EQ(RwCameraBeginUpdate(camera), camera);
    // The end-update standard function is swapped for one that always fails, then put back so
    // later calls and teardown use the real one.
    const RwStandardFunc end = RwEngineInstance->stdFunc[rwSTANDARDCAMERAENDUPDATE];
    // A lambda without captures converts to the plain function pointer the table holds.
    RwEngineInstance->stdFunc[rwSTANDARDCAMERAENDUPDATE] = [](void*, void*, RwInt32) -> RwBool { return FALSE; };
    EXPECT_EQ(RwCameraEndUpdate(camera), nullptr);
    EXPECT_EQ(RwEngineInstance->curCamera, camera) << "still current after a failed end";
    RwEngineInstance->stdFunc[rwSTANDARDCAMERAENDUPDATE] = end;

    // Destroying the current camera leaves no current camera behind.
    RwCameraSetRaster(camera, nullptr);
    RwRasterDestroy(buffer);
    RwFrame* frame = RwCameraGetFrame(camera);
    RwCameraDestroy(camera);
    EXPECT_EQ(RwEngineInstance->curCamera, nullptr);
    EXPECT_EQ(frame->objectList.next, &frame->objectList) << "the frame no longer lists the camera";
    RwFrameDestroy(frame);
}

// --- camera streams

RwCamera* ReadCamera(std::vector<RwUInt8>& bytes) {
    // Reads the bytes back through RwCameraStreamRead, with rwID_CAMERA as the expected chunk id.
    return test::ReadChunk<RwCamera>(bytes, rwID_CAMERA, RwCameraStreamRead);
}

// Gives every streamed field, the tag included, a value unlike its default, then checks that the
// bytes written match the size the camera reports.
std::vector<RwUInt8> SampleCamera() {
    RwCamera* camera = RwCameraCreate();
    const RwV2d window = {0.75f, 0.5f};
    const RwV2d offset = {0.125f, -0.25f};
    RwCameraSetViewWindow(camera, &window);
    RwCameraSetViewOffset(camera, &offset);
    RwCameraSetNearClipPlane(camera, 0.5f);
    RwCameraSetFarClipPlane(camera, 400.0f);
    RwCameraSetFogDistance(camera, 300.0f);
    RwCameraSetProjection(camera, rwPARALLEL);
    Tag(camera) = 99;
    std::vector<RwUInt8> bytes = test::WrittenBytes([&](RwStream* s) { EXPECT_EQ(RwCameraStreamWrite(camera, s), camera); });
    EXPECT_EQ(bytes.size(), RwCameraStreamGetSize(camera));
    RwCameraDestroy(camera);
    return bytes;
}

// Offsets in the sample: chunk header, struct header (length at 16), the 32-byte struct at 24.
constexpr size_t kStruct = 24;

TEST_F(Cameras, TheCameraChunkRoundTrips) {
    std::vector<RwUInt8> bytes = SampleCamera();
    RwCamera* camera = ReadCamera(bytes);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(RwCameraGetViewWindow(camera)->x, 0.75f);
    // The 0.5-high window reads back with a reciprocal of 2, so the reciprocals are recomputed on
    // read rather than left at their defaults.
    EXPECT_EQ(camera->recipViewWindow.y, 2.0f);
    EXPECT_EQ(RwCameraGetViewOffset(camera)->y, -0.25f);
    EXPECT_EQ(RwCameraGetNearClipPlane(camera), 0.5f);
    EXPECT_EQ(RwCameraGetFarClipPlane(camera), 400.0f);
    EXPECT_EQ(RwCameraGetFogDistance(camera), 300.0f);
    EXPECT_EQ(RwCameraGetProjection(camera), rwPARALLEL);
    // The tag comes back only through the plugin's stream callbacks, so 99 here proves the
    // extension chunk was read.
    EXPECT_EQ(Tag(camera), 99);
    RwCameraDestroy(camera);
}

TEST_F(Cameras, CameraStructsOfTheWrongLengthAndBadCameras) {
    const std::vector<RwUInt8> good = SampleCamera();
    struct Row {
        const char* why;
        std::function<void(std::vector<RwUInt8>&)> spoil;
        bool reads;
    };
    const Row rows[] = {
        {"a short struct is refused",
         [](std::vector<RwUInt8>& b) {
             // The length word at 16 and the bytes change together, so the chunk stays well formed
             // apart from the length under test.
             test::PutWord(b, 16, 28);
             b.erase(b.begin() + kStruct + 28, b.begin() + kStruct + 32);
         },
         false},
        {"a long struct is read to 32 bytes and the rest skipped",
         [](std::vector<RwUInt8>& b) {
             test::PutWord(b, 16, 40);
             // Eight filler bytes follow the 32-byte struct, and the reader must step over them to
             // reach the extension.
             b.insert(b.begin() + kStruct + 32, 8, 0xEE);
         },
         true},
        {"an unknown projection", [](std::vector<RwUInt8>& b) { test::PutWord(b, kStruct + 28, 3); }, false},
        {"a failing extension", [](std::vector<RwUInt8>& b) { test::PutWord(b, b.size() - 4, 0xFFFFFFFFu); }, false},
        {"the stream ends inside the struct", [](std::vector<RwUInt8>& b) { b.resize(kStruct + 20); }, false},
        {"a struct of the wrong version",
         [](std::vector<RwUInt8>& b) { test::PutWord(b, 20, RwChunkStampEncode(0x38000, 1)); }, false},
    };
    // Each row spoils a fresh copy of the good bytes: struct offset 28 holds the projection,
    // offset 20 the struct's version stamp, and the stream's last word is overwritten to make the
    // tag extension fail.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::vector<RwUInt8> bytes = good;
        row.spoil(bytes);
        RwCamera* camera = ReadCamera(bytes);
        EXPECT_EQ(camera != nullptr, row.reads);
        if (camera != nullptr) {
            EXPECT_EQ(RwCameraGetFogDistance(camera), 300.0f);
            EXPECT_EQ(Tag(camera), 99) << "the extension after the skipped bytes was found";
            RwCameraDestroy(camera);
        }
        // A failed read must leave no camera alive.
        EXPECT_EQ(CameraTag::live, 0);
        // Each row's error, if any, is taken so it does not carry into the next row or into
        // teardown.
        TakeError();
    }
}

}  // namespace
