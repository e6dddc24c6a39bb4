// Number formatting for the HUD, debug lines and the editor.
#pragma once

#include <cstdint>
#include <string>

std::string FloatToString(float value);     // whole floats without decimals: 5.0 gives "5"
std::string UIntToString(uint32_t value);
