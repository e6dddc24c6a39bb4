/*
 * Tests the collision plugin: single triangles against lines and spheres, world queries that
 * report whole atomics, and atomic queries that walk every triangle or a builder's tree, checked
 * against each other on random soups. The Collision fixture attaches the plugin, and Place puts
 * atomics on frames of their own, which TearDown destroys with them. Mesh and Cube make
 * geometries, and Triangles returns an atomic query's sorted hits. CollisionStream, with free
 * lists off, writes and reads geometries and sector extensions to check round trips, older forms,
 * and that cut or hostile bytes fail without leaking.
 */
#include "engine/world/RpCollision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/RwMatrix.h"
#include "engine/core/RwRaster.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpWorld.h"
#include "tests/support/StreamBytes.h"
#include "tests/support/WorldFixture.h"
#include "tools/clumpwriter/CollisionBuilder.h"

namespace {

using clumpwriter::CollisionTreeOptions;
using test::CountingMemory;
using test::TakeError;

using Tri = std::array<RwUInt16, 3>;

class Collision : public test::WorldFixture {
protected:
    void AttachPlugins() override {
        WorldFixture::AttachPlugins();
        // Set-up fails if the plugin cannot attach, since every test here needs it.
        ASSERT_TRUE(RpCollisionPluginAttach());
    }
    void TearDown() override {
        // Each atomic is destroyed before the frame read from it just beforehand; that frame may
        // be null.
        for (RpAtomic* atomic : m_atomics) {
            RwFrame* frame = RpAtomicGetFrame(atomic);
            RpAtomicDestroy(atomic);
            if (frame != nullptr) RwFrameDestroy(frame);
        }
        m_atomics.clear();
        WorldFixture::TearDown();
    }

    // A geometry of these vertices and triangles, one material, its mesh built.
    static RpGeometry* Mesh(const std::vector<RwV3d>& verts, const std::vector<Tri>& tris, RwInt32 targets = 1) {
        // The arguments are the vertex and triangle counts, with no flags.
        RpGeometry* g = RpGeometryCreate(static_cast<RwInt32>(verts.size()), static_cast<RwInt32>(tris.size()), 0);
        if (g == nullptr) return nullptr;
        // Creation gives one morph target, so targets - 1 more are added, and each target then
        // gets the same vertex positions.
        if (targets > 1) RpGeometryAddMorphTargets(g, targets - 1);
        for (RwInt32 t = 0; t < targets; ++t) {
            for (size_t v = 0; v < verts.size(); ++v) g->morphTarget[t].verts[v] = verts[v];
        }
        // Every triangle uses material 0, the single material appended below.
        for (size_t t = 0; t < tris.size(); ++t) g->triangles[t] = {{tris[t][0], tris[t][1], tris[t][2]}, 0};
        RpMaterial* m = RpMaterialCreate();
        RpMaterialListAppendMaterial(&g->matList, m);
        // The local material reference is dropped once the list has been given the material.
        RpMaterialDestroy(m);
        for (RwInt32 t = 0; t < targets; ++t) {
            // Spheres are computed per target, after the vertices are in place.
            RpMorphTargetCalcBoundingSphere(&g->morphTarget[t], &g->morphTarget[t].boundingSphere);
        }
        // Unlocking builds the mesh. If it fails, the half-made geometry is destroyed and null is
        // returned, so callers check for null.
        if (RpGeometryUnlock(g) == nullptr) {
            RpGeometryDestroy(g);
            return nullptr;
        }
        return g;
    }

    // A cube of half size h about the origin, its faces outward.
    static RpGeometry* Cube(RwReal h) {
        std::vector<RwV3d> verts;
        // Bits 0, 1 and 2 of i choose +h for x, y and z, so corner 5 (binary 101) is (h, -h, h).
        for (int i = 0; i < 8; ++i) verts.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
        std::vector<Tri> tris;
        for (int axis = 0; axis < 3; ++axis) {
            for (int side = 0; side < 2; ++side) {
                const int bit = 1 << axis;
                std::vector<RwUInt16> quad;
                for (int i = 0; i < 8; ++i) {
                    // A face keeps the four corners whose bit for the axis matches the side; for
                    // axis 0, side 1 (the +x face), these are corners 1, 3, 5 and 7.
                    if (((i & bit) != 0) == (side == 1)) quad.push_back(static_cast<RwUInt16>(i));
                }
                // quad holds the corners in bit order: 0, 1, 2, 3 of the two free axes.
                for (Tri t : {Tri{quad[0], quad[1], quad[2]}, Tri{quad[1], quad[3], quad[2]}}) {
                    RwV3d e1;
                    RwV3d e2;
                    RwV3d n;
                    // The two triangles share the quad's diagonal from its corner 1 to its corner
                    // 2, and the edges from corner 0 give the winding's normal.
                    RwV3dSub(&e1, &verts[t[1]], &verts[t[0]]);
                    RwV3dSub(&e2, &verts[t[2]], &verts[t[0]]);
                    RwV3dCrossProduct(&n, &e1, &e2);
                    // The normal's component along the face axis, negated on the minus face, is
                    // negative when the winding faces inward; swapping two corners then reverses
                    // it.
                    const RwReal outward = (axis == 0 ? n.x : axis == 1 ? n.y : n.z) * (side == 1 ? 1.0f : -1.0f);
                    if (outward < 0.0f) std::swap(t[1], t[2]);
                    tris.push_back(t);
                }
            }
        }
        return Mesh(verts, tris);
    }

    // An atomic of the geometry (its reference taken) on a frame of its own at the place.
    RpAtomic* Place(RpGeometry* geometry, RwV3d at, const RwMatrix* transform = nullptr) {
        // The transform replaces the frame's matrix and the translation is post-concatenated, so
        // the transform acts first and the result is then moved to the place.
        RpAtomic* atomic = RpAtomicCreate();
        RwFrame* frame = RwFrameCreate();
        if (transform != nullptr) RwFrameTransform(frame, transform, rwCOMBINEREPLACE);
        RwFrameTranslate(frame, &at, rwCOMBINEPOSTCONCAT);
        RpAtomicSetFrame(atomic, frame);
        // The atomic takes its own geometry reference here, so callers may drop theirs; a null
        // geometry gives an atomic without one.
        RpAtomicSetGeometry(atomic, geometry, 0);
        // The atomic is listed for TearDown, which destroys it and its frame.
        m_atomics.push_back(atomic);
        return atomic;
    }

