/*
 * Checks how paths turn moveto, lineto, curveto and closepath calls into node arrays. Each node
 * carries a kind, a point, a join normal and the running distance along the path. A join normal is
 * the miter of its two edges' outward unit normals, so offsetting by it keeps both edges at
 * distance 1. Curves are checked after flattening into the scratch path at the current pixel
 * tolerance. Locking, bounds and glyph closing are tested on the same node data.
 */
#include "engine/toolkit2d/Rt2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/engine/toolkit2d/ToolkitFixture.h"

namespace {

using test::ToolkitFixture;
using Path = ToolkitFixture;

// This copies only the head sub-path's nodes, as Rt2dPathNodes reports them, so the tests can
// index them.
std::vector<Rt2dPathNode> Nodes(Rt2dPath* sub) {
    RwInt32 n = 0;
    Rt2dPathNode* nodes = Rt2dPathNodes(sub, &n);
    return std::vector<Rt2dPathNode>(nodes, nodes + n);
}

// The rectangle runs (0,0), (10,0), (10,5), (0,5), (0,0), with kind 0 for the moveto and 1 for
// each lineto. Each corner's normal is the outward miter (±1, ±1), and dist accumulates the edge
// lengths 10, 5, 10 and 5 into 10, 15, 25 and 30.
TEST_F(Path, ARectangleRunsCounterClockwiseWithOutwardMiters) {
    Rt2dPath* path = Rt2dPathCreate();
    ASSERT_NE(path, nullptr);
    Rt2dPathRect(path, 0.0f, 0.0f, 10.0f, 5.0f);
    struct Expected {
        RwInt32 kind;
        RwReal x, y, nx, ny, dist;
    };
    const Expected expected[] = {{0, 0, 0, -1, -1, 0},  {1, 10, 0, 1, -1, 10}, {1, 10, 5, 1, 1, 15},
                                 {1, 0, 5, -1, 1, 25}, {1, 0, 0, -1, -1, 30}};
    const std::vector<Rt2dPathNode> nodes = Nodes(path);
    ASSERT_EQ(nodes.size(), 5u);
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i].kind, expected[i].kind);
        EXPECT_EQ(nodes[i].x, expected[i].x);
        EXPECT_EQ(nodes[i].y, expected[i].y);
        EXPECT_NEAR(nodes[i].nx, expected[i].nx, 1e-3f);
        EXPECT_NEAR(nodes[i].ny, expected[i].ny, 1e-3f);
        // The tolerance is relative to dist, so the starting node's zero distance must match
        // exactly.
        EXPECT_NEAR(nodes[i].dist, expected[i].dist, 1e-3f * expected[i].dist);
    }
    EXPECT_EQ(path->closed, 1);
    Rt2dPathFree(path);
}

