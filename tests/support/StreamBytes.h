// Bytes written by the engine's own writers, read back and patched word by word: how the
// stream tests build their good and spoilt inputs.
#pragma once

#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/RwMemory.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwVector.h"

namespace test {

// What write puts into a fresh memory stream.
inline std::vector<RwUInt8> WrittenBytes(const std::function<void(RwStream*)>& write) {
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    if (stream == nullptr) return {};
    write(stream);
    RwMemory memory = {nullptr, 0};
    RwStreamClose(stream, &memory);
    std::vector<RwUInt8> bytes(memory.start, memory.start + memory.length);
    RwFree(memory.start);
    return bytes;
}

// Opens a read stream over bytes, finds the chunk of the given type and runs read inside it;
// null when the stream or the chunk is not there.
template <typename T>
T* ReadChunk(std::vector<RwUInt8>& bytes, RwUInt32 chunkType, const std::function<T*(RwStream*)>& read) {
    RwMemory memory = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    if (stream == nullptr) return nullptr;
    T* result = nullptr;
    if (RwStreamFindChunk(stream, chunkType, nullptr, nullptr)) {
        result = read(stream);
    }
    RwStreamClose(stream, nullptr);
    return result;
}

inline RwUInt32 WordAt(const std::vector<RwUInt8>& bytes, size_t offset) {
    RwUInt32 word;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

inline void PutWord(std::vector<RwUInt8>& bytes, size_t offset, RwUInt32 word) {
    std::memcpy(bytes.data() + offset, &word, 4);
}

// The offset of the first chunk header of that type, with the library's stamp, at or after
// `from` on a 4-byte step; bytes.size() when there is none.
inline size_t ChunkOffset(const std::vector<RwUInt8>& bytes, RwUInt32 type, size_t from = 0) {
    const RwUInt32 stamp = RwChunkStampEncode(rwLIBRARYVERSION, rwLIBRARYBUILD);
    for (size_t at = from; at + 12 <= bytes.size(); at += 4) {
        if (WordAt(bytes, at) == type && WordAt(bytes, at + 8) == stamp) return at;
    }
    return bytes.size();
}

// The address of a vector made in the call's own expression.
inline const RwV3d* Ptr(const RwV3d& v) { return &v; }

}  // namespace test
