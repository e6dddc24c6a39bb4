/*
 * Reads and writes byte streams over a caller's RtFile, a named file, a growable memory block or
 * caller callbacks, and builds the chunk format on top of them. The module must be open:
 * RwStreamOpen takes a record from the module's free list, and OpenData fills in its type-specific
 * part. RwStreamRead, RwStreamWrite and RwStreamSkip dispatch on the stream type and keep
 * stream->position as a running byte count; RwStreamClose releases what the stream owns. A chunk
 * header is three little-endian words holding the type, the body length and an encoded version
 * stamp, and the chunk readers scan headers and skip unwanted bodies. The integer, real and string
 * helpers convert to and from little-endian layout in small stack pieces.
 */
#include "engine/core/RwStream.h"

#include <bit>
#include <cstring>

#include "engine/core/RtFSManager.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFreeList.h"

namespace {

struct StreamGlobals {
    RwFreeList* streamFreeList;
};

// RwStreamOpen checks this offset; Globals does not, so the other functions assume an open module.
RwInt32 s_streamOffset = -1;  // the module's block while the engine is started

enum : RwUInt32 {
    kMemoryStreamGrowth = 512,
    kRealPiece = 256,    // bytes of reals converted at a time
    kStringPiece = 64,   // bytes of a string chunk read at a time
    kWideStringPiece = 128,
    kStreamHint = rwMEMHINTDUR_EVENT | rwID_STREAMMODULE,
    kStringHint = rwMEMHINTDUR_EVENT | rwID_STRING,
};

StreamGlobals* Globals() {
    return reinterpret_cast<StreamGlobals*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_streamOffset);
}

// Assembles the bytes explicitly, so header words are little-endian whatever the host byte order.
RwUInt32 LoadLittle32(const RwUInt8* bytes) {
    return static_cast<RwUInt32>(bytes[0]) | static_cast<RwUInt32>(bytes[1]) << 8 |
           static_cast<RwUInt32>(bytes[2]) << 16 | static_cast<RwUInt32>(bytes[3]) << 24;
}

void StoreLittle32(RwUInt8* bytes, RwUInt32 value) {
    bytes[0] = static_cast<RwUInt8>(value);
    bytes[1] = static_cast<RwUInt8>(value >> 8);
    bytes[2] = static_cast<RwUInt8>(value >> 16);
    bytes[3] = static_cast<RwUInt8>(value >> 24);
}

// Streams hold little-endian words; on a little-endian host this changes nothing.
void WordsToFromLittle(void* words, RwUInt32 numBytes) {
    // Each complete 4-byte word is reversed in place, and any trailing 1 to 3 bytes are left as
    // they are. A byte swap is its own inverse, so reading and writing share this function.
    if constexpr (std::endian::native == std::endian::big) {
        RwUInt8* bytes = static_cast<RwUInt8*>(words);
        for (RwUInt32 i = 0; i + 4 <= numBytes; i += 4) {
            RwUInt32 value;
            std::memcpy(&value, bytes + i, 4);
            StoreLittle32(bytes + i, value);
        }
    } else {
        (void)words;
        (void)numBytes;
    }
}

