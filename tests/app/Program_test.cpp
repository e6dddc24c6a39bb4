// The whole program, headless on the virtual clock: the real shell, engine and game start, run
// frames and end on the player's input with exit code 0 and nothing left behind.
#include <gtest/gtest.h>

#include <windows.h>
#include <plat/D3d9Test.h>
#include <plat/Test.h>
#include <xinput.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <signal.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/CWoolrun.h"
#include "app/Framework.h"
#include "engine/core/RwEngine.h"
#include "game/input/CWNProfile.h"
#include "tests/support/ArgbPng.h"
#include "gui/CGUIFont.h"
#include "tests/support/EventRecord.h"
#include "tests/support/GuiFixture.h"
#include "tests/support/HeldFifo.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ModelTree.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/SoundFiles.h"
#include "tools/levelwriter/ChunkedFile.h"
#include "tools/levelwriter/DecorationFileWriter.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        char pattern[] = "/tmp/woolrun-program-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_directory = pattern;
        std::filesystem::current_path(m_directory);
        testsupport::InstallGameSounds(m_directory / "data");  // the game starts only with its music
        testsupport::InstallGuiData(m_directory / "data");     // and its interface's font and pictures
        testsupport::InstallModelTree(m_directory / "data");
        plat::SelectUserBackend("headless");
        plat::ResetUserLayer();
        plat::UseVirtualClock(true);
    }
    void TearDown() override {
        plat::HeadlessEndAfterFrames(0);
        plat::HeadlessEndAtKeyRelease(0);
        plat::ResetUserLayer();
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_directory);
    }

    int Run(const char* commandLine) {
        std::string line = commandLine;
        return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWDEFAULT);
    }

    std::filesystem::path m_previous;
    std::filesystem::path m_directory;
};

TEST_F(Program, RunsFramesAndQuitsWhenEscapeIsReleased) {
    plat::HeadlessKey(30, plat::kUsageEscape, true);
    plat::HeadlessKey(31, plat::kUsageEscape, false);
    plat::HeadlessEndAfterFrames(1000);  // a safety net: Escape must end it long before

    EXPECT_EQ(Run("woolrun"), 0);
    EXPECT_GE(plat::HeadlessFrames(), 30u);
    EXPECT_LT(plat::HeadlessFrames(), 1000u);
    EXPECT_EQ(CWoolrun::PeekInstance(), nullptr);  // the application object was destroyed
    EXPECT_EQ(RwEngineInstance->engineStatus, 0u);  // stopped, closed and terminated
}

TEST_F(Program, ClosingTheWindowEndsWithZeroAndEditorModeComesFromTheCommandLine) {
    plat::HeadlessClose(5);
    EXPECT_EQ(Run("woolrun --Mtb0"), 0);
    EXPECT_EQ(CWoolrun::PeekInstance(), nullptr);
    EXPECT_EQ(RwEngineInstance->engineStatus, 0u);
}

// Ctrl-C in a terminal or a desktop logging out: SIGINT and SIGTERM close the main window as its
// close button does, and the program ends through its own shutdown with exit code 0.
TEST_F(Program, SigintAndSigtermCloseTheWindowAndEndWithZero) {
    std::vector<int> signals = {SIGTERM};
    struct sigaction current = {};
    // A program started in the background by a shell may ignore Ctrl-C from the start: left so.
    if (sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) signals.push_back(SIGINT);
    for (int signal : signals) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        plat::ResetUserLayer();
        plat::HeadlessEndAfterFrames(1000);  // a safety net: the signal must end it long before
        plat::SetFrameHook([](void* context) {
            if (plat::HeadlessFrames() == 30) std::raise(*static_cast<int*>(context));
        }, &signal);
        EXPECT_EQ(Run("woolrun"), 0);
        EXPECT_LT(plat::HeadlessFrames(), 40u);
        EXPECT_EQ(CWoolrun::PeekInstance(), nullptr);   // the application object was destroyed
        EXPECT_EQ(RwEngineInstance->engineStatus, 0u);  // stopped, closed and terminated
    }
}