    std::vector<RpAtomic*> m_atomics;
};

struct Hit {
    RwInt32 index;
    RwReal distance;
    RwV3d normal;
    // Ordering by index, then by distance, lets two hit lists be compared after sorting.
    bool operator<(const Hit& o) const { return index < o.index || (index == o.index && distance < o.distance); }
};

std::vector<Hit> Triangles(RpAtomic* atomic, RpIntersection is) {
    std::vector<Hit> hits;
    // The callback records each reported triangle's index, distance and normal, and hands the
    // triangle back so the walk goes on.
    const RpAtomic* result = RpCollisionAtomicForAllTriangles(atomic, &is, [](RpIntersection*, RpCollisionTriangle* t,
                                                                              RwReal d, void* data) {
        static_cast<std::vector<Hit>*>(data)->push_back({t->index, d, t->normal});
        return t;
    }, &hits);
    // A successful query returns the atomic it was given; the failing queries later in this file
    // return null instead.
    EXPECT_EQ(result, atomic);
    std::sort(hits.begin(), hits.end());
    return hits;
}

RpIntersection Line(RwV3d a, RwV3d b) {
    RpIntersection is;
    // Only the type and its matching union member are set.
    is.type = rpINTERSECTLINE;
    is.t.line = {a, b};
    return is;
}

RpIntersection Sphere(RwV3d c, RwReal r) {
    RpIntersection is;
    // Only the type and its matching union member are set.
    is.type = rpINTERSECTSPHERE;
    is.t.sphere = {c, r};
    return is;
}

// ---- the primitives ----

TEST_F(Collision, ALineMeetsATriangleOnlyFromItsFrontAndWithinTheSegment) {
    // The triangle lies in the plane z = 0, wound counter-clockwise as seen from +z, so its front
    // faces +z.
    RpAtomic* atomic = Place(Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}), {0, 0, 0});
    RpGeometryDestroy(atomic->geometry);  // the atomic holds it
    struct Case {
        const char* why;
        RwV3d a;
        RwV3d b;
        RwReal distance;  // below 0: no hit
    };
    // Distances are fractions of the segment. From z = 1 to z = -1 the plane z = 0 is reached
    // halfway, at 0.5, and a segment that ends on the plane gives 1.
    const Case cases[] = {
        {"front, through the middle", {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 0.5f},
        {"from behind", {0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, -1},
        {"ends before the plane", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 0.5f}, -1},
        {"starts past the plane", {0.25f, 0.25f, -0.5f}, {0.25f, 0.25f, -1}, -1},
        {"ends on the plane", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 0}, 1.0f},
        {"along the plane", {-1, 0.25f, 0}, {2, 0.25f, 0}, -1},
        {"on the edge x + y = 1", {0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}, 0.5f},
        {"just outside the edge", {0.5f, 0.5001f, 1}, {0.5f, 0.5001f, -1}, -1},
        {"on a corner", {0, 0, 2}, {0, 0, -2}, 0.5f},
        {"slanted", {0, 0, 1}, {0.5f, 0.5f, -1}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<Hit> hits = Triangles(atomic, Line(c.a, c.b));
        if (c.distance < 0) {
            EXPECT_TRUE(hits.empty());
            continue;
        }
        ASSERT_EQ(hits.size(), 1u);
        // The tolerance absorbs rounding in the segment fraction.
        EXPECT_NEAR(hits[0].distance, c.distance, 1e-6f);
        // The reported normal is the face's unit normal, exactly +z here.
        EXPECT_EQ(hits[0].normal.z, 1.0f);
    }
}

