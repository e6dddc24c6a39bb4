// The driver's vertex buffers on the recording device: shared static pools by stride, private
// dynamic buffers, the ring, and what survives a Reset.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/RwCamera.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceReset.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"
#include "tests/support/EngineFixture.h"

namespace {

// "size, usage, fvf, pool" of every CreateVertexBuffer since the trace was cleared.
std::vector<std::string> Creates() {
    std::vector<std::string> out;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        if (call.name == "IDirect3DDevice9::CreateVertexBuffer") out.push_back(call.args);
    }
    return out;
}

// "offset, size, flags" of every vertex-buffer Lock.
std::vector<std::string> Locks() {
    std::vector<std::string> out;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        // Drops the text up to the first comma and the space after it, leaving only the fields
        // after the lock's first argument.
        if (call.name == "IDirect3DVertexBuffer9::Lock") out.push_back(call.args.substr(call.args.find(',') + 2));
    }
    return out;
}

// These suffixes follow a byte size, as in "131080" + kStatic below.
const std::string kStatic = ", 8, 0, 1";        // WRITEONLY, MANAGED
const std::string kDynamic = ", 520, 0, 0";     // WRITEONLY | DYNAMIC, DEFAULT
const std::string kDynamicSys = ", 520, 0, 2";  // ... SYSTEMMEM
// The lock lists below compare the decimal value of these flags: kDiscard marks a lock that starts
// a slot afresh, kAppend one that writes after data already in the slot.
const unsigned kDiscard = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
const unsigned kAppend = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;

class VertexBuffers : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Resets the recording device's controls before the engine starts, so an adapter or
        // injected failure from an earlier test is not seen here.
        plat::D3d9ResetTestControls();
    }
    void TearDown() override {
        EngineFixture::TearDown();
        // Resets again after the engine has stopped, so controls set by this test do not reach the
        // next one.
        plat::D3d9ResetTestControls();
    }
    // Starts on a device with or without hardware transform and lighting.
    void Start(bool hardwareTnL = true) {
        if (!hardwareTnL) {
            plat::D3d9TestAdapter a;
            a.caps = plat::D3d9DefaultCaps();
            // Only these two capability bits are removed; every other cap stays as the default
            // adapter reports it.
            a.caps.DevCaps &= ~static_cast<DWORD>(D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE);
            plat::D3d9SetTestAdapters({a});
        }
        // Inside this helper a failed ASSERT_TRUE returns only from Start, not from the calling
        // test.
        ASSERT_TRUE(StartEngine());
        // Clearing after the start keeps the buffers the engine makes while starting out of
        // Creates and Locks, so the lists below hold only the test's own calls.
        plat::D3d9ClearCalls();
    }
    // Variables that own dynamic buffers live as long as the engine: its stop writes null into them.
    IDirect3DVertexBuffer9* first_ = nullptr;
    IDirect3DVertexBuffer9* second_ = nullptr;
    // The pools and staticBuffers counts cover every stride, as the tests below show; the ring and
    // dynamic-entry fields are read here with stride 0.
    static RwD3D9VertexBufferStats Stats(RwUInt32 stride) {
        RwD3D9VertexBufferStats stats;
        RwD3D9VertexBufferGetStats(stride, &stats);
        return stats;
    }
    // Locks count vertices of stride from the ring and unlocks them; the base index, or -1.
    static long LockRing(RwUInt32 stride, RwUInt32 count) {
        IDirect3DVertexBuffer9* buffer = nullptr;
        void* data = nullptr;
        RwUInt32 base = 0;
        // A failed lock returns -1 and skips the unlock.
        if (!RwD3D9DynamicVertexBufferLock(stride, count, &buffer, &data, &base)) return -1;
        EXPECT_NE(data, nullptr);
        EXPECT_TRUE(RwD3D9DynamicVertexBufferUnlock(buffer));
        // The base is a vertex index in this stride's units: 504 bytes at stride 36 give 14.
        return static_cast<long>(base);
    }
};

