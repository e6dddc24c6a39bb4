/*
 * Checks model references and the atomic, clump and geometry wrappers on a farm scenario. A
 * reference clones a model's clumps under one root frame, turns about y before moving, defers
 * frame updates while held, and enters or leaves the world as a whole. Material transparency
 * follows alpha and raster format, and front geometries are two-triangle strips cached by shape.
 * See-through atomics are queued, then drawn farthest first by RenderDeferred.
 */
#include "present/CLevelCamera.h"
#include "present/CModelReference.h"

#include "app/CWoolrun.h"
#include "engine/core/RwRaster.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpHAnim.h"
#include "present/CAtomic.h"
#include "present/CClump.h"
#include "present/CGeometry.h"
#include "present/CModel.h"
#include "present/CModelManager.h"
#include "tests/support/SimulationHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class References : public testsupport::SimulationTest {
protected:
    void SetUp() override {
        SimulationTest::SetUp();
        ASSERT_TRUE(LoadScenario("theme: farm\ntime: 1:00\nmap:\n....\nS...\n####\n"));
    }
    CModelManager* Manager() const { return m_pApplication->GetModelManager(); }
};

TEST_F(References, TurnsAboutYFirstThenMovesAndHoldDefers) {
    CModelReference reference;
    ASSERT_TRUE(reference.Initialise(Manager()->GetTileModel(12)));
    EXPECT_NE(reference.GetHierarchy(), nullptr);
    // SetRotationY takes degrees: 90 turns the right axis from +x onto -z.
    reference.SetRotationY(90.0f);
    const RwV3d at = {40.0f, 0.0f, 0.0f};
    reference.SetPosition(&at);
    const RwMatrix* m = RwFrameGetMatrix(reference.GetRootFrame());
    // x turns onto -z, then the whole moves 40 along x.
    EXPECT_NEAR(m->right.x, 0.0f, 1e-6f);
    EXPECT_NEAR(m->right.z, -1.0f, 1e-6f);
    EXPECT_NEAR(m->pos.x, 40.0f, 1e-5f);
    EXPECT_NEAR(m->pos.z, 0.0f, 1e-5f);
    // While held, SetPosition only marks the transform dirty, and the frame's matrix keeps y 0
    // until UpdateFrame applies it and clears the flag.
    reference.SetHold(true);
    const RwV3d later = {0.0f, 80.0f, 0.0f};
    reference.SetPosition(&later);
    EXPECT_TRUE(reference.IsTransformDirty());
    EXPECT_NEAR(m->pos.y, 0.0f, 1e-6f);
    reference.UpdateFrame();
    EXPECT_FALSE(reference.IsTransformDirty());
    EXPECT_NEAR(m->pos.y, 80.0f, 1e-5f);
}

TEST_F(References, ClonesHangUnderOneRootAndGoIntoTheWorldTogether) {
    CModel* model = Manager()->GetCharacterModel(1, "farmerjoe");
    ASSERT_NE(model, nullptr);
    CModelReference reference;
    ASSERT_TRUE(reference.Initialise(model));
    ASSERT_EQ(reference.GetNumClumps(), model->GetNumClumps());
    CClump* clump = reference.GetClump(0);
    EXPECT_EQ(RwFrameGetParent(RpClumpGetFrame(clump->GetRwClump())), reference.GetRootFrame());
    // GetFromRwClump maps a raw clump back to its CClump wrapper.
    EXPECT_EQ(CClump::GetFromRwClump(clump->GetRwClump()), clump);
    EXPECT_TRUE(reference.HoldsClump(clump));
    reference.AddToWorld();
    EXPECT_EQ(RpClumpGetWorld(clump->GetRwClump()), m_pApplication->GetWorld());
    reference.SetAlpha(128);
    EXPECT_EQ(reference.GetMaterial(0, 0, 0)->color.alpha, 128);
    EXPECT_TRUE(reference.InitialiseCelShading());
    EXPECT_EQ(clump->GetAtomic(0)->GetKind(), CAtomic::kDefault);  // the default draw until the cel pipelines
    reference.RemoveFromWorld();
    EXPECT_EQ(RpClumpGetWorld(clump->GetRwClump()), nullptr);
    // A null model is refused with false.
    EXPECT_FALSE(reference.Initialise(static_cast<CModel*>(nullptr)));
}

