/*
 * Keeps one process-wide ordered list of event strings, and an object that swaps BinaryFile's
 * flush and replace calls for recording ones. The recorders log first, then forward to the calls
 * that were installed before. The constructor saves those calls and the destructor puts them back.
 */
#include "tests/support/EventRecord.h"

#include <algorithm>

#include "game/common/BinaryFile.h"

namespace testsupport {

std::vector<std::string>& RecordedEvents() {
    // A function-local static is built at first use, whichever layer records first.
    static std::vector<std::string> events;
    return events;
}

void RecordEvent(const std::string& event) { RecordedEvents().push_back(event); }

int RecordedEventCount(const std::string& event) {
    return static_cast<int>(std::count(RecordedEvents().begin(), RecordedEvents().end(), event));
}

void ResetEventRecord() { RecordedEvents().clear(); }

namespace {

struct SaveCalls {
    BinaryFileFlushCall flush = nullptr;
    BinaryFileReplaceCall replace = nullptr;
    bool failFlush = false;
};

SaveCalls& System() {
    static SaveCalls calls;
    return calls;
}

bool RecordedFlush(const char* path) {
    RecordEvent(std::string("flush: ") + path);
    // With failFlush, the event is still recorded but the saved flush is never called.
    return !System().failFlush && System().flush(path);
}

bool RecordedReplace(const char* from, const char* to) {
    RecordEvent(std::string("rename: ") + from + " -> " + to);
    return System().replace(from, to);
}

}  // namespace

RecordSaveCalls::RecordSaveCalls(bool failFlush) {
    System().failFlush = failFlush;
    // The setters return the calls they displace, which are kept for forwarding and restoring.
    System().flush = BinaryFileSetFlushCall(RecordedFlush);
    System().replace = BinaryFileSetReplaceCall(RecordedReplace);
}

RecordSaveCalls::~RecordSaveCalls() {
    BinaryFileSetFlushCall(System().flush);
    BinaryFileSetReplaceCall(System().replace);
}

}  // namespace testsupport
