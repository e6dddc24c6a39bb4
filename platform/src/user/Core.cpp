// Window classes, windows, the message queue and timers. One thread owns all of it, as the
// game's single-threaded shell expects; nothing here is locked.
#include "user/Core.h"

#include <plat/Test.h>

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace plat {

namespace {

// CreateWindowExA copies only proc from a registered class into each new window, so a class
// unregistered later leaves its open windows working.
struct ClassCore {
    WNDPROC   proc = nullptr;
    UINT      style = 0;
    HINSTANCE instance = nullptr;
};

// A timer is identified by its window and id together; dueNs is an absolute time on the
// NowNanoseconds clock, and periodNs is at least 10 ms because SetTimer sets that floor.
struct TimerCore {
    HWND     window;
    UINT_PTR id;
    uint64_t periodNs;
    uint64_t dueNs;
};

// The address of a DropObject is its HDROP, and it stays in the state's drops until DragFinish or
// ResetUserLayer frees it.
struct DropObject {
    std::vector<std::string> paths;
};

// chosen records what SelectUserBackend asked for, while backend is the one in use; Backend() sets
// backend lazily and may fall back to headless, so the two can differ. ResetUserLayer replaces the
// whole state and keeps only chosen.
struct UserState {
    const UserBackend*               backend = nullptr;
    const UserBackend*               chosen = nullptr;
    bool                             opened = false;
    std::map<std::string, ClassCore> classes;
    // Windows are held by unique_ptr so each WindowCore keeps a stable address, which is also its
    // HWND. The front entry is the main window.
    std::vector<std::unique_ptr<WindowCore>> windows;
    std::deque<MSG>                  queue;
    std::vector<TimerCore>           timers;
    // WM_QUIT is never stored in the queue. This flag makes MessageDue build one WM_QUIT after the
    // queue drains, and repeated posts keep only the last code.
    bool                             quitPosted = false;
    int                              quitCode = 0;
    // While set, PostInput sends input to this window instead of the main window. DestroyWindow
    // clears it when that window goes.
    HWND                             capture = nullptr;
    // The cursor is shown while this count is at least 0. For example, one ShowCursor(FALSE) gives
    // -1 and hides it, and a later ShowCursor(TRUE) gives 0 and shows it again.
    int                              cursorCount = 0;
    POINT                            cursor{0, 0};
    InputState                       input;
    std::vector<std::unique_ptr<DropObject>> drops;
    // kDialogPolicy asks the back end, and kDialogFirstWindowed applies PolicyModeChoice. Any
    // other value is taken as the index to answer with.
    int                              scriptedDialog = kDialogPolicy;
    FrameHook                        frameHook = nullptr;
    void*                            frameHookContext = nullptr;
    std::vector<std::string>         dialogModes;  // the video modes the last device dialog listed
};

// A function-local static, so the state is built on first use.
UserState& State() {
    static UserState state;
    return state;
}

// This flag lives outside UserState, so ResetUserLayer clears it separately. It keeps one close
// request down to a single WM_CLOSE.
bool g_closePosted = false;  // the close request's WM_CLOSE is in the queue

// The message loop serves a close request by closing the main window. Programs that do not catch
// the signals from their start (main does) have them caught once a loop runs.
void ServeCloseSignal() {
    CatchCloseSignals();
    const int signal = CloseSignal();
    // With no main window yet, the request stays pending and is served by the first loop that runs
    // after a window exists.
    if (signal == 0 || g_closePosted) return;
    WindowCore* main = MainWindow();
    if (main == nullptr) return;
    g_closePosted = true;
    LogUser("signal", signal == SIGINT ? "SIGINT: closing the main window" : "SIGTERM: closing the main window");
    QueueMessage(main->handle, WM_CLOSE, 0, 0);
}

// Our own frame metrics: a caption of 23 pixels and 4-pixel borders on resizable frames.
void FrameInsets(DWORD style, RECT* insets) {
    *insets = RECT{0, 0, 0, 0};
    // A popup has no frame, so its window rectangle and client rectangle coincide.
    if (style & WS_POPUP) {
        return;
    }
    // WS_CAPTION shares WS_BORDER's bit, so the caption is tested for both of its bits. For
    // example, WS_OVERLAPPEDWINDOW gives left, right and bottom insets of 4 and a top inset of 27.
    LONG border = (style & WS_THICKFRAME) ? 4 : ((style & WS_BORDER) ? 1 : 0);
    insets->left = insets->right = insets->bottom = border;
    insets->top = border + (((style & WS_CAPTION) == WS_CAPTION) ? 23 : 0);
}

// A null name gives the empty key, and only ASCII letters are folded to upper case.
std::string ClassKey(LPCSTR name) {
    std::string key = name != nullptr ? name : "";
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');  // class names ignore case
    }
    return key;
}

ATOM Register(LPCSTR name, WNDPROC proc, UINT style, HINSTANCE instance) {
    if (name == nullptr || proc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UserState& s = State();
    std::string key = ClassKey(name);
    if (s.classes.count(key) != 0) {
        SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    s.classes[key] = ClassCore{proc, style, instance};
    // The atom is derived from the class count after insertion, so the first class gets 0xC001.
    // Nothing shown here looks a class up by its atom.
    return static_cast<ATOM>(0xC000 + s.classes.size());
}

// The order is queued messages first, then WM_QUIT, then timers. When remove is false, the queue,
// the quit flag and the timers are all left unchanged. Timers are checked in the order they were
// set, so the first due one found wins, not the earliest.
bool MessageDue(MSG* out, bool remove) {
    UserState& s = State();
    if (!s.queue.empty()) {
        *out = s.queue.front();
        if (remove) s.queue.pop_front();
        return true;
    }
    if (s.quitPosted) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, GetTickCount(), s.cursor};
        if (remove) s.quitPosted = false;
        return true;
    }
    // Timers come last, as on Windows, and a late timer fires once, not once per period missed.
    uint64_t now = NowNanoseconds();
    for (TimerCore& t : s.timers) {
        if (t.dueNs <= now) {
            *out = MSG{t.window, WM_TIMER, t.id, 0, GetTickCount(), s.cursor};
            // The next due time is rescheduled from now, not from the old due time. With a 10 ms
            // period due at 100 ms and a peek at 135 ms, the timer fires once and is next due at
            // 145 ms.
            if (remove) t.dueNs = now + t.periodNs;
            return true;
        }
    }
    return false;
}

}  // namespace

