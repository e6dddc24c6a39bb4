/*
 * Tests D3D9 raster locks and the raster operations around them. A lock shows one mip level at the
 * device pitch, and unlocking restores the full size. Repeat locks, repeat unlocks and z-buffer
 * locks are refused with error codes. Camera locks go through a system-memory copy, and a write to
 * level 0 triggers mipmap generation when the device makes no levels. The tests also cover palette
 * locks, copy rectangles, the render grid of source and destination raster types, nearest-index
 * clears of palettised textures and camera-texture clears. The fixture starts the engine with the
 * default answers; Restart swaps in others, and TearDown clears the raster context first.
 */
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <cstring>

#include "engine/core/RwIm2D.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwTexture.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9Raster.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9RasterLock.h"
#include "tests/support/D3d9Trace.h"
#include "tests/support/D3d9Answers.h"
#include "tests/support/EngineFixture.h"

namespace {

using test::TakeError;

// Counts mipmap generation callbacks; SetUp resets it for each test.
int g_generated = 0;
RwBool CountGeneration(RwRaster*, RwImage*) {
    ++g_generated;
    return TRUE;
}

test::D3d9Answers AlphaPalettes() {
    test::D3d9Answers a;
    a.palettes = true;
    a.alphaPalette = true;
    return a;
}

class D3d9Locks : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        plat::D3d9ResetTestControls();
        g_generated = 0;
        ASSERT_TRUE(StartEngine());
    }
    void TearDown() override {
        // The raster context is cleared before the engine is torn down.
        RwD3D9SetRasterContext(nullptr, nullptr, 0);
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
    // The engine is shut down before the new answers are installed, so the next start sees them.
    bool Restart(const test::D3d9Answers& answers) {
        ShutDown();
        test::UseD3d9Answers(answers);
        return StartEngine();
    }
};

TEST_F(D3d9Locks, ALockShowsOneLevelAtTheLockedPitch) {
    RwRaster* wide = RwRasterCreate(64, 32, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP);
    RwRaster* square = RwRasterCreate(64, 64, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP);
    ASSERT_TRUE(wide && square);
    struct Row {
        RwRaster* raster;
        RwUInt8 level;
        RwInt32 width, height;
    };
    // Level 3 of 64 x 32 is 64 >> 3 by 32 >> 3 = 8 x 4, and level 6 of 64 x 64 is 1 x 1.
    for (const Row& row : {Row{wide, 0, 64, 32}, Row{wide, 3, 8, 4}, Row{square, 6, 1, 1}}) {
        SCOPED_TRACE(row.level);
        const RwInt32 fullWidth = row.raster->width, fullHeight = row.raster->height;
        RwUInt8* pixels = RwRasterLock(row.raster, row.level, rwRASTERLOCKWRITE);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(row.raster->width, row.width);
        EXPECT_EQ(row.raster->height, row.height);
        EXPECT_EQ(row.raster->stride, RwD3D9RasterExtGet(row.raster)->lockedRect.Pitch);
        EXPECT_EQ(RwD3D9RasterExtGet(row.raster)->lockedLevel, row.level);
        // Writing the level's last byte at 4 bytes per pixel shows that the whole level is
        // addressable at the locked pitch.
        pixels[row.raster->stride * (row.height - 1) + 4 * row.width - 1] = 0x5A;  // the level's last byte
        EXPECT_EQ(RwRasterUnlock(row.raster), row.raster);
        // Unlocking puts back the full size and sets the stride to 0.
        EXPECT_EQ(row.raster->width, fullWidth);
        EXPECT_EQ(row.raster->height, fullHeight);
        EXPECT_EQ(row.raster->stride, 0);
    }
    RwRasterDestroy(wide);
    RwRasterDestroy(square);
}

