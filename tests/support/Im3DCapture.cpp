/*
 * Records what immediate-mode 3D rendering sends instead of drawing it. A live Im3DCapture is the
 * single global target, so only one may exist at a time. Its transform pipeline copies each vertex
 * batch with its matrix and flags, and its render pipelines attach each indexed draw to the last
 * batch. The device's render-state setter is swapped for one that logs each change. The destructor
 * clears the pipeline hooks and restores the previous setter, and SameIm3DBatches compares two
 * captures exactly.
 */
#include "tests/support/Im3DCapture.h"

#include "engine/core/RwEngine.h"
#include "engine/core/RwPipeline.h"

#include <cstring>

namespace test {

namespace {

Im3DCapture* g_capture = nullptr;
RwRenderStateSetFunction g_previousSet = nullptr;

RwBool CaptureTransform(RwPipelineNode*, const RwPipelineNodeParam* params) {
    auto* packet = static_cast<RwIm3DTransformPacket*>(params->dataParam);
    Im3DBatch batch;
    auto* first = static_cast<const RwIm3DVertex*>(packet->vertices);
    batch.vertices.assign(first, first + packet->numVertices);
    batch.hasMatrix = packet->matrix != nullptr;
    if (batch.hasMatrix) {
        batch.matrix = *packet->matrix;
    } else {
        RwMatrixSetIdentity(&batch.matrix);
    }
    batch.flags = packet->flags;
    g_capture->batches.push_back(batch);
    return TRUE;
}

// A render packet that arrives before any transform batch fails, because there is no batch to
// attach its indices to.
RwBool CaptureRender(RwPipelineNode*, const RwPipelineNodeParam* params) {
    auto* packet = static_cast<RwIm3DRenderPacket*>(params->dataParam);
    if (g_capture->batches.empty()) {
        return FALSE;
    }
    g_capture->batches.back().draws.push_back(
        {packet->primType, std::vector<RwUInt16>(packet->indices, packet->indices + packet->numIndices)});
    return TRUE;
}

// States are recorded but not passed on to the previous setter, so the device sees none of them
// during a capture.
RwBool CaptureState(RwInt32 state, void* value) {
    g_capture->renderStates.emplace_back(state, value);
    return TRUE;
}

RwNodeDefinition g_transformNode = {"captureTransform.csl", CaptureTransform, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, 0, nullptr, 0, nullptr, 0, 0};
RwNodeDefinition g_renderNode = {"captureRender.csl", CaptureRender, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, 0, nullptr, 0, nullptr, 0, 0};

// If locking, adding the fragment or unlocking fails, the half-built pipeline is destroyed and
// null is returned.
RwPipeline* MakePipeline(RwNodeDefinition* node) {
    RwPipeline* pipeline = RwPipelineCreate();
    if (pipeline == nullptr) {
        return nullptr;
    }
    if (!RwPipelineLock(pipeline) || !RwPipelineAddFragment(pipeline, nullptr, node, nullptr) ||
        !RwPipelineUnlock(pipeline)) {
        RwPipelineDestroy(pipeline);
        return nullptr;
    }
    return pipeline;
}

}  // namespace

Im3DCapture::Im3DCapture() {
    g_capture = this;
    m_transform = MakePipeline(&g_transformNode);
    m_render = MakePipeline(&g_renderNode);
    // If either pipeline could not be made, nothing is hooked; the destructor checks the same pair
    // before unhooking.
    if (m_transform == nullptr || m_render == nullptr) {
        return;
    }
    RwIm3DTransformPipelineAccess(m_transform);
    // The render pipeline is set for each primitive type from 1 to rwIM3DNUMPRIMTYPES, so indexed
    // draws of those types reach CaptureRender.
    for (RwInt32 type = 1; type <= rwIM3DNUMPRIMTYPES; ++type) {
        RwIm3DRenderPipelineAccess(m_render, type);
    }
    // The previous setter is kept in a global so the destructor can put it back.
    g_previousSet = RwEngineInstance->dOpenDevice.fpRenderStateSet;
    RwEngineInstance->dOpenDevice.fpRenderStateSet = CaptureState;
}

Im3DCapture::~Im3DCapture() {
    if (m_transform != nullptr && m_render != nullptr) {
        RwIm3DTransformPipelineAccess(nullptr);
        for (RwInt32 type = 1; type <= rwIM3DNUMPRIMTYPES; ++type) {
            RwIm3DRenderPipelineAccess(nullptr, type);
        }
        RwEngineInstance->dOpenDevice.fpRenderStateSet = g_previousSet;
    }
    if (m_transform != nullptr) {
        RwPipelineDestroy(m_transform);
    }
    if (m_render != nullptr) {
        RwPipelineDestroy(m_render);
    }
    g_capture = nullptr;
}

// Vertices sent again in several batches are counted once for each batch.
RwInt32 Im3DCapture::VertexCount() const {
    RwInt32 total = 0;
    for (const Im3DBatch& batch : batches) {
        total += static_cast<RwInt32>(batch.vertices.size());
    }
    return total;
}

bool SameIm3DBatches(const std::vector<Im3DBatch>& a, const std::vector<Im3DBatch>& b, std::string* why) {
    if (a.size() != b.size()) {
        *why = std::to_string(a.size()) + " batches against " + std::to_string(b.size());
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const Im3DBatch& x = a[i];
        const Im3DBatch& y = b[i];
        bool same = x.flags == y.flags && x.hasMatrix == y.hasMatrix && x.vertices.size() == y.vertices.size() &&
                    x.draws.size() == y.draws.size();
        // The matrix is compared only when both batches carry one, since batches without one hold
        // a filled-in identity. Only the four vectors are compared, not the flags or padding.
        if (same && x.hasMatrix) {
            same = std::memcmp(&x.matrix.right, &y.matrix.right, sizeof(RwV3d)) == 0 &&
                   std::memcmp(&x.matrix.up, &y.matrix.up, sizeof(RwV3d)) == 0 &&
                   std::memcmp(&x.matrix.at, &y.matrix.at, sizeof(RwV3d)) == 0 &&
                   std::memcmp(&x.matrix.pos, &y.matrix.pos, sizeof(RwV3d)) == 0;
        }
        for (size_t v = 0; same && v < x.vertices.size(); ++v) same = std::memcmp(&x.vertices[v], &y.vertices[v], sizeof(RwIm3DVertex)) == 0;
        for (size_t d = 0; same && d < x.draws.size(); ++d) {
            same = x.draws[d].primType == y.draws[d].primType && x.draws[d].indices == y.draws[d].indices;
        }
        if (!same) {
            *why = "batch " + std::to_string(i) + " differs";
            return false;
        }
    }
    return true;
}

}  // namespace test
