// Files over POSIX descriptors. Reads and writes are synchronous; an OVERLAPPED block is
// completed at once, so callers that poll see the operation finished.
#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <plat/Test.h>

#include "kernel/Handles.h"
#include "kernel/Paths.h"

namespace plat {

namespace {
// Each thread keeps its own last error, read and written by GetLastError and SetLastError below.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// This is read without the lock, so while recording is off NoteFileUse returns before it takes
// s_usesLock.
std::atomic<bool> s_recordUses{false};
std::mutex s_usesLock;
// The list is built on the first call and shared by all threads; every access below holds
// s_usesLock.
std::vector<FileUse>& Uses() {
    static std::vector<FileUse> uses;
    return uses;
}
}  // namespace

// A record is appended only between RecordFileUses(true) and RecordFileUses(false), and it is
// built from native, found and write.
void NoteFileUse(const std::string& native, bool found, bool write) {
    if (!s_recordUses.load()) {
        return;
    }
    std::lock_guard<std::mutex> hold(s_usesLock);
    Uses().push_back({native, found, write});
}

void RecordFileUses(bool on) { s_recordUses.store(on); }

// A copy is taken under the lock, so the caller can use it while other threads go on appending.
std::vector<FileUse> FileUses() {
    std::lock_guard<std::mutex> hold(s_usesLock);
    return Uses();
}

void ClearFileUses() {
    std::lock_guard<std::mutex> hold(s_usesLock);
    Uses().clear();
}

// When the path is missing, the look fails and the open goes ahead, so O_CREAT in flags can still
// make a new file. On failure the call returns -1 with errno set, and EPERM means the path is not
// a regular file.
int OpenRegularFile(const std::string& native, int flags, uint64_t* bytes) {
    // A look first, so that nothing but a regular file is opened at all (opening a device can do
    // something); the open does not wait either, and a FIFO swapped in after the look is refused
    // by the look at what was opened.
    struct stat st;
    if (stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = EPERM;
        return -1;
    }
    const int fd = open(native.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        return -1;
    }
    // O_NONBLOCK is cleared only once the descriptor is known to be a regular file, so later reads
    // and writes block as usual. Any failure here closes the descriptor.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    if (bytes != nullptr) {
        *bytes = static_cast<uint64_t>(st.st_size);
    }
    return fd;
}

// bytes is left empty on any result but Read. An EPERM open gives NotRegular, and any other failed
// open gives Missing.
FileRead ReadRegularFile(const std::string& native, uint64_t limit, std::vector<unsigned char>& bytes) {
    bytes.clear();
    uint64_t size = 0;
    const int fd = OpenRegularFile(native, O_RDONLY, &size);
    NoteFileUse(native, fd >= 0, false);
    if (fd < 0) {
        return errno == EPERM ? FileRead::NotRegular : FileRead::Missing;
    }
    // A file already over the limit is never read: limit 100 with size 150 gives TooLarge at once.
    FileRead result = size > limit ? FileRead::TooLarge : FileRead::Read;
    if (result == FileRead::Read) {
        bytes.resize(static_cast<size_t>(size) + 1);  // one byte more tells a file that grew
        size_t got = 0;
        // A read error gives Unreadable. An early end of file keeps Read with fewer bytes.
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                result = n < 0 ? FileRead::Unreadable : result;
                break;
            }
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        // With limit 100 and size 100 the buffer holds 101 bytes; if the file gained a byte after
        // fstat, got is 101 and the result becomes TooLarge.
        if (result == FileRead::Read && got > limit) {
            result = FileRead::TooLarge;
        }
    }
    close(fd);
    if (result != FileRead::Read) {
        // Swapping with an empty vector gives back the memory, which clear alone would keep.
        std::vector<unsigned char>().swap(bytes);
    }
    return result;
}

// Several errno values share one code, such as EROFS and EISDIR; any value not listed becomes
// ERROR_INVALID_FUNCTION.
DWORD ErrorFromErrno(int error) {
    switch (error) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case EEXIST: return ERROR_FILE_EXISTS;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case ENOSPC: return ERROR_DISK_FULL;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EBADF: return ERROR_INVALID_HANDLE;
        default: return ERROR_INVALID_FUNCTION;
    }
}

}  // namespace plat

using plat::FileObject;
using plat::HandleAs;
using plat::HandleKind;

DWORD GetLastError(void) { return plat::t_lastError; }
void SetLastError(DWORD code) { plat::t_lastError = code; }