TEST_F(D3d9Locks, RefusedLocksAndUnlocksSayWhy) {
    RwRaster* texture = RwRasterCreate(8, 8, 0, rwRASTERTYPETEXTURE);
    RwRaster* z = RwRasterCreate(8, 8, 0, rwRASTERTYPEZBUFFER);
    ASSERT_TRUE(texture && z);
    ASSERT_NE(RwRasterLock(texture, 0, rwRASTERLOCKREAD), nullptr);
    // A second lock while the first is held is refused.
    EXPECT_EQ(RwRasterLock(texture, 0, rwRASTERLOCKREAD), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVRASTERLOCKREQ);
    RwRasterUnlock(texture);
    // After the first unlock, a second unlock has nothing to release and is refused.
    EXPECT_EQ(RwRasterUnlock(texture), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVRASTERUNLOCKREQ);
    EXPECT_EQ(RwRasterLock(z, 0, rwRASTERLOCKREAD), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVRASTERLOCKREQ);
    RwRasterDestroy(texture);
    RwRasterDestroy(z);
}

// A read lock makes an offscreen plain surface and fetches the render target into it. Unlocking
// after a read writes nothing back.
TEST_F(D3d9Locks, CameraLocksGoThroughASystemMemoryCopy) {
    RwRaster* camera = RwRasterCreate(1024, 768, 0, rwRASTERTYPECAMERA);
    ASSERT_NE(camera, nullptr);
    plat::D3d9ClearCalls();
    ASSERT_NE(RwRasterLock(camera, 0, rwRASTERLOCKREAD), nullptr);
    EXPECT_EQ(plat::D3d9CallCount("CreateOffscreenPlainSurface"), 1u);
    EXPECT_EQ(plat::D3d9CallCount("GetRenderTargetData"), 1u);
    RwRasterUnlock(camera);
    EXPECT_EQ(plat::D3d9CallCount("UpdateSurface"), 0u) << "nothing written";

    plat::D3d9ClearCalls();
    // A write lock skips the fetch, and its unlock sends the surface back with one UpdateSurface.
    ASSERT_NE(RwRasterLock(camera, 0, rwRASTERLOCKWRITE), nullptr);
    EXPECT_EQ(plat::D3d9CallCount("GetRenderTargetData"), 0u);
    RwRasterUnlock(camera);
    EXPECT_EQ(plat::D3d9CallCount("UpdateSurface"), 1u);
    RwRasterDestroy(camera);
}

