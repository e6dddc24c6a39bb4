// User-data arrays put on objects through the plug-in's own blocks (the plug-in has no creation
// calls): the objects' writers then carry them in their extension chunks (sub-chunk 0x11F).
#pragma once

#include <vector>

#include "engine/world/RpUserData.h"

namespace clumpwriter {

// Appends one array to the object's arrays; a null name stays null, as do null strings. False
// when the plug-in is not attached or memory runs out (the object keeps its earlier arrays).
bool AddIntUserData(RpUserDataHolder holder, void* object, const char* name, const std::vector<RwInt32>& values);
bool AddRealUserData(RpUserDataHolder holder, void* object, const char* name, const std::vector<RwReal>& values);
bool AddStringUserData(RpUserDataHolder holder, void* object, const char* name,
                       const std::vector<const char*>& strings);

// Whether two blocks hold the same arrays: names, formats, counts, values and strings.
bool SameUserData(const RpUserDataList* a, const RpUserDataList* b);

}  // namespace clumpwriter