// Internal takes the status and InternalHigh the byte count; GetOverlappedResult reads both back.
// The event, if there is one, is signalled.
static void CompleteOverlapped(LPOVERLAPPED overlapped, DWORD status, DWORD bytes) {
    if (overlapped == nullptr) {
        return;
    }
    overlapped->Internal = status;
    overlapped->InternalHigh = bytes;
    if (overlapped->hEvent != nullptr) {
        SetEvent(overlapped->hEvent);
    }
}

// Share mode, security, attributes and template are ignored. NativePath resolves the path first,
// so its case need not match the disk. The handle is a new FileObject that lives until
// CloseHandle.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD /*shareMode*/, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD creation, DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
    if (path == nullptr || path[0] == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    bool read = (access & GENERIC_READ) != 0;
    bool write = (access & GENERIC_WRITE) != 0;
    int flags = 0;
    // With neither GENERIC_READ nor GENERIC_WRITE set, the file still opens read-only.
    if (read && write) {
        flags |= O_RDWR;
    } else if (write) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    switch (creation) {
        // An existing file then fails with EEXIST, which becomes ERROR_FILE_EXISTS.
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
    std::string native = plat::NativePath(path);
    int fd = plat::OpenRegularFile(native, flags);
    plat::NoteFileUse(native, fd >= 0, write);
    if (fd < 0) {
        SetLastError(plat::ErrorFromErrno(errno));  // EPERM, no regular file: access denied
        return INVALID_HANDLE_VALUE;
    }
    FileObject* file = new FileObject();
    file->fd = fd;
    file->readable = read;
    file->writable = write;
    SetLastError(ERROR_SUCCESS);
    return file;
}

// TRUE with a short count means end of file. An invalid or unreadable handle fails before
// overlapped is touched. A read error reports the bytes read so far, both in bytesRead and in the
// block.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    FileObject* file = HandleAs<FileObject>(handle, HandleKind::File);
    if (file == nullptr) {
        return FALSE;
    }
    if (!file->readable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    char* out = static_cast<char*>(buffer);
    while (done < bytesToRead) {
        ssize_t n = read(file->fd, out + done, bytesToRead - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            SetLastError(plat::ErrorFromErrno(errno));
            if (bytesRead != nullptr) {
                *bytesRead = done;
            }
            CompleteOverlapped(overlapped, GetLastError(), done);
            return FALSE;
        }
        if (n == 0) {
            break;  // end of file: success with fewer bytes
        }
        done += static_cast<DWORD>(n);
    }
    if (bytesRead != nullptr) {
        *bytesRead = done;
    }
    SetLastError(ERROR_SUCCESS);
    CompleteOverlapped(overlapped, ERROR_SUCCESS, done);
    return TRUE;
}

// Short writes loop until the buffer is fully written. On an error the bytes already written are
// reported, and failures of the handle check leave overlapped untouched.
BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped) {
    if (bytesWritten != nullptr) {
        *bytesWritten = 0;
    }
    FileObject* file = HandleAs<FileObject>(handle, HandleKind::File);
    if (file == nullptr) {
        return FALSE;
    }
    if (!file->writable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    const char* in = static_cast<const char*>(buffer);
    while (done < bytesToWrite) {
        ssize_t n = write(file->fd, in + done, bytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            SetLastError(plat::ErrorFromErrno(errno));
            if (bytesWritten != nullptr) {
                *bytesWritten = done;
            }
            CompleteOverlapped(overlapped, GetLastError(), done);
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (bytesWritten != nullptr) {
        *bytesWritten = done;
    }
    SetLastError(ERROR_SUCCESS);
    CompleteOverlapped(overlapped, ERROR_SUCCESS, done);
    return TRUE;
}

// Both pointer setters use this. EINVAL from lseek, as for a position before the start, becomes
// ERROR_NEGATIVE_SEEK.
static bool Seek(FileObject* file, int64_t distance, DWORD method, int64_t* result) {
    int whence = SEEK_SET;
    switch (method) {
        case FILE_BEGIN: whence = SEEK_SET; break;
        case FILE_CURRENT: whence = SEEK_CUR; break;
        case FILE_END: whence = SEEK_END; break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
    }
    off_t at = lseek(file->fd, static_cast<off_t>(distance), whence);
    if (at < 0) {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : plat::ErrorFromErrno(errno));
        return false;
    }
    *result = at;
    SetLastError(ERROR_SUCCESS);
    return true;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
    FileObject* file = HandleAs<FileObject>(handle, HandleKind::File);
    if (file == nullptr) {
        return INVALID_SET_FILE_POINTER;
    }
    int64_t move = distance;  // without a high part the distance is a signed 32-bit value
    if (distanceHigh != nullptr) {
        // With a high part, distance counts only as its unsigned low 32 bits. High 1 with distance
        // 0 gives 4294967296, and high -1 with distance -16 gives -16.
        move = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                    static_cast<uint32_t>(distance));
    }
    int64_t at = 0;
    if (!Seek(file, move, moveMethod, &at)) {
        return INVALID_SET_FILE_POINTER;
    }
    // The new position is split: the high 32 bits go to distanceHigh and the low 32 bits are
    // returned.
    if (distanceHigh != nullptr) {
        *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(at) >> 32);
    }
    return static_cast<DWORD>(at);
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod) {
    FileObject* file = HandleAs<FileObject>(handle, HandleKind::File);
    if (file == nullptr) {
        return FALSE;
    }
    int64_t at = 0;
    if (!Seek(file, distance.QuadPart, moveMethod, &at)) {
        return FALSE;
    }
    if (newPosition != nullptr) {
        newPosition->QuadPart = at;
    }
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size) {
    FileObject* file = HandleAs<FileObject>(handle, HandleKind::File);
    if (file == nullptr) {
        return FALSE;
    }
    struct stat st;
    if (fstat(file->fd, &st) != 0) {
        SetLastError(plat::ErrorFromErrno(errno));
        return FALSE;
    }
    size->QuadPart = st.st_size;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// A size of 5368709120 returns 1073741824 with sizeHigh set to 1.
DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size)) {
        return INVALID_FILE_SIZE;
    }
    if (sizeHigh != nullptr) {
        *sizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
    }
    return static_cast<DWORD>(size.QuadPart);
}