// A caller's RtFile is rejected when it is null or when its tell fails, and RwStreamClose never
// closes it.
RwBool OpenData(RwStream* stream, RwStreamType type, RwStreamAccessType accessType, const void* data) {
    switch (type) {
        case rwSTREAMFILE:
            stream->Type.file = static_cast<RtFile*>(const_cast<void*>(data));
            return stream->Type.file != nullptr && RtFSFileTell(stream->Type.file) != -1;
        case rwSTREAMFILENAME: {
            const RwChar* mode = accessType == rwSTREAMREAD    ? "rb"
                                 : accessType == rwSTREAMWRITE  ? "wb"
                                 : accessType == rwSTREAMAPPEND ? "ab"
                                                                : nullptr;
            if (mode == nullptr) {
                RwErrorSetCore(E_RW_BADSTREAMACCESS);
                RwErrorSetCommon(E_RW_BADOPEN);
                return FALSE;
            }
            stream->Type.file = data != nullptr ? RtFSFileOpen(static_cast<const RwChar*>(data), mode) : nullptr;
            if (stream->Type.file == nullptr) {
                RwErrorSetCommon(E_RW_BADOPEN);
                return FALSE;
            }
            return TRUE;
        }
        case rwSTREAMMEMORY: {
            const RwMemory* memory = static_cast<const RwMemory*>(data);
            RwStreamMemory& m = stream->Type.memory;
            // A write stream starts with no block; WriteMemory allocates one on the first write.
            if (accessType == rwSTREAMWRITE) {
                m.position = m.nSize = 0;
                m.memBlock = nullptr;
                return TRUE;
            }
            if (accessType != rwSTREAMREAD && accessType != rwSTREAMAPPEND) {
                RwErrorSetCore(E_RW_BADSTREAMACCESS);
                return FALSE;
            }
            if (memory == nullptr) {
                RwErrorSetCommon(E_RW_NULLP);
                return FALSE;
            }
            // A read stream starts at the caller's first byte. An append stream starts after its
            // length bytes, and its writes grow that same block through RwRealloc.
            m.position = accessType == rwSTREAMREAD ? 0 : memory->length;
            m.nSize = memory->length;
            m.memBlock = memory->start;
            return TRUE;
        }
        case rwSTREAMCUSTOM:
            if (data == nullptr) {
                RwErrorSetCommon(E_RW_NULLP);
                return FALSE;
            }
            // The callbacks and their data pointer are copied into the stream, so the caller's
            // struct need not outlive it.
            stream->Type.custom = *static_cast<const RwStreamCustom*>(data);
            return TRUE;
        default:
            RwErrorSetCore(E_RW_BADSTREAMTYPE);
            return FALSE;
    }
}

RwStream* WriteMemory(RwStream* stream, const void* buffer, RwUInt32 length) {
    RwStreamMemory& m = stream->Type.memory;
    if (stream->accessType != rwSTREAMWRITE && stream->accessType != rwSTREAMAPPEND) {
        RwErrorSetCore(E_RW_BADSTREAMACCESS);  // a read stream's buffer is the caller's
        return nullptr;
    }
    if (m.memBlock == nullptr) {
        m.memBlock = static_cast<RwUInt8*>(RwMalloc(kMemoryStreamGrowth, kStreamHint));
        if (m.memBlock == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
            return nullptr;
        }
        m.nSize = kMemoryStreamGrowth;
    }
    // Comparing against the space left keeps position + length from wrapping. Growth is the larger
    // of length and 512: with 512 bytes, position 500 and a 20-byte write the block grows to 1024,
    // while a 1000-byte write grows it to 1512.
    if (length > m.nSize - m.position) {
        RwUInt32 growth = length >= kMemoryStreamGrowth ? length : kMemoryStreamGrowth;
        if (growth > 0xFFFFFFFFu - m.nSize) {
            RwErrorSetCommon(E_RW_NOMEM);
            return nullptr;
        }
        RwUInt8* grown = static_cast<RwUInt8*>(
            RwRealloc(m.memBlock, static_cast<size_t>(m.nSize) + growth, kStreamHint | rwMEMHINTFLAG_RESIZABLE));
        if (grown == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
            return nullptr;
        }
        m.memBlock = grown;
        m.nSize += growth;
    }
    std::memcpy(m.memBlock + m.position, buffer, length);
    m.position += length;
    return stream;
}

RwStream* SkipFile(RwStream* stream, RwUInt32 offset) {
    RtFile* file = stream->Type.file;
    // A seek past the end of a file that is being read "succeeds" on the OS; the stream
    // treats it as running past the end instead of reading garbage later.
    if (stream->accessType == rwSTREAMREAD && file->position + offset > file->size) {
        RwErrorSetCore(E_RW_ENDOFSTREAM);
        return nullptr;
    }
    // The seek takes a signed 32-bit offset, so larger skips fail here rather than being passed on
    // as negative numbers.
    if (offset > 0x7FFFFFFFu || RtFSFileSeek(file, static_cast<RwInt32>(offset), 1) != 0) {
        if (RtFSFileEof(file)) {
            RwErrorSetCore(E_RW_ENDOFSTREAM);
        } else {
            RwErrorSetCommon(E_RW_READ);
        }
        return nullptr;
    }
    return stream;
}

}  // namespace

