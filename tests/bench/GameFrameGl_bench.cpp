// Whole frames of the game on GL (llvmpipe over SDL's offscreen driver) at 1024 x 768, from a copy
// of the data tree the build wrote: the title screen, the level selection over the pack, and every
// level of the pack as the editor start ("--Mtb0 LEVEL") shows it, without the interface. Each
// frame is the screen's update, CWoolrun::Render and a glFinish, so llvmpipe's rasterising is
// paid inside the frame it belongs to.
//
// One untimed frame of each screen is counted first: the GL draws and triangles it sends (through
// the back end's function table) and the fragments that passed the depth test (a raw
// GL_SAMPLES_PASSED query around the frame), given in screens (1.0: every pixel of 1024 x 768
// once). Beside each screen a raw GL 3.3 peer draws the same counts: as many draws, as many
// triangles, as many fragments passing, through one plain program, every state set again before
// every draw, into its own frame buffer shown the way the device shows its back buffer. The peer's
// own count of passed fragments is reported too, so a reader sees that it matched.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <d3d9.h>
#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/AppEvents.h"
#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunLevelEditorDoz2.h"
#include "app/states/CStateWoolrunLevelSelection.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "d3d9/core/Device.h"
#include "d3d9/gl/GlDevice.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "game/common/CStateMachine.h"
#include "game/input/CWNProfile.h"
#include "game/level/CLevel.h"
#include "gui/CGUIManager.h"
#include "gui/screens/CGUILevelSelection.h"
#include "gui/screens/CGUITitleScreen.h"
#include "tests/bench/Smoke.h"
#include "tests/bench/RawGlProgram.h"
#include "tests/platform/d3d9/D3d9Fixture.h"
#include "tests/support/LevelFixture.h"

namespace {

namespace glb = plat::d3d9::gl;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr double kScreen = double(kWidth) * double(kHeight);
constexpr float kDt = 1.0f / 64.0f;
const std::filesystem::path kBuiltData = std::filesystem::path(WOOLRUN_BUILD_DIR) / "data";

// Untimed frames before the count and the timing: GL makes its programs, llvmpipe its shader
// variants, on first use. A smoke run only needs to see the frame work.
int WarmUpFrames() { return bench::Iterations(20) == 1 ? 2 : 20; }

// ---- the counts of one frame

struct Counts {
    double draws = 0;
    double triangles = 0;
    double samples = 0;  // fragments that passed the depth test
};

Counts g_counting;
PFNGLDRAWARRAYSPROC g_drawArrays = nullptr;
PFNGLDRAWELEMENTSBASEVERTEXPROC g_drawElements = nullptr;

double Triangles(GLenum mode, GLsizei count) {
    switch (mode) {
        case GL_TRIANGLES: return double(count / 3);
        case GL_TRIANGLE_STRIP:
        case GL_TRIANGLE_FAN: return double(std::max(0, count - 2));
        default: return 0.0;
    }
}

void APIENTRY CountedDrawArrays(GLenum mode, GLint first, GLsizei count) {
    g_counting.draws += 1;
    g_counting.triangles += Triangles(mode, count);
    g_drawArrays(mode, first, count);
}

void APIENTRY CountedDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint base) {
    g_counting.draws += 1;
    g_counting.triangles += Triangles(mode, count);
    g_drawElements(mode, count, type, indices, base);
}

// The GL entry points the layer's table does not hold.
struct Queries {
    PFNGLGENQUERIESPROC gen = nullptr;
    PFNGLBEGINQUERYPROC begin = nullptr;
    PFNGLENDQUERYPROC end = nullptr;
    PFNGLGETQUERYOBJECTUI64VPROC result = nullptr;
    GLuint query = 0;
    SDL_GLContext context = nullptr;  // the query is an object of this context

    bool Load() {
        if (query != 0 && context == SDL_GL_GetCurrentContext()) return true;
        context = SDL_GL_GetCurrentContext();
        query = 0;
        gen = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
        begin = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
        end = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
        result = reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(SDL_GL_GetProcAddress("glGetQueryObjectui64v"));
        if (gen == nullptr || begin == nullptr || end == nullptr || result == nullptr) return false;
        gen(1, &query);
        return query != 0;
    }
};
Queries g_queries;

