/*
 * Exercises raster creation, locking, mip levels, sub-rasters, palette unlocking, presenting and
 * the refusals of a closed engine against a test D3D9 device. The Rasters fixture starts the
 * engine with a 4096-byte resource arena and registers an 8-byte plugin whose constructor can be
 * made to fail. It then destroys the built-in logo and records the device's live-object count,
 * which TearDown compares again, so a test must give back each device object it makes. SlotSwap
 * replaces one standard-function slot for a scope with DriverSays1 or DriverSays0, which count
 * their calls in g_driverCalls, so a test can make the driver accept or refuse. Errors are read
 * and cleared through TakeError after each refused call.
 */
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <cstring>

#include "engine/core/RwBuiltInLogo.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwResources.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9Raster.h"
#include "tests/support/EngineFixture.h"

namespace {

using test::TakeError;

// Puts a function in one slot of the open engine's standard-function table for one test.
class SlotSwap {
public:
    // Saves the slot's current function before installing the new one, so the destructor can put
    // it back at the end of the scope, including when an assertion ends the test early.
    SlotSwap(RwInt32 slot, RwStandardFunc function) : m_slot(slot), m_saved(RwEngineInstance->stdFunc[slot]) {
        RwEngineInstance->stdFunc[slot] = function;
    }
    ~SlotSwap() { RwEngineInstance->stdFunc[m_slot] = m_saved; }

private:
    RwInt32 m_slot;
    RwStandardFunc m_saved;
};

// Counts calls into either stub; SetUp zeroes it, so each test starts counting from 0.
int g_driverCalls = 0;
RwBool DriverSays1(void*, void*, RwInt32) { ++g_driverCalls; return TRUE; }
RwBool DriverSays0(void*, void*, RwInt32) { ++g_driverCalls; return FALSE; }

// When set, RasterBlockConstructor returns null instead of the object, which makes the plugin step
// of raster creation fail; SetUp clears it.
bool g_failConstructor = false;
void* RasterBlockConstructor(void* object, RwInt32, RwInt32) { return g_failConstructor ? nullptr : object; }

class Rasters : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        g_driverCalls = 0;
        g_failConstructor = false;
        // 4096 is the arena size that ShowRetiresTheArenaFrameThenPresents fills with three
        // 1000-byte entries.
        ASSERT_TRUE(StartEngine(0, 4096));
        RwBuiltInLogoDestroy();  // the texture module's logo is not these tests' storage
        // Taken after the logo is gone, so the TearDown comparison counts only device objects
        // these tests create.
        m_liveObjects = plat::D3d9LiveObjects();
    }
    void TearDown() override {
        EXPECT_EQ(plat::D3d9LiveObjects(), m_liveObjects) << "device objects left behind";
        EngineFixture::TearDown();
    }
    size_t m_liveObjects = 0;
    // Registers 8 bytes under id 0xF00 with the constructor above; a negative return would mean
    // the registration was refused.
    void AttachPlugins() override {
        ASSERT_GE(RwRasterRegisterPlugin(8, 0xF00, RasterBlockConstructor, nullptr, nullptr), 0);
    }
    // Reaches the raster's D3D9 extension data, whose object pointer shows whether the driver made
    // a device object.
    static RwD3D9RasterExt* Ext(RwRaster* raster) { return RwD3D9RasterExtGet(raster); }
};

// One case for RwRasterCreate: the size and flags passed in, then either the expected error or the
// type, format byte, depth and device object the raster must end up with.
struct CreateRow {
    const char* why;
    RwInt32 width, height, flags;
    RwUInt32 error;  // 0: created; E_RW_NOERROR: refused with nothing recorded; else the code
    RwUInt8 type, format;
    RwInt32 depth;
    bool object;  // a device object of its own
};

constexpr RwInt32 kTexture = rwRASTERTYPETEXTURE;

