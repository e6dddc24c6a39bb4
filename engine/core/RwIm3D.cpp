/*
 * Keeps the immediate mode's state in a block of the engine instance, found through the offset
 * recorded when the module opens. Opening builds a one-node transform pipeline, one render
 * pipeline shared by five primitive types, and the driver's resources. Any failure tears all of
 * them down and leaves the offset at -1. RwIm3DTransform fills the batch packet and runs the
 * current transform pipeline. Each RwIm3DRenderIndexedPrimitive then checks its indices against
 * that batch and runs its type's render pipeline on a draw packet, and RwIm3DEnd clears both
 * packets. The access functions swap pipelines, and null restores a default.
 */
#include "engine/core/RwIm3D.h"

#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwPipeline.h"
#include "engine/d3d9/RwD3D9Im3D.h"

namespace {

// Written into each pipeline that OneNodePipeline builds.
constexpr RwUInt32 kIm3DPluginId = 1;  // the owner word of the immediate mode's own pipelines
constexpr RwUInt32 kVertexStride = sizeof(RwIm3DVertex);

// Render pipeline slots are indexed by primitive type - 1.
struct Im3DGlobals {
    RwPipeline* currentTransform;
    RwPipeline* currentRender[rwIM3DNUMPRIMTYPES];
    RwPipeline* defaultTransform;
    RwPipeline* defaultRender[rwIM3DNUMPRIMTYPES];
    void* reserved;
    RwIm3DTransformPacket batch;
    RwIm3DRenderPacket draw;
};
// The header's size counts 15 pointers (two transform slots, two sets of six render slots and the
// reserved word) plus the two packets; padding that made the struct larger than that would be
// caught here at compile time.
static_assert(sizeof(Im3DGlobals) <= static_cast<size_t>(rwIM3DMODULEGLOBALSSIZE),
              "the engine reserves the immediate-mode globals by this size");

// -1 while the module is closed. Globals then returns null, and every public entry point fails
// through OpenGlobals with E_RW_BADENGINESTATE.
RwInt32 s_im3DOffset = -1;

Im3DGlobals* Globals() {
    if (s_im3DOffset < 0) {
        return nullptr;
    }
    // Addresses the block inside the current engine instance, not the instance pointer that was
    // passed to open.
    return reinterpret_cast<Im3DGlobals*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_im3DOffset);
}

Im3DGlobals* OpenGlobals() {
    Im3DGlobals* g = Globals();
    if (g == nullptr) {
        RwErrorSetCommon(E_RW_BADENGINESTATE);
    }
    return g;
}

// A pipeline of one driver node, owned by the immediate mode.
RwPipeline* OneNodePipeline(RwNodeDefinition* node) {
    RwPipeline* pipeline = RwPipelineCreate();
    if (pipeline == nullptr) {
        return nullptr;
    }
    pipeline->pluginId = kIm3DPluginId;
    // Any failing step destroys the half-built pipeline, so the caller gets either a complete
    // one-node pipeline or null.
    if (RwPipelineLock(pipeline) == nullptr || RwPipelineAddFragment(pipeline, nullptr, node, nullptr) == nullptr ||
        RwPipelineUnlock(pipeline) == nullptr) {
        RwPipelineDestroy(pipeline);
        return nullptr;
    }
    return pipeline;
}

// The primitive types that get the default render pipeline, in the order they are given it.
const RwInt32 kDefaultRenderTypes[] = {rwPRIMTYPETRILIST, rwPRIMTYPETRIFAN, rwPRIMTYPETRISTRIP, rwPRIMTYPELINELIST,
                                       rwPRIMTYPEPOLYLINE};

void DestroyPipelines(Im3DGlobals* g) {
    // The five default render slots share one pipeline, so it is destroyed only once, through the
    // tri-list slot; the point-list slot never holds a default.
    RwPipeline* render = g->defaultRender[rwPRIMTYPETRILIST - 1];
    if (render != nullptr) {
        RwPipelineDestroy(render);
    }
    if (g->defaultTransform != nullptr) {
        RwPipelineDestroy(g->defaultTransform);
    }
    // Current slots are cleared as well, so pipelines set by callers are dropped here but not
    // destroyed.
    g->currentTransform = g->defaultTransform = nullptr;
    for (RwInt32 i = 0; i < rwIM3DNUMPRIMTYPES; ++i) {
        g->currentRender[i] = g->defaultRender[i] = nullptr;
    }
}

// Primitive types run from 1 to 6, and slot index = type - 1.
bool ValidPrimType(RwInt32 primType) { return primType >= 1 && primType <= rwIM3DNUMPRIMTYPES; }

}  // namespace

void* RwIm3DModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    Im3DGlobals* g = reinterpret_cast<Im3DGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    std::memset(g, 0, sizeof(*g));
    s_im3DOffset = offset;
    g->defaultTransform = OneNodePipeline(RwIm3DInstanceNodeGet());
    g->currentTransform = g->defaultTransform;
    // The render pipeline is attempted only if the transform pipeline was built; either failure
    // reaches the cleanup below.
    RwPipeline* render = g->defaultTransform != nullptr ? OneNodePipeline(RwD3D9Im3DSubmitNodeGet()) : nullptr;
    if (render != nullptr) {
        for (RwInt32 type : kDefaultRenderTypes) {
            g->defaultRender[type - 1] = g->currentRender[type - 1] = render;
        }
    }
    // Driver resources are created only once both pipelines exist, and if they fail the pipelines
    // are destroyed too.
    if (render == nullptr || !RwD3D9Im3DCreateResources()) {
        RwErrorSetCommon(E_RW_DEFAULTPIPELINECREATION);
        DestroyPipelines(g);
        // Resetting the offset makes later calls fail with E_RW_BADENGINESTATE instead of using
        // the torn-down block.
        s_im3DOffset = -1;
        return nullptr;
    }
    return instance;
}