void LogUser(const char* where, const char* what) {
    // The environment variable is read once, on the first call, and the result is kept for every
    // later call.
    static const bool enabled = std::getenv("WOOLRUN_LOG") != nullptr;
    if (enabled) {
        std::fprintf(stderr, "[platform] %s - %s\n", where, what);
    }
}

// Unlike LogUser, this is printed unconditionally.
void TellUser(const char* where, const char* what) { std::fprintf(stderr, "[platform] %s - %s\n", where, what); }

// Any name other than "headless", including null, selects SDL. The choice takes effect only when
// Backend() next sets a back end, so a back end already in use stays in use.
void SelectUserBackend(const char* name) {
    UserState& s = State();
    if (name != nullptr && std::strcmp(name, "headless") == 0) {
        s.chosen = &g_userHeadless;
    } else {
        s.chosen = &g_userSdl;
    }
}

// This reports the choice, not the back end running. If Backend() fell back to headless after SDL
// failed to open, this still returns false.
bool IsHeadless() { return State().chosen == &g_userHeadless; }

namespace {
// Every message goes to DefWindowProcA, so a WM_CLOSE sent to this window destroys it.
LRESULT CALLBACK HeadlessWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

// Switching to headless is refused while windows of another back end are open, because those
// windows belong to that back end. The window is a popup, so it has no frame insets and its client
// size equals width by height.
HWND OpenHeadlessWindow(int width, int height) {
    UserState& s = State();
    if (s.backend != &g_userHeadless) {
        if (!s.windows.empty()) {
            LogUser("OpenHeadlessWindow", "windows of another back end are open");
            return nullptr;
        }
        // Only the window back end changes: the pad's script and the queue stay as set.
        if (s.opened && s.backend != nullptr) s.backend->close();
        s.opened = false;
        s.backend = nullptr;
        SelectUserBackend("headless");
    }
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = HeadlessWindowProc;
    windowClass.lpszClassName = "WoolrunHeadlessWindow";
    // A second registration fails with error 1410, and the class from the first registration
    // serves.
    RegisterClassA(&windowClass);  // already registered is fine
    return CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                           nullptr, nullptr);
}

