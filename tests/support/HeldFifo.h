// A FIFO put where a data file should be, for tests that show a reader refuses it at once. The
// test holds the FIFO's other end open, so an open of it never waits, and lets go after a
// deadline: a reader that took it for a file and waits on its reads then gets the end of the file,
// and the test fails on Waited() instead of hanging the run.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class HeldFifo {
public:
    explicit HeldFifo(const std::filesystem::path& path, std::chrono::seconds deadline = std::chrono::seconds(20))
        : m_path(path) {
        std::filesystem::remove(path);
        if (mkfifo(path.c_str(), 0644) == 0) m_end = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        m_watch = std::thread([this, deadline] {
            std::unique_lock<std::mutex> hold(m_lock);
            if (!m_wake.wait_for(hold, deadline, [this] { return m_done; })) {
                m_waited = true;
                LetGo();
            }
        });
    }
    ~HeldFifo() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_done = true;
        }
        m_wake.notify_all();
        m_watch.join();
        LetGo();
        std::error_code error;
        std::filesystem::remove(m_path, error);
    }
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;

    bool Made() const { return m_end >= 0; }
    // The deadline passed with the FIFO still in use: something waited on it.
    bool Waited() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_waited;
    }

private:
    void LetGo() {
        if (m_end >= 0) close(m_end);
        m_end = -1;
    }

    std::filesystem::path m_path;
    int m_end = -1;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_waited = false;
    std::thread m_watch;
};

// The bytes this process has read through read(2) and its kin so far, from /proc: a file refused
// by its size must not have been read.
inline unsigned long long BytesReadByProcess() {
    unsigned long long bytes = 0;
    if (std::FILE* io = std::fopen("/proc/self/io", "r")) {
        if (std::fscanf(io, "rchar: %llu", &bytes) != 1) bytes = 0;
        std::fclose(io);
    }
    return bytes;
}

}  // namespace testsupport
