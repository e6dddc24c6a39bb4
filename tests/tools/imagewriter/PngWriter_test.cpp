/*
 * Tests the PNG writer by decoding its output with libpng's simplified reader. The cases are a
 * 2-bit palette with transparency, 4-bit gray and 16-bit interlaced RGBA, each written as 3 by 1
 * pixels and compared as RGBA samples. A sample vector too short for the image must give an empty
 * file.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <vector>

#include "tools/imagewriter/PngWriter.h"

namespace {

using imagewriter::PngColour;
using imagewriter::PngOptions;
using imagewriter::Rgba;

// libpng's own simplified reader: the file as RGBA, 8-bit or (for 16-bit files, which it takes
// as linear light) 16-bit linear.
std::vector<uint16_t> Decode(const std::vector<uint8_t>& file, bool linear, int* width, int* height) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint16_t> channels;
    // On a failed start the result is empty and width and height are left as the caller set them.
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return channels;
    image.format = linear ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        for (size_t i = 0; i < pixels.size(); i += linear ? 2 : 1) {
            uint16_t value = pixels[i];
            // In linear mode each channel is two bytes, copied in memory order into one value.
            if (linear) std::memcpy(&value, &pixels[i], 2);
            channels.push_back(value);
        }
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return channels;
}

TEST(PngWriter, WritesWhatLibpngReadsBack) {
    PngOptions palette;
    palette.colour = PngColour::Palette;
    palette.bitDepth = 2;
    palette.palette = {Rgba{255, 0, 0}, Rgba{0, 255, 0}, Rgba{0, 0, 255}};
    // Only the first palette entry gets an alpha, 0, so red reads back transparent and the others
    // opaque.
    palette.paletteAlphas = {0};
    PngOptions gray;
    gray.colour = PngColour::Gray;
    gray.bitDepth = 4;
    PngOptions wide;
    wide.bitDepth = 16;
    wide.interlaced = true;
    struct Row {
        const char* why;
        PngOptions options;
        std::vector<uint16_t> samples;
        std::vector<uint16_t> rgba;
    };
    const Row rows[] = {
        {"2-bit palette with transparency", palette, {0, 1, 2}, {255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 255}},
        {"4-bit gray", gray, {0, 15, 5}, {0, 0, 0, 255, 255, 255, 255, 255, 85, 85, 85, 255}},
        {"16-bit interlaced RGBA", wide, {0xFFFF, 0, 0x8000, 0xFFFF, 0, 0xFFFF, 1, 0xFFFF, 0x1234, 0x5678, 0x9ABC, 0xFFFF},
         {0xFFFF, 0, 0x8000, 0xFFFF, 0, 0xFFFF, 1, 0xFFFF, 0x1234, 0x5678, 0x9ABC, 0xFFFF}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::vector<uint8_t> file = imagewriter::WritePng(3, 1, row.samples, row.options);
        ASSERT_FALSE(file.empty());
        int width = 0, height = 0;
        EXPECT_EQ(Decode(file, row.options.bitDepth == 16, &width, &height), row.rgba);
        EXPECT_EQ(width, 3);
        EXPECT_EQ(height, 1);
    }
    // Two samples are too few for a 3 by 1 image, so the writer returns no bytes.
    EXPECT_TRUE(imagewriter::WritePng(3, 1, {1, 2}, PngOptions{}).empty()) << "too few samples";
}

}  // namespace