glb::GlDevice* Gl() {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    plat::d3d9::DeviceCore* core = device != nullptr ? plat::d3d9::DeviceOf(device) : nullptr;
    if (core == nullptr || core->native == nullptr || std::string(plat::D3d9BackendName()) != "gl") return nullptr;
    return &glb::Gl(*core);
}

// `frame` once, its GL draws and triangles counted through the function table and its passed
// fragments through the query.
template <class Frame>
bool CountFrame(Frame frame, Counts* counts) {
    glb::GlDevice* g = Gl();
    if (g == nullptr || !g_queries.Load()) return false;
    g_counting = Counts{};
    g_drawArrays = g->gl.DrawArrays;
    g_drawElements = g->gl.DrawElementsBaseVertex;
    g->gl.DrawArrays = CountedDrawArrays;
    g->gl.DrawElementsBaseVertex = CountedDrawElements;
    g_queries.begin(GL_SAMPLES_PASSED, g_queries.query);
    frame();
    g_queries.end(GL_SAMPLES_PASSED);
    g->gl.DrawArrays = g_drawArrays;
    g->gl.DrawElementsBaseVertex = g_drawElements;
    GLuint64 samples = 0;
    g_queries.result(g_queries.query, GL_QUERY_RESULT, &samples);
    g_counting.samples = double(samples);
    *counts = g_counting;
    return counts->draws > 0 && counts->samples > 0;
}

// ---- the game

// The application over a copy of the built tree, on GL at 1024 x 768.
class Host : public testsupport::LevelTest {
public:
    Host() {
        m_window = d3d9test::OpenGlWindow(kWidth, kHeight);
        SetUp();
    }
    ~Host() override {
        CWoolrun::SetInterfaceHidden(false);
        TearDown();
        d3d9test::CloseGlWindow();
    }
    void TestBody() override {}

    bool Ready() const { return m_window != nullptr && m_pApplication != nullptr && !HasFailure() && Gl() != nullptr; }
    CWoolrun* Application() const { return m_pApplication; }

    // The application state's step and the interface's, as the game's frame runs them: the main
    // menu frees the level the intro left behind its held curtain, which the menus would
    // otherwise draw.
    void GuiSteps(int count) {
        for (int i = 0; i < count; ++i) {
            m_pApplication->GetStateMachine()->Update();
            m_pApplication->GetGUIManager()->Update(kDt);
        }
    }
    // The curtain of the screen just asked for, open: a screen asked for closes the curtain over
    // the last one first, and a frame timed then would time the curtain.
    bool OpenCurtain() {
        CGUIManager* gui = m_pApplication->GetGUIManager();
        auto moving = [gui] { return gui->IsCurtainClosing() || gui->IsCurtainHeld() || gui->IsCurtainOpening(); };
        for (int i = 0; i < 512 && moving(); ++i) GuiSteps(1);
        return !moving();
    }

    // As the shell starts the editor: "--Mtb0", then the level's file name.
    bool EditLevel(const std::string& file) {
        AppHandleCommandLine("--Mtb0");
        AppHandleCommandLine(file.c_str());
        return m_pApplication->GetLevel() != nullptr &&
               m_pApplication->GetStateMachine()->IsInState<CStateWoolrunLevelEditorDoz2>();
    }

protected:
    // The game as it ships: the built tree alone.
    void PrepareDataFolder() override {
        std::filesystem::remove_all(m_directory / "data");  // the test tree's links, not what they link to
        std::error_code error;
        std::filesystem::copy(kBuiltData, m_directory / "data", std::filesystem::copy_options::recursive, error);
    }
};

Host* g_host = nullptr;
bool g_hostShowsLevels = false;

// The host for menus or for levels: made again when it showed the other kind, since a level left
// behind stays in the world the menus draw, and the menus leave the level camera in their view.
Host* TheHost(bool levels) {
    if (g_host != nullptr && g_hostShowsLevels != levels) {
        delete g_host;
        g_host = nullptr;
    }
    if (g_host == nullptr) g_host = new Host();
    g_hostShowsLevels = levels;
    return g_host;
}

struct Screen {
    std::string name;       // "title", "level_selection" or the level's file name
    Counts counts;
    bool counted = false;
};
std::map<std::string, Screen> g_screens;

