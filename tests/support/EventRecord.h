// One ordered record of what a test watches happen: the sound layer's events ("sound: ..."),
// the files the engine opens ("file: ..."), and the calls a test's own doubles make, so a test
// can check the order of things that come through different layers.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

void RecordEvent(const std::string& event);
std::vector<std::string>& RecordedEvents();
int RecordedEventCount(const std::string& event);  // how often exactly this event was recorded
void ResetEventRecord();

// While it lives, a save's flush and rename (BinaryFileReplace) are recorded as "flush: <path>"
// and "rename: <from> -> <to>" and then made by the system's calls; with failFlush the flush is
// recorded and fails.
class RecordSaveCalls {
public:
    explicit RecordSaveCalls(bool failFlush = false);
    ~RecordSaveCalls();
    RecordSaveCalls(const RecordSaveCalls&) = delete;
    RecordSaveCalls& operator=(const RecordSaveCalls&) = delete;
};

}  // namespace testsupport
