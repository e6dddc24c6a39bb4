/*
 * Keeps one registry of named file systems as a singly linked list, newest first, along with a
 * default file system and the last error. RtFileSystemInit fills in a file system's name, root and
 * free file slots, and RtFSManagerRegister links it into the list. To open a file, the file system
 * is chosen from the path's root prefix, the first free slot is claimed under a lock, and the file
 * system's own open operation runs. Read, write, seek, gets and eof forward to that file system's
 * operations. RtFSManagerOpen must run before anything else, because it creates the lock.
 * RtFSManagerClose closes every slot still in use, then each file system, and frees them.
 */
#include "engine/core/RtFSManager.h"

#include <windows.h>

#include <cstring>

#include "engine/core/RwMemory.h"
#include "engine/core/RwString.h"

namespace {

// The one manager state used by every function here; RtFSManagerOpen zeroes it.
RtFSManager s_manager;
CRITICAL_SECTION s_lock;  // guards the choice and release of file slots

// These codes choose which hook RtFileSystemNotify calls.
enum : RwUInt32 { kNotifyRegister = 1, kNotifyUnregister = 2 };

// A path's first length characters against a whole root, ignoring ASCII case.
bool SameTextNoCase(const RwChar* path, size_t length, const RwChar* root) {
    // The lengths must match exactly, so only a whole root matches. For example, "C:dir/a" checked
    // up to its colon (length 2) matches the root "C:".
    if (std::strlen(root) != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        // Each character is wrapped as a one-character string so the library's case-insensitive
        // string compare can compare single characters.
        RwChar a[2] = {path[i], '\0'};
        RwChar b[2] = {root[i], '\0'};
        if (RwStringCompareNoCase(a, b) != 0) {
            return false;
        }
    }
    return true;
}

// The file system a path belongs to: the first root that equals the path up to one of its
// colons, else the default.
RtFileSystem* ChooseFileSystem(const RwChar* path) {
    // An empty registry or a null path gives null, which RtFileSystemOpenFile in turn returns as
    // null.
    if (s_manager.numFS == 0 || path == nullptr) {
        return nullptr;
    }
    // Each colon is tried in turn, and every candidate is measured from the start of the path,
    // colon included. For example, "host:C:file" tries "host:" and then "host:C:"; the root "C:"
    // matches neither.
    for (const RwChar* colon = std::strchr(path, ':'); colon != nullptr; colon = std::strchr(colon + 1, ':')) {
        size_t length = static_cast<size_t>(colon - path) + 1;
        for (RtFileSystem* fs = s_manager.first; fs != nullptr; fs = fs->next) {
            if (SameTextNoCase(path, length, fs->deviceName)) {
                return fs;
            }
        }
    }
    // With no matching root, the default is used, which may be null.
    return s_manager.defaultFS;
}

}  // namespace

RwBool RtFSManagerOpen(RwInt32 maxNbFS) {
    // Every field is cleared, including the list, the default file system and the last error.
    std::memset(&s_manager, 0, sizeof(s_manager));
    s_manager.maxNbFS = maxNbFS;
    // RtFileSystemOpenFile and RtFSFileClose take this lock, so they must not run before this
    // call.
    InitializeCriticalSection(&s_lock);
    s_manager.isOpen = 1;
    return TRUE;
}

void RtFSManagerClose(void) {
    // Closing a manager that was never opened does nothing and leaves the lock untouched.
    if (!s_manager.isOpen) {
        return;
    }
    RtFileSystem* fs = s_manager.first;
    while (fs != nullptr) {
        // The next pointer is saved first, because fs is freed further down this loop.
        RtFileSystem* next = fs->next;
        // Files still open would keep their native handles for ever.
        for (RwUInt32 i = 0; i < fs->maxNbOpenFiles; ++i) {
            // Each slot that is not free is closed through the file system before the file system
            // itself is closed.
            RtFile* file = fs->ops.getFile(fs, i);
            if (file != nullptr && file->status != RTFILE_STATUS_FREE) {
                fs->ops.fileClose(file);
            }
        }
        // The unregister hook receives fs->name, which lives inside fs, so it runs before fs is
        // freed.
        fs->ops.close(fs);
        RwFree(fs->deviceName);
        RtFileSystemNotify(fs, kNotifyUnregister);
        RwFree(fs);
        fs = next;
    }
    DeleteCriticalSection(&s_lock);
    s_manager.first = nullptr;
    s_manager.numFS = 0;
    s_manager.defaultFS = nullptr;
    s_manager.isOpen = 0;
}