// The back end is chosen and opened on first use, defaulting to SDL. If SDL fails to open it falls
// back to headless. If the headless back end also fails, opened stays false and the next call
// tries again.
const UserBackend& Backend() {
    UserState& s = State();
    if (s.backend == nullptr) {
        s.backend = s.chosen != nullptr ? s.chosen : &g_userSdl;
    }
    if (!s.opened) {
        s.opened = s.backend->open();
        if (!s.opened && s.backend != &g_userHeadless) {
            TellUser("window layer", "the SDL back end did not open; running headless");
            s.backend = &g_userHeadless;
            s.opened = s.backend->open();
        }
    }
    return *s.backend;
}

void ResetUserLayer() {
    UserState& s = State();
    while (!s.windows.empty()) {
        // DestroyWindow erases the window from the vector, so this loop ends. Taking windows from
        // the back means the main window is destroyed last, and each window still receives
        // WM_DESTROY.
        DestroyWindow(s.windows.back()->handle);
    }
    if (s.opened && s.backend != nullptr) {
        s.backend->close();
    }
    const UserBackend* chosen = s.chosen;
    // The new state drops classes, queued messages, timers, drops, the frame hook and the dialog
    // script.
    s = UserState{};
    s.chosen = chosen;
    ForgetCloseSignal();
    g_closePosted = false;
    ResetHeadless();
    ClosePad();
    ResetHeadlessPad();
}

void ScriptDialogAnswer(int item) { State().scriptedDialog = item; }

void SetFrameHook(FrameHook hook, void* context) {
    State().frameHook = hook;
    State().frameHookContext = context;
}

std::vector<std::string> DialogModes() { return State().dialogModes; }

// This is a linear search by address comparison, so an unknown handle misses without ever being
// dereferenced.
WindowCore* FindWindow(HWND window) {
    for (auto& w : State().windows) {
        if (w->handle == window) return w.get();
    }
    return nullptr;
}

// The main window is the earliest created window still open. Destroying it makes the next one the
// main window.
WindowCore* MainWindow() {
    UserState& s = State();
    return s.windows.empty() ? nullptr : s.windows.front().get();
}

// The window is not checked here; each message is stamped with the tick count and the cursor
// position at the moment it is queued.
void QueueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    State().queue.push_back(MSG{window, message, wParam, lParam, GetTickCount(), State().cursor});
}

// PackInput may decline an event, and then nothing is queued.
void PostInput(const InputEvent& event) {
    UserState& s = State();
    WindowCore* target = s.capture != nullptr ? FindWindow(s.capture) : MainWindow();
    MSG msg;
    if (target != nullptr && PackInput(event, s.input, target, &msg)) {
        if (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MBUTTONUP) {
            // Window x and y are the client origin on screen. For example, with a client origin of
            // (8, 31) and a mouse at (100, 50), the cursor becomes (108, 81).
            s.cursor = POINT{target->x + s.input.mouseX, target->y + s.input.mouseY};
        }
        msg.pt = s.cursor;
        s.queue.push_back(msg);
    }
}

// Returns -1 when there are no timers, 0 when one is overdue, and otherwise the nanoseconds until
// the earliest due time.
int64_t NextTimerDueIn() {
    UserState& s = State();
    if (s.timers.empty()) return -1;
    uint64_t now = NowNanoseconds();
    uint64_t due = UINT64_MAX;
    for (const TimerCore& t : s.timers) due = std::min(due, t.dueNs);
    return due <= now ? 0 : static_cast<int64_t>(due - now);
}

// Due timers are not counted here.
bool HasQueuedMessages() { return !State().queue.empty() || State().quitPosted; }

