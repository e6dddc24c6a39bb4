/*
 * Exercises the shell: how it splits a command line, routes numbered events, turns scan codes into
 * key codes, and runs whole programs through WinMain on the headless platform back end.
 * AppEventHandler and the two input handlers play the game's side. They write everything they see
 * into the global g_game, which each test clears before a run. The engine calls land in the
 * standin doubles, whose call log the tests compare with the shell's start and stop order. A
 * whole-run test first scripts headless input by pass number (keys, mouse, focus, dropped files),
 * then calls WinMain, then reads back g_game, standin::Calls() and the headless view.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <plat/Test.h>

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/Framework.h"
#include "tests/app/FrameworkEngineDoubles.h"

// --- a stand-in for the game's side, as the shell expects it (the game library defines the real one)

namespace {

// Everything the game side saw in one run; assigning Game{} empties it between runs.
struct Game {
    std::vector<uint32_t> codes;                // every numbered event, in order
    std::vector<std::string> texts;             // event code + text of events 1, 2, 21
    std::map<uint32_t, uint32_t> answers;       // overrides; otherwise the game's own answer
    // Counted only by the default kEventIdle branch, so an override for kEventIdle leaves it at 0.
    int idles = 0;
    std::vector<std::pair<uint32_t, FrameworkKeyboardRecord>> keys;
    std::vector<std::pair<uint32_t, FrameworkMouseRecord>> mice;
    std::vector<uint32_t> wheel;
};
// Global because the shell calls the handlers through plain function pointers whose only parameter
// besides the code is the record.
Game g_game;

// Copies the record by value so the test can read it after the run; the record must be non-null,
// since it is dereferenced unchecked.
uint32_t KeyboardHandler(uint32_t code, void* record) {
    g_game.keys.push_back({code, *static_cast<FrameworkKeyboardRecord*>(record)});
    return kEventHandled;
}

// Adds exactly one entry to mice per call, even for the wheel, so mice keeps the event order: two
// wheel turns fill mice[3] and mice[4] with zeroed copies.
uint32_t MouseHandler(uint32_t code, void* record) {
    FrameworkMouseRecord copy{};
    // A wheel event carries a FrameworkWheelRecord, not a mouse record, so only its forward field
    // is read; any other null record leaves the copy zeroed.
    if (code == kInputMouseWheel) {
        g_game.wheel.push_back(static_cast<FrameworkWheelRecord*>(record)->forward);
    } else if (record != nullptr) {
        copy = *static_cast<FrameworkMouseRecord*>(record);
    }
    g_game.mice.push_back({code, copy});
    return kEventHandled;
}

}  // namespace

uint32_t AppEventHandler(uint32_t code, void* parameter) {
    g_game.codes.push_back(code);
    // For these three codes the parameter must be a non-null C string.
    if (code == kEventCommandLine || code == kEventFileLoad || code == kEventPreInitArg) {
        g_game.texts.push_back(std::to_string(code) + " " + static_cast<const char*>(parameter));
    }
    // The override is checked only after recording, so overridden events still appear in codes and
    // texts.
    auto it = g_game.answers.find(code);
    if (it != g_game.answers.end()) return it->second;
    switch (code) {
        case kEventInitialise:
            FrameworkInitialiseGlobals();
            // Sets 1024 x 768 only when nothing has set a width yet; this is where the 1024 and
            // 768 checked after a run come from.
            if (FrameworkGetClientWidth() == 0) FrameworkSetClientSize(1024, 768);
            return kEventHandled;
        case kEventAttachInput:
            AttachInputHandler(0, KeyboardHandler);
            AttachInputHandler(1, MouseHandler);
            return kEventHandled;
        case kEventAttachPlugins:
            return kEventHandled;
        case kEventEngineStart:
            // For this event the parameter is the window handle.
            if (!FrameworkEngineStart(static_cast<HWND>(parameter))) {
                // Builds the text the failure tests expect on standard error, e.g. "Error
                // initializing the engine. The engine could not be initialised." A null reason
                // shows nothing, but the event still fails.
                if (const char* reason = FrameworkEngineStartFailure()) {
                    FrameworkStartFailure((std::string("Error initializing the engine. ") + reason).c_str());
                }
                return kEventFailed;
            }
            return kEventHandled;
        case kEventEngineStop:
            FrameworkEngineStop();
            return kEventHandled;
        case kEventIdle:
            ++g_game.idles;
            return kEventHandled;
        case kEventResize:
        case kEventFileLoad:
            return kEventHandled;
        // kEventCommandLine falls through to here, so the shell re-sends each argument as event 2,
        // which the default branch handles.
        default:
            return kEventNotHandled;
    }
}

namespace {

// --- command line

struct Split { const char* why; const char* line; std::vector<std::string> args; };

// Each case gives a line and the argv it must split into; the why strings state the splitting
// rules. The result is null-terminated after count entries and is released with a single
// std::free.
TEST(SplitCommandLine, ProgramNameFirstQuotesAnywhere) {
    const Split cases[] = {
        {"program name alone", "woolrun", {"woolrun"}},
        {"editor and a level: nothing lost", "woolrun --Mtb0 level1.wnl", {"woolrun", "--Mtb0", "level1.wnl"}},
        {"quoted program name with a blank", "\"/opt/my games/woolrun\" -vms", {"/opt/my games/woolrun", "-vms"}},
        {"quotes inside an argument stay", "a b\"c d\"e f", {"a", "b\"c d\"e", "f"}},
        {"every code below 33 separates", "a\tb\nc\x01" "d\x1f" "e", {"a", "b", "c", "d", "e"}},
        {"leading and doubled separators", "  a   b  ", {"a", "b"}},
        {"an opening quote ends at its closing quote", "\"a b\"c d", {"a b", "c", "d"}},
        {"an unclosed quote runs to the end", "a \"b c", {"a", "b c"}},
        {"bytes above 127 are not separators", "caf\xc3\xa9 x", {"caf\xc3\xa9", "x"}},
        {"empty", "", {}},
    };
    for (const Split& c : cases) {
        SCOPED_TRACE(c.why);
        // Starts at -1 so the empty case proves that the split writes 0 instead of leaving count
        // alone.
        int count = -1;
        char** argv = SplitCommandLine(c.line, &count);
        ASSERT_NE(argv, nullptr);
        std::vector<std::string> got(argv, argv + count);
        EXPECT_EQ(got, c.args);
        // The terminator must follow the last argument, as in a C argv.
        EXPECT_EQ(argv[count], nullptr);
        std::free(argv);
    }
}

// --- numbered events

// WinMain clears the shell's run flags (quit, active, engine started) before its first step;
// a run whose initialisation fails does nothing else, so it resets the shell between cases.
void ResetShell() {
    // Clears what the previous test left before this run.
    g_game = Game{};
    // Failing initialisation makes WinMain return right after clearing the shell's run flags,
    // without starting the engine.
    g_game.answers[kEventInitialise] = kEventFailed;
    plat::SelectUserBackend("headless");
    plat::ResetUserLayer();
    std::string line = "woolrun";
    WinMain(nullptr, nullptr, line.data(), SW_SHOW);
    // Drops the kEventInitialise the reset run recorded, together with its override.
    g_game = Game{};
}

class FrameworkEvents : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the doubles' call log and any requested failures before the shell is reset.
        standin::Reset();
        ResetShell();
    }
};

// Calls FrameworkEventHandler directly after a fresh shell reset for each route. Example:
// kEventCommandLine "lvl.wnl" that the game leaves unhandled is re-sent as event 2 and handled.
// The shell then answers 1, records two codes and ends texts with "2 lvl.wnl".
TEST_F(FrameworkEvents, RoutingTable) {
    struct Route { const char* why; uint32_t code; const char* text; uint32_t gameAnswer; uint32_t answer; bool quits; };
    const Route routes[] = {
        {"1 unhandled is re-sent as 2", kEventCommandLine, "lvl.wnl", kEventNotHandled, kEventHandled, false},
        {"1 handled by the game stays", kEventCommandLine, "lvl.wnl", kEventHandled, kEventHandled, false},
        {"16 answers 1", kEventTerminate, nullptr, kEventNotHandled, kEventHandled, false},
        {"20 quits although the game handled it", kEventQuit, nullptr, kEventHandled, kEventHandled, true},
        {"20 quits although the game failed it", kEventQuit, nullptr, kEventFailed, kEventFailed, true},
        {"20 unhandled quits", kEventQuit, nullptr, kEventNotHandled, kEventNotHandled, true},
        {"21 -vms matches", kEventPreInitArg, "-vms", kEventNotHandled, 1, false},
        {"21 -vmsx does not", kEventPreInitArg, "-vmsx", kEventNotHandled, 0, false},
        {"21 -vm does not", kEventPreInitArg, "-vm", kEventNotHandled, 0, false},
        {"22 nobody handles", kEventActivate, nullptr, kEventNotHandled, kEventNotHandled, false},
        {"a failure is returned as it is", kEventIdle, nullptr, kEventFailed, kEventFailed, false},
        {"an unknown code", 99, nullptr, kEventNotHandled, kEventNotHandled, false},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.why);
        ResetShell();
        g_game.answers[r.code] = r.gameAnswer;
        // Fixes the answer to the re-sent event, so the route's expected answer does not depend on
        // the default branch.
        g_game.answers[kEventFileLoad] = kEventHandled;
        EXPECT_EQ(FrameworkEventHandler(r.code, const_cast<char*>(r.text)), r.answer);
        // The quit flag follows the code alone: kEventQuit sets it whether the game handled,
        // failed or ignored it.
        EXPECT_EQ(FrameworkIsQuitting(), r.quits);
        // Only an unhandled event 1 is re-sent, so only that route records a second code.
        const bool forwarded = r.code == kEventCommandLine && r.gameAnswer == kEventNotHandled;
        EXPECT_EQ(g_game.codes.size(), forwarded ? 2u : 1u);
        if (forwarded) {
            EXPECT_EQ(g_game.texts.back(), std::string("2 ") + r.text);
        }
    }
}

// A freshly reset shell has video-mode selection on.
TEST_F(FrameworkEvents, PreInitArgClearsTheVideoModeFlagOnlyForVms) {
    EXPECT_TRUE(FrameworkIsVideoModeSelection());
    // The match is case-sensitive: "-VMS" answers 0 and leaves the flag set.
    EXPECT_EQ(FrameworkHandlePreInitArg("-VMS"), 0u);
    EXPECT_TRUE(FrameworkIsVideoModeSelection());
    EXPECT_EQ(FrameworkHandlePreInitArg("-vms"), 1u);
    EXPECT_FALSE(FrameworkIsVideoModeSelection());
}

// Only slots 0 (keyboard) and 1 (mouse) exist.
TEST(AttachInputHandler, OnlyKeyboardAndMouse) {
    EXPECT_EQ(AttachInputHandler(0, KeyboardHandler), 1u);
    EXPECT_EQ(AttachInputHandler(1, MouseHandler), 1u);
    // Any other slot is refused with 0.
    EXPECT_EQ(AttachInputHandler(2, MouseHandler), 0u);
}

// --- key codes

TEST(FrameworkKeys, ScanCodesToKeyCodes) {
    // Each row is a scan code, its extended flag and the expected key code. The index is the scan
    // code plus 128 when extended: Up is 0x48 + 128 = 200, giving 147, while keypad 8 (0x48 plain)
    // gives 157. Printable keys map to their characters; Escape is 128, F1 to F10 run 129 to 138,
    // and keys with no mapping give 255.
    struct Key { const char* why; uint32_t scan; bool extended; uint32_t code; };
    const Key keys[] = {
        {"1", 2, false, '1'}, {"=", 13, false, '='}, {"q", 16, false, 'q'}, {"]", 27, false, ']'},
        {"a", 30, false, 'a'}, {"`", 41, false, '`'}, {"#", 43, false, '#'}, {"z", 44, false, 'z'},
        {"/", 53, false, '/'}, {"space", 57, false, ' '}, {"UK backslash", 86, false, '\\'},
        {"Escape", 1, false, 128}, {"F1", 59, false, 129}, {"F4", 62, false, 132}, {"F10", 68, false, 138},
        {"F11", 87, false, 139}, {"F12", 88, false, 140},
        {"Up", 0x48, true, 147}, {"Down", 0x50, true, 148}, {"Left", 0x4B, true, 149}, {"Right", 0x4D, true, 150},
        {"keypad 8 is not Up", 0x48, false, 157}, {"keypad 7 shares Home's code", 0x47, false, 143},
        {"Home", 0x47, true, 143}, {"Insert", 0x52, true, 141}, {"Delete", 0x53, true, 142},
        {"Backspace", 14, false, 168}, {"Tab", 15, false, 169}, {"Enter", 28, false, 171},
        {"keypad Enter", 28, true, 166}, {"Num Lock", 0x45, true, 161}, {"Pause's scan form", 0x45, false, 161},
        {"right Ctrl", 0x1D, true, 175}, {"right Alt", 0x38, true, 177}, {"keypad /", 0x35, true, 162},
        {"no key", 0x59, false, 255}, {"no extended key", 0x10, true, 255},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.why);
        // Lays out lParam as for a Win32 key message: scan code in bits 16 to 23, extended flag in
        // bit 24, repeat count 1 in the low word.
        LPARAM lParam = static_cast<LPARAM>((k.scan << 16) | (k.extended ? 1u << 24 : 0u) | 1u);
        uint32_t index = TranslateScanCode(lParam);
        // The translation must keep the scan code and put the extended flag into bit 7 of the
        // index.
        EXPECT_EQ(index, k.scan + (k.extended ? 128 : 0));
        EXPECT_EQ(FrameworkKeyCode(index), k.code);
    }
}

// --- whole runs on the headless back end

class HeadlessRun : public ::testing::Test {
protected:
    // Clears the game record and the doubles, and gives every dialog the scripted policy answer;
    // TearDown undoes the clock and dialog settings.
    void SetUp() override {
        g_game = Game{};
        standin::Reset();
        plat::SelectUserBackend("headless");
        plat::ResetUserLayer();
        // On the virtual clock, time advances only as the shell waits, so elapsed time can be
        // checked exactly.
        plat::UseVirtualClock(true);
        plat::ScriptDialogAnswer(plat::kDialogPolicy);
    }
    void TearDown() override {
        plat::ResetUserLayer();
        plat::ScriptDialogAnswer(plat::kDialogPolicy);
        plat::UseVirtualClock(false);
    }

    // Copies the line because WinMain takes a writable char pointer.
    int Run(const char* line) {
        std::string copy = line;
        return WinMain(nullptr, nullptr, copy.data(), SW_SHOWDEFAULT);
    }

    size_t Count(uint32_t code) const {
        size_t n = 0;
        for (uint32_t c : g_game.codes) n += c == code;
        return n;
    }

    bool Called(const std::string& call) const {
        for (const std::string& c : standin::Calls()) {
            if (c == call) return true;
        }
        return false;
    }
};

// Escape goes down at pass 5 and up at pass 6; the release ends the run with exit code 0.
TEST_F(HeadlessRun, StartsRunsFramesAndQuitsOnEscapeRelease) {
    plat::HeadlessKey(5, plat::kUsageEscape, true);
    plat::HeadlessKey(6, plat::kUsageEscape, false);
    EXPECT_EQ(Run("woolrun --Mtb0 level1.wnl"), 0);

    // Start order: initialise, pre-start arguments, engine start (plug-ins, input), arguments, frames.
    ASSERT_GE(g_game.codes.size(), 9u);
    EXPECT_EQ(std::vector<uint32_t>(g_game.codes.begin(), g_game.codes.begin() + 5),
              (std::vector<uint32_t>{kEventInitialise, kEventPreInitArg, kEventPreInitArg, kEventEngineStart,
                                     kEventAttachPlugins}));
    // Each argument is shown first as 21 before the engine starts, then as 1 and, left unhandled,
    // as 2 once the engine has started.
    EXPECT_EQ(g_game.texts, (std::vector<std::string>{"21 --Mtb0", "21 level1.wnl", "1 --Mtb0", "2 --Mtb0",
                                                      "1 level1.wnl", "2 level1.wnl"}));
    EXPECT_EQ(g_game.idles, 6);  // one per empty pass until the Escape release
    EXPECT_EQ(std::vector<uint32_t>(g_game.codes.end() - 3, g_game.codes.end()),
              (std::vector<uint32_t>{kEventQuit, kEventEngineStop, kEventTerminate}));

    // The Escape key-up reached the game before the quit request; the key was pressed once.
    ASSERT_EQ(g_game.keys.size(), 2u);
    EXPECT_EQ(g_game.keys[0].first, kInputKeyDown);
    EXPECT_EQ(g_game.keys[1].first, kInputKeyUp);
    // 128 is Escape's key code in the key table above, and 1 is its scan index.
    EXPECT_EQ(g_game.keys[1].second.keyCode, 128u);
    EXPECT_EQ(g_game.keys[1].second.scanIndex, 1u);

    // The engine went up and down in the shell's order.
    const std::vector<std::string> expected = {
        "RwEngineInit 1 0 3145728", "RwEngineOpen", "RwEngineGetNumSubSystems", "RwEngineGetSubSystemInfo",
        "RwEngineGetCurrentSubSystem", "RwEngineGetNumVideoModes", "RwEngineGetCurrentVideoMode",
        "RwEngineGetVideoModeInfo", "RwEngineSetSubSystem 0", "RwEngineSetVideoMode 0", "RwEngineGetVideoModeInfo",
        "RwEngineStart", "RwImageRegisterImageFormat bmp", "RwImageRegisterImageFormat png", "RtCharsetOpen",
        "RtFSManagerOpen -1"};
    ASSERT_GE(standin::Calls().size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(standin::Calls().begin(), standin::Calls().begin() + expected.size()), expected);
    char cwd[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, cwd), 0u);
    // The working folder, with a trailing backslash, becomes the file system named "unc", which is
    // then made the default.
    EXPECT_TRUE(Called(std::string("RtWinFSCreate unc 20 ") + cwd + "\\"));
    EXPECT_TRUE(Called("RtFSManagerSetDefaultFileSystem unc"));
    // The last six calls of the run, in the order the shell shuts the engine down.
    const std::vector<std::string> stop = {"RtCharsetClose", "RwTexDictionaryForAll", "RtFSManagerClose",
                                           "RwEngineStop", "RwEngineClose", "RwEngineTerm"};
    EXPECT_EQ(std::vector<std::string>(standin::Calls().end() - stop.size(), standin::Calls().end()), stop);

    // The size comes from the default initialise branch, which set 1024 x 768.
    EXPECT_EQ(FrameworkGetClientWidth(), 1024u);
    EXPECT_EQ(FrameworkGetClientHeight(), 768u);
    EXPECT_FALSE(FrameworkIsEngineStarted());
    EXPECT_TRUE(plat::HeadlessGetView().topmost);
}

// Focus is lost before pass 3 and regained before pass 12, and the run ends after 14 frames.
TEST_F(HeadlessRun, InactiveWindowRunsFromTheTwentyMillisecondTimer) {
    // A frame step of 0 keeps the clock still between frames, so only the timer waits advance it.
    plat::HeadlessSetFrameStep(0);
    plat::HeadlessActivate(2, false);
    plat::HeadlessActivate(12, true);
    plat::HeadlessEndAfterFrames(14);
    const uint64_t start = plat::NowNanoseconds();
    EXPECT_EQ(Run("woolrun"), 0);
    // Two active frames; focus lost before pass 3 and regained before pass 12: passes 3 to 11
    // each blocked until the 20 ms timer, and each timer tick ran one frame.
    EXPECT_EQ(Count(kEventActivate), 3u);  // shown, lost, regained
    // Nine inactive passes, 3 to 11, at 20 ms each: 9 x 20,000,000 ns = 180,000,000 ns.
    EXPECT_EQ(plat::NowNanoseconds() - start, 9u * 20000000u);
    std::vector<size_t> activations;
    for (size_t i = 0; i < g_game.codes.size(); ++i) {
        if (g_game.codes[i] == kEventActivate) activations.push_back(i);
    }
    ASSERT_EQ(activations.size(), 3u);
    // Between the second and third activation, each of the nine timer ticks ran one idle frame.
    EXPECT_EQ(std::count(g_game.codes.begin() + activations[1], g_game.codes.begin() + activations[2], kEventIdle), 9);
}

// F4 alone at pass 1 only reaches the game as down and up; Left Alt held with F4 at pass 2 asks to
// quit.
TEST_F(HeadlessRun, AltF4QuitsAndPlainF4DoesNot) {
    plat::HeadlessKey(1, plat::kUsageF4, true);
    plat::HeadlessKey(1, plat::kUsageF4, false);
    plat::HeadlessKey(2, plat::kUsageLeftAlt, true);
    plat::HeadlessKey(2, plat::kUsageF4, true);
    plat::HeadlessKey(2, plat::kUsageF4, true, true);  // held: no second key-down
    plat::HeadlessKey(3, plat::kUsageF4, false);
    plat::HeadlessEndAfterFrames(50);
    EXPECT_EQ(Run("woolrun"), 0);
    EXPECT_EQ(Count(kEventQuit), 1u);
    // Fewer than 50 idles shows that the quit, not the frame limit, ended the run.
    EXPECT_LT(g_game.idles, 50);
    std::vector<uint32_t> f4;
    for (auto& k : g_game.keys) {
        if (k.second.keyCode == 132) f4.push_back(k.first);
    }
    // Key code 132 is F4; the held repeat at pass 2 adds no third key-down.
    EXPECT_EQ(f4, (std::vector<uint32_t>{kInputKeyDown, kInputKeyUp, kInputKeyDown, kInputKeyUp}));
}

// The first move is at (100, 50) and Shift is down during the left click. The wheel turns back
// (-1) and then forward (1). Focus is lost at pass 2, and a key-up of Escape at pass 4 ends the
// run.
TEST_F(HeadlessRun, MouseRecordsFirstMoveAfterTheWarpOnlyRecords) {
    plat::HeadlessMouseMove(1, 100, 50);
    plat::HeadlessKey(1, plat::kUsageLeftShift, true);
    plat::HeadlessMouseButton(1, 1, true, 110, 55);
    plat::HeadlessMouseButton(1, 1, false, 110, 55);
    plat::HeadlessWheel(1, -1);
    plat::HeadlessWheel(1, 1);
    plat::HeadlessActivate(2, false);
    plat::HeadlessMouseMove(3, 10, 10);  // inactive: dropped
    plat::HeadlessMouseButton(3, 3, true, 10, 10);  // inactive: passes
    plat::HeadlessKey(4, plat::kUsageEscape, false);
    EXPECT_EQ(Run("woolrun"), 0);
    // The warp to the centre (512, 384) only recorded the position; the next move gives deltas.
    ASSERT_EQ(g_game.mice.size(), 6u);
    EXPECT_EQ(g_game.mice[0].first, kInputMouseMove);
    EXPECT_EQ(g_game.mice[0].second.x, 100.0f);
    // The deltas are measured from the warp position: 100 - 512 = -412 and 50 - 384 = -334.
    EXPECT_EQ(g_game.mice[0].second.dx, 100.0f - 512.0f);
    EXPECT_EQ(g_game.mice[0].second.dy, 50.0f - 384.0f);
    EXPECT_EQ(g_game.mice[1].first, kInputMouseLeftDown);
    // Shift held at the click sets shift to 1; Control was not pressed.
    EXPECT_EQ(g_game.mice[1].second.shift, 1u);
    EXPECT_EQ(g_game.mice[1].second.control, 0u);
    EXPECT_EQ(g_game.mice[2].first, kInputMouseLeftUp);
    EXPECT_EQ(g_game.mice[3].first, kInputMouseWheel);
    // A turn of -1 arrives as forward 0, and a turn of 1 as forward 1.
    EXPECT_EQ(g_game.wheel, (std::vector<uint32_t>{0, 1}));
    // The move at pass 3 came while inactive and was dropped, so the right button at pass 3 fills
    // index 5.
    EXPECT_EQ(g_game.mice[5].first, kInputMouseRightDown);
}

// Cancel is the player's choice: no error line, no box.
TEST_F(HeadlessRun, DialogCancelEndsWithZeroAndUnwindsTheEngine) {
    // -1 answers the device box as Cancel.
    plat::ScriptDialogAnswer(-1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run("woolrun"), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("Error"), std::string::npos) << said;
    EXPECT_EQ(plat::HeadlessGetView().messageBoxes, 0);
    // Without arguments no event 21 is sent; after Cancel the game sees no frames, and terminate
    // follows attach input.
    EXPECT_EQ(g_game.codes, (std::vector<uint32_t>{kEventInitialise, kEventEngineStart, kEventAttachPlugins,
                                                   kEventAttachInput, kEventTerminate}));
    const std::vector<std::string> tail = {"RwEngineClose", "RwEngineTerm"};
    EXPECT_EQ(std::vector<std::string>(standin::Calls().end() - 2, standin::Calls().end()), tail);
    // Cancel in the device box comes before RwEngineStart, so the engine is only closed and
    // terminated.
    EXPECT_FALSE(Called("RwEngineStart"));
    EXPECT_EQ(g_game.idles, 0);
}

// A close request (SIGINT, SIGTERM) answers a box as Cancel: the device box lets the start go no
// further, on no default mode, and an error box leaves the exit code at 0; neither is shown.
TEST_F(HeadlessRun, ACloseRequestAnswersTheStartsBoxesAsCancelAndEndsWithZero) {
    // The raise must reach the shell, so the test is skipped where the process ignores SIGTERM.
    struct sigaction current = {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &current), 0);
    if (current.sa_handler == SIG_IGN) GTEST_SKIP() << "SIGTERM is ignored here";
    plat::CatchCloseSignals();
    struct Case { const char* what; const char* fail; };
    const Case cases[] = {{"device box", nullptr}, {"error box", "RwEngineInit"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_game = Game{};
        standin::Reset();
        plat::ResetUserLayer();
        if (c.fail != nullptr) standin::FailCall(c.fail);
        // Raised before the run, the pending close request answers the first box the start shows.
        std::raise(SIGTERM);
        EXPECT_EQ(Run("woolrun"), 0);
        EXPECT_EQ(plat::HeadlessGetView().messageBoxes, 0);
        EXPECT_FALSE(Called("RwEngineStart"));
        EXPECT_EQ(g_game.idles, 0);
    }
}

TEST_F(HeadlessRun, FullscreenChoiceTakesTheModeSizeAndAPopupStyle) {
    // Modes 0 to 2 are windowed 1024 x 768, full screen 1280 x 1024 and full screen 1024 x 768;
    // mode 0 is current.
    standin::SetVideoModes({{1024, 768, 32, 0, 0, 0}, {1280, 1024, 32, rwVIDEOMODEEXCLUSIVE, 60, 0},
                            {1024, 768, 32, rwVIDEOMODEEXCLUSIVE, 60, 0}},
                           0);
    // Only two entries are listed, windowed and full-screen 1024 x 768, so answer 1 picks engine
    // mode 2.
    plat::ScriptDialogAnswer(1);  // the second listed: 1280 x 1024 full screen is not listed
    plat::HeadlessEndAfterFrames(1);
    EXPECT_EQ(Run("woolrun"), 0);
    // The shell passes the engine's own mode number, not the list position.
    EXPECT_TRUE(Called("RwEngineSetVideoMode 2"));
    EXPECT_TRUE(FrameworkIsFullscreen());
    EXPECT_EQ(FrameworkGetClientWidth(), 1024u);
}

// A failed step ends the program with 1 and its reason on standard error (and in a box where one
// can be shown), after unwinding as far as the start got.
TEST_F(HeadlessRun, FailedStepsEndWithOneSayWhyAndUnwindAsFarAsTheyGot) {
    // Each row names the call to fail, the reason the player is shown and the last calls of the
    // run. For example, a failed RwEngineOpen leaves only RwEngineTerm after it, while a failed
    // RwEngineStart still closes and terminates the engine.
    struct Fail { const char* call; const char* reason; std::vector<std::string> tail; };
    const Fail fails[] = {
        {"RwEngineInit", "The engine could not be initialised.", {"RwEngineInit 1 0 3145728"}},
        {"RwEngineOpen", "The engine could not open the window.", {"RwEngineOpen", "RwEngineTerm"}},
        {"RwEngineSetVideoMode", "The chosen video mode could not be set.", {"RwEngineClose", "RwEngineTerm"}},
        {"RwEngineStart", "No Direct3D device could be created for the window.",
         {"RwEngineStart", "RwEngineClose", "RwEngineTerm"}},
        {"RtCharsetOpen", "The engine's character set could not be opened.",
         {"RtCharsetOpen", "RwEngineStop", "RwEngineClose", "RwEngineTerm"}},
        {"RtFSManagerOpen", "The engine's file systems could not be opened.",
         {"RtFSManagerOpen -1", "RtCharsetClose", "RwEngineStop", "RwEngineClose", "RwEngineTerm"}},
        {"RtFSManagerRegister", "The working folder could not be made the game's file system.",
         {"RtFSManagerClose", "RwEngineStop", "RwEngineClose", "RwEngineTerm"}},
    };
    for (const Fail& f : fails) {
        SCOPED_TRACE(f.call);
        g_game = Game{};
        standin::Reset();
        plat::ResetUserLayer();
        standin::FailCall(f.call);
        testing::internal::CaptureStderr();
        // "level" is an argument that must never reach the game, because the start fails first.
        EXPECT_EQ(Run("woolrun level"), 1);
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string line = std::string("Error: Error initializing the engine. ") + f.reason + "\n";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(plat::HeadlessGetView().messageBoxes, 1);
        // The box text is the error line without "Error: " (7 characters) and without the newline:
        // substr(7, size - 8).
        EXPECT_EQ(plat::HeadlessGetView().lastMessage, line.substr(7, line.size() - 8));
        const std::vector<std::string>& calls = standin::Calls();
        ASSERT_GE(calls.size(), f.tail.size());
        EXPECT_EQ(std::vector<std::string>(calls.end() - f.tail.size(), calls.end()), f.tail);
        EXPECT_EQ(g_game.codes.back(), kEventTerminate);
        // Arguments are sent as event 1 only after a started engine.
        EXPECT_EQ(Count(kEventCommandLine), 0u);  // arguments come only after a started engine
    }
}

// Four paths are dropped in one go and handled last first. "relative.rws" has no drive or network
// shape and is skipped, and the others arrive with slashes turned into backslashes.
TEST_F(HeadlessRun, DroppedFilesWithADriveOrNetworkShapeAreLoadedLastFirst) {
    // A path arrives whole however long, up to the system's longest: a cut one could name another file.
    std::string deep = "/home/u";
    while (deep.size() < 4000) deep += "/" + std::string(200, 'd');
    const std::string longest = deep + "/background_decoration_objects/" + std::string(40, 'x') + ".rws";
    ASSERT_GT(longest.size(), 4000u);
    const char* files[] = {"/data/placeable_decoration_objects/001_tree.rws", "relative.rws", longest.c_str(),
                           "/home/u/levels/background_decoration_objects/002_hill.rws"};
    plat::HeadlessDropFiles(1, files, 4);
    plat::HeadlessEndAfterFrames(3);
    EXPECT_EQ(Run("woolrun"), 0);
    std::string longestAsDropped = longest;
    // The game is given the dropped path with each '/' turned into '\'.
    std::replace(longestAsDropped.begin(), longestAsDropped.end(), '/', '\\');
    EXPECT_EQ(g_game.texts, (std::vector<std::string>{
                                "2 \\home\\u\\levels\\background_decoration_objects\\002_hill.rws",
                                "2 " + longestAsDropped,
                                "2 \\data\\placeable_decoration_objects\\001_tree.rws"}));
    // During the drop a file system named "uncd" with an empty root is created and made the
    // default.
    EXPECT_TRUE(Called("RtWinFSCreate uncd 20 "));
    EXPECT_TRUE(Called("RtFSManagerSetDefaultFileSystem uncd"));
    // The default file system is given back after the drop.
    std::vector<std::string> defaults;
    for (const std::string& c : standin::Calls()) {
        if (c.rfind("RtFSManagerSetDefaultFileSystem", 0) == 0) defaults.push_back(c);
    }
    ASSERT_FALSE(defaults.empty());
    // The last default set is "unc" again, so loads after the drop go through the working folder.
    EXPECT_EQ(defaults.back(), "RtFSManagerSetDefaultFileSystem unc");
}

}  // namespace
