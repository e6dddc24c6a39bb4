// One frame of play, CLevel::Update and CWoolrun::Render at 1024 x 768, of a 32 x 18 level whose
// four pens have let out 100 sheep, every model cel-shaded, beside the same frame with the
// driver's caches bypassed (every cached set sent, every instance made again each frame). First
// on the recording device, with the device calls of a frame counted, then on GL (llvmpipe,
// offscreen); the render's own time beside the frame's. Before either pair is timed, one frame is
// drawn both ways from the same state and must come out equal: the same draws on the recording
// device, the same pixels on GL.
#include <benchmark/benchmark.h>

#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CWoolrun.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "game/level/CLevel.h"
#include "tests/bench/HundredSheepLevel.h"
#include "tests/bench/Smoke.h"
#include "tests/platform/d3d9/D3d9Fixture.h"
#include "tests/support/ModelTree.h"
#include "tests/support/SimulationHarness.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
const char kName[] = "bench.wnl";

using bench::kWarmUp;

// A level host outside GoogleTest on either device, with the cel shader in its data folder.
class Host : public testsupport::SimulationTest {
public:
    explicit Host(bool gl) : m_gl(gl) {
        if (gl) {
            m_window = d3d9test::OpenGlWindow(1024, 768);
        }
        SetUp();
        testsupport::InstallCelShader(m_directory / "data");
    }
    ~Host() override {
        RwD3D9SetCacheBypass(FALSE);
        TearDown();
        if (m_gl) {
            d3d9test::CloseGlWindow();
        }
    }
    void TestBody() override {}

    bool Ready() const { return m_pApplication != nullptr && !HasFailure(); }
    // The level loaded afresh and played until the sheep are out.
    bool Start() {
        if (!Ready() || !LoadScenario(bench::kHundredSheepLevel, kName)) return false;
        Run(kDt, kWarmUp);
        return Level() != nullptr;
    }
    // One frame; the render's share of it, in seconds, goes to *render.
    void Frame(double* render = nullptr) {
        Level()->Update(kDt);
        const auto start = std::chrono::steady_clock::now();
        m_pApplication->Render();
        if (render != nullptr) *render += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    void Draw() { m_pApplication->Render(); }
    bool Gl() const { return m_gl; }

private:
    bool m_gl;
};

Host* g_host = nullptr;

Host* TheHost(bool gl) {
    if (g_host != nullptr && g_host->Gl() != gl) {
        delete g_host;
        g_host = nullptr;
    }
    if (g_host == nullptr) g_host = new Host(gl);
    return g_host;
}

// The draws of one frame without the base vertex and the start index: the base vertex moves when
// instances are made again, and the HUD's immediate-mode batches go on through their index ring
// from one frame to the next.
std::vector<std::string> DrawList() {
    std::vector<std::string> draws;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        if (call.name == "IDirect3DDevice9::DrawIndexedPrimitive") {
            // type, base vertex, min index, vertices, start index, primitives
            std::vector<std::string> args;
            size_t at = 0;
            for (size_t comma; (comma = call.args.find(", ", at)) != std::string::npos; at = comma + 2) {
                args.push_back(call.args.substr(at, comma - at));
            }
            args.push_back(call.args.substr(at));
            if (args.size() == 6) {
                draws.push_back(args[0] + ", " + args[2] + ", " + args[3] + ", " + args[5]);
            } else {
                draws.push_back(call.args);
            }
        } else if (call.name.find("::Draw") != std::string::npos) {
            draws.push_back(call.name + " " + call.args);
        }
    }
    return draws;
}

// The same state drawn with the caches and without: the same result, or an error.
bool SameBothWays(Host* host, std::string* why) {
    if (!host->Gl()) {
        plat::D3d9ClearCalls();
        host->Draw();
        const std::vector<std::string> cached = DrawList();
        RwD3D9SetCacheBypass(TRUE);
        plat::D3d9ClearCalls();
        host->Draw();
        RwD3D9SetCacheBypass(FALSE);
        const std::vector<std::string> bypassed = DrawList();
        plat::D3d9ClearCalls();
        if (cached.empty() || cached != bypassed) {
            *why = "the draw lists differ (" + std::to_string(cached.size()) + " and " + std::to_string(bypassed.size()) +
                   " draws)";
            return false;
        }
        return true;
    }
    plat::D3d9GlCaptureWindow(true);
    std::vector<uint32_t> pictures[2];
    for (int bypass = 0; bypass < 2; ++bypass) {
        RwD3D9SetCacheBypass(bypass != 0);
        host->Draw();
        int width = 0, height = 0;
        if (!plat::D3d9GlWindowPicture(&pictures[bypass], &width, &height)) *why = "no picture";
    }
    RwD3D9SetCacheBypass(FALSE);
    plat::D3d9GlCaptureWindow(false);
    if (pictures[0].empty() || pictures[0] != pictures[1]) {
        if (why->empty()) *why = "the pictures differ";
        return false;
    }
    return true;
}

void Frames(benchmark::State& state, bool gl, bool bypass) {
    Host* host = TheHost(gl);
    if (!host->Start()) {
        state.SkipWithError("the level did not load");
        return;
    }
    std::string why;
    if (!SameBothWays(host, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    RwD3D9SetCacheBypass(bypass ? TRUE : FALSE);
    // Untimed frames first: GL makes its programs for the states it meets on first use.
    for (int i = 0; i < 30; ++i) host->Frame();
    plat::D3d9ClearCalls();
    double calls = 0.0;
    double render = 0.0;
    for (auto _ : state) {
        host->Frame(&render);
        if (!gl) {
            calls += static_cast<double>(plat::D3d9Calls().size());
            plat::D3d9ClearCalls();
        }
    }
    RwD3D9SetCacheBypass(FALSE);
    // The render alone (the update is the same work either way).
    state.counters["render_ms"] = benchmark::Counter(render * 1000.0, benchmark::Counter::kAvgIterations);
    if (!gl) state.counters["device_calls"] = benchmark::Counter(calls, benchmark::Counter::kAvgIterations);
    if (gl) state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void CelFrameRecord(benchmark::State& state) { Frames(state, false, false); }
void CelFrameRecordBypass(benchmark::State& state) { Frames(state, false, true); }
void CelFrameGl(benchmark::State& state) { Frames(state, true, false); }
void CelFrameGlBypass(benchmark::State& state) { Frames(state, true, true); }

}  // namespace

BENCHMARK(CelFrameRecord)->Iterations(bench::Iterations(300))->Unit(benchmark::kMillisecond);
BENCHMARK(CelFrameRecordBypass)->Iterations(bench::Iterations(300))->Unit(benchmark::kMillisecond);
BENCHMARK(CelFrameGl)->Iterations(bench::Iterations(300))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CelFrameGlBypass)->Iterations(bench::Iterations(300))->Unit(benchmark::kMillisecond)->UseRealTime();
