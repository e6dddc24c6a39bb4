// Controls of the platform layer for tests and headless runs (not part of the Windows-shaped API).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace plat {

// The clock behind QueryPerformanceCounter, timeGetTime and GetTickCount. While virtual it
// stands still until advanced, so runs repeat exactly.
void     UseVirtualClock(bool on);
bool     IsVirtualClock();
void     AdvanceVirtualClock(uint64_t nanoseconds);
void     SetVirtualClock(uint64_t nanoseconds);  // a run that starts from the same time repeats
uint64_t NowNanoseconds();

// Processor features reported by IsProcessorFeaturePresent; -1 restores what the machine has.
void SetProcessorFeatureOverride(uint32_t feature, int present);
// What the processor's identification instruction answers for a leaf ({eax, ebx, ecx, edx});
// null restores the machine's answer. A feature override above wins over these.
void SetCpuidOverride(uint32_t leaf, const uint32_t* registers);

}  // namespace plat

namespace plat {

// --- the window layer
// From now on SIGINT and SIGTERM ask the program to close (where their action is still the
// default): its main window is closed at the next message loop, a box that is up is ended and
// answers as Cancel, and a second signal ends the program at once. The message loop catches them
// itself when it first runs; a program calls this at its start to be covered before that.
void CatchCloseSignals();
// Chooses the window back end before the first window call: "sdl2" (the default; SDL's offscreen
// video driver where no display exists) or "headless" (a virtual window, no SDL at all).
void SelectUserBackend(const char* name);
bool IsHeadless();
// Destroys every window, forgets classes, queued messages, timers and scripts, and closes the
// back end; the choice of back end stays.
void ResetUserLayer();
// A borderless headless window of the given client size, for programs that start the engine
// without a display (tests, tools, fuzz targets). The window layer turns headless first when no
// window of another back end is open; null when one is. The caller destroys the window.
HWND OpenHeadlessWindow(int width, int height);

// The device dialog's answer: an index into its video-mode list, -1 for Cancel, or
// kDialogPolicy for the back end's own (a box where one can be shown, else the first windowed
// 1024 x 768 x 32 mode).
constexpr int kDialogPolicy = -2;
// The first windowed 1024 x 768 x 32 mode on every back end, with no box shown even where one
// could be (scripted runs in a real window).
constexpr int kDialogFirstWindowed = -3;
void ScriptDialogAnswer(int item);
// The video-mode list of the last device dialog, as its lines read (the window layer's reset
// forgets it).
std::vector<std::string> DialogModes();

// --- headless input, delivered as the SDL back end would deliver it. Keys are USB HID usage
// codes (SDL's scancode numbers); positions are client pixels. Each event waits until `frame`
// passes of the message loop have found the queue empty (0: the next pump).
enum : uint32_t {
    kUsageA = 4, kUsage1 = 30, kUsageReturn = 40, kUsageEscape = 41, kUsageBackspace = 42,
    kUsageTab = 43, kUsageSpace = 44, kUsageF1 = 58, kUsageF4 = 61, kUsageF12 = 69,
    kUsageRight = 79, kUsageLeft = 80, kUsageDown = 81, kUsageUp = 82, kUsageKeypadEnter = 88,
    kUsageLeftControl = 224, kUsageLeftShift = 225, kUsageLeftAlt = 226, kUsageRightAlt = 230,
};
void HeadlessKey(uint64_t frame, uint32_t usage, bool down, bool repeat = false);
void HeadlessMouseMove(uint64_t frame, int x, int y);
void HeadlessMouseButton(uint64_t frame, int button, bool down, int x, int y);  // 1 left, 3 right
void HeadlessWheel(uint64_t frame, int notches);
void HeadlessActivate(uint64_t frame, bool active);   // focus gained or lost: WM_ACTIVATE
void HeadlessClose(uint64_t frame);                   // the window's close box: WM_CLOSE
void HeadlessDropFiles(uint64_t frame, const char* const* paths, int count);

// Ends the run (WM_CLOSE to the window) once `frames` empty passes have been made, or when
// the given key is released; 0 switches either off.
void HeadlessEndAfterFrames(uint64_t frames);
void HeadlessEndAtKeyRelease(uint32_t usage);
// Empty passes made so far, and the virtual time each one advances (default 1/60 s).
uint64_t HeadlessFrames();
void     HeadlessSetFrameStep(uint64_t nanoseconds);

// The same for the SDL back end: its empty passes so far, and an end (WM_CLOSE to the window)
// once `frames` have been made; 0 switches it off. Both are forgotten when the back end closes.
void     SdlEndAfterFrames(uint64_t frames);
uint64_t SdlFrames();
// While the clock is virtual, each empty pass of the SDL back end advances it by this step, so a
// run on a real window repeats exactly; 0 (the default) leaves the clock standing still. Forgotten
// when the back end closes, like the two above.
void     SdlSetFrameStep(uint64_t nanoseconds);

// Pushes a key through SDL's own event queue to the main window, as a keyboard would (the SDL
// back end only; false when no SDL window is open).
bool SdlKey(uint32_t usage, bool down);

// Called at every empty pass of the message loop on either back end, after the back end's own
// frame work (the headless clock step, scripted ends): scripted runs watch and steer the program
// from here. Null: none. The window layer's reset forgets it.
using FrameHook = void (*)(void* context);
void SetFrameHook(FrameHook hook, void* context);

// Writes the frame last presented (the device's back buffer as Present found it, top row first)
// as a PNG file. False, with nothing written, when no device keeps pixels (the recording back
// end), none has presented yet, or the file cannot be written.
bool CapturePresent(const char* path);

// What the headless back end shows: the window's visibility, topmost state, cursor counter.
struct HeadlessView {
    bool visible;
    bool topmost;
    bool cursorShown;
    bool mouseClipped;
    int  cursorX;  // last position set, screen co-ordinates
    int  cursorY;
    int  messageBoxes;  // message boxes shown
    std::string lastMessage;  // the text of the last one
};
HeadlessView HeadlessGetView();

// --- the pad's back end: "sdl2" (SDL's first game controller) or "headless" (the script below);
// null or anything else: the one that matches the window layer's choice. Closes the one in use.
void SelectPadBackend(const char* name);

// --- the headless pad (pad 0; the window layer's reset forgets it). From the empty pass `frame`
// on, the pad reads `state`, or is unplugged; it starts unplugged.
struct PadState {
    uint16_t buttons;
    uint8_t  leftTrigger;
    uint8_t  rightTrigger;
    int16_t  thumbLX, thumbLY, thumbRX, thumbRY;  // y up positive
};
void HeadlessPad(uint64_t frame, const PadState& state);
void HeadlessPadUnplug(uint64_t frame);
struct PadMotors {
    uint16_t left;   // low frequency
    uint16_t right;  // high frequency
};
PadMotors HeadlessPadGetMotors();  // as last set while plugged in

}  // namespace plat

