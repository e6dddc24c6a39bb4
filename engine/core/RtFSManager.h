// The file-system manager: stdio-like file functions over a registry of named file systems,
// each with a root and a fixed table of file slots. A path that begins with a root ("C:")
// goes to that file system; any other path to the default one.
#pragma once

#include "engine/core/RwTypes.h"

struct RtFileSystem;
struct RtFile;

enum RtFileStatus : RwUInt32 {
    RTFILE_STATUS_FREE = 1,
    RTFILE_STATUS_READY = 2,
    RTFILE_STATUS_BUSY = 3,
    RTFILE_STATUS_ERROR = 4,
    RTFILE_STATUS_OPENING = 5,
};

// Open-mode bits built from a mode text ("rb", "wb", "ab", ...).
constexpr RwUInt32 RTFILE_MODE_READ = 1;
constexpr RwUInt32 RTFILE_MODE_WRITE = 2;
constexpr RwUInt32 RTFILE_MODE_CREATE = 4;
constexpr RwUInt32 RTFILE_MODE_APPEND = 8;
constexpr RwUInt32 RTFILE_MODE_ASYNC = 0x10000;

// Set-position modes of a file system.
enum : RwUInt32 { RTFILE_POS_BEGIN = 1, RTFILE_POS_CURRENT = 2, RTFILE_POS_END = 3 };

// Answers of file-system operations and codes of the last error word.
enum RtFSError : RwUInt32 {
    RTFS_ERROR_NOERROR = 1,
    RTFS_ERROR_NOROOM = 2,       // the manager takes no more file systems
    RTFS_ERROR_OPENFAILED = 3,   // the native open failed
    RTFS_ERROR_PATHTOOLONG = 5,  // also the code of a full manager
    RTFS_ERROR_NAMEUSED = 6,
    RTFS_ERROR_ROOTUSED = 7,
    RTFS_ERROR_NOFREESLOT = 8,
    RTFS_ERROR_NOMEMORY = 9,
    RTFS_ERROR_BADNAME = 10,     // empty, or longer than 7 characters
};

typedef void (*RtFileCallback)(RtFile* file, void* userData);

struct RtFile {
    RwUInt64 size;
    RwUInt64 position;
    RwUInt32 reserved[2];
    RwUInt32 isAsync;
    RwUInt32 openState;
    RwUInt32 status;
    RwUInt32 eof;
    RwUInt32 currentOperation;
    RwUInt32 bytesTransferred;
    RtFileCallback callback;
    void* userData;
    RtFileSystem* fileSystem;
    void* handle;  // the native file handle
};

typedef RtFile* (*RtFSGetFileFn)(RtFileSystem* fs, RwUInt32 index);
typedef void (*RtFSCloseFn)(RtFileSystem* fs);
typedef RwUInt32 (*RtFSFileOpenFn)(RtFileSystem* fs, RtFile* file, const RwChar* path, RwUInt32 mode);
typedef void (*RtFSFileCloseFn)(RtFile* file);
typedef RwUInt32 (*RtFSFileReadFn)(RtFile* file, void* buffer, RwUInt32 bytes);
typedef RwUInt32 (*RtFSFileWriteFn)(RtFile* file, const void* buffer, RwUInt32 bytes);
// The new position, or -1 when the position could not be set (the file's position stays).
typedef RwInt64 (*RtFSFileSetPositionFn)(RtFile* file, RwInt32 offset, RwUInt32 mode);
typedef RwUInt32 (*RtFSFileSyncFn)(RtFile* file, RwBool block);
typedef RwBool (*RtFSFileAbortFn)(RtFile* file);
typedef RwBool (*RtFSFileIsEOFFn)(RtFile* file);
typedef RwUInt32 (*RtFSFileGetStatusFn)(RtFile* file);
typedef RwBool (*RtFSFileExistsFn)(RtFileSystem* fs, const RwChar* path);
typedef void (*RtFSNotifyFn)(const RwChar* name);

struct RtFileSystemOps {
    RtFSGetFileFn getFile;
    RtFSCloseFn close;
    RtFSFileOpenFn open;
    RtFSFileCloseFn fileClose;
    RtFSFileReadFn read;
    RtFSFileWriteFn write;
    RtFSFileSetPositionFn setPosition;
    RtFSFileSyncFn sync;
    RtFSFileAbortFn abort;
    RtFSFileIsEOFFn isEOF;
    RtFSFileGetStatusFn getStatus;
    RtFSFileExistsFn exists;
};

enum { RTFS_MAX_NAME_LENGTH = 8 };

struct RtFileSystem {
    RtFileSystem* next;
    RwUInt32 maxNbOpenFiles;
    RwUInt32 status;  // 2 after initialisation
    RwChar* deviceName;  // the root, an owned copy
    RwUInt32 isAsync;
    RtFileSystemOps ops;
    RtFSNotifyFn registerHook;
    RtFSNotifyFn unregisterHook;
    RwChar name[RTFS_MAX_NAME_LENGTH];
    RwUInt32 sectorSize;
    RtFile* files;  // owned slot array
};

typedef void (*RtFSErrorCallback)(RwUInt32 code);

struct RtFSManager {
    RtFileSystem* first;  // newest first
    RwInt32 maxNbFS;      // below 1: no limit
    RwUInt32 numFS;
    RwUInt32 isOpen;
    RwUInt32 lastError;
    RtFSErrorCallback errorCallback;
    RtFileSystem* defaultFS;
};

RwBool RtFSManagerOpen(RwInt32 maxNbFS);
void RtFSManagerClose(void);
RwBool RtFSManagerHasRoom(void);
RwBool RtFSManagerRegister(RtFileSystem* fs);
RtFileSystem* RtFSManagerFindFileSystem(const RwChar* name);
RwBool RtFSManagerIsNameUsed(const RwChar* name);
RtFileSystem* RtFSManagerFindByRoot(const RwChar* root);
void RtFSManagerSetDefaultFileSystem(RtFileSystem* fs);
RtFileSystem* RtFSManagerGetDefaultFileSystem(void);
RtFSManager* RtFSManagerGet(void);
void RtFSManagerSetLastError(RwUInt32 code);

RtFile* RtFileSystemOpenFile(RtFileSystem* fs, const RwChar* path, RwUInt32 mode);
RwUInt32 RtFileSystemInit(RtFileSystem* fs, RwUInt32 maxNbOpenFiles, const RwChar* name, const RwChar* root);
void RtFileSystemNotify(RtFileSystem* fs, RwUInt32 what);

RwUInt32 RtFSModeFromText(const RwChar* mode);
RtFile* RtFSFileOpen(const RwChar* path, const RwChar* mode);
RwInt32 RtFSFileClose(RtFile* file);
RwUInt32 RtFSFileRead(void* buffer, RwUInt32 size, RwUInt32 count, RtFile* file);
RwUInt32 RtFSFileWrite(const void* buffer, RwUInt32 size, RwUInt32 count, RtFile* file);
// 0 on success; -1 for an unknown whence or when the file system could not move.
RwInt32 RtFSFileSeek(RtFile* file, RwInt32 offset, RwInt32 whence);
RwChar* RtFSFileGets(RwChar* buffer, RwInt32 n, RtFile* file);
RwBool RtFSFileEof(RtFile* file);
RwInt32 RtFSFileTell(RtFile* file);
RwBool RtFSFileExists(const RwChar* path);

const RwChar* RtFSStripPrefix(const RwChar* path);
RwChar* RtFSBuildNativePath(RwChar* out, RwUInt32 bufferSize, const RwChar* root, const RwChar* path,
                            RwChar separator);