TEST_F(Collision, SphereTriangleRegions) {
    // The triangle has legs of 4 along x and y in the plane z = 0, so edge 1-2 is the line x + y =
    // 4.
    const RwV3d v0 = {0, 0, 0};
    const RwV3d v1 = {4, 0, 0};
    const RwV3d v2 = {0, 4, 0};
    struct Case {
        const char* why;
        RwSphere sphere;
        bool touches;
    };
    // All spheres have radius 1. A centre at (2.6, 2.6) lies (5.2 - 4) / √2 ≈ 0.85 from edge 1-2
    // and touches, while (2.8, 2.8) lies ≈ 1.13 away and does not. A centre at (-0.8, -0.8) lies
    // √1.28 ≈ 1.13 from vertex 0 and misses.
    const Case cases[] = {
        {"over the face", {{1, 1, 0.5f}, 1}, true},
        {"too far above the face", {{1, 1, 1.5f}, 1}, false},
        {"below the face", {{1, 1, -0.9f}, 1}, true},
        {"holds a vertex", {{-0.5f, -0.5f, 0}, 1}, true},
        {"past vertex 0", {{-0.8f, -0.8f, 0}, 1}, false},
        {"past vertex 1", {{4.8f, -0.8f, 0}, 1}, false},
        {"beside edge 0-1", {{2, -0.9f, 0}, 1}, true},
        {"off edge 0-1", {{2, -1.1f, 0}, 1}, false},
        {"beside edge 0-2", {{-0.9f, 2, 0.2f}, 1}, true},
        {"beside edge 1-2", {{2.6f, 2.6f, 0}, 1}, true},
        {"off edge 1-2", {{2.8f, 2.8f, 0}, 1}, false},
        {"every vertex far on one side", {{10, 10, 0}, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RwV3d normal = {0, 0, 0};
        RwReal distance = 0;
        EXPECT_EQ(RwSphereTriangleTest(&c.sphere, &v0, &v1, &v2, &normal, &distance) != 0, c.touches);
        if (c.touches) {
            // A touching sphere reports the face normal and the centre's signed height over the
            // plane, so the sphere below the face gives -0.9.
            EXPECT_EQ(normal.z, 1.0f);
            EXPECT_EQ(distance, c.sphere.center.z);
        }
    }
    RwV3d normal;
    RwReal distance;
    const RwSphere big = {{0, 0, 0}, 10};
    // Even a sphere of radius 10 that holds every corner is refused when a repeated corner leaves
    // the triangle with no area.
    EXPECT_FALSE(RwSphereTriangleTest(&big, &v0, &v1, &v1, &normal, &distance));  // no area, no normal
}

// ---- the world ----

TEST_F(Collision, TheWorldReportsTakingPartAtomicsOnceWithTheirDistances) {
    RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
    // RwBBox lists sup before inf.
    RpWorld* world = RpWorldCreate(&box);
    ASSERT_NE(world, nullptr);
    RpClump* clump = RpClumpCreate();
    RwFrame* root = RwFrameCreate();
    RpClumpSetFrame(clump, root);
    // An empty geometry gives the atomic no triangles, only the bounding sphere that world queries
    // test; the frame below places it at (0, 0, 10) under the clump's root.
    RpGeometry* empty = RpGeometryCreateEmpty(1.0f);
    RpAtomic* atomic = RpAtomicCreate();
    RwFrame* frame = RwFrameCreate();
    const RwV3d at = {0, 0, 10};
    RwFrameTranslate(frame, &at, rwCOMBINEREPLACE);
    RwFrameAddChild(root, frame);
    RpAtomicSetFrame(atomic, frame);
    RpAtomicSetGeometry(atomic, empty, 0);
    // The atomic now holds the only geometry reference.
    RpGeometryDestroy(empty);
    RpClumpAddAtomic(clump, atomic);
    RpWorldAddClump(world, clump);
    struct Seen {
        std::vector<RwReal> distances;
    };
    // Each query collects one distance per report and checks that the call returns the world.
    auto query = [&](RpIntersection is) {
        Seen seen;
        EXPECT_EQ(RpCollisionWorldForAllIntersections(world, &is, [](RpIntersection*, RpWorldSector*, RpAtomic* a,
                                                                     RwReal d, void* data) {
            static_cast<Seen*>(data)->distances.push_back(d);
            return a;
        }, &seen), world);
        return seen.distances;
    };
    // 95 / 90.25 equals (10 × 9.5) / 9.5²: the centre's offset along the line, times the line's
    // length, divided by its squared length. That is 10 / 9.5, beyond the segment's end.
    EXPECT_EQ(query(Line({0, 0, 0}, {0, 0, 9.5f})), std::vector<RwReal>{95.0f / 90.25f});
    EXPECT_TRUE(query(Line({0, 0, 0}, {0, 0, 8.5f})).empty());  // ends before the sphere
    // At y = 2 the line passes 2 from the centre's axis, farther than the sphere reaches.
    EXPECT_TRUE(query(Line({0, 2, 0}, {0, 2, 20})).empty());
    EXPECT_EQ(query(Sphere({0, 0, 7}, 2)), std::vector<RwReal>{1.0f});
    RpIntersection point;
    point.type = rpINTERSECTPOINT;
    point.t.point = {0, 0, 10.5f};
    // The point lies 0.5 from the centre, the value reported for it.
    EXPECT_EQ(query(point), std::vector<RwReal>{0.5f});
    RpIntersection inBox;
    inBox.type = rpINTERSECTBOX;
    inBox.t.box = {{1, 1, 9.5f}, {0.5f, 0.5f, 8}};
    // A box reaching up to z = 9.5 overlaps the sphere and reports 0.
    EXPECT_EQ(query(inBox), std::vector<RwReal>{0.0f});
    RpIntersection self;
    self.type = rpINTERSECTATOMIC;
    self.t.atomic = atomic;
    EXPECT_TRUE(query(self).empty());  // never itself
    // Setting the flags to render alone drops the collision-test flag, so the atomic stops taking
    // part in line and sphere queries.
    RpAtomicSetFlags(atomic, rpATOMICRENDER);
    EXPECT_TRUE(query(Line({0, 0, 0}, {0, 0, 9.5f})).empty());
    EXPECT_TRUE(query(Sphere({0, 0, 7}, 2)).empty());
    // The clump leaves the world before it is destroyed.
    RpWorldRemoveClump(world, clump);
    RpClumpDestroy(clump);
    RpWorldDestroy(world);
}

// A world split at x = 0 into two sectors.
RpWorld* TwoSectorWorld() {
    RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
    RpWorld* world = RpWorldCreate(&box);
    // A new world has one atomic sector as its root; moving its sup.x to 0 makes it the left half.
    RpWorldSector* left = reinterpret_cast<RpWorldSector*>(world->rootSector);
    left->boundingBox.sup.x = 0;
    // The right sector is allocated at the registry's full size so its plugin data fits. It is
    // zeroed as far as the base struct and marked as an atomic sector by type -1.
    RpWorldSector* right = static_cast<RpWorldSector*>(RwMalloc(static_cast<size_t>(sectorTKList.sizeOfStruct), 0));
    std::memset(right, 0, sizeof(RpWorldSector));
    right->type = -1;
    RwLLLinkInitialize(&right->collAtomicsInWorldSector);
    RwLLLinkInitialize(&right->lightsInWorldSector);
    right->boundingBox = right->tightBoundingBox = box;
    right->boundingBox.inf.x = 0;
    // An empty mesh header and constructed plugin data let the world and its plugins treat this
    // sector like one they made.
    right->mesh = RpMeshGetEmptyHeader();
    RwPluginRegistryConstructObject(&sectorTKList, right);
    RpPlaneSector* plane = static_cast<RpPlaneSector*>(RwMalloc(sizeof(RpPlaneSector), 0));
    *plane = {0, 0.0f, reinterpret_cast<RpSector*>(left), reinterpret_cast<RpSector*>(right), 0.0f, 0.0f};
    // A plane of type 0 splits at x = 0, and its left and right values of 0 make the two children
    // meet without overlap; it replaces the root.
    world->rootSector = reinterpret_cast<RpSector*>(plane);
    return world;
}

// The editor's pick: the pixel's ray, the world's atomics on it, then their triangles; the
// smallest triangle distance wins.
RpAtomic* Pick(RpWorld* world, RwCamera* camera, RwV2d pixel) {
    RpIntersection is;
    is.type = rpINTERSECTLINE;
    // The ray through the pixel becomes the line query.
    RwCameraCalcPixelRay(camera, &is.t.line, &pixel);
    struct Best {
        RpAtomic* atomic = nullptr;
        // The distance starts at the largest float, so the first triangle hit always replaces it.
        RwReal distance = 3.4028235e38f;
        RpAtomic* current = nullptr;
    } best;
    RpCollisionWorldForAllIntersections(world, &is, [](RpIntersection* i, RpWorldSector*, RpAtomic* atomic, RwReal,
                                                       void* data) {
        Best* b = static_cast<Best*>(data);
        // The inner callback cannot see the outer one's atomic, so it is stored in current before
        // the triangle walk starts.
        b->current = atomic;
        // The same line drives every atomic's triangle walk, so distances along it compare across
        // atomics.
        RpCollisionAtomicForAllTriangles(atomic, i, [](RpIntersection*, RpCollisionTriangle* t, RwReal d, void* data2) {
            Best* b2 = static_cast<Best*>(data2);
            if (d < b2->distance) {
                b2->distance = d;
                b2->atomic = b2->current;
            }
            return t;
        }, b);
        return atomic;
    }, &best);
    return best.atomic;
}

TEST_F(Collision, PickingFindsTheNearerOfTwoBoxesOnOneRay) {
    // Each pass runs once with per-triangle tests and once with a builder tree on the shared cube.
    for (bool trees : {false, true}) {
        SCOPED_TRACE(trees ? "with builder trees" : "every triangle");
        RpWorld* world = TwoSectorWorld();
        RpClump* clump = RpClumpCreate();
        RwFrame* root = RwFrameCreate();
        RpClumpSetFrame(clump, root);
        RpGeometry* cube = Cube(2);
        ASSERT_NE(cube, nullptr);
        if (trees) {
            ASSERT_TRUE(clumpwriter::BuildGeometryCollision(cube, {true, 2, false}));
        }
        RpAtomic* boxes[2];
        const RwV3d places[2] = {{0, 0, 20}, {0, 0, 0}};  // the far one first
        // Adding the far box first means list order alone cannot give the right answer.
        for (int i = 0; i < 2; ++i) {
            boxes[i] = RpAtomicCreate();
            RwFrame* frame = RwFrameCreate();
            RwFrameTranslate(frame, &places[i], rwCOMBINEREPLACE);
            RwFrameAddChild(root, frame);
            RpAtomicSetFrame(boxes[i], frame);
            RpAtomicSetGeometry(boxes[i], cube, 0);
            RpClumpAddAtomic(clump, boxes[i]);
        }
        // Both atomics hold the cube, so the test's own reference is dropped.
        RpGeometryDestroy(cube);
        RpWorldAddClump(world, clump);
        RwCamera* camera = RwCameraCreate();
        RwFrame* eye = RwFrameCreate();
        const RwV3d back = {0, 0, -50};
        // The eye sits at z = -50 looking along +z, so the centre ray meets the near box's face at
        // z = -2 before the far box.
        RwFrameTranslate(eye, &back, rwCOMBINEREPLACE);
        RwCameraSetFrame(camera, eye);
        RwCameraSetRaster(camera, RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERA));
        RwCameraSetFarClipPlane(camera, 1000.0f);
        RpWorldAddCamera(world, camera);
        // Syncing the dirty frames brings world matrices and atomic placements up to date before
        // any query.
        RwFrameSyncDirtyList();
        EXPECT_EQ(Pick(world, camera, {32, 32}), boxes[1]);
        EXPECT_EQ(Pick(world, camera, {0, 0}), nullptr);  // the corner ray passes both
        // The near box straddles the split: each query reports it once.
        int reports = 0;
        // A line along x through the origin crosses the split and both sectors, and the near box
        // lies in each of them.
        RpIntersection along = Line({-50, 0, 0}, {50, 0, 0});
        RpCollisionWorldForAllIntersections(world, &along, [](RpIntersection*, RpWorldSector*, RpAtomic* a, RwReal,
                                                              void* data) {
            ++*static_cast<int*>(data);
            return a;
        }, &reports);
        EXPECT_EQ(reports, 1);
        reports = 0;
        RpIntersection around = Sphere({0, 0, 0}, 1);
        RpCollisionWorldForAllIntersections(world, &around, [](RpIntersection*, RpWorldSector*, RpAtomic* a, RwReal,
                                                               void* data) {
            ++*static_cast<int*>(data);
            return a;
        }, &reports);
        EXPECT_EQ(reports, 1);
        // Teardown undoes set-up in reverse: the camera leaves the world, its raster and frame are
        // detached and destroyed, then the clump leaves and the world goes.
        RpWorldRemoveCamera(world, camera);
        RwRasterDestroy(camera->frameBuffer);
        RwCameraSetRaster(camera, nullptr);
        RwCameraSetFrame(camera, nullptr);
        RwFrameDestroy(eye);
        RwCameraDestroy(camera);
        RpWorldRemoveClump(world, clump);
        RpClumpDestroy(clump);
        RpWorldDestroy(world);
    }
}

// ---- trees against every triangle ----

// A soup of small triangles of real area inside a 20-unit cube.
RpGeometry* Soup(std::mt19937& rng, int count, std::vector<RwV3d>* vertsOut, std::vector<Tri>* trisOut) {
    // Triangle centres fall in [-10, 10] on each axis, and corners lie within 1.5 of their centre
    // on each axis.
    std::uniform_real_distribution<RwReal> place(-10, 10);
    std::uniform_real_distribution<RwReal> edge(-1.5f, 1.5f);
    std::vector<RwV3d> verts;
    std::vector<Tri> tris;
    while (static_cast<int>(tris.size()) < count) {
        const RwV3d c = {place(rng), place(rng), place(rng)};
        RwV3d v[3];
        for (RwV3d& p : v) p = {c.x + edge(rng), c.y + edge(rng), c.z + edge(rng)};
        RwV3d e1;
        RwV3d e2;
        RwV3d n;
        RwV3dSub(&e1, &v[1], &v[0]);
        RwV3dSub(&e2, &v[2], &v[0]);
        // A triangle whose cross product is shorter than 0.05 (twice its area) is redrawn, so no
        // sliver reaches the tests.
        if (RwV3dLength(RwV3dCrossProduct(&n, &e1, &e2)) < 0.05f) continue;
        // Each triangle gets three vertices of its own, with indices base to base + 2.
        const RwUInt16 base = static_cast<RwUInt16>(verts.size());
        for (const RwV3d& p : v) verts.push_back(p);
        tris.push_back({base, static_cast<RwUInt16>(base + 1), static_cast<RwUInt16>(base + 2)});
    }
    *vertsOut = verts;
    *trisOut = tris;
    return nullptr;
}

TEST_F(Collision, TreesFindWhatEveryTriangleFinds) {
    // Fixed seeds make soups and queries repeat from run to run. The generator is shared across
    // forms, so each form gets a different soup.
    std::mt19937 rng(7);
    // Query coordinates reach 14, beyond the soup's bounds, so some queries miss everything.
    std::uniform_real_distribution<RwReal> coord(-14, 14);
    std::uniform_real_distribution<RwReal> radius(0.2f, 4);
    struct Form {
        const char* why;
        CollisionTreeOptions options;
        bool transformed;
    };
    const Form forms[] = {
        {"map", {true, 4, false}, false},
        {"no map", {false, 3, false}, false},
        {"single leaf", {true, 8, true}, false},
        {"map, scaled and rotated frame", {true, 6, false}, true},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.why);
        std::vector<RwV3d> verts;
        std::vector<Tri> tris;
        Soup(rng, 300, &verts, &tris);
        // The two geometries share the soup; only treed gets a tree, so plain is walked triangle
        // by triangle.
        RpGeometry* plain = Mesh(verts, tris);
        RpGeometry* treed = Mesh(verts, tris);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(treed, nullptr);
        ASSERT_TRUE(clumpwriter::BuildGeometryCollision(treed, form.options));
        // The built tree must pass validation against the geometry's triangle count before any
        // query runs.
        ASSERT_TRUE(RpCollisionDataValidate(RpCollisionGeometryGetData(treed), treed->numTriangles));
        RwMatrix transform;
        RwMatrixSetIdentity(&transform);
        if (form.transformed) {
            const RwV3d axis = {1, 1, 0};
            const RwV3d scale = {2, 2, 2};
            // The transformed form rotates 30 degrees about (1, 1, 0) and then scales by 2, so
            // queries pass through a frame that is neither identity nor rigid.
            RwMatrixRotate(&transform, &axis, 30, rwCOMBINEREPLACE);
            RwMatrixScale(&transform, &scale, rwCOMBINEPOSTCONCAT);
        }
        const RwV3d at = {3, -2, 1};
        RpAtomic* a = Place(plain, at, &transform);
        RpAtomic* b = Place(treed, at, &transform);
        // The triangles as the plain atomic numbers them: a tree without map reorders its own.
        auto key = [&](RpGeometry* g, RwInt32 index) {
            const RpTriangle& t = g->triangles[index];
            return std::array<RwUInt16, 3>{t.vertIndex[0], t.vertIndex[1], t.vertIndex[2]};
        };
        // Each hit becomes its vertex triple and distance. Sorting both lists and comparing them
        // exactly requires the same triangles at identical distances.
        auto same = [&](const std::vector<Hit>& x, const std::vector<Hit>& y) {
            std::vector<std::pair<std::array<RwUInt16, 3>, RwReal>> kx;
            std::vector<std::pair<std::array<RwUInt16, 3>, RwReal>> ky;
            for (const Hit& h : x) kx.push_back({key(plain, h.index), h.distance});
            for (const Hit& h : y) ky.push_back({key(treed, h.index), h.distance});
            std::sort(kx.begin(), kx.end());
            std::sort(ky.begin(), ky.end());
            return kx == ky;
        };
        // Frames are synced so both atomics' world matrices are current before the queries.
        RwFrameSyncDirtyList();
        int lineHits = 0;
        int sphereHits = 0;
        for (int i = 0; i < 300; ++i) {
            const RpIntersection line = Line({coord(rng), coord(rng), coord(rng)}, {coord(rng), coord(rng), coord(rng)});
            const std::vector<Hit> x = Triangles(a, line);
            ASSERT_TRUE(same(x, Triangles(b, line))) << "line " << i;
            lineHits += static_cast<int>(x.size());
            // Every 50th sphere has radius 12, enough to cover much of the soup; the rest have
            // radii from 0.2 to 4.
            const RpIntersection sphere = Sphere({coord(rng), coord(rng), coord(rng)}, i % 50 == 0 ? 12 : radius(rng));
            const std::vector<Hit> y = Triangles(a, sphere);
            ASSERT_TRUE(same(y, Triangles(b, sphere))) << "sphere " << i;
            sphereHits += static_cast<int>(y.size());
        }
        EXPECT_GT(lineHits, 20);  // the queries meet the soup often enough to mean something
        EXPECT_GT(sphereHits, 200);
        RpGeometryDestroy(plain);
        RpGeometryDestroy(treed);
    }
}

