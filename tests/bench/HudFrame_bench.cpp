// One HUD frame (update, then the 2D pass) over a level of fence 1, gate 2 and ten white sheep
// with three countdowns in the column, while the tool belt eases between two selections, on the
// recording device: the HUD as built, beside a naive HUD that builds every sprite again each frame
// (brush, material, path and shape), measures and places every text again and sends everything
// past the driver's state caches. Before timing, one frame of each from the same state is checked
// to send the same immediate-mode batches (vertices, matrices, flags) and the same draws. The
// device calls of a frame are counted. Last, the HUD's frames per second on the GL back end over
// SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/CWoolrun.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/toolkit2d/Rt2d.h"
#include "game/common/CTimer.h"
#include "game/level/CLevel.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIManager.h"
#include "gui/CGUISprite.h"
#include "gui/CGUIStatIcon.h"
#include "gui/CHUD.h"
#include "present/CCamera.h"
#include "tests/bench/Smoke.h"
#include "tests/platform/d3d9/D3d9Fixture.h"
#include "tests/support/GuiRedraw.h"
#include "tests/support/SimulationHarness.h"

namespace {

constexpr float kDt = 1.0f / 64.0f;
constexpr int kFramesPerSelection = 16;  // the belt turns the other way every quarter second

const char kLevel[] =
    "time: 2:00\n"
    "percent: 75\n"
    "abilities: fence=1 gate=2\n"
    "map:\n"
    "..............\n"
    "SP.......G...N\n"
    "##############\n"
    "##############\n"
    "pen: col=1 row=1 white=10 time=1:00\n";

// A level host outside GoogleTest: the simulation harness's set-up and load, on the recording
// device or on GL.
class Host : public testsupport::SimulationTest {
public:
    explicit Host(bool gl) : m_bGl(gl) {
        if (gl) {
            m_window = d3d9test::OpenGlWindow(1024, 768);
        }
        SetUp();
        if (Ready() && LoadScenario(kLevel, "hud.wnl")) {
            // A third countdown beside the time limit and the pen's, as a TNT fuse adds one.
            m_fuse.reset(new CTimer());
            if (m_fuse->Initialise(kTimerIconTNT)) {
                m_fuse->SetTime(5.0f);
                m_fuse->Start();
                Level()->GetHUD()->AddTimerIcon(m_fuse->GetDisplay());
            }
            Level()->GetTimer()->Start();
        }
    }
    ~Host() override {
        if (m_pApplication != nullptr && Level() != nullptr && Level()->GetHUD() != nullptr && m_fuse != nullptr) {
            Level()->GetHUD()->RemoveTimerIcon(m_fuse->GetDisplay());
        }
        m_fuse.reset();
        TearDown();
        if (m_bGl) {
            d3d9test::CloseGlWindow();
        }
    }
    void TestBody() override {}

    bool Ready() const { return m_pApplication != nullptr && !HasFailure(); }
    CHUD* Hud() const { return Level() != nullptr ? Level()->GetHUD() : nullptr; }

    // The state a frame starts from: the countdowns run, the belt turns now and then.
    void Advance() {
        CAbilityToolBelt* belt = Hud()->GetToolBelt();
        if (m_frame % kFramesPerSelection == 0) {
            (m_frame / kFramesPerSelection) % 2 == 0 ? belt->SelectNext() : belt->SelectPrevious();
        }
        ++m_frame;
        Level()->GetTimer()->Update(kDt);
        m_fuse->Update(kDt);
        if (m_fuse->IsExpired()) m_fuse->SetTime(5.0f);
    }

    template <class Draw>
    void Pass(Draw draw) {
        test::InterfacePass(m_pApplication, draw);
    }

private:
    bool m_bGl;
    std::unique_ptr<CTimer> m_fuse;
    int m_frame = 0;
};

// The frame as built: the HUD's update and render.
void HudFrame(Host& host) {
    host.Advance();
    CHUD* hud = host.Hud();
    hud->Update(kDt);
    host.Pass([hud] { hud->Render(); });
}

// The naive peer draws what the HUD shows, building it all again each frame.
class NaiveHud {
public:
    explicit NaiveHud(CHUD* hud) : m_pHud(hud) {}
    ~NaiveHud() {
        for (CGUIFont* font : m_texts) delete font;
    }

