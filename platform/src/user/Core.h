// The core of the window layer: windows, the message queue, timers, the cursor's bookkeeping,
// drag and drop and the device dialog. It reaches a back end only through UserBackend.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace plat {

struct WindowCore {
    HWND        handle = nullptr;
    WNDPROC     proc = nullptr;
    std::string className;
    std::string title;
    DWORD       style = 0;
    DWORD       exStyle = 0;
    int         x = 0;  // client origin in screen co-ordinates
    int         y = 0;
    int         clientWidth = 0;
    int         clientHeight = 0;
    bool        visible = false;
    bool        minimised = false;
    bool        topmost = false;
    bool        acceptFiles = false;
    void*       native = nullptr;  // the back end's window
};

// Input as a back end delivers it, before it is packed into window messages. Keys are USB HID
// usage codes (the numbers SDL's scancodes use); positions are client pixels.
struct InputEvent {
    enum Kind { KeyDown, KeyUp, MouseMove, ButtonDown, ButtonUp, Wheel };
    Kind     kind = KeyDown;
    uint32_t usage = 0;
    bool     repeat = false;  // the back end's own auto-repeat
    int      mods = -1;       // kMod* bits, or -1: from the keys the core saw go down
    int      x = 0;
    int      y = 0;
    int      button = 0;      // 1 left, 2 middle, 3 right
    int      wheel = 0;       // notches, positive away from the user
};
enum : int { kModShift = 1, kModControl = 2, kModAlt = 4 };

// The device dialog as a back end shows it: the video-mode list's texts and its selection.
struct ModeChoice {
    std::vector<std::string> items;
    int current = -1;
};

struct UserBackend {
    const char* name;
    bool (*open)();
    void (*close)();
    bool (*createWindow)(WindowCore& window);
    void (*destroyWindow)(WindowCore& window);
    void (*applyWindow)(WindowCore& window);  // visibility, size, style, title, topmost
    void (*pump)();                           // turns pending native events into messages
    void (*wait)(int64_t timeoutNanoseconds); // blocks until an event may be there; -1: no limit
    void (*emptyPass)();                      // a PM_REMOVE peek found nothing (one frame)
    void (*setCursorPos)(int x, int y);       // screen co-ordinates
    void (*showCursor)(bool show);
    void (*clipCursor)(WindowCore* window, bool clip);
    void (*capture)(WindowCore* window, bool on);
    int  (*messageBox)(const char* text, const char* caption, UINT type);
    int  (*chooseMode)(const ModeChoice& choice);  // item index, or -1 for Cancel
};
extern const UserBackend g_userSdl, g_userHeadless;
void ResetHeadless();  // forgets the headless script, counters and view
void ResetHeadlessPad();  // forgets the pad's script and motors
void ClosePad();          // closes the pad's back end

// The back end in use, opened on first need.
const UserBackend& Backend();

// For back ends: queue a message, pack input for the window that has the focus, find windows.
void        QueueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void        PostInput(const InputEvent& event);
WindowCore* FindWindow(HWND window);
WindowCore* MainWindow();  // the first window still alive, or null
int64_t     NextTimerDueIn();  // nanoseconds until the next timer, -1 when none
bool        HasQueuedMessages();
// A drop of native paths, handed to the window as absolute paths with '\' separators.
HDROP       MakeDrop(const std::vector<std::string>& nativePaths);

// The answer when no dialog can be shown: the first windowed 1024 x 768 x 32 mode, else the
// current one; -1 only when the list is empty. Always logged.
int PolicyModeChoice(const ModeChoice& choice, const char* why);

// Logs a platform line (standard error when WOOLRUN_LOG is set).
void LogUser(const char* where, const char* what);
// A platform line always said on standard error: what the user must learn even without the log.
void TellUser(const char* where, const char* what);

// Key packing: the PC set-1 scan code, the extended flag and the virtual key of a USB usage.
struct KeyInfo {
    uint8_t scan;
    bool    extended;
    uint8_t virtualKey;
};
bool KeyFromUsage(uint32_t usage, KeyInfo* out);

// Packs one input event into the message the window procedure receives; false when the event
// gives none (an unknown key, a middle-button wheel-less event is still packed).
struct InputState {
    bool keyDown[256] = {};  // by USB usage
    int  mouseX = 0;
    int  mouseY = 0;
    int  buttons = 0;        // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON
};
bool PackInput(const InputEvent& event, InputState& state, const WindowCore* window, MSG* out);

// The close request of SIGINT and SIGTERM (user/CloseSignal.cpp): the signal that asked, 0 while
// none has; the window layer's reset forgets it. A box asked for after the request, or ended by
// it, answers as Cancel: no answer of a box may start anything the program was told to stop.
int  CloseSignal();
void ForgetCloseSignal();
// While one lives (around a box a back end shows), a close request ends the processes this
// program started: SDL shows its boxes from a forked child and waits for it whatever signal comes.
class BoxWatch {
public:
    BoxWatch();
    ~BoxWatch();
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;

private:
    int         m_wake = -1;
    std::thread m_thread;
};

}  // namespace plat
