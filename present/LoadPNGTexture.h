// A 32-bit texture of the given name read from a PNG file; null when the file is missing.
#pragma once

#include "engine/core/RwCamera.h"
#include "engine/world/RpPrtStd.h"

RwTexture* LoadPNGTexture(const char* path, const char* textureName);
