// The Win32 file system: a file system whose operations map the manager's calls to the
// kernel's file functions on native paths built from its root with '\' as separator.
#pragma once

#include "engine/core/RtFSManager.h"

// A native path may be as long as the system's own (4,096 bytes with its terminator), so that the
// game reads its data from a deep folder as from a short one.
enum : RwUInt32 { RTWINFS_NATIVE_PATH_SIZE = 4096 };

RtFileSystem* RtWinFSCreate(RwUInt32 maxNbOpenFiles, const RwChar* root, const RwChar* name);
void RtWinFSClose(RtFileSystem* fs);
RtFile* RtWinFSGetFile(RtFileSystem* fs, RwUInt32 index);
RwUInt32 RtWinFSFileOpen(RtFileSystem* fs, RtFile* file, const RwChar* path, RwUInt32 mode);
void RtWinFSFileClose(RtFile* file);
RwUInt32 RtWinFSFileRead(RtFile* file, void* buffer, RwUInt32 bytes);
RwUInt32 RtWinFSFileWrite(RtFile* file, const void* buffer, RwUInt32 bytes);
RwInt64 RtWinFSFileSetPosition(RtFile* file, RwInt32 offset, RwUInt32 mode);
RwBool RtWinFSFileIsEof(RtFile* file);
RwBool RtWinFSFileExists(RtFileSystem* fs, const RwChar* path);
RwUInt32 RtWinFSFileGetStatus(RtFile* file);
RwBool RtWinFSFileAbort(RtFile* file);
RwUInt32 RtWinFSFileSync(RtFile* file, RwBool block);
