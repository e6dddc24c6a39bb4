// The headless window back end: a virtual window, input from a script, timers on whatever clock
// is in use (the virtual one in tests), and no SDL. Runs repeat exactly.
#include "user/Core.h"

#include <plat/Test.h>

#include <deque>
#include <string>
#include <vector>

namespace plat {

namespace {

// One scripted action, due at a frame number; input, active and paths are read only for the
// matching kind.
struct Scripted {
    enum Kind { Input, Activate, Close, Drop };
    uint64_t                 frame = 0;
    Kind                     kind = Input;
    InputEvent               input;
    bool                     active = false;
    std::vector<std::string> paths;
};

// frames counts empty PM_REMOVE passes; endAfter and endAtRelease are off while 0; endPosted lets
// only one WM_CLOSE end the run.
struct HeadlessState {
    std::deque<Scripted> script;  // in the order given; each waits for its frame
    uint64_t frames = 0;
    uint64_t frameStep = 16666667;  // 1/60 s
    uint64_t endAfter = 0;
    uint32_t endAtRelease = 0;
    bool     endPosted = false;
    HeadlessView view{false, false, true, false, 0, 0, 0, {}};
};

// One state for the whole process, replaced wholesale by ResetHeadless.
HeadlessState& H() {
    static HeadlessState state;
    return state;
}

// Queues WM_CLOSE to the main window once and logs why; with no window nothing is recorded, so a
// later call can still end the run.
void EndRun(const char* why) {
    HeadlessState& h = H();
    WindowCore* window = MainWindow();
    if (h.endPosted || window == nullptr) return;
    h.endPosted = true;
    LogUser("headless", why);
    QueueMessage(window->handle, WM_CLOSE, 0, 0);
}

void Deliver(const Scripted& item) {
    WindowCore* window = MainWindow();
    if (window == nullptr) return;
    switch (item.kind) {
        case Scripted::Input:
            PostInput(item.input);
            // The end comes after the release is posted, so the window sees the key come up before
            // WM_CLOSE.
            if (item.input.kind == InputEvent::KeyUp && H().endAtRelease != 0 && item.input.usage == H().endAtRelease) {
                EndRun("the scripted key was released");
            }
            break;
        case Scripted::Activate:
            QueueMessage(window->handle, WM_ACTIVATE, item.active ? WA_ACTIVE : WA_INACTIVE, 0);
            break;
        case Scripted::Close:
            QueueMessage(window->handle, WM_CLOSE, 0, 0);
            break;
        case Scripted::Drop:
            // A drop to a window without acceptFiles is discarded and no HDROP is made.
            if (window->acceptFiles) {
                QueueMessage(window->handle, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(item.paths)), 0);
            }
            break;
    }
}

// Scripted items are delivered only while a window exists to receive them.
void Pump() {
    HeadlessState& h = H();
    // Only the front item is checked, so an item for a later frame holds back everything added
    // after it, even items due sooner.
    while (!h.script.empty() && h.script.front().frame <= h.frames && MainWindow() != nullptr) {
        Scripted item = h.script.front();
        h.script.pop_front();
        Deliver(item);
    }
}

// Called when the loop would block: timeout is nanoseconds until the next timer, or -1 for no
// limit.
void Wait(int64_t timeout) {
    HeadlessState& h = H();
    if (timeout >= 0) {
        // The next timer: on the virtual clock time jumps there; on the real one we sleep.
        if (IsVirtualClock()) {
            AdvanceVirtualClock(static_cast<uint64_t>(timeout));
        } else {
            // Rounded up to whole milliseconds so the timer is not woken early: 1 ns sleeps 1 ms,
            // 2,500,000 ns sleeps 3 ms.
            Sleep(static_cast<DWORD>((timeout + 999999) / 1000000));
        }
        return;
    }
    if (!h.script.empty() && MainWindow() != nullptr) {
        // Nothing else can wake the loop: the user's next scripted action comes now.
        Scripted item = h.script.front();
        h.script.pop_front();
        Deliver(item);
        return;
    }
    // A blocked loop that nothing can ever wake would hang the run.
    EndRun("nothing left to wait for");
}

// Each empty pass is one frame: the count rises and the virtual clock moves by frameStep. Example:
// endAfter 3 posts the close on the third empty pass.
void EmptyPass() {
    HeadlessState& h = H();
    ++h.frames;
    if (IsVirtualClock()) AdvanceVirtualClock(h.frameStep);
    if (h.endAfter != 0 && h.frames >= h.endAfter) EndRun("the scripted number of frames has run");
}

bool Open() { return true; }

void Close() {}

bool CreateWindowHeadless(WindowCore& window) {
    window.native = nullptr;
    return true;
}

void DestroyWindowHeadless(WindowCore&) {}

void Apply(WindowCore& window) {
    // Only the main window is mirrored into the view that HeadlessGetView returns.
    if (&window == MainWindow()) {
        HeadlessView& v = H().view;
        // Showing the window gives it the focus, as the desktop would.
        if (window.visible && !v.visible) QueueMessage(window.handle, WM_ACTIVATE, WA_ACTIVE, 0);
        v.visible = window.visible;
        v.topmost = window.topmost;
    }
}

void SetCursor(int x, int y) {
    H().view.cursorX = x;
    H().view.cursorY = y;
    // Moving the pointer is seen by the window as a move, as with a real pointer.
    if (WindowCore* window = MainWindow()) {
        InputEvent move;
        move.kind = InputEvent::MouseMove;
        // Screen to client co-ordinates through the window's client origin.
        move.x = x - window->x;
        move.y = y - window->y;
        PostInput(move);
    }
}

void ShowCursorHeadless(bool show) { H().view.cursorShown = show; }
void Clip(WindowCore*, bool clip) { H().view.mouseClipped = clip; }
void Capture(WindowCore*, bool) {}

int MessageBoxHeadless(const char* text, const char* caption, UINT) {
    ++H().view.messageBoxes;
    H().view.lastMessage = text;
    LogUser(caption, text);
    // Every box answers OK; the count and last text stay readable in the view.
    return IDOK;
}

// Always the policy answer, since no dialog can be shown here.
int ChooseMode(const ModeChoice& choice) { return PolicyModeChoice(choice, "headless"); }

void Add(Scripted item) { H().script.push_back(std::move(item)); }

Scripted InputItem(uint64_t frame, InputEvent::Kind kind) {
    Scripted item;
    item.frame = frame;
    item.kind = Scripted::Input;
    item.input.kind = kind;
    return item;
}

}  // namespace