RwInt32 RwStreamModuleGlobalsSize(void) { return static_cast<RwInt32>(sizeof(StreamGlobals)); }

// The offset is recorded only when the free list exists, so after a failed open RwStreamOpen still
// refuses.
void* RwStreamModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    StreamGlobals* globals = reinterpret_cast<StreamGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    globals->streamFreeList = RwFreeListCreate(sizeof(RwStream), 16, 0, rwMEMHINTDUR_GLOBAL | rwID_STREAMMODULE);
    if (globals->streamFreeList == nullptr) {
        return nullptr;
    }
    s_streamOffset = offset;
    return instance;
}

void* RwStreamModuleClose(void* instance, RwInt32 offset, RwInt32) {
    StreamGlobals* globals = reinterpret_cast<StreamGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    RwFreeListDestroy(globals->streamFreeList);
    globals->streamFreeList = nullptr;
    s_streamOffset = -1;
    return instance;
}

// The version's low six bits go to bits 16-21, bits 8 and up go to bits 22-31 after the addition,
// and bits 6-7 are dropped. For version 0x36003 and build 0x1234, (0x46003 >> 8) << 22 wraps to
// 0x18000000 in 32 bits, giving 0x18031234, and RwChunkStampDecode turns it back into 0x36003 and
// 0x1234.
RwUInt32 RwChunkStampEncode(RwUInt32 version, RwUInt32 buildNum) {
    return ((((version + 0x10000u) >> 8) << 22) | ((version & 63u) << 16) | (buildNum & 0xFFFFu));
}

// A stamp below 0x10000 is read as an old-style stamp: 0x310 decodes to version 0x31000 with build
// 0.
void RwChunkStampDecode(RwUInt32 stamp, RwUInt32* version, RwUInt32* buildNum) {
    if (stamp < 0x10000u) {
        *version = stamp << 8;  // an old-style stamp is the bare version
        *buildNum = 0;
        return;
    }
    *version = ((stamp >> 14) & 0x3FF00u) + 0x30000u + ((stamp >> 16) & 63u);
    *buildNum = stamp & 0xFFFFu;
}

// Both bounds are inclusive.
RwBool RwChunkVersionAccepted(RwUInt32 version) {
    return version >= rwLIBRARYOLDESTVERSION && version <= rwLIBRARYVERSION;
}

// Fails with E_RW_BADENGINESTATE before the module opens. When OpenData refuses, the record goes
// back to the free list, so a failed open leaves nothing behind.
RwStream* RwStreamOpen(RwStreamType type, RwStreamAccessType accessType, const void* data) {
    if (s_streamOffset < 0) {
        RwErrorSetCommon(E_RW_BADENGINESTATE);
        return nullptr;
    }
    RwFreeList* list = Globals()->streamFreeList;
    RwStream* stream = static_cast<RwStream*>(RwEngineFreeListAlloc(list, kStreamHint));
    if (stream == nullptr) {
        return nullptr;
    }
    stream->type = type;
    stream->accessType = accessType;
    stream->position = 0;
    stream->rwOwned = TRUE;
    if (!OpenData(stream, type, accessType, data)) {
        RwEngineFreeListFree(list, stream);
        return nullptr;
    }
    return stream;
}

