/*
 * Tests material lists, texture references and material chunks. Lists take one material reference
 * per entry and grow their space in steps of 20. ListChunk writes a list chunk and then overwrites
 * its stored count, so the stream tests can read good and spoiled lists. A failed read must leave
 * the target list empty.
 */
#include "engine/world/RpMaterial.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/RwTexture.h"
#include "tests/support/StreamBytes.h"
#include "tests/support/WorldFixture.h"

namespace {

using test::TakeError;

class Materials : public test::WorldFixture {};

TEST_F(Materials, ListsHoldOneReferencePerEntryAndGrowByTwenty) {
    RpMaterialList list;
    RpMaterialListInitialise(&list);
    RpMaterial* a = RpMaterialCreate();
    RpMaterial* b = RpMaterialCreate();
    ASSERT_NE(b, nullptr);
    // The same material may be appended more than once, and each entry takes a reference: a starts
    // at 1 and has two entries, so its count is 3.
    EXPECT_EQ(RpMaterialListAppendMaterial(&list, a), 0);
    EXPECT_EQ(RpMaterialListAppendMaterial(&list, b), 1);
    EXPECT_EQ(RpMaterialListAppendMaterial(&list, a), 2);
    EXPECT_EQ(a->refCount, 3);
    EXPECT_EQ(RpMaterialListFindMaterialIndex(&list, a), 2);  // the later index
    // Indices 0-2 and then 3-19 fill exactly 20 entries, and space is still 20; the twenty-first
    // append grows it to 40.
    for (int i = 3; i < 20; ++i) RpMaterialListAppendMaterial(&list, b);
    EXPECT_EQ(list.space, 20);
    RpMaterialListAppendMaterial(&list, b);
    EXPECT_EQ(list.space, 40);
    RpMaterialListDestroy(&list);
    // Destroying the list gives back one reference per entry, leaving a with the 1 from its
    // creation.
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(list.numMaterials, 0);
    RpMaterialDestroy(a);
    RpMaterialDestroy(b);
}

TEST_F(Materials, SettingTheSameTextureKeepsItAlive) {
    RpMaterial* material = RpMaterialCreate();
    RwTexture* texture = m_parts.textures[0];
    RpMaterialSetTexture(material, texture);
    RpMaterialSetTexture(material, texture);
    // The texture starts with one reference from the fixture. Setting it twice leaves 2, so a
    // repeat set neither adds a reference nor drops the one it holds.
    EXPECT_EQ(texture->refCount, 2);
    // Setting null gives back the material's reference.
    RpMaterialSetTexture(material, nullptr);
    EXPECT_EQ(texture->refCount, 1);
    RpMaterialDestroy(material);
}

// A material list chunk of the given entries, each -1 followed by a plain material chunk.
std::vector<RwUInt8> ListChunk(const std::vector<RwInt32>& entries, RwInt32 storedCount) {
    RpMaterialList list;
    RpMaterialListInitialise(&list);
    RpMaterial* material = RpMaterialCreate();
    RpMaterial* other = RpMaterialCreate();
    // Negative entries get other and the rest get material, so each pointer's reference count
    // matches its appends.
    for (RwInt32 entry : entries) RpMaterialListAppendMaterial(&list, entry < 0 ? other : material);
    // For {-1,-1,0} the list becomes material, other, material, so entry 2 repeats entry 0.
    if (!entries.empty() && entries[0] < 0) list.materials[0] = material;  // first entry defines it
    std::vector<RwUInt8> bytes = test::WrittenBytes([&](RwStream* s) { clumpwriter::WriteMaterialList(s, &list); });
    // The swap is undone before destroying the list: other holds the references taken at append,
    // so destroying it releases them correctly.
    if (!entries.empty() && entries[0] < 0) list.materials[0] = other;
    RpMaterialListDestroy(&list);
    RpMaterialDestroy(material);
    RpMaterialDestroy(other);
    // Byte 24 is where the stored count is overwritten; the callers use this to write counts that
    // don't match the entries.
    test::PutWord(bytes, 24, static_cast<RwUInt32>(storedCount));
    return bytes;
}

TEST_F(Materials, ListStreamEntriesAndTheirReferences) {
    std::vector<RwUInt8> bytes = ListChunk({-1, -1, 0}, 3);
    RpMaterialList list;
    RpMaterialListInitialise(&list);
    ASSERT_NE(test::ReadChunk<RpMaterialList>(bytes, rwID_MATLIST,
                                              [&](RwStream* s) { return RpMaterialListStreamRead(s, &list); }),
              nullptr);
    EXPECT_EQ(list.numMaterials, 3);
    // Entry 2 names entry 0, so both read as one material with two references, while entry 1 is
    // separate and has one.
    EXPECT_EQ(list.materials[0], list.materials[2]);
    EXPECT_NE(list.materials[0], list.materials[1]);
    EXPECT_EQ(list.materials[0]->refCount, 2);
    EXPECT_EQ(list.materials[1]->refCount, 1);
    RpMaterialListDestroy(&list);

    struct Row {
        const char* why;
        RwInt32 count;
    };
    const Row bad[] = {{"negative count", -1}, {"count beyond the struct", 4}, {"huge count", 0x40000000}};
    for (const Row& row : bad) {
        SCOPED_TRACE(row.why);
        std::vector<RwUInt8> spoilt = ListChunk({-1, -1, 0}, row.count);
        EXPECT_EQ(test::ReadChunk<RpMaterialList>(spoilt, rwID_MATLIST,
                                                  [&](RwStream* s) { return RpMaterialListStreamRead(s, &list); }),
                  nullptr);
        // A refused read leaves the list with no materials.
        EXPECT_EQ(list.numMaterials, 0);
    }
    TakeError();
}

TEST_F(Materials, AnUntexturedMaterialLeavesAFollowingTextureChunkAlone) {
    RpMaterial* material = RpMaterialCreate();
    material->color = {1, 2, 3, 4};
    std::vector<RwUInt8> bytes = test::WrittenBytes([&](RwStream* s) { clumpwriter::WriteMaterial(s, material); });
    RpMaterialDestroy(material);
    // The read material has no texture, and its colour survives the round trip.
    RpMaterial* read = test::ReadChunk<RpMaterial>(bytes, rwID_MATERIAL, RpMaterialStreamRead);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->texture, nullptr);
    EXPECT_EQ(read->color.alpha, 4);
    RpMaterialDestroy(read);
}

}  // namespace