// With automatic mipmaps refused, the raster's autoMipmap low nibble is 0. Then only unlocking a
// write lock of level 0 calls the generation callback, and after that unlock lockedLevel reads
// 0xFF.
TEST_F(D3d9Locks, WritingLevel0MakesTheLevelsTheDeviceDoesNot) {
    test::D3d9Answers answers;
    answers.autoMipmaps = false;
    ASSERT_TRUE(Restart(answers));
    RwTextureSetMipmapGenerationCallBack(CountGeneration);
    RwRaster* raster = RwRasterCreate(16, 16, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(RwD3D9RasterExtGet(raster)->autoMipmap & 0x0F, 0);
    ASSERT_NE(RwRasterLock(raster, 0, rwRASTERLOCKREAD), nullptr);
    RwRasterUnlock(raster);
    EXPECT_EQ(g_generated, 0) << "read only";
    ASSERT_NE(RwRasterLock(raster, 0, rwRASTERLOCKWRITE), nullptr);
    RwRasterUnlock(raster);
    EXPECT_EQ(g_generated, 1);
    EXPECT_EQ(RwD3D9RasterExtGet(raster)->lockedLevel, 0xFF);
    RwRasterDestroy(raster);
}

// A palette lock records its read or write mode in privateFlags. Only a write unlock sends
// SetPaletteEntries, and every unlock clears the mode bits. A raster without a palette refuses the
// lock.
TEST_F(D3d9Locks, PaletteLocksFollowTheirModeAndReachTheDevice) {
    ASSERT_TRUE(Restart(AlphaPalettes()));
    RwRaster* palettised = RwRasterCreate(2, 2, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL8);
    RwRaster* plain = RwRasterCreate(2, 2, 0, rwRASTERTYPETEXTURE);
    ASSERT_TRUE(palettised && plain);
    plat::D3d9ClearCalls();
    RwUInt8* palette = RwRasterLockPalette(palettised, rwRASTERLOCKREAD);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palettised->privateFlags & rwRASTERPALETTELOCKED, rwRASTERPALETTELOCKEDREAD);
    RwRasterUnlockPalette(palettised);
    EXPECT_EQ(plat::D3d9CallCount("SetPaletteEntries"), 0u);
    palette = RwRasterLockPalette(palettised, rwRASTERLOCKWRITE);
    EXPECT_EQ(RwRasterLockPalette(palettised, rwRASTERLOCKREAD), nullptr) << "already locked";
    TakeError();
    palette[4] = 77;
    RwRasterUnlockPalette(palettised);
    EXPECT_EQ(plat::D3d9CallCount("SetPaletteEntries"), 1u);
    EXPECT_EQ(palettised->privateFlags & rwRASTERPALETTELOCKED, 0);
    // The byte written under the write lock reads back through a new read lock.
    EXPECT_EQ(RwRasterLockPalette(palettised, rwRASTERLOCKREAD)[4], 77);
    RwRasterUnlockPalette(palettised);
    EXPECT_EQ(RwRasterLockPalette(plain, rwRASTERLOCKREAD), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVRASTERLOCKREQ);
    RwRasterDestroy(palettised);
    RwRasterDestroy(plain);
}

// The sub raster covers 16 x 16 at (2, 6) of its source, so the source rectangle runs from 2 to 2
// + 16 = 18. With stretching off, the destination rectangle takes the point (8, 4) and the sub
// raster's size: right 8 + 16 = 24 and bottom 4 + 16 = 20.
TEST_F(D3d9Locks, CopiesLandAtTheDestinationRectangle) {
    RwRaster* source = RwRasterCreate(32, 32, 0, rwRASTERTYPETEXTURE);
    RwRaster* sub = RwRasterCreate(0, 0, 0, rwRASTERTYPETEXTURE | rwRASTERDONTALLOCATE);
    RwRaster* dest = RwRasterCreate(64, 64, 0, rwRASTERTYPETEXTURE);
    ASSERT_TRUE(source && sub && dest);
    const RwRect part = {2, 6, 16, 16};
    ASSERT_NE(RwRasterSubRaster(sub, source, &part), nullptr);
    const RwRect at = {8, 4, 0, 0};
    RECT from, to;
    RwD3D9RasterCopyRects(sub, dest, &at, FALSE, &from, &to);
    EXPECT_EQ(from.left, 2);
    EXPECT_EQ(from.top, 6);
    EXPECT_EQ(from.right, 18);
    EXPECT_EQ(to.left, 8) << "the destination's point, not the source's offset";
    EXPECT_EQ(to.top, 4);
    EXPECT_EQ(to.right, 24);
    EXPECT_EQ(to.bottom, 20);
    const RwRect stretched = {8, 4, 30, 10};
    // With stretching on, the rectangle's own width and height set the destination: 8 + 30 = 38
    // and 4 + 10 = 14.
    RwD3D9RasterCopyRects(sub, dest, &stretched, TRUE, &from, &to);
    EXPECT_EQ(to.right, 38);
    EXPECT_EQ(to.bottom, 14);
    for (RwRaster* r : {sub, source, dest}) RwRasterDestroy(r);
}

// Every pixel of a 32-bit raster's level 0 set to one value.
void Fill(RwRaster* raster, RwUInt32 pixel) {
    // Rows are stepped by the locked stride, which can be wider than 4 * width.
    RwUInt8* pixels = RwRasterLock(raster, 0, rwRASTERLOCKWRITE);
    ASSERT_NE(pixels, nullptr);
    for (RwInt32 y = 0; y < raster->height; ++y) {
        for (RwInt32 x = 0; x < raster->width; ++x) std::memcpy(pixels + y * raster->stride + 4 * x, &pixel, 4);
    }
    RwRasterUnlock(raster);
}