TEST(Transparency, MaterialTable) {
    struct Row {
        const char* why;
        RwUInt8 alpha;
        RwInt32 format;  // 0: untextured
        bool transparent;
    };
    const Row rows[] = {
        {"alpha 200", 200, 0, true},          {"opaque untextured", 255, 0, false},
        {"8888 texture", 255, 0x500, true},   {"4444 texture", 255, 0x300, true},
        {"1555 texture", 255, 0x100, true},   {"565 texture", 255, 0x200, false},
        {"alpha 254 on 565", 254, 0x200, true},
    };
    for (const Row& row : rows) {
        RwRaster raster = {};
        // The format column keeps the raster format in its upper byte, so shifting by 8 gives the
        // byte stored in the raster.
        raster.format = static_cast<RwUInt8>(row.format >> 8);
        RwTexture texture = {};
        texture.raster = &raster;
        RpMaterial material = {};
        material.color = {10, 20, 30, row.alpha};
        material.texture = row.format != 0 ? &texture : nullptr;
        // Alpha 200 or 254 is see-through even untextured or on 565. At alpha 255 the 8888, 4444
        // and 1555 formats are see-through, while 565 and untextured are opaque.
        EXPECT_EQ(CAtomic::IsMaterialTransparent(&material), row.transparent) << row.why;
    }
}

