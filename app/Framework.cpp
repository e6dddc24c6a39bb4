// The program's shell: the start sequence, the message loop with its idle tick, the numbered
// events, the window procedure, the engine's start and stop and the device dialog.
#include "app/FrameworkState.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The one shared state of the shell. WinMain, the window procedure, the device dialog, the engine
// start and the input code all read and write it, so a value one of them sets is what the others
// see next.
FrameworkGlobals g_framework;

namespace {

// Resource id of the dialog template that DialogBoxParamA loads. The next three ids are its
// subsystem list, its mode list and its Cancel button; OK uses the standard IDOK.
constexpr int kDeviceDialog = 104;
constexpr int kSubSystemList = 1000;
constexpr int kModeList = 1001;
constexpr int kCancelButton = 1002;
// While the window is inactive the main loop only waits for messages. This timer, armed in
// WM_ACTIVATE, then wakes it every 20 ms through WM_TIMER so that kEventIdle keeps running.
constexpr UINT_PTR kInactiveTimer = 1;
constexpr UINT kInactiveTimerMs = 20;
// The same style sizes the frame in AdjustWindowRect and creates the window. The two must match
// for the client area to come out at clientWidth by clientHeight.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr uint32_t kFileSlots = 20;
// Every path the game opens beneath its folder ("data\...") is shorter than this: a working folder
// must leave it that much of a native path.
constexpr size_t kDataPathRoom = 256;

// Adapters to the RwMemoryFunctions signatures. The engine's extra hint argument is ignored, and
// std::free is used directly for release.
void* FrameworkMalloc(size_t size, RwUInt32) { return std::malloc(size); }
void* FrameworkRealloc(void* mem, size_t size, RwUInt32) { return std::realloc(mem, size); }
void* FrameworkCalloc(size_t count, size_t size, RwUInt32) { return std::calloc(count, size); }

// Space and every control character separate arguments, while NUL does not, so the skipping loops
// stop at the end of the text. A tab (9) separates; '!' (33) does not.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) < 33 && c != '\0'; }

// Walks the text once, cutting it into arguments in place when `cut` is set; returns the count.
int SplitArguments(char* text, char** argv, bool cut) {
    // The function is called twice on the same text. With cut false it only counts, and argv may
    // be null. With cut true it stores pointers and writes NULs. Both passes take identical steps,
    // so the second count equals the first and fits the array sized from it.
    int count = 0;
    char* p = text;
    while (*p != '\0') {
        while (IsSeparator(*p)) ++p;
        if (*p == '\0') break;
        // For example, `"my file" x` gives "my file" and x, because the closing quote becomes the
        // NUL. `"ab"cd` gives "ab" and "cd": after the closing quote a new argument starts at
        // once.
        if (*p == '"') {
            // Begins with a quote: the argument starts after it and ends at the closing quote.
            ++p;
            if (cut) argv[count] = p;
            ++count;
            while (*p != '\0' && *p != '"') ++p;
        } else {
            // Quotes anywhere else toggle the quoted state and stay in the argument.
            if (cut) argv[count] = p;
            ++count;
            bool quoted = false;
            while (*p != '\0' && (quoted || !IsSeparator(*p))) {
                if (*p == '"') quoted = !quoted;
                ++p;
            }
        }
        // When a separator or a closing quote ends the argument, it becomes the terminator when
        // cutting and is stepped over. At the end of the text there is nothing to step past.
        if (*p != '\0') {
            if (cut) *p = '\0';
            ++p;
        }
    }
    return count;
}

// Passes the argument back through the full dispatcher as kEventFileLoad, so the game still gets
// the first answer to the load.
void ForwardFileLoad(void* path) { FrameworkEventHandler(kEventFileLoad, path); }

// --- start steps

bool FrameworkRegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_BYTEALIGNWINDOW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = g_framework.className;
    return RegisterClassExA(&windowClass) != 0;
}