void* RwIm3DModuleClose(void* instance, RwInt32 offset, RwInt32) {
    Im3DGlobals* g = reinterpret_cast<Im3DGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    // Driver resources are released before the pipelines, the reverse of the order used at open.
    RwD3D9Im3DReleaseResources();
    DestroyPipelines(g);
    s_im3DOffset = -1;
    return instance;
}

void* RwIm3DTransform(void* vertices, RwInt32 numVertices, RwMatrix* matrix, RwUInt32 flags) {
    Im3DGlobals* g = OpenGlobals();
    if (g == nullptr) {
        return nullptr;
    }
    // The batch keeps its count in 16 bits: 65536 vertices would become 0.
    if (numVertices > rwIM3DMAXVERTICES) {
        RwErrorSetCore(E_RW_IM3DTOOMANYVERTICES);
        return nullptr;
    }
    if (numVertices < 0) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    if (vertices == nullptr) {
        RwErrorSetCommon(E_RW_NULLP);
        return nullptr;
    }
    // XYZ and RGBA are forced on whatever flags the caller passes, and the stride is always the
    // 36-byte vertex size.
    g->batch = {static_cast<RwUInt16>(numVertices), vertices, kVertexStride,
                flags | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA, matrix};
    if (RwPipelineExecute(g->currentTransform, &g->batch, TRUE) == nullptr) {
        g->batch = RwIm3DTransformPacket{};  // nothing half-open to draw from
        return nullptr;
    }
    return vertices;
}

RwBool RwIm3DRenderIndexedPrimitive(RwInt32 primType, RwUInt16* indices, RwInt32 numIndices) {
    Im3DGlobals* g = OpenGlobals();
    if (g == nullptr) {
        return FALSE;
    }
    // A null vertex pointer means no batch is open. Transform sets it only after all its checks
    // pass, and End or a failed transform clears it.
    if (g->batch.vertices == nullptr) {
        RwErrorSetCore(E_RW_IM3DNOTACTIVE);
        return FALSE;
    }
    // Out-of-range types and types whose slot is null (point list by default) both report
    // E_RW_IM3DINVALIDPRIMTYPE.
    RwPipeline* pipeline = ValidPrimType(primType) ? g->currentRender[primType - 1] : nullptr;
    if (pipeline == nullptr) {
        RwErrorSetCore(E_RW_IM3DINVALIDPRIMTYPE);
        return FALSE;
    }
    if (numIndices < 0 || (indices == nullptr && numIndices > 0)) {
        RwErrorSetCommon(numIndices < 0 ? E_RW_BADPARAM : E_RW_NULLP);
        return FALSE;
    }
    // List types drop a trailing partial primitive: 7 tri-list indices become 6, and 5 line-list
    // indices become 4. Strips, fans and polylines keep their count.
    if (primType == rwPRIMTYPELINELIST) {
        numIndices -= numIndices % 2;
    } else if (primType == rwPRIMTYPETRILIST) {
        numIndices -= numIndices % 3;
    }
    // The driver reads the vertices the indices name.
    for (RwInt32 i = 0; i < numIndices; ++i) {
        // Runs after trimming, so an index in a dropped tail is never checked. With 4 vertices, an
        // index of 4 fails.
        if (indices[i] >= g->batch.numVertices) {
            RwErrorSetCommon(E_RW_BADPARAM);
            return FALSE;
        }
    }
    // Too few indices for one primitive draw nothing; the driver would take an index-less
    // draw for one of the whole batch.
    if (numIndices == 0) {
        return TRUE;
    }
    // The draw packet is kept in the globals and overwritten by each draw.
    g->draw = {pipeline, primType, indices, numIndices};
    return RwPipelineExecute(pipeline, &g->draw, FALSE) != nullptr ? TRUE : FALSE;
}

RwBool RwIm3DEnd(void) {
    Im3DGlobals* g = OpenGlobals();
    // With no open batch this returns FALSE without recording an error; a closed module records
    // E_RW_BADENGINESTATE first.
    if (g == nullptr || g->batch.vertices == nullptr) {
        return FALSE;
    }
    g->batch = RwIm3DTransformPacket{};
    g->draw = RwIm3DRenderPacket{};
    return TRUE;
}

RwPipeline* RwIm3DTransformPipelineAccess(RwPipeline* pipeline) {
    Im3DGlobals* g = OpenGlobals();
    if (g == nullptr) {
        return nullptr;
    }
    // Passing null restores the default. The pipeline being replaced is not destroyed.
    g->currentTransform = pipeline != nullptr ? pipeline : g->defaultTransform;
    return g->currentTransform;
}

RwPipeline* RwIm3DRenderPipelineAccess(RwPipeline* pipeline, RwInt32 primType) {
    Im3DGlobals* g = OpenGlobals();
    if (g == nullptr) {
        return nullptr;
    }
    if (!ValidPrimType(primType)) {
        RwErrorSetCore(E_RW_IM3DINVALIDPRIMTYPE);
        return nullptr;
    }
    RwPipeline*& current = g->currentRender[primType - 1];
    // For point list the default is null, so passing null leaves that type refusing draws until a
    // pipeline is set.
    current = pipeline != nullptr ? pipeline : g->defaultRender[primType - 1];
    return current;
}
