/*
 * Tests the headless back end of the window layer through its Win32-style calls. Each test starts
 * from a reset layer on the virtual clock, with one window of class "Test" whose client area is
 * 320 by 200. RecordingProc logs every message into g_seen and any single dropped path into
 * g_lastDrop; both globals are cleared in SetUp. The tests push messages through PeekMessageA and
 * DispatchMessageA, mostly via Drain, and check queue order, timers against the virtual clock,
 * scripted input per frame, the end of a run, file drops and dialog answers. g_run must point at
 * the current case before DialogBoxParamA so that ModeDialog can reach it.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <plat/Test.h>

#include <string>
#include <vector>

#include "user/Core.h"

namespace {

// Every message id that reaches RecordingProc, in order. SetUp clears it before creating the
// window, so a test starts with only WM_CREATE in it.
std::vector<UINT> g_seen;
// Holds the path of the last drop that had exactly one file short enough to fit. In every other
// case it stays empty.
std::string g_lastDrop;

// Handles WM_DROPFILES itself and returns 0. Every other message goes to DefWindowProcA, which is
// what destroys the window on the WM_CLOSE in EndAfterFramesAndAtKeyRelease.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back(message);
    if (message == WM_DROPFILES) {
        HDROP drop = reinterpret_cast<HDROP>(wParam);
        char path[MAX_PATH] = "sentinel";
        // An index of 0xFFFFFFFF asks DragQueryFileA for the number of files, not for a path.
        UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
        // With a null buffer the call returns the path length without the terminator, so "< sizeof
        // path" leaves room for it. With two or more files, or a longer path, g_lastDrop is left
        // unchanged.
        if (count == 1 && DragQueryFileA(drop, 0, nullptr, 0) < sizeof path) {
            DragQueryFileA(drop, 0, path, sizeof path);
            g_lastDrop = path;
        }
        // The drop handle is released on every path through this branch, whether or not a path was
        // read.
        DragFinish(drop);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class HeadlessWindow : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SelectUserBackend("headless");
        plat::ResetUserLayer();
        // Turns on the virtual clock, so the timer tests can move time by exact amounts instead of
        // sleeping.
        plat::UseVirtualClock(true);
        g_seen.clear();
        g_lastDrop.clear();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = "Test";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        // AdjustWindowRect grows the wanted 320 by 200 client rectangle by the overlapped frame.
        // The outer size passed below therefore gives a client area of exactly 320 by 200, which
        // the first test checks.
        RECT rect{0, 0, 320, 200};
        ASSERT_TRUE(AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE));
        window_ = CreateWindowExA(0, "test", "t", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        plat::ResetUserLayer();
        plat::UseVirtualClock(false);
    }

    // Removes and dispatches everything queued and returns the message ids. The frame tests below
    // count each call as one headless frame: three calls leave HeadlessFrames at 3.
    std::vector<UINT> Drain() {
        std::vector<UINT> got;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
            got.push_back(msg.message);
            DispatchMessageA(&msg);
        }
        return got;
    }

    HWND window_ = nullptr;
};

TEST_F(HeadlessWindow, ClientSizeSurvivesTheFrameAndStyleChanges) {
    EXPECT_EQ(g_seen, std::vector<UINT>{WM_CREATE});
    RECT client;
    ASSERT_TRUE(GetClientRect(window_, &client));
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_EQ(GetWindowLongA(window_, GWL_STYLE), static_cast<LONG>(WS_OVERLAPPEDWINDOW));
    // Switches to a borderless popup style. The change is applied only by the SWP_FRAMECHANGED
    // call below, and the client width must still be 320 after it.
    SetWindowLongA(window_, GWL_STYLE, static_cast<LONG>(WS_POPUP));
    ASSERT_TRUE(SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED));
    ASSERT_TRUE(GetClientRect(window_, &client));
    EXPECT_EQ(client.right, 320);
    RECT outer;
    ASSERT_TRUE(GetWindowRect(window_, &outer));
    // Passes the same outer rectangle back together with HWND_TOPMOST, so only the z-order
    // changes.
    ASSERT_TRUE(SetWindowPos(window_, HWND_TOPMOST, outer.left, outer.top, outer.right - outer.left,
                             outer.bottom - outer.top, 0));
    EXPECT_TRUE(plat::HeadlessGetView().topmost);
    ASSERT_TRUE(GetClientRect(window_, &client));
    EXPECT_EQ(client.bottom, 200);  // keeping the rectangle keeps the client area
}

TEST_F(HeadlessWindow, QueueOrderPostedThenQuitThenTimers) {
    // The timer has a 20 ms period. Advancing the clock by 25,000,000 ns (25 ms) leaves it 5 ms
    // overdue before anything is posted.
    ASSERT_EQ(SetTimer(window_, 1, 20, nullptr), 1u);
    plat::AdvanceVirtualClock(25000000);
    // The quit is posted before WM_USER and the timer was due earliest, yet the reads below return
    // WM_USER first, then WM_QUIT, then WM_TIMER.
    PostQuitMessage(3);
    PostMessageA(window_, WM_USER, 7, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    EXPECT_EQ(msg.wParam, 7u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    // PM_NOREMOVE only looks at the message, so the PM_REMOVE that follows gets the same timer
    // message.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    // A late timer fires once, then waits a whole period again.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(HeadlessWindow, WaitMessageJumpsTheVirtualClockToTheNextTimer) {
    // The test expects the clock to move by exactly one timer period, 20 ms or 20,000,000 ns,
    // between before and after WaitMessage.
    plat::HeadlessSetFrameStep(0);
    ASSERT_EQ(SetTimer(window_, 1, 20, nullptr), 1u);
    const uint64_t before = plat::NowNanoseconds();
    MSG msg;
    ASSERT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    WaitMessage();
    EXPECT_EQ(plat::NowNanoseconds() - before, 20000000u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    // The first KillTimer removes the timer, so a second call for the same id fails.
    ASSERT_TRUE(KillTimer(window_, 1));
    EXPECT_FALSE(KillTimer(window_, 1));
}

TEST_F(HeadlessWindow, WaitingWithNothingToWakeTheLoopEndsTheRunInsteadOfHanging) {
    // Nothing is scheduled and no input is scripted, yet WaitMessage returns and a WM_CLOSE is
    // queued instead of blocking.
    WaitMessage();
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
}

TEST_F(HeadlessWindow, ScriptedInputWaitsForItsFrame) {
    // Key events scripted for frame 2 stay out of the queue through the first two Drain calls and
    // arrive together on the third.
    plat::HeadlessKey(2, plat::kUsageEscape, true);
    plat::HeadlessKey(2, plat::kUsageEscape, false);
    EXPECT_TRUE(Drain().empty());  // frame 1 done
    EXPECT_TRUE(Drain().empty());  // frame 2 done
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
    EXPECT_EQ(plat::HeadlessFrames(), 3u);
}

TEST_F(HeadlessWindow, EndAfterFramesAndAtKeyRelease) {
    // After two frames, the third Drain yields only WM_CLOSE.
    plat::HeadlessEndAfterFrames(2);
    Drain();
    Drain();
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_CLOSE}));
    EXPECT_FALSE(IsWindow(window_));  // DefWindowProcA destroys it on WM_CLOSE
}

TEST_F(HeadlessWindow, DroppedFilesArriveOnlyWhenAcceptedWithWindowsSeparators) {
    const char* paths[] = {"/home/u/data/042_fence.rws"};
    // This drop comes before DragAcceptFiles, so it is discarded and not held back for later.
    plat::HeadlessDropFiles(0, paths, 1);
    Drain();
    EXPECT_TRUE(g_lastDrop.empty());
    DragAcceptFiles(window_, TRUE);
    plat::HeadlessDropFiles(0, paths, 1);
    Drain();
    // The forward slashes of the dropped path arrive as backslashes.
    EXPECT_EQ(g_lastDrop, "\\home\\u\\data\\042_fence.rws");
}

LRESULT CALLBACK ProcOf(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// The dialog procedure of a device dialog: fills the mode list and reports what it was told.
struct DialogRun {
    // The strings that ModeDialog adds to list box 1001, in this order.
    std::vector<const char*> modes;
    // The index ModeDialog selects when the dialog opens.
    int current = 0;
    // The item data from the last LBN_SELCHANGE. It stays -1 if no selection was reported.
    LRESULT chosenData = -1;
};
// Set before each DialogBoxParamA call. The dialog's lParam is 0, so this global is how ModeDialog
// reaches the current case.
DialogRun* g_run = nullptr;

// On WM_INITDIALOG it fills the list and selects run->current. A selection change records that
// item's data. IDOK ends the dialog with 1 and control 1002 ends it with 0. It returns TRUE for
// every message.
INT_PTR CALLBACK ModeDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        for (size_t i = 0; i < g_run->modes.size(); ++i) {
            LRESULT item = SendDlgItemMessageA(dialog, 1001, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_run->modes[i]));
            // LB_ADDSTRING returns the new item's index. Storing 10 + i against that index lets
            // chosenData show which mode was picked: index 2 gives 12.
            SendDlgItemMessageA(dialog, 1001, LB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(10 + i));
        }
        SendDlgItemMessageA(dialog, 1001, LB_SETCURSEL, static_cast<WPARAM>(g_run->current), 0);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == 1001 && HIWORD(wParam) == LBN_SELCHANGE) {
        LRESULT selection = SendDlgItemMessageA(dialog, 1001, LB_GETCURSEL, 0, 0);
        g_run->chosenData = SendDlgItemMessageA(dialog, 1001, LB_GETITEMDATA, static_cast<WPARAM>(selection), 0);
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(dialog, 1);
    if (message == WM_COMMAND && LOWORD(wParam) == 1002) EndDialog(dialog, 0);
    return TRUE;
}

TEST_F(HeadlessWindow, DeviceDialogAnswersByPolicyOrScript) {
    (void)ProcOf;
    // scripted is either kDialogPolicy, a mode index, or -1 for Cancel. result is the expected
    // return of DialogBoxParamA and data is the expected chosenData. For the first case, the
    // policy passes over the fullscreen entry and the 800 x 600 entry and picks index 2, so the
    // expected values are 1 and 12.
    struct Case { const char* why; std::vector<const char*> modes; int current; int scripted; INT_PTR result; LRESULT data; };
    const Case cases[] = {
        {"policy: first windowed 1024 x 768 x 32", {"1024 x 768 x 32 (Fullscreen)", "800 x 600 x 32 ", "1024 x 768 x 32 "}, 1,
         plat::kDialogPolicy, 1, 12},
        {"policy without such a mode: the current one, not Cancel", {"800 x 600 x 32 ", "640 x 480 x 32 "}, 1,
         plat::kDialogPolicy, 1, 11},
        {"policy with no modes: Cancel", {}, 0, plat::kDialogPolicy, 0, -1},
        {"scripted mode", {"800 x 600 x 32 ", "1024 x 768 x 32 "}, 1, 0, 1, 10},
        {"scripted Cancel", {"1024 x 768 x 32 "}, 0, -1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh DialogRun per case, so a selection from the previous case can't leak into
        // chosenData.
        DialogRun run{c.modes, c.current, -1};
        g_run = &run;
        plat::ScriptDialogAnswer(c.scripted);
        EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(104), window_, ModeDialog, 0), c.result);
        EXPECT_EQ(run.chosenData, c.data);
    }
    plat::ScriptDialogAnswer(plat::kDialogPolicy);
    // With the policy, the dialog for resource 105 answers -1, DialogBoxParamA's failure value,
    // and not a mode.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(105), window_, ModeDialog, 0), -1);
}

}  // namespace