TEST_F(VertexBuffers, StaticRangesShareOneBufferPerStride) {
    Start();
    IDirect3DVertexBuffer9* a = nullptr;
    IDirect3DVertexBuffer9* b = nullptr;
    IDirect3DVertexBuffer9* big = nullptr;
    IDirect3DVertexBuffer9* other = nullptr;
    // Offsets that must come back as 0 start at 1, so a call that left them unwritten would fail.
    RwUInt32 offsetA = 1, offsetB = 0, offsetBig = 1, offsetOther = 1;
    // Two ranges of stride 20 come back to back from one pooled buffer: the first at 0, the second
    // right after its 80 bytes.
    ASSERT_TRUE(RwD3D9CreateVertexBuffer(20, 80, &a, &offsetA));
    ASSERT_TRUE(RwD3D9CreateVertexBuffer(20, 60, &b, &offsetB));
    EXPECT_EQ(a, b) << "one device buffer for one stride";
    EXPECT_EQ(offsetA, 0u);
    EXPECT_EQ(offsetB, 80u);
    // 0x30000 bytes are more than the pooled buffer's 131080, so this range gets a buffer of its
    // own and starts at 0.
    ASSERT_TRUE(RwD3D9CreateVertexBuffer(20, 0x30000, &big, &offsetBig));
    EXPECT_NE(big, a);
    EXPECT_EQ(offsetBig, 0u);
    ASSERT_TRUE(RwD3D9CreateVertexBuffer(24, 24, &other, &offsetOther));
    EXPECT_EQ(offsetOther, 0u);
    // A pool buffer is 0x20000 bytes rounded up to whole vertices: 131072 / 20 = 6553.6, so 6554 *
    // 20 = 131080; for stride 24 it is 5462 * 24 = 131088.
    const std::vector<std::string> want = {"131080" + kStatic, std::to_string(0x30000) + kStatic,
                                           "131088" + kStatic};
    EXPECT_EQ(Creates(), want) << "whole vertices of 20 and 24 bytes; a large request gets its exact size";
    // Both counts span all strides: the pools of 20 and 24, and the three buffers created above.
    EXPECT_EQ(Stats(20).pools, 2);
    EXPECT_EQ(Stats(20).staticBuffers, 3);

    // Destroying a range of a stride without a pool changes nothing.
    RwD3D9DestroyVertexBuffer(36, 36, a, 0);
    EXPECT_EQ(Stats(36).pools, 2);
    EXPECT_EQ(Stats(36).freeBlocks, 0);
}

TEST_F(VertexBuffers, AdjacentFreedRangesMergeInAnyOrder) {
    Start();
    const RwUInt32 stride = 16;
    // 0x20000 is already a multiple of 16, so whole is 131072.
    const RwUInt32 whole = (0x20000 + stride - 1) / stride * stride;
    // All six orders of freeing the first three ranges are tried; each pass starts on a new buffer
    // because the previous pass released its own.
    std::vector<int> order = {0, 1, 2};
    do {
        SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
        IDirect3DVertexBuffer9* buffers[4] = {};
        RwUInt32 offsets[4] = {};
        // The ranges sit at 0, 160, 480 and 528, so the first three touch one another and the last
        // one separates them from the unused tail at 544.
        const RwUInt32 sizes[4] = {160, 320, 48, 16};  // the last one keeps the buffer in use
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(RwD3D9CreateVertexBuffer(stride, sizes[i], &buffers[i], &offsets[i]));
        for (int i : order) RwD3D9DestroyVertexBuffer(stride, sizes[i], buffers[i], offsets[i]);
        RwD3D9VertexBufferStats stats = Stats(stride);
        EXPECT_EQ(stats.freeBlocks, 2) << "the three freed ranges in one block, the unused tail in another";
        // Everything but the 16 bytes still in use: 131072 - 16 = 131056.
        EXPECT_EQ(stats.freeBytes, whole - sizes[3]);
        EXPECT_EQ(stats.staticBuffers, 1) << "freed space is used again";
        RwD3D9DestroyVertexBuffer(stride, sizes[3], buffers[3], offsets[3]);
        stats = Stats(stride);
        EXPECT_EQ(stats.staticBuffers, 0) << "a wholly free buffer is released";
        EXPECT_EQ(stats.pools, 0);
        EXPECT_EQ(stats.freeBlocks, 0);
    } while (std::next_permutation(order.begin(), order.end()));
}

