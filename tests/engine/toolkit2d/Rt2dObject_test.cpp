// Shapes and the brushes they paint with.
#include "engine/toolkit2d/Rt2d.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/RwTexture.h"
#include "tests/engine/toolkit2d/ToolkitFixture.h"
#include "tests/support/Im3DCapture.h"

namespace {

using test::CountingMemory;
using test::Im3DCapture;
using test::ToolkitFixture;
using Shape = ToolkitFixture;

// Builds a shape with one node whose path is a w by h rectangle from the origin. Each node takes
// its own reference on the brush, which is what the reference counts in the freeing test rely on.
Rt2dShape* RectShape(Rt2dBrush* brush, RwReal w, RwReal h) {
    Rt2dShape* shape = Rt2dShapeCreate();
    Rt2dPath* path = Rt2dPathCreate();
    Rt2dPathRect(path, 0, 0, w, h);
    Rt2dShapeAddNode(shape, 1, Rt2dPathUnlock(path), brush);
    return shape;
}

// A fresh brush packs to opaque white, has no flags and has a width of 0.5. The colour-varies flag
// is set as soon as any channel of any corner differs, and alpha alone is enough.
TEST_F(Shape, AFreshBrushPaintsOpaqueWhite) {
    Rt2dBrush* brush = Rt2dBrushCreate();
    ASSERT_NE(brush, nullptr);
    const RwRGBA packed = Rt2dBrushGetPackedColour(brush);
    EXPECT_EQ(Rt2dPackRGBA(packed), 0xFFFFFFFFu);
    EXPECT_EQ(Rt2dBrushGetFlags(brush), 0u);
    EXPECT_EQ(Rt2dBrushGetWidth(brush), 0.5f);

    const RwRGBA a = {1, 2, 3, 4}, b = {1, 2, 3, 5};
    Rt2dBrushSetColours(brush, &a, &a, &a, &a);
    EXPECT_EQ(Rt2dBrushGetFlags(brush), 0u) << "four equal corners";
    Rt2dBrushSetColours(brush, &a, &a, &a, &b);
    EXPECT_EQ(Rt2dBrushGetFlags(brush), rt2dBRUSHCOLOURVARIES) << "alpha alone differs";

    RwTexture* texture = RwTextureCreate(RwRasterCreate(2, 2, 32, rwRASTERTYPETEXTURE));
    Rt2dBrushSetTexture(brush, texture);
    // One reference comes from creation and one is taken by the brush.
    EXPECT_EQ(texture->refCount, 2);
    Rt2dBrushSetTexture(brush, texture);
    EXPECT_EQ(texture->refCount, 2) << "the same texture again";
    const RwV2d uv = {0.5f, 0.5f};
    // Four equal UV corners count as no UV mapping at all.
    Rt2dBrushSetUV(brush, &uv, &uv, &uv, &uv);
    EXPECT_EQ(Rt2dBrushGetFlags(brush) & rt2dBRUSHUSESUV, 0u) << "equal corners clear the bit, texture or not";
    RwTextureDestroy(texture);
    EXPECT_TRUE(Rt2dBrushFree(brush));
}

// Each corner channel is multiplied by its multiplier, then offset by offset times 255, then
// clamped. Vertex 0 is the lower-left corner and vertex 3 the lower-right, packed as ARGB. For
// example, alpha 255 * 0.5 = 127.5 becomes 0x7F. A red offset of 0.1 adds 25.5, which gives 0x19
// on the blue corner, while the red corner's 255 + 25.5 is clamped back to 0xFF.
TEST_F(Shape, TheColourTransformScalesAndOffsetsEveryCorner) {
    GuiSetUp();
    Rt2dBrush* brush = Rt2dBrushCreate();
    const RwRGBA from = {255, 0, 0, 255}, to = {0, 0, 255, 255};
    Rt2dBrushSetColours(brush, &from, &to, &to, &from);
    Rt2dShape* shape = RectShape(brush, 10, 5);
    Im3DCapture capture;
    struct Row {
        const char* why;
        RwReal multiplier[4];
        RwReal offset[4];
        RwUInt32 lowerLeft, lowerRight;
    };
    const Row rows[] = {
        {"unchanged", {1, 1, 1, 1}, {0, 0, 0, 0}, 0xFFFF0000, 0xFF0000FF},
        {"alpha halved", {1, 1, 1, 0.5f}, {0, 0, 0, 0}, 0x7FFF0000, 0x7F0000FF},
        {"red offset by 25.5, clamped", {1, 1, 1, 1}, {0.1f, 0, 0, 0}, 0xFFFF0000, 0xFF1900FF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        capture.Clear();
        Rt2dShapeDraw(shape, row.multiplier, row.offset);
        ASSERT_EQ(capture.batches.size(), 1u);
        EXPECT_EQ(capture.batches[0].vertices[0].colour, row.lowerLeft);
        EXPECT_EQ(capture.batches[0].vertices[3].colour, row.lowerRight);
        // Drawing works on transformed colours without writing them into the brush.
        EXPECT_EQ(brush->colourB.base[3], 255.0f) << "the brush is given back unchanged";
    }
    // A brush that does not vary paints its packed colour, transformed.
    Rt2dBrushSetColours(brush, &from, &from, &from, &from);
    capture.Clear();
    const RwReal half[4] = {1, 1, 1, 0.5f}, none[4] = {0, 0, 0, 0};
    // All four corners are equal now, so the varies flag is clear and the packed red, with its
    // alpha halved, reaches the vertex.
    Rt2dShapeDraw(shape, half, none);
    EXPECT_EQ(capture.batches.at(0).vertices[0].colour, 0x7FFF0000u);
    Rt2dShapeFree(shape);
    EXPECT_TRUE(Rt2dBrushFree(brush));
}

// The first render combines the object matrix with the matrix stack and keeps the result. Later
// renders reuse it until the object matrix changes, so moving the stack alone has no effect.
TEST_F(Shape, TheFirstDrawFixesTheMatrix) {
    GuiSetUp();
    Rt2dBrush* brush = Rt2dBrushCreate();
    Rt2dShape* shape = RectShape(brush, 10, 5);
    Rt2dObjectMatrixTranslate(shape, 100, 50);
    Rt2dObjectMatrixScale(shape, 2, 2);
    Im3DCapture capture;
    Rt2dShapeRender(shape);
    Rt2dMatrixStackTranslate(300, 0);  // the stack moves
    Rt2dShapeRender(shape);
    ASSERT_EQ(capture.batches.size(), 2u);
    EXPECT_EQ(std::memcmp(&capture.batches[0].matrix, &capture.batches[1].matrix, sizeof(RwMatrix)), 0);
    // Rendering leaves the stack as deep as it found it.
    EXPECT_EQ(Rt2dMatrixStackGetDepth(), 0);
    Rt2dMatrixStackIdentity();
    RwMatrix inverse;
    // The inverse of the device matrix maps captured world positions back into device units.
    RwMatrixInvert(&inverse, Rt2dMatrixStackGetDeviceMatrix());
    // Corner (10, 5) is scaled by 2 to (20, 10), then moved by (100, 50) to (120, 60), even though
    // the translate call came first.
    const RwV3d corner = Apply(capture.batches[0].matrix, 10, 5);
    const RwV3d device = Apply(inverse, corner.x, corner.y, corner.z);
    EXPECT_NEAR(device.x, 120.0f, 0.1f) << "scaled first, then moved";
    EXPECT_NEAR(device.y, 60.0f, 0.1f);

    capture.Clear();
    Rt2dObjectMatrixIdentity(shape);  // a change: the next draw takes the stack again
    Rt2dMatrixStackTranslate(300, 0);
    Rt2dShapeRender(shape);
    // The origin under an identity object matrix lands where the stack's 300-unit translation puts
    // it.
    const RwV3d moved = Apply(inverse, Apply(capture.batches.at(0).matrix, 0, 0).x,
                              Apply(capture.batches.at(0).matrix, 0, 0).y, 1.0f);
    EXPECT_NEAR(moved.x, 300.0f, 0.1f);
    Rt2dShapeFree(shape);
    Rt2dBrushFree(brush);
}

// The shared brush starts at 1, and three nodes raise it to 4. Freeing both shapes releases every
// node's reference, including the pathless node's, which brings it back to 1.
TEST_F(Shape, FreeingReleasesPathsAndBrushes) {
    Rt2dBrush* shared = Rt2dBrushCreate();
    Rt2dShape* first = RectShape(shared, 1, 1);
    Rt2dShape* second = RectShape(shared, 2, 2);
    Rt2dShapeAddNode(second, 0, nullptr, shared);  // no path: the brush reference is released too
    EXPECT_EQ(shared->refCount, 4);
    EXPECT_TRUE(Rt2dShapeFree(first));
    EXPECT_TRUE(Rt2dShapeFree(second));
    EXPECT_EQ(shared->refCount, 1);
    EXPECT_EQ(Rt2dShapeFree(nullptr), FALSE);

    Rt2dBrush* brush = Rt2dBrushCreate();
    Rt2dShape* a = RectShape(brush, 1, 1);
    Rt2dShape* b = RectShape(brush, 1, 1);
    // This drops the caller's reference, taking the count from 3 to 2. It returns FALSE while the
    // nodes still hold the brush.
    EXPECT_FALSE(Rt2dBrushFree(brush)) << "the caller's reference: the nodes hold it";
    Rt2dShapeFree(a);
    EXPECT_EQ(brush->refCount, 1);
    Rt2dShapeFree(b);  // the last reference: the brush is gone
    // This is the shared brush's last reference, so the free succeeds.
    EXPECT_TRUE(Rt2dBrushFree(shared));
}

TEST_F(Shape, CreationOutOfMemoryGivesBackWhatItTook) {
    // Warm the object free list, then fail each allocation in turn.
    Rt2dShapeFree(Rt2dShapeCreate());
    // The loop fails the nth allocation for nth = 1, 2 and so on. Every failed creation must leave
    // the live allocation count where it was. The first nth that lets creation succeed ends the
    // loop, and it must come after at least two failures.
    for (long nth = 1;; ++nth) {
        const long live = CountingMemory::Live();
        CountingMemory::FailAllocation(nth);
        Rt2dShape* shape = Rt2dShapeCreate();
        // Zero turns the failure injection off again before anything else allocates.
        CountingMemory::FailAllocation(0);
        if (shape != nullptr) {
            Rt2dShapeFree(shape);
            EXPECT_GT(nth, 2);
            break;
        }
        EXPECT_EQ(CountingMemory::Live(), live) << nth;
    }
    // This takes the error left by the failed creations.
    test::TakeError();
}

}  // namespace
