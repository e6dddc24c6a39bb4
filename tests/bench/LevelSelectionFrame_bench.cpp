// One frame (update, then the 2D pass) of the level-selection screen over a list of 20 levels,
// on the recording device: at rest in the middle of the list, and while the rows glide (a new
// glide, down then up, starts each time the last one ends). Beside it a naive screen that runs
// the same update but builds every sprite (icons, padlocks, title) again each frame, measures and
// places every text again and sends its pass through the driver's cache bypass. Before timing,
// one frame of each from the same state is checked to send the same immediate-mode batches
// (vertices, matrices, flags) and the same draws. The device calls of a frame are counted. Last,
// the whole title-screen frame (the interface and its four cel-shaded figures) in frames per
// second on the GL back end over SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunLevelSelection.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/toolkit2d/Rt2d.h"
#include "game/input/CWNProfile.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIManager.h"
#include "gui/CGUISprite.h"
#include "gui/screens/CGUILevelSelection.h"
#include "gui/screens/CGUITitleScreen.h"
#include "present/CCamera.h"
#include "tests/bench/Smoke.h"
#include "tests/platform/d3d9/D3d9Fixture.h"
#include "tests/support/GuiRedraw.h"
#include "tests/support/MenuScreenFixture.h"
#include "tests/support/ModelTree.h"

namespace {

constexpr float kDt = 1.0f / 64.0f;
constexpr int kLevels = 20;
constexpr int kRestIndex = 10;  // every one of the nine rows holds a level

// The menu fixture outside GoogleTest: 20 levels, a profile with five unlocked (the rest show
// padlocks) and best times on the first three, the Level Selection state; or, on GL, the title.
class Host : public testsupport::MenuScreenTest {
public:
    explicit Host(bool gl) : m_bGl(gl) {
        if (gl) {
            m_window = d3d9test::OpenGlWindow(1024, 768);
        }
        SetUp();
        if (gl && Ready()) {
            // The figures are cel-shaded when the shader is there as the application starts.
            testsupport::InstallCelShader(m_directory / "data");
            RestartWithout({});
        }
        if (!Ready() || gl) {
            return;
        }
        SaveLevels(kLevels);
        CWNProfile* profile = GiveProfile();
        for (uint32_t i = 0; i < 3; ++i) profile->SetBestTime(i, 65.0f + 30.0f * i);
        Enter(CStateWoolrunLevelSelection::GetInstance());
        Screen()->UpdateRows();
        Screen()->UpdateBestTimes();
        while (Screen()->GetSelected() < kRestIndex) Screen()->MoveDown();
        Settle();
    }
    ~Host() override {
        RwD3D9SetCacheBypass(FALSE);
        TearDown();
        if (m_bGl) {
            d3d9test::CloseGlWindow();
        }
    }
    void TestBody() override {}

    bool Ready() const { return m_pApplication != nullptr && !HasFailure(); }
    bool Listed() const { return Ready() && Screen()->GetLevelCount() == kLevels; }
    static CGUILevelSelection* Screen() { return CGUILevelSelection::GetInstance(); }
    CWoolrun* Application() const { return m_pApplication; }
    void Step(int count) { GuiTest::Step(count, kDt); }

    void Settle() {
        Screen()->Update(0.3f);
        Screen()->Update(0.0f);
    }

    // The input a frame starts from: while gliding, a new glide as soon as the last one ends,
    // down and up in turn so the list stays full.
    void Advance(bool glide) {
        CGUILevelSelection* screen = Screen();
        const CLSItem* selected = screen->GetRow(CGUILevelSelection::kSelectedRow);
        if (!glide || selected == nullptr || selected->IsAnimating()) {
            return;
        }
        m_bDown ? screen->SelectNext() : screen->SelectPrevious();
        m_bDown = !m_bDown;
    }

    template <class Draw>
    void Pass(Draw draw) {
        test::InterfacePass(m_pApplication, draw);
    }

private:
    bool m_bGl;
    bool m_bDown = true;
};

// The frame as built: the screen's update and render.
void BuiltFrame(Host& host, bool glide) {
    host.Advance(glide);
    CGUILevelSelection* screen = Host::Screen();
    screen->Update(kDt);
    host.Pass([screen] { screen->Render(); });
}

// The texts in the order the screen draws them: each row's line, then the frame's texts.
std::vector<const CGUIFont*> SourceTexts(const CGUILevelSelection* screen) {
    std::vector<const CGUIFont*> texts;
    for (int32_t r = 0; r < CGUILevelSelection::kRows; ++r) {
        if (const CLSItem* row = screen->GetRow(r)) texts.push_back(row->GetTextLine());
    }
    for (const CGUIComponent* child : screen->GetChildren()) {
        if (const CGUIFont* text = dynamic_cast<const CGUIFont*>(child)) texts.push_back(text);
    }
    return texts;
}

// The naive peer draws what the screen shows, building the rows again each frame.
class NaiveScreen {
public:
    // The texts are made while the toolkit's device rectangle is the screen's 1024 x 768, as the
    // screen makes its own (a 2D pass leaves the camera's unit rectangle behind).
    NaiveScreen() {
        const size_t count = SourceTexts(Host::Screen()).size();
        for (size_t i = 0; i < count; ++i) {
            m_texts.push_back(new CGUIFont());
            m_texts.back()->Initialise(kGUIFontName);
        }
    }
    ~NaiveScreen() {
        for (CGUIFont* font : m_texts) delete font;
    }