// Native data may name any stride up to 65,535: ranges given back leave no buffer or pool behind,
// however many strides came and went.
TEST_F(VertexBuffers, ReturnedStridesLeaveNoBuffersBehind) {
    Start();
    const size_t live = plat::D3d9LiveObjects();
    for (RwUInt32 stride = 1; stride <= 200; ++stride) {
        SCOPED_TRACE(stride);
        // A stride's pool buffer is at most 0x20000 + stride - 1 bytes, so the second size always
        // exceeds it and gets a buffer of its own.
        const RwUInt32 sizes[2] = {stride * 3, 0x20000 + stride};  // a shared buffer, then one of its own
        IDirect3DVertexBuffer9* buffers[2] = {};
        RwUInt32 offsets[2] = {};
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(RwD3D9CreateVertexBuffer(stride, sizes[i], &buffers[i], &offsets[i]));
        EXPECT_NE(buffers[0], buffers[1]);
        // The large range goes back first, then the pooled one, which leaves the pool empty so its
        // buffer is released.
        for (int i : {1, 0}) RwD3D9DestroyVertexBuffer(stride, sizes[i], buffers[i], offsets[i]);
    }
    // Stride 1 only serves as a key here; the counts cover all 200 strides.
    EXPECT_EQ(Stats(1).pools, 0);
    EXPECT_EQ(Stats(1).staticBuffers, 0);
    // The recording device's live-object count is back at its starting value, so every buffer
    // created in the loop was released.
    EXPECT_EQ(plat::D3d9LiveObjects(), live);
}

TEST_F(VertexBuffers, TheRingAppendsAndDiscards) {
    Start();
    // Ten vertices of 24 bytes take bytes 0-240 with a discard lock.
    EXPECT_EQ(LockRing(24, 10), 0);
    // The next 240 bytes follow at byte 240, which is base 240 / 24 = 10, locked as an append.
    EXPECT_EQ(LockRing(24, 10), 10) << "appended";
    EXPECT_EQ(LockRing(36, 2), 14) << "rounded up to whole vertices of the new stride: 480 -> 504";
    RwD3D9DynamicVertexBufferNextFrame();
    // The frame step moves the ring from slot 0 to slot 1.
    EXPECT_EQ(Stats(0).currentSlot, 1u);
    EXPECT_EQ(LockRing(24, 1), 0) << "a new frame's first lock discards its slot";
    // A lock that fits no slot moves on and discards; a lock larger than a slot replaces its buffer.
    EXPECT_EQ(LockRing(1, rwD3D9RINGBUFFERSIZE), 0);
    EXPECT_EQ(Stats(0).currentSlot, 0u) << "slot 0 was empty";
    // This lock is four bytes more than any slot holds, so the ring moves to slot 1 and gives it a
    // new buffer of exactly 262148 bytes.
    EXPECT_EQ(LockRing(1, rwD3D9RINGBUFFERSIZE + 4), 0);
    const RwD3D9VertexBufferStats stats = Stats(0);
    EXPECT_EQ(stats.currentSlot, 1u) << "no slot had room";
    EXPECT_EQ(stats.slotSize[1], rwD3D9RINGBUFFERSIZE + 4u);
    const std::string d = std::to_string(kDiscard), a = std::to_string(kAppend);
    // Offset, size and flags in call order: the first lock in each slot discards, and later locks
    // in the same slot append.
    const std::vector<std::string> locks = {"0, 240, " + d, "240, 240, " + a,
                                            "504, 72, " + a,  "0, 24, " + d,
                                            "0, 262144, " + d, "0, 262148, " + d};
    EXPECT_EQ(Locks(), locks);
    // The ring's first buffers were created before the trace was cleared, so only the replacement
    // appears.
    const std::vector<std::string> creates = {"262148" + kDynamic};
    EXPECT_EQ(Creates(), creates) << "the replaced slot's buffer has the exact size";
}

