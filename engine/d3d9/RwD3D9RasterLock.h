// Reaching a raster's pixels and palette, sub-rasters, the raster context, copies of one raster
// onto another and clears: standard functions 11-19, 23 and 24 of the engine's table.
#pragma once

#include <windows.h>

#include "engine/core/RwTypes.h"

struct RwRaster;
struct RwRect;

// Lock word: bits 0-7 the mode (write 1, read 2, no fetch 4), bits 8 and up the mip level.
RwBool RwD3D9RasterLock(void* pixelsOut, void* raster, RwInt32 lockWord);
RwBool RwD3D9RasterUnlock(void* unused, void* raster, RwInt32 unusedInt);
RwBool RwD3D9RasterLockPalette(void* paletteOut, void* raster, RwInt32 lockMode);
RwBool RwD3D9RasterUnlockPalette(void* unused, void* raster, RwInt32 unusedInt);
RwBool RwD3D9RasterSubRaster(void* subRaster, void* parent, RwInt32 unusedInt);

// The destination of renders and clears.
RwBool RwD3D9SetRasterContext(void* unused, void* raster, RwInt32 unusedInt);
RwRaster* RwD3D9GetRasterContext(void);

// Clears of the current destination: a rectangle {x, y, w, h}, or the whole raster, with a
// pixel value in the destination's format.
RwBool RwD3D9RasterClearRect(void* unused, void* rect, RwInt32 pixelValue);
RwBool RwD3D9RasterClear(void* unused, void* unusedToo, RwInt32 pixelValue);

// Copies of a source raster onto the current destination: at a point {x, y} (with blending, or
// without for the fast one) or stretched to a rectangle {x, y, w, h}.
RwBool RwD3D9RasterRender(void* source, void* point, RwInt32 unusedInt);
RwBool RwD3D9RasterRenderScaled(void* source, void* rect, RwInt32 unusedInt);
RwBool RwD3D9RasterRenderFast(void* source, void* point, RwInt32 unusedInt);

// The rectangles of a surface copy: the source's own rectangle, and the destination's at its
// offset plus the position, sized as the source or, when scaled, as the given rectangle. Every
// copy (update or stretch) lands there.
void RwD3D9RasterCopyRects(const RwRaster* source, const RwRaster* dest, const RwRect* where, RwBool scaled,
                           RECT* sourceRect, RECT* destRect);
