// The SDL2 window back end: a real window; SDL events become the window messages the game's
// window procedure expects. Where no display exists SDL's offscreen driver is used, and what
// cannot be shown there (message boxes, the device dialog) is answered by policy with a log line.
#include "user/sdl/Sdl.h"

#include <plat/Test.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace plat {

namespace {

// Set only once Open has started the video and events subsystems. Pump and Wait do nothing while
// it is false, and Close quits the subsystems only when it is true.
bool g_sdlOpen = false;
// Counts EmptyPass calls since the last Close; SdlFrames reads it and EmptyPass compares it with
// g_endAfter.
uint64_t g_frames = 0;
uint64_t g_frameStep = 0;  // virtual time an empty pass advances (SdlSetFrameStep)    // empty passes of the message loop since the back end opened
// The check in EmptyPass is for equality, so the close is queued once, on the pass whose count
// equals this value.
uint64_t g_endAfter = 0;  // a run's end after that many, for tests; 0: none

// A null window and a window with no SDL window yet both give null, so callers need only one test.
SDL_Window* Native(const WindowCore* window) {
    return window != nullptr ? static_cast<SDL_Window*>(window->native) : nullptr;
}

WindowCore* WindowFromId(Uint32 id) {
    WindowCore* main = MainWindow();
    if (main != nullptr && Native(main) != nullptr && SDL_GetWindowID(Native(main)) == id) return main;
    return main;  // one window: events without a matching id still belong to it
}

// One drop arrives as SDL_DROPBEGIN, an SDL_DROPFILE per file and SDL_DROPCOMPLETE; the files are
// gathered here and handed to the window as one HDROP, as Windows hands over one drop. A lone
// SDL_DROPFILE (a driver without the begin and complete events) is a drop of one file.
struct PendingDrop {
    bool open = false;
    Uint32 windowId = 0;
    std::vector<std::string> paths;
};
PendingDrop g_drop;

// A drop is discarded when no window is found, when the window has not set acceptFiles, or when it
// has no paths. Otherwise all its paths go as one handle in the wParam of a single WM_DROPFILES.
void DeliverDrop(Uint32 windowId, const std::vector<std::string>& paths) {
    WindowCore* window = WindowFromId(windowId);
    if (window != nullptr && window->acceptFiles && !paths.empty()) {
        QueueMessage(window->handle, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
    }
}

// Hints are set before SDL_InitSubSystem because SDL reads them when it starts. When
// SDL_VIDEODRIVER names a driver, its failure is shown to the user and there is no fallback.
// Otherwise a failed start is retried once on the offscreen driver.
bool Open() {
    // SIGINT and SIGTERM are the window layer's: they close the main window (user/CloseSignal.cpp).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A click that gives the window focus is also passed on as a mouse click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (std::getenv("SDL_VIDEODRIVER") != nullptr) {
            TellUser("SDL", SDL_GetError());  // the driver asked for: the reason a start may fail
            return false;
        }
        // No display: keep running on the offscreen driver rather than fail to start.
        LogUser("SDL", "no display; using the offscreen video driver");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            LogUser("SDL", SDL_GetError());
            return false;
        }
    }
    // The three drop events are turned on for Translate's drop assembly. Text input events are
    // turned off, so keys reach the game only as key events.
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    SDL_EventState(SDL_TEXTINPUT, SDL_DISABLE);
    g_sdlOpen = true;
    LogUser("SDL video driver", SDL_GetCurrentVideoDriver());
    return true;
}

// The drop in progress, frame count, end limit and frame step are cleared even when Open never
// succeeded, so the next Open starts from zero.
void Close() {
    g_drop = PendingDrop{};
    g_frames = 0;
    g_endAfter = 0;
    g_frameStep = 0;
    if (g_sdlOpen) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        g_sdlOpen = false;
    }
}

