// Walks the framing of a level file in a byte buffer (u16 magic, u16 version, chunks of u32 id,
// u32 size and body, u32 0xDEADBEEF) so that tests can check what a writer produced without a
// level reader. Each chunk is skipped by its size field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

struct DecodedChunk {
    uint32_t id = 0;
    uint32_t size = 0;
    size_t bodyOffset = 0;
};

struct DecodedFile {
    uint16_t magic = 0;
    uint16_t version = 0;
    std::vector<DecodedChunk> chunks;
    bool endMarker = false;  // the walk ended on 0xDEADBEEF exactly at the end of the bytes
};

uint16_t U16BE(const std::vector<uint8_t>& bytes, size_t offset);
uint32_t U32BE(const std::vector<uint8_t>& bytes, size_t offset);
float F32BE(const std::vector<uint8_t>& bytes, size_t offset);
float F32LE(const std::vector<uint8_t>& bytes, size_t offset);

// False when the bytes end inside the header, a cookie or a body, or go on after the end marker.
bool DecodeChunks(const std::vector<uint8_t>& bytes, DecodedFile& out);

}  // namespace testsupport