// Rows cover driver-chosen formats, refused palette and depth requests, each raster type,
// unallocated rasters and a bad size; format bytes are compared exactly as the driver reports
// them.
const CreateRow kCreateRows[] = {
    {"texture, driver's format", 64, 32, kTexture, 0, 4, 0x05, 32, true},
    {"texture 565", 8, 8, kTexture | rwRASTERFORMAT565, 0, 4, 0x02, 16, true},
    {"texture with mip levels", 8, 8, kTexture | rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP, 0, 4, 0x95, 32, true},
    {"8-bit palette: no P8 on this device", 8, 8, kTexture | rwRASTERFORMATPAL8, E_RW_NOERROR, 0, 0, 0, false},
    {"8-bit palette of 565 colours", 8, 8, kTexture | rwRASTERFORMATPAL8 | rwRASTERFORMAT565, E_RW_NOERROR, 0, 0, 0, false},
    {"4-bit palette", 8, 8, kTexture | rwRASTERFORMATPAL4, E_RW_INVRASTERDEPTH, 0, 0, 0, false},
    {"unknown pixel format", 8, 8, kTexture | 0xB00, E_RW_INVRASTERDEPTH, 0, 0, 0, false},
    {"camera: the back buffer's format", 32, 16, rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE, 0, 2, 0x05, 32, false},
    {"camera asking for 565", 32, 16, rwRASTERTYPECAMERA | rwRASTERFORMAT565, E_RW_INVRASTERDEPTH, 0, 0, 0, false},
    {"z buffer: a surface of its own", 32, 16, rwRASTERTYPEZBUFFER, 0, 1, 0x09, 32, true},
    {"camera texture", 32, 16, rwRASTERTYPECAMERATEXTURE, 0, 5, 0x06, 32, true},
    {"camera texture of depth", 32, 16, rwRASTERTYPECAMERATEXTURE | rwRASTERFORMAT16, E_RW_INVRASTERDEPTH, 0, 0, 0, false},
    {"type 3", 8, 8, 3, E_RW_INVRASTERDEPTH, 0, 0, 0, false},
    {"do not allocate", 8, 8, rwRASTERTYPENORMAL | rwRASTERDONTALLOCATE, 0, 0, 0x05, 32, false},
    {"0 x 0 is flagged unallocated", 0, 0, kTexture, 0, 4, 0x05, 32, false},
    {"negative width", -8, 8, kTexture, E_RW_BADPARAM, 0, 0, 0, false},
};

TEST_F(Rasters, CreateTakesTheDriversTypeFormatAndStorage) {
    for (const CreateRow& row : kCreateRows) {
        SCOPED_TRACE(row.why);
        // Depth 0 is passed each time; the depth checked later is the one the driver picked, 32 or
        // 16.
        RwRaster* raster = RwRasterCreate(row.width, row.height, 0, row.flags);
        RwError error = TakeError();
        // Any nonzero code, E_RW_NOERROR included, marks a refused row, which must return null and
        // leave the device's object count unchanged.
        if (row.error != 0) {
            EXPECT_EQ(raster, nullptr);
            EXPECT_EQ(error.errorCode, row.error);
            EXPECT_EQ(plat::D3d9LiveObjects(), m_liveObjects);
            continue;
        }
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(error.errorCode, E_RW_NOERROR);
        EXPECT_EQ(raster->parent, raster);
        EXPECT_EQ(raster->width, row.width);
        EXPECT_EQ(raster->height, row.height);
        EXPECT_EQ(raster->type, row.type);
        EXPECT_EQ(raster->format, row.format);
        EXPECT_EQ(raster->depth, row.depth);
        // A 0 x 0 raster keeps only rwRASTERDONTALLOCATE; otherwise the stored flags are the
        // requested ones under rwRASTERFLAGSMASK, so type and format bits are not expected there.
        EXPECT_EQ(raster->flags, row.width == 0 ? rwRASTERDONTALLOCATE : (row.flags & rwRASTERFLAGSMASK));
        EXPECT_EQ(raster->pixels, nullptr);
        EXPECT_EQ(raster->privateFlags, 0);
        EXPECT_EQ(raster->offsetX, 0);
        // Textures, z buffers and camera textures each get a device object, which shows both in
        // the extension and as one more live object; camera and unallocated rasters get none.
        EXPECT_EQ(Ext(raster)->object != nullptr, row.object);
        EXPECT_EQ(plat::D3d9LiveObjects(), m_liveObjects + (row.object ? 1 : 0));
        // Destroy must release the object, bringing the count back to the baseline before the next
        // row.
        EXPECT_TRUE(RwRasterDestroy(raster));
        EXPECT_EQ(plat::D3d9LiveObjects(), m_liveObjects);
    }
    // Larger than the device takes: clamped to its largest texture.
    RwRaster* large = RwRasterCreate(20000, 8, 0, kTexture);
    ASSERT_NE(large, nullptr);
    // The 20000-pixel width is cut to MaxTextureWidth from the device caps instead of failing.
    EXPECT_EQ(large->width, static_cast<RwInt32>(RwD3D9GetCaps()->MaxTextureWidth));
    RwRasterDestroy(large);
}

