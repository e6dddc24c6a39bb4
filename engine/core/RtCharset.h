// A built-in 8 x 15 one-bit font turned into a two-colour texture raster, for debug text. The
// shell opens the toolkit after the engine starts (its batch buffers) and closes it before the
// engine stops; the application makes the character-set raster once.
#pragma once

#include "engine/core/RwTypes.h"

struct RwRaster;
struct RwRGBA;
typedef RwRaster RtCharset;

struct RtCharsetDesc {
    RwInt32 width;           // cell width: 8
    RwInt32 height;          // cell height: 14
    RwInt32 width_internal;  // horizontal advance: 9
    RwInt32 height_internal; // line height: 15
    RwInt32 count;           // glyphs, from the space upward: 91
    RwInt32 tileWidth;       // glyphs per row of the raster
    RwInt32 tileHeight;      // rows of glyphs
};

enum : RwInt32 {
    rtCHARSETGLYPHS = 91,
    rtCHARSETGLYPHBYTES = 15,  // one byte per pixel row, least significant bit leftmost
};

// The description, the side of the square raster (128) and the glyph table (91 x 15 bytes).
const RwUInt8* RtCharsetGetDescription(RtCharsetDesc* description, RwInt32* side);
// A texture raster of the font: background where a glyph's bit is clear, foreground where it
// is set. Null (error 0x80000016 for a missing colour) on failure.
RtCharset* RtCharsetCreate(const RwRGBA* foreground, const RwRGBA* background);
RwBool RtCharsetDestroy(RtCharset* charset);
// Writes one glyph's 15 rows of 9 index bytes (0 or 1); returns the byte after the glyph.
const RwUInt8* RtCharsetUnpackGlyph(const RwUInt8* glyph, const RtCharsetDesc* description, RwUInt8* pixels,
                                    RwInt32 stride);

// The batch buffers: 4096 vertices and 6144 16-bit indices. 1, or 0 with nothing kept.
RwBool RtCharsetOpen(void);
void RtCharsetClose(void);
RwBool RtCharsetIsOpen(void);