// A level of the pack, as against the two menu screens.
bool IsLevel(const std::string& name) { return name != "title" && name != "level_selection"; }

// Brings the host to the screen; the frame to time through `frame`. False with the reason.
bool Prepare(const std::string& name, Host** host, std::string* why) {
    const bool level = IsLevel(name);
    Host* h = TheHost(level);
    *host = h;
    if (!h->Ready()) {
        *why = "no GL context, or the application did not start over " + kBuiltData.string();
        return false;
    }
    CWoolrun* application = h->Application();
    CGUIManager* gui = application->GetGUIManager();
    if (level) {
        if (!h->EditLevel(name)) {
            *why = "the editor did not start on " + name;
            return false;
        }
        CWoolrun::SetInterfaceHidden(true);
        return true;
    }
    CWoolrun::SetInterfaceHidden(false);
    // Every menu comes after the title, as in the game: the intro's level is gone by then.
    application->GetStateMachine()->ChangeState(CStateWoolrunMainMenu::GetInstance());
    if (gui->GetCurrentFrame() != CGUITitleScreen::GetInstance()) gui->SetCurrentFrame(CGUITitleScreen::GetInstance());
    if (!h->OpenCurtain() || gui->GetGUIModel(3) == nullptr || !application->GetLevel()->IsReleased()) {
        *why = "the title screen did not open with its figures and without the intro's level";
        return false;
    }
    if (name == "title") return true;
    if (application->GetProfile() == nullptr) {
        CWNProfile* profile = new CWNProfile();
        profile->Initialise();
        profile->SetName("Bench");
        application->SetProfile(profile);
    }
    application->GetStateMachine()->ChangeState(CStateWoolrunLevelSelection::GetInstance());
    CGUILevelSelection* screen = CGUILevelSelection::GetInstance();
    screen->UpdateRows();
    if (!h->OpenCurtain() || screen->GetLevelCount() == 0) {
        *why = "the level selection did not open on the pack";
        return false;
    }
    return true;
}

// One frame of the screen the host shows: its update, the render, and GL done with it.
void GameFrame(Host* host, bool level) {
    CWoolrun* application = host->Application();
    if (level) {
        application->GetLevel()->Update(kDt);
    } else {
        application->GetGUIManager()->Update(kDt);
    }
    application->Render();
    Gl()->gl.Finish();
}

void Report(benchmark::State& state, const Counts& c) {
    state.counters["draws"] = c.draws;
    state.counters["triangles"] = c.triangles;
    state.counters["depth_passed_screens"] = c.samples / kScreen;
}

// Brings the host to the screen, warms it up and counts one of its frames into g_screens. The
// host, or null after telling the benchmark why.
Host* CountScreen(benchmark::State& state, const std::string& name) {
    Host* host = nullptr;
    std::string why;
    if (!Prepare(name, &host, &why)) {
        state.SkipWithError(why.c_str());
        return nullptr;
    }
    const bool level = IsLevel(name);
    for (int i = 0; i < WarmUpFrames(); ++i) GameFrame(host, level);
    Screen& screen = g_screens[name];
    if (!CountFrame([&] { GameFrame(host, level); }, &screen.counts)) {
        state.SkipWithError("the frame drew nothing, or nothing passed the depth test");
        return nullptr;
    }
    screen.counted = true;
    return host;
}