namespace plat {

// --- the sound layer
// The sink the next System::init opens: "null" (mixed in System::update up to the clock, 48
// frames per millisecond), "sdl", or null for the default: "null" when the window layer is
// headless, else "sdl" (which falls back to "null" with a log line when SDL opens no device).
// Any other name opens nothing: init fails with FMOD_ERR_OUTPUT.
void        SelectSoundSink(const char* name);
std::string SoundSinkInUse();  // the sink the last System::init opened, "" before any
// The event log, kept only while recording (off at first and after a reset): one line per
// change, sounds named by file stem: "createSound 4 sound_hud_scroll",
// "playSound 4 sound_hud_scroll paused -> channel 2:1", "group mfx volume 0", "end 2:1 sound_hud_scroll".
void                     RecordSoundEvents(bool on);
std::vector<std::string> SoundEvents();
// Also hands each recorded line to `listener` (null: none), on the thread that made it.
void                     SetSoundEventListener(void (*listener)(const char* line));
void                     ClearSoundEvents();
// What the null sink mixed while capture was on: interleaved stereo floats.
void               CaptureSound(bool on);
std::vector<float> CapturedSound();
// Forgets the events, the captured samples, recording, capture and the sink choice.
void ResetSoundLayer();

}  // namespace plat

namespace plat {

// --- files
// While recording (off at first), every file the program opens or looks for is noted: CreateFileA,
// GetFileAttributesA, the sound layer's and D3DX's reads of a file. The path is the native one
// (separators turned, each component spelt as on disk), so a record names what was found.
struct FileUse {
    std::string path;
    bool found;  // opened, or there
    bool write;  // opened for writing
};
void                 RecordFileUses(bool on);
std::vector<FileUse> FileUses();
void                 ClearFileUses();

}  // namespace plat
