/*
 * Checks how Rt2d paths become immediate-mode 3D batches, read back through Im3DCapture. A fill is
 * one triangle strip whose colours and texture coordinates come from the brush's four corners
 * spread over the outline's bounding box. A stroke is a mitered band of vertex pairs. Outlines too
 * long for one batch continue in further batches. Each test calls GuiSetUp first so the batch
 * flags carry the GUI's transform bits, builds the capture before drawing, and calls Clear between
 * draws within one test.
 */
#include "engine/toolkit2d/Rt2d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/RwTexture.h"
#include "tests/engine/toolkit2d/ToolkitFixture.h"
#include "tests/support/Im3DCapture.h"

namespace {

using test::Im3DCapture;
using test::ToolkitFixture;
using StrokeFill = ToolkitFixture;

// The expected colours show these packed as 0xAARRGGBB: kRed becomes 0xFFFF0000 and kBlue becomes
// 0xFF0000FF.
constexpr RwRGBA kRed = {255, 0, 0, 255};
constexpr RwRGBA kGreen = {0, 255, 0, 255};
constexpr RwRGBA kBlue = {0, 0, 255, 255};
constexpr RwRGBA kWhite = {255, 255, 255, 255};

// Returns a new path holding one rectangle; the caller frees it with Rt2dPathFree.
Rt2dPath* Rect(RwReal x, RwReal y, RwReal w, RwReal h) {
    Rt2dPath* path = Rt2dPathCreate();
    Rt2dPathRect(path, x, y, w, h);
    return path;
}

TEST_F(StrokeFill, ARectangleFillsAsOneStripWithCornerColours) {
    GuiSetUp();
    Rt2dPath* path = Rect(0, 0, 10, 5);
    Rt2dBrush* brush = Rt2dBrushCreate();
    // The four arguments land on the corners bottom-left, bottom-right, top-right and top-left, as
    // the expected table shows: red at (0, 0), green at (10, 0), blue at (10, 5) and white at (0,
    // 5).
    Rt2dBrushSetColours(brush, &kRed, &kGreen, &kBlue, &kWhite);
    const RwV2d uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // Coordinates go to the corners in the same order, so (0, 1) sits at the origin and (1, 0) at
    // (10, 5).
    Rt2dBrushSetUV(brush, &uv[0], &uv[1], &uv[2], &uv[3]);
    Im3DCapture capture;
    ASSERT_TRUE(capture.Installed());
    ASSERT_EQ(Rt2dPathDrawFill(path, brush), path);
    ASSERT_EQ(capture.batches.size(), 1u);
    const test::Im3DBatch& batch = capture.batches[0];
    ASSERT_EQ(batch.draws.size(), 1u);
    EXPECT_EQ(batch.draws[0].primType, rwPRIMTYPETRISTRIP);
    // Five indices cover five vertices: the strip repeats its first vertex, then takes the left
    // edge bottom to top, then the right edge bottom to top.
    EXPECT_EQ(batch.draws[0].indices, (std::vector<RwUInt16>{0, 1, 2, 3, 4}));
    struct Expected {
        RwReal x, y;
        RwUInt32 colour;
        RwReal u, v;
    };
    const Expected expected[] = {{0, 0, 0xFFFF0000, 0, 1},
                                 {0, 0, 0xFFFF0000, 0, 1},
                                 {0, 5, 0xFFFFFFFF, 0, 0},
                                 {10, 0, 0xFF00FF00, 1, 1},
                                 {10, 5, 0xFF0000FF, 1, 0}};
    ASSERT_EQ(batch.vertices.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(batch.vertices[i].x, expected[i].x);
        EXPECT_EQ(batch.vertices[i].y, expected[i].y);
        EXPECT_EQ(batch.vertices[i].z, 1.0f) << "the layer depth";
        EXPECT_EQ(batch.vertices[i].colour, expected[i].colour);
        EXPECT_EQ(batch.vertices[i].u, expected[i].u);
        EXPECT_EQ(batch.vertices[i].v, expected[i].v);
    }
    EXPECT_EQ(batch.flags & 7u, 6u) << "the GUI's transform flags, no texture";
    ASSERT_FALSE(capture.renderStates.empty());
    // Render state 1 takes the texture raster (the textured case below expects texture->raster
    // there); an untextured brush sets it to null.
    EXPECT_EQ(capture.renderStates[0], std::make_pair(1, static_cast<void*>(nullptr)));
    Rt2dBrushFree(brush);
    Rt2dPathFree(path);
}

TEST_F(StrokeFill, ARectangleStrokesAsAMiteredBand) {
    GuiSetUp();
    Rt2dPath* path = Rect(0, 0, 10, 5);
    Rt2dBrush* brush = Rt2dBrushCreate();
    Im3DCapture capture;
    Rt2dPathDrawStroke(path, brush);
    ASSERT_EQ(capture.batches.size(), 1u);
    // The default brush draws a band one unit wide. Each corner yields an inner and an outer
    // vertex offset 0.5 along both axes, which is the miter of a right angle. The closed outline
    // repeats its first pair, so 4 corners plus 1 give 10 vertices.
    const RwReal expected[10][2] = {{0.5f, 0.5f}, {-0.5f, -0.5f}, {9.5f, 0.5f}, {10.5f, -0.5f}, {9.5f, 4.5f},
                                    {10.5f, 5.5f}, {0.5f, 4.5f},  {-0.5f, 5.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}};
    const test::Im3DBatch& batch = capture.batches[0];
    ASSERT_EQ(batch.vertices.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(batch.vertices[i].x, expected[i][0], 1e-3f);
        EXPECT_NEAR(batch.vertices[i].y, expected[i][1], 1e-3f);
        // With no colours set, the brush paints opaque white.
        EXPECT_EQ(batch.vertices[i].colour, 0xFFFFFFFFu);
    }
    EXPECT_EQ(batch.flags & 7u, 6u);
    EXPECT_EQ(batch.draws.at(0).primType, rwPRIMTYPETRISTRIP);

    // A textured brush: coordinates travel with the batch and the texture's states are set.
    RwTexture* texture = RwTextureCreate(RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE));
    ASSERT_NE(texture, nullptr);
    RwTextureSetFilterMode(texture, rwFILTERLINEAR);
    RwTextureSetAddressingU(texture, rwTEXTUREADDRESSCLAMP);
    RwTextureSetAddressingV(texture, rwTEXTUREADDRESSCLAMP);
    Rt2dBrushSetTexture(brush, texture);
    capture.Clear();
    Rt2dPathDrawStroke(path, brush);
    ASSERT_EQ(capture.batches.size(), 1u);
    // The texture adds the low bit to the GUI's 6.
    EXPECT_EQ(capture.batches[0].flags & 7u, 7u);
    // Expected states: 1 is the raster, 9 the filter mode and 2 the addressing; with U and V both
    // clamped, only one entry for state 2 is expected.
    EXPECT_EQ(capture.renderStates,
              (std::vector<std::pair<RwInt32, void*>>{{1, texture->raster},
                                                      {9, reinterpret_cast<void*>(rwFILTERLINEAR)},
                                                      {2, reinterpret_cast<void*>(rwTEXTUREADDRESSCLAMP)}}));
    RwTextureDestroy(texture);  // the brush holds the other reference
    Rt2dBrushFree(brush);
    Rt2dPathFree(path);
}

