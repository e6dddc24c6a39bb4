// Pictures of A8R8G8B8 words as PNG files, for pixel tests and the tools that show their scenes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Pixels are A8R8G8B8 words, rows top to bottom.
struct ArgbPicture {
    int                   width = 0;
    int                   height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

bool WriteArgbPng(const std::string& path, const ArgbPicture& picture);
bool ReadArgbPng(const std::string& path, ArgbPicture* picture);

// The largest per-channel difference of two colours (alpha included).
int ChannelDistance(uint32_t a, uint32_t b);

}  // namespace testsupport
