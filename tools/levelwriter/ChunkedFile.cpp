#include "tools/levelwriter/ChunkedFile.h"

#include "tools/levelwriter/ByteWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace levelwriter {

Chunk* ChunkedFile::Find(uint32_t id)
{
    for (Chunk& chunk : chunks)
        if (chunk.id == id)
            return &chunk;
    return nullptr;
}

bool ChunkedFile::Remove(uint32_t id)
{
    const size_t before = chunks.size();
    std::erase_if(chunks, [id](const Chunk& chunk) { return chunk.id == id; });
    return chunks.size() != before;
}

bool ChunkedFile::Duplicate(uint32_t id)
{
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].id == id) {
            const Chunk copy = chunks[i];
            chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(i) + 1, copy);
            return true;
        }
    }
    return false;
}

bool ChunkedFile::ChangeId(uint32_t id, uint32_t newId)
{
    Chunk* chunk = Find(id);
    if (chunk == nullptr)
        return false;
    chunk->id = newId;
    return true;
}

std::vector<uint8_t> Serialise(const ChunkedFile& file)
{
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    out.U16BE(file.magic);
    out.U16BE(file.version);
    for (const Chunk& chunk : file.chunks) {
        out.U32BE(chunk.id);
        out.U32BE(chunk.StoredSize());
        bytes.insert(bytes.end(), chunk.body.begin(), chunk.body.end());
    }
    if (file.endMarker)
        out.U32BE(kEndMarker);
    return bytes;
}

bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error)
{
    // Written whole under a temporary name beside it, then renamed over it: a failed or cut-off
    // write never leaves a half file where the game looks.
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        if (error)
            *error = "cannot open " + path + " for writing: " + std::strerror(errno);
        return false;
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // A full disk may only show at close; a file cut short must not be reported as written.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        if (error)
            *error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace levelwriter
