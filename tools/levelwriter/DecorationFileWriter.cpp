/*
 * Builds decoration files as two chunks, placeable then background, each from DecorationChunk.
 * Serialise frames them, and SaveBytes writes them to disk.
 */
#include "tools/levelwriter/DecorationFileWriter.h"

#include "tools/levelwriter/ByteWriter.h"
#include "tools/levelwriter/LevelFileWriter.h"

namespace levelwriter {

Chunk DecorationChunk(uint32_t id, const std::vector<DecorationRecord>& records)
{
    Chunk chunk;
    chunk.id = id;
    // The size counts records only. For example, 2 records store size 74, while the body is 78
    // bytes with the 4-byte count.
    chunk.size = static_cast<uint32_t>(records.size() * kDecorationRecordSize);
    // An empty list returns before any count is written, giving size 0 and no body.
    if (records.empty())
        return chunk;
    ByteWriter out(chunk.body);
    out.U32BE(static_cast<uint32_t>(records.size()));
    for (const DecorationRecord& record : records) {
        out.U8(record.modelIndex);
        // Nine floats of 4 bytes plus the model byte give the 37-byte record.
        for (const std::array<float, 3>* triple : {&record.scale, &record.rotation, &record.position})
            for (float value : *triple)
                out.F32LE(value);
    }
    return chunk;
}

ChunkedFile BuildDecorationFile(const DecorationDescription& decorations, uint16_t version)
{
    ChunkedFile file;
    file.magic = kDecorationMagic;
    file.version = version;
    file.chunks = {
        DecorationChunk(kChunkPlaceableDecorations, decorations.placeable),
        DecorationChunk(kChunkBackgroundDecorations, decorations.background),
    };
    return file;
}

std::vector<uint8_t> WriteDecorationFile(const DecorationDescription& decorations, uint16_t version)
{
    return Serialise(BuildDecorationFile(decorations, version));
}

bool SaveDecorationFile(const std::string& path, const DecorationDescription& decorations, uint16_t version,
                        std::string* error)
{
    return SaveBytes(path, WriteDecorationFile(decorations, version), error);
}

std::string DecorationFileName(const std::string& levelFileName)
{
    std::string name = levelFileName;
    // Only the last character changes, whatever it is, so "a.wnl" becomes "a.wnb".
    if (!name.empty())
        name.back() = 'b';
    return name;
}

}  // namespace levelwriter