// In the closed case, the leg back to (0,0) coincides with the start, so closepath adds no node.
// The start's normal then solves (0,-1)·j = 1 and (-k,k)·j = 1 with k = √½, which gives j =
// (-1-√2, -1). An edge along +x has normal (0,-1), and one along -x has normal (0,1).
TEST_F(Path, Joins) {
    struct Row {
        const char* why;
        void (*build)(Rt2dPath*);
        size_t count;     // entries of the head sub-path
        size_t at;        // the entry checked
        RwReal nx, ny;    // its normal
    };
    const Row rows[] = {
        {"closed end: no entry added, the end normals merged",
         [](Rt2dPath* p) {
             Rt2dPathAddMoveto(p, 0, 0);
             Rt2dPathAddLineto(p, 10, 0);
             Rt2dPathAddLineto(p, 10, 10);
             Rt2dPathAddLineto(p, 0, 0);
             Rt2dPathAddClosepath(p);
         },
         4, 0, -1.0f - std::sqrt(2.0f), -1.0f},  // the miter of (0, -1) and the diagonal's normal
        {"second moveto: the first sub-path keeps its points",
         [](Rt2dPath* p) {
             Rt2dPathAddMoveto(p, 0, 0);
             Rt2dPathAddLineto(p, 10, 0);
             Rt2dPathAddMoveto(p, 5, 5);
             Rt2dPathAddLineto(p, 5, 9);
         },
         2, 1, 0.0f, -1.0f},
        {"zero-length lineto keeps the previous normal",
         [](Rt2dPath* p) {
             Rt2dPathAddMoveto(p, 0, 0);
             Rt2dPathAddLineto(p, 10, 0);
             Rt2dPathAddLineto(p, 10, 0);
         },
         3, 2, 0.0f, -1.0f},
        {"U-turn takes the outgoing normal",
         [](Rt2dPath* p) {
             Rt2dPathAddMoveto(p, 0, 0);
             Rt2dPathAddLineto(p, 10, 0);
             Rt2dPathAddLineto(p, 0, 0);
         },
         3, 1, 0.0f, 1.0f},
        {"lineto on an empty sub-path is a moveto",
         [](Rt2dPath* p) { Rt2dPathAddLineto(p, 3, 4); }, 1, 0, 0.0f, 0.0f},
        {"curveto on an empty sub-path is a moveto to its end",
         [](Rt2dPath* p) { Rt2dPathAddCurveto(p, 1, 1, 2, 2, 3, 4); }, 1, 0, 0.0f, 0.0f},
        {"closepath on an empty sub-path does nothing", [](Rt2dPath* p) { Rt2dPathAddClosepath(p); }, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Rt2dPath* path = Rt2dPathCreate();
        row.build(path);
        const std::vector<Rt2dPathNode> nodes = Nodes(path);
        ASSERT_EQ(nodes.size(), row.count);
        // Every sub-path with nodes opens with a moveto, and degenerate joins never produce NaN
        // normals.
        if (row.count > 0) {
            EXPECT_EQ(nodes[0].kind, rt2dMOVETO);
            EXPECT_FALSE(std::isnan(nodes[row.at].nx) || std::isnan(nodes[row.at].ny));
        }
        // The closepath row has no entries, so its normal checks are skipped.
        if (row.count > row.at) {
            EXPECT_NEAR(nodes[row.at].ny, row.ny, 1e-3f);
            EXPECT_NEAR(nodes[row.at].nx, row.nx, 1e-3f);
        }
        Rt2dPathFree(path);
    }
}

// The closed triangle's first point: joins of (0, -1) and the closing leg's normal.
TEST_F(Path, AClosedTriangleMergesItsEndNormals) {
    Rt2dPath* path = Rt2dPathCreate();
    Rt2dPathAddMoveto(path, 0, 0);
    Rt2dPathAddLineto(path, 10, 0);
    Rt2dPathAddLineto(path, 10, 10);
    Rt2dPathAddClosepath(path);
    const std::vector<Rt2dPathNode> nodes = Nodes(path);
    // The last point (10,10) is not the start, so closepath appends a lineto back to (0,0), making
    // four entries.
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0].nx, nodes[3].nx);
    EXPECT_EQ(nodes[0].ny, nodes[3].ny);
    // Both edges at distance 1 when offset by the join: p · j = 1 for each unit normal p.
    const RwReal k = std::sqrt(0.5f);
    EXPECT_NEAR(nodes[0].nx * 0 + nodes[0].ny * -1, 1.0f, 1e-3f);
    // The closing leg runs from (10,10) to (0,0) with direction (-k,-k), so its outward normal is
    // (-k,k).
    EXPECT_NEAR(nodes[0].nx * -k + nodes[0].ny * k, 1.0f, 1e-3f);
    Rt2dPathFree(path);
}