// From the program's start on, not only once the message loop runs: a signal raised inside an
// editor level's load (as its ambience is made) ends the program with 0 through its shutdown,
// once the load is done and the loop first runs.
TEST_F(Program, ASignalDuringAnEditorLevelsLoadEndsWithZeroThroughTheShutdown) {
    namespace fs = std::filesystem;
    fs::remove_all(m_directory / "data");
    fs::create_directory_symlink(fs::path(WOOLRUN_BUILD_DIR) / "data", m_directory / "data");
    plat::CatchCloseSignals();  // as main does first
    static int raised = 0;
    raised = 0;
    plat::RecordSoundEvents(true);
    plat::SetSoundEventListener([](const char* line) {
        if (std::strstr(line, "sound_ambience_") != nullptr && raised++ == 0) std::raise(SIGTERM);
    });
    plat::HeadlessEndAfterFrames(1000);  // a safety net: the signal must end it long before
    const int code = Run("woolrun --Mtb0 16_last_stand.wnl");
    plat::SetSoundEventListener(nullptr);
    plat::ResetSoundLayer();
    EXPECT_EQ(code, 0);
    EXPECT_GE(raised, 1);
    EXPECT_LT(plat::HeadlessFrames(), 5u);
    EXPECT_EQ(plat::HeadlessGetView().messageBoxes, 0);
    EXPECT_EQ(CWoolrun::PeekInstance(), nullptr);   // the application object was destroyed
    EXPECT_EQ(RwEngineInstance->engineStatus, 0u);  // stopped, closed and terminated
}

// A start that fails ends with 1 and says why on standard error, also where no box can be shown
// (an unknown video driver leaves the program headless); Cancel in the device box is the player's
// choice: 0 and no error line. A close request answers the device box as Cancel.
TEST_F(Program, AFailedEngineStartEndsWithOneAndSaysWhyWhileCancelEndsWithZero) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int code;
        std::vector<const char*> said;  // standard error holds each
    };
    const Case cases[] = {
        {"unknown video driver",
         [] {
             setenv("SDL_VIDEODRIVER", "bogus", 1);
             plat::SelectUserBackend("sdl2");
         },
         1, {"[platform] SDL - ", "Error: Error initializing the engine. No Direct3D device could be created"}},
        {"Cancel", [] { plat::ScriptDialogAnswer(-1); }, 0, {}},
        {"close request before the device box",
         [] {
             plat::CatchCloseSignals();
             std::raise(SIGTERM);
         },
         0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::ResetUserLayer();
        c.arrange();
        plat::HeadlessEndAfterFrames(100);  // a safety net: the start never reaches a frame
        testing::internal::CaptureStderr();
        const int code = Run("woolrun");
        const std::string said = testing::internal::GetCapturedStderr();
        unsetenv("SDL_VIDEODRIVER");
        plat::SelectUserBackend("headless");
        plat::ScriptDialogAnswer(plat::kDialogPolicy);
        EXPECT_EQ(code, c.code);
        for (const char* line : c.said) EXPECT_NE(said.find(line), std::string::npos) << said;
        if (c.said.empty()) EXPECT_EQ(said.find("Error"), std::string::npos) << said;
        EXPECT_EQ(CWoolrun::PeekInstance(), nullptr);
        EXPECT_EQ(RwEngineInstance->engineStatus, 0u);
    }
    plat::ResetUserLayer();
}

// Without the interface's font the player is told once that the data files were not found, and
// the program ends as a failure.
TEST_F(Program, AMissingFontIsReportedOnceAndEndsWithExitCodeOne) {
    testsupport::RemoveGuiFont(m_directory / "data");
    CGUIFont::ResetMissingFontReport();
    plat::HeadlessEndAfterFrames(100);  // a safety net: the quit message ends it at once
    EXPECT_EQ(Run("woolrun"), 1);
    EXPECT_EQ(plat::HeadlessGetView().messageBoxes, 1);
    EXPECT_EQ(plat::HeadlessGetView().lastMessage, "Data Files not found, incorrect working directory.");
    EXPECT_LT(plat::HeadlessFrames(), 100u);
    EXPECT_EQ(CWoolrun::PeekInstance(), nullptr);
    CGUIFont::ResetMissingFontReport();
}

