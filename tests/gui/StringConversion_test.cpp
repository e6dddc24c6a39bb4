/*
 * Checks the float and unsigned text conversions against a table: whole floats print without a
 * fraction, the rest as they are, including exponent form and infinity.
 */
#include "gui/StringConversion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(StringConversion, WholeFloatsWithoutDecimalsTheRestAsTheyAre) {
    struct Row {
        float value;
        const char* text;
    };
    const Row rows[] = {
        {5.0f, "5"}, {0.0f, "0"}, {-3.0f, "-3"}, {59.0f, "59"}, {125.0f, "125"},
        {2.5f, "2.5"}, {-0.25f, "-0.25"}, {1e15f, "1e+15"}, {INFINITY, "inf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(FloatToString(row.value), row.text);
    }
}

TEST(StringConversion, UnsignedIntegersInDecimal) {
    EXPECT_EQ(UIntToString(0), "0");
    // The largest 32-bit unsigned value prints in full with no sign.
    EXPECT_EQ(UIntToString(4294967295u), "4294967295");
}

}  // namespace