// Returns FALSE only when a named file fails to close or the type is unknown; an unknown type also
// keeps its record.
RwBool RwStreamClose(RwStream* stream, RwMemory* out) {
    RwBool closed = TRUE;
    switch (stream->type) {
        case rwSTREAMFILE:
            break;  // the caller's file stays open
        case rwSTREAMFILENAME:
            closed = RtFSFileClose(stream->Type.file) == 0;
            break;
        case rwSTREAMMEMORY:
            // A read memory stream leaves the caller's block alone. With out, the block passes to
            // the caller with position as its length, which for an append stream includes the
            // bytes that were already there. An append stream closed without out does not free its
            // block here.
            if (stream->accessType == rwSTREAMWRITE || stream->accessType == rwSTREAMAPPEND) {
                if (out != nullptr) {
                    out->start = stream->Type.memory.memBlock;
                    out->length = stream->Type.memory.position;
                } else if (stream->accessType == rwSTREAMWRITE) {
                    // Nobody else holds the buffer of a written stream: handing it to no one
                    // would lose it.
                    RwFree(stream->Type.memory.memBlock);
                }
            }
            break;
        case rwSTREAMCUSTOM:
            if (stream->Type.custom.sfnclose != nullptr) {
                stream->Type.custom.sfnclose(stream->Type.custom.data);
            }
            break;
        default:
            RwErrorSetCore(E_RW_BADSTREAMTYPE);
            return FALSE;
    }
    // Only records that came from RwStreamOpen go back to the free list.
    if (stream->rwOwned) {
        RwEngineFreeListFree(Globals()->streamFreeList, stream);
    }
    return closed;
}

// Returns the bytes actually delivered. A short read also sets end-of-stream (or a read error for
// files) and still advances position by what arrived.
RwUInt32 RwStreamRead(RwStream* stream, void* buffer, RwUInt32 length) {
    RwUInt32 done = 0;
    switch (stream->type) {
        case rwSTREAMFILE:
        case rwSTREAMFILENAME:
            done = RtFSFileRead(buffer, 1, length, stream->Type.file);
            if (done != length) {
                if (RtFSFileEof(stream->Type.file)) {
                    RwErrorSetCore(E_RW_ENDOFSTREAM);
                } else {
                    RwErrorSetCommon(E_RW_READ);
                }
            }
            break;
        case rwSTREAMMEMORY: {
            RwStreamMemory& m = stream->Type.memory;
            done = length;
            // nSize - position is the unread data: with 10 bytes left and 16 asked for, 10 are
            // copied and position reaches nSize.
            if (done > m.nSize - m.position) {
                done = m.nSize - m.position;
                RwErrorSetCore(E_RW_ENDOFSTREAM);
            }
            if (done > 0) {  // an empty stream may have no block at all
                std::memcpy(buffer, m.memBlock + m.position, done);
            }
            m.position += done;
            break;
        }
        case rwSTREAMCUSTOM:
            done = stream->Type.custom.sfnread(stream->Type.custom.data, buffer, length);
            if (done > length) {
                done = length;  // a callback cannot have delivered more than was asked
            }
            break;
        default:
            RwErrorSetCore(E_RW_BADSTREAMTYPE);
            return 0;
    }
    stream->position += done;
    return done;
}

// Position advances by the full length only on success, and a failed write does not report how
// much went out. A custom write that returns zero or less counts as a failure.
RwStream* RwStreamWrite(RwStream* stream, const void* buffer, RwUInt32 length) {
    switch (stream->type) {
        case rwSTREAMFILE:
        case rwSTREAMFILENAME:
            if (RtFSFileWrite(buffer, 1, length, stream->Type.file) != length) {
                RwErrorSetCommon(E_RW_WRITE);
                return nullptr;
            }
            break;
        case rwSTREAMMEMORY:
            if (WriteMemory(stream, buffer, length) == nullptr) {
                return nullptr;
            }
            break;
        case rwSTREAMCUSTOM:
            if (stream->Type.custom.sfnwrite(stream->Type.custom.data, buffer, length) <= 0) {
                return nullptr;
            }
            break;
        default:
            RwErrorSetCore(E_RW_BADSTREAMTYPE);
            return nullptr;
    }
    stream->position += length;
    return stream;
}

