// A fuzz target's regression inputs as GoogleTest cases: each file in the target's regressions
// folder is one test, named after the file, that feeds its bytes to the target's body. A target
// that crashes, traps or trips a sanitizer fails that test, and the test's name names the input.
// An input whose name begins with "seed" is a valid file the target's reader must accept: if it
// stops reaching the reader, the target has stopped testing what it was written for.
#include <gtest/gtest.h>

#include "tests/fuzz/FuzzEngine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// The target's name and its regressions folder, given by each target's program.
extern const char kFuzzTarget[];
extern const char kFuzzRegressions[];

namespace {

// Absolute paths, sorted; a missing folder holds none.
std::vector<std::string> Inputs() {
    std::vector<std::string> inputs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kFuzzRegressions, error)) {
        if (entry.is_regular_file()) {
            inputs.push_back(entry.path().string());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// A test name may hold only letters, digits and underscores.
std::string TestName(const testing::TestParamInfo<std::string>& info) {
    std::string name = std::filesystem::path(info.param).filename().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

class Regression : public testing::TestWithParam<std::string> {};

TEST_P(Regression, RunsThroughTheTargetCleanly) {
    std::ifstream file(GetParam(), std::ios::binary);
    ASSERT_TRUE(file) << GetParam();
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Printed first: a crash ends the program before GoogleTest can name the input.
    std::fprintf(stderr, "%s: running %s\n", kFuzzTarget, GetParam().c_str());
    const unsigned long reads = fuzz::ReadCount();
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    if (std::filesystem::path(GetParam()).filename().string().rfind("seed", 0) == 0) {
        EXPECT_GT(fuzz::ReadCount(), reads) << "the seed did not reach the target's reader";
    }
}

// Every target keeps at least one seed, so its regression run shows that it still reads.
TEST(Seeds, AtLeastOneIsKept) {
    const std::vector<std::string> inputs = Inputs();
    EXPECT_TRUE(std::any_of(inputs.begin(), inputs.end(), [](const std::string& input) {
        return std::filesystem::path(input).filename().string().rfind("seed", 0) == 0;
    })) << kFuzzRegressions;
}

INSTANTIATE_TEST_SUITE_P(Inputs, Regression, testing::ValuesIn(Inputs()), TestName);
// A target with no regression inputs yet has nothing to run.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Regression);

}  // namespace