TEST_F(Collision, TwoMorphTargetsAreTestedBetweenThemWithoutTheTree) {
    // Both targets start with the same vertices; lifting target 1 to z = 2 puts the halfway blend
    // at z = 1.
    RpGeometry* g = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, 2);
    ASSERT_NE(g, nullptr);
    for (int v = 0; v < 3; ++v) g->morphTarget[1].verts[v].z = 2;
    // A tree that would miss everything, to show it is not walked.
    RpCollisionData* far = RpCollisionDataCreate(0, 1, FALSE);
    far->box = {{101, 101, 101}, {100, 100, 100}};
    RpCollisionGeometrySetData(g, far);
    RpAtomic* atomic = Place(g, {0, 0, 0});
    // The atomic holds the geometry, so the local reference is dropped.
    RpGeometryDestroy(g);
    atomic->interpolator.startMorphTarget = 0;
    atomic->interpolator.endMorphTarget = 1;
    atomic->interpolator.position = 0.5f;
    atomic->interpolator.recipTime = 1.0f;
    // The first line crosses z = 1 halfway, giving 0.5; the second crosses only z = 0, where
    // target 0 alone lies.
    const RpIntersection crossesHalfway = Line({0.25f, 0.25f, 1.5f}, {0.25f, 0.25f, 0.5f});
    const RpIntersection crossesTarget0 = Line({0.25f, 0.25f, 0.5f}, {0.25f, 0.25f, -0.5f});
    ASSERT_EQ(Triangles(atomic, crossesHalfway).size(), 1u);
    EXPECT_NEAR(Triangles(atomic, crossesHalfway)[0].distance, 0.5f, 1e-6f);
    EXPECT_TRUE(Triangles(atomic, crossesTarget0).empty());
    // An end target past the count takes the morph sphere's rule: target 0, never past the targets.
    atomic->interpolator.endMorphTarget = 7;
    // With both ends at target 0 the triangle lies at z = 0, so the two lines swap outcomes.
    EXPECT_EQ(Triangles(atomic, crossesTarget0).size(), 1u);
    EXPECT_TRUE(Triangles(atomic, crossesHalfway).empty());
}

