// Writes PNG files through libpng from raw samples, for test fixtures and the data set's
// textures: every colour type, bit depths 1 to 16, palettes, transparency chunks, interlacing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/imagewriter/Picture.h"

namespace imagewriter {

enum class PngColour { Gray = 0, Rgb = 2, Palette = 3, GrayAlpha = 4, Rgba = 6 };

struct PngOptions {
    PngColour colour = PngColour::Rgba;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<Rgba> palette;           // Palette
    std::vector<uint8_t> paletteAlphas;  // Palette: a transparency chunk of these entries
    std::optional<uint16_t> transparentGray;  // Gray: a transparency chunk of this level
    int compressionLevel = 6;
};

// Samples per pixel by colour type (1 gray or index, 2 gray and alpha, 3 RGB, 4 RGBA), each at
// most 2^bitDepth - 1, rows top to bottom. Empty on a libpng error.
std::vector<uint8_t> WritePng(int width, int height, const std::vector<uint16_t>& samples, const PngOptions& options);

// An 8-bit RGBA file of the picture's colours.
std::vector<uint8_t> WritePngRgba(const Picture& picture);

}  // namespace imagewriter
