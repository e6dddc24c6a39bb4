// The game's log calls. A failing step logs one line and returns false; its caller logs its own.
// Lines are discarded unless the environment variable WOOLRUN_LOG is set, then they go to
// standard error.
#pragma once

enum : int {
    kLogError = 2,
    kLogWarning = 3,
};

void LogMessage(int level, const char* where, const char* what);
bool LogFailure(const char* where, const char* what);  // level 2; returns false
bool LogFailureText(const char* what);                  // LogFailure with an empty where

// Where each line goes besides standard error: tests listen to the log through it. Null: nowhere.
// Answers the sink it replaces.
typedef void (*LogSink)(int level, const char* where, const char* what);
LogSink SetLogSink(LogSink sink);