// A start that cannot go on for want of a data file tells the player which file is missing or
// damaged, once, and the program ends as a failure with the engine unwound.
TEST_F(Program, AStartStoppedByADataFileNamesItAndEndsWithExitCodeOne) {
    namespace fs = std::filesystem;
    const fs::path data = m_directory / "data";
    const fs::path dictionary = data / "texturedictionaries" / "guipitxd.rws";
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* commandLine;
        const char* file;
    };
    std::optional<testsupport::HeldFifo> fifo;
    const Case cases[] = {
        {"missing GUI dictionary", [&] { fs::remove(dictionary); }, "woolrun", "data/texturedictionaries/guipitxd.rws"},
        {"damaged GUI dictionary",
         [&] { testsupport::CutModelTreeFileInHalf(data, "texturedictionaries/guipitxd.rws"); }, "woolrun",
         "data/texturedictionaries/guipitxd.rws"},
        {"missing title music",
         [&] { testsupport::RemoveGameSound(data, "audio/musicfx/sound_music_title.mp3"); }, "woolrun",
         "data/audio/musicfx/sound_music_title.mp3"},
        {"missing intro music",
         [&] { testsupport::RemoveGameSound(data, "audio/musicfx/sound_music_intro.mp3"); }, "woolrun",
         "data/audio/musicfx/sound_music_intro.mp3"},
        // What is no music file is refused before it is read, within the start's usual time.
        {"a FIFO for the title music",
         [&] {
             testsupport::RemoveGameSound(data, "audio/musicfx/sound_music_title.mp3");
             fifo.emplace(data / "audio" / "musicfx" / "sound_music_title.mp3");
         },
         "woolrun", "data/audio/musicfx/sound_music_title.mp3"},
        {"a sparse gigabyte for the title music",
         [&] {
             testsupport::RemoveGameSound(data, "audio/musicfx/sound_music_title.mp3");
             const fs::path music = data / "audio" / "musicfx" / "sound_music_title.mp3";
             std::ofstream(music.string()).close();
             fs::resize_file(music, 1ull << 30);
         },
         "woolrun", "data/audio/musicfx/sound_music_title.mp3"},
        {"editor on a level that will not load",
         [&] {
             fs::create_directories(data / "levels");
             std::ofstream(data / "levels" / "broken.wnl") << "not a level";
         },
         "woolrun --Mtb0 broken.wnl", "data/levels/broken.wnl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::InstallGameSounds(data);
        testsupport::InstallGuiData(data);
        plat::ResetUserLayer();
        c.damage();
        plat::HeadlessEndAfterFrames(100);  // a safety net: the start never reaches a frame
        const unsigned long long read = testsupport::BytesReadByProcess();
        EXPECT_EQ(Run(c.commandLine), 1);
        EXPECT_LT(testsupport::BytesReadByProcess() - read, 64u << 20);  // the game's own files, no gigabyte
        EXPECT_EQ(plat::HeadlessGetView().messageBoxes, 1);
        EXPECT_NE(plat::HeadlessGetView().lastMessage.find(c.file), std::string::npos)
            << plat::HeadlessGetView().lastMessage;
        EXPECT_EQ(plat::HeadlessFrames(), 0u);
        EXPECT_EQ(CWoolrun::PeekInstance(), nullptr);
        EXPECT_EQ(RwEngineInstance->engineStatus, 0u);
        EXPECT_FALSE(fifo.has_value() && fifo->Waited());
        fifo.reset();
    }
}

// A FIFO in place of the cel shader or of an effect is refused at once, logged, and the game goes
// on without it.
TEST_F(Program, AFifoForTheCelShaderOrAnEffectIsRefusedAndTheGameGoesOn) {
    namespace fs = std::filesystem;
    const fs::path data = m_directory / "data";
    fs::create_directories(data / "levels" / "intro");
    for (const char* file : {"intro.wnl", "intro.wnb"}) {
        fs::copy_file(fs::path(WOOLRUN_BUILD_DIR) / "data" / "levels" / "intro" / file, data / "levels" / "intro" / file);
    }
    const std::string effect = "audio/soundfx/hud/sound_hud_scroll.wav";
    struct Row { const char* what; fs::path file; std::string logged; };
    const Row rows[] = {
        {"the cel shader", data / "shaders" / "CelVS.fx",
         " - FAILED: CAtomic::InitialiseVertexShader() - Could not compile Shader from file"},
        {"an effect", data / effect, "CSoundManager::CreateSfx() - FAILED: Could not Initialise SFX - data/" + effect},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::InstallGameSounds(data);
        testsupport::InstallCelShader(data);
        if (row.file == data / effect) testsupport::RemoveGameSound(data, effect);
        testsupport::HeldFifo fifo(row.file);
        ASSERT_TRUE(fifo.Made());
        testsupport::LogCapture log;
        plat::ResetUserLayer();
        plat::HeadlessEndAfterFrames(30);
        EXPECT_EQ(Run("woolrun"), 0);
        EXPECT_EQ(plat::HeadlessFrames(), 30u);
        EXPECT_TRUE(log.Holds(row.logged));
        EXPECT_FALSE(fifo.Waited());
    }
}

