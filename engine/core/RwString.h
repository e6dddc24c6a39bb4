// Engine strings (through the instance's string-function table) and the growable array.
#pragma once

#include <cstdarg>

#include "engine/core/RwTypes.h"

// Slots for the engine's string routines, filled by RwStringFunctionsInstall. The strrchr, strchr,
// stricmp, upper and lower slots point at this module's own functions; the rest point at C library
// calls.
struct RwStringFunctions {
    int (*vecSprintf)(RwChar* buffer, const RwChar* format, ...);
    int (*vecVsprintf)(RwChar* buffer, const RwChar* format, va_list args);
    RwChar* (*vecStrcpy)(RwChar* dst, const RwChar* src);
    RwChar* (*vecStrncpy)(RwChar* dst, const RwChar* src, size_t n);
    RwChar* (*vecStrcat)(RwChar* dst, const RwChar* src);
    RwChar* (*vecStrncat)(RwChar* dst, const RwChar* src, size_t n);
    RwChar* (*vecStrrchr)(const RwChar* string, int findThis);
    RwChar* (*vecStrchr)(const RwChar* string, int findThis);
    RwChar* (*vecStrstr)(const RwChar* string, const RwChar* findThis);
    int (*vecStrcmp)(const RwChar* a, const RwChar* b);
    int (*vecStrncmp)(const RwChar* a, const RwChar* b, size_t n);
    // Ignores case for ASCII letters only; a null operand compares equal.
    int (*vecStricmp)(const RwChar* a, const RwChar* b);
    size_t (*vecStrlen)(const RwChar* string);
    RwChar* (*vecStrUpr)(RwChar* string);
    RwChar* (*vecStrLwr)(RwChar* string);
    RwChar* (*vecStrtok)(RwChar* string, const RwChar* delimiters);
    int (*vecSscanf)(const RwChar* buffer, const RwChar* format, ...);
};

RwBool RwStringFunctionsInstall(void);

int RwStringCompareNoCase(const RwChar* a, const RwChar* b);
RwChar* RwStringToUpper(RwChar* string);
RwChar* RwStringToLower(RwChar* string);
RwChar* RwStringFindChar(const RwChar* string, int findThis);
RwChar* RwStringFindLastChar(const RwChar* string, int findThis);

// A block with room for capacity entries of entrySize bytes each, of which the first count are in
// use.
struct RwGrowableArray {
    RwUInt8* data;
    RwInt32 count;
    RwInt32 capacity;
    RwUInt32 entrySize;
};

// Starts with room for 20 entries. Returns null with E_RW_NOMEM if either allocation fails.
RwGrowableArray* RwGrowableArrayCreate(RwUInt32 entrySize, RwUInt32 hint);
void* RwGrowableArrayAppend(RwGrowableArray* array, RwUInt32 hint);
void* RwGrowableArrayAppendN(RwGrowableArray* array, RwInt32 n, RwUInt32 hint);
// Unchecked: index must be below the count.
void* RwGrowableArrayGetEntry(RwGrowableArray* array, RwInt32 index);
RwInt32 RwGrowableArrayGetCount(const RwGrowableArray* array);
// Null while count is zero.
void* RwGrowableArrayGetData(RwGrowableArray* array);
void RwGrowableArrayEmpty(RwGrowableArray* array);
RwBool RwGrowableArrayDestroy(RwGrowableArray* array);
// Frees the array and passes its block to the caller, or returns null when the array is empty.
void* RwGrowableArrayTakeData(RwGrowableArray* array);
