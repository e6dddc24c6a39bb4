/*
 * Forwards each log line to the optional sink first, then to standard error when enabled;
 * LogFailure and LogFailureText are thin wrappers that always answer false.
 */
#include "app/Log.h"

#include <cstdio>
#include <cstdlib>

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
        // The sink sees every line whether or not standard error output is on.
        g_sink(level, where, what);
    }
    // Read once, on the first call; setting or clearing WOOLRUN_LOG afterwards changes nothing for
    // the rest of the run.
    static const bool enabled = std::getenv("WOOLRUN_LOG") != nullptr;
    if (enabled) {
        std::fprintf(stderr, "[%s] %s - %s\n", level == kLogError ? "error" : "warning", where != nullptr ? where : "",
                     what != nullptr ? what : "");
    }
}

bool LogFailure(const char* where, const char* what) {
    LogMessage(kLogError, where, what);
    return false;
}

bool LogFailureText(const char* what) { return LogFailure("", what); }
