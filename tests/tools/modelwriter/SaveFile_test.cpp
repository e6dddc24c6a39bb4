/*
 * Tests modelwriter::SaveReplacing with files in a temporary folder that belongs to this process.
 * A second save replaces the first one whole. An empty byte list, a missing parent folder or a
 * target that is itself a folder each return false, leave any earlier contents unchanged and leave
 * no ".tmp" file beside the target.
 */
#include "tools/modelwriter/SaveFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

std::filesystem::path Folder() {
    // The process id in the folder name keeps test processes that run at the same time from
    // sharing files; create_directories also succeeds when the folder already exists.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("woolrun_savefile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

std::vector<uint8_t> Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator stop the line from being read as a function
    // declaration.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SaveFile, ReplacesWholeOrLeavesTheOldFileAndNoTemporary) {
    const std::filesystem::path folder = Folder();
    const std::filesystem::path path = folder / "001.rws";
    ASSERT_TRUE(modelwriter::SaveReplacing(path, {1, 2, 3}));
    ASSERT_TRUE(modelwriter::SaveReplacing(path, {4, 5}));
    EXPECT_EQ(Read(path), (std::vector<uint8_t>{4, 5}));

    // The file must still hold {4, 5} afterwards, so a rejected save leaves the old contents in
    // place.
    EXPECT_FALSE(modelwriter::SaveReplacing(path, {})) << "nothing made is a failure";
    EXPECT_EQ(Read(path), (std::vector<uint8_t>{4, 5}));
    EXPECT_FALSE(modelwriter::SaveReplacing(folder / "missing" / "002.rws", {1}));
    // A rename over a folder fails: the temporary goes with it.
    std::filesystem::create_directories(folder / "003.rws");
    EXPECT_FALSE(modelwriter::SaveReplacing(folder / "003.rws", {1}));
    // After the failed rename over a folder, the temporary must be gone too.
    EXPECT_FALSE(std::filesystem::exists(folder / "003.rws.tmp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "001.rws.tmp"));
    std::filesystem::remove_all(folder);
}

}  // namespace
