// The driver's render-state cache beside its peer, straight to the device: a frame of 1,000 draws,
// each setting a pipeline's 12 render states, 4 texture-stage states and 3 sampler states for one
// of 10 materials that share most of their values. Through the cache each draw sets, flushes and
// draws; the peer calls the device for every state. On the recording back end and on GL (llvmpipe
// over SDL's offscreen driver). Before anything is timed both paths must leave the device in the
// same states; the state calls of a frame (counted on the recording back end's trace) are
// reported as a counter. Last, both frames on GL in one run, in turns (the order swapped every
// turn), each waited for with glFinish: the median of each and their ratio, which neither the
// order of the runs nor the machine's load between them can tilt.
#include <benchmark/benchmark.h>

#include <d3d9.h>
#include <plat/D3d9Test.h>
#include <plat/Test.h>
#include <windows.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/RwEngine.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "tests/platform/d3d9/D3d9Fixture.h"

namespace {

constexpr int kDraws = 1000;
constexpr int kMaterials = 10;

struct RenderValue {
    D3DRENDERSTATETYPE state;
    DWORD value;
};
struct StageValue {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
};
struct SamplerValue {
    DWORD sampler;
    D3DSAMPLERSTATETYPE type;
    DWORD value;
};

// What a pipeline sets before each draw. Materials 7-9 blend (no z-write, an alpha reference),
// odd ones cull nothing and select the diffuse colour; everything else is the same for all.
struct Material {
    RenderValue render[12];
    StageValue stage[4];
    SamplerValue sampler[3];
};

Material MakeMaterial(int m) {
    const DWORD blend = m >= 7 ? TRUE : FALSE;
    return Material{
        {{D3DRS_ZENABLE, TRUE},
         {D3DRS_ZWRITEENABLE, blend ? 0u : 1u},
         {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
         {D3DRS_ALPHABLENDENABLE, blend},
         {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
         {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
         {D3DRS_ALPHATESTENABLE, FALSE},
         {D3DRS_ALPHAREF, blend ? 128u : 0u},
         {D3DRS_CULLMODE, m % 2 == 0 ? D3DCULL_CW : D3DCULL_NONE},
         {D3DRS_LIGHTING, FALSE},
         {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
         {D3DRS_FOGENABLE, FALSE}},
        {{0, D3DTSS_COLOROP, m % 2 == 0 ? DWORD(D3DTOP_MODULATE) : DWORD(D3DTOP_SELECTARG2)},
         {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
         {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
         {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2}},
        {{0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR}, {0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}, {0, D3DSAMP_MIPFILTER, 0}},
    };
}

struct Vertex {  // XYZRHW | DIFFUSE
    float x, y, z, rhw;
    DWORD colour;
};

Material g_materials[kMaterials];
Vertex g_triangle[3] = {{10, 10, 0.5f, 1, 0xFF808080u}, {20, 10, 0.5f, 1, 0xFF808080u}, {10, 20, 0.5f, 1, 0xFF808080u}};

IDirect3DDevice9* Device() { return RwD3D9GetCurrentD3DDevice(); }

void Draw(IDirect3DDevice9* device) {
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, g_triangle, sizeof(Vertex));
}

void CachedFrame() {
    IDirect3DDevice9* device = Device();
    device->BeginScene();
    for (int i = 0; i < kDraws; ++i) {
        const Material& m = g_materials[i % kMaterials];
        for (const RenderValue& r : m.render) RwD3D9SetRenderState(r.state, r.value);
        for (const StageValue& s : m.stage) RwD3D9SetTextureStageState(s.stage, s.type, s.value);
        for (const SamplerValue& s : m.sampler) RwD3D9SetSamplerState(s.sampler, s.type, s.value);
        RwD3D9RenderStateFlush();
        Draw(device);
    }
    device->EndScene();
}

void DirectFrame() {
    IDirect3DDevice9* device = Device();
    device->BeginScene();
    for (int i = 0; i < kDraws; ++i) {
        const Material& m = g_materials[i % kMaterials];
        for (const RenderValue& r : m.render) device->SetRenderState(r.state, r.value);
        for (const StageValue& s : m.stage) device->SetTextureStageState(s.stage, s.type, s.value);
        for (const SamplerValue& s : m.sampler) device->SetSamplerState(s.sampler, s.type, s.value);
        Draw(device);
    }
    device->EndScene();
}

// Every state the frames touch, as the device holds it.
std::string DeviceStates() {
    IDirect3DDevice9* device = Device();
    std::string states;
    for (const Material& m : g_materials) {
        for (const RenderValue& r : m.render) {
            DWORD v = 0;
            device->GetRenderState(r.state, &v);
            states += std::to_string(v) + ",";
        }
        for (const StageValue& s : m.stage) {
            DWORD v = 0;
            device->GetTextureStageState(s.stage, s.type, &v);
            states += std::to_string(v) + ",";
        }
        for (const SamplerValue& s : m.sampler) {
            DWORD v = 0;
            device->GetSamplerState(s.sampler, s.type, &v);
            states += std::to_string(v) + ",";
        }
    }
    return states;
}

// The engine started on a back end ("record" or "gl"), started again when the back end changes.
class Engine {
public:
    bool On(const char* backend) {
        if (backend_ == backend) return started_;
        Stop();
        backend_ = backend;
        plat::D3d9ResetTestControls();
        plat::SelectD3d9Backend(backend);
        if (backend_ == "gl") {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        }
        window_ = d3d9test::OpenWindow(backend_ == "gl" ? "sdl2" : "headless", 256, 256);
        RwEngineOpenParams params = {&window_};
        started_ = window_ != nullptr && RwEngineInit(nullptr, 0, 0) && RwEngineOpen(&params) && RwEngineStart();
        if (started_) RwD3D9SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        return started_;
    }
    void Stop() {
        if (backend_.empty()) return;
        if (RwEngineInstance->engineStatus == rwENGINESTATUSSTARTED) RwEngineStop();
        if (RwEngineInstance->engineStatus == rwENGINESTATUSOPENED) RwEngineClose();
        if (RwEngineInstance->engineStatus == rwENGINESTATUSINITED) RwEngineTerm();
        if (window_ != nullptr) DestroyWindow(window_);
        window_ = nullptr;
        started_ = false;
        backend_.clear();
    }
    ~Engine() { Stop(); }

private:
    std::string backend_;
    HWND window_ = nullptr;
    bool started_ = false;
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

// The render, stage and sampler state calls of the trace (the draws are the same on both paths).
size_t StateCalls() {
    return plat::D3d9CallCount("SetRenderState") + plat::D3d9CallCount("SetTextureStageState") +
           plat::D3d9CallCount("SetSamplerState");
}

// Both paths from a fresh start leave the device alike; the device calls of a frame of each.
bool Check(const char* backend, double* cachedCalls, double* directCalls) {
    static bool checked[2] = {false, false};
    static double calls[2] = {0, 0};
    const int which = std::string(backend) == "gl" ? 1 : 0;
    if (which == 1 && !checked[0] && !Check("record", cachedCalls, directCalls)) return false;
    for (int m = 0; m < kMaterials; ++m) g_materials[m] = MakeMaterial(m);
    if (!TheEngine().On(backend)) return false;
    if (!checked[which]) {
        plat::D3d9ClearCalls();
        CachedFrame();
        const size_t cachedCount = StateCalls();
        const std::string cached = DeviceStates();
        RwD3D9RenderStateSetDefaults();  // the start's states again, on the device and in the cache
        plat::D3d9ClearCalls();
        DirectFrame();
        const size_t directCount = StateCalls();
        if (cached != DeviceStates()) {
            std::fprintf(stderr, "the cached and direct frames leave the device in other states\n");
            return false;
        }
        RwD3D9RenderStateSetDefaults();
        // GL compiles a program for each new state key on first use: not part of a frame.
        for (int i = 0; i < 2; ++i) {
            CachedFrame();
            DirectFrame();
        }
        RwD3D9RenderStateSetDefaults();
        plat::D3d9ClearCalls();
        // The trace counts on the recording back end only; the cache sends the same on any.
        if (which == 0) {
            calls[0] = double(cachedCount);
            calls[1] = double(directCount);
        }
        checked[which] = true;
    }
    *cachedCalls = calls[0];
    *directCalls = calls[1];
    return true;
}

void Run(benchmark::State& state, const char* backend, bool cached) {
    double cachedCalls = 0, directCalls = 0;
    if (!Check(backend, &cachedCalls, &directCalls)) {
        state.SkipWithError("the frames differ or the device did not start");
        return;
    }
    for (auto _ : state) {
        cached ? CachedFrame() : DirectFrame();
        state.PauseTiming();
        plat::D3d9ClearCalls();
        state.ResumeTiming();
    }
    // Leave the cache knowing what the device holds for the next run.
    RwD3D9RenderStateSetDefaults();
    state.counters["state_calls"] = cached ? cachedCalls : directCalls;
    state.counters["draws"] = benchmark::Counter(double(kDraws) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RecordThroughCache(benchmark::State& state) { Run(state, "record", true); }
void BM_RecordStraightToDevice(benchmark::State& state) { Run(state, "record", false); }
void BM_GlThroughCache(benchmark::State& state) { Run(state, "gl", true); }
void BM_GlStraightToDevice(benchmark::State& state) { Run(state, "gl", false); }

double Median(std::vector<double>* values) {
    if (values->empty()) return 0.0;
    std::nth_element(values->begin(), values->begin() + long(values->size() / 2), values->end());
    return (*values)[values->size() / 2];
}

void BM_GlCachedBesideDirect(benchmark::State& state) {
    double cachedCalls = 0, directCalls = 0;
    if (!Check("gl", &cachedCalls, &directCalls)) {
        state.SkipWithError("the frames differ or the device did not start");
        return;
    }
    auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));  // of the device's context
    if (finish == nullptr) {
        state.SkipWithError("no glFinish");
        return;
    }
    std::vector<double> times[2];  // cached, direct
    auto timed = [&](bool cached) {
        const auto start = std::chrono::steady_clock::now();
        cached ? CachedFrame() : DirectFrame();
        finish();
        times[cached ? 0 : 1].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    bool cachedFirst = true;
    for (auto _ : state) {
        timed(cachedFirst);
        timed(!cachedFirst);
        cachedFirst = !cachedFirst;
    }
    RwD3D9RenderStateSetDefaults();
    const double cached = Median(&times[0]), direct = Median(&times[1]);
    state.counters["cached_ms"] = cached;
    state.counters["direct_ms"] = direct;
    state.counters["cached_over_direct"] = direct > 0.0 ? cached / direct : 0.0;
}

BENCHMARK(BM_RecordThroughCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordStraightToDevice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlThroughCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlStraightToDevice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlCachedBesideDirect)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
