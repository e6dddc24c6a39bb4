// Kernel services: files, directories, the current directory, errors, critical sections,
// the debugger output, processor features and the performance counter.
// Paths may use '\' or '/'; each component is matched without regard to case.
#pragma once
#include "base.h"

// --- errors
#define ERROR_SUCCESS             0
#define ERROR_INVALID_FUNCTION    1
#define ERROR_FILE_NOT_FOUND      2
#define ERROR_PATH_NOT_FOUND      3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED       5
#define ERROR_INVALID_HANDLE      6
#define ERROR_NOT_ENOUGH_MEMORY   8
#define ERROR_NOT_SAME_DEVICE     17
#define ERROR_NO_MORE_FILES       18
#define ERROR_WRITE_FAULT         29
#define ERROR_READ_FAULT          30
#define ERROR_HANDLE_EOF          38
#define ERROR_FILE_EXISTS         80
#define ERROR_INVALID_PARAMETER   87
#define ERROR_DISK_FULL           112
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_NEGATIVE_SEEK       131
#define ERROR_ALREADY_EXISTS      183
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_IO_PENDING          997

DWORD GetLastError(void);
void  SetLastError(DWORD code);

// --- handles and files
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define INVALID_FILE_SIZE        ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_ATTRIBUTES  ((DWORD)-1)

#define GENERIC_READ    0x80000000u
#define GENERIC_WRITE   0x40000000u

#define FILE_SHARE_READ   0x00000001
#define FILE_SHARE_WRITE  0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW        1
#define CREATE_ALWAYS     2
#define OPEN_EXISTING     3
#define OPEN_ALWAYS       4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY  0x00000001
#define FILE_ATTRIBUTE_HIDDEN    0x00000002
#define FILE_ATTRIBUTE_SYSTEM    0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE   0x00000020
#define FILE_ATTRIBUTE_NORMAL    0x00000080
#define FILE_FLAG_OVERLAPPED     0x40000000

#define FILE_BEGIN   0
#define FILE_CURRENT 1
#define FILE_END     2

typedef struct _SECURITY_ATTRIBUTES {
    DWORD  nLength;
    LPVOID lpSecurityDescriptor;
    BOOL   bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Files are always read and written synchronously here; an OVERLAPPED block is accepted and
// completed at once (its event is signalled and Internal/InternalHigh hold status and bytes).
typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD     Offset;
    DWORD     OffsetHigh;
    HANDLE    hEvent;
} OVERLAPPED, *LPOVERLAPPED;

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creation, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL   ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
BOOL   WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped);
DWORD  SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
BOOL   SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod);
DWORD  GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL   GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
BOOL   FlushFileBuffers(HANDLE file);
BOOL   GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytes, BOOL wait);
BOOL   CloseHandle(HANDLE object);
DWORD  GetFileAttributesA(LPCSTR path);
BOOL   DeleteFileA(LPCSTR path);

// Renames a file, atomically where both names are on one file system; never copies. Without
// MOVEFILE_REPLACE_EXISTING an existing target fails with ERROR_ALREADY_EXISTS;
// MOVEFILE_WRITE_THROUGH also flushes the directory, so the new name survives a power cut.
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_WRITE_THROUGH    0x00000008
BOOL   MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags);
BOOL   CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
BOOL   RemoveDirectoryA(LPCSTR path);

// Events (for OVERLAPPED blocks): manual or automatic reset, never waited on across threads.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL   SetEvent(HANDLE event);
BOOL   ResetEvent(HANDLE event);

// --- current directory, drives, volumes
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
BOOL  SetCurrentDirectoryA(LPCSTR path);
DWORD GetLogicalDrives(void);  // no drive letters here: always 0

#define DRIVE_UNKNOWN     0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE   2
#define DRIVE_FIXED       3
UINT GetDriveTypeA(LPCSTR rootPath);
BOOL GetDiskFreeSpaceA(LPCSTR rootPath, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD freeClusters, LPDWORD totalClusters);

// --- directory listings: sorted as the data's original file system listed them
typedef struct _WIN32_FIND_DATAA {
    DWORD    dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD    nFileSizeHigh;
    DWORD    nFileSizeLow;
    DWORD    dwReserved0;
    DWORD    dwReserved1;
    CHAR     cFileName[MAX_PATH];
    CHAR     cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL   FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL   FindClose(HANDLE find);

// --- critical sections (recursive, as on Windows)
typedef struct _CRITICAL_SECTION {
    void* impl;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// --- debugger output (standard error here)
void OutputDebugStringA(LPCSTR text);

// --- time
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD GetTickCount(void);
void  Sleep(DWORD milliseconds);

// --- processor features
#define PF_MMX_INSTRUCTIONS_AVAILABLE     3
#define PF_XMMI_INSTRUCTIONS_AVAILABLE    6
#define PF_3DNOW_INSTRUCTIONS_AVAILABLE   7
#define PF_XMMI64_INSTRUCTIONS_AVAILABLE 10
BOOL IsProcessorFeaturePresent(DWORD feature);

// --- modules
HMODULE GetModuleHandleA(LPCSTR name);
