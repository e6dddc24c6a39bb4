// Stand-in, replaced by the Direct3D 9 driver (engine/d3d9/ over the platform's Direct3D 9 layer).
// The bodies of RwD3D9StandIn.h.
#include "engine/d3d9/RwD3D9StandIn.h"

#include <cstring>

#include "engine/core/RwError.h"
#include "engine/core/RwIm2D.h"
#include "engine/core/RwIm3D.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwResources.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwVector.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9Processor.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMaterial.h"
#include "engine/world/RpWorld.h"

namespace {

void* s_renderStates[rwD3D9RENDERSTATECOUNT];

}  // namespace

RwBool RwD3D9EngineRenderStateSet(RwInt32 state, void* value) {
    if (state < 0 || state >= rwD3D9RENDERSTATECOUNT) {
        return FALSE;
    }
    s_renderStates[state] = value;
    return TRUE;
}

RwBool RwD3D9EngineRenderStateGet(RwInt32 state, void* value) {
    if (state < 0 || state >= rwD3D9RENDERSTATECOUNT || value == nullptr) {
        return FALSE;
    }
    *static_cast<void**>(value) = s_renderStates[state];
    return TRUE;
}

RwBool RwD3D9Im2DRenderLine(void*, RwInt32, RwInt32, RwInt32) { return FALSE; }
RwBool RwD3D9Im2DRenderTriangle(void*, RwInt32, RwInt32, RwInt32, RwInt32) { return FALSE; }
// The primitive functions are in the images and textures section (they record what they draw).

// ---- Immediate-mode 3D ----
namespace {

constexpr size_t kIm3DIndexBufferBytes = 0x1FFFE;

RwD3D9StandInIm3DLog s_im3DLog;
const RwIm3DTransformPacket* s_currentBatch = nullptr;
void* s_im3DIndexBuffer = nullptr;

RwBool InstanceNodeBody(RwPipelineNode*, const RwPipelineNodeParam* params) {
    s_currentBatch = static_cast<const RwIm3DTransformPacket*>(params->dataParam);
    ++s_im3DLog.batches;
    return TRUE;
}

RwInt32 PrimitiveCount(RwInt32 primType, RwInt32 count) {
    switch (primType) {
        case rwPRIMTYPELINELIST: return count / 2;
        case rwPRIMTYPEPOLYLINE: return count > 0 ? count - 1 : 0;
        case rwPRIMTYPETRILIST: return count / 3;
        case rwPRIMTYPETRISTRIP:
        case rwPRIMTYPETRIFAN: return count > 1 ? count - 2 : 0;
        default: return count;
    }
}

RwBool SubmitNodeBody(RwPipelineNode*, const RwPipelineNodeParam* params) {
    const RwIm3DRenderPacket* draw = static_cast<const RwIm3DRenderPacket*>(params->dataParam);
    const RwIm3DTransformPacket* batch = s_currentBatch;
    if (batch != nullptr && draw != nullptr) {
        bool indexed = draw->indices != nullptr && draw->numIndices > 0;
        RwInt32 count = indexed ? draw->numIndices : batch->numVertices;
        RwD3D9StandInIm3DDraw record = {batch->numVertices, draw->primType, batch->flags, draw->numIndices,
                                        batch->numVertices == 0 ? 0 : PrimitiveCount(draw->primType, count),
                                        batch->vertices, draw->indices, batch->matrix};
        if (s_im3DLog.draws < rwD3D9STANDINIM3DDRAWS) {
            s_im3DLog.draw[s_im3DLog.draws] = record;
        }
    }
    ++s_im3DLog.draws;
    return TRUE;  // the device's own errors are not reported
}

RwNodeDefinition s_instanceNode = {"ImmInstance.csl", InstanceNodeBody, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 0, nullptr, 0, nullptr, 0, 0};
RwNodeDefinition s_submitNode = {"nodeD3D9SubmitNoLight.csl", SubmitNodeBody, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, 0, nullptr, 0, nullptr, 0, 0};

}  // namespace

RwNodeDefinition* RwIm3DInstanceNodeGet(void) { return &s_instanceNode; }

RwNodeDefinition* RwD3D9Im3DSubmitNodeGet(void) { return &s_submitNode; }

