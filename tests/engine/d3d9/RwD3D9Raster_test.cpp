/*
 * Tests raster creation on the recording D3D9 device: the format each raster type gets from the
 * device's answers, size clamping to the texture caps, the camera-texture retry in the back
 * buffer's format, sharing the device's depth-stencil surface, release and rebuild around a Reset,
 * and mip level counts. Each test starts the engine through the fixture, sometimes with
 * D3d9Answers that set the palette support and the formats the device refuses. It then clears the
 * call trace and creates rasters. Checks read the raster's fields, its D3D9 extension (d3dFormat
 * and object) and the arguments recorded for CreateTexture.
 */
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/RwRaster.h"
#include "engine/core/RwTexture.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceReset.h"
#include "engine/d3d9/RwD3D9Raster.h"
#include "tests/support/D3d9Answers.h"
#include "tests/support/EngineFixture.h"

namespace {

using test::D3d9Answers;
using test::TakeError;

// Resets the platform test controls both before and after the engine fixture's own set up and tear
// down, so answers and injected failures stay within one test.
class D3d9Rasters : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        plat::D3d9ResetTestControls();
    }
    void TearDown() override {
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
    // Shuts the running engine down first so the new answers are in place before the device is
    // created again; returns whether the engine started.
    bool Start(const D3d9Answers& answers) {
        ShutDown();
        test::UseD3d9Answers(answers);
        return StartEngine();
    }
    // The arguments of the last call of that name since the trace was cleared.
    static std::string LastArgs(const char* name) {
        std::string args;
        for (const plat::D3d9Call& call : plat::D3d9Calls()) {
            // A later match overwrites an earlier one; with no match the result stays empty.
            if (call.name == name) args = call.args;
        }
        return args;
    }
};

// A 16-bit video mode is told by the mode's depth (the recording device keeps 32-bit back
// buffers); the refused formats narrow what the device takes.
D3d9Answers Refusing(std::set<D3DFORMAT> refused) {
    // Only the refused set differs from the default answers.
    D3d9Answers a;
    a.refused = std::move(refused);
    return a;
}

// Palette textures are offered in both cases; alphaPalette decides whether a palette may hold
// alpha, which the rows below tell apart by format byte 0x25 (8888 palette) against 0x26 (888
// palette).
D3d9Answers Palettes(bool alphaPalette) {
    D3d9Answers a;
    a.palettes = true;
    a.alphaPalette = alphaPalette;
    return a;
}

