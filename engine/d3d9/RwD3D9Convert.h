// Pixels between images and rasters: packing a colour into a raster format and back
// (standard functions 2 and 3), raster to image (6), image to raster (7), and the raster format
// an image asks for (9). Per device format the readers and writers are function tables; a
// format without one is refused with 0x8000000D.
#pragma once

#include "engine/core/RwTypes.h"

struct RwImage;
struct RwRaster;

typedef RwRGBA (*RwD3D9PixelReader)(RwUInt32 pixel);
typedef RwUInt32 (*RwD3D9PixelWriter)(const RwRGBA& colour);

// Null when the device format has no reader or writer.
RwD3D9PixelReader RwD3D9GetPixelReader(RwUInt32 d3dFormat);
RwD3D9PixelWriter RwD3D9GetPixelWriter(RwUInt32 d3dFormat);

// Pixel x of a row of 8, 16 or 32 bits a pixel (any other depth is taken as 32), in the low bits.
RwUInt32 RwD3D9PixelRead(const RwUInt8* row, RwInt32 x, RwInt32 depth);
void RwD3D9PixelWrite(RwUInt8* row, RwInt32 x, RwInt32 depth, RwUInt32 value);

// (out RwUInt32 pixel, const RwRGBA* colour, format word).
RwBool RwD3D9PixelFromColour(void* pixelOut, void* colour, RwInt32 formatWord);
// (out RwRGBA colour, const RwUInt32* pixel, format word).
RwBool RwD3D9ColourFromPixel(void* colourOut, void* pixel, RwInt32 formatWord);

RwBool RwD3D9RasterToImage(void* image, void* raster, RwInt32 unusedInt);
RwBool RwD3D9ImageToRaster(void* raster, void* image, RwInt32 unusedInt);
RwBool RwD3D9ImageFindRasterFormat(void* raster, void* image, RwInt32 createWord);

// The format word (code and palette flag) that suits the image's alpha on this device.
RwInt32 RwD3D9ImageChooseRasterFormat(const RwImage* image);