// The device box lists what the driver made of the default adapter: its desktop windowed and full
// screen; the headless policy takes the windowed one. Each frame then clears to black and presents
// once.
TEST_F(Program, TheDeviceBoxListsTheDesktopAndEachFramePresentsOnce) {
    plat::D3d9ResetTestControls();
    plat::HeadlessClose(20);
    testing::internal::CaptureStderr();
    const int code = Run("woolrun");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(plat::DialogModes(), (std::vector<std::string>{"1024 x 768 x 32 ", "1024 x 768 x 32 (Fullscreen)"}));
    EXPECT_NE(said.find("chose \"1024 x 768 x 32 \""), std::string::npos) << said;

    size_t presents = 0;
    size_t clears = 0;
    size_t depthClears = 0;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        if (call.name == "IDirect3DDevice9::Present") ++presents;
        if (call.name != "IDirect3DDevice9::Clear") continue;
        // Target, z and the stencil that shares its surface, to (0, 0, 0, 0); or, after the intro's
        // menu view has drawn in its parallel projection, z and stencil alone for the interface.
        if (call.args == "0, 6, 0, 1, 0") {
            ++depthClears;
            continue;
        }
        ++clears;
        EXPECT_EQ(call.args, "0, 7, 0, 1, 0");
    }
    EXPECT_GE(depthClears, presents - 1);
    EXPECT_LE(depthClears, presents);
    const size_t frames = plat::HeadlessFrames();
    EXPECT_GE(frames, 20u);
    EXPECT_GE(presents + 1, frames) << "a frame without its present";
    EXPECT_LE(presents, frames) << "more than one present a frame";
    // Each frame clears once; the very first clears too, but its scene does not begin yet.
    EXPECT_GE(clears, presents);
    EXPECT_LE(clears, presents + 1);
    plat::D3d9ResetTestControls();
}

// The whole program on the GL device over SDL's offscreen driver, on the real clock.
class ProgramGl : public Program {
protected:
    void SetUp() override {
        Program::SetUp();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        plat::UseVirtualClock(false);
        plat::SelectUserBackend("sdl2");
        plat::ResetUserLayer();
        plat::SelectD3d9Backend("gl");
        plat::D3d9GlCaptureWindow(true);
    }
    void TearDown() override {
        plat::D3d9GlCaptureWindow(false);
        plat::SelectD3d9Backend(nullptr);
        Program::TearDown();
        plat::SelectUserBackend("headless");
    }
};

// Every frame is presented once. The clock stands still, so the interface's curtain, closed at
// start, covers the whole picture; the engine's logo is drawn in its corner over it.
TEST_F(ProgramGl, PresentsOncePerFrameAPictureOfTheInterface) {
    plat::UseVirtualClock(true);
    plat::SdlEndAfterFrames(30);
    EXPECT_EQ(Run("woolrun"), 0);
    const uint64_t frames = plat::SdlFrames();
    const size_t presents = plat::D3d9GlWindowPictures();
    EXPECT_GE(frames, 30u);
    EXPECT_GE(presents + 1, frames) << "a frame without its present";
    EXPECT_LE(presents, frames) << "more than one present a frame";
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(plat::D3d9GlWindowPicture(&pixels, &width, &height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    size_t lit = 0;
    size_t logo = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const size_t x = i % 1024, y = i / 1024;
        const bool inLogo = x >= 16 && x < 118 && y >= 693 && y < 744;  // 102 x 51 at (16, 693)
        const bool on = (pixels[i] & 0xFFFFFFu) != 0;
        (inLogo ? logo : lit) += on ? 1 : 0;
    }
    EXPECT_GT(logo, 0u) << "the logo is drawn";
    EXPECT_GT(lit, pixels.size() * 9 / 10) << "of " << pixels.size();
}

// A frame of the intro level as the build writes it, with the cel shader beside it, on the
// virtual clock at 1/60 s a frame (so the run repeats exactly), the interface drawn or not;
// plainly lit on caps of vertex shaders 1.0, where no cel program exists.
testsupport::ArgbPicture IntroFrame(const std::filesystem::path& folder, int frames, bool plain, bool interface) {
    namespace fs = std::filesystem;
    fs::create_directories(folder / "data/levels/intro");
    for (const char* file : {"intro.wnl", "intro.wnb"}) {
        fs::copy_file(fs::path(WOOLRUN_BUILD_DIR) / "data" / "levels" / "intro" / file, folder / "data/levels/intro" / file,
                      fs::copy_options::overwrite_existing);
    }
    testsupport::InstallCelShader(folder / "data");
    if (plain) {
        D3DCAPS9 caps = plat::D3d9DefaultCaps();
        caps.VertexShaderVersion = D3DVS_VERSION(1, 0);
        EXPECT_TRUE(plat::D3d9LimitCaps(caps));
    }
    plat::UseVirtualClock(true);
    plat::SdlSetFrameStep(16666667);
    CWoolrun::SetInterfaceHidden(!interface);
    plat::SdlEndAfterFrames(frames);
    std::string line = "woolrun";
    EXPECT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWDEFAULT), 0);
    CWoolrun::SetInterfaceHidden(false);
    plat::D3d9ResetTestControls();
    testsupport::ArgbPicture picture;
    EXPECT_TRUE(plat::D3d9GlWindowPicture(&picture.pixels, &picture.width, &picture.height));
    return picture;
}

testsupport::ArgbPicture IntroFrame60(const std::filesystem::path& folder, bool plain) {
    return IntroFrame(folder, 60, plain, false);
}

