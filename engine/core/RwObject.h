// The header every engine object starts with: its kind, sub-kind, public and private flags,
// and its parent (the frame of a framed object, the parent frame of a frame).
#pragma once

#include "engine/core/RwTypes.h"

struct RwObject {
    RwUInt8 type;
    RwUInt8 subType;
    RwUInt8 flags;
    RwUInt8 privateFlags;
    void* parent;
};

inline RwUInt8 RwObjectGetType(const RwObject* object) { return object->type; }
inline void* RwObjectGetParent(const RwObject* object) { return object->parent; }

// A fresh header: the given kind and sub-kind, no flags, no parent.
inline void RwObjectInitialize(RwObject* object, RwUInt8 type, RwUInt8 subType) {
    object->type = type;
    object->subType = subType;
    object->flags = 0;
    object->privateFlags = 0;
    object->parent = nullptr;
}
