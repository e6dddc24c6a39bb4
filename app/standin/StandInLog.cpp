// Stand-in record, removed with the last stand-in.
#include "app/standin/StandInLog.h"

#include <algorithm>
#include <set>

namespace {

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

std::set<std::string>& Failures() {
    static std::set<std::string> failures;
    return failures;
}

}  // namespace

// The call is recorded before the failure check, so failing calls still appear in the record and
// in the counts.
bool StandInCall(const char* name) {
    Calls().push_back(name);
    return Failures().count(name) == 0;
}

std::vector<std::string>& StandInCalls() { return Calls(); }

// Counts exact whole-string matches only.
int StandInCallCount(const std::string& call) {
    return static_cast<int>(std::count(Calls().begin(), Calls().end(), call));
}

void StandInFail(const char* name) { Failures().insert(name); }

void StandInReset() {
    Calls().clear();
    Failures().clear();
}
