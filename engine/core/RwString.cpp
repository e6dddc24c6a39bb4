/*
 * Installs the engine instance's table of string routines, mostly thin wrappers over the C library
 * plus the ASCII-only case folding and character search written here, and implements a growable
 * array of fixed-size entries. The array keeps a byte block, an entry count and a capacity in
 * entries. Appends grow the block by a quarter of its capacity through GrowTo and hand back the
 * address of the new slot, which the caller fills. Destroy and TakeData both free the array
 * header, so no other array call may follow either of them.
 */
#include "engine/core/RwString.h"

#include <cstdio>
#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"

namespace {

// Room allocated by RwGrowableArrayCreate before any append; the first growth takes it from 20 to
// 25 entries.
enum { kGrowableArrayInitialCapacity = 20 };

// The standard library's overloads differ by constness; the table wants one signature.
RwChar* FindSubstring(const RwChar* string, const RwChar* findThis) {
    return const_cast<RwChar*>(std::strstr(string, findThis));
}

int Strcmp(const RwChar* a, const RwChar* b) { return std::strcmp(a, b); }
int Strncmp(const RwChar* a, const RwChar* b, size_t n) { return std::strncmp(a, b, n); }
size_t Strlen(const RwChar* s) { return std::strlen(s); }
RwChar* Strcpy(RwChar* d, const RwChar* s) { return std::strcpy(d, s); }
RwChar* Strncpy(RwChar* d, const RwChar* s, size_t n) { return std::strncpy(d, s, n); }
RwChar* Strcat(RwChar* d, const RwChar* s) { return std::strcat(d, s); }
RwChar* Strncat(RwChar* d, const RwChar* s, size_t n) { return std::strncat(d, s, n); }
RwChar* Strtok(RwChar* s, const RwChar* delimiters) { return std::strtok(s, delimiters); }

// Reallocates to `capacity` entries with the resizable hint. The array's fields change only on
// success; on failure E_RW_NOMEM is recorded and the data pointer, count and capacity stay as they
// were.
RwBool GrowTo(RwGrowableArray* array, RwInt32 capacity, RwUInt32 hint) {
    void* grown = RwRealloc(array->data, static_cast<size_t>(capacity) * array->entrySize,
                            hint | rwMEMHINTFLAG_RESIZABLE);
    if (grown == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return FALSE;
    }
    array->data = static_cast<RwUInt8*>(grown);
    array->capacity = capacity;
    return TRUE;
}

}  // namespace

// Needs a live engine instance, since it writes into its stringFuncs; it fills every slot and
// always reports success.
RwBool RwStringFunctionsInstall(void) {
    RwStringFunctions& f = RwEngineInstance->stringFuncs;
    f.vecSprintf = std::sprintf;
    f.vecVsprintf = std::vsprintf;
    f.vecStrcpy = Strcpy;
    f.vecStrncpy = Strncpy;
    f.vecStrcat = Strcat;
    f.vecStrncat = Strncat;
    f.vecStrrchr = RwStringFindLastChar;
    f.vecStrchr = RwStringFindChar;
    f.vecStrstr = FindSubstring;
    f.vecStrcmp = Strcmp;
    f.vecStrncmp = Strncmp;
    f.vecStricmp = RwStringCompareNoCase;
    f.vecStrlen = Strlen;
    f.vecStrUpr = RwStringToUpper;
    f.vecStrLwr = RwStringToLower;
    f.vecStrtok = Strtok;
    f.vecSscanf = std::sscanf;
    return TRUE;
}

// Only A to Z are folded, so bytes outside ASCII compare exactly.
static int FoldLower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// A null operand makes the strings compare equal. Otherwise bytes are compared as unsigned after
// folding, and the first difference or a shared terminator ends the walk: "abc" against "ABD"
// gives 'c' minus 'd', which is -1.
int RwStringCompareNoCase(const RwChar* a, const RwChar* b) {
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    for (;; ++a, ++b) {
        int ca = FoldLower(static_cast<unsigned char>(*a));
        int cb = FoldLower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) {
            return ca - cb;
        }
    }
}