// The tolerance is set in pixels for each row. A finer tolerance splits the curve more: 16 linetos
// at half a pixel against 2 at 32 pixels. Controls lying on the chord need a single lineto. Four
// equal points are split down to the limit of 128, and a curve ending on its start is split at
// least once.
TEST_F(Path, CurvesFlattenToTheTolerance) {
    GuiSetUp();
    struct Row {
        const char* why;
        RwReal pixels;
        RwReal p[8];
        RwInt32 linetos;
    };
    const Row rows[] = {
        {"half a pixel", 0.5f, {0, 0, 0, 100, 100, 100, 100, 0}, 16},
        {"the GUI's 32 pixels", 32.0f, {0, 0, 0, 100, 100, 100, 100, 0}, 2},
        {"straight: controls on the chord", 0.5f, {0, 0, 10, 10, 20, 20, 30, 30}, 1},
        {"four equal points: split to the limit", 0.5f, {5, 5, 5, 5, 5, 5, 5, 5}, 128},
        {"end on the start: split at least once", 32.0f, {0, 0, 0, 1, 1, 1, 0, 0}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Rt2dSetTolerance(row.pixels);
        Rt2dPath* path = Rt2dPathCreate();
        Rt2dPathAddMoveto(path, row.p[0], row.p[1]);
        Rt2dPathAddCurveto(path, row.p[2], row.p[3], row.p[4], row.p[5], row.p[6], row.p[7]);
        EXPECT_EQ(path->flat, 0);
        // The curve is flattened into the freshly reset scratch path, and the source keeps its
        // curveto unflattened.
        Rt2dPath* flat = Rt2dPathFlatten(Rt2dPathScratchReset(), path);
        const std::vector<Rt2dPathNode> nodes = Nodes(flat);
        ASSERT_EQ(static_cast<RwInt32>(nodes.size()), row.linetos + 1);
        for (const Rt2dPathNode& node : nodes) {
            // Even zero-length segments from coincident points must give finite normals and
            // distances.
            ASSERT_FALSE(std::isnan(node.nx) || std::isnan(node.ny) || std::isnan(node.dist));
        }
        // The last flattened point is exactly the curve's end, not an approximation of it.
        EXPECT_EQ(nodes.back().x, row.p[6]);
        EXPECT_EQ(nodes.back().y, row.p[7]);
        Rt2dPathFree(path);
    }
}

TEST_F(Path, LockingBoundsAndGlyphs) {
    Rt2dPath* path = Rt2dPathCreate();
    Rt2dPathAddMoveto(path, 0, 0);
    Rt2dPathAddCurveto(path, -5, 20, 30, -7, 10, 10);
    // Unlock returns the same path, and its count covers the moveto plus the three curveto points.
    ASSERT_EQ(Rt2dPathUnlock(path), path);
    EXPECT_EQ(path->count, 4);
    EXPECT_EQ(Rt2dPathUnlock(path), path) << "unlocking an unlocked path changes nothing";
    EXPECT_EQ(path->count, 4);
    RwReal box[4] = {0, 0, 0, 0};
    Rt2dPathGetBounds(path, box);
    // Bounds are minimum x, minimum y, maximum x and maximum y over all points, control points
    // included: -5, -7, 30 and 20.
    EXPECT_EQ(box[0], -5.0f) << "control points count";
    EXPECT_EQ(box[1], -7.0f);
    EXPECT_EQ(box[2], 30.0f);
    EXPECT_EQ(box[3], 20.0f);
    ASSERT_EQ(Rt2dPathLock(path), path);
    // Locking sets count to -1, while the nodes stay readable.
    EXPECT_EQ(path->count, -1);
    EXPECT_EQ(Nodes(path).size(), 4u);
    Rt2dPathFree(path);

    Rt2dPath* glyph = Rt2dPathCreate();
    Rt2dPathAddMoveto(glyph, 1, 1);
    Rt2dPathAddMoveto(glyph, 2, 2);
    Rt2dPathAddLineto(glyph, 3, 3);
    Rt2dPathAddMoveto(glyph, 0.6f, 0);
    // The result starts at (2,2), and the trailing lone moveto at (0.6,0) leaves no sub-path
    // behind, so only one sub-path of two entries remains.
    Rt2dPath* kept = Rt2dPathCloseGlyph(glyph);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->next, nullptr);
    ASSERT_EQ(Nodes(kept).size(), 2u);
    EXPECT_EQ(Nodes(kept)[0].x, 2.0f);
    Rt2dPathFree(kept);
}

}  // namespace
