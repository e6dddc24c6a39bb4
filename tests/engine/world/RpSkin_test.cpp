/*
 * Tests the skin plugin's stream read and write and its plugin callbacks on a four-vertex ribbon
 * bound to three bones. The fixture builds the geometry and bind pose, and AddSkin attaches a skin
 * through the clump writer. AddSkin takes overrides that decide which header fields are stored and
 * which are left for the reader to compute. Round-trip cases compare the read skin with the built
 * one, while corrupted and truncated chunks must be refused without changing the live allocation
 * count. Further tests cover the older per-atomic extension layout, the rights callback that picks
 * the skin pipeline, and how clones and geometry copies treat skins and hierarchies.
 */
#include "engine/world/RpSkin.h"

#include <cstring>

#include "engine/d3d9/RwD3D9Skin.h"
#include "engine/world/RpAtomic.h"
#include "tests/support/AnimationFixture.h"
#include "tools/clumpwriter/AnimatedModels.h"
#include "tools/clumpwriter/ClumpWriter.h"

namespace {

class Skin : public test::AnimationFixture {
protected:
    // Bone b is rotated 20·b degrees about z and placed b units up y, so bone 2 sits at 40 degrees
    // with pos.y = 2.
    void SetUp() override {
        AnimationFixture::SetUp();
        m_geometry = clumpwriter::MakeRibbonGeometry(4);
        ASSERT_NE(m_geometry, nullptr);
        for (int b = 0; b < 3; ++b) {
            RwMatrix bone;
            RwMatrixSetIdentity(&bone);
            RwMatrixRotate(&bone, test::Ptr({0, 0, 1}), 20.0f * static_cast<RwReal>(b), rwCOMBINEREPLACE);
            bone.pos = {0, static_cast<RwReal>(b), 0};
            m_bindPose.push_back(bone);
        }
    }
    void TearDown() override {
        // Stays null when SetUp stopped before creating the geometry, so only a made geometry is
        // destroyed.
        if (m_geometry != nullptr) RpGeometryDestroy(m_geometry);
        AnimationFixture::TearDown();
    }
    // v0 is stored unsorted (0.5, 0, 0, 0.5): it needs two weights once sorted.
    RpSkin* AddSkin(const clumpwriter::SkinOverrides& overrides = {}) {
        // Each index word holds one bone index per byte, with byte k paired with weight wk. v2
        // gives bone 0 the weight 0.25 and bone 1 the weight 0.75, so sorting puts bone 1 first.
        // v3 gives bone 2 the weight 0.6 and bone 0 the weight 0.4. Together the vertices use
        // bones 0 to 2, and none has more than two nonzero weights.
        const std::vector<RwMatrixWeights> weights = {
            {0.5f, 0, 0, 0.5f}, {1, 0, 0, 0}, {0.25f, 0.75f, 0, 0}, {0.6f, 0.4f, 0, 0}};
        const std::vector<RwUInt32> indices = {0u | 2u << 24, 1u, 0u | 1u << 8, 2u | 0u << 8};
        return clumpwriter::BuildSkin(m_geometry, m_bindPose, weights, indices, overrides);
    }
    std::vector<RwUInt8> GeometryBytes() {
        return clumpwriter::StreamBytes([this](RwStream* s) { return clumpwriter::WriteGeometry(s, m_geometry); });
    }
    static RpGeometry* ReadGeometry(std::vector<RwUInt8>& bytes) {
        return test::ReadChunk<RpGeometry>(bytes, rwID_GEOMETRY, RpGeometryStreamRead);
    }