RwChar* RwStringToUpper(RwChar* string) {
    // A null string is returned untouched, with nothing changed.
    for (RwChar* c = string; c != nullptr && *c != '\0'; ++c) {
        if (*c >= 'a' && *c <= 'z') {
            *c = static_cast<RwChar>(*c - 'a' + 'A');
        }
    }
    return string;
}

RwChar* RwStringToLower(RwChar* string) {
    for (RwChar* c = string; c != nullptr && *c != '\0'; ++c) {
        *c = static_cast<RwChar>(FoldLower(*c));
    }
    return string;
}

RwChar* RwStringFindChar(const RwChar* string, int findThis) {
    RwChar wanted = static_cast<RwChar>(findThis);
    // Equality is tested before the terminator check, so searching for '\0' returns the
    // terminator's address rather than null.
    for (const RwChar* c = string;; ++c) {
        if (*c == wanted) {
            return const_cast<RwChar*>(c);
        }
        if (*c == '\0') {
            return nullptr;
        }
    }
}

RwChar* RwStringFindLastChar(const RwChar* string, int findThis) {
    RwChar wanted = static_cast<RwChar>(findThis);
    const RwChar* found = nullptr;
    // Walks to the terminator and keeps the last match seen; searching for '\0' likewise yields
    // the terminator's address.
    for (const RwChar* c = string;; ++c) {
        if (*c == wanted) {
            found = c;
        }
        if (*c == '\0') {
            return const_cast<RwChar*>(found);
        }
    }
}

RwGrowableArray* RwGrowableArrayCreate(RwUInt32 entrySize, RwUInt32 hint) {
    RwGrowableArray* array = static_cast<RwGrowableArray*>(RwMalloc(sizeof(RwGrowableArray), rwMEMHINTDUR_EVENT));
    if (array == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    array->data = static_cast<RwUInt8*>(
        RwMalloc(static_cast<size_t>(kGrowableArrayInitialCapacity) * entrySize, hint | rwMEMHINTFLAG_RESIZABLE));
    if (array->data == nullptr) {
        RwFree(array);
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    array->count = 0;
    array->capacity = kGrowableArrayInitialCapacity;
    array->entrySize = entrySize;
    return array;
}

void* RwGrowableArrayAppend(RwGrowableArray* array, RwUInt32 hint) {
    // Grows only when the array is full: at 20 of 20 entries the block becomes 25 entries. If
    // growth fails, count is unchanged and null is returned.
    if (array->count >= array->capacity && !GrowTo(array, array->capacity + array->capacity / 4, hint)) {
        return nullptr;
    }
    return array->data + static_cast<size_t>(array->count++) * array->entrySize;
}

void* RwGrowableArrayAppendN(RwGrowableArray* array, RwInt32 n, RwUInt32 hint) {
    // Grows when the n new entries would reach or pass capacity, to capacity plus a quarter plus
    // n: count 10, n 10 and capacity 20 give 35 entries. The returned pointer addresses the first
    // of the n slots.
    if (array->count + n >= array->capacity && !GrowTo(array, array->capacity + array->capacity / 4 + n, hint)) {
        return nullptr;
    }
    void* first = array->data + static_cast<size_t>(array->count) * array->entrySize;
    array->count += n;
    return first;
}

void* RwGrowableArrayGetEntry(RwGrowableArray* array, RwInt32 index) {
    // No bounds check. The address stays valid only until an append grows, and so may move, the
    // block.
    return array->data + static_cast<size_t>(index) * array->entrySize;
}

RwInt32 RwGrowableArrayGetCount(const RwGrowableArray* array) { return array->count; }

// Null for an empty array, even though a block is still allocated.
void* RwGrowableArrayGetData(RwGrowableArray* array) { return array->count == 0 ? nullptr : array->data; }

// Keeps the block and capacity, so later appends reuse them.
void RwGrowableArrayEmpty(RwGrowableArray* array) { array->count = 0; }

RwBool RwGrowableArrayDestroy(RwGrowableArray* array) {
    RwFree(array->data);
    RwFree(array);
    return TRUE;
}

// Gives the block to the caller, who must free it, and frees the array header. An empty array's
// block is freed instead, and null is returned.
void* RwGrowableArrayTakeData(RwGrowableArray* array) {
    void* data = array->data;
    if (array->count == 0) {
        RwFree(data);
        data = nullptr;
    }
    RwFree(array);
    return data;
}