TEST_F(Rasters, AFailingPluginConstructorLeavesNoRasterBehind) {
    // With the plugin constructor returning null, creation fails after the driver has already made
    // its texture, which must then be released.
    g_failConstructor = true;
    EXPECT_EQ(RwRasterCreate(16, 16, 0, kTexture), nullptr);
    EXPECT_EQ(plat::D3d9LiveObjects(), m_liveObjects) << "the driver's texture is given back";
}

TEST_F(Rasters, LockGivesWritablePixelsThatAReadLockSeesAgain) {
    // 8 x 4 pixels at 32 bits give rows of 8 * 4 = 32 bytes.
    RwRaster* raster = RwRasterCreate(8, 4, 32, kTexture | rwRASTERFORMAT8888);
    ASSERT_NE(raster, nullptr);
    // A write lock without fetching still returns a full buffer, and its address is also kept in
    // raster->pixels until unlock.
    RwUInt8* pixels = RwRasterLock(raster, 0, rwRASTERLOCKWRITE | rwRASTERLOCKNOFETCH);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(raster->pixels, pixels);
    EXPECT_EQ(raster->stride, 32);
    EXPECT_EQ(raster->privateFlags, rwRASTERPIXELLOCKEDWRITE);
    for (RwInt32 y = 0; y < 4; ++y) {
        // Row y is filled with 0x10 + y, so row 3 holds 0x13 and the later read lock can tell the
        // rows apart.
        std::memset(pixels + y * raster->stride, 0x10 + y, 32);
    }
    // A locked raster refuses a second lock, even a read, and records E_RW_INVRASTERLOCKREQ.
    EXPECT_EQ(RwRasterLock(raster, 0, rwRASTERLOCKREAD), nullptr) << "already locked";
    EXPECT_EQ(TakeError().errorCode, E_RW_INVRASTERLOCKREQ);
    EXPECT_EQ(RwRasterUnlock(raster), raster);
    EXPECT_EQ(raster->pixels, nullptr);
    EXPECT_EQ(raster->privateFlags, 0);
    // Unlocking a raster that is not locked returns null and records E_RW_INVRASTERUNLOCKREQ.
    EXPECT_EQ(RwRasterUnlock(raster), nullptr) << "not locked";
    EXPECT_EQ(TakeError().errorCode, E_RW_INVRASTERUNLOCKREQ);

    pixels = RwRasterLock(raster, 0, rwRASTERLOCKREAD);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(raster->privateFlags, rwRASTERPIXELLOCKEDREAD);
    // 3 * 32 + 31 is the last byte of row 3, so seeing 0x13 there shows the write lock's data
    // reached the texture.
    EXPECT_EQ(pixels[3 * 32 + 31], 0x13);
    EXPECT_EQ(RwRasterUnlock(raster), raster);
    RwRasterDestroy(raster);
}

TEST_F(Rasters, LockShowsOneMipLevelAndUnlockRestoresTheSize) {
    // 64 x 32 halves to 32 x 16, 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, seven levels; the height
    // stays at 1 from level 5 on.
    RwRaster* raster = RwRasterCreate(64, 32, 32, kTexture | rwRASTERFORMATMIPMAP);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(RwRasterGetNumLevels(raster), 7);
    struct Row { RwUInt8 level; RwInt32 width, height; };
    const Row rows[] = {{0, 64, 32}, {3, 8, 4}, {5, 2, 1}, {6, 1, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        RwUInt8* pixels = RwRasterLock(raster, row.level, rwRASTERLOCKREADWRITE);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(raster->width, row.width);
        EXPECT_EQ(raster->height, row.height);
        // The stride follows the locked level: 4 bytes a pixel times that level's width.
        EXPECT_EQ(raster->stride, row.width * 4);
        pixels[raster->stride * row.height - 1] = 0xAB;  // the level's last byte is writable
        ASSERT_EQ(RwRasterUnlock(raster), raster);
        // Each unlock puts back level 0's 64 x 32, whichever level was locked.
        EXPECT_EQ(raster->width, 64);
        EXPECT_EQ(raster->height, 32);
    }
    // Level 7 does not exist; the lock is refused without recording an error.
    EXPECT_EQ(RwRasterLock(raster, 7, rwRASTERLOCKREAD), nullptr) << "no eighth level";
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR);
    RwRasterDestroy(raster);
}

