/*
 * Drives the real WinMain frame by frame from a list of polled steps: each builder wraps its
 * condition in a poll closure and appends it through Add, and Run installs OnFrame as the
 * platform's frame hook before calling WinMain. On each frame, Tick counts the frame and polls the
 * current step with the frames elapsed since that step began, moving on within the same frame
 * whenever a step finishes. Steps touch the program only through Key, which tracks held keys and
 * forwards them to the SDL or headless layer, and they report through Probe and Fail, which stamp
 * the current frame. A timeout, or a script that ends while the program keeps running, calls
 * Close, after which no step is polled. DataCopy and NestedFolder prepare the temporary working
 * folder the program runs in.
 */
#include "tests/e2e/GameScript.h"

#include <windows.h>
#include <plat/Test.h>

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>

#include "app/CWoolrun.h"
#include "app/Framework.h"
#include "gui/CGUIComponent.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUIManager.h"
#include "tests/support/ArgbPng.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/GuiProbe.h"
#include "tools/levelwriter/Solution.h"

namespace e2e {

namespace {

// Rounds to the nearest frame: 0.125 s × 64 = 8 frames, and 10 s = 640 frames.
uint64_t Frames(float seconds) { return static_cast<uint64_t>(seconds * kFramesPerSecond + 0.5f); }

// Returns null before the application instance exists and after it is gone, so every reader below
// answers empty or false then.
CGUIManager* Gui() {
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr ? application->GetGUIManager() : nullptr;
}

}  // namespace

// Letters map to consecutive usages from kUsageA, so 'c' gives kUsageA + 2; ';' gives 51; anything
// else gives 0.
uint32_t UsageOfKeyCode(uint32_t keyCode) {
    if (keyCode >= 'a' && keyCode <= 'z') return plat::kUsageA + (keyCode - 'a');
    if (keyCode == ';') return 51;
    return 0;
}

GameScript::GameScript(ScriptOptions options) : m_options(std::move(options)) {}

// A duration of zero or less gives limit 0, and such a step never times out; the default 30 s
// becomes 1920 frames.
GameScript& GameScript::Add(std::string what, std::function<bool(GameScript&, uint64_t)> poll, float seconds) {
    m_steps.push_back(Step{std::move(what), std::move(poll), seconds > 0.0f ? Frames(seconds) : 0});
    return *this;
}

GameScript& GameScript::WaitState(const std::string& state, float seconds) {
    return Add("state " + state,
               [state](GameScript& s, uint64_t) {
                   // Polled once per frame; the probe is logged only on the first frame the state
                   // matches.
                   if (State() != state) return false;
                   s.Probe("state " + state);
                   return true;
               },
               seconds);
}

GameScript& GameScript::WaitScreen(const std::string& screenClass, float seconds) {
    return Add("screen " + screenClass,
               [screenClass](GameScript& s, uint64_t) {
                   // The screen class alone is not enough: the curtain must also be fully open, so
                   // a screen mid-transition does not count.
                   if (ScreenClass() != screenClass || !CurtainOpen()) return false;
                   s.Probe("screen " + screenClass);
                   return true;
               },
               seconds);
}

GameScript& GameScript::WaitUntil(const std::string& what, std::function<bool()> done, float seconds) {
    return Add(what,
               [what, done](GameScript& s, uint64_t) {
                   if (!done()) return false;
                   s.Probe(what);
                   return true;
               },
               seconds);
}

GameScript& GameScript::Press(uint32_t usage) {
    // Down, up the next frame, then a few frames for the program to take it in before the next
    // key: a menu drops a second press of the same key made too soon.
    return Add("press " + std::to_string(usage), [usage](GameScript& s, uint64_t since) {
        // A since of 0 sends the down and a since of 1 sends the up, so the key is held for
        // exactly one frame; later polls only wait.
        if (since <= 1) s.Key(usage, since == 0);
        // Escape's release ends the program: nothing comes after it.
        return since >= (usage == plat::kUsageEscape ? 1u : 8u);
    });
}

// Each usage becomes its own step, so the keys go in order, each following the previous one's
// 8-frame wait.
GameScript& GameScript::Press(std::initializer_list<uint32_t> usages) {
    for (uint32_t usage : usages) Press(usage);
    return *this;
}

// The half-pixel tolerance absorbs float error in GetY; because done is asked before each press,
// nothing is pressed if the component is already selected.
GameScript& GameScript::SelectAt(float y, uint32_t usage) {
    return PressUntil("select the component at y " + std::to_string(static_cast<int>(y)), usage, [y] {
        CGUIManager* gui = Gui();
        const CGUIComponent* selected =
            gui != nullptr && gui->GetCurrentFrame() != nullptr ? gui->GetCurrentFrame()->GetSelectedComponent() : nullptr;
        return selected != nullptr && std::fabs(selected->GetY() - y) < 0.5f;
    });
}

GameScript& GameScript::PressUntil(const std::string& what, uint32_t usage, std::function<bool()> done, int presses,
                                   float interval) {
    // A period of at least 2 frames leaves room for the down at step 0 and the up at step 1; the
    // default 0.125 s gives 8.
    const uint64_t every = std::max<uint64_t>(2, Frames(interval));
    // With the defaults, limit = 8 × 11 = 88 frames, so done is asked once more at frame 88 before
    // the step fails.
    const uint64_t limit = every * static_cast<uint64_t>(presses + 1);
    return Add(what, [what, usage, done, every, limit](GameScript& s, uint64_t since) {
        const uint64_t step = since % every;
        // done is asked only at the start of a period, before that period's press, so each press
        // gets a whole period to take effect.
        if (step == 0 && done()) {
            s.Probe(what);
            return true;
        }
        // Failing still returns true, so the script records the failure and moves on to the next
        // step.
        if (since >= limit) {
            s.Fail(what + ": never came\n" + ScreenDump());
            return true;
        }
        // Down at step 0 and up at step 1; the rest of the period is waiting.
        if (step <= 1) s.Key(usage, step == 0);
        return false;
    });
}

// Adds no limit, so the step simply finishes after the frames pass.
GameScript& GameScript::Idle(float seconds) {
    const uint64_t frames = Frames(seconds);
    return Add("idle", [frames](GameScript&, uint64_t since) { return since >= frames; });
}

// The check runs once, on the step's first poll; the probe is logged and the step finishes even
// when the check fails.
GameScript& GameScript::Check(const std::string& what, std::function<std::string()> check) {
    return Add("check " + what, [what, check](GameScript& s, uint64_t) {
        const std::string why = check();
        if (!why.empty()) s.Fail(what + ": " + why);
        s.Probe("check " + what);
        return true;
    });
}

GameScript& GameScript::ExpectTexts(const std::vector<std::string>& texts) {
    std::string what = "texts";
    for (const std::string& text : texts) what += " \"" + text + "\"";
    return Check(what, [texts]() {
        const std::string dump = ScreenDump();
        std::string missing;
        for (const std::string& text : texts) {
            // A plain substring search of the whole dump text.
            if (dump.find(text) == std::string::npos) missing += " \"" + text + "\"";
        }
        return missing.empty() ? std::string() : "not on screen:" + missing + "\n" + dump;
    });
}

GameScript& GameScript::Shot(const std::string& name) {
    return Add("shot " + name, [name](GameScript& s, uint64_t) {
        // Without a shots folder, the step finishes at once and no number is used up.
        if (s.m_options.shots.empty()) return true;
        char number[8];
        // The number comes from the shots written so far, so the first shot is "01"; a failed
        // capture uses up no number.
        std::snprintf(number, sizeof(number), "%02zu", s.m_shots.size() + 1);
        const std::filesystem::path path = s.m_options.shots / (std::string(number) + "-" + name + ".png");
        if (!plat::CapturePresent(path.string().c_str())) {
            s.Fail("shot " + name + ": no presented frame could be written to " + path.string());
            return true;
        }
        // Recorded before reading back, so a shot that is written but unreadable still takes its
        // number.
        s.m_shots.push_back(path.string());
        testsupport::ArgbPicture picture;
        if (!testsupport::ReadArgbPng(path.string(), &picture) || picture.pixels.empty()) {
            s.Fail("shot " + name + ": unreadable " + path.string());
            return true;
        }
        std::set<uint32_t> colours;
        // Samples every 97th pixel until 16 distinct colours are found; a 1024 × 768 picture gives
        // about 8108 samples, and fewer than 16 colours counts as blank.
        for (size_t i = 0; i < picture.pixels.size() && colours.size() < 16; i += 97) colours.insert(picture.pixels[i]);
        if (colours.size() < 16) s.Fail("shot " + name + ": blank (" + std::to_string(colours.size()) + " colours)");
        // The golden has the shot's own file name; the diff goes beside the shot as NN-name-diff,
        // with a tolerance of 2 per channel and a fraction of 0.001.
        if (!s.m_options.golden.empty()) {
            const std::string file = path.filename().string();
            const ::testing::AssertionResult same = testsupport::MatchesGolden(
                picture, (s.m_options.golden / file).string(), (s.m_options.shots / (path.stem().string() + "-diff")).string(),
                2, 0.001);
            if (!same) s.Fail("shot " + name + ": " + same.message());
        }
        return true;
    });
}

GameScript& GameScript::Play(const levelwriter::Solution& solution) {
    std::vector<levelwriter::SolutionEvent> events = solution.events;
    // The schedule sits behind a shared_ptr so every copy of the closure that std::function keeps
    // shares one vector; it is rebuilt on the step's first poll.
    auto frames = std::make_shared<std::vector<uint64_t>>();
    return Add("play the solution", [events, frames](GameScript& s, uint64_t since) {
        // Each event in the first frame whose start has reached its time; a release in the frame
        // of its press moves to the next, so the press is seen.
        std::vector<uint64_t>& due = *frames;
        if (since == 0) {
            due.clear();
            uint64_t last = 0;
            for (size_t i = 0; i < events.size(); ++i) {
                // Rounds up to a whole frame: 0.51 s × 64 = 32.64, plus 0.999 gives frame 33.
                uint64_t frame = static_cast<uint64_t>(events[i].time * kFramesPerSecond + 0.999f);
                // A release that would land on or before the frame of the press just before it
                // moves one frame later, e.g. a press at 33 and a release at 33 give a release at
                // 34.
                if (i > 0 && !events[i].down && events[i - 1].down && frame <= last) frame = last + 1;
                // Frames never decrease, so events are sent in list order even when times are out
                // of order.
                frame = std::max(frame, last);
                due.push_back(frame);
                last = frame;
            }
        }
        bool left = false;
        for (size_t i = 0; i < events.size(); ++i) {
            // Several events can share a frame; they are sent in list order.
            if (due[i] == since) s.Key(UsageOfKeyCode(events[i].key), events[i].down);
            // The step finishes on the frame of the last due event, after that event has been
            // sent.
            left = left || due[i] > since;
        }
        return !left;
    });
}

GameScript& GameScript::ReleaseHeld() {
    return Add("release the held keys", [](GameScript& s, uint64_t) {
        // Works on a copy, because Key erases from m_held during the loop.
        const std::set<uint32_t> held = s.m_held;
        for (uint32_t usage : held) s.Key(usage, false);
        return true;
    });
}

GameScript& GameScript::Do(const std::string& what, std::function<void()> action) {
    // The action runs once, on the step's first poll.
    return Add(what, [action](GameScript&, uint64_t) {
        action();
        return true;
    });
}

std::string GameScript::State() {
    CGUIManager* gui = Gui();
    if (gui == nullptr) return std::string();
    const std::string& line = gui->GetDebugText(0);
    const std::string prefix = "WN State: ";
    return line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : std::string();
}

std::string GameScript::ScreenClass() {
    CGUIManager* gui = Gui();
    return gui != nullptr && gui->GetCurrentFrame() != nullptr ? testsupport::GuiClassName(*gui->GetCurrentFrame())
                                                              : std::string();
}

bool GameScript::CurtainOpen() {
    CGUIManager* gui = Gui();
    // Open means no frame is requested, the curtain is not held, closing or opening, and its scale
    // has reached 0 or below.
    return gui != nullptr && gui->GetRequestedFrame() == nullptr && !gui->IsCurtainHeld() && !gui->IsCurtainClosing() &&
           !gui->IsCurtainOpening() && gui->GetCurtainScale() <= 0.0f;
}

std::string GameScript::ScreenDump() {
    CGUIManager* gui = Gui();
    return gui != nullptr ? testsupport::DumpGui(*gui) : std::string();
}

void GameScript::Probe(const std::string& what) {
    // Entries carry the frame number, so two runs give equal probe logs only if each wait finishes
    // on the same frame.
    m_probeLog.push_back("frame " + std::to_string(m_frame) + " " + what + " | " + State() + "\n" + ScreenDump());
}

void GameScript::Key(uint32_t usage, bool down) {
    if (down) {
        // m_held is updated before forwarding, so ReleaseHeld still sees the key when the SDL send
        // fails.
        m_held.insert(usage);
    } else {
        m_held.erase(usage);
    }
    if (m_options.window) {
        if (!plat::SdlKey(usage, down)) Fail("no SDL window takes the key " + std::to_string(usage));
    } else {
        // The headless key is tagged with the current headless frame count.
        plat::HeadlessKey(plat::HeadlessFrames(), usage, down);
    }
}

void GameScript::Fail(const std::string& why) {
    // Stamped with the current frame and echoed to stderr at once, before the run ends.
    m_failures.push_back("frame " + std::to_string(m_frame) + ": " + why);
    std::fprintf(stderr, "[e2e] FAILED: %s\n", m_failures.back().c_str());
}

void GameScript::Close() {
    // Repeated calls do nothing once closing has begun.
    if (m_closing) return;
    m_closing = true;
    if (m_options.window) {
        // The SDL loop is told to end after the next frame; the headless back end closes at its
        // current frame.
        plat::SdlEndAfterFrames(plat::SdlFrames() + 1);
    } else {
        plat::HeadlessClose(plat::HeadlessFrames());
    }
}

// context is the GameScript that Run passed to SetFrameHook.
void GameScript::OnFrame(void* context) { static_cast<GameScript*>(context)->Tick(); }

void GameScript::Tick() {
    if (m_options.window) plat::AdvanceVirtualClock(kFrameNanoseconds);  // the headless back end steps it itself
    ++m_frame;
    // The loop lets several steps finish in one frame; a step that begins this frame is polled
    // with since 0.
    while (!m_closing && m_next < m_steps.size()) {
        Step& step = m_steps[m_next];
        const uint64_t since = m_frame - m_stepStart;
        if (step.poll(*this, since)) {
            ++m_next;
            m_stepStart = m_frame;
            continue;
        }
        // The timeout is checked only after a poll returns false, so a step that finishes on its
        // limit frame still passes.
        if (step.limit != 0 && since >= step.limit) {
            Fail("timed out waiting for " + step.what + " (state \"" + State() + "\")\n" + ScreenDump());
            Close();
        }
        // The current step is unfinished, so polling resumes on the next frame.
        break;
    }
    // A finished script whose program goes on running: its end never came.
    if (!m_closing && m_next >= m_steps.size() && m_frame - m_stepStart > Frames(10.0f)) {
        // Measured from m_stepStart, the frame the last step finished, so the program has 640
        // frames to end.
        Fail("the program still runs 10 s after the script's last step");
        Close();
    }
}

int GameScript::Run(const std::string& commandLine) {
    // Resets the step position, frame count and closing flag; the failure, probe and shot lists
    // are left as they are.
    m_next = 0;
    m_frame = 0;
    m_stepStart = 0;
    m_closing = false;
    if (!m_options.shots.empty()) {
        std::error_code error;
        // The error is ignored here; a folder that could not be made shows up later as a capture
        // failure in Shot.
        std::filesystem::create_directories(m_options.shots, error);
    }
    // Every run starts at the same time, whatever ran before it in the process: the game seeds
    // its random numbers (the menus' shared background among them) from the clock.
    plat::UseVirtualClock(true);
    // One second, in nanoseconds, as the fixed starting time.
    plat::SetVirtualClock(1000000000ull);
    plat::SelectUserBackend(m_options.window ? "sdl2" : "headless");
    plat::ResetUserLayer();
    plat::ScriptDialogAnswer(plat::kDialogFirstWindowed);
    // The hook must be in place before WinMain, whose message loop drives Tick; it is removed once
    // WinMain returns.
    plat::SetFrameHook(&GameScript::OnFrame, this);
    // In headless mode each frame steps the clock by 1/64 s, which is why Tick advances it only
    // when windowed.
    if (!m_options.window) plat::HeadlessSetFrameStep(kFrameNanoseconds);
    // WinMain takes a writable command line, so it is given a mutable copy.
    std::string line = commandLine;
    const int code = WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWDEFAULT);
    plat::SetFrameHook(nullptr, nullptr);
    // A frame count of 0 means the hook never fired.
    if (m_frame == 0) Fail("the program ran no frame (no window or device opened)");
    // The program ended before the script reached its last step.
    if (m_next < m_steps.size()) {
        Fail("the program ended at step \"" + m_steps[m_next].what + "\" (exit " + std::to_string(code) + ")");
    }
    plat::ResetUserLayer();
    return code;
}