RwBool RtFSManagerHasRoom(void) {
    // A maxNbFS below 1 means there is no limit. For example, with a limit of 2 and 2 file systems
    // registered, a third is refused and lastError becomes the code shared with path-too-long.
    if (s_manager.maxNbFS < 1 || s_manager.numFS + 1 <= static_cast<RwUInt32>(s_manager.maxNbFS)) {
        return TRUE;
    }
    s_manager.lastError = RTFS_ERROR_PATHTOOLONG;
    return FALSE;
}

RwBool RtFSManagerRegister(RtFileSystem* fs) {
    // Registration is refused when the manager is closed, fs is null, the manager is full or the
    // name is already used.
    if (!s_manager.isOpen || fs == nullptr || !RtFSManagerHasRoom() || RtFSManagerIsNameUsed(fs->name)) {
        return FALSE;
    }
    // The register hook runs before the file system is linked, and the new entry becomes the head
    // of the list.
    RtFileSystemNotify(fs, kNotifyRegister);
    fs->next = s_manager.first;
    s_manager.first = fs;
    ++s_manager.numFS;
    return TRUE;
}

RtFileSystem* RtFSManagerFindFileSystem(const RwChar* name) {
    for (RtFileSystem* fs = s_manager.first; fs != nullptr; fs = fs->next) {
        // Names are compared exactly and are case-sensitive, unlike roots.
        if (std::strcmp(fs->name, name) == 0) {
            return fs;
        }
    }
    return nullptr;
}

RwBool RtFSManagerIsNameUsed(const RwChar* name) { return RtFSManagerFindFileSystem(name) != nullptr; }

RtFileSystem* RtFSManagerFindByRoot(const RwChar* root) {
    for (RtFileSystem* fs = s_manager.first; fs != nullptr; fs = fs->next) {
        // Roots are compared ignoring case, as in path matching.
        if (RwStringCompareNoCase(fs->deviceName, root) == 0) {
            return fs;
        }
    }
    return nullptr;
}

// This is stored unchecked; a null here makes paths with no root resolve to no file system.
void RtFSManagerSetDefaultFileSystem(RtFileSystem* fs) { s_manager.defaultFS = fs; }
RtFileSystem* RtFSManagerGetDefaultFileSystem(void) { return s_manager.defaultFS; }
RtFSManager* RtFSManagerGet(void) { return &s_manager; }
void RtFSManagerSetLastError(RwUInt32 code) { s_manager.lastError = code; }

// The free slot is claimed by marking it OPENING while the lock is held, so two callers never take
// the same slot. The file system's open runs after the lock is released.
RtFile* RtFileSystemOpenFile(RtFileSystem* fs, const RwChar* path, RwUInt32 mode) {
    if (fs == nullptr) {
        return nullptr;
    }
    RtFile* slot = nullptr;
    EnterCriticalSection(&s_lock);
    // The search stops at the first free slot.
    for (RwUInt32 i = 0; i < fs->maxNbOpenFiles && slot == nullptr; ++i) {
        RtFile* file = fs->ops.getFile(fs, i);
        if (file->status == RTFILE_STATUS_FREE) {
            file->status = RTFILE_STATUS_OPENING;
            slot = file;
        }
    }
    LeaveCriticalSection(&s_lock);
    if (slot == nullptr) {
        s_manager.lastError = RTFS_ERROR_NOFREESLOT;
        return nullptr;
    }
    // On success only openState is set. status keeps OPENING, so the slot stays taken until
    // RtFSFileClose frees it.
    if (fs->ops.open(fs, slot, path, mode) == RTFS_ERROR_NOERROR) {
        slot->openState = RTFILE_STATUS_READY;
        return slot;
    }
    // A failed open returns the slot to the free state, and this function does not set lastError.
    slot->status = RTFILE_STATUS_FREE;
    return nullptr;
}