bool FrameworkCreateWindow(HINSTANCE instance) {
    // The requested client size grows by the frame, so the outer window's size leaves exactly
    // clientWidth by clientHeight inside it.
    RECT rect{0, 0, static_cast<LONG>(g_framework.clientWidth), static_cast<LONG>(g_framework.clientHeight)};
    AdjustWindowRect(&rect, kWindowStyle, FALSE);
    HWND window = CreateWindowExA(0, g_framework.className, g_framework.title, kWindowStyle, CW_USEDEFAULT,
                                  CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                  instance, nullptr);
    // The handle is stored even when it is null. The instance is kept for DialogBoxParamA in
    // SelectVideoModeDialog.
    g_framework.record->window = window;
    g_framework.record->instance = instance;
    return window != nullptr;
}

void RegisterImageFormats() {
    // Only readers are registered (the write function is null). The call runs after RwEngineStart
    // in FrameworkEngineStart.
    RwImageRegisterImageFormat("bmp", RtBMPImageRead, nullptr);
    RwImageRegisterImageFormat("png", RtPNGImageRead, nullptr);
}

// Callback for RwTexDictionaryForAll in FrameworkEngineStop. It returns the non-null pointer it
// received.
RwTexDictionary* DestroyTexDictionary(RwTexDictionary* dictionary, void*) {
    RwTexDictionaryDestroy(dictionary);
    return dictionary;
}

// --- the device dialog

void FillModeList(HWND dialog) {
    // The list is emptied first because a change of subsystem rebuilds it.
    SendDlgItemMessageA(dialog, kModeList, LB_RESETCONTENT, 0, 0);
    const RwInt32 count = RwEngineGetNumVideoModes();
    const RwInt32 current = RwEngineGetCurrentVideoMode();
    for (RwInt32 i = 0; i < count; ++i) {
        RwVideoMode mode;
        if (RwEngineGetVideoModeInfo(&mode, i) == nullptr) continue;
        const bool fullscreen = (mode.flags & rwVIDEOMODEEXCLUSIVE) != 0;
        // Exclusive (fullscreen) modes other than 1024 x 768 x 32 are left out. Windowed modes are
        // all listed.
        if (fullscreen && !(mode.width == 1024 && mode.height == 768 && mode.depth == 32)) continue;
        char text[128];
        std::snprintf(text, sizeof text, "%lu x %lu x %lu %s", static_cast<unsigned long>(mode.width),
                      static_cast<unsigned long>(mode.height), static_cast<unsigned long>(mode.depth),
                      fullscreen ? "(Fullscreen)" : "");
        LRESULT item = SendDlgItemMessageA(dialog, kModeList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // The item data keeps the engine's mode index, because list positions drift from mode
        // indices once modes are skipped. With modes 1 and 2 skipped, list item 1 holds mode 3.
        SendDlgItemMessageA(dialog, kModeList, LB_SETITEMDATA, static_cast<WPARAM>(item), i);
        // The current mode is preselected and recorded, so OK without touching the list sets the
        // mode already in use. If the current mode was filtered out, chosenVideoMode keeps its
        // earlier value.
        if (i == current) {
            SendDlgItemMessageA(dialog, kModeList, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
            g_framework.chosenVideoMode = i;
        }
    }
}

INT_PTR CALLBACK DeviceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            // Names are added in index order, so a list position equals a subsystem index, which
            // the selection handler below relies on.
            for (int32_t i = 0; i < g_framework.numSubSystems; ++i) {
                SendDlgItemMessageA(dialog, kSubSystemList, LB_ADDSTRING, 0,
                                    reinterpret_cast<LPARAM>(g_framework.subSystems[i].name));
            }
            SendDlgItemMessageA(dialog, kSubSystemList, LB_SETCURSEL, static_cast<WPARAM>(g_framework.currentSubSystem), 0);
            FillModeList(dialog);
            return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int notification = HIWORD(wParam);
            if (id == kSubSystemList && notification == LBN_SELCHANGE) {
                LRESULT selection = SendDlgItemMessageA(dialog, kSubSystemList, LB_GETCURSEL, 0, 0);
                if (selection != LB_ERR) {
                    g_framework.currentSubSystem = static_cast<int32_t>(selection);
                    // The engine switches subsystem at once so that FillModeList lists that
                    // subsystem's modes.
                    RwEngineSetSubSystem(g_framework.currentSubSystem);
                    FillModeList(dialog);
                }
            } else if (id == kModeList && notification == LBN_SELCHANGE) {
                LRESULT selection = SendDlgItemMessageA(dialog, kModeList, LB_GETCURSEL, 0, 0);
                if (selection != LB_ERR) {
                    g_framework.chosenVideoMode = static_cast<int32_t>(
                        SendDlgItemMessageA(dialog, kModeList, LB_GETITEMDATA, static_cast<WPARAM>(selection), 0));
                }
            } else if (id == IDOK) {
                // SelectVideoModeDialog reads 1 as go on and 0 as Cancel. Any other answer, such
                // as -1 when the box cannot be created, it reads as failure.
                EndDialog(dialog, 1);
            } else if (id == kCancelButton) {
                EndDialog(dialog, 0);
            }
            // Every WM_COMMAND is reported as handled.
            return TRUE;
        }
        default:
            // FALSE leaves every other message to the dialog manager.
            return FALSE;
    }
}