TEST_F(Collision, AnAtomicQueryWithoutWhatItNeedsFails) {
    RpGeometry* g = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    RpIntersection line = Line({0.25f, 0.25f, 1}, {0.25f, 0.25f, -1});
    auto none = [](RpIntersection*, RpCollisionTriangle* t, RwReal, void*) { return t; };
    // This atomic is not placed, so it has no frame and is not in TearDown's list; it is destroyed
    // at the end.
    RpAtomic* bare = RpAtomicCreate();
    RpAtomicSetGeometry(bare, g, 0);
    EXPECT_EQ(RpCollisionAtomicForAllTriangles(bare, &line, none, nullptr), nullptr);  // no frame
    EXPECT_NE(TakeError().errorCode, 0u);
    RpAtomic* empty = Place(nullptr, {0, 0, 0});
    EXPECT_EQ(RpCollisionAtomicForAllTriangles(empty, &line, none, nullptr), nullptr);  // no geometry
    EXPECT_NE(TakeError().errorCode, 0u);
    RwMatrix flat;
    RwMatrixSetIdentity(&flat);
    // Zeroing the at row leaves a matrix with determinant 0, and clearing the flags stops it being
    // treated as orthonormal.
    flat.at = {0, 0, 0};
    flat.flags = 0;  // no longer orthonormal
    RpAtomic* squashed = Place(g, {0, 0, 0}, &flat);
    EXPECT_EQ(RpCollisionAtomicForAllTriangles(squashed, &line, none, nullptr), nullptr);  // cannot be inverted
    EXPECT_EQ(TakeError().errorCode, E_RW_BADPARAM);
    RpGeometry* native = RpGeometryCreate(3, 1, rpGEOMETRYNATIVE);
    ASSERT_NE(native, nullptr);
    // A native geometry keeps no triangle arrays for the walk to read.
    RpAtomic* drawn = Place(native, {0, 0, 0});
    EXPECT_EQ(RpCollisionAtomicForAllTriangles(drawn, &line, none, nullptr), nullptr);  // no triangle arrays
    EXPECT_NE(TakeError().errorCode, 0u);
    RpIntersection box;
    box.type = rpINTERSECTBOX;
    box.t.box = {{1, 1, 1}, {-1, -1, -1}};
    RpAtomic* fine = Place(g, {0, 0, 0});
    EXPECT_TRUE(Triangles(fine, box).empty());  // boxes and points find nothing
    // bare is the only atomic outside m_atomics. The test's references to native and g are dropped
    // while the placed atomics keep theirs.
    RpAtomicDestroy(bare);
    RpGeometryDestroy(native);
    RpGeometryDestroy(g);
}

// ---- the stream ----

class CollisionStream : public Collision {
protected:
    // With free lists off, every entry counts in CountingMemory, so a leaked tree or geometry
    // shows.
    RwUInt32 EngineFlags() const override { return rwENGINEINITNOFREELISTS; }