TEST_F(VertexBuffers, WithoutHardwareTnLEveryLockDiscardsAtZero) {
    Start(false);
    EXPECT_EQ(LockRing(24, 10), 0);
    // Without hardware transform and lighting, the second lock also starts at 0 and discards
    // instead of appending.
    EXPECT_EQ(LockRing(24, 10), 0);
    RwD3D9DynamicVertexBufferNextFrame();
    EXPECT_EQ(LockRing(24, 10), 0);
    const std::string d = std::to_string(kDiscard);
    const std::vector<std::string> locks = {"0, 240, " + d, "0, 240, " + d, "0, 240, " + d};
    EXPECT_EQ(Locks(), locks);
    const std::vector<std::string> creates = {"240" + kDynamicSys};
    EXPECT_EQ(Creates(), creates) << "slot 1 is made at its first lock, in system memory";
}

TEST_F(VertexBuffers, PrivateDynamicBuffersAreRecycledByExactSize) {
    Start();
    // A private 96-byte buffer, written into first_ as its owner variable.
    ASSERT_TRUE(RwD3D9DynamicVertexBufferCreate(96, &first_));
    IDirect3DVertexBuffer9* was = first_;
    // The destroyed entry is kept for reuse: the same pointer comes back next, and only two
    // creates are traced.
    RwD3D9DynamicVertexBufferDestroy(first_);
    ASSERT_TRUE(RwD3D9DynamicVertexBufferCreate(96, &second_));
    EXPECT_EQ(second_, was) << "the free entry of that size is taken back";
    // With the free entry taken back, a second 96-byte request needs a new device buffer, which is
    // the second create below.
    ASSERT_TRUE(RwD3D9DynamicVertexBufferCreate(96, &first_));
    EXPECT_NE(second_, first_);
    const std::vector<std::string> creates = {"96" + kDynamic, "96" + kDynamic};
    EXPECT_EQ(Creates(), creates);
}

// Variables that hold dynamic buffers get new ones after a Reset; managed ranges stay as they are.
class Reset : public VertexBuffers {
protected:
    void SetUp() override {
        VertexBuffers::SetUp();
        // The engine starts inside SetUp, so the Reset tests do not call Start themselves.
        Start();
        raster_ = RwRasterCreate(1024, 768, 0, rwRASTERTYPECAMERA);
        camera_ = RwCameraCreate();
        ASSERT_NE(raster_, nullptr);
        ASSERT_NE(camera_, nullptr);
        RwCameraSetRaster(camera_, raster_);
    }
    void TearDown() override {
        RwCameraSetRaster(camera_, nullptr);
        // These checks cover a SetUp that returned early at one of its assertions.
        if (camera_ != nullptr) RwCameraDestroy(camera_);
        if (raster_ != nullptr) RwRasterDestroy(raster_);
        VertexBuffers::TearDown();
    }
    // A lost device, found by the next camera begin.
    bool LoseAndReset() {
        // Marks the recording device lost, so the next begin update goes through the driver's
        // reset path.
        plat::D3d9InjectLost(0);
        const bool begun = RwCameraBeginUpdate(camera_) != nullptr;
        RwCameraEndUpdate(camera_);
        // True only when the camera could begin again after the reset and restore.
        return begun;
    }
    RwRaster* raster_ = nullptr;
    RwCamera* camera_ = nullptr;
};

