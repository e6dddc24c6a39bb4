/*
 * Tests of world building and queries: creating a world, adding and removing clumps, lights and
 * cameras, tying atomics and lights to the sectors they overlap, and rendering or frustum-walking
 * through a camera. The Worlds fixture owns every world, clump and camera it makes and takes them
 * apart in TearDown. Clumps are removed from their world before being destroyed, and the camera is
 * removed before the world goes. Most tests need a frame sync (RwFrameSyncDirtyList) or a camera
 * update before ties exist, because tying happens only then.
 */
#include "engine/world/RpWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwRaster.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpClump.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpWorldRender.h"
#include "tests/support/WorldFixture.h"
#include "tests/support/DrawTrace.h"

namespace {

using test::TakeError;

// Takes the x range x0..x1 and the y range y0..y1, and returns the box with sup first. The z range
// always spans the whole fixture world, -3000 to 3000.
RwBBox Box(RwReal x0, RwReal x1, RwReal y0, RwReal y1) { return {{x1, y1, 3000.0f}, {x0, y0, -3000.0f}}; }

// Counts the links of a circular list whose head is a sentinel, so an empty list gives 0.
RwInt32 Count(const RwLLLink* head) {
    RwInt32 n = 0;
    for (const RwLLLink* link = head->next; link != head; link = link->next) ++n;
    return n;
}

// Gives the sectors an atomic is tied to, in the order of its tie list. Each link is mapped back
// to its tie and from there to the tie's sector.
std::vector<RpWorldSector*> SectorsOf(RpAtomic* atomic) {
    std::vector<RpWorldSector*> sectors;
    for (RwLLLink* link = atomic->llWorldSectorsInAtomic.next; link != &atomic->llWorldSectorsInAtomic; link = link->next) {
        sectors.push_back(RpTieFromAtomicLink(link)->worldSector);
    }
    return sectors;
}

class Worlds : public test::WorldFixture {
protected:
    // The camera's frame and raster are fetched before the frame is detached, because the camera
    // no longer reaches them after that. Both are destroyed separately after the camera.
    void TearDown() override {
        for (RpClump* clump : m_clumps) {
            if (RpClumpGetWorld(clump) != nullptr) RpWorldRemoveClump(RpClumpGetWorld(clump), clump);
            RpClumpDestroy(clump);
        }
        if (m_camera != nullptr) {
            if (RwCameraGetWorld(m_camera) != nullptr) RpWorldRemoveCamera(m_world, m_camera);
            RwFrame* frame = RwCameraGetFrame(m_camera);
            RwRaster* raster = RwCameraGetRaster(m_camera);
            RwCameraSetFrame(m_camera, nullptr);
            RwCameraDestroy(m_camera);
            RwFrameDestroy(frame);
            RwRasterDestroy(raster);
        }
        if (m_world != nullptr) RpWorldDestroy(m_world);
        WorldFixture::TearDown();
    }

    // Makes a cube of the given half-width centred on the origin. It is kept in m_world so that
    // TearDown destroys it.
    RpWorld* Create(RwReal half = 3000.0f) {
        RwBBox box = {{half, half, half}, {-half, -half, -half}};
        m_world = RpWorldCreate(&box);
        return m_world;
    }

    RpWorldSector* MakeSector(const RwBBox& box) {
        // Allocates the full plugin-extended size but zeroes only the base struct. The plugin
        // constructors set up the extension space.
        RpWorldSector* sector = static_cast<RpWorldSector*>(RwMalloc(static_cast<size_t>(sectorTKList.sizeOfStruct), 0));
        std::memset(sector, 0, sizeof(RpWorldSector));
        // A negative type marks a leaf sector, as the first test checks on a fresh world's root.
        sector->type = -1;
        RwLLLinkInitialize(&sector->collAtomicsInWorldSector);
        RwLLLinkInitialize(&sector->lightsInWorldSector);
        sector->boundingBox = sector->tightBoundingBox = box;
        sector->mesh = RpMeshGetEmptyHeader();
        RwPluginRegistryConstructObject(&sectorTKList, sector);
        return sector;
    }

