// Writes the driver's native texture chunk (one struct chunk, version 0x37002 build 45) byte for
// byte as the driver reads it, for fuzz seeds: platform 9, filter and addressing word, two
// 32-byte names, the raster block (format word, device format, width, height, depth, level
// count, type, flags), the palette, then per face and level a u32 byte count and the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagewriter {

struct StoredNativeTexture {
    std::string name = "seed";
    std::string mask;
    uint32_t filterAddressing = 0x1102;
    uint32_t formatWord = 0x0500;  // raster format byte << 8
    uint32_t d3dFormat = 21;
    uint16_t width = 4;
    uint16_t height = 4;
    uint8_t depth = 32;
    uint8_t levels = 1;
    uint8_t type = 4;
    uint8_t flags = 1;                           // 1 alpha, 2 cube, 4 device levels, 8 compressed
    std::vector<uint8_t> palette;                // 0, 128 or 1024 bytes
    std::vector<std::vector<uint8_t>> levelBytes;  // per face, then per level
};

std::vector<uint8_t> NativeTextureChunk(const StoredNativeTexture& texture);

// A few textures as the driver writes them on a device with P8, DXT1 and automatic levels.
std::vector<std::vector<uint8_t>> NativeTextureSeeds();

}  // namespace imagewriter