HDROP MakeDrop(const std::vector<std::string>& nativePaths) {
    auto drop = std::make_unique<DropObject>();
    // The path is taken by value, so the slashes are replaced in a copy and the caller's vector is
    // left unchanged.
    for (std::string path : nativePaths) {
        std::replace(path.begin(), path.end(), '/', '\\');
        drop->paths.push_back(path);
    }
    HDROP handle = reinterpret_cast<HDROP>(drop.get());
    State().drops.push_back(std::move(drop));
    return handle;
}

// Picks the first item that begins with "1024 x 768 x 32" and lacks "(Fullscreen)". Failing that,
// it picks the current item if that index is in range, otherwise item 0. An empty list gives -1.
// For example, items {"800 x 600 x 16", "1024 x 768 x 32 (Fullscreen)"} with current 1 give no
// match, so the pick is 1.
int PolicyModeChoice(const ModeChoice& choice, const char* why) {
    int pick = -1;
    for (size_t i = 0; i < choice.items.size(); ++i) {
        const std::string& text = choice.items[i];
        if (text.rfind("1024 x 768 x 32", 0) == 0 && text.find("(Fullscreen)") == std::string::npos) {
            pick = static_cast<int>(i);
            break;
        }
    }
    if (pick < 0 && !choice.items.empty()) {
        pick = choice.current >= 0 && choice.current < static_cast<int>(choice.items.size()) ? choice.current : 0;
    }
    std::string line = std::string(why) + ": ";
    line += pick >= 0 ? "chose \"" + choice.items[pick] + "\"" : std::string("no video mode to choose");
    // Always said: a mode chosen with no box shown must not pass unnoticed.
    TellUser("Device Selection", line.c_str());
    return pick;
}

int ScriptedOrBackendModeChoice(const ModeChoice& choice) {
    UserState& s = State();
    // The list is recorded before any answer is given, so DialogModes reports it even after a
    // cancel.
    s.dialogModes = choice.items;
    if (CloseSignal() != 0) {
        LogUser("Device Selection", "the program was asked to close: Cancel");
        return -1;
    }
    if (s.scriptedDialog == kDialogFirstWindowed) return PolicyModeChoice(choice, "scripted answer");
    if (s.scriptedDialog != kDialogPolicy) {
        int pick = s.scriptedDialog;
        // An index at or past the end of the list becomes -1, meaning Cancel.
        if (pick >= static_cast<int>(choice.items.size())) pick = -1;
        LogUser("Device Selection", pick >= 0 ? "scripted answer: a mode" : "scripted answer: Cancel");
        return pick;
    }
    const int pick = Backend().chooseMode(choice);
    // A close request that arrives while the back end's dialog is up overrides its answer with
    // Cancel.
    return CloseSignal() != 0 ? -1 : pick;
}

}  // namespace plat

using plat::State;

ATOM RegisterClassA(const WNDCLASSA* c) {
    if (c == nullptr) return 0;
    // The result is discarded; the call only ensures the back end is chosen and opened by the
    // first class registration.
    plat::Backend();
    return plat::Register(c->lpszClassName, c->lpfnWndProc, c->style, c->hInstance);
}

