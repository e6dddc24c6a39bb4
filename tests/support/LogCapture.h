// The game's log lines while a capture lives: "where - what", in order. One capture at a time.
#pragma once

#include "app/Log.h"

#include <algorithm>
#include <string>
#include <vector>

namespace testsupport {

class LogCapture {
public:
    // Installs Listen as the sink, keeping the sink it replaces, and empties any lines left by an
    // earlier capture.
    LogCapture() : m_previous(SetLogSink(&Listen)) { Lines().clear(); }
    // Puts back the sink this capture replaced.
    ~LogCapture() { SetLogSink(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& GetLines() const { return Lines(); }
    void Clear() { Lines().clear(); }
    bool Holds(const std::string& line) const {
        return std::find(Lines().begin(), Lines().end(), line) != Lines().end();
    }

private:
    // A function-local static, because Listen is a plain function with no object to write into.
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Listen(int level, const char* where, const char* what) {
        (void)level;
        // A null part prints as empty text, and the level is dropped.
        Lines().push_back(std::string(where != nullptr ? where : "") + " - " + (what != nullptr ? what : ""));
    }

    LogSink m_previous;
};

}  // namespace testsupport
