// The stand-in's skin pipeline and the extra-flags word of geometries (see RwD3D9StandIn.h).
#include <algorithm>
#include <cstring>

#include "engine/core/RwError.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwResources.h"
#include "engine/d3d9/RwD3D9StandIn.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpSkin.h"

namespace {

// Null until RpSkinPipelineCreate builds a pipeline and again after RpSkinPipelinesDestroy;
// RpSkinAtomicSetPipeline hands out whatever it holds, null included.
RwPipeline* s_skinPipeline = nullptr;
// Starts zeroed as a namespace-scope object; RwD3D9StandInResetSkinLog zeroes it again.
RwD3D9StandInSkinLog s_skinLog;

// The node body runs once for each atomic drawn through the pipeline, with the atomic passed as
// the data parameter.
RwBool RecordSkinnedAtomic(RwPipelineNode*, const RwPipelineNodeParam* params) {
    RpAtomic* atomic = static_cast<RpAtomic*>(params->dataParam);
    if (atomic->repEntry != nullptr) RwResourcesUseResEntry(atomic->repEntry);
    // Only the first rwD3D9STANDINSKINDRAWS (8) draws get a slot; later draws are only counted, so
    // draws can exceed 8.
    if (s_skinLog.draws < rwD3D9STANDINSKINDRAWS) {
        RwD3D9StandInSkinDraw& draw = s_skinLog.draw[s_skinLog.draws];
        RpHAnimHierarchy* hierarchy = RpSkinAtomicGetHAnimHierarchy(atomic);
        draw.atomic = atomic;
        draw.hierarchy = hierarchy;
        draw.skin = atomic->geometry != nullptr ? RpSkinGeometryGetSkin(atomic->geometry) : nullptr;
        draw.hierarchyFlags = hierarchy != nullptr ? hierarchy->flags : 0;
        draw.numMatrices = 0;
        if (hierarchy != nullptr && hierarchy->pMatrixArray != nullptr) {
            // Clamped to the array size: a 70-node hierarchy copies its first 64 matrices.
            draw.numMatrices = std::min<RwInt32>(hierarchy->numNodes, rwD3D9STANDINSKINBONES);
            std::memcpy(draw.matrices, hierarchy->pMatrixArray, sizeof(RwMatrix) * static_cast<size_t>(draw.numMatrices));
        }
    }
    // Counted whether or not a slot was filled.
    ++s_skinLog.draws;
    return TRUE;
}

// Only the body function is set; the node has no init or term callbacks.
RwNodeDefinition s_skinNode = {"nodeD3D9SkinAtomicAllInOne.csl", RecordSkinnedAtomic, nullptr, nullptr, nullptr,
                               nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0};

}  // namespace

RwBool RpSkinPipelineCreate(RwUInt32 variantMask) {
    // Only bit 0 of the mask asks for a pipeline; any other mask returns TRUE and builds nothing.
    if ((variantMask & 1) == 0) return TRUE;
    RwPipeline* pipeline = RwPipelineCreate();
    if (pipeline == nullptr) return FALSE;
    // Any failed step destroys the half-built pipeline and leaves s_skinPipeline as it was.
    if (RwPipelineLock(pipeline) == nullptr || RwPipelineAddFragment(pipeline, nullptr, &s_skinNode, nullptr) == nullptr ||
        RwPipelineUnlock(pipeline) == nullptr) {
        RwPipelineDestroy(pipeline);
        return FALSE;
    }
    // The tag reads as plug-in id 0x116 with data 1.
    pipeline->pluginId = rwID_SKINPLUGIN;
    pipeline->pluginData = 1;
    s_skinPipeline = pipeline;
    return TRUE;
}

void RpSkinPipelinesDestroy(void) {
    // Cleared afterwards, so a second call does nothing.
    if (s_skinPipeline != nullptr) RwPipelineDestroy(s_skinPipeline);
    s_skinPipeline = nullptr;
}

RwPipeline* RpSkinGetPipeline(void) { return s_skinPipeline; }

void RpSkinAtomicSetPipeline(RpAtomic* atomic, RwUInt32 variant) {
    atomic->pipeline = s_skinPipeline;  // every variant draws with the one pipeline
    s_skinLog.lastVariant = variant;
    ++s_skinLog.pipelinesSet;
}

RwBool RpSkinPlatformDataRead(RwStream*, RpGeometry*) {
    RwErrorSetCommon(E_RW_READ);  // no native skin form exists on this device
    return FALSE;
}

RwStream* RpSkinPlatformDataWrite(RwStream*, const RpGeometry*) { return nullptr; }


RwD3D9StandInSkinLog* RwD3D9StandInGetSkinLog(void) { return &s_skinLog; }
// Clears the counters and every slot, so the next draw fills slot 0.
void RwD3D9StandInResetSkinLog(void) { std::memset(&s_skinLog, 0, sizeof(s_skinLog)); }