    RpSector* MakePlane(RwInt32 axis, RpSector* left, RpSector* right) {
        RpPlaneSector* plane = static_cast<RpPlaneSector*>(RwMalloc(sizeof(RpPlaneSector), 0));
        *plane = {axis, 0.0f, left, right, 0.0f, 0.0f};
        return reinterpret_cast<RpSector*>(plane);
    }

    // Three sectors: x < 0; x > 0 split at y = 0.
    void BuildTree() {
        ASSERT_NE(Create(), nullptr);
        // The world's own root leaf is reused as the x < 0 sector, with its box narrowed to that
        // half.
        m_sectors[0] = reinterpret_cast<RpWorldSector*>(m_world->rootSector);
        m_sectors[0]->boundingBox = Box(-3000, 0, -3000, 3000);
        m_sectors[1] = MakeSector(Box(0, 3000, -3000, 0));
        m_sectors[2] = MakeSector(Box(0, 3000, 0, 3000));
        // Axis 0 splits by x and axis 4 by y, matching the tree comment above.
        RpSector* right = MakePlane(4, reinterpret_cast<RpSector*>(m_sectors[1]), reinterpret_cast<RpSector*>(m_sectors[2]));
        m_world->rootSector = MakePlane(0, reinterpret_cast<RpSector*>(m_sectors[0]), right);
    }

    // A clump of one frame per atomic, each a unit sphere of geometry B at the given place.
    // drawable: the atomics share a one-quad geometry (with the given bounding radius) instead of
    // an empty one, so each render reaches the device.
    RpClump* Spheres(const std::vector<RwV3d>& places, RwReal radius = 1.0f, bool drawable = false) {
        RpClump* clump = RpClumpCreate();
        RwFrame* root = RwFrameCreate();
        RpClumpSetFrame(clump, root);
        RpGeometry* geometry = drawable ? clumpwriter::MakeGridGeometry(2) : RpGeometryCreateEmpty(radius);
        // Overrides the grid's bounds so the given radius decides culling and sector overlap, just
        // as it does for the empty geometry.
        if (drawable) geometry->morphTarget[0].boundingSphere = {{0.0f, 0.0f, 0.0f}, radius};
        for (const RwV3d& place : places) {
            RwFrame* frame = RwFrameCreate();
            RwFrameTranslate(frame, &place, rwCOMBINEREPLACE);
            RwFrameAddChild(root, frame);
            RpAtomic* atomic = RpAtomicCreate();
            RpAtomicSetFrame(atomic, frame);
            RpAtomicSetGeometry(atomic, geometry, 0);
            RpClumpAddAtomic(clump, atomic);
        }
        // Drops the creating reference. Each atomic has been given the geometry and keeps it in
        // use, so the clump still owns its geometry after this.
        RpGeometryDestroy(geometry);
        m_clumps.push_back(clump);
        return clump;
    }

    RpAtomic* First(RpClump* clump) {
        return RpAtomicFromClumpLink(clump->atomicList.next);
    }

    // A camera at (0, 0, -50) looking along +z, in the world.
    void AddCamera() {
        m_camera = RwCameraCreate();
        RwFrame* frame = RwFrameCreate();
        const RwV3d at = {0.0f, 0.0f, -50.0f};
        RwFrameTranslate(frame, &at, rwCOMBINEREPLACE);
        RwCameraSetFrame(m_camera, frame);
        // The 64x64 camera raster is owned by the fixture and destroyed in TearDown. The far plane
        // of 1000 reaches past every test object.
        RwCameraSetRaster(m_camera, RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERA));
        RwCameraSetFarClipPlane(m_camera, 1000.0f);
        RpWorldAddCamera(m_world, m_camera);
    }

    RpWorld* m_world = nullptr;
    RpWorldSector* m_sectors[3] = {nullptr, nullptr, nullptr};
    std::vector<RpClump*> m_clumps;
    RwCamera* m_camera = nullptr;
};