const char kIntroGolden[] = WOOLRUN_SOURCE_DIR "/tests/app/golden/intro-level-frame-60.png";

// Drawn cel-shaded, it matches its golden picture within 2 per channel on all but 0.1 % of the
// pixels.
TEST_F(ProgramGl, DrawsTheIntroLevelCelShaded) {
    namespace fs = std::filesystem;
    const testsupport::ArgbPicture picture = IntroFrame60(m_directory, false);
    ASSERT_EQ(picture.width, 1024);
    ASSERT_EQ(picture.height, 768);
    const char* update = std::getenv("WOOLRUN_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        ASSERT_TRUE(testsupport::WriteArgbPng(kIntroGolden, picture));
        return;
    }
    testsupport::ArgbPicture expected;
    ASSERT_TRUE(testsupport::ReadArgbPng(kIntroGolden, &expected)) << kIntroGolden << " (WOOLRUN_UPDATE_GOLDEN=1 makes it)";
    ASSERT_EQ(expected.pixels.size(), picture.pixels.size());
    size_t off = 0;
    for (size_t i = 0; i < picture.pixels.size(); ++i) off += testsupport::ChannelDistance(picture.pixels[i], expected.pixels[i]) > 2;
    if (off * 1000 > picture.pixels.size()) {
        const fs::path out = fs::path(WOOLRUN_BUILD_DIR) / "test-output" / "app" / "DrawsTheIntroLevelCelShaded";
        fs::create_directories(out);
        testsupport::WriteArgbPng((out / "actual.png").string(), picture);
    }
    EXPECT_LE(off * 1000, picture.pixels.size()) << off << " pixels differ by more than 2";
}

// The intro level runs in the menu view, a parallel projection whose depths lie in front of
// every layer of the interface; the interface is drawn over it all the same: the curtain, held
// closed for the first 0.5 s (30 frames), hides the whole level. Only the engine's logo, drawn
// after the interface, shows in its corner.
TEST_F(ProgramGl, TheClosedCurtainHidesTheIntroLevel) {
    const imagewriter::Rgba colour = testsupport::GuiTextureColour("i_curtain");
    const uint32_t curtain = colour.r << 16 | colour.g << 8 | colour.b;
    const testsupport::ArgbPicture picture = IntroFrame(m_directory, 20, false, true);
    ASSERT_EQ(picture.width, 1024);
    ASSERT_EQ(picture.height, 768);
    size_t other = 0;
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) {
            const bool inLogo = x >= 16 && x < 118 && y >= 693 && y < 744;  // 102 x 51 at (16, 693)
            other += !inLogo && (picture.At(x, y) & 0xFFFFFFu) != curtain;
        }
    }
    EXPECT_EQ(other, 0u) << "pixels of the level beside the curtain";
}

// On the recording device the intro level's models are drawn by the cel program: seven constant
// registers a rigid draw. On caps of vertex shaders 1.0, or of 255 constant registers (decided
// before the intro loads its level), no cel constants are sent.
TEST_F(Program, TheIntroLevelIsDrawnByTheCelProgramWhereTheDeviceAllows) {
    namespace fs = std::filesystem;
    fs::create_directories("data/levels/intro");
    for (const char* file : {"intro.wnl", "intro.wnb"}) {
        fs::copy_file(fs::path(WOOLRUN_BUILD_DIR) / "data" / "levels" / "intro" / file, fs::path("data/levels/intro") / file);
    }
    testsupport::InstallCelShader(m_directory / "data");
    struct Row {
        const char* why;
        DWORD shaderVersion;  // 0: as the device has
        DWORD constants;      // 0: as the device has
        bool cel;
    };
    for (const Row& row : {Row{"the default device", 0, 0, true}, Row{"vertex shaders 1.0", D3DVS_VERSION(1, 0), 0, false},
                           Row{"255 constant registers", 0, 255, false}}) {
        plat::D3d9ResetTestControls();
        if (row.shaderVersion != 0 || row.constants != 0) {
            D3DCAPS9 caps = plat::D3d9DefaultCaps();
            if (row.shaderVersion != 0) caps.VertexShaderVersion = row.shaderVersion;
            if (row.constants != 0) caps.MaxVertexShaderConst = row.constants;
            ASSERT_TRUE(plat::D3d9LimitCaps(caps));
        }
        plat::HeadlessEndAfterFrames(30);
        EXPECT_EQ(Run("woolrun"), 0) << row.why;
        size_t cel = 0;
        for (const plat::D3d9Call& call : plat::D3d9Calls()) {
            cel += call.name == "IDirect3DDevice9::SetVertexShaderConstantF" && call.args == "0, 7";
        }
        if (row.cel) {
            EXPECT_GE(cel, 30u) << row.why;
        } else {
            EXPECT_EQ(cel, 0u) << row.why;
        }
        EXPECT_GT(plat::D3d9CallCount("DrawIndexedPrimitive"), 30u) << row.why;
        plat::ResetUserLayer();
    }
    plat::D3d9ResetTestControls();
}