TEST_F(Rasters, LevelCountAsksTheDriverOnlyForMipmappedRasters) {
    RwRaster* plain = RwRasterCreate(64, 64, 32, kTexture);
    RwRaster* mipmapped = RwRasterCreate(64, 64, 32, kTexture | rwRASTERFORMATMIPMAP);
    ASSERT_TRUE(plain && mipmapped);
    {
        // With the driver refusing, the plain raster still reports 1 without a driver call, while
        // the mipmapped one makes exactly one call and gets -1.
        SlotSwap failing(rwSTANDARDRASTERGETMIPLEVELS, DriverSays0);
        EXPECT_EQ(RwRasterGetNumLevels(plain), 1);
        EXPECT_EQ(g_driverCalls, 0);
        EXPECT_EQ(RwRasterGetNumLevels(mipmapped), -1);
        EXPECT_EQ(g_driverCalls, 1);
    }
    // SlotSwap's destructor restored the driver's own function at the closing brace, so the count
    // is 7 again.
    EXPECT_EQ(RwRasterGetNumLevels(mipmapped), 7);
    RwRasterDestroy(plain);
    RwRasterDestroy(mipmapped);
}

TEST_F(Rasters, ZBuffersAndUnallocatedRastersDoNotLock) {
    RwRaster* z = RwRasterCreate(16, 16, 0, rwRASTERTYPEZBUFFER);
    RwRaster* empty = RwRasterCreate(16, 16, 0, kTexture | rwRASTERDONTALLOCATE);
    RwRaster* camera = RwRasterCreate(16, 16, 0, rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE);
    ASSERT_TRUE(z && empty && camera);
    // A z buffer has a surface of its own yet refuses locks, with a request error.
    EXPECT_EQ(RwRasterLock(z, 0, rwRASTERLOCKREAD), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVRASTERLOCKREQ);
    // A DONTALLOCATE texture has nothing to lock: the call returns null without an error and sets
    // no lock bits.
    EXPECT_EQ(RwRasterLock(empty, 0, rwRASTERLOCKREAD), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR) << "nothing to lock is no request error";
    EXPECT_EQ(empty->privateFlags, 0);
    ASSERT_NE(RwRasterLock(camera, 0, rwRASTERLOCKWRITE), nullptr) << "the camera stands for the back buffer";
    // The camera raster locks the back buffer, so its rows are 1024 pixels of 4 bytes rather than
    // its own 16.
    EXPECT_EQ(camera->stride, 1024 * 4) << "rows of the back buffer";
    RwRasterUnlock(camera);
    for (RwRaster* raster : {z, empty, camera}) {
        RwRasterDestroy(raster);
    }
}

