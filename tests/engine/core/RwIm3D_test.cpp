#include <gtest/gtest.h>

#include <vector>

#include "engine/core/RwIm3D.h"
#include "engine/core/RwPipeline.h"
#include "engine/d3d9/RwD3D9StandIn.h"
#include "tests/support/EngineFixture.h"

namespace {

using test::TakeError;

class Im3D : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(StartEngine());
        RwD3D9StandInResetIm3DLog();
        m_vertices.resize(8);
    }
    void TearDown() override {
        EngineFixture::TearDown();
        EXPECT_FALSE(RwD3D9StandInGetIm3DLog()->resourcesLive) << "closing releases the driver's resources";
    }
    const RwD3D9StandInIm3DLog& Log() { return *RwD3D9StandInGetIm3DLog(); }

public:
    std::vector<RwIm3DVertex> m_vertices;
    RwUInt16 m_indices[8] = {0, 1, 2, 3, 4, 5, 6, 7};
};

TEST_F(Im3D, TheDefaultPipelinesHoldTheDriversNodes) {
    EXPECT_TRUE(Log().resourcesLive);
    RwPipeline* transform = RwIm3DTransformPipelineAccess(nullptr);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->pluginId, 1u);
    EXPECT_NE(RwPipelineFindNamedNode(transform, "ImmInstance.csl", nullptr, nullptr), nullptr);
    RwPipeline* render = RwIm3DRenderPipelineAccess(nullptr, rwPRIMTYPETRILIST);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->pluginId, 1u);
    EXPECT_NE(RwPipelineFindNamedNode(render, "nodeD3D9SubmitNoLight.csl", nullptr, nullptr), nullptr);
    for (RwInt32 type = rwPRIMTYPELINELIST; type <= rwPRIMTYPETRIFAN; ++type) {
        EXPECT_EQ(RwIm3DRenderPipelineAccess(nullptr, type), render) << type;
    }
    EXPECT_EQ(RwIm3DRenderPipelineAccess(nullptr, rwPRIMTYPEPOINTLIST), nullptr) << "slots only";
}

TEST_F(Im3D, BatchesReachTheDriverWithTheirCountsTypesAndFlags) {
    int matrix = 0;  // the batch only carries the pointer
    RwMatrix* ltm = reinterpret_cast<RwMatrix*>(&matrix);
    ASSERT_EQ(RwIm3DTransform(m_vertices.data(), 8, ltm, rwIM3D_VERTEXUV | rwIM3D_NOCLIPPING), m_vertices.data());
    EXPECT_EQ(Log().batches, 1);
    struct Row { const char* why; RwInt32 type, given, drawn, primitives; };
    const Row rows[] = {
        {"triangle list of 7 draws 6", rwPRIMTYPETRILIST, 7, 6, 2},
        {"line list of 5 draws 4", rwPRIMTYPELINELIST, 5, 4, 2},
        {"polyline", rwPRIMTYPEPOLYLINE, 5, 5, 4},
        {"strip", rwPRIMTYPETRISTRIP, 5, 5, 3},
        {"fan", rwPRIMTYPETRIFAN, 8, 8, 6},
    };
    RwInt32 draw = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(RwIm3DRenderIndexedPrimitive(row.type, m_indices, row.given));
        ASSERT_EQ(Log().draws, draw + 1);
        const RwD3D9StandInIm3DDraw& got = Log().draw[draw++];
        EXPECT_EQ(got.numVertices, 8);
        EXPECT_EQ(got.primType, row.type);
        EXPECT_EQ(got.numIndices, row.drawn);
        EXPECT_EQ(got.numPrimitives, row.primitives);
        EXPECT_EQ(got.flags, rwIM3D_VERTEXUV | rwIM3D_NOCLIPPING | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA);
        EXPECT_EQ(got.vertices, m_vertices.data());
        EXPECT_EQ(got.indices, m_indices);
        EXPECT_EQ(got.matrix, ltm);
    }
    EXPECT_TRUE(RwIm3DEnd());
    EXPECT_EQ(Log().batches, 1) << "one transform, many draws";
}