TEST_F(D3d9Rasters, CreationTakesTheFormatTheDeviceOffers) {
    struct Row {
        const char* why;
        D3d9Answers answers;
        bool mode16;
        RwInt32 width, height, word;
        RwUInt32 error;      // 0: made
        RwUInt8 format;
        RwInt32 depth;
        RwUInt32 d3dFormat;
        const char* create;  // the CreateTexture arguments, or null for none
    };
    // The CreateTexture strings read width, height, levels, usage, format and pool. An 8 by 4 full
    // chain asks for 4 levels (8, 4, 2, 1 along the longer side). Automatic levels add usage 1024,
    // D3DUSAGE_AUTOGENMIPMAP. The camera texture is a render target (usage 1) in the default pool
    // (0), while plain textures go to the managed pool (1). Formats are D3DFMT numbers, e.g. 21
    // for A8R8G8B8 and 41 for P8. The format byte adds 0x80 for a mip chain and 0x10 for automatic
    // levels to the pixel code, so 0x05 becomes 0x85 and 0x95.
    const Row rows[] = {
        {"32-bit mode: 8888", {}, false, 8, 4, rwRASTERTYPETEXTURE, 0, 0x05, 32, D3DFMT_A8R8G8B8, "8, 4, 1, 0, 21, 1"},
        {"16-bit mode: 4444", {}, true, 8, 4, rwRASTERTYPETEXTURE, 0, 0x03, 16, D3DFMT_A4R4G4B4,
         "8, 4, 1, 0, 26, 1"},
        {"16-bit mode, no 4444: 1555", Refusing({D3DFMT_A4R4G4B4}), true, 8, 4, rwRASTERTYPETEXTURE, 0, 0x01, 16, D3DFMT_A1R5G5B5,
         "8, 4, 1, 0, 25, 1"},
        {"a full chain", {}, false, 8, 4, rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP, 0, 0x85, 32, D3DFMT_A8R8G8B8,
         "8, 4, 4, 0, 21, 1"},
        {"automatic levels", {}, false, 8, 4, rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP, 0, 0x95,
         32, D3DFMT_A8R8G8B8, "8, 4, 4, 1024, 21, 1"},
        {"8-bit palette, alpha palettes", Palettes(true), false, 8, 4, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL8, 0, 0x25, 8,
         D3DFMT_P8, "8, 4, 1, 0, 41, 1"},
        {"8-bit palette of 888", Palettes(false), false, 8, 4, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL8, 0, 0x26, 8, D3DFMT_P8,
         "8, 4, 1, 0, 41, 1"},
        {"no P8 on the device", {}, false, 8, 4, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL8, E_RW_NOERROR, 0, 0, 0, nullptr},
        {"4-bit palette", Palettes(true), false, 8, 4, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL4, E_RW_INVRASTERDEPTH, 0, 0, 0,
         nullptr},
        {"a palette of 565", Palettes(true), false, 8, 4, 0x2204, 2, 0, 0, 0, nullptr},
        {"a palette of 565, not allocated", Palettes(true), false, 8, 4, 0x2284, 2, 0, 0, 0, nullptr},
        {"z buffer", {}, false, 32, 16, rwRASTERTYPEZBUFFER, 0, 0x09, 32, 0, nullptr},
        {"z buffer of 16 bits on 32", {}, false, 32, 16, rwRASTERTYPEZBUFFER | rwRASTERFORMAT16, E_RW_INVRASTERDEPTH, 0, 0, 0,
         nullptr},
        {"camera texture", {}, false, 32, 16, rwRASTERTYPECAMERATEXTURE, 0, 0x06, 32, D3DFMT_X8R8G8B8,
         "32, 16, 1, 1, 22, 0"},
        {"camera asking for 565", {}, false, 32, 16, rwRASTERTYPECAMERA | rwRASTERFORMAT565, E_RW_INVRASTERDEPTH, 0, 0, 0,
         nullptr},
        {"type 3", {}, false, 8, 8, 3, E_RW_INVRASTERDEPTH, 0, 0, 0, nullptr},
        {"unknown code", {}, false, 8, 8, rwRASTERTYPETEXTURE | 0xB00, E_RW_INVRASTERDEPTH, 0, 0, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(Start(row.answers));
        // Set after the start and before the create, so the creation sees a 16-bit mode while the
        // device keeps its 32-bit back buffer.
        if (row.mode16) RwD3D9GetDeviceState()->current.depth = 16;
        // Both the trace and the error message are cleared so the checks below see only this row's
        // creation.
        plat::D3d9ClearCalls();
        RwD3D9ClearLastErrorMessage();
        RwRaster* raster = RwRasterCreate(row.width, row.height, 0, row.word);
        const RwError error = TakeError();
        if (row.error != 0) {
            EXPECT_EQ(raster, nullptr);
            EXPECT_EQ(error.errorCode, row.error);
            // Only the palette rows fail with error 2, and they must also leave the message that
            // names the two palette formats allowed.
            if (row.error == 2) {
                EXPECT_STREQ(RwD3D9LastErrorMessage(),
                             "Palletized texture can only be rwRASTERFORMAT888 or rwRASTERFORMAT8888.");
            }
            // A refused raster must never reach the device.
            EXPECT_EQ(plat::D3d9CallCount("CreateTexture"), 0u);
            continue;
        }
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(raster->format, row.format);
        EXPECT_EQ(raster->depth, row.depth);
        // The z buffer row gives no D3D format to compare, so only rows with a nonzero d3dFormat
        // check it.
        if (row.d3dFormat != 0) {
            EXPECT_EQ(RwD3D9RasterExtGet(raster)->d3dFormat, row.d3dFormat);
        }
        if (row.create != nullptr) {
            EXPECT_EQ(LastArgs("IDirect3DDevice9::CreateTexture"), row.create);
        }
        // Every raster made in the table has a device object, including the z buffer, which has no
        // CreateTexture call.
        EXPECT_NE(RwD3D9RasterExtGet(raster)->object, nullptr);
        RwRasterDestroy(raster);
    }
}

TEST_F(D3d9Rasters, EmptyAndCameraRastersFollowTheWindow) {
    ASSERT_TRUE(StartEngine());
    // A zero-sized texture is kept without an object: rwRASTERDONTALLOCATE becomes its only flag,
    // but it still gets a depth.
    RwRaster* empty = RwRasterCreate(0, 0, 0, rwRASTERTYPETEXTURE);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->flags, rwRASTERDONTALLOCATE);
    EXPECT_NE(empty->depth, 0);
    EXPECT_EQ(RwD3D9RasterExtGet(empty)->object, nullptr);
    RwRasterDestroy(empty);

    RwD3D9ClearLastErrorMessage();
    // The window is 1024 by 768, so a camera one pixel wider than the window fails with error 2.
    EXPECT_EQ(RwRasterCreate(1025, 768, 0, rwRASTERTYPECAMERA), nullptr);
    EXPECT_EQ(TakeError().errorCode, 2u);
    EXPECT_STREQ(RwD3D9LastErrorMessage(), "Camera raster is too big.");
    // With rwRASTERDONTALLOCATE the same oversized camera is accepted with depth 32 and enters the
    // raster list until it is destroyed.
    RwRaster* unallocated = RwRasterCreate(1025, 768, 0, rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE);
    ASSERT_NE(unallocated, nullptr);
    EXPECT_EQ(unallocated->depth, 32);
    EXPECT_TRUE(RwD3D9RasterListHolds(unallocated));
    RwRasterDestroy(unallocated);
    EXPECT_FALSE(RwD3D9RasterListHolds(unallocated));
}

