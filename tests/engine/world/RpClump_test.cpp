/*
 * Reads clumps back from byte images that clumpwriter::ClumpBytes makes of the fixture's
 * MakeFixture clump, in list or embedded geometry layout. Every truncated or corrupted image must
 * fail with a recorded error, and CountingMemory::Live must return to its value from before the
 * read. Other tests clone a clump, destroy atomics and lights from inside their walks, and check
 * the reference count of embedded geometries. TakeError is called before each read so that the
 * error checked afterwards belongs to that read alone.
 */
#include "engine/world/RpClump.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/RwError.h"
#include "engine/core/RwFreeList.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpWorld.h"
#include "tests/support/StreamBytes.h"
#include "tests/support/WorldFixture.h"

namespace {

using clumpwriter::GeometryLayout;
using test::CountingMemory;
using test::PutWord;
using test::TakeError;
using test::WordAt;

class Clumps : public test::WorldFixture {};

// Every free-list entry is an allocation of its own: a leaked entry shows in the count.
class ClumpsWithoutFreeLists : public test::WorldFixture {
protected:
    // With free lists off, each entry is a separate allocation, so the live count exposes any
    // entry a failed read forgets.
    RwUInt32 EngineFlags() const override { return rwENGINEINITNOFREELISTS; }
};

TEST_F(ClumpsWithoutFreeLists, ACutAtAnyByteFailsAndFreesEverything) {
    for (GeometryLayout layout : {GeometryLayout::List, GeometryLayout::Embedded}) {
        RpClump* clump = MakeFixture();
        ASSERT_NE(clump, nullptr);
        const std::vector<RwUInt8> bytes = clumpwriter::ClumpBytes(clump, layout);
        RpClumpDestroy(clump);
        // The baseline is taken after the source clump is gone, so only what the reader allocates
        // can move the count.
        const long before = CountingMemory::Live();
        // Every prefix longer than the outer 12-byte chunk header is tried, one byte at a time.
        for (size_t cut = 12; cut < bytes.size(); ++cut) {
            std::vector<RwUInt8> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
            TakeError();
            RpClump* read = ReadClump(part);
            EXPECT_EQ(read, nullptr) << "cut at " << cut;
            if (read != nullptr) RpClumpDestroy(read);
            EXPECT_NE(TakeError().errorCode, 0u) << "cut at " << cut;
            // The ASSERT stops at the first leaking cut rather than reporting the same leak for
            // every later one.
            ASSERT_EQ(CountingMemory::Live(), before) << "cut at " << cut;
        }
        // A failed read must also release any reference it took on the fixture's first texture,
        // leaving only one.
        EXPECT_EQ(m_parts.textures[0]->refCount, 1);
    }
}

// Without free lists a frame read after its hierarchy went is a use after free, not a stale read.
TEST_F(ClumpsWithoutFreeLists, ASecondRootWithChildrenGoesWithThem) {
    RpClump* clump = MakeFixture();
    ASSERT_NE(clump, nullptr);
    std::vector<RwUInt8> bytes = clumpwriter::ClumpBytes(clump, GeometryLayout::List);
    RpClumpDestroy(clump);
    // Frames are written 56 bytes apart from offset 64, and the word 48 bytes into a frame's
    // record is its parent index; all ones reads as -1, meaning no parent.
    PutWord(bytes, 64 + 56 * 1 + 48, 0xFFFFFFFF);  // frame 1, which has a child, becomes a root
    const long before = CountingMemory::Live();
    EXPECT_EQ(ReadClump(bytes), nullptr);
    EXPECT_NE(TakeError().errorCode, 0u);
    EXPECT_EQ(CountingMemory::Live(), before);
}

TEST_F(Clumps, ACutLeavesNoFreeListEntryInUse) {
    RpClump* clump = MakeFixture();
    ASSERT_NE(clump, nullptr);
    const std::vector<RwUInt8> bytes = clumpwriter::ClumpBytes(clump, GeometryLayout::List);
    RpClumpDestroy(clump);
    // A step of 7 samples the cut points instead of trying every byte, as the test without free
    // lists does.
    for (size_t cut = 12; cut < bytes.size(); cut += 7) {
        std::vector<RwUInt8> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        EXPECT_EQ(ReadClump(part), nullptr);
        // With free lists on, freed entries need not go back to the allocator, so the check is
        // that no atomic entry is still in use.
        ASSERT_EQ(clumpwriter::CountUsedAtomics(), 0) << "cut at " << cut;
    }
    // The last cut's error is taken so it does not stay pending.
    TakeError();
}

// One spoilt word per row: each names a count or index the reader must not trust.
TEST_F(Clumps, HostileWordsAreRefused) {
    RpClump* clump = MakeFixture();
    ASSERT_NE(clump, nullptr);
    const std::vector<RwUInt8> good = clumpwriter::ClumpBytes(clump, GeometryLayout::List);
    RpClumpDestroy(clump);
    // The third argument starts the search at an offset, so the material list and mesh found are
    // the geometry's own, and the camera found is the one after the light.
    const size_t geometryList = test::ChunkOffset(good, rwID_GEOMETRYLIST);
    const size_t geometry = test::ChunkOffset(good, rwID_GEOMETRY);
    const size_t matList = test::ChunkOffset(good, rwID_MATLIST, geometry);
    const size_t mesh = test::ChunkOffset(good, rwID_BINMESHPLUGIN, geometry);
    const size_t atomic = test::ChunkOffset(good, rwID_ATOMIC);
    const size_t light = test::ChunkOffset(good, rwID_LIGHT);
    const size_t camera = test::ChunkOffset(good, rwID_CAMERA, light);
    // 24 bytes past the geometry chunk's start skips its 12-byte header and the 12-byte header of
    // its struct.
    const size_t body = geometry + 24;  // geometry struct body
    struct Row {
        const char* why;
        size_t offset;
        RwUInt32 word;
    };
    const Row rows[] = {
        // The clump's own counts, at 24 (atomics), 28 (lights) and 32 (cameras): the fixture's
        // one camera added to the largest light count overflows 32 bits.
        {"atomic count", 24, 0x7FFFFFFF},
        {"light count", 28, 0x7FFFFFFF},
        {"camera count", 32, 0x7FFFFFFF},
        {"a light count its bytes cannot hold", 28, 0x02000000},
        {"geometry list count", geometryList + 24, 0x10000000},
        {"triangle count", body + 4, 0x7FFFFFFF},
        {"vertex count", body + 8, 0x7FFFFFFF},
        {"morph target count", body + 12, 0x7FFFFFF},
        {"nine UV sets", body, 0x00090000u | rpGEOMETRYTEXTURED2},
        {"native with vertex data flags", body, rpGEOMETRYNATIVE | rpGEOMETRYTEXTURED2 | 0x00020000u},
        {"normals without the flag", body, 0x00020000u | rpGEOMETRYPRELIT | rpGEOMETRYTEXTURED2},
        {"triangle vertex beyond the count", body + 16 + 16 + 64, 0x00000009},
        {"material list count", matList + 24, 0x40000000},
        {"material list forward entry", matList + 36, 2},
        {"mesh count", mesh + 16, 0x10000},
        {"mesh total", mesh + 20, 0x7FFFFFFF},
        {"mesh index count", mesh + 24, 1000},
        {"mesh material index", mesh + 28, 3},
        {"mesh vertex index", mesh + 32, 4},
        {"atomic frame index", atomic + 24, 4},
        {"atomic geometry index", atomic + 28, 2},
        {"atomic negative geometry index", atomic + 28, 0xFFFFFFFF},
        {"light frame index", light - 4, 9},
        {"camera frame index", camera - 4, 0xFFFFFFFF},
        {"second root", 64 + 56 * 3 + 48, 0xFFFFFFFF},
        {"light count whose sum with the cameras overflows", 28, 0x7FFFFFFF},
        {"geometry struct longer than the stream", geometry + 16, 0xFFFFFFF0},
        {"mesh chunk longer than the stream", mesh + 4, 0x40000000},
    };
    const long before = CountingMemory::Live();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The word must lie wholly inside the image, or PutWord would write past it.
        ASSERT_LT(row.offset + 4, good.size());
        // Each row spoils a fresh copy, so exactly one word differs from the good image.
        std::vector<RwUInt8> bytes = good;
        PutWord(bytes, row.offset, row.word);
        TakeError();
        RpClump* read = ReadClump(bytes);
        EXPECT_EQ(read, nullptr);
        if (read != nullptr) RpClumpDestroy(read);
        EXPECT_NE(TakeError().errorCode, 0u);
        EXPECT_EQ(CountingMemory::Live(), before);
        // No atomic free-list entry may stay in use after a refused read either.
        EXPECT_EQ(clumpwriter::CountUsedAtomics(), 0);
    }
}

