// Pictures compared with golden PNG files per channel. On a mismatch the actual, expected and
// difference pictures go to <build>/test-output/<suite>/<test>/; WOOLRUN_UPDATE_GOLDEN=1
// rewrites the golden file instead.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ArgbPng.h"

namespace testsupport {

// `golden` is a path below the source tree; `outputDir` names the folder of failure pictures.
// Up to `outlierFraction` of the pixels may differ by more than `tolerance` per channel.
::testing::AssertionResult MatchesGolden(const ArgbPicture& actual, const std::string& golden,
                                         const std::string& outputDir, int tolerance, double outlierFraction = 0.0);

}  // namespace testsupport