TEST_F(D3d9Rasters, SizesFollowTheTextureCaps) {
    struct Row {
        const char* why;
        bool pow2, square;
        RwInt32 word;
        RwInt32 width, height;
    };
    const Row rows[] = {
        {"any size", false, false, rwRASTERTYPETEXTURE, 600, 300},
        {"powers of two", true, false, rwRASTERTYPETEXTURE, 512, 256},
        {"powers of two, square", true, true, rwRASTERTYPETEXTURE, 256, 256},
        {"square only", false, true, rwRASTERTYPETEXTURE, 300, 300},
        {"mipmapped texture", true, false, rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP, 512, 256},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        D3d9Answers answers;
        answers.pow2 = row.pow2;
        answers.squareOnly = row.square;
        ASSERT_TRUE(Start(answers));
        // Every row clamps 600 by 300. With powers of two, each side drops to the power below it
        // (600 to 512, 300 to 256). Square-only takes the smaller side (300). Both rules together
        // give 256 by 256. The clamp call and the created raster must agree.
        RwInt32 width = 600, height = 300;
        RwD3D9RasterClampSize(&width, &height, row.word);
        EXPECT_EQ(width, row.width);
        EXPECT_EQ(height, row.height);
        RwRaster* raster = RwRasterCreate(600, 300, 0, row.word);
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(raster->width, row.width);
        EXPECT_EQ(raster->height, row.height);
        RwRasterDestroy(raster);
    }
}

TEST_F(D3d9Rasters, FormatChoiceFollowsTheDevice) {
    struct Row {
        const char* why;
        D3d9Answers answers;
        RwInt32 word;
        RwInt32 chosen;
    };
    // With A8R8G8B8 refused, textures fall back to 4444. With L8 refused, an 8-bit luminance
    // request falls back to 888.
    D3d9Answers no8888;
    no8888.refused = {D3DFMT_A8R8G8B8};
    D3d9Answers noLuminance;
    noLuminance.refused = {D3DFMT_L8};
    // A palette is dropped when the device has no P8, or when an 8888 palette meets a device
    // without alpha palettes. A 4-bit palette is widened to 8 bits. A camera texture on the 32-bit
    // back buffer turns 4444 into 8888 and 565 into 888.
    const Row rows[] = {
        {"texture, nothing asked", {}, rwRASTERTYPETEXTURE, rwRASTERFORMAT8888},
        {"no 8888: 4444", no8888, rwRASTERTYPETEXTURE, rwRASTERFORMAT4444},
        {"8888 kept", {}, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888, rwRASTERFORMAT8888},
        {"8888 refused", no8888, rwRASTERFORMAT8888, rwRASTERFORMAT4444},
        {"luminance refused: 888", noLuminance, rwRASTERFORMATLUM8, rwRASTERFORMAT888},
        {"4-bit palette becomes 8-bit", Palettes(false), rwRASTERFORMATPAL4 | rwRASTERFORMAT888,
         rwRASTERFORMATPAL8 | rwRASTERFORMAT888},
        {"palette without P8: dropped", {}, rwRASTERFORMATPAL8 | rwRASTERFORMAT888, rwRASTERFORMAT888},
        {"8888 palette without alpha palettes", Palettes(false), rwRASTERFORMATPAL8 | rwRASTERFORMAT8888,
         rwRASTERFORMAT8888},
        {"palette, no code", Palettes(true), rwRASTERFORMATPAL8, rwRASTERFORMATPAL8 | rwRASTERFORMAT8888},
        {"mip bits kept", {}, rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP, rwRASTERFORMATMIPMAP | rwRASTERFORMAT8888},
        {"z buffer", {}, rwRASTERTYPEZBUFFER, rwRASTERFORMAT32},
        {"camera", {}, rwRASTERTYPECAMERA, rwRASTERFORMAT8888},
        {"camera texture", {}, rwRASTERTYPECAMERATEXTURE, rwRASTERFORMAT888},
        {"camera texture of 4444 on 32 bits", {}, rwRASTERTYPECAMERATEXTURE | rwRASTERFORMAT4444, rwRASTERFORMAT8888},
        {"camera texture of 565 on 32 bits", {}, rwRASTERTYPECAMERATEXTURE | rwRASTERFORMAT565, rwRASTERFORMAT888},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(Start(row.answers));
        EXPECT_EQ(RwD3D9RasterChooseFormat(row.word), row.chosen);
    }
    // A code the type cannot take is handed back unchanged but raises E_RW_INVRASTERDEPTH; a raw
    // type 6 with 565 goes the same way.
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(RwD3D9RasterChooseFormat(rwRASTERTYPEZBUFFER | rwRASTERFORMAT16), rwRASTERFORMAT16);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVRASTERDEPTH) << "a z buffer takes no code";
    EXPECT_EQ(RwD3D9RasterChooseFormat(6 | rwRASTERFORMAT565), rwRASTERFORMAT565);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVRASTERDEPTH);
}