TEST_F(Clumps, ALightWhoseExtensionFailsIsDestroyedByItsReader) {
    // A light whose extension chunk promises a sub-chunk that is not there fails its read.
    RpClump* clump = MakeFixture();
    ASSERT_NE(clump, nullptr);
    std::vector<RwUInt8> bytes = clumpwriter::ClumpBytes(clump, GeometryLayout::List);
    RpClumpDestroy(clump);
    const size_t light = test::ChunkOffset(bytes, rwID_LIGHT);
    // The light's extension chunk header sits past the light chunk header, its struct header and a
    // 24-byte struct body; the assert confirms the offset.
    const size_t extension = light + 12 + 12 + 24;
    ASSERT_EQ(WordAt(bytes, extension), rwID_EXTENSION);
    // A size of 12 claims room for one sub-chunk header that the stream then lacks.
    PutWord(bytes, extension + 4, 12);  // a sub-chunk that is not there
    const long before = CountingMemory::Live();
    EXPECT_EQ(ReadClump(bytes), nullptr);
    // The live count returns to the baseline only if the light reader destroyed the light it had
    // made.
    EXPECT_EQ(CountingMemory::Live(), before);
    TakeError();
}

TEST_F(Clumps, CloneCopiesAtomicsOntoClonedFramesOnly) {
    RpClump* clump = MakeFixture();
    ASSERT_NE(clump, nullptr);
    RpClump* clone = RpClumpClone(clump);
    ASSERT_NE(clone, nullptr);
    // The clone gets the three atomics but none of the source's lights or cameras.
    EXPECT_EQ(RpClumpGetNumAtomics(clone), 3);
    EXPECT_EQ(RpClumpGetNumLights(clone), 0);
    EXPECT_EQ(RpClumpGetNumCameras(clone), 0);
    // Every cloned atomic hangs from the clone's frame hierarchy and names the clone as its clump.
    RpClumpForAllAtomics(clone, [](RpAtomic* atomic, void* data) {
        RpClump* copy = static_cast<RpClump*>(data);
        EXPECT_EQ(RwFrameGetRoot(RpAtomicGetFrame(atomic)), RpClumpGetFrame(copy));
        EXPECT_EQ(atomic->clump, copy);
        return atomic;
    }, clone);
    EXPECT_EQ(RwFrameGetRoot(RpClumpGetFrame(clump)), RpClumpGetFrame(clump));  // the source is restored
    RpClumpDestroy(clone);
    RpClumpDestroy(clump);
}

