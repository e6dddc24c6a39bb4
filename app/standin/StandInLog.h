// Stand-in record, removed with the last stand-in.
// A record of the calls that reach the stand-ins of subsystems not built yet, so tests can check
// order, and a way for a test to make a named stand-in fail. The stand-ins go when the real
// subsystems arrive; nothing outside the stand-ins and the tests uses this.
#pragma once

#include <string>
#include <vector>

// Records the call; answers false when a test asked this name to fail.
bool StandInCall(const char* name);

std::vector<std::string>& StandInCalls();
int StandInCallCount(const std::string& call);  // how often exactly this call was recorded
void StandInFail(const char* name);  // the next and every later call of this name fails
void StandInReset();                 // forget calls and failures
