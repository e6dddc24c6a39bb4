// Base types and macros of the Windows-shaped API (LP64: LONG and DWORD stay 32-bit).
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

// BOOL is a 32-bit signed int, so it can carry values other than TRUE and FALSE; test it against
// zero rather than comparing it with TRUE.
typedef int32_t   BOOL;
typedef uint8_t   BYTE;
typedef uint16_t  WORD;
typedef uint32_t  DWORD;
typedef uint32_t  UINT;
typedef int32_t   INT;
typedef int32_t   LONG;
typedef uint32_t  ULONG;
typedef int64_t   LONGLONG;
typedef uint64_t  ULONGLONG;
typedef char      CHAR;
typedef float     FLOAT;
typedef void      VOID;
typedef void*     LPVOID;
typedef const void* LPCVOID;
typedef char*     LPSTR;
typedef const char* LPCSTR;
typedef DWORD*    LPDWORD;
typedef LONG*     PLONG;
typedef BOOL*     LPBOOL;
// The pointer-sized integers are 64-bit on LP64, while LONG, DWORD and UINT stay 32-bit. A pointer
// or handle must travel in these types and never in DWORD or LONG.
typedef intptr_t  INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t  LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t  LPARAM;
typedef intptr_t  LRESULT;
typedef LONG      HRESULT;

// HANDLE is untyped, but each other handle points to its own incomplete struct, so passing an HWND
// where an HDC is expected fails to compile. HMODULE shares HINSTANCE's type, and HCURSOR shares
// HICON's.
typedef void* HANDLE;
struct HWND__;      typedef HWND__*      HWND;
struct HINSTANCE__; typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HICON__;     typedef HICON__*     HICON;
typedef HICON HCURSOR;
struct HBRUSH__;    typedef HBRUSH__*    HBRUSH;
struct HMENU__;     typedef HMENU__*     HMENU;
struct HDROP__;     typedef HDROP__*     HDROP;
struct HDC__;       typedef HDC__*       HDC;

#ifndef TRUE
#define TRUE  1
#define FALSE 0
#endif

#define MAX_PATH 260

// Each macro widens to DWORD_PTR, then shifts and masks, so only bits 0-31 are ever read. For
// 0x12345678, LOWORD gives 0x5678, HIWORD gives 0x1234 and LOBYTE gives 0x78.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
// Each half is cut to 16 bits before they are joined: MAKELONG(0x5678, 0x1234) gives 0x12345678,
// and MAKELONG(0x15678, 0x1234) gives the same.
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
// The cast through short sign-extends: a low word of 0xFFFF yields x = -1, so positions left of or
// above the client origin come out negative.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

// Only the sign decides, so S_FALSE (1) counts as success. The 0x8... codes become negative when
// converted to the 32-bit LONG, so they count as failure.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr)    (((HRESULT)(hr)) < 0)
#define S_OK    ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL  ((HRESULT)0x80004005L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG  ((HRESULT)0x80070057L)
#define E_NOTIMPL     ((HRESULT)0x80004001L)

// Only QuadPart is offered; there are no LowPart and HighPart views.
typedef struct _LARGE_INTEGER {
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef struct tagPOINT { LONG x; LONG y; } POINT, *LPPOINT;
typedef struct tagRECT { LONG left; LONG top; LONG right; LONG bottom; } RECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct _FILETIME { DWORD dwLowDateTime; DWORD dwHighDateTime; } FILETIME;
