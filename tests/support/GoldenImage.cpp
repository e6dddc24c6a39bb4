/*
 * Compares a picture with a golden PNG, pixel by pixel, as a gtest assertion result. With
 * WOOLRUN_UPDATE_GOLDEN set to exactly "1", it writes the golden file instead and passes.
 * Otherwise a missing golden, a size mismatch or too many outlying pixels fails and leaves
 * pictures in outputDir.
 */
#include "tests/support/GoldenImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace testsupport {

::testing::AssertionResult MatchesGolden(const ArgbPicture& actual, const std::string& golden,
                                         const std::string& outputDir, int tolerance, double outlierFraction) {
    const char* update = std::getenv("WOOLRUN_UPDATE_GOLDEN");
    // Any other value compares as usual.
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        if (!WriteArgbPng(golden, actual)) return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
    ArgbPicture expected;
    if (!ReadArgbPng(golden, &expected)) {
        // The actual picture is saved so it can serve as the new golden.
        WriteArgbPng(outputDir + "/actual.png", actual);
        return ::testing::AssertionFailure() << "no golden picture " << golden << " (WOOLRUN_UPDATE_GOLDEN=1 makes it)";
    }
    if (expected.width != actual.width || expected.height != actual.height) {
        WriteArgbPng(outputDir + "/actual.png", actual);
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", golden "
                                             << expected.width << "x" << expected.height;
    }
    ArgbPicture diff = actual;
    int bad = 0, worst = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            int d = ChannelDistance(actual.At(x, y), expected.At(x, y));
            worst = std::max(worst, d);
            bool off = d > tolerance;
            // Red is beyond tolerance, dark grey a smaller difference, black an exact match.
            diff.pixels[size_t(y) * size_t(actual.width) + size_t(x)] = off ? 0xFFFF0000u : (d > 0 ? 0xFF404040u : 0xFF000000u);
            // Records the first outlier in row order.
            if (off && bad++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
    }
    // The allowance is truncated: 100 x 100 at 0.001 allows 10 pixels, and the default of 0.0
    // allows none.
    if (bad <= static_cast<int>(outlierFraction * actual.width * actual.height)) return ::testing::AssertionSuccess();
    WriteArgbPng(outputDir + "/actual.png", actual);
    WriteArgbPng(outputDir + "/expected.png", expected);
    WriteArgbPng(outputDir + "/difference.png", diff);
    return ::testing::AssertionFailure() << bad << " pixels differ by more than " << tolerance << " (worst " << worst
                                         << "), first at (" << firstX << ", " << firstY << "); pictures in "
                                         << outputDir;
}

}  // namespace testsupport