// Aggregate initialisation assigns by position, so this order must match UserBackend's fields.
const UserBackend g_userHeadless = {
    "headless",         Open,   Close,     CreateWindowHeadless, DestroyWindowHeadless, Apply,
    Pump,               Wait,   EmptyPass, SetCursor,            ShowCursorHeadless,    Clip,
    Capture,            MessageBoxHeadless, ChooseMode,
};

void ResetHeadless() { H() = HeadlessState{}; }

// Each builder appends one item to the script; items are delivered in the order added, so they
// should be added in frame order (see Pump).
void HeadlessKey(uint64_t frame, uint32_t usage, bool down, bool repeat) {
    Scripted item = InputItem(frame, down ? InputEvent::KeyDown : InputEvent::KeyUp);
    item.input.usage = usage;
    item.input.repeat = repeat;
    Add(item);
}

// Client pixels; the core records this as the pointer position used by later wheel items.
void HeadlessMouseMove(uint64_t frame, int x, int y) {
    Scripted item = InputItem(frame, InputEvent::MouseMove);
    item.input.x = x;
    item.input.y = y;
    Add(item);
}

void HeadlessMouseButton(uint64_t frame, int button, bool down, int x, int y) {
    Scripted item = InputItem(frame, down ? InputEvent::ButtonDown : InputEvent::ButtonUp);
    item.input.button = button;
    item.input.x = x;
    item.input.y = y;
    Add(item);
}

// The wheel's position comes from the last move, not from this item.
void HeadlessWheel(uint64_t frame, int notches) {
    Scripted item = InputItem(frame, InputEvent::Wheel);
    item.input.wheel = notches;
    Add(item);
}

void HeadlessActivate(uint64_t frame, bool active) {
    Scripted item;
    item.frame = frame;
    item.kind = Scripted::Activate;
    item.active = active;
    Add(item);
}

void HeadlessClose(uint64_t frame) {
    Scripted item;
    item.frame = frame;
    item.kind = Scripted::Close;
    Add(item);
}

// The first count paths are copied now; MakeDrop turns them into absolute '\' paths only when the
// item is delivered.
void HeadlessDropFiles(uint64_t frame, const char* const* paths, int count) {
    Scripted item;
    item.frame = frame;
    item.kind = Scripted::Drop;
    for (int i = 0; i < count; ++i) item.paths.push_back(paths[i]);
    Add(item);
}

// 0 turns the frame limit off.
void HeadlessEndAfterFrames(uint64_t frames) { H().endAfter = frames; }
void HeadlessEndAtKeyRelease(uint32_t usage) { H().endAtRelease = usage; }
uint64_t HeadlessFrames() { return H().frames; }
// Only the virtual clock advances by this step; on the real clock it has no effect.
void HeadlessSetFrameStep(uint64_t nanoseconds) { H().frameStep = nanoseconds; }
HeadlessView HeadlessGetView() { return H().view; }

}  // namespace plat
