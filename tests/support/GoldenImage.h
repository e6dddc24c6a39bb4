// Pictures compared with golden PNG files per channel. On a mismatch the actual, expected and
// difference pictures go to <build>/test-output/<suite>/<test>/; WOOLRUN_UPDATE_GOLDEN=1
// rewrites the golden file instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Pixels are A8R8G8B8 words, rows top to bottom.
struct ArgbPicture {
    int                   width = 0;
    int                   height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

bool WriteArgbPng(const std::string& path, const ArgbPicture& picture);
bool ReadArgbPng(const std::string& path, ArgbPicture* picture);

// The largest per-channel difference of two colours (alpha included).
int ChannelDistance(uint32_t a, uint32_t b);

// `golden` is a path below the source tree; `outputDir` names the folder of failure pictures.
::testing::AssertionResult MatchesGolden(const ArgbPicture& actual, const std::string& golden,
                                         const std::string& outputDir, int tolerance);

}  // namespace testsupport
