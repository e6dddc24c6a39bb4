// A world frame of 200 lit grid atomics (8 x 8 vertices each) under a directional and an ambient
// light on the recording device: the driver's frame, drawing from its records through its caches,
// beside a naive frame that frees every atomic's record and forgets the device caches before it
// draws it. The device calls of a frame are counted; both frames are checked to draw the same.
#include <benchmark/benchmark.h>

#include <plat/D3d9Test.h>

#include <vector>

#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwResources.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpClump.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RpWorldRender.h"
#include "tests/bench/Smoke.h"
#include "tests/support/StartedEngine.h"
#include "tools/clumpwriter/ModelFixtures.h"

namespace {

// Each of these atomics should be drawn with one indexed draw call. RunFrames checks for exactly
// this many DrawIndexedPrimitive calls after warm-up.
constexpr RwInt32 kAtomics = 200;
// Vertices on each side of an atomic's grid, so each atomic has 8 x 8 = 64 vertices.
constexpr RwInt32 kSide = 8;

// Freeing the geometry's resource entry and resetting the state and transform caches before the
// default callback leaves it no record or cached device state to reuse. Every atomic pays the full
// cost again in every frame.
RpAtomic* ForgetAndRender(RpAtomic* atomic) {
    if (atomic->geometry->repEntry != nullptr) RwResourcesFreeEntry(atomic->geometry->repEntry);
    RwD3D9ResetStateCaches();
    RwD3D9ResetTransformCache();
    return RpAtomicDefaultRenderCallBack(atomic);
}

struct Scene {
    test::StartedEngine engine{RpWorldPluginAttach, 0x300000};
    RpWorld* world = nullptr;
    RpClump* clump = nullptr;
    RwCamera* camera = nullptr;
    RwFrame* cameraFrame = nullptr;
    RwRaster* raster = nullptr;
    RpLight* lights[2] = {nullptr, nullptr};
    RwFrame* lightFrame = nullptr;

