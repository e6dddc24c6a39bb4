/*
 * Turns numbers into display text. A finite whole float under 1e15 in size prints with %.0f, so
 * 5.0 gives "5". Any other float prints with %g, so 2.5 gives "2.5" and 1e20 gives "1e+20".
 */
#include "gui/StringConversion.h"

#include <cmath>
#include <cstdio>

std::string FloatToString(float value) {
    char text[64];
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15f) {
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
    } else {
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    }
    return text;
}

std::string UIntToString(uint32_t value) { return std::to_string(value); }