TEST_F(Im3D, TheLargestBatchKeepsItsCount) {
    m_vertices.resize(rwIM3DMAXVERTICES);
    RwUInt16 last[3] = {0, 1, 65534};
    ASSERT_NE(RwIm3DTransform(m_vertices.data(), rwIM3DMAXVERTICES, nullptr, 0), nullptr);
    ASSERT_TRUE(RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, last, 3));
    EXPECT_EQ(Log().draw[0].numVertices, 65535);
    RwIm3DEnd();
}

TEST_F(Im3D, RefusedCallsRecordWhyAndDrawNothing) {
    RwUInt16 outside[3] = {0, 1, 8};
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
        RwD3D9StandInResetIm3DLog();
        EXPECT_FALSE(row.call(this, outside));
        RwError error = TakeError();
        EXPECT_EQ(error.pluginID, row.pluginId);
        EXPECT_EQ(error.errorCode, row.code);
        EXPECT_EQ(Log().draws, 0);
        EXPECT_EQ(Log().batches, 0);
        RwIm3DEnd();
    }
    ASSERT_NE(RwIm3DTransform(m_vertices.data(), 8, nullptr, 0), nullptr);
    EXPECT_TRUE(RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, m_indices, 2)) << "too few indices draw nothing";
    EXPECT_EQ(Log().draws, 0);
    EXPECT_TRUE(RwIm3DEnd());
    EXPECT_FALSE(RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, m_indices, 3)) << "the batch is closed";
    EXPECT_EQ(TakeError().errorCode, E_RW_IM3DNOTACTIVE);
}

RwInt32 g_customRuns = 0;
RwBool CustomBody(RwPipelineNode*, const RwPipelineNodeParam* params) {
    ++g_customRuns;
    return static_cast<RwIm3DRenderPacket*>(params->dataParam)->numIndices == 3;
}

TEST_F(Im3D, PipelinesCanBeReplacedPerPrimitiveTypeAndRestored) {
    RwNodeDefinition custom = {"custom.csl", CustomBody, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                               0, nullptr, 0, 0};
    RwPipeline* pipeline = RwPipelineCreate();
    ASSERT_TRUE(pipeline && RwPipelineLock(pipeline) && RwPipelineAddFragment(pipeline, nullptr, &custom, nullptr) &&
                RwPipelineUnlock(pipeline));
    RwPipeline* defaultRender = RwIm3DRenderPipelineAccess(nullptr, rwPRIMTYPETRILIST);
    EXPECT_EQ(RwIm3DRenderPipelineAccess(pipeline, 7), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_IM3DINVALIDPRIMTYPE);
    EXPECT_EQ(RwIm3DRenderPipelineAccess(pipeline, rwPRIMTYPEPOINTLIST), pipeline);
    EXPECT_EQ(RwIm3DRenderPipelineAccess(nullptr, rwPRIMTYPETRILIST), defaultRender) << "type 7 changed nothing";

    g_customRuns = 0;
    ASSERT_NE(RwIm3DTransform(m_vertices.data(), 8, nullptr, 0), nullptr);
    EXPECT_TRUE(RwIm3DRenderIndexedPrimitive(rwPRIMTYPEPOINTLIST, m_indices, 3));
    EXPECT_FALSE(RwIm3DRenderIndexedPrimitive(rwPRIMTYPEPOINTLIST, m_indices, 4)) << "the pipeline's failure is the draw's";
    EXPECT_EQ(g_customRuns, 2);
    EXPECT_EQ(Log().draws, 0);

    EXPECT_EQ(RwIm3DTransformPipelineAccess(pipeline), pipeline);
    EXPECT_EQ(RwIm3DTransform(m_vertices.data(), 8, nullptr, 0), nullptr) << "the transform pipeline failed";
    EXPECT_FALSE(RwIm3DEnd()) << "a failed transform leaves no batch open";
    EXPECT_NE(RwIm3DTransformPipelineAccess(nullptr), pipeline);
    EXPECT_EQ(RwIm3DRenderPipelineAccess(nullptr, rwPRIMTYPEPOINTLIST), nullptr);
    RwPipelineDestroy(pipeline);
}

}  // namespace
