// Stand-ins for the engine until its modules arrive: empty objects that succeed, each call
// recorded (app/standin/StandInLog.h). The file functions are real, over the kernel's files.
#include "app/standin/EngineStandIns.h"

#include "app/standin/StandInLog.h"

#include <cstring>

struct RwRaster {
    RwRGBA foreground;
    RwRGBA background;
};
struct RpWorld {
    RwBBox box;
    int32_t lightCount;
};
struct RpLight {
    int32_t    type;
    uint32_t   flags;
    RwRGBAReal colour;
    RwFrame*   frame;
    RpWorld*   world;
};

RpWorld* RpWorldCreate(RwBBox* boundingBox) {
    return StandInCall("RpWorldCreate") ? new RpWorld{*boundingBox, 0} : nullptr;
}
int32_t RpWorldDestroy(RpWorld* world) {
    StandInCall("RpWorldDestroy");
    delete world;
    return 1;
}
RpWorld* RpWorldAddLight(RpWorld* world, RpLight* light) {
    StandInCall("RpWorldAddLight");
    light->world = world;
    world->lightCount += 1;
    return world;
}
RpWorld* RpWorldRemoveLight(RpWorld* world, RpLight* light) {
    StandInCall("RpWorldRemoveLight");
    if (light->world == world) {
        light->world = nullptr;
        world->lightCount -= 1;
    }
    return world;
}
RpWorld* RpWorldRender(RpWorld* world) {
    StandInCall("RpWorldRender");
    return world;
}
RwCamera* RpWorldForAllClumpsInCameraFrustum(RwCamera* camera, void* data) {
    (void)data;
    StandInCall("RpWorldForAllClumpsInCameraFrustum");
    return camera;
}

RpLight* RpLightCreate(int32_t type) {
    if (!StandInCall("RpLightCreate")) {
        return nullptr;
    }
    return new RpLight{type, 0, {1.0f, 1.0f, 1.0f, 1.0f}, nullptr, nullptr};
}
int32_t RpLightDestroy(RpLight* light) {
    StandInCall("RpLightDestroy");
    delete light;
    return 1;
}
RpLight* RpLightSetFlags(RpLight* light, uint32_t flags) {
    light->flags = flags;
    return light;
}
RpLight* RpLightSetColor(RpLight* light, const RwRGBAReal* colour) {
    light->colour = *colour;
    return light;
}
RpLight* RpLightSetFrame(RpLight* light, RwFrame* frame) {
    light->frame = frame;
    return light;
}
RwFrame* RpLightGetFrame(const RpLight* light) { return light->frame; }

RtCharset* RtCharsetCreate(const RwRGBA* foreground, const RwRGBA* background) {
    return StandInCall("RtCharsetCreate") ? new RwRaster{*foreground, *background} : nullptr;
}
int32_t RtCharsetDestroy(RtCharset* charset) {
    StandInCall("RtCharsetDestroy");
    delete charset;
    return 1;
}

RwCamera* Rt2dDeviceBindCamera(RwCamera* camera) {
    StandInCall("Rt2dDeviceBindCamera");
    return camera;
}
int32_t Rt2dMatrixStackPush(void) { return StandInCall("Rt2dMatrixStackPush") ? 1 : 0; }
int32_t Rt2dMatrixStackPop(void) { return StandInCall("Rt2dMatrixStackPop") ? 1 : 0; }

int32_t RpWorldPluginAttach(void) { return StandInCall("RpWorldPluginAttach") ? 1 : 0; }
int32_t RpSkinPluginAttach(void) { return StandInCall("RpSkinPluginAttach") ? 1 : 0; }
int32_t RtAnimPluginAttach(void) { return StandInCall("RtAnimPluginAttach") ? 1 : 0; }
int32_t RpHAnimPluginAttach(void) { return StandInCall("RpHAnimPluginAttach") ? 1 : 0; }
int32_t RpDMorphPluginAttach(void) { return StandInCall("RpDMorphPluginAttach") ? 1 : 0; }
int32_t RpPTankPluginAttach(void) { return StandInCall("RpPTankPluginAttach") ? 1 : 0; }
int32_t RpPrtStdPluginAttach(void) { return StandInCall("RpPrtStdPluginAttach") ? 1 : 0; }
int32_t RpRandomPluginAttach(void) { return StandInCall("RpRandomPluginAttach") ? 1 : 0; }
int32_t RpCollisionPluginAttach(void) { return StandInCall("RpCollisionPluginAttach") ? 1 : 0; }
int32_t RpUserDataPluginAttach(void) { return StandInCall("RpUserDataPluginAttach") ? 1 : 0; }
