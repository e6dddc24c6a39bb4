/*
 * Checks the engine's growable array and string helpers once the fixture has started the engine.
 * The array test appends in stages and checks the capacity after each stage. It then empties and
 * refills the array and takes its buffer out. The string test covers case-insensitive compare,
 * in-place case conversion, character search, and the string function table on the engine
 * instance.
 */
#include <gtest/gtest.h>

#include "engine/core/RwString.h"
#include "tests/support/EngineFixture.h"

namespace {

class Strings : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(InitEngine());
    }
};

TEST_F(Strings, GrowableArraysGrowByAQuarter) {
    RwGrowableArray* array = RwGrowableArrayCreate(sizeof(int), 0x30000);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(RwGrowableArrayGetData(array), nullptr);
    struct Row { int appends; int capacity; };
    // Capacity grows by a quarter of itself, rounded down. Twenty appends fit in 20, the 21st
    // grows it to 20 + 5 = 25, and the 26th grows it to 25 + 6 = 31.
    const Row rows[] = {{20, 20}, {21, 25}, {26, 31}};
    int done = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.appends);
        for (; done < row.appends; ++done) {
            *static_cast<int*>(RwGrowableArrayAppend(array, 0x30000)) = done;
        }
        EXPECT_EQ(array->capacity, row.capacity);
    }
    EXPECT_EQ(*static_cast<int*>(RwGrowableArrayGetEntry(array, 25)), 25);
    RwGrowableArrayEmpty(array);
    EXPECT_EQ(RwGrowableArrayGetCount(array), 0);
    // Emptying keeps the buffer: 15 entries fit in the 31 already allocated, so the capacity does
    // not move.
    RwGrowableArrayAppendN(array, 15, 0x30000);
    EXPECT_EQ(array->capacity, 31);
    RwGrowableArrayDestroy(array);

    RwGrowableArray* small = RwGrowableArrayCreate(1, 0x30000);
    RwGrowableArrayAppendN(small, 15, 0x30000);
    RwGrowableArrayAppendN(small, 5, 0x30000);
    EXPECT_EQ(small->capacity, 30) << "15 + 5 is not below 20";
    void* data = RwGrowableArrayTakeData(small);
    ASSERT_NE(data, nullptr);
    RwFree(data);
    // An array that never held anything has no buffer to hand over, so taking its data gives null.
    EXPECT_EQ(RwGrowableArrayTakeData(RwGrowableArrayCreate(4, 0x30000)), nullptr);
}

TEST_F(Strings, CaseAndSearch) {
    EXPECT_EQ(RwStringCompareNoCase("Texture", "TEXTURE"), 0);
    EXPECT_LT(RwStringCompareNoCase("a", "b"), 0);
    // A null argument compares as equal, not as less.
    EXPECT_EQ(RwStringCompareNoCase(nullptr, "b"), 0);
    char text[] = "Mixed_Case1";
    EXPECT_STREQ(RwStringToUpper(text), "MIXED_CASE1");
    EXPECT_STREQ(RwStringToLower(text), "mixed_case1");
    const char* path = "a/b/c";
    EXPECT_EQ(RwStringFindChar(path, '/'), path + 1);
    EXPECT_EQ(RwStringFindLastChar(path, '/'), path + 3);
    // Searching for the terminator finds it, just past the five characters.
    EXPECT_EQ(RwStringFindChar(path, 0), path + 5);
    EXPECT_EQ(RwStringFindChar(path, 'x'), nullptr);
    char copy[8];
    RwEngineInstance->stringFuncs.vecStrcpy(copy, "ewe");
    EXPECT_EQ(RwEngineInstance->stringFuncs.vecStricmp(copy, "EWE"), 0);
}

}  // namespace
