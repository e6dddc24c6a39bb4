/*
 * Tests the writers for skinned and morphing models and for animations. Each test builds a fixture
 * model and serialises it, then checks words at chunk offsets against expected layouts. The model
 * and animation files are then loaded back through the test loaders. The skinned-model test also
 * covers the run-length packer and the bone limit of the skin builder.
 */
#include "tools/clumpwriter/AnimatedModels.h"

#include "engine/world/RpAtomic.h"
#include "tests/support/AnimationFixture.h"
#include "tools/clumpwriter/ClumpWriter.h"

namespace {

using AnimatedModels = test::AnimationFixture;

// Reads count consecutive 32-bit words starting at byte from.
std::vector<RwUInt32> Words(const std::vector<RwUInt8>& bytes, size_t from, size_t count) {
    std::vector<RwUInt32> words;
    for (size_t i = 0; i < count; ++i) words.push_back(test::WordAt(bytes, from + 4 * i));
    return words;
}

TEST_F(AnimatedModels, RunsAreAtMost127Long) {
    std::vector<bool> carries(300, true);
    carries.insert(carries.begin(), 3, false);
    // Three false flags give a plain byte 3. The 300 true flags split into runs of at most 127,
    // each marked with 0x80: 127 + 127 + 46 = 300.
    EXPECT_EQ(clumpwriter::RunsOf(carries), (std::vector<RwUInt8>{3, 0x80 | 127, 0x80 | 127, 0x80 | 46}));
    EXPECT_TRUE(clumpwriter::RunsOf({}).empty());
}

TEST_F(AnimatedModels, SkinnedModelChunksHoldTheStoredLayouts) {
    RpClump* clump = clumpwriter::MakeSkinnedClump();
    ASSERT_NE(clump, nullptr);
    const std::vector<RwUInt8> bytes = clumpwriter::ClumpBytes(clump, clumpwriter::GeometryLayout::List);
    ASSERT_EQ(bytes.size(), clumpwriter::ClumpSize(clump, clumpwriter::GeometryLayout::List));
    // The root frame's hierarchy: version, id, nodes, flags, keyframe size, then id, index, flags.
    const size_t hierarchy = test::ChunkOffset(bytes, rwID_HANIMPLUGIN);
    ASSERT_LT(hierarchy, bytes.size());
    // Chunk size: a 20-byte header of five words, plus 12 bytes for each of the 6 nodes.
    EXPECT_EQ(test::WordAt(bytes, hierarchy + 4), 20u + 6u * 12u);
    EXPECT_EQ(Words(bytes, hierarchy + 12, 8),
              (std::vector<RwUInt32>{0x100, 100, 6, 0x7000, 36, 100, 0, 0}));
    // The fourth node record, 20 + 3 * 12 bytes into the body, holds id 103, index 3 and flags 1.
    EXPECT_EQ(Words(bytes, hierarchy + 12 + 20 + 3 * 12, 3), (std::vector<RwUInt32>{103, 3, 1}));
    // Other frames: version, their node id, no hierarchy.
    const size_t frame = test::ChunkOffset(bytes, rwID_HANIMPLUGIN, hierarchy + 12);
    ASSERT_LT(frame, bytes.size());
    // 12 bytes: three words, the third (frame + 20, the body starting at frame + 12) being a zero
    // node count.
    EXPECT_EQ(test::WordAt(bytes, frame + 4), 12u);
    EXPECT_EQ(test::WordAt(bytes, frame + 20), 0u);
    // The skin: 6 bones, used bones and maximum weights left to the reader.
    const size_t skin = test::ChunkOffset(bytes, rwID_SKINPLUGIN);
    ASSERT_LT(skin, bytes.size());
    // The 64 * 6 term is one 64-byte matrix for each of the six bones.
    EXPECT_EQ(test::WordAt(bytes, skin + 4), 4u + 20u * 40u + 64u * 6u + 12u);
    EXPECT_EQ(test::WordAt(bytes, skin + 12), 6u);
    RpClumpDestroy(clump);
    RpGeometry* ribbon = clumpwriter::MakeRibbonGeometry(4);
    // 256 matrices cannot be stored because the bone count is a byte, so the builder returns null.
    EXPECT_EQ(clumpwriter::BuildSkin(ribbon, std::vector<RwMatrix>(256), {}, {}), nullptr);  // B is a byte
    RpGeometryDestroy(ribbon);
}

TEST_F(AnimatedModels, ModelAndAnimationFilesLoadAsTheGameWalksThem) {
    RpClump* skinned = clumpwriter::MakeSkinnedClump();
    RpClump* morphing = clumpwriter::MakeMorphingClump();
    RpDMorphAnimation* pingPong = clumpwriter::MakeMorphPingPong();
    ASSERT_TRUE(skinned != nullptr && morphing != nullptr && pingPong != nullptr);
    std::vector<RwUInt8> file = clumpwriter::ModelFileBytes({skinned, morphing}, {pingPong});
    // Table of contents: two clumps and a delta-morph animation, 28 bytes each.
    EXPECT_EQ(Words(file, 0, 4), (std::vector<RwUInt32>{rwID_TOC, 4 + 3 * 28, test::WordAt(file, 8), 3}));
    // Entries start at byte 16, so the third entry sits 56 bytes further on.
    EXPECT_EQ(test::WordAt(file, 16), rwID_CLUMP);
    EXPECT_EQ(test::WordAt(file, 16 + 28 * 2), rwID_DMORPHANIMATION);
    // The delta-morph animation is the last chunk, so it starts one chunk size before the end of
    // the file.
    const size_t morph = file.size() - clumpwriter::DMorphAnimationSize(pingPong);
    EXPECT_EQ(Words(file, morph, 2), (std::vector<RwUInt32>{rwID_DMORPHANIMATION, 12 + 16 + 2 * (4 + 2 * 20)}));
    EXPECT_EQ(Words(file, morph + 24, 5), (std::vector<RwUInt32>{0x100, 0, 2, 0, 2}));
    test::LoadedModel model = test::LoadModelFile(file);
    EXPECT_TRUE(model.ok);
    EXPECT_EQ(model.tocClumps, 2u);
    EXPECT_EQ(model.tocMorphs, 1u);
    EXPECT_EQ(model.clumps.size(), 2u);
    EXPECT_EQ(model.morphs.size(), 1u);
    model.Destroy();

    RtAnimAnimation* walk = clumpwriter::MakeAnimation(clumpwriter::SkinnedWalkKeys(), 2.0f);
    std::vector<RwUInt8> animationFile = clumpwriter::AnimationFileBytes(walk);
    // A 12-byte chunk header, a 20-byte header, and 24 keys (six nodes of four) of 36 bytes each.
    EXPECT_EQ(animationFile.size(), 12u + 20u + 24u * 36u);  // six nodes of four keys
    RtAnimAnimation* read = test::LoadAnimationFile(animationFile);
    ASSERT_NE(read, nullptr);
    // Reading the file and writing it again gives back the same bytes.
    EXPECT_EQ(clumpwriter::AnimationBytes(read), animationFile);
    RtAnimAnimationDestroy(read);
    RtAnimAnimationDestroy(walk);
    RpDMorphAnimationDestroy(pingPong);
    RpClumpDestroy(skinned);
    RpClumpDestroy(morphing);
}

}  // namespace
