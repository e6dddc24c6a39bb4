// A plug-in block of one 32-bit tag for tests of object kinds with extensions: it counts the
// objects that carry it, can make the nth construction fail, adds 1000 when copied, and
// streams the tag as 4 bytes (a tag of 0 is not written; -1 makes the reader fail).
#pragma once

#include "engine/core/RwStream.h"
#include "engine/core/RwTypes.h"

namespace test {

template <int Kind>  // one set of counters per object kind
struct TagExtension {
    static inline RwInt32 offset = -1;
    static inline int live = 0;
    static inline int failConstruct = 0;  // the nth construction from now fails (0: none)

    static void Reset() {
        live = 0;
        failConstruct = 0;
    }
    static RwInt32& Of(void* object) { return *reinterpret_cast<RwInt32*>(static_cast<RwUInt8*>(object) + offset); }

    static void* Construct(void* object, RwInt32 at, RwInt32) {
        if (failConstruct > 0 && --failConstruct == 0) return nullptr;
        ++live;
        *Field(object, at) = 0;
        return object;
    }
    static void* Destruct(void* object, RwInt32, RwInt32) {
        --live;
        return object;
    }
    static void* Copy(void* dst, const void* src, RwInt32 at, RwInt32) {
        *Field(dst, at) = *Field(src, at) + 1000;
        return dst;
    }
    static RwStream* Read(RwStream* stream, RwInt32, void* object, RwInt32 at, RwInt32) {
        RwInt32 value;
        if (RwStreamReadInt32(stream, &value, 4) == nullptr || value == -1) return nullptr;
        *Field(object, at) = value;
        return stream;
    }
    static RwStream* Write(RwStream* stream, RwInt32, const void* object, RwInt32 at, RwInt32) {
        return RwStreamWriteInt32(stream, Field(object, at), 4);
    }
    static RwInt32 Size(const void* object, RwInt32 at, RwInt32) { return *Field(object, at) != 0 ? 4 : 0; }

private:
    static RwInt32* Field(void* object, RwInt32 at) {
        return reinterpret_cast<RwInt32*>(static_cast<RwUInt8*>(object) + at);
    }
    static const RwInt32* Field(const void* object, RwInt32 at) {
        return reinterpret_cast<const RwInt32*>(static_cast<const RwUInt8*>(object) + at);
    }
};

}  // namespace test