TEST_F(D3d9Rasters, CameraTexturesRetryInTheBackBuffersFormat) {
    ASSERT_TRUE(StartEngine());
    // Out of video memory on the texture creation is not retried: the create fails with the
    // out-of-memory message.
    plat::D3d9InjectCreateFailure(plat::D3d9Kind::Texture, 1, D3DERR_OUTOFVIDEOMEMORY);
    RwD3D9ClearLastErrorMessage();
    EXPECT_EQ(RwRasterCreate(32, 32, 0, rwRASTERTYPECAMERATEXTURE), nullptr);
    EXPECT_STREQ(RwD3D9LastErrorMessage(), "Out of video memory. Failed to create raster.");
    TakeError();

    // An invalid-call failure instead makes the creation try once more, now in the back buffer's
    // format, so two CreateTexture calls appear and the raster keeps the retried format.
    plat::D3d9InjectCreateFailure(plat::D3d9Kind::Texture, 1, D3DERR_INVALIDCALL);
    plat::D3d9ClearCalls();
    RwRaster* raster = RwRasterCreate(32, 32, 0, rwRASTERTYPECAMERATEXTURE);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(plat::D3d9CallCount("CreateTexture"), 2u);
    const D3DFORMAT back = RwD3D9GetPresentParameters()->BackBufferFormat;
    EXPECT_EQ(LastArgs("IDirect3DDevice9::CreateTexture"), "32, 32, 1, 0, " + std::to_string(back) + ", 0");
    EXPECT_EQ(RwD3D9RasterExtGet(raster)->d3dFormat, static_cast<RwUInt32>(back));
    RwRasterDestroy(raster);
}

TEST_F(D3d9Rasters, AZBufferOfTheClientSizeSharesTheDevicesSurface) {
    ASSERT_TRUE(StartEngine());
    // 1024 by 768 is the client size, so this z buffer takes the device's own depth-stencil
    // surface, while the 64 by 64 one gets a surface of its own.
    RwRaster* shared = RwRasterCreate(1024, 768, 0, rwRASTERTYPEZBUFFER);
    RwRaster* own = RwRasterCreate(64, 64, 0, rwRASTERTYPEZBUFFER);
    ASSERT_TRUE(shared && own);
    IDirect3DSurface9* device = RwD3D9GetDepthStencilSurface();
    EXPECT_EQ(RwD3D9RasterExtGet(shared)->object, device);
    EXPECT_NE(RwD3D9RasterExtGet(own)->object, device);
    const size_t live = plat::D3d9LiveObjects();
    // Destroying the shared raster leaves the live count alone; destroying the owned one releases
    // exactly one object.
    RwRasterDestroy(shared);
    EXPECT_EQ(plat::D3d9LiveObjects(), live) << "the device's surface is not ours to release";
    RwRasterDestroy(own);
    EXPECT_EQ(plat::D3d9LiveObjects(), live - 1);
}

