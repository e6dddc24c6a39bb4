#include "tests/support/EventRecord.h"

#include <algorithm>

namespace testsupport {

std::vector<std::string>& RecordedEvents() {
    static std::vector<std::string> events;
    return events;
}

void RecordEvent(const std::string& event) { RecordedEvents().push_back(event); }

int RecordedEventCount(const std::string& event) {
    return static_cast<int>(std::count(RecordedEvents().begin(), RecordedEvents().end(), event));
}

void ResetEventRecord() { RecordedEvents().clear(); }

}  // namespace testsupport