// The states the run went through, each once when entered, from the log (the interface logs each
// change of its first debug line, which names the state).
std::vector<std::string> StatesRecorded(const testsupport::LogCapture& log) {
    std::vector<std::string> states;
    const std::string prefix = "CGUIManager::SetDebugText - WN State: Woolrun: ";
    for (const std::string& call : log.GetLines()) {
        if (call.compare(0, prefix.size(), prefix) == 0) {
            states.push_back(call.substr(prefix.size()));
        }
    }
    return states;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The demo intro level and a first level whose goal is one wall-climb to the right of Redovu Rev,
// with the profile ABC on disk (nothing beaten).
void WriteMenuRunData() {
    WriteBytes("data/levels/intro/intro.wnl", levelwriter::WriteLevelFile(testsupport::ParseText(
        "theme: demo\ntime: 5:00\nlegend: # = 12\nmap:\nS.....\n######\n").level));
    WriteBytes("data/levels/farm01.wnl", levelwriter::WriteLevelFile(testsupport::ParseText(
        "time: 5:00\npercent: 0\nlegend: # = 12\nmap:\n...#..\n.SG#..\n######\n").level));
    std::filesystem::create_directories("data/profiles");
    std::ofstream("data/profiles/ABC.wnp", std::ios::binary)
        << std::string("ABC\0\0\0\0\0\0\0\0\0\0\0\1\1", 16) << std::string(12, '\0');
}

// Keys pressed (down on the frame, up on the next) and held (down on the first frame, up on the
// second), handed to the headless script in frame order, as it delivers them.
void ScriptKeys(const std::vector<std::pair<uint64_t, uint32_t>>& presses,
                const std::vector<std::array<uint64_t, 3>>& holds) {
    struct Scripted {
        uint64_t frame;
        uint32_t usage;
        bool down;
    };
    std::vector<Scripted> keys;
    for (const auto& press : presses) {
        keys.push_back({press.first, press.second, true});
        keys.push_back({press.first + 1, press.second, false});
    }
    for (const auto& hold : holds) {
        keys.push_back({hold[0], static_cast<uint32_t>(hold[2]), true});
        keys.push_back({hold[1], static_cast<uint32_t>(hold[2]), false});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Scripted& a, const Scripted& b) { return a.frame < b.frame; });
    for (const Scripted& key : keys) {
        plat::HeadlessKey(key.frame, key.usage, key.down);
    }
}

const uint32_t kUsageSemicolon = 51, kUsageD = 7, kUsageL = 15;

// Keys as window messages at 1/64 s a frame: through the menus with one profile on disk, into a
// level, a pause and back (by keys, then by the pad), into the goal, and out through the menus;
// Escape ends the program.
TEST_F(Program, PlaysThroughTheMenusALevelAndBackWithKeysAndThePad) {
    WriteMenuRunData();
    testsupport::ResetEventRecord();
    plat::HeadlessSetFrameStep(15625000);  // 1/64 s
    ScriptKeys({
                   {100, plat::kUsageReturn},     // the intro's next: Main Menu
                   {200, plat::kUsageReturn},     // play: Profile, none being current
                   {300, plat::kUsageReturn},     // change: the list of profiles
                   {310, plat::kUsageReturn},     // the listed profile; the selection moves onto next
                   {320, plat::kUsageReturn},     // next: Level Selection
                   {400, kUsageL},                // its first level: Level Loading
                   {600, plat::kUsageReturn},     // loaded: Level Intro
                   {700, plat::kUsageReturn},     // play: Level Active
                   {800, plat::kUsageReturn},     // Level Paused
                   {900, plat::kUsageBackspace},  // and back
                   {1500, kUsageSemicolon},       // under the goal: into it, Level Summary
                   {1700, plat::kUsageReturn},    // next: Level Selection
                   {1800, plat::kUsageBackspace}, // Main Menu
                   {1900, plat::kUsageEscape},
               },
               {{1200, 1450, kUsageD}});  // to the wall under the goal
    // The pad pauses with START, and START on the pause screen resumes.
    plat::HeadlessPad(0, plat::PadState{});
    for (uint64_t frame : {1000u, 1100u}) {
        plat::HeadlessPad(frame, {XINPUT_GAMEPAD_START, 0, 0, 0, 0, 0, 0});
        plat::HeadlessPad(frame + 1, plat::PadState{});
    }
    plat::HeadlessEndAfterFrames(3000);

    testsupport::LogCapture log;
    EXPECT_EQ(Run("woolrun"), 0);
    EXPECT_LT(plat::HeadlessFrames(), 3000u) << "Escape ended it";
    EXPECT_EQ(StatesRecorded(log), (std::vector<std::string>{"Level Active", "Main Menu", "Profile", "Level Selection",
                                                          "Level Loading", "Level Intro", "Level Active",
                                                          "Level Paused", "Level Active", "Level Paused",
                                                          "Level Active", "Level Summary",
                                                          "Level Selection", "Main Menu"}));
    std::ifstream saved("data/profiles/ABC.wnp", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 28u);
    float best = 0.0f;
    std::memcpy(&best, bytes.data() + 16, 4);
    EXPECT_GT(best, 0.0f) << "the win was saved with its time";
    testsupport::ResetEventRecord();
}