TEST_F(Worlds, CreateMakesOneSectorWithTheBoxAndTheEmptyMesh) {
    ASSERT_NE(Create(), nullptr);
    const RpWorldSector* sector = reinterpret_cast<RpWorldSector*>(m_world->rootSector);
    // A fresh world holds a single leaf whose box equals the world's box.
    ASSERT_LT(sector->type, 0);
    EXPECT_EQ(std::memcmp(&sector->boundingBox, &m_world->boundingBox, sizeof(RwBBox)), 0);
    EXPECT_EQ(sector->boundingBox.sup.x, 3000.0f);
    EXPECT_EQ(sector->boundingBox.inf.z, -3000.0f);
    EXPECT_EQ(sector->mesh, RpMeshGetEmptyHeader());
    EXPECT_EQ(m_world->renderOrder, rpWORLDRENDERBACK2FRONT);
    EXPECT_EQ(RpWorldSectorGetWorld(sector), m_world);
}

TEST_F(Worlds, TheFixtureIsTiedAtTheNextSyncAndUntiedWhenRemoved) {
    ASSERT_NE(Create(), nullptr);
    RpClump* clump = MakeFixture();
    ASSERT_NE(clump, nullptr);
    m_clumps.push_back(clump);
    ASSERT_EQ(RpWorldAddClump(m_world, clump), m_world);
    EXPECT_EQ(RpWorldGetNumClumps(m_world), 1);
    // A clump already in a world is refused and an error is set. TakeError reads that error and
    // clears it.
    EXPECT_EQ(RpWorldAddClump(m_world, clump), nullptr);  // not linked twice
    EXPECT_EQ(TakeError().errorCode, E_RP_WORLDOBJECTINWORLD);
    // Atomics and lights are tied to sectors only at the frame sync, not at RpWorldAddClump.
    RwFrameSyncDirtyList();
    RpClumpForAllAtomics(clump, [](RpAtomic* atomic, void*) {
        EXPECT_EQ(SectorsOf(atomic).size(), 1u);
        return atomic;
    }, nullptr);
    RpClumpForAllLights(clump, [](RpLight* light, void*) {
        EXPECT_EQ(Count(&light->WorldSectorsInLight), 1);
        return light;
    }, nullptr);
    // Counts the fixture's lights in the world's tied-light list.
    EXPECT_EQ(Count(&m_world->lightList), 2);
    ASSERT_EQ(RpWorldRemoveClump(m_world, clump), m_world);
    EXPECT_EQ(RpWorldGetNumClumps(m_world), 0);
    RpClumpForAllAtomics(clump, [](RpAtomic* atomic, void*) {
        EXPECT_TRUE(SectorsOf(atomic).empty());
        EXPECT_EQ(RpAtomicGetWorld(atomic), nullptr);
        return atomic;
    }, nullptr);
    RpClumpForAllLights(clump, [](RpLight* light, void*) {
        EXPECT_EQ(Count(&light->WorldSectorsInLight), 0);
        EXPECT_EQ(RpLightGetWorld(light), nullptr);
        return light;
    }, nullptr);
    EXPECT_EQ(Count(&m_world->lightList), 0);
    EXPECT_EQ(Count(&reinterpret_cast<RpWorldSector*>(m_world->rootSector)->collAtomicsInWorldSector), 0);
    // A second removal fails with the world plugin's not-in-world error.
    EXPECT_EQ(RpWorldRemoveClump(m_world, clump), nullptr);
    const RwError error = TakeError();
    EXPECT_EQ(error.pluginID, rwID_WORLDPLUGIN);
    EXPECT_EQ(error.errorCode, E_RP_WORLDOBJECTNOTINWORLD);
}

TEST_F(Worlds, ACloneJoinsTheSourcesWorld) {
    ASSERT_NE(Create(), nullptr);
    RpClump* clump = MakeFixture();
    ASSERT_NE(clump, nullptr);
    m_clumps.push_back(clump);
    RpWorldAddClump(m_world, clump);
    RpClump* clone = RpClumpClone(clump);
    ASSERT_NE(clone, nullptr);
    m_clumps.push_back(clone);
    // A clone of a clump that is in a world is placed in that same world.
    EXPECT_EQ(RpClumpGetWorld(clone), m_world);
    EXPECT_EQ(RpClumpGetNumAtomics(clone), 3);
    EXPECT_EQ(RpClumpGetNumLights(clone) + RpClumpGetNumCameras(clone), 0);
    RpGeometry* a = nullptr;
    RpClumpForAllAtomics(clone, [](RpAtomic* atomic, void* data) {
        // Each cloned atomic's frame hangs under the clone's own root frame, not under the
        // source's.
        EXPECT_EQ(RwFrameGetRoot(RpAtomicGetFrame(atomic)), RpClumpGetFrame(atomic->clump));
        if (atomic->geometry->numMorphTargets == 2) *static_cast<RpGeometry**>(data) = atomic->geometry;
        return atomic;
    }, &a);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->refCount, 4);
}