    static std::vector<RwUInt8> Bytes(const RpGeometry* g) {
        return test::WrittenBytes([&](RwStream* stream) { clumpwriter::WriteGeometry(stream, g); });
    }
    static RpGeometry* Read(std::vector<RwUInt8> bytes) {
        return test::ReadChunk<RpGeometry>(bytes, rwID_GEOMETRY, RpGeometryStreamRead);
    }
    static void ExpectSameTree(const RpCollisionData* a, const RpCollisionData* b) {
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->flags, b->flags);
        ASSERT_EQ(a->numNodes, b->numNodes);
        ASSERT_EQ(a->numEntries, b->numEntries);
        if (a->numNodes > 0) {  // the single-leaf form has no nodes at all
            EXPECT_EQ(std::memcmp(a->nodes, b->nodes, sizeof(RpCollTreeNode) * a->numNodes), 0);
        }
        if (a->map != nullptr && b->map != nullptr) {
            // Map entries are 16-bit, 2 bytes each, and are compared only when both sides have a
            // map.
            EXPECT_EQ(std::memcmp(a->map, b->map, 2u * a->numEntries), 0);
        }
    }
    // The 16-triangle grid with a map tree.
    static RpGeometry* TreedGrid(CollisionTreeOptions options = {true, 2, false}) {
        RpGeometry* g = clumpwriter::MakeGridGeometry(5);
        // The build result is not checked here; callers check the tree they get.
        if (g != nullptr) clumpwriter::BuildGeometryCollision(g, options);
        return g;
    }
};

TEST_F(CollisionStream, ABuilderTreeRoundTripsItsBoxInfFirst) {
    RpGeometry* g = TreedGrid();
    ASSERT_NE(g, nullptr);
    RpCollisionData* tree = RpCollisionGeometryGetData(g);
    ASSERT_NE(tree, nullptr);
    ASSERT_GT(tree->numNodes, 1);
    // A box with real extent lets an inf and sup stored in the wrong order show.
    ASSERT_NE(tree->box.inf.x, tree->box.sup.x);
    const std::vector<RwUInt8> bytes = Bytes(g);
    const size_t sub = test::ChunkOffset(bytes, rwID_COLLISPLUGIN);
    ASSERT_LT(sub, bytes.size());
    // The sub-chunk size is 16 bytes, plus 16 per node and three more 16-byte blocks, plus 2 per
    // map entry. For example, 5 nodes and 32 entries would give 16 + 128 + 64 = 208.
    EXPECT_EQ(test::WordAt(bytes, sub + 4), 16u + 16u * (tree->numNodes + 3u) + 2u * tree->numEntries);
    RwV3d storedFirst;
    // Past the sub-chunk's 12-byte header, 32 bytes into the body, the first stored vector of the
    // box must be its inf.
    std::memcpy(&storedFirst, bytes.data() + sub + 12 + 4 + 12 + 12 + 4, sizeof(RwV3d));
    EXPECT_EQ(std::memcmp(&storedFirst, &tree->box.inf, sizeof(RwV3d)), 0);
    RpGeometry* read = Read(bytes);
    ASSERT_NE(read, nullptr);
    const RpCollisionData* back = RpCollisionGeometryGetData(read);
    ExpectSameTree(tree, back);
    EXPECT_EQ(std::memcmp(&back->box, &tree->box, sizeof(RwBBox)), 0);
    // Writing the read geometry again gives the same bytes.
    EXPECT_EQ(Bytes(read), bytes);
    RpGeometryDestroy(read);
    RpGeometryDestroy(g);
}

TEST_F(CollisionStream, TheOldFormReadsToTheSameTree) {
    for (bool single : {false, true}) {
        SCOPED_TRACE(single ? "single leaf" : "branches");
        RpGeometry* g = TreedGrid({true, 2, single});
        ASSERT_NE(g, nullptr);
        std::vector<RwUInt8> bytes = Bytes(g);
        // The collision sub-chunk's body is swapped for the old form of the same tree.
        ASSERT_TRUE(clumpwriter::ReplaceGeometryExtension(bytes, rwID_COLLISPLUGIN,
                                                          clumpwriter::OldFormCollisionBody(RpCollisionGeometryGetData(g))));
        RpGeometry* read = Read(bytes);
        ASSERT_NE(read, nullptr);
        const RpCollisionData* back = RpCollisionGeometryGetData(read);
        ExpectSameTree(RpCollisionGeometryGetData(g), back);
        // The old form reads back with the map flag alone.
        EXPECT_EQ(back->flags, static_cast<RwUInt32>(rpCOLLISIONDATAMAP));
        const RwSphere& s = read->morphTarget[0].boundingSphere;
        // Having no box, the old form takes one from morph target 0's sphere: sup.x is centre.x +
        // radius and inf.z is centre.z - radius.
        EXPECT_EQ(back->box.sup.x, s.center.x + s.radius);
        EXPECT_EQ(back->box.inf.z, s.center.z - s.radius);
        RpGeometryDestroy(read);
        RpGeometryDestroy(g);
    }
}