// --- drag and drop

bool IsUsablePath(const char* path) {
    // A drive path has a colon; a network path has three backslashes before any colon.
    if (std::strchr(path, ':') != nullptr) return true;
    // The colon case has already returned. For example, `\\srv\share\f` has three backslashes and
    // is accepted, while `dir\f` has one and is rejected.
    int backslashes = 0;
    for (const char* p = path; *p != '\0' && *p != ':'; ++p) {
        if (*p == '\\') ++backslashes;
    }
    return backslashes >= 3;
}

void HandleDroppedFiles(HDROP drop) {
    // The game's default file system is restored at the end, after every dropped path has been
    // loaded.
    RtFileSystem* saved = RtFSManagerGetDefaultFileSystem();
    // Index 0xFFFFFFFF asks only for the number of dropped files. The loop then walks them from
    // last to first.
    UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = count; i-- > 0;) {
        // The buffer is as long as the path: a path cut to fit a shorter one could name another file.
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        if (length == 0) continue;
        std::string buffer(length + 1, '\0');
        if (DragQueryFileA(drop, i, buffer.data(), length + 1) != length) continue;
        char* path = buffer.data();
        if (!IsUsablePath(path)) continue;
        // The file system has an empty root, so a full path resolves as given. Once one named
        // "uncd" exists, a later create or register that fails falls back to the registered one,
        // found by name.
        RtFileSystem* fs = RtWinFSCreate(kFileSlots, "", "uncd");
        if (fs == nullptr || !RtFSManagerRegister(fs)) {
            fs = RtFSManagerFindFileSystem("uncd");
        }
        if (fs == nullptr) continue;
        // The load event opens the path through the default file system, so this one is made the
        // default for the call.
        RtFSManagerSetDefaultFileSystem(fs);
        FrameworkEventHandler(kEventFileLoad, path);
    }
    RtFSManagerSetDefaultFileSystem(saved);
    // The drop handle is released only after every path has been read from it.
    DragFinish(drop);
}

}  // namespace

// --- numbered events

uint32_t FrameworkEventHandler(uint32_t code, void* parameter) {
    // The game answers first for every code.
    uint32_t answer = AppEventHandler(code, parameter);
    // The quit flag is set for kEventQuit whatever the game answers, so the game sees the request
    // but cannot stop it.
    if (code == kEventQuit) g_framework.quit = 1;
    // Any answer other than kEventNotHandled is passed on as it stands, kEventFailed included.
    if (answer != kEventNotHandled) return answer;
    switch (code) {
        case kEventCommandLine:
            ForwardFileLoad(parameter);
            return kEventHandled;
        case kEventTerminate:
            return kEventHandled;
        case kEventPreInitArg:
            return FrameworkHandlePreInitArg(static_cast<const char*>(parameter));
        // Callers in this file test only for kEventFailed. An event the game leaves unhandled
        // therefore counts as a success there.
        default:
            return kEventNotHandled;
    }
}

uint32_t FrameworkHandlePreInitArg(const char* text) {
    // Only the exact text "-vms" matches. The 0 answer shares its value with kEventFailed, but
    // WinMain ignores the answers to pre-init arguments.
    if (text != nullptr && std::strcmp(text, "-vms") == 0) {
        g_framework.videoModeSelection = 0;
        return 1;
    }
    return 0;
}

