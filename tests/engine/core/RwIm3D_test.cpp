/*
 * Tests immediate-mode 3D drawing against a recording Direct3D 9 device. The fixture starts the
 * engine, opens a scene so draws can be issued outside a camera update, clears the recorded calls
 * and supplies eight vertices with indices 0 to 7; teardown ends the scene and checks that the
 * device holds no live objects. Each test opens a batch with RwIm3DTransform, draws from it with
 * RwIm3DRenderIndexedPrimitive and closes it with RwIm3DEnd. It then reads the recorded calls,
 * their arguments and the bytes written to the vertex ring to see what reached the driver. Other
 * tests install their own render and transform pipelines and restore the defaults by passing
 * nullptr.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <plat/D3d9Test.h>

#include "engine/core/RwIm3D.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwPipeline.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "tests/support/D3d9Trace.h"
#include "tests/support/EngineFixture.h"

namespace {

using test::TakeError;

// Draw calls of any kind that reached the device since the trace was cleared.
size_t Draws() {
    return test::CallsAmong({"DrawPrimitive", "DrawIndexedPrimitive", "DrawPrimitiveUP", "DrawIndexedPrimitiveUP"})
        .size();
}

class Im3D : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(StartEngine());
        RwD3D9GetCurrentD3DDevice()->BeginScene();  // draws outside a camera update
        plat::D3d9ClearCalls();
        m_vertices.resize(8);
    }
    void TearDown() override {
        // The device may be missing if starting failed, so the scene is ended only when a device
        // exists.
        if (RwD3D9GetCurrentD3DDevice() != nullptr) RwD3D9GetCurrentD3DDevice()->EndScene();
        EngineFixture::TearDown();
        EXPECT_EQ(plat::D3d9LiveObjects(), 0u) << "closing releases the driver's resources";
    }

public:
    std::vector<RwIm3DVertex> m_vertices;
    RwUInt16 m_indices[8] = {0, 1, 2, 3, 4, 5, 6, 7};
};

TEST_F(Im3D, TheDefaultPipelinesHoldTheDriversNodes) {
    RwPipeline* transform = RwIm3DTransformPipelineAccess(nullptr);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->pluginId, 1u);
    EXPECT_NE(RwPipelineFindNamedNode(transform, "ImmInstance.csl", nullptr, nullptr), nullptr);
    RwPipeline* render = RwIm3DRenderPipelineAccess(nullptr, rwPRIMTYPETRILIST);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->pluginId, 1u);
    EXPECT_NE(RwPipelineFindNamedNode(render, "nodeD3D9SubmitNoLight.csl", nullptr, nullptr), nullptr);
    // Every slot from line list to triangle fan returns the one default render pipeline.
    for (RwInt32 type = rwPRIMTYPELINELIST; type <= rwPRIMTYPETRIFAN; ++type) {
        EXPECT_EQ(RwIm3DRenderPipelineAccess(nullptr, type), render) << type;
    }
    // Point lists have a slot but no default pipeline.
    EXPECT_EQ(RwIm3DRenderPipelineAccess(nullptr, rwPRIMTYPEPOINTLIST), nullptr) << "slots only";
}

TEST_F(Im3D, BatchesReachTheDriverWithTheirCountsTypesAndFlags) {
    RwMatrix ltm;
    RwMatrixSetIdentity(&ltm);
    ltm.pos = {1.0f, 2.0f, 3.0f};
    ltm.flags &= ~0x20000u;  // no longer the identity
    // Each vertex's u holds its own index.
    for (RwUInt16 i = 0; i < 8; ++i) m_vertices[i].u = static_cast<RwReal>(i);
    // On success the transform returns the vertex array it was given.
    ASSERT_EQ(RwIm3DTransform(m_vertices.data(), 8, &ltm, rwIM3D_VERTEXUV | rwIM3D_NOCLIPPING), m_vertices.data());
    EXPECT_EQ(Draws(), 0u) << "the transform only records the batch";
    // Up to 8 indices over no fewer vertices are expanded into textured 24-byte vertices.
    struct Row { const char* why; RwInt32 type, given; const char* type9; size_t drawn; const char* primitives; };
    // type9 is the first argument of the last DrawPrimitive and primitives is its last. Lists drop
    // indices that make no whole primitive: 7 triangle-list indices draw 6 as 2 triangles, and 5
    // line-list indices draw 4 as 2 lines. A polyline of 5 makes 4 lines, a strip of 5 makes 3
    // triangles and a fan of 8 makes 6.
    const Row rows[] = {
        {"triangle list of 7 draws 6", rwPRIMTYPETRILIST, 7, "4", 6, "2"},
        {"line list of 5 draws 4", rwPRIMTYPELINELIST, 5, "2", 4, "2"},
        {"polyline", rwPRIMTYPEPOLYLINE, 5, "3", 5, "4"},
        {"strip", rwPRIMTYPETRISTRIP, 5, "5", 5, "3"},
        {"fan", rwPRIMTYPETRIFAN, 8, "6", 8, "6"},
    };
    size_t draws = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(RwIm3DRenderIndexedPrimitive(row.type, m_indices, row.given));
        // Each row adds exactly one draw call.
        ASSERT_EQ(Draws(), ++draws);
        const std::string args = test::LastCallArgs("DrawPrimitive");
        EXPECT_EQ(args.substr(0, args.find(',')), row.type9);
        // The text after the last space is the last argument, the primitive count.
        EXPECT_EQ(args.substr(args.rfind(' ') + 1), row.primitives);
        EXPECT_EQ(test::LastRingBytes().size(), row.drawn * 24);
    }
    std::string clipping;
    for (const std::string& args : test::CallArgs("SetRenderState")) {
        // This is a prefix test, and the last SetRenderState whose first argument is 136 is the
        // one kept.
        if (args.rfind("136, ", 0) == 0) clipping = args;
    }
    EXPECT_EQ(clipping, "136, 0") << "no clipping, as the batch asked";
    // Stream 0 with a stride of 24 bytes, matching the textured vertices written to the ring.
    EXPECT_EQ(test::LastCallArgs("SetStreamSource"), "0, ptr, 0, 24");
    const std::vector<std::string> transforms = test::CallArgs("SetTransform");
    ASSERT_FALSE(transforms.empty());
    EXPECT_EQ(transforms.back(), "256") << "the batch's matrix is the world";
    EXPECT_TRUE(RwIm3DEnd());
}

TEST_F(Im3D, TheLargestBatchKeepsItsCount) {
    m_vertices.resize(rwIM3DMAXVERTICES);
    // Index 65534 is the last vertex of the batch, so reading it shows the count was not cut
    // short.
    m_vertices[65534].x = 7.0f;
    RwUInt16 last[3] = {0, 1, 65534};
    // With no matrix and no flags the vertices carry no UVs, so each takes 16 bytes in the ring.
    ASSERT_NE(RwIm3DTransform(m_vertices.data(), rwIM3DMAXVERTICES, nullptr, 0), nullptr);
    ASSERT_TRUE(RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, last, 3));
    const std::vector<RwReal> drawn = test::LastRingVertices<RwReal>();  // 16-byte vertices: x, y, z, colour
    // Three vertices of four floats each give 12 values; drawn[8] is x of the third vertex.
    ASSERT_EQ(drawn.size(), 12u);
    EXPECT_EQ(drawn[8], 7.0f) << "the last vertex of the batch was read";
    RwIm3DEnd();
}

TEST_F(Im3D, RefusedCallsRecordWhyAndDrawNothing) {
    RwUInt16 outside[3] = {0, 1, 8};
    // open says whether a batch is opened before the call. The captureless lambdas convert to
    // plain function pointers, and their second argument is outside, whose index 8 is one past the
    // eight vertices.
    struct Row { const char* why; bool open; RwBool (*call)(Im3D*, RwUInt16*); RwUInt32 pluginId, code; };
    const Row rows[] = {
        {"a draw before any transform", false,
         [](Im3D* t, RwUInt16*) { return RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, t->m_indices, 3); },
         1, E_RW_IM3DNOTACTIVE},
        {"65536 vertices would wrap to 0", false,
         [](Im3D* t, RwUInt16*) { return RwIm3DTransform(t->m_vertices.data(), 65536, nullptr, 0) != nullptr ? 1 : 0; },
         1, E_RW_IM3DTOOMANYVERTICES},
        {"a negative count", false,
         [](Im3D* t, RwUInt16*) { return RwIm3DTransform(t->m_vertices.data(), -1, nullptr, 0) != nullptr ? 1 : 0; },
         0, E_RW_BADPARAM},
        {"no vertices", false,
         [](Im3D*, RwUInt16*) { return RwIm3DTransform(nullptr, 3, nullptr, 0) != nullptr ? 1 : 0; }, 0, E_RW_NULLP},
        {"primitive type 7", true,
         [](Im3D* t, RwUInt16*) { return RwIm3DRenderIndexedPrimitive(7, t->m_indices, 3); }, 1, E_RW_IM3DINVALIDPRIMTYPE},
        {"primitive type 6 without a pipeline", true,
         [](Im3D* t, RwUInt16*) { return RwIm3DRenderIndexedPrimitive(rwPRIMTYPEPOINTLIST, t->m_indices, 3); },
         1, E_RW_IM3DINVALIDPRIMTYPE},
        {"an index past the batch", true,
         [](Im3D*, RwUInt16* bad) { return RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, bad, 3); }, 0, E_RW_BADPARAM},
        {"no indices", true,
         [](Im3D*, RwUInt16*) { return RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRISTRIP, nullptr, 3); }, 0, E_RW_NULLP},
        {"an end without a batch", false, [](Im3D*, RwUInt16*) { return RwIm3DEnd(); }, 0, E_RW_NOERROR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        if (row.open) {
            ASSERT_NE(RwIm3DTransform(m_vertices.data(), 8, nullptr, 0), nullptr);
        }
        // Cleared after the transform so that only the refused call's draws are counted.
        plat::D3d9ClearCalls();
        EXPECT_FALSE(row.call(this, outside));
        // The error recorded by the refused call is read here and compared with the row.
        RwError error = TakeError();
        EXPECT_EQ(error.pluginID, row.pluginId);
        EXPECT_EQ(error.errorCode, row.code);
        EXPECT_EQ(Draws(), 0u);
        // Ending after every row leaves no batch open for the next one; rows that opened none just
        // have this call fail.
        RwIm3DEnd();
    }
    ASSERT_NE(RwIm3DTransform(m_vertices.data(), 8, nullptr, 0), nullptr);
    // Two indices form no triangle, so the draw succeeds without reaching the device.
    EXPECT_TRUE(RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, m_indices, 2)) << "too few indices draw nothing";
    EXPECT_EQ(Draws(), 0u);
    EXPECT_TRUE(RwIm3DEnd());
    EXPECT_FALSE(RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, m_indices, 3)) << "the batch is closed";
    EXPECT_EQ(TakeError().errorCode, E_RW_IM3DNOTACTIVE);
}

RwInt32 g_customRuns = 0;
RwBool CustomBody(RwPipelineNode*, const RwPipelineNodeParam* params) {
    ++g_customRuns;
    // Fails any packet that does not carry exactly 3 indices, so the 4-index draw below is refused
    // by the pipeline.
    return static_cast<RwIm3DRenderPacket*>(params->dataParam)->numIndices == 3;
}

TEST_F(Im3D, PipelinesCanBeReplacedPerPrimitiveTypeAndRestored) {
    RwNodeDefinition custom = {"custom.csl", CustomBody, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                               0, nullptr, 0, 0};
    RwPipeline* pipeline = RwPipelineCreate();
    // The pipeline is locked, given the custom node as its one fragment, and unlocked before use.
    ASSERT_TRUE(pipeline && RwPipelineLock(pipeline) && RwPipelineAddFragment(pipeline, nullptr, &custom, nullptr) &&
                RwPipelineUnlock(pipeline));
    RwPipeline* defaultRender = RwIm3DRenderPipelineAccess(nullptr, rwPRIMTYPETRILIST);
    // Type 7 is refused with an error and, as the following checks show, changes no slot.
    EXPECT_EQ(RwIm3DRenderPipelineAccess(pipeline, 7), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_IM3DINVALIDPRIMTYPE);
    EXPECT_EQ(RwIm3DRenderPipelineAccess(pipeline, rwPRIMTYPEPOINTLIST), pipeline);
    EXPECT_EQ(RwIm3DRenderPipelineAccess(nullptr, rwPRIMTYPETRILIST), defaultRender) << "type 7 changed nothing";

    g_customRuns = 0;
    ASSERT_NE(RwIm3DTransform(m_vertices.data(), 8, nullptr, 0), nullptr);
    EXPECT_TRUE(RwIm3DRenderIndexedPrimitive(rwPRIMTYPEPOINTLIST, m_indices, 3));
    EXPECT_FALSE(RwIm3DRenderIndexedPrimitive(rwPRIMTYPEPOINTLIST, m_indices, 4)) << "the pipeline's failure is the draw's";
    // Both draws ran the custom body.
    EXPECT_EQ(g_customRuns, 2);
    // The custom node submits nothing to the device, so neither draw reached it.
    EXPECT_EQ(Draws(), 0u);

    EXPECT_EQ(RwIm3DTransformPipelineAccess(pipeline), pipeline);
    // Installed as the transform pipeline, the custom pipeline makes RwIm3DTransform fail and
    // return nullptr.
    EXPECT_EQ(RwIm3DTransform(m_vertices.data(), 8, nullptr, 0), nullptr) << "the transform pipeline failed";
    EXPECT_FALSE(RwIm3DEnd()) << "a failed transform leaves no batch open";
    EXPECT_NE(RwIm3DTransformPipelineAccess(nullptr), pipeline);
    // Passing nullptr restores the point-list slot, and the result is nullptr, the same as the
    // default seen at the start.
    EXPECT_EQ(RwIm3DRenderPipelineAccess(nullptr, rwPRIMTYPEPOINTLIST), nullptr);
    RwPipelineDestroy(pipeline);
}

}  // namespace