TEST_F(Rasters, SubRastersLockTheirRectangleOfTheTopRaster) {
    // 16 x 16 at 4 bytes a pixel gives top 64-byte rows.
    RwRaster* top = RwRasterCreate(16, 16, 32, kTexture | rwRASTERFORMAT8888);
    RwRaster* sub = RwRasterCreate(0, 0, 0, kTexture | rwRASTERDONTALLOCATE);
    RwRaster* subSub = RwRasterCreate(0, 0, 0, kTexture | rwRASTERDONTALLOCATE);
    ASSERT_TRUE(top && sub && subSub);
    // sub covers x 4 to 11 and y 2 to 9 of top.
    const RwRect rect = {4, 2, 8, 8};
    ASSERT_EQ(RwRasterSubRaster(sub, top, &rect), sub);
    const RwRect inner = {1, 3, 2, 2};
    // inner adds (1, 3) to sub's offset (4, 2), giving (5, 5) in top's pixels.
    ASSERT_EQ(RwRasterSubRaster(subSub, sub, &inner), subSub);
    EXPECT_EQ(RwRasterGetParent(subSub), sub);
    EXPECT_EQ(RwRasterGetTopRaster(subSub), top);
    RwInt16 x = 0;
    RwInt16 y = 0;
    ASSERT_EQ(RwRasterGetOffset(subSub, &x, &y), subSub);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(subSub->width, 2);
    // Depth and format are taken from the top raster, not from the zero depth subSub was created
    // with.
    EXPECT_EQ(subSub->depth, 32);
    EXPECT_EQ(subSub->format, top->format);

    // Locking a sub-raster points into the top raster's pixels, so its stride is top's 64 bytes,
    // not 2 * 4.
    RwUInt8* pixels = RwRasterLock(subSub, 0, rwRASTERLOCKWRITE);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(subSub->stride, 64) << "rows of the top raster";
    std::memset(pixels, 0x77, 4);
    RwRasterUnlock(subSub);
    EXPECT_EQ(subSub->width, 2);
    RwUInt8* whole = RwRasterLock(top, 0, rwRASTERLOCKREAD);
    ASSERT_NE(whole, nullptr);
    // 5 rows of 64 bytes plus 5 pixels of 4 bytes is where the sub-sub lock pointed, and the 0x77
    // bytes written through it are found there.
    EXPECT_EQ(whole + 5 * 64 + 5 * 4, pixels);
    EXPECT_EQ(whole[5 * 64 + 5 * 4], 0x77);
    RwRasterUnlock(top);
    // Children are destroyed before the rasters they point into.
    for (RwRaster* raster : {subSub, sub, top}) {
        RwRasterDestroy(raster);
    }
}

