/*
 * Writes and reads A8R8G8B8 pictures as PNG files through libpng's simplified API, and measures
 * how far two colours differ in their worst channel.
 */
#include "tests/support/ArgbPng.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace testsupport {

bool WriteArgbPng(const std::string& path, const ArgbPicture& p) {
    // Missing folders on the way to the file are created first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(p.width);
    image.height = png_uint_32(p.height);
    image.format = PNG_FORMAT_BGRA;  // A8R8G8B8 words are B, G, R, A bytes in memory
    // A row stride of 0 makes libpng treat the rows as packed, width pixels each.
    return png_image_write_to_file(&image, path.c_str(), 0, p.pixels.data(), 0, nullptr) != 0;
}

bool ReadArgbPng(const std::string& path, ArgbPicture* p) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format is set after the header is read and before the pixels are, so libpng converts
    // whatever the file holds into BGRA bytes.
    image.format = PNG_FORMAT_BGRA;
    p->width = int(image.width);
    p->height = int(image.height);
    p->pixels.assign(size_t(image.width) * image.height, 0);
    if (!png_image_finish_read(&image, nullptr, p->pixels.data(), 0, nullptr)) {
        // A failed finish leaves the image's state for this call to free.
        png_image_free(&image);
        return false;
    }
    return true;
}

int ChannelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Example: 0xFF102030 against 0xFF152010 differs by 0x20 = 32 in the lowest byte and by 5
        // in bits 16 to 23, so the result is 32.
        worst = std::max(worst, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    }
    return worst;
}

}  // namespace testsupport