// A won level whose profile cannot be saved (a folder stands where the new file is written, which
// stops a process running as root too): the player is told once, in a box naming the profile, and
// the old file is kept byte for byte.
TEST_F(Program, AWonLevelsFailedSaveIsToldOnceAndKeepsTheOldFile) {
    WriteMenuRunData();
    std::filesystem::create_directories("data/profiles/ABC.wnp.tmp");
    std::ifstream old("data/profiles/ABC.wnp", std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    testsupport::ResetEventRecord();
    plat::HeadlessSetFrameStep(15625000);  // 1/64 s
    ScriptKeys({{100, plat::kUsageReturn}, {200, plat::kUsageReturn}, {300, plat::kUsageReturn},
                {310, plat::kUsageReturn}, {320, plat::kUsageReturn}, {400, kUsageL}, {600, plat::kUsageReturn},
                {700, plat::kUsageReturn}, {1100, kUsageSemicolon}, {1800, plat::kUsageEscape}},
               {{800, 1050, kUsageD}});  // as the run above, without the pauses
    plat::HeadlessEndAfterFrames(3000);
    float bestHeld = 0.0f;  // the profile's best time on level 1, in memory after the failed save
    plat::SetFrameHook([](void* context) {
        CWoolrun* application = CWoolrun::PeekInstance();
        if (plat::HeadlessFrames() == 1700 && application != nullptr && application->GetProfile() != nullptr) {
            *static_cast<float*>(context) = application->GetProfile()->GetBestTime(0);
        }
    }, &bestHeld);

    testsupport::LogCapture log;
    EXPECT_EQ(Run("woolrun"), 0);
    plat::SetFrameHook(nullptr, nullptr);
    EXPECT_LT(plat::HeadlessFrames(), 3000u) << "Escape ended it";
    EXPECT_GT(bestHeld, 0.0f) << "the win stays in memory for the next save";
    const std::vector<std::string> states = StatesRecorded(log);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), "Level Summary");
    EXPECT_TRUE(log.Holds("CGUILevelSummaryScreen::SaveResults() - FAILED: the profile could not be saved"));
    EXPECT_EQ(plat::HeadlessGetView().messageBoxes, 1);
    EXPECT_EQ(plat::HeadlessGetView().lastMessage, "The profile ABC could not be saved.");
    std::ifstream kept("data/profiles/ABC.wnp", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), before);
    testsupport::ResetEventRecord();
}

// --- the level editor, as started with "--Mtb0" and a level

// Eight columns, eighteen rows (the sky's floor lies at -360), Redovu Rev standing on solid
// ground so that the level plays on for the whole run.
std::string EditLevelText() {
    std::string text = "time: 9:00\nlegend: # = 12\nmap:\nS.......\n";
    for (int row = 0; row < 17; ++row) text += "########\n";
    return text;
}

uint32_t Usage(char letter) { return plat::kUsageA + static_cast<uint32_t>(letter - 'a'); }