RwBool RwD3D9Im3DCreateResources(void) {
    RwD3D9Im3DReleaseResources();
    s_im3DIndexBuffer = RwMalloc(kIm3DIndexBufferBytes, rwMEMHINTDUR_GLOBAL | rwID_DEVICEMODULE);
    if (s_im3DIndexBuffer == nullptr) {
        return FALSE;
    }
    ++s_im3DLog.resourcesCreated;
    s_im3DLog.resourcesLive = TRUE;
    return TRUE;
}

void RwD3D9Im3DReleaseResources(void) {
    if (s_im3DIndexBuffer != nullptr) {
        RwFree(s_im3DIndexBuffer);
        s_im3DIndexBuffer = nullptr;
        ++s_im3DLog.resourcesReleased;
    }
    s_im3DLog.resourcesLive = FALSE;
    s_currentBatch = nullptr;
}

RwD3D9StandInIm3DLog* RwD3D9StandInGetIm3DLog(void) { return &s_im3DLog; }

void RwD3D9StandInResetIm3DLog(void) {
    RwBool live = s_im3DLog.resourcesLive;
    s_im3DLog = RwD3D9StandInIm3DLog{};
    s_im3DLog.resourcesLive = live;
}
// ---- end of immediate-mode 3D ----


// ---- Immediate-mode 2D ----
namespace {

RwD3D9StandInIm2DLog s_im2DLog;

void RecordIm2D(RwInt32 primType, const void* vertices, RwInt32 numVertices) {
    ++s_im2DLog.primitives;
    s_im2DLog.lastType = primType;
    s_im2DLog.lastCount = numVertices;
    s_im2DLog.lastTexture = s_renderStates[1];
    const RwInt32 kept = numVertices < rwD3D9STANDINIM2DVERTICES ? numVertices : rwD3D9STANDINIM2DVERTICES;
    if (vertices != nullptr && kept > 0) {
        std::memcpy(s_im2DLog.lastVertices, vertices, static_cast<size_t>(kept) * sizeof(RwIm2DVertex));
    }
}

}  // namespace

RwD3D9StandInIm2DLog* RwD3D9StandInGetIm2DLog(void) { return &s_im2DLog; }

void RwD3D9StandInResetIm2DLog(void) { s_im2DLog = RwD3D9StandInIm2DLog{}; }

const RwIm2DVertex* RwD3D9StandInIm2DVertex(RwInt32 i) {
    return reinterpret_cast<const RwIm2DVertex*>(s_im2DLog.lastVertices) + i;
}

RwBool RwD3D9Im2DRenderPrimitive(RwInt32 primType, void* vertices, RwInt32 numVertices) {
    RecordIm2D(primType, vertices, numVertices);
    return TRUE;
}

RwBool RwD3D9Im2DRenderIndexedPrimitive(RwInt32 primType, void* vertices, RwInt32 numVertices, RwUInt16*, RwInt32) {
    RecordIm2D(primType, vertices, numVertices);
    return TRUE;
}
// ---- end of immediate-mode 2D ----

