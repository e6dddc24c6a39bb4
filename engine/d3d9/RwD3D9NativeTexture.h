// The driver's own form of a texture (standard functions 25-27): one struct chunk with the
// texture's names, filter and addressing, the raster's format, palette and the pixels of every
// face and level exactly as the device holds them. Files are byte-exact across builds.
#pragma once

#include "engine/core/RwTypes.h"

constexpr RwUInt32 rwD3D9NATIVETEXTUREPLATFORM = 9;

// (out RwUInt32 size, const RwTexture*): the whole chunk, header included.
RwBool RwD3D9NativeTextureGetSize(void* sizeOut, void* texture, RwInt32 unusedInt);
// (RwStream*, RwTexture*): 0 when a write fails or the texture has no raster.
RwBool RwD3D9NativeTextureWrite(void* stream, void* texture, RwInt32 unusedInt);
// (RwStream*, out RwTexture*): a texture on a new raster, or 0 with nothing left allocated. Every
// stored size and count is checked against what the device made before a byte is read into it.
RwBool RwD3D9NativeTextureRead(void* stream, void* textureOut, RwInt32 unusedInt);