ATOM RegisterClassExA(const WNDCLASSEXA* c) {
    if (c == nullptr || c->cbSize != sizeof(WNDCLASSEXA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    plat::Backend();
    return plat::Register(c->lpszClassName, c->lpfnWndProc, c->style, c->hInstance);
}

// The instance is ignored, and windows already created from the class keep their copied proc.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    return State().classes.erase(plat::ClassKey(className)) != 0 ? TRUE : FALSE;
}

// The parent, menu and instance are ignored. The x, y, width and height give the outer frame,
// which is converted to a client origin and size. For example, WS_OVERLAPPEDWINDOW with
// CW_USEDEFAULT everywhere gives a 640 by 480 frame, a 632 by 449 client area and a client origin
// of (4, 27).
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND, HMENU, HINSTANCE, LPVOID param) {
    plat::UserState& s = State();
    const plat::UserBackend& backend = plat::Backend();
    auto cls = s.classes.find(plat::ClassKey(className));
    if (cls == s.classes.end()) {
        SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
        plat::LogUser("CreateWindowExA", "class not registered");
        return nullptr;
    }
    auto window = std::make_unique<plat::WindowCore>();
    window->handle = reinterpret_cast<HWND>(window.get());
    window->proc = cls->second.proc;
    window->className = className;
    window->title = windowName != nullptr ? windowName : "";
    // WS_VISIBLE is kept out of the stored style and applied only through ShowWindow after
    // WM_CREATE. The window is therefore not shown before its proc has handled creation.
    window->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    window->exStyle = exStyle;
    window->topmost = (exStyle & WS_EX_TOPMOST) != 0;
    RECT insets;
    plat::FrameInsets(style, &insets);
    window->clientWidth = std::max(0, (width == CW_USEDEFAULT ? 640 : width) - insets.left - insets.right);
    window->clientHeight = std::max(0, (height == CW_USEDEFAULT ? 480 : height) - insets.top - insets.bottom);
    window->x = (x == CW_USEDEFAULT ? 0 : x) + insets.left;
    window->y = (y == CW_USEDEFAULT ? 0 : y) + insets.top;
    // On failure the unique_ptr frees the window, and no message has been sent to its proc.
    if (!backend.createWindow(*window)) {
        plat::LogUser("CreateWindowExA", "the back end could not create the window");
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HWND handle = window->handle;
    // The window is stored before WM_CREATE so that SendMessageA and every other lookup can find
    // it while the proc runs.
    s.windows.push_back(std::move(window));
    // CREATESTRUCT is not modelled: WM_CREATE carries the creation parameter alone.
    if (SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (style & WS_VISIBLE) {
        ShowWindow(handle, SW_SHOW);
    }
    return handle;
}

BOOL DestroyWindow(HWND handle) {
    plat::UserState& s = State();
    plat::WindowCore* window = plat::FindWindow(handle);
    if (window == nullptr) {
        SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
        return FALSE;
    }
    // WM_DESTROY is sent while the window can still be found. After the erase below the WindowCore
    // is freed, so nothing may use window past that point.
    SendMessageA(handle, WM_DESTROY, 0, 0);
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                  [&](const plat::TimerCore& t) { return t.window == handle; }),
                   s.timers.end());
    if (s.capture == handle) s.capture = nullptr;
    s.backend->destroyWindow(*window);
    s.windows.erase(std::remove_if(s.windows.begin(), s.windows.end(),
                                   [&](const std::unique_ptr<plat::WindowCore>& w) { return w->handle == handle; }),
                    s.windows.end());
    // Messages still queued for it are dropped, as for a destroyed window on Windows.
    s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), [&](const MSG& m) { return m.hwnd == handle; }),
                  s.queue.end());
    return TRUE;
}

BOOL IsWindow(HWND window) { return plat::FindWindow(window) != nullptr ? TRUE : FALSE; }

BOOL ShowWindow(HWND handle, int command) {
    plat::WindowCore* window = plat::FindWindow(handle);
    if (window == nullptr) return FALSE;
    BOOL wasVisible = window->visible ? TRUE : FALSE;
    // The minimise commands hide the window and mark it minimised. Restore, normal and maximise
    // clear the mark. Any other command, such as SW_SHOW, shows the window and leaves the mark as
    // it was.
    bool show = command != SW_HIDE && command != SW_MINIMIZE && command != SW_SHOWMINIMIZED;
    if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED) window->minimised = true;
    if (command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_SHOWMAXIMIZED) window->minimised = false;
    window->visible = show;
    State().backend->applyWindow(*window);
    // The result is the visibility before the call, not whether the call succeeded.
    return wasVisible;
}

BOOL UpdateWindow(HWND handle) { return plat::FindWindow(handle) != nullptr ? TRUE : FALSE; }

// The menu flag is ignored. For example, client {0, 0, 640, 480} with WS_OVERLAPPEDWINDOW becomes
// {-4, -27, 644, 484}.
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL) {
    if (rect == nullptr) return FALSE;
    RECT insets;
    plat::FrameInsets(style, &insets);
    rect->left -= insets.left;
    rect->top -= insets.top;
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return TRUE;
}

// The extended style is ignored.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD) { return AdjustWindowRect(rect, style, menu); }