TEST_F(Worlds, AnAtomicIsTiedToEverySectorItOverlapsAndRetiedWhenItMoves) {
    BuildTree();
    // A radius-5 sphere at the origin crosses both splitting planes (x = 0 and y = 0), so it
    // overlaps all three leaves.
    RpClump* clump = Spheres({{0.0f, 0.0f, 0.0f}}, 5.0f);
    RpWorldAddClump(m_world, clump);
    RwFrameSyncDirtyList();
    RpAtomic* atomic = First(clump);
    std::vector<RpWorldSector*> tied = SectorsOf(atomic);
    EXPECT_EQ(tied.size(), 3u);
    for (RpWorldSector* sector : m_sectors) EXPECT_EQ(Count(&sector->collAtomicsInWorldSector), 1);
    const RwV3d away = {100.0f, 100.0f, 0.0f};
    // Moving to (100, 100, 0) puts it wholly in the x > 0, y > 0 leaf. After the sync, its old
    // ties to the other two leaves are gone.
    RwFrameTranslate(RpAtomicGetFrame(atomic), &away, rwCOMBINEPOSTCONCAT);
    RwFrameSyncDirtyList();
    EXPECT_EQ(SectorsOf(atomic), std::vector<RpWorldSector*>{m_sectors[2]});
    EXPECT_EQ(Count(&m_sectors[0]->collAtomicsInWorldSector), 0);
}

TEST_F(Worlds, EachRenderFlaggedAtomicIsDrawnOncePerCameraUpdate) {
    BuildTree();
    // Drawable spheres at the origin, at (-20, 5, 10) and at (20, 5, 10). The clump called hidden
    // has only the collision flag, so it is never drawn but is still in the world.
    RpClump* clump = Spheres({{0.0f, 0.0f, 0.0f}, {-20.0f, 5.0f, 10.0f}, {20.0f, 5.0f, 10.0f}}, 5.0f, true);
    RpClump* hidden = Spheres({{0.0f, -20.0f, 10.0f}}, 1.0f, true);
    RpAtomicSetFlags(First(hidden), rpATOMICCOLLISIONTEST);  // not rendered
    RpWorldAddClump(m_world, clump);
    RpWorldAddClump(m_world, hidden);
    AddCamera();
    // Draw calls are cleared once before the loop, so the count grows: 3 after the first update
    // and 6 after the second.
    plat::D3d9ClearCalls();
    for (size_t update = 1; update <= 2; ++update) {
        ASSERT_NE(RwCameraBeginUpdate(m_camera), nullptr);
        // The camera extension's position equals the number of visible sectors, here all 3.
        EXPECT_EQ(RpWorldCameraGetExt(m_camera)->position, 3);  // every sector is visible
        RpWorldRender(m_world);
        RwCameraEndUpdate(m_camera);
        // One quad each: three atomics, each once although the first straddles three sectors.
        EXPECT_EQ(test::DrawCalls(), 3 * update);
    }
    size_t mostTies = 0;  // the atomic at the origin straddles both planes
    RpClumpForAllAtomics(clump, [](RpAtomic* atomic, void* data) {
        size_t& most = *static_cast<size_t*>(data);
        most = std::max(most, SectorsOf(atomic).size());
        return atomic;
    }, &mostTies);
    EXPECT_EQ(mostTies, 3u);

    // Visibility does not look at the render flag; each clump's callback runs once per call.
    static int calls[2];
    calls[0] = calls[1] = 0;
    RpClumpSetCallBack(clump, [](RpClump* c, void*) {
        ++calls[0];
        return c;
    });
    RpClumpSetCallBack(hidden, [](RpClump* c, void*) {
        ++calls[1];
        return c;
    });
    // Frustum walks call each visible clump's callback once per walk, including the hidden clump,
    // so each count is 2 after two walks.
    RpWorldForAllClumpsInCameraFrustum(m_camera, nullptr);
    RpWorldForAllClumpsInCameraFrustum(m_camera, nullptr);
    EXPECT_EQ(calls[0], 2);
    EXPECT_EQ(calls[1], 2);
}