// Windows always start hidden, and Apply shows them when window.visible is set. For example,
// WS_POPUP | WS_THICKFRAME gives hidden, resizable and borderless.
Uint32 WindowFlags(const WindowCore& window, bool opengl) {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (opengl) flags |= SDL_WINDOW_OPENGL;
    if (window.style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (window.style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    if (window.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    return flags;
}

bool CreateWindowSdl(WindowCore& window) {
    // A client size of 0 or less is created as 1 pixel; 0×600 gives a 1×600 window.
    int w = window.clientWidth > 0 ? window.clientWidth : 1;
    int h = window.clientHeight > 0 ? window.clientHeight : 1;
    // OpenGL-capable for the Direct3D 9 back end; without it where the driver has no GL.
    SDL_Window* sdl = SDL_CreateWindow(window.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                       WindowFlags(window, true));
    // A second try without SDL_WINDOW_OPENGL, for drivers that cannot make a GL window.
    if (sdl == nullptr) {
        sdl = SDL_CreateWindow(window.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               WindowFlags(window, false));
    }
    if (sdl == nullptr) {
        LogUser("SDL_CreateWindow", SDL_GetError());
        return false;
    }
    window.native = sdl;
    // The centred position is read back; SetCursor relies on window.x and window.y.
    SDL_GetWindowPosition(sdl, &window.x, &window.y);
    return true;
}

void DestroyWindowSdl(WindowCore& window) {
    if (SDL_Window* sdl = Native(&window)) SDL_DestroyWindow(sdl);
    // Cleared even when there was no SDL window, so Native reports null afterwards.
    window.native = nullptr;
}

// Pushes the window's fields to its SDL window. The size is set only when both client sizes are
// positive and differ from SDL's, so a 0 size keeps the current one. Showing the window also
// raises it.
void Apply(WindowCore& window) {
    SDL_Window* sdl = Native(&window);
    if (sdl == nullptr) return;
    SDL_SetWindowTitle(sdl, window.title.c_str());
    SDL_SetWindowBordered(sdl, (window.style & WS_POPUP) ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(sdl, (window.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(sdl, window.topmost ? SDL_TRUE : SDL_FALSE);
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    if (window.clientWidth > 0 && window.clientHeight > 0 && (w != window.clientWidth || h != window.clientHeight)) {
        SDL_SetWindowSize(sdl, window.clientWidth, window.clientHeight);
    }
    const bool shown = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) != 0;
    if (window.visible && !shown) {
        SDL_ShowWindow(sdl);
        SDL_RaiseWindow(sdl);
    } else if (!window.visible && shown) {
        SDL_HideWindow(sdl);
    }
}

// Input events go to PostInput first. Drop events are then gathered into one drop, and window
// events become queued window messages.
void Translate(const SDL_Event& event) {
    InputEvent input;
    if (SdlEventToInput(event, &input)) {
        PostInput(input);
        return;
    }
    switch (event.type) {
        case SDL_DROPBEGIN:
            g_drop = PendingDrop{};  // a drop that never completed is dropped
            g_drop.open = true;
            g_drop.windowId = event.drop.windowID;
            return;
        case SDL_DROPFILE:
            // SDL hands the string to the receiver. It is copied into a std::string before
            // SDL_free releases it.
            if (event.drop.file != nullptr) {
                if (g_drop.open) {
                    g_drop.paths.push_back(event.drop.file);
                } else {
                    DeliverDrop(event.drop.windowID, {event.drop.file});
                }
            }
            SDL_free(event.drop.file);
            return;
        case SDL_DROPCOMPLETE:
            // A complete without a begin delivers nothing, and the pending drop is cleared either
            // way.
            if (g_drop.open) {
                DeliverDrop(g_drop.windowId, g_drop.paths);
            }
            g_drop = PendingDrop{};
            return;
        // Text drops are freed and never delivered.
        case SDL_DROPTEXT:
            SDL_free(event.drop.file);
            return;
        default:
            break;
    }
    if (event.type != SDL_WINDOWEVENT) return;
    WindowCore* window = WindowFromId(event.window.windowID);
    if (window == nullptr) return;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            QueueMessage(window->handle, WM_ACTIVATE, WA_ACTIVE, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            QueueMessage(window->handle, WM_ACTIVATE, WA_INACTIVE, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The new client size is stored before WM_SIZE is queued. MAKELPARAM puts the width in
            // the low word and the height in the high word, so 800×600 gives 0x02580320.
            window->clientWidth = event.window.data1;
            window->clientHeight = event.window.data2;
            QueueMessage(window->handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(event.window.data1, event.window.data2));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            window->minimised = true;
            QueueMessage(window->handle, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            // A restore only clears the flag and queues no message.
            window->minimised = false;
            break;
        case SDL_WINDOWEVENT_MOVED:
            if (Native(window) != nullptr) SDL_GetWindowPosition(Native(window), &window->x, &window->y);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // The close button only asks; the window procedure decides what WM_CLOSE does.
            QueueMessage(window->handle, WM_CLOSE, 0, 0);
            break;
        default:
            break;
    }
}

void Pump() {
    if (!g_sdlOpen) return;
    SDL_Event event;
    // Drains every event pending now, so events pushed by SdlKey are handled on the next Pump.
    while (SDL_PollEvent(&event)) {
        Translate(event);
    }
}

void Wait(int64_t timeout) {
    if (!g_sdlOpen) return;
    // The timeout is in nanoseconds and is rounded up to whole milliseconds, so 1 ns waits 1 ms
    // and 1500000 ns waits 2 ms. A negative timeout waits with no limit. A null event pointer
    // leaves the event queued for Pump.
    if (timeout < 0) {
        SDL_WaitEvent(nullptr);
    } else {
        SDL_WaitEventTimeout(nullptr, static_cast<int>((timeout + 999999) / 1000000));
    }
}

void EmptyPass() {
    ++g_frames;
    // Virtual time advances only when a step was set and the clock is virtual.
    if (g_frameStep != 0 && IsVirtualClock()) AdvanceVirtualClock(g_frameStep);
    WindowCore* window = MainWindow();
    // After SdlEndAfterFrames(3), the third pass queues WM_CLOSE, and only when a main window
    // exists.
    if (g_endAfter != 0 && g_frames == g_endAfter && window != nullptr) {
        LogUser("sdl2", "the set number of frames has run");
        QueueMessage(window->handle, WM_CLOSE, 0, 0);
    }
}

void SetCursor(int x, int y) {
    WindowCore* window = MainWindow();
    if (window != nullptr && Native(window) != nullptr) {
        // The position is taken relative to the stored window position: a window at 100,50 and a
        // target of 300,200 warp to 200,150.
        SDL_WarpMouseInWindow(Native(window), x - window->x, y - window->y);
    }
}

void ShowCursorSdl(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

void Clip(WindowCore* window, bool clip) {
    if (window != nullptr && Native(window) != nullptr) SDL_SetWindowMouseGrab(Native(window), clip ? SDL_TRUE : SDL_FALSE);
}

// The window argument is unused; SDL_CaptureMouse applies to SDL's own focus window.
void Capture(WindowCore*, bool on) { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

// Every path returns IDOK. Only the icon bits pick the box kind: error, warning, or information
// for anything else. If the box cannot be shown, the text is logged instead.
int MessageBoxSdl(const char* text, const char* caption, UINT type) {
    if (SdlIsOffscreen()) {
        LogUser(caption, text);  // nothing can be shown: the text goes to the log
        return IDOK;
    }
    Uint32 flags = (type & 0xF0) == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
                 : (type & 0xF0) == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    BoxWatch watch;
    if (SDL_ShowSimpleMessageBox(flags, caption, text, Native(MainWindow())) != 0) {
        LogUser(caption, text);
    }
    return IDOK;
}

int ChooseMode(const ModeChoice& choice) {
    if (SdlIsOffscreen()) return PolicyModeChoice(choice, "no box can be shown");
    if (choice.items.empty()) return PolicyModeChoice(choice, "no video modes");
    std::vector<SDL_MessageBoxButtonData> buttons;
    // An out-of-range current index falls back to item 0; with 3 items and current 5, the first
    // button is the Return default.
    const int current = choice.current >= 0 && choice.current < static_cast<int>(choice.items.size()) ? choice.current : 0;
    for (size_t i = 0; i < choice.items.size(); ++i) {
        Uint32 flags = static_cast<int>(i) == current ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
        buttons.push_back(SDL_MessageBoxButtonData{flags, static_cast<int>(i), choice.items[i].c_str()});
    }
    // Cancel's id, -1, is also the value left in pressed when the box closes with no button
    // chosen.
    buttons.push_back(SDL_MessageBoxButtonData{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, -1, "Cancel"});
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.window = nullptr;  // not yet shown: a box of its own
    data.title = "Device Selection";
    data.message = "Choose a video mode.";
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int pressed = -1;
    BoxWatch watch;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        if (CloseSignal() != 0) return -1;  // its process was ended: the start must not go on
        return PolicyModeChoice(choice, SDL_GetError());
    }
    return pressed;  // -1: Cancel, Escape or the box closed
}

}  // namespace

// Aggregate initialisation matches each entry to a UserBackend field by position, so the order
// must follow that struct.
const UserBackend g_userSdl = {
    "sdl2", Open,      Close,    CreateWindowSdl, DestroyWindowSdl, Apply,   Pump,
    Wait,   EmptyPass, SetCursor, ShowCursorSdl,  Clip,             Capture, MessageBoxSdl,
    ChooseMode,
};

SDL_Window* SdlWindowOf(HWND handle) { return Native(FindWindow(handle)); }

void SdlEndAfterFrames(uint64_t frames) { g_endAfter = frames; }
uint64_t SdlFrames() { return g_frames; }
// The step is in nanoseconds and is added by each EmptyPass on a virtual clock; 0 turns it off.
void SdlSetFrameStep(uint64_t nanoseconds) { g_frameStep = nanoseconds; }

// Builds a key event and pushes it onto SDL's queue for the main window. The next Pump turns it
// into input. The usage value is cast straight to SDL_Scancode. Returns false when SDL is closed,
// there is no SDL window, or the push is not accepted.
bool SdlKey(uint32_t usage, bool down) {
    WindowCore* window = MainWindow();
    if (!g_sdlOpen || window == nullptr || Native(window) == nullptr) return false;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SDL_GetWindowID(Native(window));
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(usage);
    event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
    return SDL_PushEvent(&event) == 1;
}

bool SdlIsOffscreen() {
    const char* driver = SDL_GetCurrentVideoDriver();
    // A null driver name counts as offscreen, as do the offscreen and dummy drivers.
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

bool SdlEventToInput(const SDL_Event& event, InputEvent* out) {
    *out = InputEvent{};
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            out->kind = event.type == SDL_KEYDOWN ? InputEvent::KeyDown : InputEvent::KeyUp;
            out->usage = static_cast<uint32_t>(event.key.keysym.scancode);
            out->repeat = event.key.repeat != 0;
            const Uint16 mod = event.key.keysym.mod;
            // Left and right modifier keys are merged; the GUI keys are not reported.
            out->mods = ((mod & KMOD_SHIFT) ? kModShift : 0) | ((mod & KMOD_CTRL) ? kModControl : 0) |
                        ((mod & KMOD_ALT) ? kModAlt : 0);
            return true;
        }
        case SDL_MOUSEMOTION:
            out->kind = InputEvent::MouseMove;
            out->x = event.motion.x;
            out->y = event.motion.y;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out->kind = event.type == SDL_MOUSEBUTTONDOWN ? InputEvent::ButtonDown : InputEvent::ButtonUp;
            out->button = event.button.button;  // SDL numbers 1 left, 2 middle, 3 right, as ours
            out->x = event.button.x;
            out->y = event.button.y;
            return true;
        case SDL_MOUSEWHEEL:
            out->kind = InputEvent::Wheel;
            // A flipped wheel is negated so both directions carry the same sign; y = 1 flipped
            // gives -1.
            out->wheel = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            return true;
        default:
            return false;
    }
}

}  // namespace plat