BOOL IsIconic(HWND handle) {
    plat::WindowCore* window = plat::FindWindow(handle);
    return window != nullptr && window->minimised ? TRUE : FALSE;
}

// No window has a menu.
HMENU GetMenu(HWND) { return nullptr; }

BOOL GetClientRect(HWND handle, LPRECT rect) {
    plat::WindowCore* window = plat::FindWindow(handle);
    if (window == nullptr || rect == nullptr) return FALSE;
    *rect = RECT{0, 0, window->clientWidth, window->clientHeight};
    return TRUE;
}

// This rebuilds the frame around the stored client origin using the window's current style.
BOOL GetWindowRect(HWND handle, LPRECT rect) {
    plat::WindowCore* window = plat::FindWindow(handle);
    if (window == nullptr || rect == nullptr) return FALSE;
    RECT insets;
    plat::FrameInsets(window->style, &insets);
    *rect = RECT{window->x - insets.left, window->y - insets.top, window->x + window->clientWidth + insets.right,
                 window->y + window->clientHeight + insets.bottom};
    return TRUE;
}

BOOL ClientToScreen(HWND handle, LPPOINT point) {
    plat::WindowCore* window = plat::FindWindow(handle);
    if (window == nullptr || point == nullptr) return FALSE;
    point->x += window->x;
    point->y += window->y;
    return TRUE;
}

// The position and size describe the outer frame, and the current style's insets turn them into
// client values. A style set by SetWindowLongA therefore reshapes the window here. Of the z-order
// handles, only HWND_TOPMOST and HWND_NOTOPMOST have an effect.
BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    plat::WindowCore* window = plat::FindWindow(handle);
    if (window == nullptr) return FALSE;
    RECT insets;
    plat::FrameInsets(window->style, &insets);
    if (!(flags & SWP_NOMOVE)) {
        window->x = x + insets.left;
        window->y = y + insets.top;
    }
    bool resized = false;
    if (!(flags & SWP_NOSIZE)) {
        int w = std::max(0, width - static_cast<int>(insets.left + insets.right));
        int h = std::max(0, height - static_cast<int>(insets.top + insets.bottom));
        // WM_SIZE is sent only when the client size really changes, and only after the back end
        // has applied the change.
        resized = w != window->clientWidth || h != window->clientHeight;
        window->clientWidth = w;
        window->clientHeight = h;
    }
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST) window->topmost = true;
        if (insertAfter == HWND_NOTOPMOST) window->topmost = false;
    }
    if (flags & SWP_SHOWWINDOW) window->visible = true;
    State().backend->applyWindow(*window);
    if (resized) {
        SendMessageA(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(window->clientWidth, window->clientHeight));
    }
    return TRUE;
}

LONG SetWindowLongA(HWND handle, int index, LONG value) {
    plat::WindowCore* window = plat::FindWindow(handle);
    if (window == nullptr) return 0;
    LONG old = 0;
    if (index == GWL_STYLE) {
        old = static_cast<LONG>(window->style);
        // Visibility is held in window->visible, so a WS_VISIBLE bit in the value neither shows
        // nor hides the window.
        window->style = static_cast<DWORD>(value) & ~static_cast<DWORD>(WS_VISIBLE);
    } else if (index == GWL_EXSTYLE) {
        old = static_cast<LONG>(window->exStyle);
        window->exStyle = static_cast<DWORD>(value);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A style change takes effect when SWP_FRAMECHANGED is passed to SetWindowPos.
    return old;
}

LONG GetWindowLongA(HWND handle, int index) {
    plat::WindowCore* window = plat::FindWindow(handle);
    if (window == nullptr) return 0;
    // The visible and topmost flags are folded back into the bits reported, because the stored
    // styles do not carry them.
    if (index == GWL_STYLE) return static_cast<LONG>(window->style | (window->visible ? WS_VISIBLE : 0));
    if (index == GWL_EXSTYLE) return static_cast<LONG>(window->exStyle | (window->topmost ? WS_EX_TOPMOST : 0));
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

BOOL SetWindowTextA(HWND handle, LPCSTR text) {
    plat::WindowCore* window = plat::FindWindow(handle);
    if (window == nullptr) return FALSE;
    window->title = text != nullptr ? text : "";
    State().backend->applyWindow(*window);
    return TRUE;
}

// The main window always counts as the foreground window.
HWND GetForegroundWindow(void) {
    plat::WindowCore* window = plat::MainWindow();
    return window != nullptr ? window->handle : nullptr;
}

// WM_CLOSE destroys the window and WM_NCCREATE returns TRUE; every other message returns 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_NCCREATE:
            return TRUE;
        default:
            return 0;
    }
}