TEST_F(References, FrontsAreStripsOfTheShape) {
    CGeometry front;
    ASSERT_TRUE(front.Initialise());
    const RwV3d quad[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    RpMaterial* material = RpMaterialCreate();
    // Four points in strip order give two triangles, the second reusing the shared edge 2–1 so
    // both wind the same way.
    ASSERT_TRUE(front.CreateGeometry(4, quad, material, {0.0f, 0.0f, -1.0f}));
    RpMaterialDestroy(material);
    const RpGeometry* geometry = RpAtomicGetGeometry(front.GetRwAtomic());
    ASSERT_EQ(geometry->numTriangles, 2);
    const RwUInt16 expected[2][3] = {{0, 1, 2}, {2, 1, 3}};
    for (int t = 0; t < 2; ++t) {
        for (int v = 0; v < 3; ++v) EXPECT_EQ(geometry->triangles[t].vertIndex[v], expected[t][v]) << t << " " << v;
    }
    // The cursor's fronts: cached by shape, none for 240; the water's take tile 242's material.
    CGeometry* cursor = Manager()->GetCursorFrontGeometry(12);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(Manager()->GetCursorFrontGeometry(12), cursor);
    EXPECT_EQ(Manager()->GetCursorFrontGeometry(240), nullptr);
    CGeometry* water = Manager()->GetWaterFrontGeometry(12);
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(RpAtomicGetGeometry(water->GetRwAtomic())->matList.materials[0]->color.blue, 200);
    Manager()->ReleaseFrontGeometries();  // the water fronts go, the cursor's stay
    EXPECT_EQ(Manager()->GetCursorFrontGeometry(12), cursor);
}

// Kind 1 is the shape's upper surface: a black quad from its left end to its right, 1 above it,
// from 1 nearer than lane 0 to 1 farther than lane 7, facing down.
TEST_F(References, KindOneFrontsLieOnTheSurface) {
    struct Row {
        int32_t shape;
        float leftY, rightY;  // the surface's ends: left at x 20, right at x -20
    };
    // Shape 12 is flat at y 1, shape 6 rises from -39 on the left to 1 on the right, and shape 9
    // falls from -19 to -39.
    const Row rows[] = {{12, 1.0f, 1.0f}, {6, -39.0f, 1.0f}, {9, -19.0f, -39.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shape);
        CGeometry* front = Manager()->GetFrontGeometry(1, row.shape, 64);
        ASSERT_NE(front, nullptr);
        EXPECT_EQ(Manager()->GetFrontGeometry(1, row.shape, 64), front);
        const RpGeometry* geometry = RpAtomicGetGeometry(front->GetRwAtomic());
        ASSERT_EQ(geometry->numVertices, 4);
        ASSERT_EQ(geometry->numTriangles, 2);
        const RpMorphTarget* target = &geometry->morphTarget[0];
        const RwV3d expected[4] = {
            {20.0f, row.leftY, -121.0f}, {-20.0f, row.rightY, -121.0f},
            {20.0f, row.leftY, 121.0f},  {-20.0f, row.rightY, 121.0f},
        };
        for (int v = 0; v < 4; ++v) {
            SCOPED_TRACE(v);
            EXPECT_FLOAT_EQ(target->verts[v].x, expected[v].x);
            EXPECT_FLOAT_EQ(target->verts[v].y, expected[v].y);
            EXPECT_FLOAT_EQ(target->verts[v].z, expected[v].z);
            EXPECT_EQ(target->normals[v].y, -1.0f);
        }
        const RpMaterial* material = geometry->matList.materials[0];
        EXPECT_EQ((std::vector<int>{material->color.red, material->color.green, material->color.blue,
                                    material->color.alpha}),
                  (std::vector<int>{0, 0, 0, 255}));
        EXPECT_FLOAT_EQ(material->surfaceProps.diffuse, 0.7f);
    }
    // Kind 3 with shape 12 returns nullptr, so GetFrontGeometry builds nothing for a kind it does
    // not handle.
    EXPECT_EQ(Manager()->GetFrontGeometry(3, 12, 96), nullptr) << "no fourth kind";
}

// Deferred atomics draw back to front: farther first, and of equal keys the later first.
std::vector<RpAtomic*> s_drawn;
// Render callback that appends the atomic it was asked to draw to s_drawn, in call order, and
// returns that atomic.
RpAtomic* RecordDraw(RpAtomic* atomic) {
    s_drawn.push_back(atomic);
    return atomic;
}

TEST_F(References, SeeThroughAtomicsDrawAfterTheRestFarthestFirst) {
    // The first atomic wrapped supplies the default draw: here, one that records.
    CAtomic::ReleasePipelines();
    RpAtomic* probe = RpAtomicCreate();
    probe->renderCallBack = RecordDraw;
    CAtomic* probeWrapper = new CAtomic();
    ASSERT_TRUE(probeWrapper->Initialise(probe));
    s_drawn.clear();
    std::vector<CModelReference*> references;
    // Three water references at z 100, 300 and 100 give two equal keys for the tie rule to decide.
    for (float z : {100.0f, 300.0f, 100.0f}) {
        CModelReference* reference = new CModelReference();
        ASSERT_TRUE(reference->Initialise(Manager()->GetTileModel(242)));  // the water: alpha 160
        const RwV3d at = {0.0f, 0.0f, z};
        reference->SetPosition(&at);
        references.push_back(reference);
    }
    // With the camera target at the origin, the reference at z 300 is the farthest of the three.
    m_pApplication->GetLevelCamera()->SetTarget(0.0f, 0.0f, 0.0f);
    // The render list is emptied before queueing, so atomics queued during setup do not join the
    // order under test.
    CAtomic::ReleaseRenderList();
    std::vector<RpAtomic*> atomics;
    for (CModelReference* reference : references) {
        CAtomic* atomic = reference->GetClump(0)->GetAtomic(0);
        ASSERT_TRUE(atomic->IsTransparent());
        atomics.push_back(atomic->GetRwAtomic());
        RpAtomicRender(atomic->GetRwAtomic());  // queued, not drawn
    }
    EXPECT_TRUE(s_drawn.empty());
    CAtomic::RenderDeferred();
    // The one at z 300 comes first; of the two at z 100, the later-queued index 2 comes before
    // index 0.
    EXPECT_EQ(s_drawn, (std::vector<RpAtomic*>{atomics[1], atomics[2], atomics[0]}));
    s_drawn.clear();
    CAtomic::RenderDeferred();  // the list is emptied by the draw
    EXPECT_TRUE(s_drawn.empty());
    // The references go before the probe wrapper and the probe atomic it wraps. ReleasePipelines
    // then ensures RecordDraw does not remain the default draw.
    for (CModelReference* reference : references) delete reference;
    delete probeWrapper;
    RpAtomicDestroy(probe);
    CAtomic::ReleasePipelines();
}

}  // namespace
