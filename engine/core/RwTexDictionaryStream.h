// The platform-independent texture dictionary chunk (type 0x23): images rather than driver
// rasters, one image chunk per mip level. The reader asks the driver for a raster format,
// resamples when the driver wants another size and fills every level.
//
//   u16 texture count, u16 layout (0 flat, else chunked); per texture
//     flat:    char[32] name, char[32] mask, u32 level count L, u32 filter and addressing,
//              L image chunks (0x18)
//     chunked: u32 L, L image chunks, one texture chunk (6)
#pragma once

#include "engine/core/RwTypes.h"

struct RwStream;
struct RwTexDictionary;
struct RwTexture;

constexpr RwUInt32 rwID_TEXDICTIONARYSTREAMTOOLKIT = 0x1B3;  // the plug-in id of this reader's errors

// Positioned after the chunk's header: a new dictionary with the textures read, or null with
// nothing left behind. The current dictionary is the same afterwards.
RwTexDictionary* RwTexDictionaryStreamRead(RwStream* stream);
// One flat record into the dictionary.
RwTexDictionary* RwTexDictionaryStreamReadFlatTexture(RwStream* stream, RwTexDictionary* dict);
// The struct and strings of a texture chunk (its header read by the caller): a texture without
// a raster, or null.
RwTexture* RwTexDictionaryStreamReadTexture(RwStream* stream);
