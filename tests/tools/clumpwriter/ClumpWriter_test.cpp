#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/world/RpAtomic.h"
#include "engine/world/RpClump.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "tests/support/StreamBytes.h"
#include "tests/support/WorldFixture.h"
#include "tools/clumpwriter/ClumpWriter.h"
#include "tools/imagewriter/TexDictionaryWriter.h"

namespace {

using clumpwriter::GeometryLayout;
using test::CountingMemory;
using test::WordAt;

class ClumpWriter : public test::WorldFixture {};

constexpr size_t kFrameRecords = 64;  // clump, struct, counts, frame list, its struct, frame count
constexpr size_t kFrameRecord = 56;

// The frames' flags words are written from the frames but not read back.
std::vector<RwUInt8> WithoutFrameFlags(std::vector<RwUInt8> bytes, RwInt32 frames) {
    for (RwInt32 i = 0; i < frames; ++i) test::PutWord(bytes, kFrameRecords + kFrameRecord * i + 52, 0);
    return bytes;
}

std::vector<RwInt32> FrameOrder(RpClump* clump) {
    std::vector<RwInt32> order;
    RpClumpForAllAtomics(clump, [](RpAtomic* atomic, void* data) {
        RwFrame* frame = RpAtomicGetFrame(atomic);
        RwInt32 depth = 0;
        for (RwFrame* f = frame; RwFrameGetParent(f) != nullptr; f = RwFrameGetParent(f)) ++depth;
        static_cast<std::vector<RwInt32>*>(data)->push_back(depth * 10 + (atomic->pipeline != nullptr ? 1 : 0));
        return atomic;
    }, &order);
    return order;
}

TEST_F(ClumpWriter, TheFixtureReadsBackAsItWasWritten) {
    for (GeometryLayout layout : {GeometryLayout::List, GeometryLayout::Embedded}) {
        SCOPED_TRACE(layout == GeometryLayout::List ? "geometry list" : "embedded geometries");
        RpClump* clump = MakeFixture();
        ASSERT_NE(clump, nullptr);
        std::vector<RwUInt8> bytes = clumpwriter::ClumpBytes(clump, layout);
        ASSERT_EQ(bytes.size(), clumpwriter::ClumpSize(clump, layout));
        RpClump* read = ReadClump(bytes);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(WithoutFrameFlags(clumpwriter::ClumpBytes(read, layout), 4), WithoutFrameFlags(bytes, 4));
        EXPECT_EQ(FrameOrder(read), FrameOrder(clump));
        EXPECT_EQ(RpClumpGetNumLights(read), 2);
        EXPECT_EQ(RpClumpGetNumCameras(read), 1);
        RpAtomic* first = RpAtomicFromClumpLink(read->atomicList.next);
        EXPECT_EQ(first->pipeline, test::RightsPipeline());  // regained through the plug-in's rights
        RpGeometry* a = nullptr;
        RpClumpForAllAtomics(read, [](RpAtomic* atomic, void* data) {
            if (atomic->geometry->numMorphTargets == 2) *static_cast<RpGeometry**>(data) = atomic->geometry;
            return atomic;
        }, &a);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->refCount, layout == GeometryLayout::List ? 2 : 1);
        EXPECT_EQ(a->matList.numMaterials, 3);
        EXPECT_EQ(a->matList.materials[0], a->matList.materials[2]);
        EXPECT_EQ(a->matList.materials[0]->refCount, 2);
        EXPECT_EQ(m_parts.textures[0]->refCount, layout == GeometryLayout::List ? 3 : 4);
        RpClumpDestroy(read);
        RpClumpDestroy(clump);
        EXPECT_EQ(m_parts.textures[0]->refCount, 1);
        EXPECT_EQ(m_parts.textures[1]->refCount, 1);
    }
}

TEST_F(ClumpWriter, GoldenBytes) {
    RpClump* clump = MakeFixture();
    ASSERT_NE(clump, nullptr);
    std::vector<RwUInt8> bytes = clumpwriter::ClumpBytes(clump, GeometryLayout::List);
    RpClumpDestroy(clump);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(WordAt(bytes, 0), rwID_CLUMP);
    EXPECT_EQ(WordAt(bytes, 4), bytes.size() - 12);
    EXPECT_EQ(WordAt(bytes, 24), 3u);  // atomics, lights, cameras
    EXPECT_EQ(WordAt(bytes, 28), 2u);
    EXPECT_EQ(WordAt(bytes, 32), 1u);
    EXPECT_EQ(WordAt(bytes, 60), 4u);  // frames
    EXPECT_EQ(WordAt(bytes, kFrameRecords + 48), 0xFFFFFFFFu);  // the root has no parent
    // Atomics are stored last-first: the first in the file is the clump's oldest, on frame 1.
    const size_t atomic = test::ChunkOffset(bytes, rwID_ATOMIC);
    EXPECT_EQ(WordAt(bytes, atomic + 24), 1u);
    // Geometry A comes first: its struct holds 16 header bytes, 4 colours and two UV sets before
    // its triangles, the first (0, 1, 2, material 0) stored as v1, v0, m, v2.
    const size_t geometry = test::ChunkOffset(bytes, rwID_GEOMETRY);
    ASSERT_LT(geometry, bytes.size());
    const size_t body = geometry + 24;
    EXPECT_EQ(WordAt(bytes, body), 0x00020000u | rpGEOMETRYPRELIT | rpGEOMETRYNORMALS | rpGEOMETRYTEXTURED2 |
                                       rpGEOMETRYLIGHT);
    const size_t triangle = body + 16 + 16 + 64;
    const RwUInt16 stored[4] = {1, 0, 0, 2};
    EXPECT_EQ(std::memcmp(bytes.data() + triangle, stored, sizeof(stored)), 0);
    // A's material list: -1, -1 and then the first entry again.
    const size_t list = test::ChunkOffset(bytes, rwID_MATLIST, geometry);
    EXPECT_EQ(WordAt(bytes, list + 12), rwID_STRUCT);
    const RwUInt32 entries[4] = {3, 0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(WordAt(bytes, list + 24 + 4 * i), entries[i]);
    // The texture chunk is the one the dictionary writer makes for that name.
    const size_t texture = test::ChunkOffset(bytes, rwID_TEXTURE, list);
    const std::vector<uint8_t> expected = imagewriter::TextureChunk("grass", "", 0x1101 | 0x10000);
    ASSERT_LE(texture + expected.size(), bytes.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + static_cast<long>(texture)));
}

}  // namespace