TEST_F(Rasters, SubRasterRectanglesMustLieInsideAndMakeNoLoop) {
    RwRaster* top = RwRasterCreate(16, 16, 32, kTexture);
    RwRaster* sub = RwRasterCreate(0, 0, 0, kTexture | rwRASTERDONTALLOCATE);
    ASSERT_TRUE(top && sub);
    const RwRect whole = {0, 0, 16, 16};
    // sub starts as the whole of top, so each refused call below must leave that valid state in
    // place.
    ASSERT_EQ(RwRasterSubRaster(sub, top, &whole), sub);
    struct Row { const char* why; RwRaster* subRaster; RwRaster* parent; RwRect rect; };
    // 9 + 8 = 17 passes top's right edge, y = -1 lies above it and width -2 is negative; the last
    // two rows would make the parent chain loop back on itself.
    const Row rows[] = {
        {"past the right edge", sub, top, {9, 0, 8, 8}},
        {"above the top edge", sub, top, {0, -1, 8, 8}},
        {"negative size", sub, top, {4, 4, -2, 2}},
        {"a raster inside itself", sub, sub, {0, 0, 1, 1}},
        {"a parent under its own child", top, sub, {0, 0, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // A copy of the whole struct, so the memcmp shows a refused call writes no field at all.
        RwRaster before = *row.subRaster;
        EXPECT_EQ(RwRasterSubRaster(row.subRaster, row.parent, &row.rect), nullptr);
        EXPECT_EQ(TakeError().errorCode, E_RW_BADPARAM);
        EXPECT_EQ(std::memcmp(&before, row.subRaster, sizeof(RwRaster)), 0) << "left as it was";
    }
    EXPECT_EQ(RwRasterGetTopRaster(sub), top);
    RwRasterDestroy(sub);
    RwRasterDestroy(top);
}

TEST_F(Rasters, UnlockingThePaletteClearsOnlyItsLockBits) {
    RwRaster* raster = RwRasterCreate(8, 8, 0, kTexture);
    ASSERT_NE(raster, nullptr);
    // All eight bits are set, so the result shows exactly which bits an unlock clears.
    raster->privateFlags = 0xFF;
    {
        SlotSwap unlock(rwSTANDARDRASTERUNLOCKPALETTE, DriverSays0);
        EXPECT_EQ(RwRasterUnlockPalette(raster), nullptr);
        EXPECT_EQ(raster->privateFlags, 0xFF) << "a refused unlock changes nothing";
    }
    {
        SlotSwap unlock(rwSTANDARDRASTERUNLOCKPALETTE, DriverSays1);
        EXPECT_EQ(RwRasterUnlockPalette(raster), raster);
    }
    // 0xFF becoming 0xE7 means only 0x08 and 0x10 were cleared; every other bit is kept.
    EXPECT_EQ(raster->privateFlags, 0xE7);
    // Flags go back to 0, the value a new raster has, before destroying it.
    raster->privateFlags = 0;
    RwRasterDestroy(raster);
}

TEST_F(Rasters, ShowRetiresTheArenaFrameThenPresents) {
    RwRaster* camera = RwRasterCreate(32, 16, 0, rwRASTERTYPECAMERA);
    ASSERT_NE(camera, nullptr);
    // Three 1000-byte entries fill most of the 4 KiB arena in this frame.
    RwResEntry* entries[4] = {};
    for (int i = 0; i < 3; ++i) {
        // No owner or destroy callback is given; eviction shows only as the owner pointer in
        // entries[] being set to null.
        ASSERT_NE(RwResourcesAllocateEntry(nullptr, &entries[i], 1000, nullptr), nullptr);
    }
    int device = 0;
    plat::D3d9ClearCalls();
    EXPECT_EQ(RwRasterShowRaster(camera, &device, 1), camera);
    EXPECT_EQ(plat::D3d9CallCount("IDirect3DDevice9::Present"), 1u);
    EXPECT_EQ(plat::D3d9CallCount("IDirect3DDevice9::Reset"), 1u) << "flags 1: presents on the vertical retrace";
    // The old frame's entries are reusable now: evicting one costs this frame nothing.
    ASSERT_NE(RwResourcesAllocateEntry(nullptr, &entries[3], 1000, nullptr), nullptr);
    EXPECT_EQ(entries[0], nullptr);
    // The show moved the earlier entries out of the current frame, so that eviction adds nothing
    // to this frame's evicted count.
    EXPECT_EQ(RwResourcesGetEvictedThisFrame(), 0u);
    {
        SlotSwap failing(rwSTANDARDRASTERSHOWRASTER, DriverSays0);
        // When the driver refuses, ShowRaster returns null.
        EXPECT_EQ(RwRasterShowRaster(camera, nullptr, 0), nullptr);
    }
    // The entries still held by entries[] are freed before the camera and the engine go.
    RwResourcesEmptyArena();
    RwRasterDestroy(camera);
}

TEST_F(Rasters, TheDefaultContextIsAnEmptyTopLevelRaster) {
    // A context exists right after start, without any camera having been set.
    RwRaster* context = RwRasterGetCurrentContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->width, 0);
    EXPECT_EQ(context->height, 0);
    EXPECT_EQ(context->depth, 0);
    EXPECT_EQ(context->type, 0);
    EXPECT_EQ(context->flags, rwRASTERDONTALLOCATE);
    EXPECT_EQ(RwRasterGetTopRaster(context), context) << "walks up the parents end";
    // Like any unallocated raster, the default context refuses a lock.
    EXPECT_EQ(RwRasterLock(context, 0, rwRASTERLOCKREAD), nullptr);
}

TEST_F(Rasters, NullRastersAndAClosedModuleAreRefused) {
    // A null lock records E_RW_NULLP; destroying or showing null just fails.
    EXPECT_EQ(RwRasterLock(nullptr, 0, rwRASTERLOCKREAD), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NULLP);
    EXPECT_FALSE(RwRasterDestroy(nullptr));
    EXPECT_EQ(RwRasterShowRaster(nullptr, nullptr, 0), nullptr);
    // The engine stops inside the test, after which no device objects may remain, hence the
    // baseline of 0 for TearDown.
    ShutDown();
    m_liveObjects = 0;  // nothing of the device outlives the stop
    // Drops any error left by the shutdown, so the next check sees only the create's error.
    TakeError();
    // With the engine stopped, create fails with E_RW_BADENGINESTATE and no current context is
    // available.
    EXPECT_EQ(RwRasterCreate(8, 8, 32, kTexture), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_BADENGINESTATE);
    EXPECT_EQ(RwRasterGetCurrentContext(), nullptr);
}

}  // namespace
