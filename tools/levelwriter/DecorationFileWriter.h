// Writes level decoration files (.wnb): magic 0x6943, the level's version, chunk 7 (placeable
// decorations), chunk 8 (background decorations), end marker.
//
// A decoration chunk holds, when its list is not empty, a u32 count and then the 37-byte records;
// its size field counts the records only (count x 37), not the 4 bytes of the count, which the
// game reads before them. An empty list is a chunk of size 0 with no body, so a level without
// decorations is a 24-byte file.
//
// Record: u8 model index, then scale x, y, z, rotation about x, y, z in degrees and position
// x, y, z, nine floats in little-endian byte order.
#pragma once

#include "tools/levelwriter/ChunkedFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace levelwriter {

constexpr size_t kDecorationRecordSize = 37;

struct DecorationRecord {
    uint8_t modelIndex = 0;
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
    std::array<float, 3> rotation{};  // degrees about x, y, z
    std::array<float, 3> position{};
};

struct DecorationDescription {
    std::vector<DecorationRecord> placeable;   // chunk 7
    std::vector<DecorationRecord> background;  // chunk 8
};

ChunkedFile BuildDecorationFile(const DecorationDescription& decorations, uint16_t version = 6);
std::vector<uint8_t> WriteDecorationFile(const DecorationDescription& decorations, uint16_t version = 6);
bool SaveDecorationFile(const std::string& path, const DecorationDescription& decorations, uint16_t version,
                        std::string* error);

// The chunk the game writes for one list (id 7 or 8).
Chunk DecorationChunk(uint32_t id, const std::vector<DecorationRecord>& records);

// The decoration file beside a level: the level file's name with its last letter replaced by 'b'
// ("a.wnl" -> "a.wnb"); an empty name stays empty.
std::string DecorationFileName(const std::string& levelFileName);

}  // namespace levelwriter