std::filesystem::path NestedFolder(const std::filesystem::path& top, size_t length) {
    std::string path = top.string();
    // Example: a top of 20 bytes and a length of 250 adds a 200-byte name (221 bytes), then a
    // 28-byte one, for exactly 250.
    while (path.size() + 1 < length) {
        const size_t left = length - path.size() - 1;  // for the names and the slashes between them
        size_t name = std::min<size_t>(left, 200);
        // With left = 201, a 200-byte name would leave 1 byte, room for a slash but no name; 199
        // leaves 2, enough for "/n".
        if (left - name == 1) --name;  // a one-byte rest would need an empty name
        path += "/" + std::string(name, 'n');
    }
    return path;
}

DataCopy::DataCopy(const std::filesystem::path& builtData, size_t pathLength) {
    m_previous = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "woolrun-e2e-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; on failure m_top stays empty, so Ok is false and the
    // destructor removes nothing.
    if (mkdtemp(pattern.data()) == nullptr) return;
    m_top = pattern;
    m_folder = NestedFolder(m_top, pathLength);
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    std::filesystem::copy(builtData, m_folder / "data", std::filesystem::copy_options::recursive, error);
    // A copy error or a missing P01.wnp leaves m_ok false and the current folder unchanged.
    if (error || !std::filesystem::exists(m_folder / "data/profiles/P01.wnp")) {
        std::fprintf(stderr, "[e2e] FAILED: no built data tree at %s\n", builtData.string().c_str());
        return;
    }
    // The folder becomes current only on success, because the program reads its data relative to
    // the current folder.
    std::filesystem::current_path(m_folder);
    m_ok = true;
}

DataCopy::~DataCopy() {
    std::error_code error;
    // The previous folder is restored first, so m_top is no longer the working folder when it is
    // removed.
    std::filesystem::current_path(m_previous, error);
    // Setting WOOLRUN_E2E_KEEP to any value keeps the copied tree for inspection.
    if (!m_top.empty() && std::getenv("WOOLRUN_E2E_KEEP") == nullptr) std::filesystem::remove_all(m_top, error);
}

}  // namespace e2e