// ---- World library ----
namespace {

struct D3D9WorldModule {
    RwPipeline* atomicPipeline;
    RwPipeline* sectorPipeline;
};
D3D9WorldModule s_worldPipelines = {nullptr, nullptr};
RwD3D9StandInRenderLog s_renderLog;

// Logs the object a default pipeline ran on and marks its resource entry used.
void Record(RwInt32* count, void** log, void* object, RwResEntry* repEntry) {
    if (*count < rwD3D9STANDINRENDERED) log[*count] = object;
    ++*count;
    if (repEntry != nullptr) RwResourcesUseResEntry(repEntry);
}

RwBool RecordAtomic(RwPipelineNode*, const RwPipelineNodeParam* params) {
    RpAtomic* atomic = static_cast<RpAtomic*>(params->dataParam);
    Record(&s_renderLog.atomics, s_renderLog.atomic, atomic, atomic->repEntry);
    return TRUE;
}

RwBool RecordSector(RwPipelineNode*, const RwPipelineNodeParam* params) {
    RpWorldSector* sector = static_cast<RpWorldSector*>(params->dataParam);
    Record(&s_renderLog.sectors, s_renderLog.sector, sector, sector->repEntry);
    return TRUE;
}

RwNodeDefinition s_atomicNode = {"nodeD3D9AtomicAllInOne.csl", RecordAtomic, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, 0, nullptr, 0, nullptr, 0, 0};
RwNodeDefinition s_sectorNode = {"nodeD3D9WorldSectorAllInOne.csl", RecordSector, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, 0, nullptr, 0, nullptr, 0, 0};

RwPipeline* OneNodePipeline(RwNodeDefinition* node) {
    RwPipeline* pipeline = RwPipelineCreate();
    if (pipeline == nullptr) return nullptr;
    if (RwPipelineLock(pipeline) == nullptr || RwPipelineAddFragment(pipeline, nullptr, node, nullptr) == nullptr ||
        RwPipelineUnlock(pipeline) == nullptr) {
        RwPipelineDestroy(pipeline);
        return nullptr;
    }
    return pipeline;
}

// The extra-flags word starts clear: nothing beyond the object's own flags.
void* ClearExtraFlags(void* object, RwInt32 offset, RwInt32) {
    *reinterpret_cast<RwUInt32*>(static_cast<RwUInt8*>(object) + offset) = 0;
    return object;
}

RwStream* WriteRights(RwStream* stream, const RwPipeline* pipeline) {
    const RwInt32 words[2] = {pipeline != nullptr ? static_cast<RwInt32>(pipeline->pluginId) : 0,
                              pipeline != nullptr ? static_cast<RwInt32>(pipeline->pluginData) : 0};
    return RwStreamWriteInt32(stream, words, sizeof(words));
}

}  // namespace

RwBool RwD3D9WorldLibraryAttach(void) {
    const bool light = RpLightRegisterPlugin(static_cast<RwInt32>(sizeof(RwUInt32)), rwID_D3D9LIGHTEXTENSION, nullptr,
                                             nullptr, nullptr) >= 0;
    const bool geometry = RpGeometryRegisterPlugin(static_cast<RwInt32>(sizeof(RwUInt32)), rwID_D3D9EXTRAFLAGS,
                                                   ClearExtraFlags, nullptr, nullptr) >= 0;
    const bool sector = RpWorldSectorRegisterPlugin(static_cast<RwInt32>(sizeof(RwUInt32)), rwID_D3D9EXTRAFLAGS,
                                                    nullptr, nullptr, nullptr) >= 0;
    return light && geometry && sector ? TRUE : FALSE;
}

void* RwD3D9WorldModuleOpen(void* instance, RwInt32, RwInt32) { return instance; }
void* RwD3D9WorldModuleClose(void* instance, RwInt32, RwInt32) { return instance; }

RwBool RwD3D9DefaultPipelinesCreate(void) {
    s_worldPipelines = {nullptr, nullptr};
    s_worldPipelines.atomicPipeline = OneNodePipeline(&s_atomicNode);
    if (s_worldPipelines.atomicPipeline != nullptr) s_worldPipelines.sectorPipeline = OneNodePipeline(&s_sectorNode);
    if (s_worldPipelines.sectorPipeline == nullptr) {
        RwD3D9DefaultPipelinesDestroy();
        return FALSE;
    }
    return TRUE;
}

void RwD3D9DefaultPipelinesDestroy(void) {
    if (s_worldPipelines.atomicPipeline != nullptr) RwPipelineDestroy(s_worldPipelines.atomicPipeline);
    if (s_worldPipelines.sectorPipeline != nullptr) RwPipelineDestroy(s_worldPipelines.sectorPipeline);
    s_worldPipelines = {nullptr, nullptr};
}

RwPipeline* RwD3D9GetDefaultAtomicPipeline(void) { return s_worldPipelines.atomicPipeline; }
RwPipeline* RwD3D9GetDefaultWorldSectorPipeline(void) { return s_worldPipelines.sectorPipeline; }

RwBool RwD3D9NativeGeometryRead(RwStream*, RpGeometry*) {
    RwErrorSetCommon(E_RW_READ);  // no native form exists on this device
    return FALSE;
}
RwBool RwD3D9NativeGeometryWrite(RwStream*, const RpGeometry*) { return TRUE; }
RwInt32 RwD3D9NativeGeometryGetSize(const RpGeometry*) { return 0; }
RwBool RwD3D9NativeWorldSectorRead(RwStream*, RpWorldSector*) {
    RwErrorSetCommon(E_RW_READ);
    return FALSE;
}
RwBool RwD3D9NativeWorldSectorWrite(RwStream*, const RpWorldSector*) { return TRUE; }
RwInt32 RwD3D9NativeWorldSectorGetSize(const RpWorldSector*) { return 0; }

