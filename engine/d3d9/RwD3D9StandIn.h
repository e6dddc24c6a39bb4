// Stand-in, replaced by the Direct3D 9 driver (engine/d3d9/ over the platform's Direct3D 9 layer).
// Stand-in for the parts of the Direct3D 9 driver not built yet: the raster extension, the
// skin pipeline, and the steps the
// device's start, stop and reset call on them (each logs its name). The names are the driver's;
// each section goes when its part of the driver lands.
#pragma once

#include <d3d9.h>

#include "engine/core/RwEngine.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwTypes.h"

RwBool RwD3D9RasterExtensionAttach(void);


// ---- Rasters ----
// Every raster gets system-memory pixels in place of a device object: all mip levels of a
// top-level raster in one block, level after level, rows packed (stride = width x depth / 8,
// rounded up to whole bytes). Sub-rasters and rasters created with rwRASTERDONTALLOCATE own no
// storage; camera rasters always get it (they stand for the back buffer). Z-buffers get none
// and cannot be locked, as on the device.
//
// Create-word model (type | flags | format << 8): type bits 0-2 (0 normal, 1 z buffer, 2
// camera, 4 texture, 5 camera texture; 3, 6 and 7 refused); flags bits 3-7 (0x80 do not
// allocate); format bits 8-11 the pixel format code (0 = the stand-in chooses: 8888 for
// normal and texture rasters, 888 for cameras and camera textures, 32-bit depth for z
// buffers), 0x1000 automatic mip levels, 0x2000 8-bit palette, 0x4000 4-bit palette (refused,
// as the device has none), 0x8000 a full chain of mip levels.
struct RwRaster;

// The driver's fields come first, in the order the driver keeps them; the stand-in's own
// system-memory storage follows.
struct RwD3D9RasterExt {
    void* object;           // texture, depth-stencil or swap-chain back-buffer surface; null: the back buffer
    RwUInt8* palette;       // 256 RGBA entries of a palettised raster (not made yet)
    RwUInt8 alpha;          // the pixels carry alpha
    RwUInt8 cubeFace;       // low nibble cube, high nibble face (no cubes yet)
    RwUInt8 autoMipmap;     // the device would generate the levels
    RwUInt8 lockedLevel;    // level of the current lock, 0xFF when none
    IDirect3DSurface9* lockedSurface;
    D3DLOCKED_RECT lockedRect;
    RwUInt32 d3dFormat;     // D3DFORMAT of the object
    IDirect3DSwapChain9* swapChain;  // a camera raster shown in another window; released with the raster
    HWND window;            // that window
    RwUInt8* storage;       // every level's pixels; null: no storage of its own
    size_t storageSize;
    RwInt32 storageWidth;   // level 0 of the storage (a lock changes the raster's own size)
    RwInt32 storageHeight;
    RwInt32 levels;         // mip levels held in storage
};

// The driver block of a raster.
RwD3D9RasterExt* RwD3D9RasterExtGet(RwRaster* raster);

// Bits per pixel and alpha of a pixel format code (0x100 .. 0xA00), 0 bits for no format.
RwInt32 RwD3D9RasterFormatDepth(RwUInt32 formatCode);
RwBool RwD3D9RasterFormatHasAlpha(RwUInt32 formatCode);

// Geometry of one mip level of a top-level raster's storage: size, row bytes and the byte
// offset of its first row. False when the raster has no such level.
struct RwD3D9RasterLevel {
    RwInt32 width;
    RwInt32 height;
    RwInt32 stride;
    size_t offset;
};
RwBool RwD3D9RasterGetLevel(RwRaster* topRaster, RwInt32 level, RwD3D9RasterLevel* out);

// The largest width or height the stand-in creates storage for.
enum : RwInt32 { rwD3D9MAXRASTERSIZE = 16384 };

// What reached the device, for tests: counts of the standard functions and the last arguments.
struct RwD3D9StandInRasterLog {
    RwInt32 creates;         // successful raster creates
    RwInt32 destroys;
    RwInt32 liveStorage;     // blocks of pixel storage alive
    RwInt32 locks;           // successful locks
    RwInt32 unlocks;
};
RwD3D9StandInRasterLog* RwD3D9StandInGetRasterLog(void);
void RwD3D9StandInResetRasterLog(void);

RwBool RwD3D9RasterCreate(void* unused, void* raster, RwInt32 createWord);
RwBool RwD3D9RasterDestroy(void* unused, void* raster, RwInt32 unusedInt);
RwBool RwD3D9RasterSubRaster(void* subRaster, void* parent, RwInt32 unusedInt);
RwBool RwD3D9RasterLock(void* pixelsOut, void* raster, RwInt32 lockWord);
RwBool RwD3D9RasterUnlock(void* unused, void* raster, RwInt32 unusedInt);
RwBool RwD3D9RasterGetMipLevels(void* countOut, void* raster, RwInt32 unusedInt);
// ---- end of rasters ----



// ---- Images and textures ----
// Texture pixels by format code, in system memory like the rest of the stand-in: 8888 and 888
// as 32-bit words A << 24 | R << 16 | G << 8 | B (888 with A = 0xFF), 1555, 565, 4444 and 555 as
// 16-bit words, LUM8 as one byte; palettised rasters (format 0x2000: 8 bits, 0x4000: 4 bits,
// two indices a byte with the even pixel in the low nibble) hold indices and a palette of 256
// RGBA entries, made on first use. Images go in and out at depths 4, 8 and 32; a 32-bit image
// written into a palettised raster is quantised. A texture raster with automatic mip levels
// gets them when level 0 has been written and unlocked: from the device when the settings say
// it makes them (each level point-sampled from the one above), else from the texture module
// (`RwTextureRasterGenerateMipmaps`).

