// Kernel objects behind HANDLE values: files, directory searches and events.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace plat {

enum class HandleKind { File, Find, Event };

struct KernelObject {
    explicit KernelObject(HandleKind k) : kind(k) {}
    virtual ~KernelObject() = default;
    HandleKind kind;
};

struct FileObject : KernelObject {
    FileObject() : KernelObject(HandleKind::File) {}
    int  fd = -1;
    bool readable = false;
    bool writable = false;
};

struct FindObject : KernelObject {
    FindObject() : KernelObject(HandleKind::Find) {}
    std::vector<WIN32_FIND_DATAA> entries;  // sorted in listing order
    size_t next = 0;
};

struct EventObject : KernelObject {
    EventObject() : KernelObject(HandleKind::Event) {}
    bool manualReset = false;
    bool signalled = false;
};

// The object behind a handle if it is of that kind, else null (with ERROR_INVALID_HANDLE set).
template <class T>
T* HandleAs(HANDLE handle, HandleKind kind) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    KernelObject* object = static_cast<KernelObject*>(handle);
    if (object->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<T*>(object);
}

// errno -> the Windows error code a caller of the kernel API expects.
DWORD ErrorFromErrno(int error);

}  // namespace plat
