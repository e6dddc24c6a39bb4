// Streams over files, memory and caller callbacks, and the chunk header that every stored
// object starts with. All stream integers and floats are little-endian.
#pragma once

#include "engine/core/RwTypes.h"

struct RtFile;

enum RwStreamType : RwUInt32 {
    rwNASTREAM = 0,
    rwSTREAMFILE = 1,      // an open file handed in by the caller
    rwSTREAMFILENAME = 2,  // a file opened by name
    rwSTREAMMEMORY = 3,
    rwSTREAMCUSTOM = 4,
};

enum RwStreamAccessType : RwUInt32 {
    rwNASTREAMACCESS = 0,
    rwSTREAMREAD = 1,
    rwSTREAMWRITE = 2,
    rwSTREAMAPPEND = 3,
};

// A {buffer, length} pair: the data of a memory stream opened for reading or appending, and
// what closing a memory stream that was written hands out (the buffer is then the caller's).
struct RwMemory {
    RwUInt8* start;
    RwUInt32 length;
};

typedef RwBool (*rwCustomStreamFnClose)(void* data);
typedef RwUInt32 (*rwCustomStreamFnRead)(void* data, void* buffer, RwUInt32 length);
typedef RwBool (*rwCustomStreamFnWrite)(void* data, const void* buffer, RwUInt32 length);
typedef RwBool (*rwCustomStreamFnSkip)(void* data, RwUInt32 offset);

struct RwStreamCustom {
    rwCustomStreamFnClose sfnclose;
    rwCustomStreamFnRead sfnread;
    rwCustomStreamFnWrite sfnwrite;
    rwCustomStreamFnSkip sfnskip;
    void* data;
};

struct RwStreamMemory {
    RwUInt32 position;
    RwUInt32 nSize;  // length (read) or capacity (write, append)
    RwUInt8* memBlock;
};

union RwStreamUnion {
    RwStreamMemory memory;
    RtFile* file;
    RwStreamCustom custom;
};

struct RwStream {
    RwStreamType type;
    RwStreamAccessType accessType;
    // Bytes read, written or skipped through this stream: lets chunk readers check what a
    // callback consumed on every kind of stream.
    RwUInt32 position;
    RwStreamUnion Type;
    RwBool rwOwned;
};

struct RwChunkHeaderInfo {
    RwUInt32 type;
    RwUInt32 length;
    RwUInt32 version;
    RwUInt32 buildNum;
    RwBool isComplex;
};

constexpr RwUInt32 rwCHUNKHEADERSIZE = 12;
constexpr RwUInt32 rwLIBRARYVERSION = 0x37002;
constexpr RwUInt32 rwLIBRARYBUILD = 45;
constexpr RwUInt32 rwLIBRARYOLDESTVERSION = 0x35000;
constexpr RwUInt32 rwID_STRUCT = 1;
constexpr RwUInt32 rwID_STRING = 2;
constexpr RwUInt32 rwID_MATRIX = 13;
constexpr RwUInt32 rwID_UNICODESTRING = 19;

RwUInt32 RwChunkStampEncode(RwUInt32 version, RwUInt32 buildNum);
void RwChunkStampDecode(RwUInt32 stamp, RwUInt32* version, RwUInt32* buildNum);
RwBool RwChunkVersionAccepted(RwUInt32 version);

RwStream* RwStreamOpen(RwStreamType type, RwStreamAccessType accessType, const void* data);
RwBool RwStreamClose(RwStream* stream, RwMemory* out);
RwUInt32 RwStreamRead(RwStream* stream, void* buffer, RwUInt32 length);
RwStream* RwStreamWrite(RwStream* stream, const void* buffer, RwUInt32 length);
RwStream* RwStreamSkip(RwStream* stream, RwUInt32 offset);
// What is left to read in a stream that knows its size (files and memory); the largest value
// for the others.
RwUInt64 RwStreamGetBytesLeft(const RwStream* stream);

RwBool RwStreamWriteChunkHeader(RwStream* stream, RwUInt32 type, RwUInt32 length, RwUInt32 version,
                                RwUInt32 buildNum);
RwBool RwStreamReadChunkHeader(RwStream* stream, RwUInt32* type, RwUInt32* length, RwUInt32* version,
                               RwUInt32* buildNum);
RwStream* RwStreamReadChunkHeaderInfo(RwStream* stream, RwChunkHeaderInfo* info);
RwBool RwChunkTestType(const RwChunkHeaderInfo* info);
RwBool RwStreamFindChunk(RwStream* stream, RwUInt32 type, RwUInt32* lengthOut, RwUInt32* versionOut);

RwStream* RwStreamWriteReal(RwStream* stream, const RwReal* reals, RwUInt32 numBytes);
RwStream* RwStreamWriteInt32(RwStream* stream, const RwInt32* ints, RwUInt32 numBytes);
RwStream* RwStreamReadInt32(RwStream* stream, RwInt32* ints, RwUInt32 numBytes);
// Reads the first numBytes of a struct chunk of `length` bytes as words and skips what lies
// beyond; a struct shorter than numBytes records E_RW_READ. Null when anything fails.
RwStream* RwStreamReadStructInt32(RwStream* stream, RwUInt32 length, RwInt32* ints, RwUInt32 numBytes);

// A string chunk: the string, its NUL and zeros up to a multiple of 4 bytes.
// GetSize answers the whole chunk, header included.
RwUInt32 RwStringStreamGetSize(const RwChar* string);
const RwChar* RwStringStreamWrite(const RwChar* string, RwStream* stream);
// Reads the next string chunk into buffer (capacity bytes, NUL included), or into a new
// engine allocation when buffer is null (capacity then bounds nothing). A string that is not
// terminated inside its chunk, or does not fit, fails; the buffer is always terminated.
RwChar* RwStringStreamRead(RwChar* buffer, RwStream* stream, RwUInt32 capacity);

// The stream module: engine plug-in 0x404, whose block holds the free list of streams.
RwInt32 RwStreamModuleGlobalsSize(void);
void* RwStreamModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwStreamModuleClose(void* instance, RwInt32 offset, RwInt32 size);