void GameRun(benchmark::State& state, const std::string& name) {
    Host* host = CountScreen(state, name);
    if (host == nullptr) return;
    const Screen& screen = g_screens[name];
    const bool level = IsLevel(name);
    for (auto _ : state) GameFrame(host, level);
    Report(state, screen.counts);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// ---- the raw GL peer

struct PeerVertex {
    float x, y, z;
    uint32_t colour;
};

// Bands across the whole width, each draw one band of its share of the rows, cut into its share
// of the triangles; bands run down the screen and start again at the top one layer nearer, so
// every fragment of every band passes the depth test: the same draws, triangles and passed
// fragments as the frame counted.
class Peer {
public:
    bool Build(const Counts& counts, std::string* why);
    void Frame();
    ~Peer();

private:
    struct Draw {
        GLsizei indices;
        GLint baseVertex;
        size_t firstIndex;
        float tint;
    };
    GLuint m_program = 0, m_vao = 0, m_vbo = 0, m_ibo = 0, m_fbo = 0, m_colour = 0, m_depth = 0;
    GLint m_tint = -1;
    std::vector<Draw> m_draws;
};

bool Peer::Build(const Counts& counts, std::string* why) {
    glb::GlDevice* g = Gl();
    glb::Functions& gl = g->gl;
    const int draws = int(counts.draws);
    const long triangles = long(counts.triangles);
    const long rows = std::max(long(draws), long(counts.samples / kWidth + 0.5));
    std::vector<PeerVertex> vertices;
    std::vector<uint16_t> indices;
    long rowAt = 0;
    int layer = 0;
    for (int d = 0; d < draws; ++d) {
        // Shares spread evenly, the remainders to the first draws.
        const long share = triangles / draws + (d < triangles % draws ? 1 : 0);
        long height = rows / draws + (d < rows % draws ? 1 : 0);
        height = std::min(height, long(kHeight));
        if (rowAt + height > kHeight) {
            rowAt = 0;
            ++layer;
        }
        const float z = 0.95f - 0.0005f * float(layer);
        const float top = 1.0f - 2.0f * float(rowAt) / kHeight, bottom = 1.0f - 2.0f * float(rowAt + height) / kHeight;
        rowAt += height;
        const long quads = share / 2;
        Draw draw{0, GLint(vertices.size()), indices.size() * sizeof(uint16_t), float(d % 7) / 7.0f};
        const uint32_t colour = 0xFF000000u | uint32_t(d * 53 % 256) << 16 | uint32_t(d * 97 % 256) << 8 | 0x80u;
        for (long q = 0; q <= quads; ++q) {
            const float x = -1.0f + 2.0f * float(q) / float(std::max(1L, quads));
            vertices.push_back({x, top, z, colour});
            vertices.push_back({x, bottom, z, colour});
        }
        for (long q = 0; q < quads; ++q) {
            const uint16_t a = uint16_t(2 * q), b = uint16_t(a + 1), c = uint16_t(a + 2), e = uint16_t(a + 3);
            indices.insert(indices.end(), {a, b, c, c, b, e});
        }
        if (share % 2 == 1) indices.insert(indices.end(), {0, 0, 0});  // no area: no fragments
        draw.indices = GLsizei(indices.size() * sizeof(uint16_t) - draw.firstIndex) / GLsizei(sizeof(uint16_t));
        if (2 * quads + 1 > 65535) {
            *why = "a draw of the peer holds more vertices than 16-bit indices reach";
            return false;
        }
        m_draws.push_back(draw);
    }

    const char* vs =
        "#version 330 core\n"
        "layout(location = 0) in vec3 position; layout(location = 1) in vec4 colour;\n"
        "uniform float uTint; out vec4 shade;\n"
        "void main() { shade = vec4(colour.rgb * (0.5 + 0.5 * uTint), colour.a); gl_Position = vec4(position, 1.0); }\n";
    const char* fs = "#version 330 core\nin vec4 shade; out vec4 result;\nvoid main() { result = shade; }\n";
    m_program = bench::LinkRawGlProgram(gl, vs, fs);
    if (m_program == 0) {
        *why = "the peer's program did not link";
        return false;
    }
    m_tint = gl.GetUniformLocation(m_program, "uTint");
    gl.GenVertexArrays(1, &m_vao);
    gl.BindVertexArray(m_vao);
    gl.GenBuffers(1, &m_vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, m_vbo);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(PeerVertex)), vertices.data(), GL_STATIC_DRAW);
    gl.GenBuffers(1, &m_ibo);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ibo);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
    // Its own colour and depth, as the device's back buffer and depth surface (the colour in the
    // window's layout, as the device keeps its back buffer).
    gl.GenTextures(1, &m_colour);
    gl.BindTexture(GL_TEXTURE_2D, m_colour);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.GenTextures(1, &m_depth);
    gl.BindTexture(GL_TEXTURE_2D, m_depth);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kWidth, kHeight, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
    gl.GenFramebuffers(1, &m_fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour, 0);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, m_depth, 0);
    const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The device's view of GL state is stale now.
    gl.BindVertexArray(g->vao);
    gl.BindFramebuffer(GL_FRAMEBUFFER, g->fbo);
    g->shadow = glb::Shadow();
    if (!complete) *why = "the peer's frame buffer is incomplete";
    return complete;
}

