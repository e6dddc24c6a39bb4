/*
 * Passes immediate 2D drawing and render-state calls to the driver functions in the engine's open
 * device record. Each call returns FALSE, without calling anything, when the driver left that
 * function null.
 */
#include "engine/core/RwIm2D.h"

#include "engine/core/RwEngine.h"

RwBool RwIm2DRenderPrimitive(RwInt32 primType, RwIm2DVertex* vertices, RwInt32 numVertices) {
    RwIm2DRenderPrimitiveFunction render = RwEngineInstance->dOpenDevice.fpIm2DRenderPrimitive;
    return render != nullptr ? render(primType, vertices, numVertices) : FALSE;
}

RwBool RwRenderStateSet(RwInt32 state, void* value) {
    RwRenderStateSetFunction set = RwEngineInstance->dOpenDevice.fpRenderStateSet;
    return set != nullptr ? set(state, value) : FALSE;
}

RwBool RwRenderStateGet(RwInt32 state, void* value) {
    RwRenderStateGetFunction get = RwEngineInstance->dOpenDevice.fpRenderStateGet;
    return get != nullptr ? get(state, value) : FALSE;
}
