/*
 * Keeps user-data lists (named int, real or string arrays) in an extension block on seven object
 * kinds, and carries them through construction, copy, destruction and streaming.
 * RpUserDataPluginAttach registers one block per kind and keeps its offset in s_offsets; ListAt
 * turns an object and an offset into its list, and every callback works through it. Read parses
 * the sub-chunk through Reader, which charges each field against the bytes left before anything is
 * allocated, while Size and Write skip the same arrays so the reported length matches what is
 * written. All memory comes zero-filled from Zeroed, so RpUserDataListClear can free a partly
 * built list.
 */
#include "engine/world/RpUserData.h"

#include <algorithm>
#include <cstring>

#include "engine/core/RwCamera.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexture.h"
#include "engine/core/RwTextureStream.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMaterial.h"
#include "engine/world/RpWorld.h"

namespace {

// Memory hint passed with every allocation this file makes.
constexpr RwUInt32 kHint = rwMEMHINTDUR_EVENT | rwID_USERDATAPLUGIN;

// Block offset per RpUserDataHolder, indexed in that enumeration's order; -1 until
// RpUserDataPluginAttach registers the kind, and while it is -1 RpUserDataGetList returns null.
RwInt32 s_offsets[rpUSERDATANUMHOLDERS] = {-1, -1, -1, -1, -1, -1, -1};
RwInt32 s_opens = 0;

// Byte arithmetic from the object's start to its extension block; constness is dropped so the
// const callbacks (Size, Write) can share it.
RpUserDataList* ListAt(const void* object, RwInt32 offset) {
    return reinterpret_cast<RpUserDataList*>(const_cast<RwUInt8*>(static_cast<const RwUInt8*>(object)) + offset);
}

// The engine entry is registered with size 0, so these hooks keep no block and only move the
// running count in s_opens.
void* Open(void* instance, RwInt32, RwInt32) {
    ++s_opens;
    return instance;
}
void* Close(void* instance, RwInt32, RwInt32) {
    --s_opens;
    return instance;
}

// String arrays own each element, so those are freed before the pointer array; afterwards every
// field is reset, so a second free finds nothing to release.
void FreeArray(RpUserDataArray* array) {
    if (array->name != nullptr) RwFree(array->name);
    if (array->format == rpSTRINGUSERDATA && array->data != nullptr) {
        RwChar** strings = static_cast<RwChar**>(array->data);
        for (RwInt32 i = 0; i < array->numElements; ++i) {
            if (strings[i] != nullptr) RwFree(strings[i]);
        }
    }
    if (array->data != nullptr) RwFree(array->data);
    *array = {nullptr, 0, 0, nullptr};
}

// Zero-filled, so that a half-built record frees cleanly.
void* Zeroed(size_t bytes) {
    void* block = RwMalloc(bytes, kHint);
    if (block == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    std::memset(block, 0, bytes);
    return block;
}

// Copies the terminator too: "ab" takes 3 bytes. Null input gives null without an error, so for a
// non-null text a null result means the allocation failed.
RwChar* Duplicate(const RwChar* text) {
    if (text == nullptr) return nullptr;
    const size_t bytes = std::strlen(text) + 1;
    RwChar* copy = static_cast<RwChar*>(Zeroed(bytes));
    if (copy != nullptr) std::memcpy(copy, text, bytes);
    return copy;
}

// Every new object starts with an empty list; nothing is allocated until data is read, copied or
// filled in.
void* Construct(void* object, RwInt32 offset, RwInt32) {
    *ListAt(object, offset) = {0, nullptr};
    return object;
}

// Runs when the object is destroyed and frees whatever arrays the list still owns.
void* Destruct(void* object, RwInt32 offset, RwInt32) {
    RpUserDataListClear(ListAt(object, offset));
    return object;
}

// Fills a zeroed slot; on failure whatever was made stays in to, for the caller's
// RpUserDataListClear. Int and real payloads are both copied as 4 bytes per element (5 elements,
// 20 bytes); strings are duplicated one by one, nulls kept as nulls. With no data or a count of 0
// or less, data stays null.
bool CopyArray(RpUserDataArray* to, const RpUserDataArray& from) {
    to->format = from.format;
    to->numElements = from.numElements;
    if (from.name != nullptr && (to->name = Duplicate(from.name)) == nullptr) return false;
    if (from.data == nullptr || from.numElements <= 0) return true;
    const size_t count = static_cast<size_t>(from.numElements);
    if (from.format != rpSTRINGUSERDATA) {
        if ((to->data = Zeroed(4 * count)) == nullptr) return false;
        std::memcpy(to->data, from.data, 4 * count);
        return true;
    }
    RwChar** strings = static_cast<RwChar**>(Zeroed(sizeof(RwChar*) * count));
    if ((to->data = strings) == nullptr) return false;
    const RwChar* const* source = static_cast<const RwChar* const*>(from.data);
    for (size_t i = 0; i < count; ++i) {
        if (source[i] != nullptr && (strings[i] = Duplicate(source[i])) == nullptr) return false;
    }
    return true;
}

// A copy that runs out of memory leaves the destination without arrays (the error recorded):
// never half of the source's.
void* Copy(void* dst, const void* src, RwInt32 offset, RwInt32) {
    RpUserDataList* to = ListAt(dst, offset);
    const RpUserDataList* from = ListAt(src, offset);
    // The destination may already hold arrays (from earlier data), so it is emptied first rather
    // than overwritten.
    RpUserDataListClear(to);
    if (from->numArrays <= 0 || from->arrays == nullptr) return dst;
    to->arrays = static_cast<RpUserDataArray*>(Zeroed(sizeof(RpUserDataArray) * static_cast<size_t>(from->numArrays)));
    if (to->arrays == nullptr) return dst;
    // numArrays is set before any copy, so a failure's clear visits every slot, the untouched ones
    // still zero.
    to->numArrays = from->numArrays;
    for (RwInt32 i = 0; i < from->numArrays; ++i) {
        if (!CopyArray(&to->arrays[i], from->arrays[i])) {
            RpUserDataListClear(to);
            return dst;
        }
    }
    return dst;
}

// ---- stream ----

// Reads of the sub-chunk, each checked against what is left of it before anything is made.
struct Reader {
    RwStream* stream;
    RwUInt32 left;

    // Charges bytes against what is left of the sub-chunk before they are read; a request larger
    // than the remainder is refused and left is unchanged.
    bool Take(RwUInt32 bytes) {
        if (bytes > left) return false;
        left -= bytes;
        return true;
    }
    bool Word(RwInt32* out) { return Take(4) && RwStreamReadInt32(stream, out, 4) != nullptr; }
    // A length-prefixed text: 0 is null; otherwise its last byte must be its terminator.
    bool Text(RwChar** out) {
        RwInt32 length = 0;
        // Example: with 3 bytes left, a length of 5 fails at Take and nothing is allocated; a
        // negative length fails before Take.
        if (!Word(&length) || length < 0 || !Take(static_cast<RwUInt32>(length))) return false;
        if (length == 0) return true;
        RwChar* text = static_cast<RwChar*>(Zeroed(static_cast<size_t>(length)));
        if (text == nullptr) return false;
        *out = text;  // owned by the record from here, freed with it on failure
        return RwStreamRead(stream, text, static_cast<RwUInt32>(length)) == static_cast<RwUInt32>(length) &&
               text[length - 1] == '\0';
    }
};

bool ReadArray(Reader& in, RpUserDataArray* array) {
    RwInt32 format = 0;
    if (!in.Text(&array->name) || !in.Word(&format) || !in.Word(&array->numElements)) return false;
    if (format < static_cast<RwInt32>(rpINTUSERDATA) || format > static_cast<RwInt32>(rpSTRINGUSERDATA) ||
        array->numElements < 0) {
        return false;
    }
    array->format = static_cast<RwUInt32>(format);
    const size_t count = static_cast<size_t>(array->numElements);
    if (count == 0) return true;
    if (array->format != rpSTRINGUSERDATA) {
        // Integers and floats alike are 4-byte words; the real reader would convert nothing here.
        if (static_cast<RwUInt64>(count) * 4 > in.left) return false;
        if ((array->data = Zeroed(4 * count)) == nullptr) return false;
        return in.Take(static_cast<RwUInt32>(4 * count)) &&
               RwStreamReadInt32(in.stream, static_cast<RwInt32*>(array->data), static_cast<RwUInt32>(4 * count)) !=
                   nullptr;
    }
    if (static_cast<RwUInt64>(count) * 4 > in.left) return false;  // each string takes its length word
    // The check above allows one length word per string, so 10 strings need at least 40 bytes;
    // slots start null, so a failure midway frees only the strings read so far.
    RwChar** strings = static_cast<RwChar**>(Zeroed(sizeof(RwChar*) * count));
    if ((array->data = strings) == nullptr) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!in.Text(&strings[i])) return false;
    }
    return true;
}

