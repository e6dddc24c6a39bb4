/*
 * Thin wrappers over the RtFS file layer: each takes a possibly null file and answers false or a
 * neutral value instead of calling through. Fixed-size reads go through ReadExactly, so any short
 * read reports false before the output is touched. Multi-byte values are assembled from bytes in
 * the chosen order and copied bit for bit into integers or floats. BinaryFileReplace flushes the
 * source and then renames it over the target through two swappable function pointers, which the
 * setters change and restore.
 */
#include "game/common/BinaryFile.h"

#include <cstdint>
#include "engine/core/RtFSManager.h"
#include "engine/core/RwCamera.h"

#include <windows.h>

#include <cstring>

namespace {

// Reads exactly n bytes into bytes; false (and bytes unspecified) on a short read.
bool ReadExactly(RtFile* file, uint8_t* bytes, uint32_t n) {
    // Comparing the count with n catches end of file and read errors alike.
    return file != nullptr && RtFSFileRead(bytes, 1, n, file) == n;
}

bool WriteExactly(RtFile* file, const uint8_t* bytes, uint32_t n) {
    return file != nullptr && RtFSFileWrite(bytes, 1, n, file) == n;
}

// Most significant byte first: bytes 12 34 56 78 give 0x12345678.
uint32_t BigEndian32(const uint8_t* b) {
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}

// Least significant byte first: the same bytes give 0x78563412.
uint32_t LittleEndian32(const uint8_t* b) {
    return (static_cast<uint32_t>(b[3]) << 24) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[1]) << 8) | static_cast<uint32_t>(b[0]);
}

// Four bytes in the given order into a 32-bit field (integer or float); untouched on a short read.
template <class T>
bool Read32(RtFile* file, uint32_t (*order)(const uint8_t*), T* value) {
    static_assert(sizeof(T) == 4, "a 32-bit field");
    uint8_t b[4];
    if (!ReadExactly(file, b, 4)) {
        return false;
    }
    const uint32_t bits = order(b);
    // memcpy keeps the bit pattern, so a float receives the stored bits rather than a numeric
    // conversion of the integer.
    std::memcpy(value, &bits, 4);
    return true;
}

}  // namespace

RtFile* BinaryFileOpen(const char* path, const char* mode) { return RtFSFileOpen(path, mode); }

void BinaryFileClose(RtFile* file) {
    if (file != nullptr) {
        RtFSFileClose(file);
    }
}

// A null file counts as at its end, so read loops stop.
bool BinaryFileEof(RtFile* file) { return file == nullptr || RtFSFileEof(file) != 0; }

bool BinaryFileExists(const char* path) { return RtFSFileExists(path) != 0; }

uint32_t BinaryFileTell(RtFile* file) { return file == nullptr ? 0 : RtFSFileTell(file); }

bool BinaryFileSeek(RtFile* file, int32_t offset, int32_t whence) {
    return file != nullptr && RtFSFileSeek(file, offset, whence) != -1;
}

