#include "app/Log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

LogSink g_sink = nullptr;

}  // namespace

LogSink SetLogSink(LogSink sink) {
    LogSink previous = g_sink;
    g_sink = sink;
    return previous;
}

void LogMessage(int level, const char* where, const char* what) {
    if (g_sink != nullptr) {
        g_sink(level, where, what);
    }
    static const bool enabled = std::getenv("WOOLRUN_LOG") != nullptr;
    std::string line = std::string(where != nullptr ? where : "") + " - " + (what != nullptr ? what : "");
    if (enabled) {
        std::fprintf(stderr, "[%s] %s\n", level == kLogError ? "error" : "warning", line.c_str());
    }
}

bool LogFailure(const char* where, const char* what) {
    LogMessage(kLogError, where, what);
    return false;
}

bool LogFailureText(const char* what) { return LogFailure("", what); }