RwStream* Read(RwStream* stream, RwInt32 length, void* object, RwInt32 offset, RwInt32) {
    RpUserDataList* list = ListAt(object, offset);
    // Arrays left from an earlier read are freed first.
    RpUserDataListClear(list);
    // Bounded by the sub-chunk and by what the stream really holds, whatever the headers say.
    const RwUInt64 held = std::min<RwUInt64>(length > 0 ? static_cast<RwUInt64>(length) : 0, RwStreamGetBytesLeft(stream));
    // Example: a header length of 100 with 40 bytes left in the stream gives 40; a length of 0 or
    // less gives 0, so even the count word fails.
    Reader in = {stream, static_cast<RwUInt32>(held)};
    RwInt32 count = 0;
    // Every array takes at least its three words: a count the chunk cannot hold is refused unmade.
    bool ok = in.Word(&count) && count >= 0 && static_cast<RwUInt64>(count) * 12 <= in.left;
    // Example: with 40 bytes held the count word leaves 36, so any count above 3 was refused
    // before allocating.
    if (ok && count > 0) {
        list->arrays = static_cast<RpUserDataArray*>(Zeroed(sizeof(RpUserDataArray) * static_cast<size_t>(count)));
        ok = list->arrays != nullptr;
        // numArrays is set before any array is read, so the clear below reaches every slot, filled
        // or still zero.
        if (ok) list->numArrays = count;
        for (RwInt32 i = 0; ok && i < count; ++i) ok = ReadArray(in, &list->arrays[i]);
    }
    // Any failure leaves the object with an empty list and E_RW_READ recorded.
    if (!ok) {
        RpUserDataListClear(list);
        RwErrorSetCommon(E_RW_READ);
        return nullptr;
    }
    return stream;
}