char** SplitCommandLine(const char* text, int* count) {
    // Null is read as empty text. That gives a block whose first pointer is null and a count of 0.
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text);
    std::string scratch(text);
    const int n = SplitArguments(scratch.data(), nullptr, false);
    // There is one pointer per argument plus a closing null. "game.exe -vms" counts 2, so 3
    // pointers come before the 14 bytes of text.
    const size_t pointers = (static_cast<size_t>(n) + 1) * sizeof(char*);
    char** block = static_cast<char**>(std::malloc(pointers + length + 1));
    if (block == nullptr) {
        *count = 0;
        return nullptr;
    }
    // The copy sits right after the pointer array in the same block. Every argument points into
    // it, and one free releases both.
    char* copy = reinterpret_cast<char*>(block) + pointers;
    std::memcpy(copy, text, length + 1);
    *count = SplitArguments(copy, block, true);
    block[*count] = nullptr;
    return block;
}

// --- globals and small services

void FrameworkInitialiseGlobals() {
    g_framework.title = "Woolrun";
    // A size of 0 stays until FrameworkSetClientSize or SelectVideoModeDialog sets one.
    g_framework.clientWidth = 0;
    g_framework.clientHeight = 0;
    // Both handlers start cleared and disabled until AttachInputHandler stores them.
    g_framework.keyboardHandler = nullptr;
    g_framework.keyboardEnabled = 0;
    g_framework.mouseHandler = nullptr;
    g_framework.mouseEnabled = 0;
    g_framework.record->fullscreen = 0;
    g_framework.record->lastMouseX = 0.0f;
    g_framework.record->lastMouseY = 0.0f;
}

uint32_t FrameworkGetClientWidth() { return g_framework.clientWidth; }
uint32_t FrameworkGetClientHeight() { return g_framework.clientHeight; }
void FrameworkSetClientSize(uint32_t width, uint32_t height) {
    g_framework.clientWidth = width;
    g_framework.clientHeight = height;
}
void FrameworkSetQuit() { g_framework.quit = 1; }
bool FrameworkIsQuitting() { return g_framework.quit != 0; }
HWND FrameworkGetWindow() { return g_framework.record->window; }
bool FrameworkIsActive() { return g_framework.active != 0; }
bool FrameworkIsEngineStarted() { return g_framework.engineStarted != 0; }
bool FrameworkIsFullscreen() { return g_framework.record->fullscreen != 0; }
bool FrameworkIsVideoModeSelection() { return g_framework.videoModeSelection != 0; }

void FrameworkWarpMouseToCentre(float x, float y) {
    if (!g_framework.active) return;
    // Clearing this makes the WM_MOUSEMOVE caused by the jump record only the new position and
    // send no delta. Moves are ignored while the window is inactive.
    g_framework.mousePositionValid = 0;
    // The coordinates are client coordinates, converted to screen coordinates because SetCursorPos
    // takes screen coordinates.
    POINT point{static_cast<LONG>(x), static_cast<LONG>(y)};
    ClientToScreen(g_framework.record->window, &point);
    SetCursorPos(point.x, point.y);
}

void FrameworkSetWindowTopmost(int on) {
    RECT rect;
    HWND window = g_framework.record->window;
    if (!GetWindowRect(window, &rect)) return;
    // The window's own rectangle is passed back, so only its z-order changes. FrameworkEngineStart
    // calls this with 1 after RwEngineOpen.
    SetWindowPos(window, on ? HWND_TOPMOST : HWND_NOTOPMOST, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, 0);
}

// Windows keeps a display counter for ShowCursor, so hide and show calls must pair.
void FrameworkShowCursor(int show) { ShowCursor(show ? TRUE : FALSE); }

void FrameworkDebugMessage(const char* text) {
    // The text goes to the debugger output with an "Error: " prefix; a null text is written as
    // empty.
    OutputDebugStringA("Error: ");
    OutputDebugStringA(text != nullptr ? text : "");
    OutputDebugStringA("\n");
}

