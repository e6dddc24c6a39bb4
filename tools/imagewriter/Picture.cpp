/*
 * Holds the picture's colour lookup, its two constructors, a generated test gradient, and the
 * little-endian word writers that the file writers share.
 */
#include "tools/imagewriter/Picture.h"

#include <utility>

namespace imagewriter {

Rgba Picture::At(int x, int y) const {
    if (!Indexed()) {
        // Direct colours are stored top row first, at index y * width + x.
        return colours[static_cast<size_t>(y) * width + x];
    }
    uint8_t index = IndexAt(x, y);
    return index < palette.size() ? palette[index] : Rgba{0, 0, 0, 255};
}

Picture IndexedPicture(int width, int height, std::vector<uint8_t> indices, std::vector<Rgba> palette) {
    Picture p;
    p.width = width;
    p.height = height;
    p.indices = std::move(indices);
    p.palette = std::move(palette);
    return p;
}

Picture ColourPicture(int width, int height, std::vector<Rgba> colours) {
    Picture p;
    p.width = width;
    p.height = height;
    p.colours = std::move(colours);
    return p;
}

Picture Gradient(int width, int height, uint32_t seed) {
    std::vector<Rgba> colours;
    colours.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red rises from 0 in the left column to 255 in the right one. At width 1 the divisor
            // is 1, so red stays 0.
            uint32_t r = static_cast<uint32_t>(x) * 255u / static_cast<uint32_t>(width > 1 ? width - 1 : 1);
            uint32_t g = static_cast<uint32_t>(y) * 255u / static_cast<uint32_t>(height > 1 ? height - 1 : 1);
            // Each channel wraps modulo 256 after the seed is added, so the seed shifts colours
            // cyclically. Alpha is 255 minus (r XOR g).
            colours.push_back(Rgba{static_cast<uint8_t>(r + seed), static_cast<uint8_t>(g + 3 * seed),
                                   static_cast<uint8_t>((r + g) / 2 + 7 * seed), static_cast<uint8_t>(255 - (r ^ g))});
        }
    }
    return ColourPicture(width, height, std::move(colours));
}

void PutU16LE(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32LE(std::vector<uint8_t>& out, uint32_t value) {
    // Writes the low half first, each half low byte first, giving four bytes least significant
    // first.
    PutU16LE(out, value & 0xFFFFu);
    PutU16LE(out, value >> 16);
}

}  // namespace imagewriter