// Mirrors WriteText: a 4-byte length plus the text and its terminator, or only the length for
// null; "abc" takes 8.
RwUInt32 TextSize(const RwChar* text) { return 4 + (text != nullptr ? static_cast<RwUInt32>(std::strlen(text)) + 1 : 0); }

// Name, then format and count words (8 bytes), then the payload. Example: name "ab" with two
// integers is 7 + 8 + 8 = 23.
RwUInt32 ArraySize(const RpUserDataArray& array) {
    RwUInt32 size = TextSize(array.name) + 8;
    if (array.numElements <= 0) return size;
    if (array.format != rpSTRINGUSERDATA) return size + 4 * static_cast<RwUInt32>(array.numElements);
    const RwChar* const* strings = static_cast<const RwChar* const*>(array.data);
    for (RwInt32 i = 0; i < array.numElements; ++i) size += TextSize(strings != nullptr ? strings[i] : nullptr);
    return size;
}

// An array with a known format, and data whenever its count is positive, is sized and written;
// Size and Write skip the rest alike, so the count word and the sum agree.
bool Storable(const RpUserDataArray& array) {
    return array.format >= rpINTUSERDATA && array.format <= rpSTRINGUSERDATA &&
           (array.numElements <= 0 || array.data != nullptr);
}

// Starts at 4 for the count word; when no array is storable it reports 0.
RwInt32 Size(const void* object, RwInt32 offset, RwInt32) {
    const RpUserDataList* list = ListAt(object, offset);
    RwUInt32 size = 4;
    RwInt32 stored = 0;
    for (RwInt32 i = 0; i < list->numArrays; ++i) {
        if (!Storable(list->arrays[i])) continue;
        size += ArraySize(list->arrays[i]);
        ++stored;
    }
    return stored > 0 ? static_cast<RwInt32>(size) : 0;
}

// Null is written as length 0 with no bytes, which Reader::Text reads back as null.
bool WriteText(RwStream* stream, const RwChar* text) {
    const RwInt32 length = text != nullptr ? static_cast<RwInt32>(std::strlen(text)) + 1 : 0;
    return RwStreamWriteInt32(stream, &length, 4) != nullptr &&
           (length == 0 || RwStreamWrite(stream, text, static_cast<RwUInt32>(length)) != nullptr);
}

