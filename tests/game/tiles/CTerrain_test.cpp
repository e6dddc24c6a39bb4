/*
 * Checks the static tables that classify terrain shapes 0 to 13, with -1 and 14 just outside them:
 * classes, slope, fill, complements and corners. It then checks how tile codes map to shapes and
 * diggability, what shape a dig or a cut leaves, and which code a dug tile gets. The table tests
 * share kShapes and ExpectPerShape, so each expected vector lines up column by column with the
 * header comment above it. The fixture tests check the dig dust flag and that a diggable terrain's
 * particle emitter fails once the application instance is destroyed.
 */
#include "game/tiles/CTerrain.h"

#include "present/CParticleReference.h"
#include "tests/game/tiles/TileTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Shapes -1 (no terrain) to 14 (past the table), one column each.
const int32_t kShapes[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

// Compares a static per-shape function with one expected value for each entry of kShapes. The size
// assertion stops a table that has gained or lost a column before its values fall out of step.
template <class Value>
void ExpectPerShape(const char* what, Value (*function)(int32_t), const std::vector<Value>& expected) {
    ASSERT_EQ(expected.size(), std::size(kShapes)) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(function(kShapes[i]), expected[i]) << what << " of shape " << kShapes[i];
    }
}

TEST(TerrainShapes, ClassesPerShape) {
    //                                      -1  0  1  2  3  4  5  6  7  8  9 10 11 12 13 14
    ExpectPerShape<bool>("even", CTerrain::IsEvenShape, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0});
    ExpectPerShape<bool>("odd", CTerrain::IsOddShape, {0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0});
    ExpectPerShape<bool>("empty", CTerrain::IsEmptyShape, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ExpectPerShape<bool>("quarter", CTerrain::IsQuarterShape, {0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0});
    ExpectPerShape<bool>("half", CTerrain::IsHalfShape, {0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0});
    ExpectPerShape<bool>("three quarter", CTerrain::IsThreeQuarterShape,
                         {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0});
    ExpectPerShape<bool>("full", CTerrain::IsFullShape, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0});
    ExpectPerShape<bool>("ramp", CTerrain::IsRampShape, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0});
    ExpectPerShape<bool>("solid top", CTerrain::HasSolidTop, {0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0});
}

TEST(TerrainShapes, MeasuresPerShape) {
    //                                        -1     0     1      2      3      4      5      6
    //                                         7     8     9     10     11     12     13     14
    ExpectPerShape<float>("slope angle", CTerrain::GetSlopeAngle,
                          {0, 0, 0, 0, 0, 0, 0, -45.0f, 45.0f, -22.5f, 22.5f, -22.5f, 22.5f, 0, 0, 0});
    ExpectPerShape<float>("fill height", CTerrain::GetFillHeight,
                          {40, 40, 40, 40, 40, 40, 40, 20, 20, 10, 10, 30, 30, 40, 40, 40});
    // The fill fraction follows the class: 0.25, 0.5, 0.75 or 1, and 0 for -1 and 14.
    ExpectPerShape<float>("fill fraction", CTerrain::GetFillFraction,
                          {0, 0.5f, 0.5f, 0.25f, 0.25f, 0.75f, 0.75f, 0.5f, 0.5f, 0.25f, 0.25f, 0.75f, 0.75f, 1, 1, 0});
    // Pairs 0-7, 1-6, 2-11, 3-10, 4-9 and 5-8 complement each other both ways. 12 and -1 map to
    // each other, while 13 and 14 map to themselves.
    ExpectPerShape<int32_t>("complement", CTerrain::GetComplementShape,
                            {12, 7, 6, 11, 10, 9, 8, 1, 0, 5, 4, 3, 2, -1, 13, 14});
    // Half and quarter shapes have three corners, three quarter and full shapes four, and -1 and
    // 14 none.
    ExpectPerShape<int32_t>("corner count", CTerrain::GetShapeCornerCount,
                            {0, 3, 3, 3, 3, 4, 4, 3, 3, 3, 3, 4, 4, 4, 4, 0});
}