TEST_F(D3d9Rasters, DefaultPoolRastersComeBackAfterAReset) {
    ASSERT_TRUE(Start(Palettes(true)));
    RwRaster* cameraTexture = RwRasterCreate(64, 32, 0, rwRASTERTYPECAMERATEXTURE);
    RwRaster* zBuffer = RwRasterCreate(128, 64, 0, rwRASTERTYPEZBUFFER);
    // The camera texture, the z buffer and the D24S8 depth texture live in the default pool and
    // lose their objects when video memory is released. The managed palettised texture keeps its
    // object.
    RwRaster* depthTexture = RwD3D9RasterCreateWithD3DFormat(32, 32, D3DFMT_D24S8, rwRASTERTYPETEXTURE);
    RwRaster* palettised = RwRasterCreate(8, 8, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL8);
    ASSERT_TRUE(cameraTexture && zBuffer && depthTexture && palettised);
    for (RwRaster* r : {cameraTexture, zBuffer, depthTexture, palettised}) EXPECT_TRUE(RwD3D9RasterListHolds(r));

    plat::D3d9ClearCalls();
    ASSERT_TRUE(RwD3D9DeviceReleaseVideoMemory());
    EXPECT_EQ(RwD3D9RasterExtGet(cameraTexture)->object, nullptr);
    EXPECT_EQ(RwD3D9RasterExtGet(zBuffer)->object, nullptr);
    EXPECT_EQ(RwD3D9RasterExtGet(depthTexture)->object, nullptr);
    EXPECT_NE(RwD3D9RasterExtGet(palettised)->object, nullptr) << "managed: kept";
    // The order is release, Reset, then restore. Restore rebuilds each released object at its old
    // size and format and sends the palette again in one SetPaletteEntries.
    ASSERT_TRUE(SUCCEEDED(RwD3D9DeviceResetWithParameters()));
    ASSERT_TRUE(RwD3D9DeviceRestore());
    EXPECT_EQ(plat::D3d9CallCount("SetPaletteEntries"), 1u);
    struct Want {
        RwRaster* raster;
        RwUInt32 width, height;
    };
    for (const Want& w : {Want{cameraTexture, 64, 32}, Want{depthTexture, 32, 32}}) {
        auto* texture = static_cast<IDirect3DTexture9*>(RwD3D9RasterExtGet(w.raster)->object);
        ASSERT_NE(texture, nullptr);
        D3DSURFACE_DESC desc = {};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, w.width);
        EXPECT_EQ(desc.Height, w.height);
        EXPECT_EQ(static_cast<RwUInt32>(desc.Format), RwD3D9RasterExtGet(w.raster)->d3dFormat);
    }
    auto* surface = static_cast<IDirect3DSurface9*>(RwD3D9RasterExtGet(zBuffer)->object);
    ASSERT_NE(surface, nullptr);
    D3DSURFACE_DESC desc = {};
    surface->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Height, 64u);
    for (RwRaster* r : {cameraTexture, zBuffer, depthTexture, palettised}) RwRasterDestroy(r);
}

TEST_F(D3d9Rasters, LevelCountsComeFromTheDeviceObject) {
    ASSERT_TRUE(StartEngine());
    RwRaster* chain = RwRasterCreate(64, 32, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP);
    RwRaster* one = RwRasterCreate(64, 32, 0, rwRASTERTYPETEXTURE);
    RwRaster* unallocated = RwRasterCreate(64, 32, 0, rwRASTERTYPETEXTURE | rwRASTERDONTALLOCATE);
    ASSERT_TRUE(chain && one && unallocated);
    RwInt32 count = 0;
    // A 64 by 32 chain counts levels along the longer side: 64, 32, 16, 8, 4, 2, 1 makes 7. The
    // single-level texture reports 1.
    RwD3D9RasterGetMipLevels(&count, chain, 0);
    EXPECT_EQ(count, 7);
    RwD3D9RasterGetMipLevels(&count, one, 0);
    EXPECT_EQ(count, 1);
    RwD3D9RasterGetMipLevels(&count, unallocated, 0);
    EXPECT_EQ(count, 7) << "without an object: the significant bits of the larger side";
    for (RwRaster* r : {chain, one, unallocated}) RwRasterDestroy(r);
}

}  // namespace