    void Update(float dt) {
        CGUILevelSelection* screen = Host::Screen();
        screen->Update(dt);
        // Every text composed, measured and placed again, whether it changed or not.
        const std::vector<const CGUIFont*> sources = SourceTexts(screen);
        m_used = std::min(sources.size(), m_texts.size());
        for (size_t i = 0; i < m_used; ++i) {
            test::RetakeText(m_texts[i], sources[i]);
        }
    }

    void Render() {
        const CGUILevelSelection* screen = Host::Screen();
        size_t text = 0;
        for (int32_t r = 0; r < CGUILevelSelection::kRows; ++r) {
            const CLSItem* row = screen->GetRow(r);
            if (row == nullptr) continue;
            test::DrawRebuilt(row->GetIcon());
            RenderText(text++);
            test::DrawRebuilt(row->GetPadlock());
        }
        for (const CGUIComponent* child : screen->GetChildren()) {
            if (const CGUISprite* sprite = dynamic_cast<const CGUISprite*>(child)) {
                test::DrawRebuilt(sprite);
            } else if (dynamic_cast<const CGUIFont*>(child) != nullptr) {
                RenderText(text++);
            }
        }
        test::DrawRebuilt(screen->GetTitle());
    }

private:
    void RenderText(size_t i) {
        if (i >= m_used) return;
        m_texts[i]->Render();
    }

    std::vector<CGUIFont*> m_texts;  // one per text of the screen, in drawing order
    size_t m_used = 0;
};

// The naive pass goes past every cache of the driver.
void NaivePass(Host& host, NaiveScreen& naive) {
    RwD3D9SetCacheBypass(TRUE);
    host.Pass([&naive] { naive.Render(); });
    RwD3D9SetCacheBypass(FALSE);
}

void NaiveFrame(Host& host, NaiveScreen& naive, bool glide) {
    host.Advance(glide);
    naive.Update(kDt);
    NaivePass(host, naive);
}

struct Check {
    bool same = false;
    std::string why;
};

// One frame of each from the same state (mid-glide when gliding) sends the same batches.
Check CheckEqual(Host& host, NaiveScreen& naive, bool glide) {
    Check check;
    CGUILevelSelection* screen = Host::Screen();
    for (int i = 0; i < 4; ++i) BuiltFrame(host, glide);
    naive.Update(0.0f);  // the texts of the state just reached; nothing moves at dt 0
    if (glide && !screen->GetRow(CGUILevelSelection::kSelectedRow)->IsAnimating()) {
        check.why = "not gliding when checked";
        return check;
    }
    check.same = test::SamePasses([&host, screen] { host.Pass([screen] { screen->Render(); }); },
                                  [&host, &naive] { NaivePass(host, naive); }, &check.why);
    return check;
}

void Run(benchmark::State& state, bool naiveRun, bool glide) {
    Host host(false);
    if (!host.Listed()) {
        state.SkipWithError("the 20 levels were not listed");
        return;
    }
    NaiveScreen naive;
    const Check check = CheckEqual(host, naive, glide);
    if (!check.same) {
        state.SkipWithError(("the naive screen draws otherwise: " + check.why).c_str());
        return;
    }
    size_t calls = 0;
    for (auto _ : state) {
        plat::D3d9ClearCalls();
        naiveRun ? NaiveFrame(host, naive, glide) : BuiltFrame(host, glide);
        calls += plat::D3d9Calls().size();
    }
    state.counters["device_calls"] =
        benchmark::Counter(static_cast<double>(calls) / static_cast<double>(state.iterations()));
}

void LevelSelectionRestBuilt(benchmark::State& state) { Run(state, false, false); }
void LevelSelectionRestNaive(benchmark::State& state) { Run(state, true, false); }
void LevelSelectionGlideBuilt(benchmark::State& state) { Run(state, false, true); }
void LevelSelectionGlideNaive(benchmark::State& state) { Run(state, true, true); }

// The whole application frame on GL with the title screen current and its curtain open: the
// frames per second it allows.
void TitleScreenFrameGl(benchmark::State& state) {
    Host host(true);
    if (!host.Ready()) {
        state.SkipWithError("no GL context, or the application did not start");
        return;
    }
    CWoolrun* application = host.Application();
    application->GetStateMachine()->ChangeState(CStateWoolrunMainMenu::GetInstance());
    CGUIManager* gui = application->GetGUIManager();
    if (gui->GetCurrentFrame() != CGUITitleScreen::GetInstance()) gui->SetCurrentFrame(CGUITitleScreen::GetInstance());
    for (int i = 0; i < 128 && (gui->IsCurtainHeld() || gui->IsCurtainOpening()); ++i) host.Step(1);
    if (gui->GetGUIModel(3) == nullptr) {
        state.SkipWithError("the title's figures were not loaded");
        return;
    }
    for (auto _ : state) {
        gui->Update(kDt);
        application->Render();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(LevelSelectionRestBuilt)->Unit(benchmark::kMicrosecond)->Iterations(bench::Iterations(2000));
BENCHMARK(LevelSelectionRestNaive)->Unit(benchmark::kMicrosecond)->Iterations(bench::Iterations(2000));
BENCHMARK(LevelSelectionGlideBuilt)->Unit(benchmark::kMicrosecond)->Iterations(bench::Iterations(2000));
BENCHMARK(LevelSelectionGlideNaive)->Unit(benchmark::kMicrosecond)->Iterations(bench::Iterations(2000));
BENCHMARK(TitleScreenFrameGl)->Unit(benchmark::kMillisecond)->Iterations(bench::Iterations(100))->UseRealTime();

}  // namespace
