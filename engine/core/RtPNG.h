// Reads PNG files into images through libpng, with the engine's memory functions and an engine
// stream underneath. libpng's errors end in a long jump that never leaves this reader's module.
#pragma once

#include <cstddef>

#include "engine/core/RwTypes.h"

struct RwImage;
struct png_struct_def;  // libpng's read structure

constexpr RwUInt32 rwID_PNGTOOLKIT = 0x10D;  // the plug-in id of this reader's errors

// The image-format read callback: gray -> 8-bit (gray ramp palette), palette -> 8-bit, or 4-bit
// below 8 bits per pixel, the rest -> 32-bit RGBA. Null on any failure, nothing left allocated.
RwImage* RtPNGImageRead(const RwChar* imageName);

// libpng's memory and read callbacks; the read takes the engine stream in blocks and raises a
// libpng error when it runs short.
void* RtPNGMalloc(png_struct_def* png, size_t size);
void RtPNGFree(png_struct_def* png, void* memory);
void RtPNGStreamRead(png_struct_def* png, unsigned char* buffer, size_t length);