// The checks run in this order: room, name length, name in use, root in use, then the root copy is
// allocated. fs->ops.getFile must already be set, because every slot is reset through it.
RwUInt32 RtFileSystemInit(RtFileSystem* fs, RwUInt32 maxNbOpenFiles, const RwChar* name, const RwChar* root) {
    if (!RtFSManagerHasRoom()) {
        return RTFS_ERROR_NOROOM;
    }
    size_t nameLength = std::strlen(name);
    // The name must fit in name[8] with its terminator, so it must be 1 to 7 characters.
    if (nameLength == 0 || nameLength >= RTFS_MAX_NAME_LENGTH) {
        return RTFS_ERROR_BADNAME;  // a cut name could match another file system's
    }
    if (RtFSManagerIsNameUsed(name)) {
        return RTFS_ERROR_NAMEUSED;
    }
    if (RtFSManagerFindByRoot(root) != nullptr) {
        return RTFS_ERROR_ROOTUSED;
    }
    size_t rootLength = std::strlen(root);
    // This owned copy of the root is freed by RtFSManagerClose.
    fs->deviceName = static_cast<RwChar*>(RwMalloc(rootLength + 1, rwMEMHINTDUR_GLOBAL));
    if (fs->deviceName == nullptr) {
        return RTFS_ERROR_NOMEMORY;
    }
    std::memcpy(fs->deviceName, root, rootLength + 1);
    std::memcpy(fs->name, name, nameLength + 1);
    fs->maxNbOpenFiles = maxNbOpenFiles;
    // Every slot up to maxNbOpenFiles starts free and not asynchronous.
    for (RwUInt32 i = 0; i < maxNbOpenFiles; ++i) {
        RtFile* file = fs->ops.getFile(fs, i);
        file->status = RTFILE_STATUS_FREE;
        file->isAsync = 0;
    }
    fs->registerHook = nullptr;
    fs->unregisterHook = nullptr;
    fs->status = 2;
    return RTFS_ERROR_NOERROR;
}

void RtFileSystemNotify(RtFileSystem* fs, RwUInt32 what) {
    // Any code other than kNotifyRegister selects the unregister hook.
    RtFSNotifyFn hook = what == kNotifyRegister ? fs->registerHook : fs->unregisterHook;
    if (hook != nullptr) {
        hook(fs->name);
    }
}

RwUInt32 RtFSModeFromText(const RwChar* mode) {
    // Letters are found anywhere in the text. For example, "rb" gives READ, "r+" gives
    // READ|WRITE|APPEND, "wb" gives WRITE|CREATE, "ab" gives WRITE|APPEND|CREATE, and "a" alone
    // gives WRITE|APPEND.
    bool plus = std::strchr(mode, '+') != nullptr;
    RwUInt32 bits = 0;
    if (std::strchr(mode, 'r') != nullptr) {
        bits |= plus ? (RTFILE_MODE_READ | RTFILE_MODE_WRITE | RTFILE_MODE_APPEND) : RTFILE_MODE_READ;
    }
    if (std::strchr(mode, 'w') != nullptr) {
        bits |= RTFILE_MODE_WRITE | RTFILE_MODE_CREATE | (plus ? RTFILE_MODE_READ : 0);
    }
    if (std::strchr(mode, 'a') != nullptr) {
        bits |= RTFILE_MODE_WRITE | RTFILE_MODE_APPEND | (plus ? RTFILE_MODE_READ : 0) |
                (std::strchr(mode, 'b') != nullptr ? RTFILE_MODE_CREATE : 0);
    }
    return bits;
}

RtFile* RtFSFileOpen(const RwChar* path, const RwChar* mode) {
    // A null path reaches ChooseFileSystem, whose null result makes RtFileSystemOpenFile return
    // null.
    if (mode == nullptr) {
        return nullptr;
    }
    return RtFileSystemOpenFile(ChooseFileSystem(path), path, RtFSModeFromText(mode));
}

RwInt32 RtFSFileClose(RtFile* file) {
    // The slot is closed and freed under the lock, so an RtFileSystemOpenFile search in progress
    // never sees a half-freed slot.
    EnterCriticalSection(&s_lock);
    file->fileSystem->ops.fileClose(file);
    file->status = RTFILE_STATUS_FREE;
    LeaveCriticalSection(&s_lock);
    return 0;
}

RwUInt32 RtFSFileRead(void* buffer, RwUInt32 size, RwUInt32 count, RtFile* file) {
    // A zero size, or a byte total above 32 bits, returns 0 with nothing read. For example, size 4
    // with count 0x40000001 is refused.
    if (size == 0 || static_cast<RwUInt64>(size) * count > 0xFFFFFFFFu) {
        return 0;
    }
    // The result counts whole items only. For example, 10 bytes read with size 4 gives 2.
    return file->fileSystem->ops.read(file, buffer, size * count) / size;
}

