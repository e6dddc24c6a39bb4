// SIGINT and SIGTERM (Ctrl-C, a desktop logging out) ask the program to close as its window's
// close button does, so that it ends through its own shutdown. The handler only notes the
// request; the message loop posts WM_CLOSE (user/Core.cpp), and a box that is up is ended here.
// A second signal before the program is gone ends it at once, as the signal's default would.
#include "user/Core.h"

#include <plat/Test.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace plat {

namespace {

volatile std::sig_atomic_t g_closeSignal = 0;  // the signal that asked, 0 while none has
volatile std::sig_atomic_t g_boxWake = -1;     // the write end of a box watch's pipe, -1 while none

void OnCloseSignal(int signal) {
    if (g_closeSignal != 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_closeSignal = signal;
    const int wake = g_boxWake;
    if (wake >= 0) {
        const int saved = errno;
        const char byte = 's';
        (void)!::write(wake, &byte, 1);
        errno = saved;
    }
}

// The parent's id from /proc/<pid>/stat; the name before it may hold spaces and parentheses.
pid_t ParentOf(const char* pid) {
    std::ifstream stat(std::string("/proc/") + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 4 > line.size()) return -1;
    return static_cast<pid_t>(std::strtol(line.c_str() + close + 4, nullptr, 10));  // ") S <ppid>"
}

// SDL gives no id for the process that shows its box: every child of ours is one. They inherit
// this handler, so only SIGKILL ends them; the display server then takes their windows away.
void EndChildProcesses() {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        if (ParentOf(entry->d_name) != self) continue;
        const pid_t child = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
        if (::kill(child, SIGKILL) == 0) LogUser("signal", "ended the process of a box");
    }
    closedir(proc);
}

// Sleeps until the handler or the box's end writes to the pipe. After a close request it looks
// again every 100 ms until the box is gone, as the box's process may not have been made yet.
void WatchBox(int wake) {
    bool asked = false;
    for (;;) {
        pollfd fd{wake, POLLIN, 0};
        const int ready = ::poll(&fd, 1, asked ? 100 : -1);
        if (ready > 0) {
            char byte = 0;
            if (::read(wake, &byte, 1) == 1 && byte == 'e') return;
        } else if (ready < 0 && errno != EINTR) {
            return;
        }
        if (g_closeSignal != 0) {
            asked = true;
            EndChildProcesses();
        }
    }
}

}  // namespace

void CatchCloseSignals() {
    static bool caught = false;
    if (caught) return;
    caught = true;
    for (int signal : {SIGINT, SIGTERM}) {
        // Only over the default action: a handler someone else installed is theirs.
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction ask = {};
        ask.sa_handler = OnCloseSignal;
        sigemptyset(&ask.sa_mask);
        ask.sa_flags = SA_RESTART;
        sigaction(signal, &ask, nullptr);
    }
}

int CloseSignal() { return g_closeSignal; }

void ForgetCloseSignal() { g_closeSignal = 0; }

// One pipe for the process, never closed, so the handler can never write to a descriptor that
// has meanwhile gone or been reused; a byte left by a late signal only makes the next watch look.
BoxWatch::BoxWatch() {
    static int wakePipe[2] = {-1, -1};
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC) != 0) return;
    m_wake = wakePipe[1];
    g_boxWake = m_wake;
    m_thread = std::thread(WatchBox, wakePipe[0]);
}

BoxWatch::~BoxWatch() {
    if (m_wake < 0) return;
    g_boxWake = -1;
    const char byte = 'e';
    (void)!::write(m_wake, &byte, 1);
    m_thread.join();
}

}  // namespace plat