void FrameworkErrorMessage(const char* text) { FrameworkDebugMessage(text); }

void FrameworkStartFailure(const char* text) {
    FrameworkDebugMessage(text);  // also where no box can be shown
    // No answer: the program was asked to close while the box was up, or before it.
    if (MessageBoxA(g_framework.record->window, text, "Woolrun Error", MB_OK) != 0) {
        // The exit code is raised only when the box returned a button. WinMain returns this code
        // after a failed engine start and starts its loop's code from it.
        g_framework.exitCode = 1;
    }
}

// --- engine start and stop

uint32_t SelectVideoModeDialog() {
    // The reason is set before each step, so any early return leaves the step's own sentence for
    // FrameworkEngineStartFailure.
    g_framework.engineStartFailure = "No video device was found.";
    RwInt32 count = RwEngineGetNumSubSystems();
    if (count <= 0) return 0;
    // At most 16 subsystems are read.
    if (count > 16) count = 16;
    g_framework.numSubSystems = 0;
    for (RwInt32 i = 0; i < count; ++i) {
        if (RwEngineGetSubSystemInfo(&g_framework.subSystems[i], i) == nullptr) {
            // A subsystem whose information cannot be read keeps an empty name, so list positions
            // still match subsystem indices.
            g_framework.subSystems[i].name[0] = '\0';
        }
        g_framework.numSubSystems = i + 1;
    }
    g_framework.currentSubSystem = RwEngineGetCurrentSubSystem();
    HWND window = g_framework.record->window;
    INT_PTR answer = DialogBoxParamA(g_framework.record->instance, MAKEINTRESOURCEA(kDeviceDialog), window,
                                     DeviceDialogProc, 0);
    if (answer == 0) {
        // Cancel clears the reason, so FrameworkEngineStartFailure answers null and WinMain ends
        // with 0.
        g_framework.engineStartFailure = nullptr;  // Cancel: the player's choice
        return 0;
    }
    g_framework.engineStartFailure = "The Device Selection box could not be shown.";
    if (answer != 1) return 0;
    g_framework.engineStartFailure = "The chosen video mode could not be set.";
    if (!RwEngineSetSubSystem(g_framework.currentSubSystem) || !RwEngineSetVideoMode(g_framework.chosenVideoMode)) {
        return 0;
    }
    RwVideoMode mode;
    if (RwEngineGetVideoModeInfo(&mode, g_framework.chosenVideoMode) == nullptr) return 0;
    // For an exclusive mode the client size comes from the mode and the window becomes a bare
    // popup. SWP_FRAMECHANGED applies the new style without moving or resizing the window.
    if (mode.flags & rwVIDEOMODEEXCLUSIVE) {
        g_framework.clientWidth = static_cast<uint32_t>(mode.width);
        g_framework.clientHeight = static_cast<uint32_t>(mode.height);
        g_framework.record->fullscreen = 1;
        SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP));
        SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    } else {
        RECT rect;
        // A windowed mode reads the real client rectangle, whose left and top are 0, so right and
        // bottom are the size.
        GetClientRect(window, &rect);
        g_framework.clientWidth = static_cast<uint32_t>(rect.right);
        g_framework.clientHeight = static_cast<uint32_t>(rect.bottom);
    }
    return 1;
}

std::string FrameworkWorkingFolderRoot() {
    // The first call answers the size including the terminator.
    const DWORD size = GetCurrentDirectoryA(0, nullptr);
    if (size == 0) return std::string();
    std::string root(size, '\0');
    // A folder renamed between the two calls answers another length: no root rather than a cut one.
    if (GetCurrentDirectoryA(size, root.data()) != size - 1) return std::string();
    // The terminator's byte becomes the trailing '\'. "C:\Games\Woolrun" gives size 17, the copy
    // answers 16, and the root is the 17-byte "C:\Games\Woolrun\".
    root.back() = '\\';
    // The root may take at most RTWINFS_NATIVE_PATH_SIZE - kDataPathRoom bytes with its '\'. The
    // folder itself may therefore take one byte less, the limit the message in
    // FrameworkInstallFileSystems reports.
    if (root.size() + kDataPathRoom > RTWINFS_NATIVE_PATH_SIZE) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return std::string();
    }
    return root;
}