TEST_F(Reset, OwnerVariablesHoldNewBuffersOfTheSameSize) {
    // A reference to first_, so the variable the driver writes new buffers into is the fixture's
    // own member.
    IDirect3DVertexBuffer9*& held = first_;
    IDirect3DVertexBuffer9* managed = nullptr;
    RwUInt32 offset = 0;
    ASSERT_TRUE(RwD3D9DynamicVertexBufferCreate(96, &held));
    ASSERT_TRUE(RwD3D9DynamicVertexBufferCreate(48, &second_));
    // The 48-byte entry is freed but kept, so the reset must remake it too.
    RwD3D9DynamicVertexBufferDestroy(second_);
    // This range is made before the trace is cleared; no 131080-byte create appears below, so the
    // reset did not remake this managed pool buffer.
    ASSERT_TRUE(RwD3D9CreateVertexBuffer(20, 60, &managed, &offset));
    // From here on, only the calls made by the reset and the restore are traced.
    plat::D3d9ClearCalls();
    ASSERT_TRUE(LoseAndReset());
    EXPECT_EQ(plat::D3d9CallCount("Reset"), 1u) << "the default-pool buffers were all released first";
    ASSERT_NE(held, nullptr);
    void* data = nullptr;
    EXPECT_EQ(held->Lock(0, 96, &data, D3DLOCK_DISCARD), D3D_OK) << "a live buffer of 96 bytes";
    // A second lock on a buffer that is still locked is refused.
    EXPECT_NE(held->Lock(0, 96, &data, D3DLOCK_DISCARD), D3D_OK);
    held->Unlock();
    std::vector<std::string> creates = Creates();
    // Both lists are sorted because the order in which entries are remade is not checked.
    std::sort(creates.begin(), creates.end());
    std::vector<std::string> want = {"262144" + kDynamic, "262144" + kDynamic, "262144" + kDynamic,
                                     "262144" + kDynamic, "48" + kDynamic,     "96" + kDynamic};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(creates, want) << "every entry again, free ones too; the ring takes its own back";
    // Six entries: the ring's four, the 96-byte one in use and the freed 48-byte one, which is why
    // five are in use.
    EXPECT_EQ(Stats(0).dynamicEntries, 6);
    EXPECT_EQ(Stats(0).dynamicInUse, 5);
    EXPECT_GE(LockRing(20, 3), 0) << "the ring works again";
}

TEST_F(Reset, AFailedRestoreLeavesNoBufferBehindAVariable) {
    IDirect3DVertexBuffer9*& held = first_;
    ASSERT_TRUE(RwD3D9DynamicVertexBufferCreate(96, &held));
    // The failure is set before the device is lost, so it applies to a create made during the
    // restore.
    plat::D3d9InjectCreateFailure(plat::D3d9Kind::VertexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY);
    LoseAndReset();
    EXPECT_EQ(held, nullptr) << "the variable was never given a dead buffer";
    EXPECT_EQ(LockRing(20, 3), 0) << "the ring's empty slot is made at its first lock";
}

TEST_F(VertexBuffers, RefusedBuffersAndLocksFailTheirStep) {
    Start();
    IDirect3DVertexBuffer9* buffer = nullptr;
    RwUInt32 offset = 7;
    plat::D3d9InjectCreateFailure(plat::D3d9Kind::VertexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(RwD3D9CreateVertexBuffer(20, 60, &buffer, &offset));
    EXPECT_EQ(Stats(20).freeBlocks, 0) << "no block is left behind";
    EXPECT_EQ(Stats(20).pools, 1);

    plat::D3d9InjectCreateFailure(plat::D3d9Kind::VertexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(RwD3D9DynamicVertexBufferCreate(96, &buffer));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(Stats(0).dynamicInUse, 4) << "the ring's buffers alone";

    plat::D3d9InjectCreateFailure(plat::D3d9Kind::VertexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY);
    // A lock one byte over a slot needs a new buffer for that slot; the refused create makes the
    // lock fail, so LockRing gives -1.
    EXPECT_EQ(LockRing(1, rwD3D9RINGBUFFERSIZE + 1), -1) << "a slot too small that cannot grow";

    // A lock the device refuses (the slot is still locked) gives no pointer.
    IDirect3DVertexBuffer9* ring = nullptr;
    void* data = nullptr;
    RwUInt32 base = 0;
    // The ring's slot is left locked on purpose for the next call.
    ASSERT_TRUE(RwD3D9DynamicVertexBufferLock(4, 4, &ring, &data, &base));
    // again starts out non-null, so the check below shows that the failed lock wrote nullptr.
    void* again = &base;
    EXPECT_FALSE(RwD3D9DynamicVertexBufferLock(4, 4, &buffer, &again, &base));
    EXPECT_EQ(again, nullptr);
    // The outstanding lock is released before the test ends.
    EXPECT_TRUE(RwD3D9DynamicVertexBufferUnlock(ring));
}

}  // namespace