    RpGeometry* m_geometry = nullptr;
    std::vector<RwMatrix> m_bindPose;
};

TEST_F(Skin, ChunkRoundTripsAndComputesWhatIsLeftOut) {
    struct Case {
        const char* why;
        RwInt32 usedBones;
        RwInt32 maxWeights;
        RwUInt32 header;
    };
    // The header word packs the bone count in its low byte, the used-bone count in the next byte
    // and the maximum weights per vertex in the third. An override of -1 keeps the built value,
    // while 0 writes zero so the reader must derive it; in "both computed" only the bone count 3
    // remains.
    const Case cases[] = {
        {"all stored", -1, -1, 3u | 3u << 8 | 2u << 16},
        {"list computed", 0, -1, 3u | 2u << 16},
        {"maximum computed from sorted weights", -1, 0, 3u | 3u << 8},
        {"both computed", 0, 0, 3u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (RpSkin* earlier = RpSkinGeometryGetSkin(m_geometry)) {
            RpSkinGeometrySetSkin(m_geometry, nullptr);  // an earlier skin is the caller's to free
            RpSkinDestroy(earlier);
        }
        clumpwriter::SkinOverrides overrides;
        overrides.usedBones = c.usedBones;
        overrides.maxWeights = c.maxWeights;
        overrides.boneLimit = 2;
        // The read checks below expect this split data to come back as one mesh with the value 1
        // at run index 2.
        overrides.meshRuns = {0, 2};
        overrides.runs = {0, 2, 1, 2};
        RpSkin* made = AddSkin(overrides);
        ASSERT_NE(made, nullptr);
        std::vector<RwUInt8> bytes = GeometryBytes();
        const size_t chunk = test::ChunkOffset(bytes, rwID_SKINPLUGIN);
        ASSERT_LT(chunk, bytes.size());
        // Offset 12 skips the chunk's id, size and version words and lands on the header word.
        EXPECT_EQ(test::WordAt(bytes, chunk + 12), c.header);
        RpGeometry* read = ReadGeometry(bytes);
        ASSERT_NE(read, nullptr);
        const RpSkin* skin = RpSkinGeometryGetSkin(read);
        ASSERT_NE(skin, nullptr);
        // Whatever each case stores, the reader ends with the same maximum of 2 and the full
        // used-bone list 0, 1, 2.
        EXPECT_EQ(skin->maxNumWeightsForVertex, 2u);
        ASSERT_EQ(skin->numBoneIds, 3u);
        EXPECT_EQ(std::vector<RwUInt8>(skin->boneIds, skin->boneIds + 3), (std::vector<RwUInt8>{0, 1, 2}));
        // The computed list has room of its own: the first matrix is intact.
        EXPECT_EQ(std::memcmp(skin->skinToBoneMatrices, made->skinToBoneMatrices, 3 * sizeof(RwMatrix)), 0);
        // The weights read back match the built skin's own weights byte for byte.
        EXPECT_EQ(std::memcmp(skin->vertexBoneWeights, made->vertexBoneWeights, 4 * sizeof(RwMatrixWeights)), 0);
        EXPECT_EQ(skin->vertexBoneWeights[2].w0, 0.75f);  // sorted, index moved with it
        // Slot 0 of vertex 2 now names bone 1, the bone that carried 0.75.
        EXPECT_EQ(RpSkinBoneIndex(skin, 2, 0), 1);
        EXPECT_EQ(skin->skinSplitData.numMeshes, 1u);
        EXPECT_EQ(skin->skinSplitData.meshRLE[2], 1);
        // The read geometry is the test's to destroy; the fixture's geometry keeps its skin until
        // the next case replaces it.
        RpGeometryDestroy(read);
    }
}

TEST_F(Skin, BadSkinsAreRefusedWithoutLeaks) {
    clumpwriter::SkinOverrides overrides;
    overrides.boneLimit = 2;
    overrides.meshRuns = {0, 1};
    overrides.runs = {0, 3};
    // This valid chunk is the base that every case corrupts; reading an untouched copy first shows
    // that each refusal comes from the changed byte.
    ASSERT_NE(AddSkin(overrides), nullptr);
    const std::vector<RwUInt8> good = GeometryBytes();
    const size_t body = test::ChunkOffset(good, rwID_SKINPLUGIN) + 12;
    ASSERT_LT(body, good.size());
    std::vector<RwUInt8> copy = good;
    RpGeometry* fine = ReadGeometry(copy);
    ASSERT_NE(fine, nullptr);
    RpGeometryDestroy(fine);
    // The offsets follow the stored layout: a 4-byte header word, 3 used-bone ids, 16 bytes of
    // index words (4 vertices × 4), 64 bytes of weights (4 × 16), then three 64-byte matrices
    // before the split data.
    const size_t list = body + 4, indices = list + 3, matrices = indices + 16 + 64, split = matrices + 3 * 64;
    struct Case {
        const char* why;
        size_t offset;
        RwUInt8 byte;
    };
    // Each case overwrites a single byte. With bytes stored low first, putting 0x40 into the top
    // byte of the word at split + 4 adds 0x40000000 to that count, and 200 bones is far more than
    // the chunk's bytes can hold.
    const Case cases[] = {
        {"a weighted bone beyond the bones", indices + 4, 3},
        {"a used bone beyond the bones", list + 2, 9},
        {"more weights than a vertex has", body + 2, 5},
        {"more bones than the chunk holds", body, 200},
        {"a mesh's runs beyond the runs", split + 12 + 3 + 1, 2},
        {"a run's bones beyond the bones", split + 12 + 3 + 2 + 1, 4},
        {"more meshes than the chunk holds", split + 4 + 3, 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<RwUInt8> bytes = good;
        bytes[c.offset] = c.byte;
        // A refused read must bring the live count back to where it stood, so anything allocated
        // before the bad byte is freed.
        const long live = test::CountingMemory::Live();
        EXPECT_EQ(ReadGeometry(bytes), nullptr);
        EXPECT_EQ(test::CountingMemory::Live(), live);
    }
    const long live = test::CountingMemory::Live();
    // Every truncation, from just past the outer 12-byte chunk header to one byte short of the
    // whole, must fail just as cleanly.
    for (size_t cut = 12; cut < good.size(); ++cut) {
        std::vector<RwUInt8> bytes(good.begin(), good.begin() + static_cast<long>(cut));
        EXPECT_EQ(ReadGeometry(bytes), nullptr) << cut;
        EXPECT_EQ(test::CountingMemory::Live(), live) << cut;
    }
}

// The older skin layout that atomics carry in their extension.
std::vector<RwUInt8> AtomicSkinExtension(RwUInt32 bones, const std::vector<RwUInt32>& indices,
                                         const std::vector<RwMatrixWeights>& weights) {
    // The body holds the bone count, a zero word and one index word per vertex. Then come each
    // vertex's four weights as raw float bits, and for each bone three zero words and a raw matrix
    // whose pos.y is the bone's number. Words are copied in host byte order.
    std::vector<RwUInt8> body;
    auto word = [&body](RwUInt32 w) { body.insert(body.end(), reinterpret_cast<RwUInt8*>(&w), reinterpret_cast<RwUInt8*>(&w) + 4); };
    word(bones);
    word(0);
    for (RwUInt32 i : indices) word(i);
    for (const RwMatrixWeights& w : weights) {
        for (RwReal r : {w.w0, w.w1, w.w2, w.w3}) {
            RwUInt32 bits;
            std::memcpy(&bits, &r, 4);
            word(bits);
        }
    }
    for (RwUInt32 b = 0; b < bones; ++b) {
        for (int k = 0; k < 3; ++k) word(0);
        RwMatrix m;
        RwMatrixSetIdentity(&m);
        m.pos.y = static_cast<RwReal>(b);
        const RwUInt8* raw = reinterpret_cast<const RwUInt8*>(&m);
        body.insert(body.end(), raw, raw + sizeof(m));
    }
    // Both headers carry the current library stamp, and the extension's size adds the inner
    // 12-byte header to the body size.
    const RwUInt32 stamp = RwChunkStampEncode(rwLIBRARYVERSION, rwLIBRARYBUILD);
    std::vector<RwUInt8> bytes;
    auto put = [&bytes](RwUInt32 w) { bytes.insert(bytes.end(), reinterpret_cast<RwUInt8*>(&w), reinterpret_cast<RwUInt8*>(&w) + 4); };
    put(rwID_EXTENSION);
    put(static_cast<RwUInt32>(12 + body.size()));
    put(stamp);
    put(rwID_SKINPLUGIN);
    put(static_cast<RwUInt32>(body.size()));
    put(stamp);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

TEST_F(Skin, AtomicChunkSkinsOnlyAnUnskinnedGeometry) {
    RpAtomic* atomic = RpAtomicCreate();
    ASSERT_NE(atomic, nullptr);
    // The atomic shares the fixture's unskinned geometry, so any skin read from the extension
    // lands on m_geometry.
    RpAtomicSetGeometry(atomic, m_geometry, 0);
    std::vector<RwUInt8> bytes = AtomicSkinExtension(
        3, {0u | 2u << 24, 1u, 0u | 1u << 8, 2u}, {{0.5f, 0, 0, 0.5f}, {1, 0, 0, 0}, {0.25f, 0.75f, 0, 0}, {1, 0, 0, 0}});
    auto readExtensions = [&](std::vector<RwUInt8>& b) {
        RwMemory memory = {b.data(), static_cast<RwUInt32>(b.size())};
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
        const RwBool ok = RwPluginRegistryReadExtensions(&atomicTKList, stream, atomic);
        RwStreamClose(stream, nullptr);
        return ok;
    };
    // 40 bytes are the two 12-byte headers plus 16 body bytes, so this read fails partway through.
    std::vector<RwUInt8> settle(bytes.begin(), bytes.begin() + 40);
    EXPECT_FALSE(readExtensions(settle));  // the skin free list gives back its first block
    const long live = test::CountingMemory::Live();
    // Cuts from 24, just after both headers, through one byte short of the full chunk must fail,
    // leave the geometry unskinned and free everything they made.
    for (size_t cut = 24; cut < bytes.size(); ++cut) {
        std::vector<RwUInt8> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        EXPECT_FALSE(readExtensions(part)) << cut;
        EXPECT_EQ(RpSkinGeometryGetSkin(m_geometry), nullptr);
        EXPECT_EQ(test::CountingMemory::Live(), live) << cut;
    }
    // The full chunk skins the geometry. Vertex 0's weights need two slots, so the maximum is 2,
    // and bone 2's matrix keeps the pos.y of 2 from the writer.
    ASSERT_TRUE(readExtensions(bytes));
    const RpSkin* skin = RpSkinGeometryGetSkin(m_geometry);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->numBones, 3u);
    EXPECT_EQ(skin->maxNumWeightsForVertex, 2u);
    EXPECT_EQ(skin->numBoneIds, 3u);
    EXPECT_EQ(skin->skinToBoneMatrices[2].pos.y, 2.0f);
    EXPECT_EQ(atomic->pipeline, RpSkinGetPipeline());  // the always callback
    // A second, two-bone chunk read into the now skinned geometry succeeds but changes nothing.
    std::vector<RwUInt8> other = AtomicSkinExtension(2, {0, 0, 0, 0}, {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}});
    ASSERT_TRUE(readExtensions(other));
    EXPECT_EQ(RpSkinGeometryGetSkin(m_geometry), skin);  // already skinned: skipped
    EXPECT_EQ(skin->numBones, 3u);
    RpAtomicDestroy(atomic);
}

TEST_F(Skin, RightsGiveSkinnedAtomicsThePipelineAndClonesShareTheHierarchy) {
    RpAtomic* plain = RpAtomicCreate();
    RpGeometry* unskinned = clumpwriter::MakeRibbonGeometry(4);
    RpAtomicSetGeometry(plain, unskinned, 0);
    RpGeometryDestroy(unskinned);
    // A geometry without a skin leaves the pipeline untouched, even though the rights call reports
    // success.
    EXPECT_TRUE(RwPluginRegistryApplyRights(&atomicTKList, rwID_SKINPLUGIN, plain, 1));
    EXPECT_EQ(plain->pipeline, nullptr);

    ASSERT_NE(AddSkin(), nullptr);
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, m_geometry, 0);
    // Every variant draws with the one skin pipeline.
    for (RwUInt32 variant : {1u, 2u, 3u, 4u}) {
        // Clearing the pipeline first makes each check see only what this rights call set.
        atomic->pipeline = nullptr;
        EXPECT_TRUE(RwPluginRegistryApplyRights(&atomicTKList, rwID_SKINPLUGIN, atomic, variant));
        EXPECT_EQ(atomic->pipeline, RpSkinGetPipeline()) << variant;
    }
    RpHAnimHierarchy* h = RpHAnimHierarchyCreate(2, nullptr, nullptr, 0, rpHANIMSTDINTERPFRAMESIZE);
    RpSkinAtomicSetHAnimHierarchy(atomic, h);
    RpAtomic* clone = RpAtomicClone(atomic);
    ASSERT_NE(clone, nullptr);
    // The clone points to the very same hierarchy rather than a copy.
    EXPECT_EQ(RpSkinAtomicGetHAnimHierarchy(clone), h);
    RpGeometry* copy = RpGeometryCreate(4, 0, 0);
    RwPluginRegistryCopyObject(&geometryTKList, copy, m_geometry);
    EXPECT_EQ(RpSkinGeometryGetSkin(copy), nullptr);  // a geometry's copy has no skin
    RpGeometryDestroy(copy);
    RpAtomicDestroy(clone);
    RpAtomicDestroy(atomic);
    RpAtomicDestroy(plain);
    // The hierarchy is destroyed last, after every atomic that points to it.
    RpHAnimHierarchyDestroy(h);
}

}  // namespace