RwStream* RwStreamSkip(RwStream* stream, RwUInt32 offset) {
    // A zero skip returns at once, without calling a custom skip callback.
    if (offset == 0) {
        return stream;
    }
    switch (stream->type) {
        case rwSTREAMFILE:
        case rwSTREAMFILENAME:
            if (SkipFile(stream, offset) == nullptr) {
                return nullptr;
            }
            break;
        case rwSTREAMMEMORY: {
            RwStreamMemory& m = stream->Type.memory;
            // An over-long memory skip stops at the end, and position gains only the bytes that
            // were actually there.
            if (offset > m.nSize - m.position) {
                stream->position += m.nSize - m.position;
                m.position = m.nSize;
                RwErrorSetCore(E_RW_ENDOFSTREAM);
                return nullptr;
            }
            m.position += offset;
            break;
        }
        case rwSTREAMCUSTOM:
            if (stream->Type.custom.sfnskip(stream->Type.custom.data, offset) <= 0) {
                return nullptr;
            }
            break;
        default:
            RwErrorSetCore(E_RW_BADSTREAMTYPE);
            return nullptr;
    }
    stream->position += offset;
    return stream;
}

// For a write memory stream nSize is the grown capacity, so this is spare room rather than unread
// data. Custom streams cannot tell, so they return all bits set.
RwUInt64 RwStreamGetBytesLeft(const RwStream* stream) {
    switch (stream->type) {
        case rwSTREAMMEMORY:
            return stream->Type.memory.nSize - stream->Type.memory.position;
        case rwSTREAMFILE:
        case rwSTREAMFILENAME: {
            const RtFile* file = stream->Type.file;
            return file->size > file->position ? file->size - file->position : 0;
        }
        default:
            return ~static_cast<RwUInt64>(0);
    }
}

// Writes the type, the body length and the encoded stamp as little-endian words in a single write.
RwBool RwStreamWriteChunkHeader(RwStream* stream, RwUInt32 type, RwUInt32 length, RwUInt32 version,
                                RwUInt32 buildNum) {
    RwUInt8 header[rwCHUNKHEADERSIZE];
    StoreLittle32(header, type);
    StoreLittle32(header + 4, length);
    StoreLittle32(header + 8, RwChunkStampEncode(version, buildNum));
    return RwStreamWrite(stream, header, sizeof(header)) != nullptr;
}

// On a short read, info is left unwritten and null is returned; RwStreamRead has already set the
// error.
RwStream* RwStreamReadChunkHeaderInfo(RwStream* stream, RwChunkHeaderInfo* info) {
    RwUInt8 header[rwCHUNKHEADERSIZE];
    if (RwStreamRead(stream, header, sizeof(header)) != sizeof(header)) {
        return nullptr;
    }
    info->type = LoadLittle32(header);
    info->length = LoadLittle32(header + 4);
    RwChunkStampDecode(LoadLittle32(header + 8), &info->version, &info->buildNum);
    info->isComplex = RwChunkTestType(info);
    return stream;
}

// Any of the output pointers may be null.
RwBool RwStreamReadChunkHeader(RwStream* stream, RwUInt32* type, RwUInt32* length, RwUInt32* version,
                               RwUInt32* buildNum) {
    RwChunkHeaderInfo info;
    if (RwStreamReadChunkHeaderInfo(stream, &info) == nullptr) {
        return FALSE;
    }
    if (type != nullptr) *type = info.type;
    if (length != nullptr) *length = info.length;
    if (version != nullptr) *version = info.version;
    if (buildNum != nullptr) *buildNum = info.buildNum;
    return TRUE;
}

// Only the listed chunk types are marked complex; every other value is not.
RwBool RwChunkTestType(const RwChunkHeaderInfo* info) {
    switch (info->type) {
        case 5: case 6: case 7: case 8: case 9: case 10: case 11:
        case 14: case 15: case 16: case 18: case 20: case 26:
            return TRUE;
        default:
            return FALSE;
    }
}

// Scans header by header from the current position, skipping the body of each other chunk, and
// stops at the first header of the wanted type with the stream at its body. A match whose version
// is outside the accepted range ends the search with E_RW_BADVERSION rather than looking further.
// End of stream or a failed skip returns FALSE.
RwBool RwStreamFindChunk(RwStream* stream, RwUInt32 type, RwUInt32* lengthOut, RwUInt32* versionOut) {
    RwChunkHeaderInfo info;
    while (RwStreamReadChunkHeaderInfo(stream, &info) != nullptr) {
        if (info.type == type) {
            if (!RwChunkVersionAccepted(info.version)) {
                RwErrorSetCommon(E_RW_BADVERSION);
                return FALSE;
            }
            if (lengthOut != nullptr) *lengthOut = info.length;
            if (versionOut != nullptr) *versionOut = info.version;
            return TRUE;
        }
        if (RwStreamSkip(stream, info.length) == nullptr) {
            return FALSE;
        }
    }
    return FALSE;
}

