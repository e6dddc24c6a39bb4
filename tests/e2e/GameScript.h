// A script that plays the whole program: the real WinMain on the virtual clock (1/64 s a frame),
// keys only, checked by the application's state (its debug line "WN State: ..."), the interface
// (tests/support/GuiProbe) and the files the game writes. The same script runs headless (keys
// scripted into the window layer) or in a real SDL window (keys pushed through SDL, shots of
// each screen written as PNG files).
//
// The script is a list of steps built before the run; the message loop's frame hook polls the
// current step once a frame until it is done, then goes on to the next in the same frame. A step
// that outlasts its time fails the run: the failure is kept and the window is closed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace levelwriter {
struct Solution;
}

namespace e2e {

constexpr uint64_t kFrameNanoseconds = 15625000;  // 1/64 s
constexpr int kFramesPerSecond = 64;

struct ScriptOptions {
    bool window = false;          // a real SDL window (GL) instead of the headless back end
    std::filesystem::path shots;  // where shots go (NN-name.png); empty: no shots
    // Where each shot's golden picture is (the same NN-name.png); empty: none compared. A shot
    // matches within 2 per channel on all but 0.1 % of its pixels; WOOLRUN_UPDATE_GOLDEN=1
    // writes the goldens instead.
    std::filesystem::path golden;
};

class GameScript {
public:
    explicit GameScript(ScriptOptions options = {});

    // --- building the script
    // Waits until the debug line reads "WN State: <state>" ("Woolrun: Main Menu").
    GameScript& WaitState(const std::string& state, float seconds = 30.0f);
    // Waits until the interface shows the screen of that class ("CGUITitleScreen") with its
    // curtain open and nothing pending.
    GameScript& WaitScreen(const std::string& screenClass, float seconds = 30.0f);
    // Waits until `done` answers true.
    GameScript& WaitUntil(const std::string& what, std::function<bool()> done, float seconds = 30.0f);
    // A key pressed this frame and released the next (USB usage codes, plat/Test.h); the step
    // ends an eighth of a second later.
    GameScript& Press(uint32_t usage);
    GameScript& Press(std::initializer_list<uint32_t> usages);
    // Presses `usage` (an eighth of a second apart, ten times at most) until the current screen's
    // selected component lies at the height `y` (its top edge on the 1024 x 768 screen).
    GameScript& SelectAt(float y, uint32_t usage);
    // Presses `usage` every `interval` seconds, `presses` times at most, until `done` answers true
    // (asked before each press); a failure when it never does.
    GameScript& PressUntil(const std::string& what, uint32_t usage, std::function<bool()> done, int presses = 10,
                           float interval = 0.125f);
    // The frames pass.
    GameScript& Idle(float seconds);
    // A check now: `check` answers "" when it holds, else why it does not; a failure is kept
    // and the run goes on.
    GameScript& Check(const std::string& what, std::function<std::string()> check);
    // The current screen's probe dump holds each text.
    GameScript& ExpectTexts(const std::vector<std::string>& texts);
    // Writes NN-name.png into the shots folder (numbered in order; nothing without a folder),
    // checks that the picture is not blank and, with a golden folder, that it matches its golden.
    GameScript& Shot(const std::string& name);
    // The solution's key events at their times from this frame on; the step ends with its last
    // event.
    GameScript& Play(const levelwriter::Solution& solution);
    // Lets go of every key the script still holds down: a solution's last hold outlives its
    // level, and a key never released would go on steering the farmer in the next one.
    GameScript& ReleaseHeld();
    // Any action on the running program.
    GameScript& Do(const std::string& what, std::function<void()> action);

    // --- running: the program in the current folder; WinMain's exit code.
    int Run(const std::string& commandLine = "woolrun");

    const std::vector<std::string>& Failures() const { return m_failures; }
    // A line per finished wait and check: frame, state, and the interface's dump.
    const std::vector<std::string>& ProbeLog() const { return m_probeLog; }
    const std::vector<std::string>& ShotsWritten() const { return m_shots; }
    bool Finished() const { return m_next >= m_steps.size(); }

    // --- what steps read
    static std::string State();        // "Woolrun: Main Menu"; "" before the application runs
    static std::string ScreenClass();  // the interface's current screen; "" when none
    static bool CurtainOpen();
    static std::string ScreenDump();   // the manager and the current screen, as GuiProbe dumps them
    uint64_t Frame() const { return m_frame; }

private:
    struct Step {
        std::string what;
        std::function<bool(GameScript&, uint64_t since)> poll;  // since: frames into the step
        uint64_t limit = 0;                                       // frames; 0: none
    };
    GameScript& Add(std::string what, std::function<bool(GameScript&, uint64_t)> poll, float seconds = 0.0f);
    static void OnFrame(void* context);
    void Tick();
    void Key(uint32_t usage, bool down);
    void Fail(const std::string& why);
    void Close();
    void Probe(const std::string& what);

    ScriptOptions m_options;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    uint64_t m_stepStart = 0;
    uint64_t m_frame = 0;
    bool m_closing = false;
    std::vector<std::string> m_failures;
    std::vector<std::string> m_probeLog;
    std::vector<std::string> m_shots;
    std::set<uint32_t> m_held;  // keys down and not yet released
};

// The usage code of a framework key code as the solutions name them ('a'-'z', ';').
uint32_t UsageOfKeyCode(uint32_t keyCode);

// A fresh folder under the system's temporary one holding a copy of the built data tree, made
// the current folder; gone, with the previous folder restored, when the object goes. Given a
// length, the folder is nested that deep: its path is that many bytes long.
class DataCopy {
public:
    explicit DataCopy(const std::filesystem::path& builtData, size_t pathLength = 0);
    ~DataCopy();
    DataCopy(const DataCopy&) = delete;
    DataCopy& operator=(const DataCopy&) = delete;
    bool Ok() const { return m_ok; }
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_top;  // what goes
    std::filesystem::path m_folder;
    bool m_ok = false;
};

// `top` followed by nested folders up to a path of exactly `length` bytes (each name well under
// the system's limit for one); `top` itself when it is that long already.
std::filesystem::path NestedFolder(const std::filesystem::path& top, size_t length);

}  // namespace e2e
