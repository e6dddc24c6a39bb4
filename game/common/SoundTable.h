// The sound references of a gameplay object's sound table (tile objects, characters): one per
// name, made by the application's sound manager with the creator of the object's class.
#pragma once

#include <cstdint>

class CSoundManager;
class CSoundReference;

typedef CSoundReference* (CSoundManager::*SoundCreator)(int32_t index, const char* name);

// A new array of `count` references (owned by the caller with its entries), entry i made from
// names[i]; a sound that can't be made is logged under `where` and left null. Null without a
// sound manager: the object is silent.
CSoundReference** CreateSoundTable(const char* where, const char* const* names, uint32_t count, SoundCreator create);
