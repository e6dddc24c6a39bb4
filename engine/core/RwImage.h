// System-memory images of 4, 8 or 32 bits per pixel, the common currency between image files
// and rasters; the registry of image file formats (by extension), the image search path, the
// gamma tables, masks, depth conversion, box-filter resampling and the image chunk.
#pragma once

#include "engine/core/RwPlugin.h"
#include "engine/core/RwTypes.h"

struct RwStream;
struct RwRaster;

enum RwImageFlag : RwUInt32 {
    rwIMAGEALLOCATED = 0x1,       // the image owns its pixel block
    rwIMAGEGAMMACORRECTED = 0x2,  // its colours have been through the forward gamma table
};

// Pixels are rows top to bottom: RGBA bytes at depth 32, one palette index per byte at depths
// 4 and 8 (a 4-bit image only limits its palette to 16 entries). Plug-in blocks follow.
struct RwImage {
    RwUInt32 flags;
    RwInt32 width;
    RwInt32 height;
    RwInt32 depth;
    RwInt32 stride;
    RwUInt8* cpPixels;
    RwRGBA* palette;  // 2^depth entries for depths 4 and 8, else none
};

constexpr RwUInt32 rwID_IMAGE = 0x18;  // the image chunk

typedef RwImage* (*RwImageCallBackRead)(const RwChar* imageName);
typedef RwImage* (*RwImageCallBackWrite)(RwImage* image, const RwChar* imageName);

// The module: engine plug-in 0x406.
RwInt32 RwImageModuleGlobalsSize(void);
void* RwImageModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwImageModuleClose(void* instance, RwInt32 offset, RwInt32 size);

RwInt32 RwImageRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RwImageGetPluginOffset(RwUInt32 pluginID);

// A header without pixels (flags 0).
RwImage* RwImageCreate(RwInt32 width, RwInt32 height, RwInt32 depth);
RwBool RwImageDestroy(RwImage* image);
// One block: the rows (stride = bytes per pixel x width rounded up to 4) and, at depths 4 and
// 8, the palette behind them. Sizes must be positive and the block must fit in 31 bits.
RwImage* RwImageAllocatePixels(RwImage* image);
RwImage* RwImageFreePixels(RwImage* image);
// A header and its pixel block together; null (and nothing left behind) when either fails.
RwImage* RwImageCreateWithPixels(RwInt32 width, RwInt32 height, RwInt32 depth);
// Bytes per row of an image of that width and depth, or 0 when it would not fit in 31 bits.
RwInt32 RwImageStrideFor(RwInt32 width, RwInt32 depth);

RwImage* RwImageCopyPixels(RwImage* destination, const RwImage* source);  // same size and depth
RwBool RwImageConvertPixels(RwImage* destination, const RwImage* source);  // same size
RwImage* RwImageCopy(RwImage* destination, const RwImage* source);
RwImage* RwImageMakeMask(RwImage* image);
RwImage* RwImageApplyMask(RwImage* image, const RwImage* mask);
RwImage* RwImageResample(RwImage* destination, const RwImage* source);  // both 32-bit
RwImage* RwImageCreateResample(const RwImage* source, RwInt32 width, RwInt32 height);

RwBool RwImageBuildGammaTables(RwReal gamma);
RwReal RwImageGetGamma(void);
const RwUInt8* RwImageGetGammaTable(void);
const RwUInt8* RwImageGetInverseGammaTable(void);
RwImage* RwImageGammaCorrect(RwImage* image);

// Search path: elements separated by ';', each ending in its own separator.
const RwChar* RwImageSetPath(const RwChar* path);
const RwChar* RwImageGetPath(void);
RwBool RwImagePathIsAbsolute(const RwChar* path);

// Calls back with each file name the path makes of name: the name alone when it is absolute or
// the path is empty, else each element followed directly by the name. The candidate's buffer
// holds `spare` more bytes after its text, the terminator's included; the callback returns 0
// to stop.
typedef RwBool (*RwImagePathCallBack)(RwChar* candidate, void* data);
void RwImageForAllPathCandidates(const RwChar* name, RwUInt32 spare, RwImagePathCallBack callBack, void* data);

RwBool RwImageRegisterImageFormat(const RwChar* imageFormatExtension, RwImageCallBackRead imageRead,
                                  RwImageCallBackWrite imageWrite);
RwImage* RwImageRead(const RwChar* imageName);
RwImage* RwImageReadMaskedImage(const RwChar* imageName, const RwChar* maskName);

// The first registered extension key (".png", ".PNG", ...) under which name exists along the
// image path, or null. Texture reads append it to the name.
const RwChar* RwImageFindFileExtension(const RwChar* name);

// The struct chunk of an image chunk whose header the caller has read. The image is 4, 8 or
// 32-bit; a bad size, depth or stride, rows past the chunk or a 4-bit index above 15 fail.
RwImage* RwImageStreamRead(RwStream* stream);

// Through the driver (standard functions 6, 7 and 9).
RwImage* RwImageSetFromRaster(RwImage* image, RwRaster* raster);
RwRaster* RwRasterSetFromImage(RwRaster* raster, RwImage* image);
RwImage* RwImageFindRasterFormat(RwImage* image, RwInt32 rasterType, RwInt32* width, RwInt32* height,
                                 RwInt32* depth, RwInt32* format);