// Copies at most 256 bytes at a time into a stack piece and converts that copy, so the caller's
// array is never swapped; 600 bytes go out as 256, 256 and 88.
RwStream* RwStreamWriteReal(RwStream* stream, const RwReal* reals, RwUInt32 numBytes) {
    RwUInt8 piece[kRealPiece];
    const RwUInt8* from = reinterpret_cast<const RwUInt8*>(reals);
    while (numBytes > 0) {
        RwUInt32 bytes = numBytes < kRealPiece ? numBytes : kRealPiece;
        std::memcpy(piece, from, bytes);
        WordsToFromLittle(piece, bytes);
        if (RwStreamWrite(stream, piece, bytes) == nullptr) {
            return nullptr;
        }
        from += bytes;
        numBytes -= bytes;
    }
    return stream;
}

RwStream* RwStreamWriteInt32(RwStream* stream, const RwInt32* ints, RwUInt32 numBytes) {
    // RwStreamWriteReal only moves and swaps 4-byte words, so integers reuse it on big-endian
    // hosts; a little-endian host writes the caller's bytes directly.
    if constexpr (std::endian::native == std::endian::big) {
        return RwStreamWriteReal(stream, reinterpret_cast<const RwReal*>(ints), numBytes);
    }
    return RwStreamWrite(stream, ints, numBytes);
}

// Converts in place only after a complete read; a short read fails with E_RW_READ and leaves the
// buffer partly filled and unconverted.
RwStream* RwStreamReadInt32(RwStream* stream, RwInt32* ints, RwUInt32 numBytes) {
    if (RwStreamRead(stream, ints, numBytes) != numBytes) {
        RwErrorSetCommon(E_RW_READ);
        return nullptr;
    }
    WordsToFromLittle(ints, numBytes);
    return stream;
}

// length is the struct chunk's body size. Reading numBytes and skipping the rest leaves the stream
// at the chunk's end: with length 20 and numBytes 12, 12 bytes are read and 8 skipped. A body
// smaller than numBytes fails before anything is read.
RwStream* RwStreamReadStructInt32(RwStream* stream, RwUInt32 length, RwInt32* ints, RwUInt32 numBytes) {
    if (length < numBytes) {
        RwErrorSetCommon(E_RW_READ);
        return nullptr;
    }
    if (RwStreamReadInt32(stream, ints, numBytes) == nullptr) {
        return nullptr;
    }
    return length == numBytes ? stream : RwStreamSkip(stream, length - numBytes);
}

// The body is padded to a multiple of 4 with at least one NUL: 5 characters take 8 bytes, 4
// characters take 8, and an empty or null string takes 4.
RwUInt32 RwStringStreamGetSize(const RwChar* string) {
    RwUInt32 length = string != nullptr ? static_cast<RwUInt32>(std::strlen(string)) : 0;
    return rwCHUNKHEADERSIZE + ((length + 4) & ~3u);
}

// A null string is written as an empty one. The return value is the argument, so it is null for a
// null string even when the write succeeded.
const RwChar* RwStringStreamWrite(const RwChar* string, RwStream* stream) {
    const RwChar* text = string != nullptr ? string : "";
    RwUInt32 length = static_cast<RwUInt32>(std::strlen(text));
    RwUInt32 body = (length + 4) & ~3u;
    static const RwUInt8 kZeros[4] = {0, 0, 0, 0};
    if (!RwStreamWriteChunkHeader(stream, rwID_STRING, body, rwLIBRARYVERSION, rwLIBRARYBUILD) ||
        RwStreamWrite(stream, text, length) == nullptr || RwStreamWrite(stream, kZeros, body - length) == nullptr) {
        return nullptr;
    }
    return string;
}