RwUInt32 RtFSFileWrite(const void* buffer, RwUInt32 size, RwUInt32 count, RtFile* file) {
    if (size == 0 || static_cast<RwUInt64>(size) * count > 0xFFFFFFFFu) {
        return 0;
    }
    return file->fileSystem->ops.write(file, buffer, size * count) / size;
}

RwInt32 RtFSFileSeek(RtFile* file, RwInt32 offset, RwInt32 whence) {
    if (whence < 0 || whence > 2) {
        return -1;
    }
    // Whence values 0, 1 and 2 map to RTFILE_POS_BEGIN, CURRENT and END (1, 2 and 3).
    RwUInt32 mode = static_cast<RwUInt32>(whence) + RTFILE_POS_BEGIN;
    return file->fileSystem->ops.setPosition(file, offset, mode) < 0 ? -1 : 0;
}

RwChar* RtFSFileGets(RwChar* buffer, RwInt32 n, RtFile* file) {
    // The buffer needs room for at least one character and the terminator.
    if (n < 2) {
        return nullptr;
    }
    // At most n - 1 bytes are read, which leaves room for the terminator.
    RwUInt32 got = file->fileSystem->ops.read(file, buffer, static_cast<RwUInt32>(n - 1));
    if (got == 0) {
        return nullptr;
    }
    RwUInt32 readBytes = got;
    RwUInt32 removed = 0;
    for (RwUInt32 i = 0; i < got; ++i) {
        // Each CR LF pair is shrunk to LF by shifting the rest of the buffer left, and removed
        // counts the dropped bytes for the position arithmetic. For example, "ab\r\ncd" (6 bytes)
        // becomes "ab\n" with 4 bytes consumed, and the file moves back 2 so "cd" is read next.
        if (buffer[i] == '\r' && i + 1 < got && buffer[i + 1] == '\n') {
            std::memmove(buffer + i, buffer + i + 1, got - i - 1);
            --got;
            ++removed;
        }
        if (buffer[i] == '\n') {
            buffer[i + 1] = '\0';
            RwUInt32 consumed = i + 1 + removed;
            // The next read starts at the next line.
            if (consumed < readBytes) {
                file->fileSystem->ops.setPosition(file, -static_cast<RwInt32>(readBytes - consumed),
                                                  RTFILE_POS_CURRENT);
            }
            return buffer;
        }
    }
    // With no newline, the whole chunk is returned; got is at most n - 1, so the terminator fits.
    buffer[got] = '\0';
    return buffer;
}

RwBool RtFSFileEof(RtFile* file) { return file->fileSystem->ops.isEOF(file); }

// Only the low 32 bits of the 64-bit position are returned.
RwInt32 RtFSFileTell(RtFile* file) { return static_cast<RwInt32>(static_cast<RwUInt32>(file->position)); }

RwBool RtFSFileExists(const RwChar* path) {
    RtFileSystem* fs = ChooseFileSystem(path);
    // A path that resolves to no file system counts as not existing.
    return fs != nullptr && fs->ops.exists(fs, path);
}

const RwChar* RtFSStripPrefix(const RwChar* path) {
    // Only the first colon is stripped. For example, "host:C:file" gives "C:file".
    const RwChar* colon = std::strchr(path, ':');
    return colon != nullptr ? colon + 1 : path;
}

RwChar* RtFSBuildNativePath(RwChar* out, RwUInt32 bufferSize, const RwChar* root, const RwChar* path,
                            RwChar separator) {
    size_t rootLength = std::strlen(root);
    size_t pathLength = std::strlen(path);
    // The root, the path and the terminator must all fit. For example, a bufferSize of 10 takes a
    // 3-character root and a 6-character path.
    if (bufferSize == 0 || rootLength + pathLength > bufferSize - 1) {
        return nullptr;
    }
    std::memcpy(out, root, rootLength);
    // The loop also copies the terminator, and turns both slash forms into separator.
    for (size_t i = 0; i <= pathLength; ++i) {
        RwChar c = path[i];
        out[rootLength + i] = (c == '/' || c == '\\') ? separator : c;
    }
    return out;
}
