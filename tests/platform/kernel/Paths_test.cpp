#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/Paths.h"

namespace {

struct Order { const char* why; const char* first; const char* second; };
const Order kOrder[] = {
    {"case ignored", "abc", "ABD"},
    {"'_' after letters", "AB", "A_B"},
    {"prefix first", "LEVEL", "level1"},
    {"digits before letters", "1.wnl", "a.wnl"},
};

TEST(Listing, KeepsDataOrder) {
    for (const Order& c : kOrder) {
        SCOPED_TRACE(c.why);
        EXPECT_TRUE(plat::ListingLess(c.first, c.second));
        EXPECT_FALSE(plat::ListingLess(c.second, c.first));
    }
}

struct Match { const char* pattern; const char* name; bool matches; };
const Match kMatch[] = {
    {"*.wnl", "intro.WNL", true}, {"*.wnl", "intro.wnb", false}, {"*.*", "README", true},
    {"???.wnp", "abc.wnp", true}, {"???.wnp", "abcd.wnp", false}, {"a*b*c", "aXbYc", true},
};

TEST(Listing, Wildcards) {
    for (const Match& c : kMatch) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(plat::WildcardMatch(c.pattern, c.name), c.matches);
    }
}

class KernelFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/woolrun-kernel-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        ASSERT_TRUE(CreateDirectoryA((root_ + "\\Data").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((root_ + "\\Data\\Levels").c_str(), nullptr));
    }
    void TearDown() override { std::system(("rm -rf " + root_).c_str()); }

    void Write(const std::string& path, const std::string& text) {
        HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
        ASSERT_EQ(written, text.size());
        CloseHandle(f);
    }

    std::string root_;
};

TEST_F(KernelFiles, MixedCasePathsAndBackslashesFindTheFile) {
    Write(root_ + "\\Data\\Levels\\Intro.wnl", "hello");
    HANDLE f = CreateFileA((root_ + "\\data\\LEVELS\\intro.WNL").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(f, nullptr), 5u);
    char buf[8] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(f, buf, sizeof buf, &read, nullptr));
    EXPECT_EQ(read, 5u);
    EXPECT_STREQ(buf, "hello");
    EXPECT_TRUE(ReadFile(f, buf, sizeof buf, &read, nullptr));  // at the end: success, no bytes
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(SetFilePointer(f, 1, nullptr, FILE_BEGIN), 1u);
    EXPECT_EQ(SetFilePointer(f, -2, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    CloseHandle(f);
}

TEST_F(KernelFiles, MissingFileFailsAndListingIsSorted) {
    HANDLE f = CreateFileA((root_ + "/Data/none.wnl").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    for (const char* name : {"b_x.wnl", "B1.wnl", "bx.WNL", "a.txt"}) {
        Write(root_ + "/Data/Levels/" + name, "x");
    }
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((root_ + "\\data\\levels\\*.wnl").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::string> names{data.cFileName};
    while (FindNextFileA(find, &data)) {
        names.push_back(data.cFileName);
    }
    FindClose(find);
    EXPECT_EQ(names, (std::vector<std::string>{"B1.wnl", "bx.WNL", "b_x.wnl"}));
}

}  // namespace
