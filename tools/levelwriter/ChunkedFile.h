// The framing the game's level (.wnl) and decoration (.wnb) files share, held as a list before it
// becomes bytes, so that a test can make a bad file by editing the list: leave a chunk out, repeat
// it, give it another id, make its size field lie, change the magic or the version, or drop the
// end marker; a file cut at any byte is `Serialise(...)` resized.
//
//   u16 magic, u16 version (big-endian)
//   per chunk: u32 id, u32 size, body
//   u32 0xDEADBEEF
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace levelwriter {

constexpr uint16_t kLevelMagic = 0x6942;       // "iB"
constexpr uint16_t kDecorationMagic = 0x6943;  // "iC"
constexpr uint32_t kEndMarker = 0xDEADBEEF;

struct Chunk {
    uint32_t id = 0;
    std::vector<uint8_t> body;
    // The size field; the body's length when unset. Decoration chunks store a size that leaves
    // out their leading count, and tests use it to make a size lie.
    std::optional<uint32_t> size;

    uint32_t StoredSize() const { return size ? *size : static_cast<uint32_t>(body.size()); }
};

struct ChunkedFile {
    uint16_t magic = kLevelMagic;
    uint16_t version = 6;
    std::vector<Chunk> chunks;
    bool endMarker = true;

    Chunk* Find(uint32_t id);               // the first chunk with the id, or null
    bool Remove(uint32_t id);               // every chunk with the id; false when there was none
    bool Duplicate(uint32_t id);            // a copy of the first one right after it
    bool ChangeId(uint32_t id, uint32_t newId);  // the first chunk with the id
};

std::vector<uint8_t> Serialise(const ChunkedFile& file);

// Writes the bytes to the path; on failure returns false with the reason in `error`.
bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace levelwriter
