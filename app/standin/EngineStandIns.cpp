// Stand-in, replaced by the engine's plug-ins.
// Each call succeeds and is recorded (app/standin/StandInLog.h).
#include "app/standin/EngineStandIns.h"

#include "app/standin/StandInLog.h"

#include <cstring>

int32_t RpPTankPluginAttach(void) { return StandInCall("RpPTankPluginAttach") ? 1 : 0; }
int32_t RpPrtStdPluginAttach(void) { return StandInCall("RpPrtStdPluginAttach") ? 1 : 0; }
int32_t RpRandomPluginAttach(void) { return StandInCall("RpRandomPluginAttach") ? 1 : 0; }
int32_t RpCollisionPluginAttach(void) { return StandInCall("RpCollisionPluginAttach") ? 1 : 0; }
int32_t RpUserDataPluginAttach(void) { return StandInCall("RpUserDataPluginAttach") ? 1 : 0; }