    // With naive set, every atomic's render callback becomes ForgetAndRender; otherwise both
    // scenes are built the same way. If the engine did not start, or the world or clump could not
    // be made, construction stops early. The camera then stays null, so ok() is false and the
    // destructor skips what was never made.
    explicit Scene(bool naive) {
        if (!engine.ok) return;
        plat::D3d9ResetTestControls();
        RwBBox box = {{1000.0f, 1000.0f, 1000.0f}, {-1000.0f, -1000.0f, -1000.0f}};
        world = RpWorldCreate(&box);
        clump = clumpwriter::MakeGridClump(kAtomics, kSide);
        if (world == nullptr || clump == nullptr) return;
        // The atomics side by side in rows of 20, lit.
        RwInt32 i = 0;
        // Each atomic gets its own frame under the clump's frame, 9 units from its neighbours. For
        // example, index 0 sits at (-90, -45), index 19 at (81, -45) and index 199 at (81, 36).
        // The index travels through data because the callback is a captureless lambda.
        RpClumpForAllAtomics(clump, [](RpAtomic* atomic, void* data) {
            RwInt32& index = *static_cast<RwInt32*>(data);
            atomic->geometry->flags |= rpGEOMETRYLIGHT;
            RwFrame* frame = RwFrameCreate();
            const RwV3d at = {static_cast<RwReal>(index % 20) * 9.0f - 90.0f, static_cast<RwReal>(index / 20) * 9.0f - 45.0f,
                              0.0f};
            RwFrameTranslate(frame, &at, rwCOMBINEREPLACE);
            RwFrameAddChild(RpClumpGetFrame(atomic->clump), frame);
            RpAtomicSetFrame(atomic, frame);
            ++index;
            return atomic;
        }, &i);
        if (naive) {
            RpClumpForAllAtomics(clump, [](RpAtomic* atomic, void*) {
                atomic->renderCallBack = ForgetAndRender;
                return atomic;
            }, nullptr);
        }
        RpWorldAddClump(world, clump);
        lights[0] = RpLightCreate(rpLIGHTAMBIENT);
        lights[1] = RpLightCreate(rpLIGHTDIRECTIONAL);
        lightFrame = RwFrameCreate();
        const RwV3d xAxis = {1.0f, 0.0f, 0.0f};
        RwMatrixRotate(RwFrameGetMatrix(lightFrame), &xAxis, 150.0f, rwCOMBINEREPLACE);  // shining in, slanted
        RwFrameUpdateObjects(lightFrame);
        RpLightSetFrame(lights[1], lightFrame);
        for (RpLight* light : lights) RpWorldAddLight(world, light);
        camera = RwCameraCreate();
        cameraFrame = RwFrameCreate();
        raster = RwRasterCreate(1024, 768, 0, rwRASTERTYPECAMERA);
        RwCameraSetFrame(camera, cameraFrame);
        RwCameraSetRaster(camera, raster);
        RwCameraSetFarClipPlane(camera, 1000.0f);
        const RwV3d back = {0.0f, 0.0f, -150.0f};
        RwFrameTranslate(cameraFrame, &back, rwCOMBINEREPLACE);
        RpWorldAddCamera(world, camera);
    }
    // Camera, lights and clump are removed from the world before anything is destroyed. The camera
    // also drops its raster and frame before those are destroyed.
    ~Scene() {
        if (world != nullptr) {
            if (camera != nullptr) RpWorldRemoveCamera(world, camera);
            for (RpLight* light : lights) {
                if (light != nullptr) RpWorldRemoveLight(world, light);
            }
            if (clump != nullptr) RpWorldRemoveClump(world, clump);
        }
        if (camera != nullptr) {
            RwCameraSetRaster(camera, nullptr);
            RwCameraSetFrame(camera, nullptr);
            RwCameraDestroy(camera);
            RwFrameDestroy(cameraFrame);
            RwRasterDestroy(raster);
        }
        for (RpLight* light : lights) {
            if (light == nullptr) continue;
            RpLightSetFrame(light, nullptr);
            RpLightDestroy(light);
        }
        if (lightFrame != nullptr) RwFrameDestroy(lightFrame);
        if (clump != nullptr) RpClumpDestroy(clump);
        if (world != nullptr) RpWorldDestroy(world);
        plat::D3d9ResetTestControls();
    }
    // The camera is made last in the constructor, so its presence means the whole scene was built.
    bool ok() const { return camera != nullptr; }
    // One frame; the device calls it made.
    size_t Frame() {
        // Clearing the recorded calls first makes the returned count cover this frame alone.
        plat::D3d9ClearCalls();
        // If the camera cannot begin an update, nothing is drawn and the frame counts zero calls.
        if (RwCameraBeginUpdate(camera) == nullptr) return 0;
        RpWorldRender(world);
        RwCameraEndUpdate(camera);
        RwCameraShowRaster(camera, nullptr, 0);
        return plat::D3d9Calls().size();
    }
};

void RunFrames(benchmark::State& state, bool naive) {
    Scene scene(naive);
    if (!scene.ok()) {
        state.SkipWithError("no scene");
        return;
    }
    scene.Frame();
    scene.Frame();  // the first frames instance and settle the lights
    // After warm-up, the last frame must have drawn kAtomics times (200) in either variant, which
    // shows both frames draw the same. Otherwise the benchmark is skipped rather than timing a
    // partial scene.
    if (plat::D3d9CallCount("DrawIndexedPrimitive") != static_cast<size_t>(kAtomics)) {
        state.SkipWithError("not every atomic was drawn");
        return;
    }
    size_t calls = 0;
    // Device calls are summed over the iterations and averaged into the "calls" counter, giving
    // calls per frame for each variant.
    for (auto _ : state) calls += scene.Frame();
    state.counters["calls"] =
        benchmark::Counter(static_cast<double>(calls) / static_cast<double>(state.iterations()));
}

void CachedFrame(benchmark::State& state) { RunFrames(state, false); }
void NaiveFrame(benchmark::State& state) { RunFrames(state, true); }

}  // namespace

// Both variants run the iteration count bench::Iterations returns for 200, timed in wall-clock
// milliseconds.
BENCHMARK(CachedFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::Iterations(200));
BENCHMARK(NaiveFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::Iterations(200));