uint32_t FrameworkInstallFileSystems() {
    const std::string root = FrameworkWorkingFolderRoot();
    if (root.empty()) {
        // The engine start's reason, told in its one box; kept here since the reason outlives the call.
        static std::string why;
        // The last error is read at once, while it still tells a path that is too long from a
        // folder that could not be read.
        why = GetLastError() == ERROR_FILENAME_EXCED_RANGE
                  ? "Woolrun cannot run from this folder: its path is too long (at most " +
                        std::to_string(RTWINFS_NATIVE_PATH_SIZE - kDataPathRoom - 1) + " bytes)."
                  : std::string("Woolrun cannot read the path of its folder.");
        g_framework.engineStartFailure = why.c_str();
        return 0;
    }
    // The file system named "unc" is rooted at the working folder.
    RtFileSystem* unc = RtWinFSCreate(kFileSlots, root.c_str(), "unc");
    if (unc == nullptr || !RtFSManagerRegister(unc)) return 0;
    const DWORD drives = GetLogicalDrives();
    for (int letter = 1; letter < 26; ++letter) {  // B: onwards; A: is never taken
        // Bit n of the mask stands for drive 'A' + n. A mask of 0b1100 therefore gives C: and D:.
        if (!(drives & (1u << letter))) continue;
        char driveRoot[4] = {static_cast<char>('A' + letter), ':', '\\', '\0'};
        UINT type = GetDriveTypeA(driveRoot);
        if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) continue;
        char fsRoot[3] = {driveRoot[0], ':', '\0'};
        char fsName[2] = {driveRoot[0], '\0'};
        RtFileSystem* fs = RtWinFSCreate(kFileSlots, fsRoot, fsName);
        // One drive that cannot be created or registered fails the whole install.
        // FrameworkEngineStart then stops the engine.
        if (fs == nullptr || !RtFSManagerRegister(fs)) return 0;
    }
    RtFileSystem* defaultFs = unc;
    // A working folder on a lettered drive makes that drive's file system the default: "d:\game\"
    // picks "D". A network root keeps "unc".
    if (std::isalpha(static_cast<unsigned char>(root[0])) && root[1] == ':') {
        char name[2] = {static_cast<char>(std::toupper(static_cast<unsigned char>(root[0]))), '\0'};
        if (RtFileSystem* drive = RtFSManagerFindFileSystem(name)) defaultFs = drive;
    }
    RtFSManagerSetDefaultFileSystem(defaultFs);
    return 1;
}

// How far a start got; a failing step undoes the stages before it, newest first, so a refused
// start leaks nothing.
enum StartStage { kStageInitialised, kStageOpened, kStageStarted, kStageCharsetOpen };

// The cases fall through, so the stage reached is undone along with every stage before it. The 0
// answer lets callers write `return UndoStart(...)`.
static uint32_t UndoStart(StartStage reached) {
    switch (reached) {
        case kStageCharsetOpen:
            RtCharsetClose();
            [[fallthrough]];
        case kStageStarted:
            RwEngineStop();
            [[fallthrough]];
        case kStageOpened:
            RwEngineClose();
            [[fallthrough]];
        case kStageInitialised:
            RwEngineTerm();
    }
    return 0;
}

