// Rasters: device-neutral handles on blocks of pixels (a camera's frame or z buffer, a
// texture's pixels, a rectangle of another raster). The core keeps the record, its free list,
// its plug-in registry and the raster context stack; everything that touches pixels goes
// through the driver's standard functions, and the driver keeps its own block in every raster.
#pragma once

#include "engine/core/RwPlugin.h"
#include "engine/core/RwTypes.h"

// The type: bits 0-2 of the creation flags.
constexpr RwInt32 rwRASTERTYPENORMAL = 0x00;
constexpr RwInt32 rwRASTERTYPEZBUFFER = 0x01;
constexpr RwInt32 rwRASTERTYPECAMERA = 0x02;
constexpr RwInt32 rwRASTERTYPETEXTURE = 0x04;
constexpr RwInt32 rwRASTERTYPECAMERATEXTURE = 0x05;
constexpr RwInt32 rwRASTERTYPEMASK = 0x07;

// The flags: bits 3-7 of the creation flags.
constexpr RwInt32 rwRASTERFLAGSMASK = 0xF8;
constexpr RwInt32 rwRASTERDONTALLOCATE = 0x80;  // no device storage: sub-rasters, rasters filled in later

// The format: bits 8-15 of the creation flags (the raster's format byte shifted left by 8).
constexpr RwInt32 rwRASTERFORMATDEFAULT = 0x0000;  // the driver chooses
constexpr RwInt32 rwRASTERFORMAT1555 = 0x0100;
constexpr RwInt32 rwRASTERFORMAT565 = 0x0200;
constexpr RwInt32 rwRASTERFORMAT4444 = 0x0300;
constexpr RwInt32 rwRASTERFORMATLUM8 = 0x0400;
constexpr RwInt32 rwRASTERFORMAT8888 = 0x0500;
constexpr RwInt32 rwRASTERFORMAT888 = 0x0600;
constexpr RwInt32 rwRASTERFORMAT16 = 0x0700;  // depth formats
constexpr RwInt32 rwRASTERFORMAT24 = 0x0800;
constexpr RwInt32 rwRASTERFORMAT32 = 0x0900;
constexpr RwInt32 rwRASTERFORMAT555 = 0x0A00;
constexpr RwInt32 rwRASTERFORMATPIXELFORMATMASK = 0x0F00;
constexpr RwInt32 rwRASTERFORMATAUTOMIPMAP = 0x1000;  // level 0 is written, the others are generated
constexpr RwInt32 rwRASTERFORMATPAL8 = 0x2000;
constexpr RwInt32 rwRASTERFORMATPAL4 = 0x4000;
constexpr RwInt32 rwRASTERFORMATMIPMAP = 0x8000;  // a full chain of levels
constexpr RwInt32 rwRASTERFORMATMASK = 0xFF00;

// Lock modes (the low byte of the driver's lock word; the mip level sits above it).
constexpr RwInt32 rwRASTERLOCKWRITE = 0x01;
constexpr RwInt32 rwRASTERLOCKREAD = 0x02;
constexpr RwInt32 rwRASTERLOCKREADWRITE = 0x03;
constexpr RwInt32 rwRASTERLOCKNOFETCH = 0x04;  // the old pixels need not be read

// Lock state in the private flags, kept by the driver.
constexpr RwInt32 rwRASTERPIXELLOCKEDREAD = 0x02;
constexpr RwInt32 rwRASTERPIXELLOCKEDWRITE = 0x04;
constexpr RwInt32 rwRASTERPIXELLOCKED = 0x06;
constexpr RwInt32 rwRASTERPALETTELOCKEDREAD = 0x08;
constexpr RwInt32 rwRASTERPALETTELOCKEDWRITE = 0x10;
constexpr RwInt32 rwRASTERPALETTELOCKED = 0x18;

struct RwRect {
    RwInt32 x;
    RwInt32 y;
    RwInt32 w;
    RwInt32 h;
};

struct RwRaster {
    RwRaster* parent;   // itself for a top-level raster
    RwUInt8* pixels;    // while locked
    RwUInt8* palette;   // while the palette is locked
    RwInt32 width;
    RwInt32 height;
    RwInt32 depth;      // bits per pixel
    RwInt32 stride;     // bytes per row while locked
    RwInt16 offsetX;    // of a sub-raster inside its top-level raster
    RwInt16 offsetY;
    RwUInt8 type;
    RwUInt8 flags;
    RwUInt8 privateFlags;
    RwUInt8 format;
    // Kept by the driver while the raster is locked (the full size of a raster whose lock
    // shows one mip level).
    RwUInt8* savedPixels;
    RwInt32 savedWidth;
    RwInt32 savedHeight;
    RwInt32 savedStride;
    // the plug-in blocks follow
};

// The raster module's globals in the engine instance: the context stack, its top, the default
// context raster and the free list.
enum : RwInt32 {
    rwRASTERCONTEXTSTACKSIZE = 10,
    rwRASTERMODULEGLOBALSSIZE = static_cast<RwInt32>((rwRASTERCONTEXTSTACKSIZE + 2) * sizeof(void*) + sizeof(RwRaster)),
};

void* RwRasterModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwRasterModuleClose(void* instance, RwInt32 offset, RwInt32 size);

// Null when the driver refuses the flags (type | flags | format) or a plug-in constructor
// fails; then nothing is left behind.
RwRaster* RwRasterCreate(RwInt32 width, RwInt32 height, RwInt32 depth, RwInt32 flags);
RwBool RwRasterDestroy(RwRaster* raster);

// A rectangle of a raster (in its coordinates) that shares its pixels: subRaster (best created
// with rwRASTERDONTALLOCATE) takes the rectangle's size, the offset inside the top-level raster
// and the parent's pixel layout. Null when the rectangle leaves the raster or the link would
// make a loop of parents.
RwRaster* RwRasterSubRaster(RwRaster* subRaster, RwRaster* raster, const RwRect* rect);
RwRaster* RwRasterGetParent(const RwRaster* raster);
RwRaster* RwRasterGetTopRaster(const RwRaster* raster);  // follows parents to a top-level raster
const RwRaster* RwRasterGetOffset(const RwRaster* raster, RwInt16* x, RwInt16* y);

// Pixels of one mip level, null when the driver refuses; the raster's width, height and stride
// describe that level until RwRasterUnlock.
RwUInt8* RwRasterLock(RwRaster* raster, RwUInt8 level, RwInt32 lockMode);
RwRaster* RwRasterUnlock(RwRaster* raster);
RwUInt8* RwRasterLockPalette(RwRaster* raster, RwInt32 lockMode);
RwRaster* RwRasterUnlockPalette(RwRaster* raster);
RwInt32 RwRasterGetNumLevels(RwRaster* raster);  // -1 when the driver cannot tell

// Ends a rendered frame: the resource arena's frame is retired, then the driver presents.
RwRaster* RwRasterShowRaster(RwRaster* raster, void* dev, RwUInt32 flags);

// The top of the context stack. Nothing pushes in this engine: it is the module's default
// 0 x 0 context raster, flagged rwRASTERDONTALLOCATE.
RwRaster* RwRasterGetCurrentContext(void);

// The raster plug-in registry (the driver attaches its raster block before the engine opens).
extern RwPluginRegistry rasterTKList;
RwInt32 RwRasterRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                               RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RwRasterGetPluginOffset(RwUInt32 pluginID);
