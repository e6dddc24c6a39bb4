// Critical sections (recursive mutexes) and events for OVERLAPPED blocks.
#include <windows.h>

#include <mutex>

#include "kernel/Handles.h"

// Critical sections are backed by a heap-allocated std::recursive_mutex kept in the section's impl
// field, so a thread that already holds one can enter it again. InitializeCriticalSection must run
// before any Enter or Leave, and DeleteCriticalSection frees the mutex and nulls the pointer.
// Events are plat::EventObject handles. SetEvent and ResetEvent only flip their signalled flag,
// after checking that the handle is of the Event kind, and return FALSE for any other handle.
void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    section->impl = new std::recursive_mutex();
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    static_cast<std::recursive_mutex*>(section->impl)->lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    static_cast<std::recursive_mutex*>(section->impl)->unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    delete static_cast<std::recursive_mutex*>(section->impl);
    section->impl = nullptr;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES /*security*/, BOOL manualReset, BOOL initialState, LPCSTR /*name*/) {
    plat::EventObject* event = new plat::EventObject();
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    return event;
}

BOOL SetEvent(HANDLE handle) {
    plat::EventObject* event = plat::HandleAs<plat::EventObject>(handle, plat::HandleKind::Event);
    if (event == nullptr) {
        return FALSE;
    }
    event->signalled = true;
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    plat::EventObject* event = plat::HandleAs<plat::EventObject>(handle, plat::HandleKind::Event);
    if (event == nullptr) {
        return FALSE;
    }
    event->signalled = false;
    return TRUE;
}