TEST_F(StrokeFill, LongOutlinesSplitIntoContinuingBatches) {
    GuiSetUp();
    Rt2dBrush* brush = Rt2dBrushCreate();
    struct Row {
        const char* why;
        bool fill;
        int points;
        std::vector<size_t> batches;
    };
    // A stroke makes two vertices per point, and a fill makes one per point including the closing
    // repeat. Each batch holds at most 254, and a continuing batch starts with the previous
    // batch's last two vertices, so it adds 252 new ones. So 128 stroke points make 256 vertices,
    // split as 254 and 2 + 2 = 4. 1001 points make 2002, split as 254, six more of 254, then 236 +
    // 2 = 238. A 300-point fill splits as 254 and 46 + 2 = 48.
    const Row rows[] = {
        {"stroke of 127 points: one batch", false, 127, {254}},
        {"stroke of 128 points: two", false, 128, {254, 4}},
        {"stroke of a 1,000-segment polyline", false, 1001, {254, 254, 254, 254, 254, 254, 254, 238}},
        {"fill of 254 points: one batch", true, 254, {254}},
        {"fill of 255 points: two", true, 255, {254, 3}},
        {"fill of a 300-point convex outline", true, 300, {254, 48}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Rt2dPath* path = Rt2dPathCreate();
        // Points on a circle; a fill's last point closes on its first.
        const int drawn = row.fill ? row.points - 1 : row.points;
        for (int i = 0; i < drawn; ++i) {
            // Angles step evenly round a full turn (6.2831853 is 2 pi), so the points spread round
            // the circle without repeating.
            const RwReal a = 6.2831853f * static_cast<RwReal>(i) / static_cast<RwReal>(drawn);
            const RwReal x = 300.0f + 200.0f * std::cos(a), y = 300.0f + 200.0f * std::sin(a);
            if (i == 0) {
                Rt2dPathAddMoveto(path, x, y);
            } else if (row.fill) {
                Rt2dPathAddLineto(path, x, y);
            } else {
                Rt2dPathAddLineto(path, static_cast<RwReal>(i), static_cast<RwReal>(i % 2));  // a zig-zag line
            }
        }
        if (row.fill) {
            Rt2dPathAddClosepath(path);
        }
        Im3DCapture capture;
        // A conditional expression picks fill or stroke; the returned path is not used here.
        row.fill ? Rt2dPathDrawFill(path, brush) : Rt2dPathDrawStroke(path, brush);
        ASSERT_EQ(capture.batches.size(), row.batches.size());
        for (size_t b = 0; b < row.batches.size(); ++b) {
            SCOPED_TRACE(b);
            const test::Im3DBatch& batch = capture.batches[b];
            EXPECT_EQ(batch.vertices.size(), row.batches[b]);
            EXPECT_EQ(batch.draws.at(0).indices.size(), row.batches[b]);
            if (b > 0) {
                // The strip goes on: the batch starts with the previous one's last two vertices.
                const test::Im3DBatch& previous = capture.batches[b - 1];
                const size_t n = previous.vertices.size();
                // Only x of the first carried vertex and y of the second are compared.
                EXPECT_EQ(batch.vertices[0].x, previous.vertices[n - 2].x);
                EXPECT_EQ(batch.vertices[1].y, previous.vertices[n - 1].y);
            }
        }
        Rt2dPathFree(path);
    }
    Rt2dBrushFree(brush);
}

TEST_F(StrokeFill, DegenerateOutlines) {
    GuiSetUp();
    Rt2dBrush* brush = Rt2dBrushCreate();
    const RwRGBA low = {0, 0, 0, 255}, high = {255, 255, 255, 255};
    // The left corners are low and the right corners high, so colour depends only on the
    // horizontal position s across the bounding box.
    Rt2dBrushSetColours(brush, &low, &high, &high, &low);
    Im3DCapture capture;

    Rt2dPath* still = Rt2dPathCreate();  // a stroke of length 0: t = 0 everywhere
    Rt2dPathAddMoveto(still, 5, 5);
    Rt2dPathAddLineto(still, 5, 5);
    // Zero length must not turn into NaN through division, and every vertex takes the start
    // colour.
    Rt2dPathDrawStroke(still, brush);
    ASSERT_EQ(capture.batches.size(), 1u);
    for (const RwIm3DVertex& v : capture.batches[0].vertices) {
        EXPECT_EQ(v.colour, 0xFF000000u);
        EXPECT_FALSE(std::isnan(v.x));
    }

    capture.Clear();
    Rt2dPath* flat = Rect(0, 0, 10, 0);  // a box of height 0: v = 0
    // With no height, the vertical coordinate is 0, but the horizontal gradient still runs from x
    // = 0 to x = 10; vertex 3 is the (10, 0) corner, as in the first test.
    Rt2dPathDrawFill(flat, brush);
    ASSERT_EQ(capture.batches.size(), 1u);
    EXPECT_EQ(capture.batches[0].vertices[0].colour, 0xFF000000u) << "s = 0 at x = 0";
    EXPECT_EQ(capture.batches[0].vertices[3].colour, 0xFFFFFFFFu) << "s = 1 at x = 10";

    capture.Clear();
    Rt2dPath* line = Rt2dPathCreate();  // closed with two points: nothing to fill
    Rt2dPathAddMoveto(line, 0, 0);
    Rt2dPathAddLineto(line, 0, 0);
    Rt2dPathAddClosepath(line);
    Rt2dPathDrawFill(line, brush);
    Rt2dPath* open = Rt2dPathCreate();  // open: not filled
    Rt2dPathAddMoveto(open, 0, 0);
    Rt2dPathAddLineto(open, 4, 0);
    Rt2dPathAddLineto(open, 4, 4);
    Rt2dPathDrawFill(open, brush);
    // Neither the two-point closed path nor the open three-point path produced a batch.
    EXPECT_TRUE(capture.batches.empty());
    // A null path yields null.
    EXPECT_EQ(Rt2dPathDrawFill(nullptr, brush), nullptr);

    // Colours are truncated toward zero: 254.9 is written as 254.
    const RwRGBA zero = {0, 0, 0, 255}, full = {255, 0, 0, 255};
    Rt2dBrushSetColours(brush, &zero, &full, &full, &zero);
    Rt2dPath* wide = Rt2dPathCreate();
    Rt2dPathAddMoveto(wide, 0, 0);
    Rt2dPathAddLineto(wide, 999.6f, 0);  // s = 0.9996: red 254.898
    Rt2dPathAddLineto(wide, 1000, 1);
    Rt2dPathAddLineto(wide, 0, 1);
    Rt2dPathAddClosepath(wide);
    capture.Clear();
    // The bounding box is 1000 wide, so the point at 999.6 lies at s = 0.9996.
    Rt2dPathDrawFill(wide, brush);
    ASSERT_EQ(capture.batches.size(), 1u);
    EXPECT_EQ(capture.batches[0].vertices[3].colour, 0xFFFE0000u);
    Rt2dPathFree(wide);

    Rt2dPathFree(still);
    Rt2dPathFree(flat);
    Rt2dPathFree(line);
    Rt2dPathFree(open);
    Rt2dBrushFree(brush);
}

}  // namespace