// Each step names itself before it runs, so a failure says which one it was.
uint32_t FrameworkEngineStart(HWND window) {
    // The table is static so that it outlives this call.
    static const RwMemoryFunctions memory = {FrameworkMalloc, std::free, FrameworkRealloc, FrameworkCalloc};
    // A reference, so each assignment below writes the shared reason.
    const char*& failure = g_framework.engineStartFailure;
    failure = "The engine could not be initialised.";
    if (!RwEngineInit(&memory, 0, 0x300000)) return 0;
    failure = "The engine's plug-ins could not be attached.";
    // Plug-ins are attached before input. Only kEventFailed aborts the start.
    if (FrameworkEventHandler(kEventAttachPlugins, nullptr) == kEventFailed ||
        FrameworkEventHandler(kEventAttachInput, nullptr) == kEventFailed) {
        return UndoStart(kStageInitialised);
    }
    HWND openWindow = window;
    RwEngineOpenParams openParams{&openWindow};
    failure = "The engine could not open the window.";
    if (!RwEngineOpen(&openParams)) return UndoStart(kStageInitialised);
    FrameworkSetWindowTopmost(1);
    // The dialog sets its own reason, or null for Cancel.
    if (!SelectVideoModeDialog()) return UndoStart(kStageOpened);  // it names its own failure, or Cancel
    failure = "No Direct3D device could be created for the window.";
    if (!RwEngineStart()) return UndoStart(kStageOpened);
    // Image readers are registered only once the engine has started.
    RegisterImageFormats();
    failure = "The engine's character set could not be opened.";
    if (!RtCharsetOpen()) return UndoStart(kStageStarted);
    failure = "The engine's file systems could not be opened.";
    if (!RtFSManagerOpen(-1)) return UndoStart(kStageCharsetOpen);
    // FrameworkInstallFileSystems may overwrite this with a more exact reason, which then survives
    // the stop below.
    failure = "The working folder could not be made the game's file system.";
    if (!FrameworkInstallFileSystems()) {
        // By now the character set and file-system manager are open, so the full stop is used. It
        // leaves the reason untouched.
        FrameworkEngineStop();
        return 0;
    }
    failure = nullptr;
    return 1;
}

const char* FrameworkEngineStartFailure() { return g_framework.engineStartFailure; }

void FrameworkEngineStop() {
    // Teardown runs in reverse of the start: character set, texture dictionaries, file systems,
    // then the engine. RwEngineTerm runs only when both the stop and the close succeed.
    RtCharsetClose();
    RwTexDictionaryForAll(DestroyTexDictionary, nullptr);
    RtFSManagerClose();
    if (RwEngineStop() && RwEngineClose()) RwEngineTerm();
}

