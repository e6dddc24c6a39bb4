// The driver's block in every raster and what binds it to a Direct3D 9 object: the format
// tables, the format checks against the adapter, the choice and clamping of formats and sizes,
// raster creation and destruction, device palettes, and the list of rasters that live in video
// memory and are released before and rebuilt after a device Reset.
#pragma once

#include <d3d9.h>

#include "engine/core/RwTypes.h"

struct RwRaster;
struct RwTexture;

// 256 entries as the device takes them, and the number of the device palette that holds them.
struct RwD3D9Palette {
    PALETTEENTRY entries[256];
    RwUInt32 number;
};

// The raster's driver block (plug-in 0x40C); its size is sizeof, whatever the pointer width.
struct RwD3D9RasterExt {
    void* object;            // texture or cube texture; depth-stencil surface; swap-chain back buffer; null: the back buffer
    RwD3D9Palette* palette;  // palettised textures only
    RwUInt8 alpha;           // the pixels carry alpha
    RwUInt8 cubeFace;        // low nibble cube texture, high nibble the face lock and unlock address
    RwUInt8 autoMipmap;      // low nibble the device makes the levels, high nibble compressed pixels
    RwUInt8 lockedLevel;     // 0xFF when not locked
    IDirect3DSurface9* lockedSurface;
    D3DLOCKED_RECT lockedRect;
    RwUInt32 d3dFormat;
    IDirect3DSwapChain9* swapChain;  // a camera raster shown in another window
    HWND window;                     // that window
};

constexpr RwUInt32 rwID_D3D9RASTEREXT = 0x40C;

// Format code >> 8 -> the device format, bits per pixel and alpha.
struct RwD3D9RasterFormatEntry {
    RwUInt32 d3dFormat;
    RwUInt8 depth;
    RwUInt8 alpha;
};
enum : RwInt32 { rwD3D9RASTERFORMATS = 11, rwD3D9FORMATINFOS = 128 };
extern const RwD3D9RasterFormatEntry RwD3D9RasterFormatTable[rwD3D9RASTERFORMATS];

// D3DFORMAT (below 128) -> alpha, bits per pixel and the engine format code (0: none).
struct RwD3D9FormatInfoEntry {
    RwUInt8 alpha;
    RwUInt8 depth;
    RwUInt16 code;
};
const RwD3D9FormatInfoEntry* RwD3D9GetFormatInfo(RwUInt32 d3dFormat);  // zeros past the table

// Registers the block and fills the per-format table; called before the engine opens.
RwBool RwD3D9RasterExtensionAttach(void);
RwD3D9RasterExt* RwD3D9RasterExtGet(RwRaster* raster);
const RwD3D9RasterExt* RwD3D9RasterExtGetConst(const RwRaster* raster);

// Records error 2 of the core and logs the message ("FAILED: where - message"); the last
// message stays readable for diagnosis and tests.
void RwD3D9RecordError(const char* where, const char* message);
const char* RwD3D9LastErrorMessage(void);
void RwD3D9ClearLastErrorMessage(void);

// Checks through CheckDeviceFormat on the current adapter and display format.
RwBool RwD3D9CheckTextureFormat(RwUInt32 d3dFormat);
RwBool RwD3D9CheckRenderTargetFormat(RwUInt32 d3dFormat);
RwBool RwD3D9CheckDepthTextureFormat(RwUInt32 d3dFormat);
RwBool RwD3D9CheckAutoMipmapFormat(RwUInt32 d3dFormat);
RwBool RwD3D9CheckAutoMipmapRenderTargetFormat(RwUInt32 d3dFormat);
RwBool RwD3D9CheckAutoMipmapCubeFormat(RwUInt32 d3dFormat);
RwBool RwD3D9IsDepthFormat(RwUInt32 d3dFormat);  // 70 to 80
RwBool RwD3D9IsDxtFormat(RwUInt32 d3dFormat);

// The format word (code and flags, bits 8-15) a create word is given by the device's formats.
RwInt32 RwD3D9RasterChooseFormat(RwInt32 createWord);
// Width and height to the device's limits; formatAndType = format byte << 8 | type.
void RwD3D9RasterClampSize(RwInt32* width, RwInt32* height, RwInt32 formatAndType);
// Type, flags, chosen format byte and its depth; 1.
RwBool RwD3D9RasterSetFormat(RwRaster* raster, RwInt32 createWord);

// Standard functions 4, 5, 8 and 28.
RwBool RwD3D9RasterCreate(void* unused, void* raster, RwInt32 createWord);
RwBool RwD3D9RasterDestroy(void* unused, void* raster, RwInt32 unusedInt);
RwBool RwD3D9TextureSetRaster(void* texture, void* raster, RwInt32 unusedInt);
RwBool RwD3D9RasterGetMipLevels(void* countOut, void* raster, RwInt32 unusedInt);

// A texture raster on an explicit device format (DXT included); null when the device refuses.
RwRaster* RwD3D9RasterCreateWithD3DFormat(RwInt32 width, RwInt32 height, RwUInt32 d3dFormat, RwInt32 createWord);

// The alpha byte of the texture's raster, 0 without one.
RwBool RwD3D9TextureHasAlpha(const RwTexture* texture);

// The level surface a lock or copy works on (a face of a cube by the face nibble); referenced.
IDirect3DSurface9* RwD3D9RasterLevelSurface(RwRaster* topRaster, RwUInt32 level);

// Device palettes: a record with a number (numbers given back are reused first).
RwD3D9Palette* RwD3D9PaletteTake(void);
void RwD3D9PaletteGiveBack(RwD3D9Palette* palette);

// The video-memory list: opened and closed with the device, walked around every Reset.
void RwD3D9RasterListOpen(void);
void RwD3D9RasterListClose(void);
RwBool RwD3D9RasterListHolds(const RwRaster* raster);
void RwD3D9ReleaseVideoMemoryRasters(void);
RwBool RwD3D9RestoreVideoMemoryRasters(void);