// How standard function 9 (find raster format) answers, for tests.
enum RwD3D9StandInFormatPolicy : RwInt32 {
    rwD3D9STANDINFORMATASIS = 0,      // the image's size; 8888, or an 8-bit palette for 4- and 8-bit images
    rwD3D9STANDINFORMATOTHERSIZE = 1, // as-is, but the size given in the settings
    rwD3D9STANDINFORMATPALETTE8 = 2,  // the image's size, 8-bit palette
    rwD3D9STANDINFORMATPALETTE4 = 3,  // the image's size, 4-bit palette
    rwD3D9STANDINFORMATREFUSE = 4,    // no format
};

struct RwD3D9StandInTextureSettings {
    RwD3D9StandInFormatPolicy policy;
    RwInt32 otherWidth;        // for rwD3D9STANDINFORMATOTHERSIZE
    RwInt32 otherHeight;
    RwBool deviceMakesMipmaps; // automatic levels made by the device itself
};
RwD3D9StandInTextureSettings* RwD3D9StandInGetTextureSettings(void);
void RwD3D9StandInResetTextureSettings(void);  // as-is, device makes no levels

// Does the stand-in create 4-bit palette rasters (only under the 4-bit palette policy)?
RwBool RwD3D9StandInAcceptsPalette4(void);
// Called by the unlock once the raster's lock is over.
void RwD3D9StandInAfterUnlock(RwRaster* raster, RwInt32 level, RwBool written);

RwBool RwD3D9RasterToImage(void* image, void* raster, RwInt32 unusedInt);
RwBool RwD3D9ImageToRaster(void* raster, void* image, RwInt32 unusedInt);
RwBool RwD3D9TextureSetRaster(void* texture, void* raster, RwInt32 unusedInt);
RwBool RwD3D9ImageFindRasterFormat(void* raster, void* image, RwInt32 rasterType);
RwBool RwD3D9RasterLockPalette(void* paletteOut, void* raster, RwInt32 lockMode);
RwBool RwD3D9RasterUnlockPalette(void* unused, void* raster, RwInt32 unusedInt);
// ---- end of images and textures ----


// ---- Skin pipeline ----
// One skin pipeline (plug-in id 0x116, data 1) whose recording node marks the atomic's resource
// entry used and records each draw: the atomic, its hierarchy with a copy of the hierarchy's
// flags and first matrices, and the skin; nothing is blended. The stand-in has no native skin
// form: reading one fails and writing one writes nothing.
struct RpAtomic;
struct RpGeometry;
struct RpSkin;
struct RwPipeline;
struct RwStream;

RwBool RpSkinPipelineCreate(RwUInt32 variantMask);
void RpSkinPipelinesDestroy(void);
RwPipeline* RpSkinGetPipeline(void);
void RpSkinAtomicSetPipeline(RpAtomic* atomic, RwUInt32 variant);
RwBool RpSkinPlatformDataRead(RwStream* stream, RpGeometry* geometry);
RwStream* RpSkinPlatformDataWrite(RwStream* stream, const RpGeometry* geometry);


enum : RwInt32 { rwD3D9STANDINSKINDRAWS = 8, rwD3D9STANDINSKINBONES = 64 };
struct RwD3D9StandInSkinDraw {
    const RpAtomic* atomic;
    const void* hierarchy;
    const RpSkin* skin;
    RwInt32 hierarchyFlags;
    RwInt32 numMatrices;  // copied: at most rwD3D9STANDINSKINBONES
    RwMatrix matrices[rwD3D9STANDINSKINBONES];
};
struct RwD3D9StandInSkinLog {
    RwInt32 draws;            // runs of the skin pipeline
    RwInt32 pipelinesSet;     // RpSkinAtomicSetPipeline calls
    RwUInt32 lastVariant;
    RwD3D9StandInSkinDraw draw[rwD3D9STANDINSKINDRAWS];  // the first draws since the reset
};
RwD3D9StandInSkinLog* RwD3D9StandInGetSkinLog(void);
void RwD3D9StandInResetSkinLog(void);
// ---- end of skin pipeline ----

// ---- Device hooks ----
// The steps of device start, stop and reset that belong to parts of the driver not built yet.
// Each logs its name, so the order of a start, stop or reset can be checked.
enum : RwInt32 { rwD3D9STANDINHOOKS = 64 };
struct RwD3D9StandInHookLog {
    RwInt32 count;
    const char* name[rwD3D9STANDINHOOKS];  // the first steps since the reset, in order
};
RwD3D9StandInHookLog* RwD3D9StandInGetHookLog(void);
void RwD3D9StandInResetHookLog(void);

void RwD3D9RasterListOpen(void);         // "raster list open"
void RwD3D9RasterListClose(void);        // "raster list close"
void RwD3D9ReleaseVideoMemoryRasters(void);     // "video-memory rasters release"
RwBool RwD3D9RestoreVideoMemoryRasters(void);   // "video-memory rasters restore"
// A test makes the named restore step fail (null: none).
void RwD3D9StandInFailHook(const char* name);
// ---- end of device hooks ----
