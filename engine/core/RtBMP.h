// Reads Windows and OS/2 bitmap files into images: uncompressed rows of 1, 4, 8, 16 (5-5-5),
// 24 and 32 bits and run-length-encoded 8-bit rows, bottom-up. 1- and 4-bit files become 4-bit
// images, 8-bit files 8-bit images, the others 32-bit images.
#pragma once

#include "engine/core/RwTypes.h"

struct RwImage;

constexpr RwUInt32 rwID_BMPTOOLKIT = 0x19D;  // the plug-in id of this reader's errors

// The image-format read callback: a new image, or null (nothing left allocated).
RwImage* RtBMPImageRead(const RwChar* imageName);

// Converts one decoded row into image row `row`. Source bits 15 are 5-5-5 words, 16 are 5-6-5;
// with orderFlag 0 a 24-bit row is (b, g, r), with 1 it is already (r, g, b); 32-bit rows are
// (b, g, r, x). Palette lookups use the image's palette.
RwBool RtBMPConvertRow(RwImage* image, RwInt32 row, const RwUInt8* source, RwInt32 sourceBits, RwInt32 orderFlag);