TEST_F(Worlds, AVisibilityCallbackMayRemoveItsClump) {
    BuildTree();
    RpClump* first = Spheres({{0.0f, 0.0f, 0.0f}}, 5.0f);
    RpClump* second = Spheres({{1.0f, 1.0f, 0.0f}}, 5.0f);
    RpWorldAddClump(m_world, first);
    RpWorldAddClump(m_world, second);
    AddCamera();
    RwFrameSyncDirtyList();
    static int calls = 0;
    calls = 0;
    // Each callback removes its own clump while the world is walking its clumps. Both still being
    // called shows that removal does not skip the next clump.
    auto remove = [](RpClump* c, void*) {
        ++calls;
        RpWorldRemoveClump(RpClumpGetWorld(c), c);
        return c;
    };
    RpClumpSetCallBack(first, remove);
    RpClumpSetCallBack(second, remove);
    RpWorldForAllClumpsInCameraFrustum(m_camera, nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(RpWorldGetNumClumps(m_world), 0);
}

TEST_F(Worlds, RemovingTheClumpUnderTheCursorMovesTheCursorOn) {
    ASSERT_NE(Create(), nullptr);
    RpClump* a = Spheres({{0.0f, 0.0f, 0.0f}});
    RpClump* b = Spheres({{0.0f, 0.0f, 0.0f}});
    RpWorldAddClump(m_world, a);
    // Adding puts a clump at the front of the world's list, so b comes before a.
    RpWorldAddClump(m_world, b);  // b first in the list, then a
    // Points the world's iteration cursor at b by hand, to check that removing b moves it to the
    // next link rather than leaving it on b.
    m_world->currentClumpLink = &b->inWorldLink;
    RpWorldRemoveClump(m_world, b);
    EXPECT_EQ(m_world->currentClumpLink, &a->inWorldLink);
}

TEST_F(Worlds, GlobalLightsAreNeverTied) {
    ASSERT_NE(Create(), nullptr);
    RpLight* ambient = RpLightCreate(rpLIGHTAMBIENT);
    RwFrame* frame = RwFrameCreate();
    RpLightSetFrame(ambient, frame);
    // An ambient light goes to the directional (global) light list and gets no sector ties, even
    // after a sync.
    RpWorldAddLight(m_world, ambient);
    RwFrameSyncDirtyList();
    EXPECT_EQ(m_world->directionalLightList.next, &ambient->inWorld);
    EXPECT_EQ(Count(&ambient->WorldSectorsInLight), 0);
    RpWorldRemoveLight(m_world, ambient);
    EXPECT_EQ(Count(&m_world->directionalLightList), 0);
    // The light is taken apart by hand in this order because the fixture does not track it.
    RpLightSetFrame(ambient, nullptr);
    RpLightDestroy(ambient);
    RwFrameDestroy(frame);
}

TEST_F(Worlds, ACameraNotInAWorldSeesNoSectors) {
    ASSERT_NE(Create(), nullptr);
    AddCamera();
    RpWorldRemoveCamera(m_world, m_camera);
    // A second removal fails. TakeError clears that error so it does not carry into later checks.
    EXPECT_EQ(RpWorldRemoveCamera(m_world, m_camera), nullptr);
    TakeError();
    plat::D3d9ClearCalls();
    ASSERT_NE(RwCameraBeginUpdate(m_camera), nullptr);
    RpWorldRender(m_world);
    RwCameraEndUpdate(m_camera);
    // Once out of its world, the camera sees 0 sectors during an update and nothing reaches the
    // device.
    EXPECT_EQ(RpWorldCameraGetExt(m_camera)->position, 0);
    EXPECT_EQ(test::DrawCalls(), 0u);
}

}  // namespace
