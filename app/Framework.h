// The program's shell: the entry point, the window and its procedure, the message loop and the
// numbered events through which the shell asks the game to act. The shell knows nothing of the
// game: it sends numbered events to AppEventHandler and handles what the game leaves.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Answers of a numbered event.
enum : uint32_t {
    kEventFailed = 0,
    kEventHandled = 1,
    kEventNotHandled = 2,
};

// Numbered events (code, one pointer-wide parameter).
enum : uint32_t {
    kEventResize = 0,          // parameter: FrameworkResizeRecord*
    kEventCommandLine = 1,     // parameter: argument text
    kEventFileLoad = 2,        // parameter: path text
    kEventAttachInput = 3,
    kEventAttachPlugins = 8,
    kEventEngineStart = 12,    // parameter: window handle
    kEventEngineStop = 13,
    kEventInitialise = 15,
    kEventTerminate = 16,
    kEventIdle = 17,
    kEventQuit = 20,
    kEventPreInitArg = 21,     // parameter: argument text
    kEventActivate = 22,       // parameter: 1 active, 0 inactive
};

struct FrameworkResizeRecord {
    uint32_t reserved0;
    uint32_t reserved1;
    uint32_t width;
    uint32_t height;
};

// Device codes of the input records.
enum : uint32_t {
    kInputMouseLeftDown = 4,
    kInputMouseLeftUp = 5,
    kInputMouseMove = 6,
    kInputMouseWheel = 7,
    kInputMouseRightDown = 10,
    kInputMouseRightUp = 11,
    kInputKeyDown = 18,
    kInputKeyUp = 19,
};

struct FrameworkKeyboardRecord {
    uint32_t scanIndex;  // scan code, +128 for an extended key
    uint32_t keyCode;    // framework key code, 255 for none
};

struct FrameworkMouseRecord {
    float    x;
    float    y;
    float    dx;
    float    dy;
    uint32_t shift;
    uint32_t control;
};

struct FrameworkWheelRecord {
    uint32_t forward;  // 1 when the wheel delta is zero or positive
};

typedef uint32_t (*FrameworkInputHandler)(uint32_t code, void* record);

// The game's side: answers kEventHandled, kEventFailed or kEventNotHandled.
uint32_t AppEventHandler(uint32_t code, void* parameter);

// The shell's dispatcher: AppEventHandler first, then the shell's own handling.
uint32_t FrameworkEventHandler(uint32_t code, void* parameter);

// Stores an input handler: device 0 keyboard, 1 mouse. Answers 1, or 0 for another device.
uint32_t AttachInputHandler(uint32_t device, FrameworkInputHandler handler);

// Client size and quit flag of the shell.
uint32_t FrameworkGetClientWidth();
uint32_t FrameworkGetClientHeight();
void     FrameworkSetClientSize(uint32_t width, uint32_t height);
void     FrameworkSetQuit();
bool     FrameworkIsQuitting();

void FrameworkInitialiseGlobals();
void FrameworkWarpMouseToCentre(float x, float y);
void FrameworkSetWindowTopmost(int on);
void FrameworkShowCursor(int show);
void FrameworkDebugMessage(const char* text);
void FrameworkErrorMessage(const char* text);
// A start that cannot go on: the player is told why on standard error and in a message box, and
// WinMain ends with 1 however it ends (the caller still fails the start or sets the quit flag).
// A box that the program's close request ended (SIGINT, SIGTERM) leaves the exit code at 0.
void FrameworkStartFailure(const char* text);

// Engine start and stop, in the shell's fixed order; FrameworkEngineStart answers 1 or 0.
uint32_t FrameworkEngineStart(HWND window);
// After FrameworkEngineStart answered 0: the step that failed, as a sentence for the player; null
// when the player cancelled the device box, which is no failure.
const char* FrameworkEngineStartFailure();
void     FrameworkEngineStop();

// The Windows-shaped entry point; main() builds the full command line and calls it.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// Splits the full command line (program name first). Returns one malloc block holding the
// argument pointers followed by a copy of the text; the caller frees it with free.
char** SplitCommandLine(const char* text, int* count);

// Event 21: "-vms" (the whole text) clears the video-mode-selection flag and answers 1, else 0.
uint32_t FrameworkHandlePreInitArg(const char* text);

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
uint32_t FrameworkInstallFileSystems();
// The working folder with '\' appended, the root of the file system the game reads its data
// through; empty when the system cannot give the folder or when its path leaves less room than
// the data paths beneath it need in a native path (then the last error is
// ERROR_FILENAME_EXCED_RANGE).
std::string FrameworkWorkingFolderRoot();
uint32_t SelectVideoModeDialog();

// Keyboard and mouse window messages -> input records for the attached handlers.
uint32_t TranslateScanCode(LPARAM lParam);        // scan code, +128 for an extended key
uint32_t FrameworkKeyCode(uint32_t scanIndex);    // the framework key code, 255 for none
// Handles a keyboard or mouse message; false when the message is neither.
bool     FrameworkHandleInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// State of the shell, for the game and for tests.
HWND     FrameworkGetWindow();
bool     FrameworkIsActive();
bool     FrameworkIsEngineStarted();
bool     FrameworkIsFullscreen();
bool     FrameworkIsVideoModeSelection();