// Delivery is a direct, synchronous call to the proc, and an unknown window yields 0.
LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    plat::WindowCore* window = plat::FindWindow(handle);
    if (window == nullptr || window->proc == nullptr) return 0;
    return window->proc(handle, message, wParam, lParam);
}

BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    // Only unfiltered peeks are served: the shell asks for every message of every window.
    (void)window;
    (void)filterMin;
    (void)filterMax;
    const plat::UserBackend& backend = plat::Backend();
    // The back end is pumped first so that its events are queued before the close request is
    // served and a message is taken.
    backend.pump();
    plat::ServeCloseSignal();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    MSG msg;
    if (plat::MessageDue(&msg, remove)) {
        if (message != nullptr) *message = msg;
        return TRUE;
    }
    // Only a removing peek that finds nothing runs the back end's empty pass and the frame hook,
    // so each happens once per idle pass.
    if (remove) {
        backend.emptyPass();
        const plat::UserState& s = State();
        if (s.frameHook != nullptr) s.frameHook(s.frameHookContext);
    }
    return FALSE;
}

BOOL GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
    // The loop waits until any message is due, including a timer or WM_QUIT. message is
    // dereferenced afterwards, so it must not be null.
    while (!PeekMessageA(message, window, filterMin, filterMax, PM_REMOVE)) {
        WaitMessage();
    }
    return message->message == WM_QUIT ? FALSE : TRUE;
}

