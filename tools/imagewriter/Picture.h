// A picture as the image writers take it: either palette indices with a palette, or one colour
// per pixel. Rows run top to bottom; each writer stores them in its own order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imagewriter {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;  // width x height, for palettised pictures
    std::vector<Rgba> palette;
    std::vector<Rgba> colours;     // width x height, for direct colour

    bool Indexed() const { return !indices.empty(); }
    uint8_t IndexAt(int x, int y) const { return indices[static_cast<size_t>(y) * width + x]; }
    // The colour of a pixel either way (an index past the palette is black).
    Rgba At(int x, int y) const;
};

Picture IndexedPicture(int width, int height, std::vector<uint8_t> indices, std::vector<Rgba> palette);
Picture ColourPicture(int width, int height, std::vector<Rgba> colours);

// A smooth test picture: red across, green down, blue and alpha from both; `seed` shifts it.
Picture Gradient(int width, int height, uint32_t seed = 0);

// Little-endian words, as engine streams store them.
void PutU16LE(std::vector<uint8_t>& out, uint32_t value);
void PutU32LE(std::vector<uint8_t>& out, uint32_t value);

}  // namespace imagewriter