class Editor : public Program {
protected:
    void SetUp() override {
        Program::SetUp();
        std::filesystem::create_directories("data/levels");
        const levelwriter::ChunkedFile level =
            levelwriter::BuildLevelFile(testsupport::ParseText(EditLevelText()).level, 6);
        const std::vector<uint8_t> bytes = levelwriter::Serialise(level);
        std::ofstream("data/levels/edit.wnl", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        plat::HeadlessSetFrameStep(15625000);  // 1/64 s
    }
    void TearDown() override {
        plat::HeadlessSetFrameStep(16666667);
        Program::TearDown();
    }
    // The key held from the frame for the given frames; the frame after its release.
    uint64_t Hold(uint64_t frame, char letter, uint64_t frames) {
        plat::HeadlessKey(frame, Usage(letter), true);
        plat::HeadlessKey(frame + frames, Usage(letter), false);
        return frame + frames + 2;
    }
    uint64_t Press(uint64_t frame, char letter) { return Hold(frame, letter, 1); }
    static std::vector<uint8_t> Saved() {
        std::ifstream in("data/levels/edit.wnb", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

levelwriter::DecorationRecord Record(uint8_t model, std::array<float, 3> scale, std::array<float, 3> rotation,
                                     std::array<float, 3> position) {
    levelwriter::DecorationRecord record;
    record.modelIndex = model;
    record.scale = scale;
    record.rotation = rotation;
    record.position = position;
    return record;
}

TEST_F(Editor, DropEditSaveAndLoadBack) {
    // One drop, handled last first: the path without a drive or network shape is skipped.
    const std::string dir = m_directory.string();
    const std::string hill = dir + "/background_decoration_objects/012_hill.rws";
    const std::string barn = dir + "/background_decoration_objects/007_barn.rws";
    const std::string sign = dir + "/placeable_decoration_objects/003_sign.rws";
    const char* paths[] = {hill.c_str(), barn.c_str(), sign.c_str(), "/a/x.rws"};
    plat::HeadlessDropFiles(10, paths, 4);
    uint64_t frame = Press(20, 'm');  // selects 12, the second background decoration
    frame = Hold(frame, 'x', 64);
    frame = Hold(frame, 'p', 64);
    frame = Hold(frame, 't', 64);
    frame = Hold(frame, 'c', 128);  // stops at the sky's floor
    frame = Hold(frame, 's', 32);
    frame = Press(frame, 'l');
    plat::HeadlessEndAfterFrames(frame + 5);
    ASSERT_EQ(Run("woolrun --Mtb0 edit.wnl"), 0);

    // Drops land 50 units in front of the level camera, wherever its follow motion had taken it:
    // the barn's record (at byte 65: index, scale, rotation, position) tells where.
    const std::vector<uint8_t> saved = Saved();
    ASSERT_EQ(saved.size(), 143u);
    std::array<float, 3> drop;
    std::memcpy(drop.data(), saved.data() + 65 + 25, sizeof(drop));
    levelwriter::DecorationDescription expected;
    expected.placeable = {Record(3, {100.0f, 100.0f, 100.0f}, {0.0f, 0.0f, 0.0f}, {5.0f, 5.0f, -10.0f})};
    expected.background = {Record(7, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, drop),
                           Record(12, {3.5f, 3.5f, 3.5f}, {0.0f, 90.0f, 270.0f}, {drop[0] + 250.0f, std::max(drop[1] - 500.0f, -360.0f), drop[2]})};  // 'c' lowers it 500, to the sky's floor at most
    EXPECT_EQ(saved, levelwriter::WriteDecorationFile(expected, 6));
    const std::vector<uint8_t> hillRecord = {  // index, scale and rotation
        0x0C, 0x00, 0x00, 0x60, 0x40, 0x00, 0x00, 0x60, 0x40, 0x00, 0x00, 0x60, 0x40, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0xB4, 0x42, 0x00, 0x00, 0x87, 0x43};
    EXPECT_TRUE(std::equal(hillRecord.begin(), hillRecord.end(), saved.end() - 4 - 37));
    EXPECT_FALSE(std::filesystem::exists("data/levels/edit.wnb.tmp"));

    // A second run loads both bit for bit and saves the same bytes.
    plat::ResetUserLayer();
    Press(10, 'l');
    plat::HeadlessEndAfterFrames(20);
    std::filesystem::remove("data/levels/edit.wnb.tmp");
    ASSERT_EQ(Run("woolrun --Mtb0 edit.wnl"), 0);
    EXPECT_EQ(Saved(), saved);

    // A press and a held key in a third run save a file of the same records. (What the press at
    // the centre picks depends on where the follow camera stands at that frame; picking itself is
    // Editor.PickingTakesTheNearestBackgroundDecorationUnderTheMouse's.)
    plat::ResetUserLayer();
    plat::HeadlessSetFrameStep(15625000);
    plat::HeadlessMouseMove(5, 500, 380);  // the first move after the warp only places the cursor
    plat::HeadlessMouseMove(6, 512, 384);
    plat::HeadlessMouseButton(8, 1, true, 512, 384);
    plat::HeadlessMouseButton(9, 1, false, 512, 384);
    frame = Hold(12, 'n', 64);
    frame = Press(frame, 'l');
    plat::HeadlessEndAfterFrames(frame + 5);
    ASSERT_EQ(Run("woolrun --Mtb0 edit.wnl"), 0);
    EXPECT_EQ(Saved().size(), saved.size());
}

TEST_F(Editor, NoDecorationsSaveTwentyFourBytes) {
    Press(10, 'l');
    plat::HeadlessEndAfterFrames(20);
    ASSERT_EQ(Run("woolrun --Mtb0 edit.wnl"), 0);
    const std::vector<uint8_t> expected = {0x69, 0x43, 0x00, 0x06, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF};
    EXPECT_EQ(Saved(), expected);
}

}  // namespace