TEST(TerrainShapes, OutlineSurfaceAndUndersideCorners) {
    struct Row {
        int32_t shape;
        int32_t outline[4];
        int32_t surface[2];    // left, right
        int32_t underside[2];  // left, right
    };
    const Row rows[] = {
        {-1, {-1, -1, -1, -1}, {-1, -1}, {-1, -1}}, {0, {0, 1, 4, -1}, {0, 1}, {0, 5}},
        {1, {0, 1, 5, -1}, {0, 1}, {4, 1}},         {2, {0, 1, 2, -1}, {0, 1}, {0, 3}},
        {3, {0, 1, 3, -1}, {0, 1}, {2, 1}},         {4, {3, 4, 1, 0}, {0, 1}, {2, 5}},
        {5, {0, 1, 2, 5}, {0, 1}, {4, 3}},          {6, {0, 5, 4, -1}, {4, 1}, {4, 5}},
        {7, {1, 5, 4, -1}, {0, 5}, {4, 5}},         {8, {5, 4, 2, -1}, {4, 3}, {4, 5}},
        {9, {3, 5, 4, -1}, {2, 5}, {4, 5}},         {10, {0, 3, 4, 5}, {2, 1}, {4, 5}},
        {11, {1, 5, 2, 4}, {0, 3}, {4, 5}},         {12, {1, 5, 0, 4}, {0, 1}, {4, 5}},
        {13, {1, 5, 0, 4}, {0, 1}, {4, 5}},         {14, {-1, -1, -1, -1}, {-1, -1}, {-1, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shape);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(CTerrain::GetShapeCorner(row.shape, i), row.outline[i]) << "outline corner " << i;
        }
        // Outline indices run from 0 to 3; 4 and -1 lie outside that range and give -1 for every
        // shape.
        EXPECT_EQ(CTerrain::GetShapeCorner(row.shape, 4), -1);
        EXPECT_EQ(CTerrain::GetShapeCorner(row.shape, -1), -1);
        // The corner lookups take 1 for the left corner and 0 for the right, the reverse of the
        // row's left, right order.
        EXPECT_EQ(CTerrain::GetSurfaceCorner(row.shape, 1), row.surface[0]);
        EXPECT_EQ(CTerrain::GetSurfaceCorner(row.shape, 0), row.surface[1]);
        EXPECT_EQ(CTerrain::GetUndersideCorner(row.shape, 1), row.underside[0]);
        EXPECT_EQ(CTerrain::GetUndersideCorner(row.shape, 0), row.underside[1]);
    }
}

TEST(TerrainShapes, CodesGiveShapesAndDiggability) {
    struct Row {
        int32_t code;
        int32_t shape;  // -1: refused
        bool diggable;
    };
    // For example, 44 = 32 + 12 gives shape 12 and stays diggable, 134 gives shape 6 and 173 gives
    // shape 13 without being diggable, and -1, 127 and 300 are refused.
    const Row rows[] = {
        {0, 0, true},    {12, 12, true},   {13, 13, true},   {44, 12, true},   {127, -1, false}, {128, 0, false},
        {134, 6, false}, {140, 12, false}, {173, 13, false}, {223, -1, false}, {224, -1, false}, {240, -1, false},
        {253, 12, false}, {-1, -1, false}, {300, -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(CTerrain::GetShapeFromCode(row.code), row.shape);
        CTerrain terrain;
        // Initialise succeeds only when a shape comes out; it then keeps the code as the model id
        // and takes its fill from the shape.
        ASSERT_EQ(terrain.Initialise(row.code), row.shape >= 0);
        if (row.shape >= 0) {
            EXPECT_EQ(terrain.GetShape(), row.shape);
            EXPECT_EQ(terrain.GetModelId(), row.code);
            EXPECT_EQ(terrain.IsDiggable(), row.diggable);
            EXPECT_EQ(terrain.GetFill(), CTerrain::GetFillFraction(row.shape));
        }
    }
}

TEST(TerrainShapes, RemaindersWithoutAShapeAreRefused) {
    for (int32_t block = 0; block < 7; ++block) {
        for (int32_t shape = 14; shape < 32; ++shape) {
            // Remainders 14 to 31 in each block of 32 are refused (block 1, remainder 20 is code
            // 52), and the refused terrain is left with shape -1 and no corners.
            const int32_t code = 32 * block + shape;
            CTerrain terrain;
            EXPECT_FALSE(terrain.Initialise(code)) << code;
            EXPECT_EQ(terrain.GetShape(), -1) << code;
            EXPECT_EQ(terrain.GetCornerCount(), 0) << code;
        }
    }
}

TEST(TerrainShapes, KeptCornersPerShape) {
    // Each row lists the corner indices the shape keeps, with -1 in fourth place when the shape
    // has three.
    const int32_t kept[14][4] = {{0, 1, 5, -1}, {0, 1, 4, -1}, {0, 1, 3, -1}, {0, 1, 2, -1}, {0, 1, 2, 5},
                                 {0, 1, 3, 4},  {4, 5, 1, -1}, {4, 5, 0, -1}, {4, 5, 3, -1}, {4, 5, 2, -1},
                                 {4, 5, 2, 1},  {4, 5, 3, 0},  {0, 1, 4, 5},  {0, 1, 4, 5}};
    for (int32_t shape = 0; shape < 14; ++shape) {
        SCOPED_TRACE(shape);
        CTerrain terrain;
        // Codes 0 to 13 give the shape of the same number, so Initialise(shape) yields that shape.
        ASSERT_TRUE(terrain.Initialise(shape));
        EXPECT_EQ(terrain.GetCornerCount(), kept[shape][3] < 0 ? 3 : 4);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(terrain.GetCorner(i), kept[shape][i]);
        }
        // The instance forms read the terrain's own shape.
        EXPECT_EQ(terrain.GetSurfaceCorner(1), CTerrain::GetSurfaceCorner(shape, 1));
        EXPECT_EQ(terrain.GetUndersideCorner(0), CTerrain::GetUndersideCorner(shape, 0));
        EXPECT_EQ(terrain.GetSlopeAngle(), CTerrain::GetSlopeAngle(shape));
        EXPECT_EQ(terrain.GetFillHeight(), CTerrain::GetFillHeight(shape));
        EXPECT_EQ(terrain.HasSolidTop(), CTerrain::HasSolidTop(shape));
    }
}