// No character messages are generated; the result only says whether the message was a key press.
BOOL TranslateMessage(const MSG* message) {
    return message != nullptr && (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* message) {
    // Messages posted without a window, including WM_QUIT, are not dispatched.
    if (message == nullptr || message->hwnd == nullptr) return 0;
    return SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL WaitMessage(void) {
    const plat::UserBackend& backend = plat::Backend();
    backend.pump();
    plat::ServeCloseSignal();
    MSG msg;
    // The call blocks only when nothing is due. The wait is bounded by the next timer, or passes
    // -1 when there is none, and a second pump queues whatever arrived during the wait.
    if (!plat::MessageDue(&msg, false)) {
        backend.wait(plat::NextTimerDueIn());
        backend.pump();
    }
    return TRUE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is accepted, which queues a message that DispatchMessageA skips. A window that
    // is not open fails with error 1400.
    if (window != nullptr && plat::FindWindow(window) == nullptr) {
        SetLastError(1400);
        return FALSE;
    }
    plat::QueueMessage(window, message, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    State().quitPosted = true;
    State().quitCode = exitCode;
}

// Timers with callbacks, and timers on no window or an unknown window, are refused with 0. Setting
// the same window and id again replaces the period and restarts the countdown from now.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC callback) {
    if (callback != nullptr || window == nullptr || plat::FindWindow(window) == nullptr) {
        plat::LogUser("SetTimer", "only window timers without callbacks are served");
        return 0;
    }
    plat::UserState& s = State();
    // For example, an elapse of 0 becomes 10 ms, and an elapse of 16 gives 16,000,000 ns.
    uint64_t period = static_cast<uint64_t>(std::max<UINT>(elapse, 10)) * 1000000ull;  // 10 ms floor, as USER has
    uint64_t due = plat::NowNanoseconds() + period;
    for (plat::TimerCore& t : s.timers) {
        if (t.window == window && t.id == id) {
            t.periodNs = period;
            t.dueNs = due;
            return id;
        }
    }
    s.timers.push_back(plat::TimerCore{window, id, period, due});
    return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    plat::UserState& s = State();
    auto it = std::find_if(s.timers.begin(), s.timers.end(),
                           [&](const plat::TimerCore& t) { return t.window == window && t.id == id; });
    if (it == s.timers.end()) return FALSE;
    // The timer has no other state to clean up, so removing it from the list is enough.
    s.timers.erase(it);
    // A WM_TIMER already queued is not withdrawn: timers are never queued, they are generated.
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    // Only the system arrow exists; it is the cursor every window shows.
    if (instance == nullptr && name == IDC_ARROW) {
        return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(32512));
    }
    return nullptr;
}

int ShowCursor(BOOL show) {
    plat::UserState& s = State();
    // This mirrors the Windows display counter. Starting from 0, two hides give -2, and it then
    // takes two shows to reach 0 and show the cursor again.
    s.cursorCount += show ? 1 : -1;
    plat::Backend().showCursor(s.cursorCount >= 0);
    return s.cursorCount;
}

BOOL SetCursorPos(int x, int y) {
    // The position is recorded so that GetCursorPos reads it back without asking the back end.
    State().cursor = POINT{x, y};
    plat::Backend().setCursorPos(x, y);
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
    if (point == nullptr) return FALSE;
    *point = State().cursor;
    return TRUE;
}

BOOL ClipCursor(const RECT* rect) {
    // The rectangle's contents are ignored. A non-null rectangle clips the cursor to the main
    // window, and null releases the clip.
    plat::Backend().clipCursor(plat::MainWindow(), rect != nullptr);
    return TRUE;
}

HWND SetCapture(HWND window) {
    plat::UserState& s = State();
    HWND previous = s.capture;
    // An unknown handle releases capture instead of keeping the old window. The result is the
    // previous capture.
    s.capture = plat::FindWindow(window) != nullptr ? window : nullptr;
    plat::Backend().capture(plat::FindWindow(s.capture), s.capture != nullptr);
    return previous;
}

BOOL ReleaseCapture(void) {
    plat::UserState& s = State();
    s.capture = nullptr;
    plat::Backend().capture(nullptr, false);
    return TRUE;
}

void DragAcceptFiles(HWND handle, BOOL accept) {
    if (plat::WindowCore* window = plat::FindWindow(handle)) {
        // Only the flag is recorded; producing drops is left to MakeDrop.
        window->acceptFiles = accept != FALSE;
    }
}

// An unknown drop gives 0. Index 0xFFFFFFFF returns the count, and a null buffer returns the path
// length. Otherwise at most size - 1 characters are copied and then NUL-terminated. For example, a
// 10-character path with size 5 copies 4 characters and returns 4.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size) {
    plat::UserState& s = State();
    auto it = std::find_if(s.drops.begin(), s.drops.end(), [&](const std::unique_ptr<plat::DropObject>& d) {
        return reinterpret_cast<HDROP>(d.get()) == drop;
    });
    if (it == s.drops.end()) return 0;
    const std::vector<std::string>& paths = (*it)->paths;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(paths.size());
    if (index >= paths.size()) return 0;
    const std::string& path = paths[index];
    if (file == nullptr) return static_cast<UINT>(path.size());  // the length without the NUL
    if (size == 0) return 0;
    UINT n = static_cast<UINT>(std::min<size_t>(path.size(), size - 1));
    std::memcpy(file, path.data(), n);
    file[n] = '\0';
    return n;
}

// After this the handle is unknown, so DragQueryFileA returns 0 for it.
void DragFinish(HDROP drop) {
    plat::UserState& s = State();
    s.drops.erase(std::remove_if(s.drops.begin(), s.drops.end(),
                                 [&](const std::unique_ptr<plat::DropObject>& d) {
                                     return reinterpret_cast<HDROP>(d.get()) == drop;
                                 }),
                  s.drops.end());
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    // No answer (0) once the program has been asked to close: the box is not shown, or was ended.
    if (plat::CloseSignal() != 0) return 0;
    // The owner is ignored and the caption defaults to "Error". A close request can arrive while
    // the box is up, so it is checked again after the back end returns.
    const int answer =
        plat::Backend().messageBox(text != nullptr ? text : "", caption != nullptr ? caption : "Error", type);
    return plat::CloseSignal() != 0 ? 0 : answer;
}