namespace {

bool SystemFlush(const char* path) {
    // Share mode 0 makes the open fail while another handle to the file is open; OPEN_EXISTING
    // makes it fail when the file is missing.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // FlushFileBuffers needs a handle with write access, hence GENERIC_WRITE.
    const bool flushed = FlushFileBuffers(file) != FALSE;
    CloseHandle(file);
    return flushed;
}

bool SystemReplace(const char* from, const char* to) {
    // WRITE_THROUGH returns only once the move is on the disk; REPLACE_EXISTING lets it overwrite
    // `to`.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// The defaults, which the setters put back when handed null.
BinaryFileFlushCall s_flush = SystemFlush;
BinaryFileReplaceCall s_replace = SystemReplace;

}  // namespace

// Short-circuit order: a null path skips both calls, and a failed flush skips the rename.
bool BinaryFileReplace(const char* from, const char* to) {
    // The new bytes reach the disk before the name does: renamed first, a power cut could leave
    // the saved name on an empty file.
    return from != nullptr && to != nullptr && s_flush(from) && s_replace(from, to);
}

bool BinaryFileDelete(const char* path) { return path != nullptr && DeleteFileA(path) != FALSE; }

bool BinaryFileMakeFolder(const char* path) {
    if (path == nullptr) {
        return false;
    }
    if (CreateDirectoryA(path, nullptr) != FALSE) {
        return true;
    }
    // Something of that name may be there already: only a folder will do.
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

BinaryFileReplaceCall BinaryFileSetReplaceCall(BinaryFileReplaceCall call) {
    // The previous pointer is returned so a caller can restore it.
    const BinaryFileReplaceCall previous = s_replace;
    s_replace = call != nullptr ? call : SystemReplace;
    return previous;
}

BinaryFileFlushCall BinaryFileSetFlushCall(BinaryFileFlushCall call) {
    const BinaryFileFlushCall previous = s_flush;
    s_flush = call != nullptr ? call : SystemFlush;
    return previous;
}

// The output is written only after the whole byte arrived.
bool ReadU8(RtFile* file, uint8_t* value) {
    uint8_t b = 0;
    if (!ReadExactly(file, &b, 1)) {
        return false;
    }
    *value = b;
    return true;
}

// Big-endian: bytes 01 02 give 258.
bool ReadU16BE(RtFile* file, uint16_t* value) {
    uint8_t b[2];
    if (!ReadExactly(file, b, 2)) {
        return false;
    }
    *value = static_cast<uint16_t>(b[0] * 256 + b[1]);
    return true;
}

bool ReadU32BE(RtFile* file, uint32_t* value) { return Read32(file, BigEndian32, value); }
bool ReadS32BE(RtFile* file, int32_t* value) { return Read32(file, BigEndian32, value); }
bool ReadS32BE(RtFile* file, float* value) { return Read32(file, BigEndian32, value); }
bool Read32LE(RtFile* file, uint32_t* value) { return Read32(file, LittleEndian32, value); }
bool Read32LE(RtFile* file, float* value) { return Read32(file, LittleEndian32, value); }

bool ReadChars(RtFile* file, char* buffer, uint32_t n) {
    if (file == nullptr) {
        return false;
    }
    // Read aside first: a short read must leave the caller's buffer as it was.
    char* bytes = new char[n + 1];
    // n == 0 counts as whole, so an empty read still stores the terminator at buffer[0].
    const bool whole = RtFSFileRead(bytes, 1, n, file) == n || n == 0;
    if (whole) {
        std::memcpy(buffer, bytes, n);
        buffer[n] = '\0';
    }
    delete[] bytes;
    return whole;
}

bool ReadLine(RtFile* file, char* buffer, uint32_t max) {
    if (file == nullptr) {
        return false;
    }
    // Read ahead a block at a time and give back what lies past the line's LF: a byte per read
    // call made a large file take minutes.
    char block[4096];
    uint32_t index = 0;
    while (index < max) {
        // Never asks for more than the bytes left before max: with max 10000 the reads ask 4096,
        // 4096, then 1808.
        const uint32_t want = max - index < sizeof(block) ? max - index : static_cast<uint32_t>(sizeof(block));
        const uint32_t got = RtFSFileRead(block, 1, want, file);
        for (uint32_t i = 0; i < got; ++i, ++index) {
            if (block[i] == '\n') {
                // past counts the bytes of this block after the LF; seeking back that many from
                // the current position (whence 1) leaves the file just past the LF for the next
                // call, e.g. got 100 with the LF at i 39 gives back 60.
                const uint32_t past = got - i - 1;
                return past == 0 || BinaryFileSeek(file, -static_cast<int32_t>(past), 1);
            }
            // A CR is dropped, but index still advances over its slot.
            if (block[i] != '\r') {
                buffer[index] = block[i];
            }
        }
        // A short block without an LF means end of file or a read error.
        if (got < want) {
            return false;
        }
    }
    // Reached when max bytes pass without an LF; the rest of that line stays unread.
    return true;
}

bool WriteU8(RtFile* file, uint8_t value) { return WriteExactly(file, &value, 1); }

bool WriteU16BE(RtFile* file, uint16_t value) {
    // High byte first, matching ReadU16BE.
    const uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return WriteExactly(file, b, 2);
}

bool WriteU32BE(RtFile* file, uint32_t value) {
    const uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return WriteExactly(file, b, 4);
}

bool Write32LE(RtFile* file, uint32_t value) {
    // Low byte first, matching Read32LE.
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return WriteExactly(file, b, 4);
}

bool Write32LE(RtFile* file, float value) {
    uint32_t bits = 0;
    // The float's bits go unchanged into the integer writer.
    std::memcpy(&bits, &value, 4);
    return Write32LE(file, bits);
}
