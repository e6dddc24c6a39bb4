#include "engine/d3d9/RwD3D9Extension.h"

#include <cstring>

void* RwD3D9ZeroExtensionConstructor(void* object, RwInt32 offset, RwInt32 size) {
    // The block holds a pointer on this build: the whole registered size is cleared, not one word.
    if (size > 0) std::memset(static_cast<RwUInt8*>(object) + offset, 0, static_cast<size_t>(size));
    return object;
}
