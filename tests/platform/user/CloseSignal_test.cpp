#include <gtest/gtest.h>

#include <windows.h>
#include <plat/Test.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "user/Core.h"

namespace {

class CloseSignal : public ::testing::Test {
protected:
    void SetUp() override {
        struct sigaction current = {};
        ASSERT_EQ(sigaction(SIGTERM, nullptr, &current), 0);
        if (current.sa_handler == SIG_IGN) GTEST_SKIP() << "SIGTERM is ignored here";
        plat::CatchCloseSignals();
        plat::SelectUserBackend("headless");
        plat::ResetUserLayer();  // forgets an earlier request
    }
    void TearDown() override { plat::ResetUserLayer(); }
};

// SDL shows a box from a forked child and waits for it whatever signal comes: a close request
// while a box is up ends that process, here a child that would otherwise wait for ever.
TEST_F(CloseSignal, ARequestWhileABoxIsUpEndsTheBoxsProcess) {
    plat::BoxWatch watch;
    const pid_t child = fork();
    if (child == 0) {
        for (;;) pause();
    }
    ASSERT_GT(child, 0);
    std::raise(SIGTERM);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 500 && ended == 0; ++i) {  // up to 5 s; a child still there is the fault
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_EQ(ended, child) << "the box's process was left running";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(plat::CloseSignal(), SIGTERM);
}

// A box asked for once the program has been asked to close is not shown and has no answer, so
// no answer of it starts anything; the window layer's reset forgets the request.
TEST_F(CloseSignal, ABoxAfterTheRequestIsNotShownAndAnswersZero) {
    EXPECT_EQ(MessageBoxA(nullptr, "before", "Woolrun", MB_OK), IDOK);
    std::raise(SIGTERM);
    EXPECT_EQ(MessageBoxA(nullptr, "after", "Woolrun", MB_OK), 0);
    EXPECT_EQ(plat::HeadlessGetView().messageBoxes, 1);
    EXPECT_EQ(plat::HeadlessGetView().lastMessage, "before");
    plat::ResetUserLayer();
    EXPECT_EQ(plat::CloseSignal(), 0);
    EXPECT_EQ(MessageBoxA(nullptr, "again", "Woolrun", MB_OK), IDOK);
}

}  // namespace