// --- the window procedure

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Keyboard and mouse messages end here and never reach DefWindowProcA. Alt+F4 is therefore
    // handled by the input code.
    if (FrameworkHandleInputMessage(window, message, wParam, lParam)) return 0;
    switch (message) {
        case WM_CREATE:
            // Registering at creation makes WM_DROPFILES arrive for files dropped on the window.
            DragAcceptFiles(window, TRUE);
            return 0;
        case WM_CLOSE:
        // Closing does not destroy the window here. The quit message ends the loop with code 0,
        // and WinMain destroys the window afterwards.
        case WM_DESTROY:
            ClipCursor(nullptr);
            PostQuitMessage(0);
            return 0;
        case WM_SIZE: {
            const uint32_t width = LOWORD(lParam);
            const uint32_t height = HIWORD(lParam);
            // Nothing is sent before the engine has started or for a zero size, such as the 0 x 0
            // of a minimise. The first two fields of the record stay 0.
            if (g_framework.engineStarted && width != 0 && height >= 1) {
                FrameworkResizeRecord record{0, 0, width, height};
                FrameworkEventHandler(kEventResize, &record);
            }
            return 0;
        }
        case WM_ACTIVATE:
            // The idle timer runs only while the window is inactive. kEventActivate carries 1 for
            // active and null for inactive.
            if (LOWORD(wParam) != WA_INACTIVE) {
                KillTimer(window, kInactiveTimer);
                g_framework.active = 1;
                FrameworkEventHandler(kEventActivate, reinterpret_cast<void*>(static_cast<uintptr_t>(1)));
            } else {
                SetTimer(window, kInactiveTimer, kInactiveTimerMs, nullptr);
                g_framework.active = 0;
                FrameworkEventHandler(kEventActivate, nullptr);
            }
            return 0;
        case WM_TIMER:
            if (g_framework.engineStarted) FrameworkEventHandler(kEventIdle, nullptr);
            return 0;
        case WM_SIZING: {
            // While the frame is dragged the loop is not running, so idle ticks are sent from
            // here. The proposed size is applied at once.
            if (g_framework.engineStarted) FrameworkEventHandler(kEventIdle, nullptr);
            const RECT* rect = reinterpret_cast<const RECT*>(lParam);
            if (rect != nullptr) {
                SetWindowPos(window, nullptr, 0, 0, rect->right - rect->left, rect->bottom - rect->top,
                             SWP_NOMOVE | SWP_NOZORDER);
            }
            return TRUE;
        }
        case WM_DROPFILES:
            // For WM_DROPFILES, wParam is the drop handle.
            HandleDroppedFiles(reinterpret_cast<HDROP>(wParam));
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// --- the entry point

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
    // Process-wide flags as they stand when a program starts (WinMain may run more than once in tests).
    g_framework.quit = 0;
    // A start failure can later raise this to 1.
    g_framework.exitCode = 0;
    g_framework.engineStartFailure = nullptr;
    g_framework.engineStarted = 0;
    // The window starts as active, so the loop sends idle ticks before the first WM_ACTIVATE.
    g_framework.active = 1;
    g_framework.mousePositionValid = 0;
    // Video-mode selection starts on; the "-vms" argument turns it off before the engine starts.
    g_framework.videoModeSelection = 1;
    g_framework.record->window = nullptr;

    // A start that fails ends with 1 and says why; only Cancel in the device box ends with 0.
    if (FrameworkEventHandler(kEventInitialise, nullptr) == kEventFailed) {
        FrameworkDebugMessage("The program could not be initialised.");
        return 1;
    }
    if (!FrameworkRegisterWindowClass(instance) || !FrameworkCreateWindow(instance)) {
        FrameworkDebugMessage("The window could not be created.");
        // The class is unregistered in case it registered but the window did not follow.
        UnregisterClassA(g_framework.className, instance);
        return 1;
    }
    HWND window = g_framework.record->window;

    int argc = 0;
    // argv[0] is the program name, so both argument loops start at 1.
    char** argv = SplitCommandLine(commandLine, &argc);
    // Pre-init arguments run before the engine start, so flags such as "-vms" are set in time.
    for (int i = 1; i < argc; ++i) FrameworkEventHandler(kEventPreInitArg, argv[i]);

    if (FrameworkEventHandler(kEventEngineStart, window) == kEventFailed) {
        DestroyWindow(window);
        FrameworkEventHandler(kEventTerminate, nullptr);
        std::free(argv);
        UnregisterClassA(g_framework.className, instance);
        // This is 0, or 1 when FrameworkStartFailure got an answer from its box.
        return g_framework.exitCode;
    }
    // Setting this enables the resize, timer and idle events, and the later arguments go out only
    // after it.
    g_framework.engineStarted = 1;
    // Arguments the game leaves unhandled become file loads.
    for (int i = 1; i < argc; ++i) FrameworkEventHandler(kEventCommandLine, argv[i]);

    ShowWindow(window, showCommand);
    UpdateWindow(window);
    // The warp also clears mousePositionValid, so the first mouse move sends no jump.
    FrameworkWarpMouseToCentre(g_framework.clientWidth * 0.5f, g_framework.clientHeight * 0.5f);

    // The exit code is the quit message's; a loop ended by the quit flag exits with 0, or with 1
    // after a start failure (an argument the start could not go on with).
    int exitCode = g_framework.exitCode;
    MSG message{};
    while (!g_framework.quit) {
        // PeekMessageA does not block, which leaves room for the idle tick when nothing is queued.
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
            if (message.message == WM_QUIT) {
                exitCode = static_cast<int>(message.wParam);
                break;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else if (!g_framework.active) {
            // While inactive the loop blocks here; the 20 ms timer wakes it.
            WaitMessage();
        } else if (g_framework.engineStarted) {
            FrameworkEventHandler(kEventIdle, nullptr);
        }
    }

    // The flag is cleared first, so messages during teardown send no resize or idle events.
    g_framework.engineStarted = 0;
    FrameworkEventHandler(kEventEngineStop, nullptr);
    // The window is destroyed after the engine has stopped.
    DestroyWindow(window);
    FrameworkEventHandler(kEventTerminate, nullptr);
    std::free(argv);
    UnregisterClassA(g_framework.className, instance);
    return exitCode;
}