TEST_F(Clumps, AtomicsDestroyedInsideTheWalkLeaveTheClump) {
    RpClump* clump = MakeFixture();
    ASSERT_NE(clump, nullptr);
    RwInt32 visited = 0;
    RpClumpForAllAtomics(clump, [](RpAtomic* atomic, void* data) {
        ++*static_cast<RwInt32*>(data);
        RpAtomicDestroy(atomic);  // it leaves the clump's list: the clump cannot destroy it again
        return atomic;
    }, &visited);
    // All three atomics are visited even though each is destroyed in its own callback.
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(RpClumpGetNumAtomics(clump), 0);
    // RpClumpDestroyLight serves directly as the walk callback, so lights are destroyed from
    // inside their walk in the same way.
    RpClumpForAllLights(clump, RpClumpDestroyLight, nullptr);
    EXPECT_EQ(RpClumpGetNumLights(clump), 0);
    RpClumpDestroy(clump);
}

TEST_F(Clumps, EmbeddedGeometriesAreOwnedOnce) {
    RpClump* clump = MakeFixture();
    ASSERT_NE(clump, nullptr);
    std::vector<RwUInt8> bytes = clumpwriter::ClumpBytes(clump, GeometryLayout::Embedded);
    RpClumpDestroy(clump);
    RpClump* read = ReadClump(bytes);
    ASSERT_NE(read, nullptr);
    RpClumpForAllAtomics(read, [](RpAtomic* atomic, void*) {
        // An embedded geometry has only its atomic's reference, so destroying the clump frees it
        // exactly once.
        EXPECT_EQ(atomic->geometry->refCount, 1);
        return atomic;
    }, nullptr);
    RpClumpDestroy(read);
}

}  // namespace
