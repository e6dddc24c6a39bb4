// Stand-in, replaced by the engine's 2D toolkit and plug-ins.
// Each call succeeds and is recorded (app/standin/StandInLog.h).
#include "app/standin/EngineStandIns.h"

#include "app/standin/StandInLog.h"

#include <cstring>

RwCamera* Rt2dDeviceBindCamera(RwCamera* camera) {
    StandInCall("Rt2dDeviceBindCamera");
    return camera;
}
int32_t Rt2dMatrixStackPush(void) { return StandInCall("Rt2dMatrixStackPush") ? 1 : 0; }
int32_t Rt2dMatrixStackPop(void) { return StandInCall("Rt2dMatrixStackPop") ? 1 : 0; }

