/*
 * Adds arrays to a user-data list by building a fresh record table one entry longer, so the
 * object's list is replaced only after every allocation and copy succeeds. Text copies names and
 * strings into plug-in memory. Append allocates the element block and lets each typed caller fill
 * it. SameUserData compares two lists record by record.
 */
#include "tools/clumpwriter/UserDataWriter.h"

#include <cstring>

#include "engine/core/RwMemory.h"

namespace clumpwriter {

namespace {

// Copies the string with its terminator into plug-in memory. Null input gives null, and so does a
// failed allocation.
RwChar* Text(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t bytes = std::strlen(text) + 1;
    RwChar* copy = static_cast<RwChar*>(RpUserDataMalloc(bytes));
    if (copy != nullptr) std::memcpy(copy, text, bytes);
    return copy;
}

// A new array record at the end of the object's table, filled by fill; false leaves the table
// as it was.
template <typename Fill>
bool Append(RpUserDataHolder holder, void* object, const char* name, RwUInt32 format, size_t count, Fill fill) {
    RpUserDataList* list = RpUserDataGetList(holder, object);
    if (list == nullptr) return false;
    // The fields are, in order: name, format, element count and data. Name and data stay null
    // until they are filled.
    RpUserDataArray array = {nullptr, format, static_cast<RwInt32>(count), nullptr};
    // String arrays hold one pointer per element; the other formats take four bytes each.
    const size_t elementBytes = format == rpSTRINGUSERDATA ? sizeof(RwChar*) : 4;
    // The steps run in order and stop at the first failure. With count 0 no block is allocated and
    // data stays null, but fill still runs.
    bool ok = (name == nullptr || (array.name = Text(name)) != nullptr) &&
              (count == 0 || (array.data = RpUserDataMalloc(elementBytes * count)) != nullptr) &&
              fill(array.data);
    const size_t records = static_cast<size_t>(list->numArrays) + 1;
    RpUserDataArray* table = ok ? static_cast<RpUserDataArray*>(RpUserDataMalloc(sizeof(RpUserDataArray) * records))
                                : nullptr;
    // This branch is reached when any step failed or the larger table could not be allocated. The
    // partial array is released and the object's list is left untouched.
    if (table == nullptr) {
        // Freed as the plug-in frees its own: through a one-array block.
        RpUserDataList single = {1, static_cast<RpUserDataArray*>(RpUserDataMalloc(sizeof(RpUserDataArray)))};
        if (single.arrays != nullptr) {
            single.arrays[0] = array;
            RpUserDataListClear(&single);
        }
        return false;
    }
    // With two arrays already present, records is 3: entries 0 and 1 are copied and the new array
    // goes at index 2.
    if (list->numArrays > 0) std::memcpy(table, list->arrays, sizeof(RpUserDataArray) * (records - 1));
    table[records - 1] = array;
    // The old table is freed only after the new one is filled, and the list's pointer and count
    // are set together.
    if (list->arrays != nullptr) RwFree(list->arrays);
    list->arrays = table;
    list->numArrays = static_cast<RwInt32>(records);
    return true;
}

}  // namespace

bool AddIntUserData(RpUserDataHolder holder, void* object, const char* name, const std::vector<RwInt32>& values) {
    return Append(holder, object, name, rpINTUSERDATA, values.size(), [&](void* data) {
        // RwInt32 and RwReal are four bytes each, matching the element size Append allocates.
        if (!values.empty()) std::memcpy(data, values.data(), 4 * values.size());
        return true;
    });
}

bool AddRealUserData(RpUserDataHolder holder, void* object, const char* name, const std::vector<RwReal>& values) {
    return Append(holder, object, name, rpREALUSERDATA, values.size(), [&](void* data) {
        if (!values.empty()) std::memcpy(data, values.data(), 4 * values.size());
        return true;
    });
}

bool AddStringUserData(RpUserDataHolder holder, void* object, const char* name,
                       const std::vector<const char*>& strings) {
    return Append(holder, object, name, rpSTRINGUSERDATA, strings.size(), [&](void* data) {
        RwChar** out = static_cast<RwChar**>(data);
        for (size_t i = 0; i < strings.size(); ++i) {
            // A failed copy stops the fill, and the strings copied so far are released with the
            // partial array.
            if (strings[i] != nullptr && (out[i] = Text(strings[i])) == nullptr) return false;
        }
        return true;
    });
}

bool SameUserData(const RpUserDataList* a, const RpUserDataList* b) {
    // Null lists never compare equal, not even two nulls.
    if (a == nullptr || b == nullptr || a->numArrays != b->numArrays) return false;
    auto sameText = [](const RwChar* x, const RwChar* y) {
        return (x == nullptr && y == nullptr) || (x != nullptr && y != nullptr && std::strcmp(x, y) == 0);
    };
    for (RwInt32 i = 0; i < a->numArrays; ++i) {
        const RpUserDataArray& x = a->arrays[i];
        const RpUserDataArray& y = b->arrays[i];
        if (!sameText(x.name, y.name) || x.format != y.format || x.numElements != y.numElements) return false;
        const size_t count = static_cast<size_t>(x.numElements);
        // Empty arrays have no data to compare.
        if (count == 0) continue;
        if (x.format != rpSTRINGUSERDATA) {
            // Int and real values are compared bitwise over four bytes per element.
            if (std::memcmp(x.data, y.data, 4 * count) != 0) return false;
            continue;
        }
        for (size_t s = 0; s < count; ++s) {
            if (!sameText(static_cast<RwChar**>(x.data)[s], static_cast<RwChar**>(y.data)[s])) return false;
        }
    }
    return true;
}

}  // namespace clumpwriter
