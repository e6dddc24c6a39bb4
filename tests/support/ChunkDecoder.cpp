/*
 * Reads big-endian and little-endian numbers from a byte vector, and walks a level file's header
 * and chunks into a list of ids, sizes and body offsets. Every byte is read through vector::at, so
 * an offset past the end throws std::out_of_range.
 */
#include "tests/support/ChunkDecoder.h"

#include <cstring>

namespace testsupport {

uint16_t U16BE(const std::vector<uint8_t>& bytes, size_t offset)
{
    return static_cast<uint16_t>(bytes.at(offset) << 8 | bytes.at(offset + 1));
}

uint32_t U32BE(const std::vector<uint8_t>& bytes, size_t offset)
{
    return static_cast<uint32_t>(U16BE(bytes, offset)) << 16 | U16BE(bytes, offset + 2);
}

float F32BE(const std::vector<uint8_t>& bytes, size_t offset)
{
    const uint32_t bits = U32BE(bytes, offset);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float F32LE(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t bits = 0;
    // Bytes are taken from offset+3 down to offset, so the first byte ends up lowest.
    for (int i = 3; i >= 0; --i)
        bits = bits << 8 | bytes.at(offset + static_cast<size_t>(i));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool DecodeChunks(const std::vector<uint8_t>& bytes, DecodedFile& out)
{
    // The walk fills a local copy, so out changes only when the whole walk succeeds.
    DecodedFile file;
    if (bytes.size() < 4)
        return false;
    file.magic = U16BE(bytes, 0);
    file.version = U16BE(bytes, 2);
    size_t at = 4;
    while (at < bytes.size()) {
        // The marker is recognised only as the final four bytes; the same value anywhere earlier
        // is read as a chunk id.
        if (bytes.size() - at == 4 && U32BE(bytes, at) == 0xDEADBEEF) {
            file.endMarker = true;
            at += 4;
            break;
        }
        if (bytes.size() - at < 8)
            return false;
        DecodedChunk chunk{U32BE(bytes, at), U32BE(bytes, at + 4), at + 8};
        // Comparing the remaining bytes with size keeps a huge size from overflowing a sum.
        // Example: a chunk of size 2 at offset 4 has its body at 12, so the next read is at 14 and
        // an 18-byte file ends on the marker.
        if (bytes.size() - chunk.bodyOffset < chunk.size)
            return false;
        file.chunks.push_back(chunk);
        at = chunk.bodyOffset + chunk.size;
    }
    out = file;
    return true;
}

}  // namespace testsupport