TEST_F(CollisionStream, AnOldLeafOf240DropsTheTreeButNotTheGeometry) {
    RpGeometry* g = clumpwriter::MakeGridGeometry(12);  // 242 triangles
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(clumpwriter::BuildGeometryCollision(g, {true, 8, true}));
    std::vector<RwUInt8> bytes = Bytes(g);
    // The tree is one leaf of 240 entries, mapped to triangles 0 to 239, with no nodes.
    RpCollisionData* big = RpCollisionDataCreate(0, 240, TRUE);
    for (RwUInt16 e = 0; e < 240; ++e) big->map[e] = e;
    ASSERT_TRUE(clumpwriter::ReplaceGeometryExtension(bytes, rwID_COLLISPLUGIN, clumpwriter::OldFormCollisionBody(big)));
    RpCollisionDataDestroy(big);
    TakeError();
    // The read succeeds and keeps all 242 triangles, but drops the tree and records the collision
    // plugin's leaf error.
    RpGeometry* read = Read(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(RpCollisionGeometryGetData(read), nullptr);
    const RwError error = TakeError();
    EXPECT_EQ(error.pluginID, rwID_COLLISPLUGIN);
    EXPECT_EQ(error.errorCode, E_RP_COLLISIONTREELEAF);
    EXPECT_EQ(read->numTriangles, 242);
    RpGeometryDestroy(read);
    RpGeometryDestroy(g);
}

TEST_F(CollisionStream, ACutAtAnyByteFailsAndFreesEverything) {
    RpGeometry* g = TreedGrid();
    ASSERT_NE(g, nullptr);
    const std::vector<RwUInt8> bytes = Bytes(g);
    RpGeometryDestroy(g);
    const long before = CountingMemory::Live();
    // Each prefix past the 12-byte header must fail, and the live count must return to the
    // baseline every time.
    for (size_t cut = 12; cut < bytes.size(); ++cut) {
        RpGeometry* read = Read(std::vector<RwUInt8>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        EXPECT_EQ(read, nullptr) << "cut at " << cut;
        if (read != nullptr) RpGeometryDestroy(read);
        TakeError();
        ASSERT_EQ(CountingMemory::Live(), before) << "cut at " << cut;
    }
}

TEST_F(CollisionStream, HostileTreesAreRefused) {
    RpGeometry* g = clumpwriter::MakeGridGeometry(3);  // 8 triangles
    ASSERT_NE(g, nullptr);
    const RpCollTreeRef leaf0 = {0, 4, 0};
    const RpCollTreeRef leaf4 = {0, 4, 4};
    // leaf0 and leaf4 each hold 4 entries, starting at 0 and at 4, covering the 8 entries between
    // them; a branch ref names a node index.
    auto branch = [](RwUInt16 n) { return RpCollTreeRef{0, rpCOLLTREEBRANCH, n}; };
    struct Case {
        const char* why;
        std::vector<RpCollTreeNode> nodes;
        RwUInt16 entries;
        bool map;
        RwUInt16 mapValue;  // every map entry
    };
    const Case cases[] = {
        {"a branch past the nodes", {{branch(1), 0, leaf4, 0}}, 8, true, 0},
        {"a node reached twice", {{branch(1), 0, branch(1), 0}, {leaf0, 0, leaf4, 0}}, 8, true, 0},
        {"a loop back to the root", {{branch(1), 0, leaf4, 0}, {branch(0), 0, leaf0, 0}}, 8, true, 0},
        {"a node never reached", {{leaf0, 0, leaf4, 0}, {leaf0, 0, leaf4, 0}}, 8, true, 0},
        {"axis 12", {{{12, 4, 0}, 0, {12, 4, 4}, 0}}, 8, true, 0},
        {"axes that differ", {{{0, 4, 0}, 0, {4, 4, 4}, 0}}, 8, true, 0},
        {"a leaf of 240", {{{0, 240, 0}, 0, leaf4, 0}}, 8, true, 0},
        {"leaves out of order", {{leaf4, 0, leaf0, 0}}, 8, true, 0},
        {"a leaf past the entries", {{leaf0, 0, {0, 5, 4}, 0}}, 8, true, 0},
        {"a leaf past the triangles", {{leaf0, 0, {0, 5, 4}, 0}}, 0, false, 0},
        {"a map entry past the triangles", {{leaf0, 0, leaf4, 0}}, 8, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case builds a tree that validation must refuse. Set on the geometry and written,
        // the same tree must then fail to read without leaking.
        RpCollisionData* data = RpCollisionDataCreate(static_cast<RwUInt16>(c.nodes.size()), c.entries, c.map ? TRUE : FALSE);
        std::memcpy(data->nodes, c.nodes.data(), sizeof(RpCollTreeNode) * c.nodes.size());
        // A map value of 0 gives the identity map. Any other value fills every entry, so 8 points
        // past triangles 0 to 7.
        for (RwUInt16 e = 0; c.map && e < c.entries; ++e) data->map[e] = c.mapValue != 0 ? c.mapValue : e;
        EXPECT_FALSE(RpCollisionDataValidate(data, g->numTriangles));
        RpCollisionGeometrySetData(g, data);
        const std::vector<RwUInt8> bytes = Bytes(g);
        const long before = CountingMemory::Live();
        EXPECT_EQ(Read(bytes), nullptr);
        EXPECT_EQ(CountingMemory::Live(), before);
        TakeError();
    }
    // Counts the sub-chunk cannot hold fail before anything is made.
    ASSERT_TRUE(clumpwriter::BuildGeometryCollision(g, {true, 2, false}));
    const std::vector<RwUInt8> good = Bytes(g);
    // 12 bytes past the sub-chunk's start skips its header.
    const size_t body = test::ChunkOffset(good, rwID_COLLISPLUGIN) + 12;
    struct Patch {
        const char* why;
        size_t at;
        RwUInt32 value;
    };
    const RwUInt32 nodes = RpCollisionGeometryGetData(g)->numNodes;
    // 0x10008 is 65536 + 8, so its low 16 bits equal the real 8 entries and only a check of the
    // full word refuses it; 0x10000 + nodes does the same for the node count.
    const Patch patches[] = {
        {"entries above 65535", body + 56, 0x10008},
        {"nodes above 65535", body + 60, 0x10000 + nodes},
        {"nodes past the chunk", body + 60, nodes + 1},
        {"entries past the chunk", body + 56, 9},
        {"a struct longer than its chunk", body + 20, 0x1000},
    };
    for (const Patch& p : patches) {
        SCOPED_TRACE(p.why);
        std::vector<RwUInt8> bytes = good;
        test::PutWord(bytes, p.at, p.value);
        const long allocations = CountingMemory::Allocations();
        const long before = CountingMemory::Live();
        EXPECT_EQ(Read(bytes), nullptr);
        EXPECT_EQ(CountingMemory::Live(), before);
        // Fewer than 40 new allocations show the reader refused the count before allocating by it.
        EXPECT_LT(CountingMemory::Allocations() - allocations, 40);  // never the counts' worth
        TakeError();
    }
    RpGeometryDestroy(g);
}

TEST_F(CollisionStream, TreesTooDeepForTheWalksAreRefusedAndNeverOverrunThem) {
    // Chains of 32 and 33 branches over 34 thin triangles along x.
    std::vector<RwV3d> verts;
    std::vector<Tri> tris;
    // Each triangle has its own three vertices at x = t, so the 34 triangles line up along x.
    for (RwUInt16 t = 0; t < 34; ++t) {
        const RwReal x = static_cast<RwReal>(t);
        verts.push_back({x, 0, 0});
        verts.push_back({x + 0.5f, 0, 0});
        verts.push_back({x, 1, 0});
        tris.push_back({static_cast<RwUInt16>(3 * t), static_cast<RwUInt16>(3 * t + 1), static_cast<RwUInt16>(3 * t + 2)});
    }
    RpGeometry* g = Mesh(verts, tris);
    ASSERT_NE(g, nullptr);
    for (RwUInt16 depth : {32, 33}) {
        SCOPED_TRACE(depth);
        // The tree has depth nodes and depth + 1 unmapped entries: one for each right leaf and one
        // for the last left leaf.
        RpCollisionData* data = RpCollisionDataCreate(depth, static_cast<RwUInt16>(depth + 1), FALSE);
        data->box = {{40, 1, 0}, {0, 0, 0}};
        for (RwUInt16 n = 0; n < depth; ++n) {
            // Left the deeper branch, right one triangle; both sides span the line, so a walk
            // keeps every right leaf pending on its way down.
            const RpCollTreeRef left = n + 1 < depth ? RpCollTreeRef{0, rpCOLLTREEBRANCH, static_cast<RwUInt16>(n + 1)}
                                                     : RpCollTreeRef{0, 1, 0};
            // The split is on x with values 40 and 0, so both sides cover the line. The right leaf
            // is entry depth - n, and the last node's left leaf is entry 0.
            data->nodes[n] = {left, 40, {0, 1, static_cast<RwUInt16>(depth - n)}, 0};
        }
        // Validation accepts 32 levels and refuses 33.
        EXPECT_EQ(RpCollisionDataValidate(data, g->numTriangles) != 0, depth == 32);
        RpCollisionGeometrySetData(g, data);
        RpAtomic* atomic = Place(g, {0, 0, 0});
        RwFrameSyncDirtyList();
        // Set directly, a deep tree still cannot overrun the walks: they stop with an error.
        RpIntersection line = Line({0.1f, 0.1f, 1}, {40.1f, 0.1f, -1});
        auto any = [](RpIntersection*, RpCollisionTriangle* t, RwReal, void*) { return t; };
        RpAtomic* result = RpCollisionAtomicForAllTriangles(atomic, &line, any, nullptr);
        // Set without validation, the 33-level tree makes the line query stop and return null.
        EXPECT_EQ(result != nullptr, depth == 32);
        // The sphere's centre lies about 20 from the box's far corner at (40, 1, 0), well within
        // its radius of 40.
        RpIntersection sphere = Sphere({20, 0.5f, 0}, 40);
        EXPECT_NE(RpCollisionAtomicForAllTriangles(atomic, &sphere, any, nullptr), nullptr);  // wholly inside
        // The error from the refused depth is taken before the next pass.
        TakeError();
    }
    RpGeometryDestroy(g);
}

// A sector's tree has no world stream of its own: it round-trips through the sector registry's
// extension chunk, and the older form takes the sector's tight box.
TEST_F(CollisionStream, ASectorsTreeRoundTripsInItsExtensionChunk) {
    RwBBox box = {{20, 20, 20}, {-20, -20, -20}};
    RpWorld* world = RpWorldCreate(&box);
    // A second world supplies a sector to read into.
    RpWorld* other = RpWorldCreate(&box);
    ASSERT_NE(world, nullptr);
    ASSERT_NE(other, nullptr);
    RpWorldSector* sectors[2] = {reinterpret_cast<RpWorldSector*>(world->rootSector),
                                 reinterpret_cast<RpWorldSector*>(other->rootSector)};
    std::mt19937 rng(5);
    std::vector<RwV3d> verts;
    std::vector<Tri> tris;
    // Both sectors get the same 40 triangles and a tight box unlike the world box, so a box taken
    // from the sector shows.
    Soup(rng, 40, &verts, &tris);
    for (RpWorldSector* sector : sectors) {
        sector->numVertices = static_cast<RwUInt16>(verts.size());
        sector->numPolygons = static_cast<RwUInt16>(tris.size());
        sector->vertices = static_cast<RwV3d*>(RwMalloc(sizeof(RwV3d) * verts.size(), 0));
        sector->polygons = static_cast<RpPolygon*>(RwMalloc(sizeof(RpPolygon) * tris.size(), 0));
        std::memcpy(sector->vertices, verts.data(), sizeof(RwV3d) * verts.size());
        for (size_t t = 0; t < tris.size(); ++t) sector->polygons[t] = {{tris[t][0], tris[t][1], tris[t][2]}, 0};
        sector->tightBoundingBox = {{11, 12, 13}, {-11, -12, -13}};
    }
    // Only sector 0 gets a tree; sector 1 can gain one only by reading.
    ASSERT_TRUE(clumpwriter::BuildSectorCollision(sectors[0], {true, 3, false}));
    const RpCollisionData* tree = RpCollisionWorldSectorGetData(sectors[0]);
    auto readInto = [&](std::vector<RwUInt8> bytes) {
        RwMemory memory = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
        // The sector registry's extensions are read from the bytes into sector 1.
        const RwBool ok = RwPluginRegistryReadExtensions(&sectorTKList, stream, sectors[1]);
        RwStreamClose(stream, nullptr);
        return ok;
    };
    std::vector<RwUInt8> bytes =
        test::WrittenBytes([&](RwStream* stream) { RwPluginRegistryWriteExtensions(&sectorTKList, stream, sectors[0]); });
    ASSERT_TRUE(readInto(bytes));
    ExpectSameTree(tree, RpCollisionWorldSectorGetData(sectors[1]));
    EXPECT_EQ(std::memcmp(&RpCollisionWorldSectorGetData(sectors[1])->box, &tree->box, sizeof(RwBBox)), 0);
    // The older form: the same body in place of the current one.
    const std::vector<RwUInt8> old = clumpwriter::OldFormCollisionBody(tree);
    std::vector<RwUInt8> oldBytes = test::WrittenBytes([&](RwStream* stream) {
        // The extension header's size counts the 12-byte sub-chunk header as well as the body.
        RwStreamWriteChunkHeader(stream, rwID_EXTENSION, static_cast<RwUInt32>(old.size()) + 12, rwLIBRARYVERSION,
                                 rwLIBRARYBUILD);
        RwStreamWriteChunkHeader(stream, rwID_COLLISPLUGIN, static_cast<RwUInt32>(old.size()), rwLIBRARYVERSION,
                                 rwLIBRARYBUILD);
        RwStreamWrite(stream, old.data(), static_cast<RwUInt32>(old.size()));
    });
    ASSERT_TRUE(readInto(oldBytes));
    const RpCollisionData* back = RpCollisionWorldSectorGetData(sectors[1]);
    ExpectSameTree(tree, back);
    // The old form takes sector 1's tight box as the tree's box.
    EXPECT_EQ(std::memcmp(&back->box, &sectors[1]->tightBoundingBox, sizeof(RwBBox)), 0);
    // Hostile counts of the older form fail before anything is made, and leave the old tree.
    struct Patch {
        const char* why;
        size_t at;  // in the sub-chunk body
        RwUInt32 value;
    };
    // 0x10001 + 1 is 0x10002, above 65535. The past-the-chunk rows ask for one or two more than
    // the body holds.
    const Patch patches[] = {
        {"nodes above 65535", 0, 0x10001 + 1},
        {"entries above 65535", 4, 0x10000},
        {"nodes past the chunk", 0, tree->numNodes + 2u},
        {"entries past the chunk", 4, tree->numEntries + 1u},
        {"an axis of 2", 8, 2u << 16 | 0x0202},
    };
    for (const Patch& p : patches) {
        SCOPED_TRACE(p.why);
        std::vector<RwUInt8> spoilt = oldBytes;
        // Offset 24 skips the extension and sub-chunk headers and reaches the body.
        test::PutWord(spoilt, 24 + p.at, p.value);
        const long before = CountingMemory::Live();
        EXPECT_FALSE(readInto(spoilt));
        EXPECT_EQ(CountingMemory::Live(), before);
        // A refused read must leave sector 1 with the tree it already had.
        EXPECT_EQ(RpCollisionWorldSectorGetData(sectors[1]), back);
        TakeError();
    }
    RpWorldDestroy(world);
    RpWorldDestroy(other);
}

}  // namespace