RwStream* Write(RwStream* stream, RwInt32, const void* object, RwInt32 offset, RwInt32) {
    const RpUserDataList* list = ListAt(object, offset);
    RwInt32 stored = 0;
    // The count covers storable arrays only, the same ones Size summed.
    for (RwInt32 i = 0; i < list->numArrays; ++i) stored += Storable(list->arrays[i]) ? 1 : 0;
    if (RwStreamWriteInt32(stream, &stored, 4) == nullptr) return nullptr;
    for (RwInt32 i = 0; i < list->numArrays; ++i) {
        const RpUserDataArray& array = list->arrays[i];
        if (!Storable(array)) continue;
        // Name, then format and element count, the order ReadArray reads them in.
        const RwInt32 header[2] = {static_cast<RwInt32>(array.format), array.numElements};
        if (!WriteText(stream, array.name) || RwStreamWriteInt32(stream, header, 8) == nullptr) return nullptr;
        if (array.numElements <= 0) continue;
        const RwUInt32 bytes = 4 * static_cast<RwUInt32>(array.numElements);
        if (array.format == rpINTUSERDATA) {
            if (RwStreamWriteInt32(stream, static_cast<const RwInt32*>(array.data), bytes) == nullptr) return nullptr;
        } else if (array.format == rpREALUSERDATA) {
            if (RwStreamWriteReal(stream, static_cast<const RwReal*>(array.data), bytes) == nullptr) return nullptr;
        } else {
            const RwChar* const* strings = static_cast<const RwChar* const*>(array.data);
            for (RwInt32 s = 0; s < array.numElements; ++s) {
                if (!WriteText(stream, strings[s])) return nullptr;
            }
        }
    }
    return stream;
}

}  // namespace

// Registers the engine entry, then one block and one stream per holder in RpUserDataHolder order,
// so s_offsets[k] belongs to holder k. A FALSE return leaves the registrations made so far in
// place.
RwBool RpUserDataPluginAttach(void) {
    // Attached once per engine: a second call finds the last registration and changes nothing.
    if (RwTextureGetPluginOffset(rwID_USERDATAPLUGIN) >= 0) return TRUE;
    if (RwEngineRegisterPlugin(0, rwID_USERDATAPLUGIN, Open, Close) < 0) return FALSE;
    struct Kind {
        RwInt32 (*plugin)(RwInt32, RwUInt32, RwPluginObjectConstructor, RwPluginObjectDestructor, RwPluginObjectCopy);
        RwInt32 (*stream)(RwUInt32, RwPluginDataChunkReadCallBack, RwPluginDataChunkWriteCallBack,
                          RwPluginDataChunkGetSizeCallBack);
    };
    const Kind kinds[rpUSERDATANUMHOLDERS] = {
        {RpGeometryRegisterPlugin, RpGeometryRegisterPluginStream},
        {RpWorldSectorRegisterPlugin, RpWorldSectorRegisterPluginStream},
        {RwFrameRegisterPlugin, RwFrameRegisterPluginStream},
        {RwCameraRegisterPlugin, RwCameraRegisterPluginStream},
        {RpLightRegisterPlugin, RpLightRegisterPluginStream},
        {RpMaterialRegisterPlugin, RpMaterialRegisterPluginStream},
        {RwTextureRegisterPlugin, RwTextureRegisterPluginStream},
    };
    for (RwInt32 k = 0; k < rpUSERDATANUMHOLDERS; ++k) {
        s_offsets[k] = kinds[k].plugin(static_cast<RwInt32>(sizeof(RpUserDataList)), rwID_USERDATAPLUGIN, Construct,
                                       Destruct, Copy);
        // The offset is stored before its stream is registered; a failure of either ends the loop.
        if (s_offsets[k] < 0 || kinds[k].stream(rwID_USERDATAPLUGIN, Read, Write, Size) < 0) return FALSE;
    }
    return TRUE;
}

RpUserDataList* RpUserDataGetList(RpUserDataHolder holder, const void* object) {
    // An out-of-range holder, a kind not yet registered or a null object all give null.
    if (holder < 0 || holder >= rpUSERDATANUMHOLDERS || s_offsets[holder] < 0 || object == nullptr) return nullptr;
    return ListAt(object, s_offsets[holder]);
}

// Works on an empty list too (arrays null); numArrays is taken as the number of slots to free.
void RpUserDataListClear(RpUserDataList* list) {
    if (list->arrays != nullptr) {
        for (RwInt32 i = 0; i < list->numArrays; ++i) FreeArray(&list->arrays[i]);
        RwFree(list->arrays);
    }
    *list = {0, nullptr};
}

// Zero-filled under this file's hint; on failure records E_RW_NOMEM and returns null.
void* RpUserDataMalloc(size_t bytes) { return Zeroed(bytes); }