RwUInt32 PixelAt(RwRaster* raster, RwInt32 x, RwInt32 y) {
    // 0xDEADBEEF comes back when the lock fails, and no check here expects that value.
    RwUInt32 pixel = 0xDEADBEEFu;
    RwUInt8* pixels = RwRasterLock(raster, 0, rwRASTERLOCKREAD);
    if (pixels != nullptr) std::memcpy(&pixel, pixels + y * raster->stride + 4 * x, 4);
    RwRasterUnlock(raster);
    return pixel;
}

// What the device blends with now: the render states of the last draw wait there until the next.
DWORD BlendingOnDevice() {
    // Reads the device directly rather than the render state cache.
    DWORD value = 0xDEADu;
    RwD3D9GetCurrentD3DDevice()->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    return value;
}

// Runs the grid of source onto destination raster types and checks each pair for a copy, a written
// copy, a quad, nothing or a refusal. The checks then cover a sub raster's texture coordinates and
// which renders enable blending, and finally that the saved states are back after the scene.
TEST_F(D3d9Locks, TheRenderGridCopiesDrawsOrRefuses) {
    RwRaster* texture = RwRasterCreate(16, 16, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    RwRaster* texture2 = RwRasterCreate(16, 16, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    RwRaster* bigTexture = RwRasterCreate(64, 64, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    RwRaster* camera = RwRasterCreate(1024, 768, 0, rwRASTERTYPECAMERA);
    RwRaster* cameraTexture = RwRasterCreate(32, 32, 0, rwRASTERTYPECAMERATEXTURE);
    RwRaster* cameraTexture2 = RwRasterCreate(32, 32, 0, rwRASTERTYPECAMERATEXTURE);
    RwRaster* z = RwRasterCreate(16, 16, 0, rwRASTERTYPEZBUFFER);
    RwRaster* cameraPart = RwRasterCreate(0, 0, 0, rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE);
    ASSERT_TRUE(texture && texture2 && bigTexture && camera && cameraTexture && cameraTexture2 && z && cameraPart);
    const RwRect corner = {0, 0, 16, 16};
    ASSERT_NE(RwRasterSubRaster(cameraPart, camera, &corner), nullptr);
    // Types the driver never makes, which the grid passes over.
    RwRaster* odd[3] = {};
    // These three raster types are set by hand on unallocated rasters and are put back to normal
    // before destruction.
    const RwUInt8 oddTypes[3] = {3, 6, 7};
    for (int i = 0; i < 3; ++i) {
        odd[i] = RwRasterCreate(0, 0, 0, rwRASTERTYPENORMAL | rwRASTERDONTALLOCATE);
        ASSERT_NE(odd[i], nullptr);
        odd[i]->type = oddTypes[i];
    }
    // Each source its own colour, so a copy shows where it came from.
    Fill(texture, 0xFF102030u);
    // Camera and camera texture are cleared through the raster context, each to its own colour, so
    // a written copy shows where it came from.
    RwD3D9SetRasterContext(nullptr, camera, 0);
    ASSERT_TRUE(RwD3D9RasterClear(nullptr, nullptr, static_cast<RwInt32>(0xFF708090u)));
    RwD3D9SetRasterContext(nullptr, cameraTexture, 0);
    ASSERT_TRUE(RwD3D9RasterClear(nullptr, nullptr, static_cast<RwInt32>(0xFF405060u)));
    enum Result { kCopy, kWritten, kQuad, kNothing, kRefused };
    struct Row {
        const char* why;
        RwRaster* dest;
        RwRaster* source;
        Result result;
        RwUInt32 pixel;  // kWritten: what the destination holds over the source's size
    };
    const Row rows[] = {
        {"texture onto texture: copy", bigTexture, texture, kWritten, 0xFF102030u},
        {"camera onto texture: copy", bigTexture, cameraPart, kWritten, 0xFF708090u},
        {"camera texture onto texture: copy", bigTexture, cameraTexture, kWritten, 0xFF405060u},
        {"texture onto camera: quad", camera, texture, kQuad, 0},
        {"texture onto camera texture: quad", cameraTexture, texture, kQuad, 0},
        {"camera texture onto camera texture: quad", cameraTexture2, cameraTexture, kQuad, 0},
        {"camera onto camera texture: copy", cameraTexture, cameraPart, kCopy, 0},
        {"a copy past the texture's edge", texture2, cameraTexture, kRefused, 0},
        {"type 3 onto the camera: nothing", camera, odd[0], kNothing, 0},
        {"type 6 onto a camera texture: nothing", cameraTexture, odd[1], kNothing, 0},
        {"type 7 onto a texture: nothing", texture2, odd[2], kNothing, 0},
        {"type 3 into a z buffer", z, odd[0], kRefused, 0},
        {"z buffer anywhere", camera, z, kRefused, 0},
        {"anything into a z buffer", z, texture, kRefused, 0},
    };
    const struct { RwInt32 x, y; } point = {0, 0};
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    // Quad renders draw primitives, which need an open scene.
    ASSERT_EQ(device->BeginScene(), D3D_OK) << "quads are drawn inside a scene";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The destination is zeroed first, so the pixel just past the source's size must still
        // read 0.
        if (row.result == kWritten) Fill(row.dest, 0);
        RwD3D9SetRasterContext(nullptr, row.dest, 0);
        plat::D3d9ClearCalls();
        // Clearing the last message makes a refusal's text come from this render alone.
        RwD3D9ClearLastErrorMessage();
        const RwBool done = RwD3D9RasterRender(row.source, const_cast<void*>(static_cast<const void*>(&point)), 0);
        switch (row.result) {
            case kQuad:
                EXPECT_TRUE(done);
                EXPECT_EQ(test::CallArgs("DrawPrimitive").size(), 1u) << "one quad";
                EXPECT_EQ(test::LastRingVertices<RwIm2DVertex>().size(), 4u);
                break;
            case kCopy:
                EXPECT_TRUE(done);
                EXPECT_EQ(plat::D3d9CallCount("StretchRect"), 1u);
                break;
            case kWritten:
                EXPECT_TRUE(done) << RwD3D9LastErrorMessage();
                EXPECT_EQ(PixelAt(row.dest, 0, 0), row.pixel);
                EXPECT_EQ(PixelAt(row.dest, row.source->width - 1, row.source->height - 1), row.pixel);
                // The source's size bounds the copy: the pixel at (width, height) keeps the zero
                // fill.
                EXPECT_EQ(PixelAt(row.dest, row.source->width, row.source->height), 0u) << "past the source's size";
                break;
            case kNothing:
                EXPECT_TRUE(done);
                // For the odd types, the render reports success and sends no device calls at all.
                EXPECT_TRUE(plat::D3d9Calls().empty());
                break;
            case kRefused:
                EXPECT_FALSE(done);
                EXPECT_STREQ(RwD3D9LastErrorMessage(), "SRC, DST Raster render combination not supported");
                TakeError();
                break;
        }
    }
    // A quad's texture coordinates come from the source's rectangle of its top raster.
    RwRaster* sub = RwRasterCreate(0, 0, 0, rwRASTERTYPETEXTURE | rwRASTERDONTALLOCATE);
    // The quarter starts at x = 8 of a 16-wide texture, so u starts at 8 / 16 = 0.5 and ends at 16
    // / 16 = 1.0. Its height of 8 gives v = 8 / 16 = 0.5 at the bottom. Drawn at (100, 50), the
    // quad ends at 108, 58.
    const RwRect quarter = {8, 0, 8, 8};
    ASSERT_NE(RwRasterSubRaster(sub, texture, &quarter), nullptr);
    RwD3D9SetRasterContext(nullptr, camera, 0);
    const struct { RwInt32 x, y; } at = {100, 50};
    ASSERT_TRUE(RwD3D9RasterRenderFast(sub, const_cast<void*>(static_cast<const void*>(&at)), 0));
    const std::vector<RwIm2DVertex> quad = test::LastRingVertices<RwIm2DVertex>();
    ASSERT_EQ(quad.size(), 4u);
    const RwIm2DVertex* v = &quad[0];
    const RwIm2DVertex* last = &quad[3];
    EXPECT_FLOAT_EQ(v->x, 100.0f);
    EXPECT_FLOAT_EQ(v->u, 0.5f);
    EXPECT_FLOAT_EQ(last->x, 108.0f);
    EXPECT_FLOAT_EQ(last->y, 58.0f);
    EXPECT_FLOAT_EQ(last->u, 1.0f);
    EXPECT_FLOAT_EQ(last->v, 0.5f);
    // Only the plain and the scaled render blend, and only a source with alpha.
    RwRaster* opaque = RwRasterCreate(16, 16, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT888);
    ASSERT_NE(opaque, nullptr);
    // Saved so the check after EndScene can require that blending is back to this value.
    RwUInt32 blendBefore = 0;
    RwD3D9GetRenderState(D3DRS_ALPHABLENDENABLE, &blendBefore);
    enum Render { kPlain, kScaled, kFast };
    struct Blend {
        const char* why;
        RwRaster* source;
        Render render;
        DWORD blend;
    };
    const Blend blends[] = {
        {"plain, alpha", texture, kPlain, 1},  {"scaled, alpha", texture, kScaled, 1},
        {"fast, alpha", texture, kFast, 0},    {"plain, opaque", opaque, kPlain, 0},
        {"scaled, opaque", opaque, kScaled, 0}, {"fast, opaque", opaque, kFast, 0},
    };
    const RwRect stretched = {10, 10, 32, 32};
    for (const Blend& b : blends) {
        SCOPED_TRACE(b.why);
        plat::D3d9ClearCalls();
        void* where = const_cast<void*>(b.render == kScaled ? static_cast<const void*>(&stretched)
                                                            : static_cast<const void*>(&at));
        const RwBool done = b.render == kPlain    ? RwD3D9RasterRender(b.source, where, 0)
                            : b.render == kScaled ? RwD3D9RasterRenderScaled(b.source, where, 0)
                                                  : RwD3D9RasterRenderFast(b.source, where, 0);
        ASSERT_TRUE(done);
        EXPECT_EQ(test::CallArgs("DrawPrimitive").size(), 1u);
        // The device, not the cache, shows the blend state the render left for its draw.
        EXPECT_EQ(BlendingOnDevice(), b.blend);
    }
    device->EndScene();
    void* raster = nullptr;
    RwD3D9EngineRenderStateGet(1, &raster);
    EXPECT_EQ(raster, nullptr) << "the saved state is back";
    RwUInt32 blendAfter = 0xDEADu;
    RwD3D9GetRenderState(D3DRS_ALPHABLENDENABLE, &blendAfter);
    EXPECT_EQ(blendAfter, blendBefore);
    // The odd types are set back to normal before the rasters are destroyed.
    for (RwRaster* r : odd) r->type = rwRASTERTYPENORMAL;
    for (RwRaster* r : {sub, cameraPart, texture, texture2, bigTexture, opaque, camera, cameraTexture, cameraTexture2, z}) {
        RwRasterDestroy(r);
    }
    for (RwRaster* r : odd) RwRasterDestroy(r);
}

// Entries 1 and 2 are identical, so a colour matching them must pick index 1, the lower one.
// 0xFFB40000 matches neither entry exactly and still lands on 1 as the nearest entry. A full clear
// is checked at the first and last pixels.
TEST_F(D3d9Locks, ClearingAPalettisedTextureWritesTheNearestIndexInsideTheRaster) {
    ASSERT_TRUE(Restart(AlphaPalettes()));
    RwRaster* raster = RwRasterCreate(8, 8, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL8);
    ASSERT_NE(raster, nullptr);
    RwUInt8* palette = RwRasterLockPalette(raster, rwRASTERLOCKWRITE);
    ASSERT_NE(palette, nullptr);
    const RwUInt8 entries[4][4] = {{0, 0, 0, 255}, {200, 0, 0, 255}, {200, 0, 0, 255}, {10, 20, 30, 40}};
    std::memcpy(palette, entries, sizeof(entries));
    RwRasterUnlockPalette(raster);
    RwD3D9SetRasterContext(nullptr, raster, 0);
    struct Row {
        const char* why;
        RwUInt32 argb;
        RwUInt8 index;
    };
    const Row rows[] = {
        {"exact", 0x281E140Au, 3},
        {"first of equal entries", 0xFFC80000u, 1},
        {"nearest", 0xFFB40000u, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(RwD3D9RasterClear(nullptr, nullptr, static_cast<RwInt32>(row.argb)));
        RwUInt8* pixels = RwRasterLock(raster, 0, rwRASTERLOCKREAD);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels[0], row.index);
        EXPECT_EQ(pixels[7 * raster->stride + 7], row.index);
        RwRasterUnlock(raster);
    }
    // A rectangle past the edges writes only what lies on the raster; an empty one nothing.
    const RwRect past = {6, 6, 100, 100};
    // Only pixels 6 and 7 on each axis lie inside the raster. The empty rectangle writes nothing,
    // so (2, 2) and (5, 5) keep index 1 from the last full clear.
    ASSERT_TRUE(RwD3D9RasterClearRect(nullptr, const_cast<RwRect*>(&past), 0x281E140A));
    const RwRect empty = {2, 2, 0, 0};
    ASSERT_TRUE(RwD3D9RasterClearRect(nullptr, const_cast<RwRect*>(&empty), 0));
    RwUInt8* pixels = RwRasterLock(raster, 0, rwRASTERLOCKREAD);
    EXPECT_EQ(pixels[5 * raster->stride + 5], 1);
    EXPECT_EQ(pixels[6 * raster->stride + 6], 3);
    EXPECT_EQ(pixels[2 * raster->stride + 2], 1);
    RwRasterUnlock(raster);
    RwRasterDestroy(raster);
}

// The clear value is read as a 565 pixel and widened to 8888 with full alpha. 0x11AA splits into
// red 2, green 13 and blue 10, which widen to 2 << 3 = 0x10, 13 << 2 = 0x34 and 10 << 3 = 0x50,
// giving 0xFF103450.
TEST_F(D3d9Locks, ACameraTextureClearIsAColourFillIn8888) {
    RwRaster* raster = RwRasterCreate(16, 16, 0, rwRASTERTYPECAMERATEXTURE | rwRASTERFORMAT565);
    ASSERT_NE(raster, nullptr);
    RwD3D9SetRasterContext(nullptr, raster, 0);
    plat::D3d9ClearCalls();
    ASSERT_TRUE(RwD3D9RasterClear(nullptr, nullptr, 0x11AA));
    ASSERT_EQ(plat::D3d9CallCount("ColorFill"), 1u);
    std::string args;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        if (call.name == "IDirect3DDevice9::ColorFill") args = call.args;
    }
    // The colour is the last comma-separated argument in the recorded ColorFill call.
    EXPECT_EQ(args.substr(args.rfind(", ") + 2), std::to_string(0xFF103450u));
    RwRasterDestroy(raster);
}

}  // namespace