TEST(TerrainShapes, DugTileCodes) {
    struct Row {
        int32_t shape;
        int32_t diggable;
        int32_t base;
        int32_t code;
    };
    // The code is base plus shape, plus 128 when the tile is not diggable: 64 + 5 = 69, 64 + 5 +
    // 128 = 197, 32 + 13 + 128 = 173. Shapes -1 and 14 give 240 whatever the base.
    const Row rows[] = {{-1, 1, 32, 240}, {0, 1, 32, 32},   {5, 1, 64, 69},  {5, 0, 64, 197},
                        {13, 0, 32, 173}, {12, 1, 64, 76}, {14, 1, 32, 240}};
    for (const Row& row : rows) {
        EXPECT_EQ(CTerrain::GetDugTileCode(row.shape, row.diggable, row.base), row.code) << row.shape;
    }
}

TEST(TerrainShapes, DigShapeByFillTopAndSide) {
    struct Row {
        float fill;
        int32_t shapes[4];  // (top, even), (top, odd), (ramp, even), (ramp, odd)
    };
    // The first two arguments choose top or ramp and even or odd, and the fill picks the class
    // (0.25 gives quarter shapes 2, 3, 8 and 9). At a fill of 1 every combination gives -1.
    const Row rows[] = {{0.25f, {2, 3, 8, 9}}, {0.5f, {0, 1, 6, 7}}, {0.75f, {4, 5, 10, 11}}, {1.0f, {-1, -1, -1, -1}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fill);
        EXPECT_EQ(DigShape(1, 1, row.fill), row.shapes[0]);
        EXPECT_EQ(DigShape(1, 0, row.fill), row.shapes[1]);
        EXPECT_EQ(DigShape(0, 1, row.fill), row.shapes[2]);
        EXPECT_EQ(DigShape(0, 0, row.fill), row.shapes[3]);
    }
}

TEST(TerrainShapes, CutShape) {
    struct Row {
        const char* why;
        int32_t shape;
        int32_t cut;
        int32_t rest;
    };
    // Below full, a cut with a smaller fill leaves the shape as it was, and a cut with the same or
    // a larger fill leaves -1. Full 12 cut by half 0 leaves 7, the complement of 0, and full 13
    // with nothing cut becomes 12.
    const Row rows[] = {
        {"full cell, cut of a half: what the cut leaves", 12, 0, 7},
        {"full cell, whole cut", 12, 12, -1},
        {"full cell, nothing cut", 13, -1, 12},
        {"already the rest of the cut", 7, 0, 7},
        {"quarter, nothing cut", 2, -1, 2},
        {"quarter, any cut", 2, 8, -1},
        {"half, cut of a quarter", 0, 2, 0},
        {"half, cut of a half", 0, 6, -1},
        {"half, whole cut", 6, 12, -1},
        {"three quarter, cut of a quarter", 4, 3, 4},
        {"three quarter, cut of a quarter, ramp side", 11, 8, 11},
        {"three quarter, cut of a half", 10, 1, 10},
        {"three quarter, cut of three quarters", 5, 4, -1},
        {"no terrain", -1, 5, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(CTerrain::CutShape(row.shape, row.cut), row.rest);
    }
}

class Terrain : public TileObjects {};

TEST_F(Terrain, NoDigDustInTheDemoLevel) {
    CTerrain terrain;
    ASSERT_TRUE(terrain.Initialise(12));
    terrain.StartDigEffect(true, false);  // without an emitter only the flag moves
    EXPECT_TRUE(terrain.IsDigEffectOn());
    terrain.StopDigEffect();
    EXPECT_FALSE(terrain.IsDigEffectOn());
    // The application's level is the demo level until a level file sets a theme: no dust there.
    const RwV3d position = {0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(terrain.InitialiseParticleEmitter(&position));
    EXPECT_EQ(terrain.GetDigParticles(), nullptr);
}

TEST(TerrainWithoutModels, DiggableTerrainIsRefusedWithoutItsDust) {
    CWoolrun::DestroyInstance();
    CTerrain terrain;
    // Code 12 is a diggable shape, so this terrain asks for dust and fails to get it here.
    ASSERT_TRUE(terrain.Initialise(12));
    const RwV3d position = {1.0f, 2.0f, 3.0f};
    EXPECT_FALSE(terrain.InitialiseParticleEmitter(&position));  // no model manager: no emitter
    CWoolrun::DestroyInstance();
}

}  // namespace