void Peer::Frame() {
    glb::GlDevice* g = Gl();
    glb::Functions& gl = g->gl;
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    gl.Viewport(0, 0, kWidth, kHeight);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    gl.ClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (const Draw& d : m_draws) {
        // No state kept from one draw to the next.
        gl.UseProgram(m_program);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LESS);
        gl.DepthMask(GL_TRUE);
        gl.Disable(GL_BLEND);
        gl.Disable(GL_CULL_FACE);
        gl.Uniform1f(m_tint, d.tint);
        gl.BindVertexArray(m_vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, m_vbo);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ibo);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(PeerVertex), nullptr);
        gl.VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(PeerVertex), reinterpret_cast<void*>(12));
        gl.EnableVertexAttribArray(0);
        gl.EnableVertexAttribArray(1);
        gl.DrawElementsBaseVertex(GL_TRIANGLES, d.indices, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(d.firstIndex),
                                  d.baseVertex);
    }
    // Shown as the device shows its back buffer: a blit turned over into the window, a swap.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(g->window, &w, &h);
    gl.BlitFramebuffer(0, 0, kWidth, kHeight, 0, h, w, 0, GL_COLOR_BUFFER_BIT, w == kWidth && h == kHeight ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(g->window);
    gl.Finish();
    gl.BindVertexArray(g->vao);
    gl.BindFramebuffer(GL_FRAMEBUFFER, g->fbo);
    g->shadow = glb::Shadow();
}

Peer::~Peer() {
    glb::GlDevice* g = Gl();
    if (g == nullptr) return;
    glb::Functions& gl = g->gl;
    gl.DeleteProgram(m_program);
    gl.DeleteVertexArrays(1, &m_vao);
    gl.DeleteBuffers(1, &m_vbo);
    gl.DeleteBuffers(1, &m_ibo);
    gl.DeleteFramebuffers(1, &m_fbo);
    gl.DeleteTextures(1, &m_colour);
    gl.DeleteTextures(1, &m_depth);
    gl.BindFramebuffer(GL_FRAMEBUFFER, g->fbo);
    g->shadow = glb::Shadow();
}

void PeerRun(benchmark::State& state, const std::string& name) {
    Screen& screen = g_screens[name];
    // Counted by the game's benchmark of the same screen, or here when that one was left out.
    if (!screen.counted && CountScreen(state, name) == nullptr) return;
    if (Gl() == nullptr) {
        state.SkipWithError("no GL device");
        return;
    }
    Peer peer;
    std::string why;
    if (!peer.Build(screen.counts, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (int i = 0; i < WarmUpFrames(); ++i) peer.Frame();
    Counts own;
    if (!CountFrame([&] { peer.Frame(); }, &own)) {
        state.SkipWithError("the peer drew nothing");
        return;
    }
    for (auto _ : state) peer.Frame();
    Report(state, own);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The pack's levels as the build wrote them, in their order.
std::vector<std::string> PackLevels() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kBuiltData / "levels", error)) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() == ".wnl" && file.size() > 3 && std::isdigit(static_cast<unsigned char>(file[0]))) {
            names.push_back(file);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

void NoPack(benchmark::State& state) { state.SkipWithError(("no levels under " + kBuiltData.string()).c_str()); }

// The menus first: they start from a fresh application, before any level was loaded into it.
const bool kRegistered = [] {
    const benchmark::IterationCount frames = bench::Iterations(60);
    std::vector<std::string> screens = {"title", "level_selection"};
    const std::vector<std::string> levels = PackLevels();
    if (levels.empty()) benchmark::RegisterBenchmark("LevelFrameGl/none", NoPack)->Iterations(1);
    screens.insert(screens.end(), levels.begin(), levels.end());
    for (const std::string& name : screens) {
        const std::string shown = name.substr(0, name.find('.'));
        benchmark::RegisterBenchmark(("FrameGl/" + shown).c_str(), [name](benchmark::State& s) { GameRun(s, name); })
            ->Iterations(frames)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("RawGlPeer/" + shown).c_str(), [name](benchmark::State& s) { PeerRun(s, name); })
            ->Iterations(frames)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace
