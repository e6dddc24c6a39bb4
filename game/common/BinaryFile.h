// The game's own files (levels, decoration files, profiles, INI files) over the engine's
// file-system layer. Integers are big-endian; the one exception is a 32-bit value in memory order
// (little-endian), used for the floats of profiles and decoration files. A reader answers true
// only when it got every byte; on a short read its output is left as it was. A writer answers true
// when the whole item was written.
#pragma once

#include <cstdint>

struct RtFile;

RtFile*  BinaryFileOpen(const char* path, const char* mode);  // null on failure
void     BinaryFileClose(RtFile* file);
bool     BinaryFileEof(RtFile* file);
bool     BinaryFileExists(const char* path);
uint32_t BinaryFileTell(RtFile* file);
bool     BinaryFileSeek(RtFile* file, int32_t offset, int32_t whence);

// A finished file takes the place of an old one in one step (`from` flushed to the disk, then
// renamed over `to`), so the old file is whole until the new one is, even across a power cut;
// false, with both files as they were, when it can't.
bool BinaryFileReplace(const char* from, const char* to);
bool BinaryFileDelete(const char* path);  // false when it can't be removed
// The folder made when it does not exist (its parent must); true when it is there afterwards.
bool BinaryFileMakeFolder(const char* path);

// The call BinaryFileReplace makes; tests swap it to make the rename fail (a process running as
// root can't be stopped by permissions). Returns the call it replaced; null restores the system's.
typedef bool (*BinaryFileReplaceCall)(const char* from, const char* to);
BinaryFileReplaceCall BinaryFileSetReplaceCall(BinaryFileReplaceCall call);
// The call that flushes `from` to the disk before the rename, swapped the same way so tests can
// see it come first or make it fail.
typedef bool (*BinaryFileFlushCall)(const char* path);
BinaryFileFlushCall BinaryFileSetFlushCall(BinaryFileFlushCall call);

bool ReadU8(RtFile* file, uint8_t* value);
bool ReadU16BE(RtFile* file, uint16_t* value);
bool ReadU32BE(RtFile* file, uint32_t* value);
bool ReadS32BE(RtFile* file, int32_t* value);
bool ReadS32BE(RtFile* file, float* value);  // the same 32 bits, into a float
bool Read32LE(RtFile* file, uint32_t* value);
bool Read32LE(RtFile* file, float* value);

// n bytes into buffer, then a NUL at buffer[n] (the buffer holds n + 1 bytes); on a short read
// neither the bytes nor the NUL are stored.
bool ReadChars(RtFile* file, char* buffer, uint32_t n);

// One line of at most max bytes. A byte other than CR and LF is stored at its index among the
// bytes read; the index of a CR or LF is left as it was. An LF or max bytes end the line (true);
// a short read answers false, even after storing some bytes. Writes no terminator: the caller
// clears the buffer first and keeps room for one.
bool ReadLine(RtFile* file, char* buffer, uint32_t max);

bool WriteU8(RtFile* file, uint8_t value);
bool WriteU16BE(RtFile* file, uint16_t value);
bool WriteU32BE(RtFile* file, uint32_t value);
bool Write32LE(RtFile* file, uint32_t value);
bool Write32LE(RtFile* file, float value);