    void Update(float dt) {
        m_pHud->Update(dt);
        // Every text measured and placed again, whether it changed or not.
        const std::vector<CGUIComponent*>& children = m_pHud->GetChildren();
        size_t text = 0;
        for (CGUIComponent* child : children) {
            if (const CGUIFont* source = dynamic_cast<const CGUIFont*>(child)) {
                if (text == m_texts.size()) {
                    m_texts.push_back(new CGUIFont());
                    m_texts.back()->Initialise(kGUIFontName);
                }
                test::RetakeText(m_texts[text++], source);
            }
        }
    }

    void Render() {
        size_t text = 0;
        for (CGUIComponent* child : m_pHud->GetChildren()) {
            RwD3D9ResetStateCaches();
            RwD3D9ResetTransformCache();
            if (const CGUISprite* source = dynamic_cast<const CGUISprite*>(child)) {
                test::DrawRebuilt(source);
            } else if (dynamic_cast<const CGUIFont*>(child) != nullptr && text < m_texts.size()) {
                m_texts[text++]->Render();
            }
        }
    }

private:
    CHUD* m_pHud;
    std::vector<CGUIFont*> m_texts;  // one per text of the HUD, in order
};

void NaiveFrame(Host& host, NaiveHud& naive) {
    host.Advance();
    naive.Update(kDt);
    host.Pass([&naive] { naive.Render(); });
}

// One frame of each from the same state sends the same batches; the device calls of a frame of
// each, after a few frames to settle.
struct Check {
    bool same = false;
    std::string why;
};

Check CheckEqual(Host& host, NaiveHud& naive) {
    Check check;
    CHUD* hud = host.Hud();
    for (int i = 0; i < 4; ++i) HudFrame(host);
    naive.Update(0.0f);  // the texts of the state just reached; nothing eases at dt 0
    check.same = test::SamePasses([&host, hud] { host.Pass([hud] { hud->Render(); }); },
                                  [&host, &naive] { host.Pass([&naive] { naive.Render(); }); }, &check.why);
    return check;
}

void Run(benchmark::State& state, bool naiveRun) {
    Host host(false);
    if (!host.Ready() || host.Hud() == nullptr) {
        state.SkipWithError("the level did not load");
        return;
    }
    NaiveHud naive(host.Hud());
    const Check check = CheckEqual(host, naive);
    if (!check.same) {
        state.SkipWithError(("the naive HUD draws otherwise: " + check.why).c_str());
        return;
    }
    size_t calls = 0;
    for (auto _ : state) {
        plat::D3d9ClearCalls();
        naiveRun ? NaiveFrame(host, naive) : HudFrame(host);
        calls += plat::D3d9Calls().size();
    }
    state.counters["device_calls"] =
        benchmark::Counter(static_cast<double>(calls) / static_cast<double>(state.iterations()));
}

void HudFrameBuilt(benchmark::State& state) { Run(state, false); }
void HudFrameNaive(benchmark::State& state) { Run(state, true); }

// The whole application frame on GL with the HUD current: the frames per second it allows.
void HudFrameGl(benchmark::State& state) {
    Host host(true);
    if (!host.Ready() || host.Hud() == nullptr) {
        state.SkipWithError("no GL context, or the level did not load");
        return;
    }
    CWoolrun* application = CWoolrun::GetInstance();
    application->ShowScreen(host.Hud());
    for (int i = 0; i < 128; ++i) application->GetGUIManager()->Update(kDt);
    for (auto _ : state) {
        host.Advance();
        application->GetGUIManager()->Update(kDt);
        application->Render();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(HudFrameBuilt)->Unit(benchmark::kMicrosecond)->Iterations(bench::Iterations(2000));
BENCHMARK(HudFrameNaive)->Unit(benchmark::kMicrosecond)->Iterations(bench::Iterations(2000));
BENCHMARK(HudFrameGl)->Unit(benchmark::kMillisecond)->Iterations(bench::Iterations(100))->UseRealTime();

}  // namespace
