// Writes the engine's platform-independent texture dictionaries (chunk 0x23) and the chunks
// inside them, byte for byte as the engine reads them; every chunk header carries version
// 0x37002, build 45, and every stored count and field can be made to lie.
//
//   image chunk 0x18:  struct chunk { i32 width, height, depth, stride; height x stride row
//                      bytes; 4 x 2^depth palette bytes when depth <= 8 }
//   texture chunk 6:   struct chunk { u32 filter and addressing }, name and mask string chunks,
//                      extension chunk 3
//   dictionary 0x23:   u16 texture count, u16 layout (0 flat, else chunked), then per texture
//     flat:    char[32] name, char[32] mask, u32 level count L, u32 filter and addressing,
//              L image chunks
//     chunked: u32 level count L, L image chunks, one texture chunk
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/imagewriter/Picture.h"

namespace imagewriter {

constexpr uint32_t kChunkStruct = 1;
constexpr uint32_t kChunkString = 2;
constexpr uint32_t kChunkExtension = 3;
constexpr uint32_t kChunkTexture = 6;
constexpr uint32_t kChunkImage = 0x18;
constexpr uint32_t kChunkTexDictionary = 0x23;

// A 12-byte chunk header: type, length, library stamp.
void PutChunkHeader(std::vector<uint8_t>& out, uint32_t type, uint32_t length);

// An image as its chunk stores it.
struct StoredImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 32;          // 4, 8 or 32
    int32_t stride = 0;          // as stored
    std::vector<uint8_t> rows;   // height x stride bytes
    std::vector<Rgba> palette;   // 2^depth entries for depths 4 and 8
};

// The picture at a depth (32: RGBA bytes; 4 and 8: its indices and palette, padded to 2^depth
// entries), rows `stride` bytes apart (0: bytes per pixel x width rounded up to 4).
StoredImage MakeStoredImage(const Picture& picture, int depth, int stride = 0);
// Reads the stored pixels back as a picture (for comparisons); pixels past a short stored row
// are zero.
Picture PictureOf(const StoredImage& image);

std::vector<uint8_t> ImageChunk(const StoredImage& image);

// The texture chunk, as the engine's texture writer lays it out.
std::vector<uint8_t> TextureChunk(const std::string& name, const std::string& mask, uint32_t filterAddressing,
                                  const std::vector<uint8_t>& extensions = {});

struct StoredTexture {
    std::string name;
    std::string mask;
    uint32_t filterAddressing = 0x1101;  // filter 1, U and V wrap
    std::vector<StoredImage> levels;     // level 0 first
    std::optional<uint32_t> levelCount;  // the stored L; the number of levels when unset
    std::vector<uint8_t> extensions;     // body of the texture chunk's extension chunk
};

struct StoredDictionary {
    uint16_t layout = 1;  // 0 flat
    std::optional<uint16_t> count;
    std::vector<StoredTexture> textures;
};

// The body of chunk 0x23 (without its header) and the whole chunk.
std::vector<uint8_t> TexDictionaryBody(const StoredDictionary& dictionary);
std::vector<uint8_t> TexDictionaryChunk(const StoredDictionary& dictionary);

// Mip levels halving to 1 x 1, each a box-filtered copy of the level above (32-bit pictures).
std::vector<Picture> MipChain(const Picture& top);

}  // namespace imagewriter
