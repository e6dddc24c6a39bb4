/*
 * Implements a file system over the Win32 kernel file calls. RtWinFSCreate allocates the file
 * system record and its table of file slots, installs the operation table and passes both to
 * RtFileSystemInit; from then on the manager drives the RtWinFS functions through that table. Open
 * and existence checks turn the manager's path into a native path under the device name. Reads and
 * writes keep each slot's status, position and size in step with its handle, so the end test needs
 * no kernel call. Kernel error codes go to RtFSManagerSetLastError rather than being returned.
 */
#include "engine/core/RtWinFS.h"

#include <windows.h>

#include <cstring>

#include "engine/core/RwMemory.h"

namespace {

// The operation table copied into each file system made here. Its entries are positional, so their
// order must match the fields of RtFileSystemOps.
const RtFileSystemOps kWinFSOps = {
    RtWinFSGetFile,  RtWinFSClose,          RtWinFSFileOpen, RtWinFSFileClose,
    RtWinFSFileRead, RtWinFSFileWrite,      RtWinFSFileSetPosition,
    RtWinFSFileSync, RtWinFSFileAbort,      RtWinFSFileIsEof, RtWinFSFileGetStatus,
    RtWinFSFileExists,
};

// Builds the native path into out from the file system's device name and the path with its prefix
// stripped, joined by backslashes. A null result means it did not fit, which callers turn into a
// path-too-long error or a false answer.
RwChar* NativePath(RwChar (&out)[RTWINFS_NATIVE_PATH_SIZE], const RtFileSystem* fs, const RwChar* path) {
    return RtFSBuildNativePath(out, RTWINFS_NATIVE_PATH_SIZE, fs->deviceName, RtFSStripPrefix(path), '\\');
}

// Bytes per sector of the volume holding root, or 0 when it cannot be queried. A backslash is
// appended for GetDiskFreeSpaceA, and the length check leaves room for it and the terminator: a
// 4,094-byte root fills the 4,096 bytes exactly, while 4,095 is refused.
RwUInt32 SectorSize(const RwChar* root) {
    RwChar volume[RTWINFS_NATIVE_PATH_SIZE];
    size_t length = std::strlen(root);
    if (length + 2 > sizeof(volume)) {
        return 0;
    }
    std::memcpy(volume, root, length);
    volume[length] = '\\';
    volume[length + 1] = '\0';
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (!GetDiskFreeSpaceA(volume, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) {
        return 0;
    }
    return bytesPerSector;
}

HANDLE Handle(const RtFile* file) { return static_cast<HANDLE>(file->handle); }

}  // namespace

// Returns null for a missing root or name, a name already in use, or any failed allocation or
// initialisation, freeing what it allocated. With maxNbOpenFiles 0 one slot is still allocated,
// but no slot links back to fs and RtWinFSGetFile hands none out.
RtFileSystem* RtWinFSCreate(RwUInt32 maxNbOpenFiles, const RwChar* root, const RwChar* name) {
    if (root == nullptr || name == nullptr || RtFSManagerIsNameUsed(name)) {
        return nullptr;
    }
    RtFileSystem* fs = static_cast<RtFileSystem*>(RwMalloc(sizeof(RtFileSystem), rwMEMHINTDUR_GLOBAL));
    if (fs == nullptr) {
        return nullptr;
    }
    std::memset(fs, 0, sizeof(*fs));
    fs->files = static_cast<RtFile*>(RwCalloc(maxNbOpenFiles == 0 ? 1 : maxNbOpenFiles, sizeof(RtFile),
                                              rwMEMHINTDUR_GLOBAL));
    if (fs->files == nullptr) {
        RwFree(fs);
        return nullptr;
    }
    for (RwUInt32 i = 0; i < maxNbOpenFiles; ++i) {
        fs->files[i].fileSystem = fs;
    }
    fs->maxNbOpenFiles = maxNbOpenFiles;
    fs->ops = kWinFSOps;
    fs->sectorSize = SectorSize(root);
    if (RtFileSystemInit(fs, maxNbOpenFiles, name, root) != RTFS_ERROR_NOERROR) {
        RwFree(fs->files);
        RwFree(fs);
        return nullptr;
    }
    return fs;
}

// Frees only the slot table; the file system record itself stays allocated.
void RtWinFSClose(RtFileSystem* fs) {
    RwFree(fs->files);
    fs->files = nullptr;
}

RtFile* RtWinFSGetFile(RtFileSystem* fs, RwUInt32 index) {
    return index < fs->maxNbOpenFiles ? &fs->files[index] : nullptr;
}

// Maps the mode bits to CreateFileA arguments. A read-only open needs an existing file. A write
// open creates the file, truncating it unless APPEND is set, since OPEN_ALWAYS keeps the contents.
// Example: READ|WRITE|APPEND gives read and write access, both shares, OPEN_ALWAYS and normal
// attributes.
RwUInt32 RtWinFSFileOpen(RtFileSystem* fs, RtFile* file, const RwChar* path, RwUInt32 mode) {
    RwChar native[RTWINFS_NATIVE_PATH_SIZE];
    if (NativePath(native, fs, path) == nullptr) {
        return RTFS_ERROR_PATHTOOLONG;
    }
    bool write = (mode & RTFILE_MODE_WRITE) != 0;
    bool read = (mode & RTFILE_MODE_READ) != 0;
    bool append = (mode & RTFILE_MODE_APPEND) != 0;
    DWORD access = 0;
    DWORD share = 0;
    DWORD creation = OPEN_EXISTING;
    DWORD attributes = FILE_ATTRIBUTE_READONLY;
    if (write) {
        access = GENERIC_WRITE;
        share = FILE_SHARE_WRITE;
        creation = append ? OPEN_ALWAYS : CREATE_ALWAYS;
        attributes = FILE_ATTRIBUTE_NORMAL;
    }
    if (read) {
        access = write ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
        share = write ? (FILE_SHARE_READ | FILE_SHARE_WRITE) : FILE_SHARE_READ;
    }
    HANDLE handle = CreateFileA(native, access, share, nullptr, creation, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        RtFSManagerSetLastError(GetLastError());
        return RTFS_ERROR_OPENFAILED;
    }
    // The slot starts ready at position 0, with its size joined from GetFileSize's two 32-bit
    // halves. In append mode the position moves to the end, so the end test sees the existing
    // bytes.
    file->handle = handle;
    file->status = RTFILE_STATUS_READY;
    file->eof = 1;
    file->position = 0;
    DWORD high = 0;
    DWORD low = GetFileSize(handle, &high);
    file->size = (static_cast<RwUInt64>(high) << 32) | low;
    if (append) {
        DWORD end = SetFilePointer(handle, 0, nullptr, FILE_END);
        if (end != INVALID_SET_FILE_POINTER) {
            file->position = end;
        }
    }
    RtFSManagerSetLastError(GetLastError());
    return RTFS_ERROR_NOERROR;
}

void RtWinFSFileClose(RtFile* file) {
    file->status = RTFILE_STATUS_FREE;
    CloseHandle(Handle(file));
    file->handle = nullptr;
}

// The slot is busy for the length of the call. On failure it stays in ERROR and the position does
// not advance, so later reads and writes return 0 until its status changes.
RwUInt32 RtWinFSFileRead(RtFile* file, void* buffer, RwUInt32 bytes) {
    if (file->status != RTFILE_STATUS_READY) {
        return 0;
    }
    file->status = RTFILE_STATUS_BUSY;
    DWORD done = 0;
    BOOL ok = ReadFile(Handle(file), buffer, bytes, &done, nullptr);
    RtFSManagerSetLastError(GetLastError());
    if (!ok) {
        file->status = RTFILE_STATUS_ERROR;
        return done;
    }
    file->position += done;
    file->status = RTFILE_STATUS_READY;
    return done;
}

// Same status protocol as reads. A successful write advances the position.
RwUInt32 RtWinFSFileWrite(RtFile* file, const void* buffer, RwUInt32 bytes) {
    if (file->status != RTFILE_STATUS_READY) {
        return 0;
    }
    file->status = RTFILE_STATUS_BUSY;
    DWORD done = 0;
    BOOL ok = WriteFile(Handle(file), buffer, bytes, &done, nullptr);
    if (!ok) {
        RtFSManagerSetLastError(GetLastError());
        file->status = RTFILE_STATUS_ERROR;
        return done;
    }
    file->position += done;
    if (file->position > file->size) {
        file->size = file->position;  // so that the end test holds for written files too
    }
    file->status = RTFILE_STATUS_READY;
    return done;
}

// Moves by a signed 32-bit offset and returns the new position, or -1 for an unknown mode or a
// failed move. The last error is cleared first because INVALID_SET_FILE_POINTER is also a valid
// low position, so only a set error counts as failure.
RwInt64 RtWinFSFileSetPosition(RtFile* file, RwInt32 offset, RwUInt32 mode) {
    DWORD method = mode == RTFILE_POS_BEGIN ? FILE_BEGIN : mode == RTFILE_POS_CURRENT ? FILE_CURRENT : FILE_END;
    if (mode < RTFILE_POS_BEGIN || mode > RTFILE_POS_END) {
        return -1;
    }
    SetLastError(ERROR_SUCCESS);
    DWORD at = SetFilePointer(Handle(file), offset, nullptr, method);
    if (at == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
        // The position stays where it was: a failed move is no move to the end.
        RtFSManagerSetLastError(GetLastError());
        return -1;
    }
    file->position = at;
    return at;
}

// True once the position reaches the recorded size, or when the position holds the all-ones value.
RwBool RtWinFSFileIsEof(RtFile* file) {
    return file->position == ~static_cast<RwUInt64>(0) || file->position >= file->size;
}

RwBool RtWinFSFileExists(RtFileSystem* fs, const RwChar* path) {
    RwChar native[RTWINFS_NATIVE_PATH_SIZE];
    if (NativePath(native, fs, path) == nullptr) {
        return FALSE;
    }
    return GetFileAttributesA(native) != INVALID_FILE_ATTRIBUTES;
}

RwUInt32 RtWinFSFileGetStatus(RtFile* file) { return file->status; }

// Returns the slot to FREE without touching its handle.
RwBool RtWinFSFileAbort(RtFile* file) {
    file->status = RTFILE_STATUS_FREE;
    return TRUE;
}

// Reads and writes here complete inside the call, so sync only reports the status and ignores the
// blocking flag.
RwUInt32 RtWinFSFileSync(RtFile* file, RwBool) { return file->status; }