BOOL FlushFileBuffers(HANDLE handle) {
    FileObject* file = HandleAs<FileObject>(handle, HandleKind::File);
    if (file == nullptr) {
        return FALSE;
    }
    return fsync(file->fd) == 0 ? TRUE : FALSE;
}

// Every operation here has finished before it returns, so wait is ignored. The last error becomes
// the stored status, and the call gives TRUE only for ERROR_SUCCESS.
BOOL GetOverlappedResult(HANDLE /*file*/, LPOVERLAPPED overlapped, LPDWORD bytes, BOOL /*wait*/) {
    if (overlapped == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (bytes != nullptr) {
        *bytes = static_cast<DWORD>(overlapped->InternalHigh);
    }
    SetLastError(static_cast<DWORD>(overlapped->Internal));
    return overlapped->Internal == ERROR_SUCCESS ? TRUE : FALSE;
}

// Without the kind check that HandleAs makes, the handle must be a live kernel object. A File
// closes its descriptor, and an Event is simply deleted through the virtual destructor.
BOOL CloseHandle(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    plat::KernelObject* object = static_cast<plat::KernelObject*>(handle);
    if (object->kind == HandleKind::Find) {
        SetLastError(ERROR_INVALID_HANDLE);  // searches end with FindClose
        return FALSE;
    }
    if (object->kind == HandleKind::File) {
        close(static_cast<FileObject*>(object)->fd);
    }
    delete object;
    return TRUE;
}

// stat follows links, so a link reports its target. READONLY is added when the owner write bit is
// clear, as with mode 0444.
DWORD GetFileAttributesA(LPCSTR path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    const std::string native = plat::NativePath(path);
    const bool there = stat(native.c_str(), &st) == 0;
    plat::NoteFileUse(native, there, false);
    if (!there) {
        SetLastError(plat::ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if ((st.st_mode & S_IWUSR) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    return attributes;
}

BOOL DeleteFileA(LPCSTR path) {
    if (path == nullptr || unlink(plat::NativePath(path).c_str()) != 0) {
        SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER : plat::ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// Any flag bit other than these two is refused before a path is resolved.
BOOL MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags) {
    if (existingPath == nullptr || newPath == nullptr || newPath[0] == '\0' ||
        (flags & ~DWORD(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string from = plat::NativePath(existingPath);
    std::string to = plat::NativePath(newPath);  // an existing target is found whatever its case
    struct stat st;
    // A name that differs only in case resolves to the file itself: renaming it to itself is no
    // replacement. The check before rename leaves a window, as a single-threaded game can afford.
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 && from != to && lstat(to.c_str(), &st) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // This holds even when MOVEFILE_REPLACE_EXISTING is set.
    if (lstat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);  // a directory is never replaced
        return FALSE;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        SetLastError(plat::ErrorFromErrno(errno));
        return FALSE;
    }
    // Syncing the parent directory makes the new entry lasting. "a/b" gives "a", "/b" gives "/"
    // and "b" gives "."; if the directory cannot be opened, the rename still succeeds.
    if ((flags & MOVEFILE_WRITE_THROUGH) != 0) {
        size_t slash = to.rfind('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
        int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// EEXIST becomes ERROR_ALREADY_EXISTS here instead of ErrorFromErrno's ERROR_FILE_EXISTS.
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES /*security*/) {
    if (path == nullptr || mkdir(plat::NativePath(path).c_str(), 0755) != 0) {
        SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER
                     : errno == EEXIST ? ERROR_ALREADY_EXISTS : plat::ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
    if (path == nullptr || rmdir(plat::NativePath(path).c_str()) != 0) {
        SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER : plat::ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// For "/home/x", a buffer of 8 receives 8 bytes and 7 is returned; a buffer of 7 receives nothing
// and 8 is returned. The separators are '/'.
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    char path[PATH_MAX];
    if (getcwd(path, sizeof path) == nullptr) {
        // A folder whose path is longer than the system's paths may be is refused as too long.
        SetLastError(errno == ERANGE ? ERROR_FILENAME_EXCED_RANGE : plat::ErrorFromErrno(errno));
        return 0;
    }
    DWORD length = static_cast<DWORD>(strlen(path));
    if (buffer == nullptr || bufferLength < length + 1) {
        return length + 1;  // the size needed, terminator included
    }
    memcpy(buffer, path, length + 1);
    return length;
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    if (path == nullptr || chdir(plat::NativePath(path).c_str()) != 0) {
        SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER : plat::ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// No drive letters exist, so the mask is empty.
DWORD GetLogicalDrives(void) { return 0; }

// Any root that resolves to an existing directory counts as a fixed drive.
UINT GetDriveTypeA(LPCSTR rootPath) {
    if (rootPath == nullptr) {
        return DRIVE_NO_ROOT_DIR;
    }
    struct stat st;
    return stat(plat::NativePath(rootPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? DRIVE_FIXED
                                                                                    : DRIVE_NO_ROOT_DIR;
}

BOOL GetDiskFreeSpaceA(LPCSTR rootPath, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD freeClusters, LPDWORD totalClusters) {
    struct statvfs vfs;
    if (rootPath == nullptr || statvfs(plat::NativePath(rootPath).c_str(), &vfs) != 0) {
        SetLastError(rootPath == nullptr ? ERROR_INVALID_PARAMETER : plat::ErrorFromErrno(errno));
        return FALSE;
    }
    // Report 512-byte sectors grouped into the file system's blocks.
    DWORD sector = 512;
    // An f_frsize of 4096 gives 8 sectors per cluster; a size under 512 gives 1.
    DWORD perCluster = vfs.f_frsize >= sector ? static_cast<DWORD>(vfs.f_frsize / sector) : 1;
    if (sectorsPerCluster != nullptr) *sectorsPerCluster = perCluster;
    if (bytesPerSector != nullptr) *bytesPerSector = sector;
    // f_bavail counts the blocks open to unprivileged users; both counts stop at 0xFFFFFFFF.
    if (freeClusters != nullptr) *freeClusters = static_cast<DWORD>(vfs.f_bavail > 0xFFFFFFFFu ? 0xFFFFFFFFu : vfs.f_bavail);
    if (totalClusters != nullptr) *totalClusters = static_cast<DWORD>(vfs.f_blocks > 0xFFFFFFFFu ? 0xFFFFFFFFu : vfs.f_blocks);
    return TRUE;
}

void OutputDebugStringA(LPCSTR text) {
    if (text != nullptr) {
        fputs(text, stderr);
    }
}

HMODULE GetModuleHandleA(LPCSTR name) {
    // Only the program itself is a module here.
    static char self;
    // A null name yields the same non-null address on every call; any name yields null.
    return name == nullptr ? reinterpret_cast<HMODULE>(&self) : nullptr;
}