namespace {

// Copies characters into the destination until the NUL; an allocated destination grows
// only as characters arrive, so a lying chunk length cannot demand a huge block.
struct StringSink {
    RwChar* text;
    RwUInt32 capacity;
    RwUInt32 used;
    bool owned;
    bool terminated;

    // used counts stored characters, the NUL included. A caller's buffer fails with
    // E_RW_STRINGTOOLONG once it is full; an owned one starts at 64 bytes and doubles to 128, 256
    // and so on as characters arrive.
    bool Put(RwChar c) {
        if (terminated) {
            return true;  // padding after the NUL
        }
        if (used == capacity) {
            if (!owned) {
                RwErrorSetCommon(E_RW_STRINGTOOLONG);
                return false;
            }
            RwUInt32 grown = capacity < kStringPiece ? kStringPiece : capacity * 2;
            RwChar* bigger = static_cast<RwChar*>(RwRealloc(text, grown, kStringHint | rwMEMHINTFLAG_RESIZABLE));
            if (bigger == nullptr) {
                RwErrorSetCommon(E_RW_NOMEM);
                return false;
            }
            text = bigger;
            capacity = grown;
        }
        text[used++] = c;
        terminated = c == '\0';
        return true;
    }
};

// Reads the body in pieces of 64 bytes, or 128 for wide strings so that no two-byte character
// straddles two pieces, and passes the sink each byte or every even byte. Every body byte is read,
// even after the NUL, so on success the stream ends at the chunk's end.
RwBool ReadStringBody(RwStream* stream, RwUInt32 length, bool wide, StringSink* sink) {
    RwUInt8 piece[kWideStringPiece];
    RwUInt32 pieceSize = wide ? kWideStringPiece : kStringPiece;
    while (length > 0) {
        RwUInt32 bytes = length < pieceSize ? length : pieceSize;
        if (RwStreamRead(stream, piece, bytes) != bytes) {
            return FALSE;
        }
        for (RwUInt32 i = 0; i < bytes; i += wide ? 2 : 1) {
            if (!sink->Put(static_cast<RwChar>(piece[i]))) {  // wide: the low byte of each character
                return FALSE;
            }
        }
        length -= bytes;
    }
    if (!sink->terminated) {
        RwErrorSetCommon(E_RW_READ);  // the string runs to the end of its chunk
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// Skips chunks until it finds a string or wide string chunk, then reads it into buffer or, when
// buffer is null, into a new block that is returned to the caller. On failure an owned block is
// freed, and a caller's buffer is terminated after what was stored, or at its last byte when it
// filled up. A failure before any string chunk leaves the caller's buffer empty.
RwChar* RwStringStreamRead(RwChar* buffer, RwStream* stream, RwUInt32 capacity) {
    if (buffer != nullptr && capacity == 0) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    RwChunkHeaderInfo info;
    for (;;) {
        if (RwStreamReadChunkHeaderInfo(stream, &info) == nullptr) {
            break;
        }
        if (!RwChunkVersionAccepted(info.version)) {
            RwErrorSetCommon(E_RW_BADVERSION);
            break;
        }
        if (info.type != rwID_STRING && info.type != rwID_UNICODESTRING) {
            if (RwStreamSkip(stream, info.length) == nullptr) {
                break;
            }
            continue;
        }
        bool wide = info.type == rwID_UNICODESTRING;
        // Wide characters take two bytes each, so an odd body length cannot hold them.
        if (wide && (info.length & 1u) != 0) {
            RwErrorSetCommon(E_RW_READ);
            break;
        }
        // A null buffer starts the sink with no block and a capacity of 0, so the first character
        // allocates.
        StringSink sink = {buffer, buffer != nullptr ? capacity : 0, 0, buffer == nullptr, false};
        if (ReadStringBody(stream, info.length, wide, &sink)) {
            return sink.text;
        }
        if (sink.owned) {
            RwFree(sink.text);
        } else {
            buffer[sink.used < capacity ? sink.used : capacity - 1] = '\0';
        }
        return nullptr;
    }
    if (buffer != nullptr) {
        buffer[0] = '\0';
    }
    return nullptr;
}