RwStream* RwD3D9AtomicRightsWrite(RwStream* stream, RwInt32, const void* atomic, RwInt32, RwInt32) {
    return WriteRights(stream, static_cast<const RpAtomic*>(atomic)->pipeline);
}
RwStream* RwD3D9WorldRightsWrite(RwStream* stream, RwInt32, const void* world, RwInt32, RwInt32) {
    return WriteRights(stream, static_cast<const RpWorld*>(world)->pipeline);
}
RwStream* RwD3D9MaterialRightsWrite(RwStream* stream, RwInt32, const void* material, RwInt32, RwInt32) {
    return WriteRights(stream, static_cast<const RpMaterial*>(material)->pipeline);
}
RwStream* RwD3D9WorldSectorRightsWrite(RwStream* stream, RwInt32, const void* sector, RwInt32, RwInt32) {
    return WriteRights(stream, static_cast<const RpWorldSector*>(sector)->pipeline);
}
RwInt32 RwD3D9WorldSectorRightsSize(const void* sector, RwInt32, RwInt32) {
    const RwPipeline* pipeline = static_cast<const RpWorldSector*>(sector)->pipeline;
    return pipeline != nullptr && pipeline->pluginId != 0 ? 8 : 0;
}

RwD3D9StandInRenderLog* RwD3D9StandInGetRenderLog(void) { return &s_renderLog; }
void RwD3D9StandInResetRenderLog(void) { s_renderLog = RwD3D9StandInRenderLog{}; }
RwInt32 RwD3D9StandInTimesRendered(const void* atomic) {
    RwInt32 times = 0;
    const RwInt32 n = s_renderLog.atomics < rwD3D9STANDINRENDERED ? s_renderLog.atomics : rwD3D9STANDINRENDERED;
    for (RwInt32 i = 0; i < n; ++i) times += s_renderLog.atomic[i] == atomic ? 1 : 0;
    return times;
}
// ---- end of world library ----

// ---- Device hooks ----
namespace {

RwD3D9StandInHookLog s_hookLog;
const char* s_failingHook = nullptr;

// Logs the step; false when a test made it fail.
bool Hook(const char* name) {
    if (s_hookLog.count < rwD3D9STANDINHOOKS) s_hookLog.name[s_hookLog.count] = name;
    ++s_hookLog.count;
    return s_failingHook == nullptr || std::strcmp(s_failingHook, name) != 0;
}

}  // namespace

RwD3D9StandInHookLog* RwD3D9StandInGetHookLog(void) { return &s_hookLog; }
void RwD3D9StandInResetHookLog(void) { s_hookLog = RwD3D9StandInHookLog{}; }

void RwD3D9Im2DOpen(void) { Hook("Im2D open"); }
void RwD3D9Im2DClose(void) { Hook("Im2D close"); }
void RwD3D9RenderStateSetDefaults(void) {
    std::memset(s_renderStates, 0, sizeof(s_renderStates));
    Hook("render-state defaults");
}
void RwD3D9VertexBuffersOpen(void) { Hook("vertex buffers open"); }
void RwD3D9VertexBuffersClose(void) { Hook("vertex buffers close"); }
void RwD3D9DynamicVertexBufferRelease(void) { Hook("dynamic buffers release"); }
RwBool RwD3D9DynamicVertexBufferRestore(void) { return Hook("dynamic buffers restore"); }
void RwD3D9DynamicVertexBufferNextFrame(void) { Hook("dynamic buffers next frame"); }
RwBool RwD3D9RenderStateRestore(void) { return Hook("render states restore"); }
void RwD3D9ViewProjectionDrop(void) { Hook("view-projection drop"); }
void RwD3D9StandInFailHook(const char* name) { s_failingHook = name; }
void RwD3D9SetRenderState(RwUInt32 state, RwUInt32 value) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device != nullptr) device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}
// ---- end of device hooks ----
