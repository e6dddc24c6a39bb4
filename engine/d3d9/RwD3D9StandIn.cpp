// Stand-in, replaced by the Direct3D 9 driver (engine/d3d9/ over the platform's Direct3D 9 layer).
// The bodies of RwD3D9StandIn.h.
#include "engine/d3d9/RwD3D9StandIn.h"

#include <cstring>
#include <vector>

#include "engine/core/RwColourQuantiser.h"
#include "engine/core/RwError.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwTexture.h"
#include "engine/core/RwResources.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwVector.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9Processor.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMaterial.h"
#include "engine/world/RpWorld.h"

// ---- Rasters ----
namespace {

struct FormatInfo {
    RwUInt8 depth;
    RwUInt8 alpha;
};
// Indexed by the format code >> 8: none, 1555, 565, 4444, LUM8, 8888, 888, depth 16, 24 (in
// 32 bits) and 32, 555.
const FormatInfo kRasterFormats[] = {{0, 0},  {16, 1}, {16, 0}, {16, 1}, {8, 0}, {32, 1},
                                     {32, 0}, {16, 0}, {32, 0}, {32, 0}, {16, 0}};
constexpr RwUInt32 kNumRasterFormats = sizeof(kRasterFormats) / sizeof(kRasterFormats[0]);
constexpr RwUInt32 kStorageHint = rwMEMHINTDUR_EVENT | rwID_DEVICEMODULE;

RwInt32 s_rasterExtOffset = -1;
RwD3D9StandInRasterLog s_rasterLog;

// Counts the bits up to and including the highest set bit, which is the length of a full mip
// chain. For example, 256 gives 9 (256, 128, ... 1), 300 also gives 9, and zero or a negative
// value gives 0.
RwInt32 SignificantBits(RwInt32 value) {
    RwInt32 bits = 0;
    for (; value > 0; value >>= 1) {
        ++bits;
    }
    return bits;
}

// Rounds a row's bit count up to whole bytes. For example, width 5 at depth 4 is 20 bits, which
// becomes 3 bytes. RwD3D9RasterLock also uses it to turn a sub-raster's x offset into a byte
// offset.
size_t RowBytes(RwInt32 width, RwInt32 depth) {
    return (static_cast<size_t>(width) * static_cast<size_t>(depth) + 7) / 8;
}

// Only these four raster types can have their pixels locked or unlocked. Z-buffers and any other
// type are refused with a lock or unlock error.
bool Lockable(const RwRaster* raster) {
    switch (raster->type & rwRASTERTYPEMASK) {
        case rwRASTERTYPENORMAL:
        case rwRASTERTYPECAMERA:
        case rwRASTERTYPETEXTURE:
        case rwRASTERTYPECAMERATEXTURE:
            return true;
        default:
            return false;
    }
}

// The format code the device uses for a create word, and the raster's depth; false when the
// device cannot make such a raster (with the error recorded where the device names one).
bool ChooseFormat(RwUInt8 type, RwUInt32 format, RwUInt32* codeOut, RwInt32* depthOut) {
    // The pixel-format field of the create word. depthCode marks the depth-buffer codes, which
    // only a camera texture rejects outright.
    RwUInt32 code = format & rwRASTERFORMATPIXELFORMATMASK;
    bool depthCode = code == rwRASTERFORMAT16 || code == rwRASTERFORMAT24 || code == rwRASTERFORMAT32;
    // The code, shifted down by 8, indexes kRasterFormats, so any code past the table is refused
    // before the table is read.
    if ((code >> 8) >= kNumRasterFormats) {
        RwErrorSetCore(E_RW_INVRASTERFORMAT);
        return false;
    }
    // 4-bit palettes only under the images section's 4-bit policy (the device has none).
    bool pal4 = (format & rwRASTERFORMATPAL4) != 0;
    if (pal4 && !RwD3D9StandInAcceptsPalette4()) {
        RwErrorSetCore(E_RW_INVRASTERDEPTH);
        return false;
    }
    // A 4-bit palette also counts as palettised here, so it takes the same path as 8-bit and
    // differs only in the depth it is given.
    bool pal8 = (format & rwRASTERFORMATPAL8) != 0 || pal4;
    switch (type) {
        case rwRASTERTYPENORMAL:
        case rwRASTERTYPETEXTURE:
            if (pal8) {
                // Palette entries are 888 or 8888.
                if (code != rwRASTERFORMATDEFAULT && code != rwRASTERFORMAT888 && code != rwRASTERFORMAT8888) {
                    return false;
                }
                *codeOut = code == rwRASTERFORMATDEFAULT ? rwRASTERFORMAT8888 : code;
                *depthOut = pal4 ? 4 : 8;
                return true;
            }
            *codeOut = code == rwRASTERFORMATDEFAULT ? rwRASTERFORMAT8888 : code;
            break;
        case rwRASTERTYPEZBUFFER:
            // The back buffer has 32 colour bits: its depth buffer is 32-bit.
            if (code != rwRASTERFORMATDEFAULT && code != rwRASTERFORMAT32) {
                RwErrorSetCore(E_RW_INVRASTERDEPTH);
                return false;
            }
            *codeOut = rwRASTERFORMAT32;
            break;
        case rwRASTERTYPECAMERA:
            if (code != rwRASTERFORMATDEFAULT && code != rwRASTERFORMAT888) {
                RwErrorSetCore(E_RW_INVRASTERDEPTH);
                return false;
            }
            *codeOut = rwRASTERFORMAT888;
            break;
        case rwRASTERTYPECAMERATEXTURE:
            if (pal8) {
                RwErrorSetCore(E_RW_INVRASTERFORMAT);
                return false;
            }
            if (depthCode) {
                RwErrorSetCore(E_RW_INVRASTERDEPTH);
                return false;
            }
            *codeOut = code == rwRASTERFORMATDEFAULT ? rwRASTERFORMAT888 : code;
            break;
        default:
            RwErrorSetCore(E_RW_INVRASTERDEPTH);
            return false;
    }
    *depthOut = kRasterFormats[*codeOut >> 8].depth;
    return true;
}

// All mip levels live in one zeroed block, back to back. Its size is the last level's offset plus
// that level's bytes. For example, 4 x 2 at 32 bits with mipmaps gives 3 levels: 32 bytes at
// offset 0, 8 bytes at offset 32 and 4 bytes at offset 40, so 44 bytes in all. The raster's format
// and depth must already be set.
RwBool AllocateStorage(RwRaster* raster, RwD3D9RasterExt* ext) {
    if (raster->width > rwD3D9MAXRASTERSIZE || raster->height > rwD3D9MAXRASTERSIZE) {
        RwErrorSetCore(E_RW_INVIMAGESIZE);
        return FALSE;
    }
    // storageWidth, storageHeight and levels must be set before RwD3D9RasterGetLevel is called
    // below, because it reads them from the driver block.
    ext->storageWidth = raster->width;
    ext->storageHeight = raster->height;
    // raster->format holds the format bits shifted down by 8, so the mipmap flag is tested in that
    // shifted form.
    ext->levels = (raster->format & (rwRASTERFORMATMIPMAP >> 8))
                      ? SignificantBits(raster->width > raster->height ? raster->width : raster->height)
                      : 1;
    RwD3D9RasterLevel last = {};
    RwD3D9RasterGetLevel(raster, ext->levels - 1, &last);
    size_t size = last.offset + static_cast<size_t>(last.stride) * static_cast<size_t>(last.height);
    ext->storage = static_cast<RwUInt8*>(RwCalloc(1, size, kStorageHint));
    if (ext->storage == nullptr) {
        // Zero levels makes RwD3D9RasterGetLevel refuse every level of a raster that has no
        // storage.
        ext->levels = 0;
        RwErrorSetCommon(E_RW_NOMEM);
        return FALSE;
    }
    ext->storageSize = size;
    // liveStorage counts blocks allocated and not yet freed. RwD3D9RasterDestroy decrements it.
    ++s_rasterLog.liveStorage;
    return TRUE;
}

}  // namespace

// Reserves room for an RwD3D9RasterExt inside every raster. It must run before any raster is
// created or looked at, since RwD3D9RasterExtGet adds the offset unchecked. A negative offset
// means registration failed.
RwBool RwD3D9RasterExtensionAttach(void) {
    s_rasterExtOffset =
        RwRasterRegisterPlugin(static_cast<RwInt32>(sizeof(RwD3D9RasterExt)), rwID_DEVICEMODULE, nullptr, nullptr,
                               nullptr);
    return s_rasterExtOffset >= 0;
}

RwD3D9RasterExt* RwD3D9RasterExtGet(RwRaster* raster) {
    return reinterpret_cast<RwD3D9RasterExt*>(reinterpret_cast<RwUInt8*>(raster) + s_rasterExtOffset);
}

// Codes past the table give depth 0 (and no alpha, below) rather than an error.
RwInt32 RwD3D9RasterFormatDepth(RwUInt32 formatCode) {
    RwUInt32 index = (formatCode & rwRASTERFORMATPIXELFORMATMASK) >> 8;
    return index < kNumRasterFormats ? kRasterFormats[index].depth : 0;
}

RwBool RwD3D9RasterFormatHasAlpha(RwUInt32 formatCode) {
    RwUInt32 index = (formatCode & rwRASTERFORMATPIXELFORMATMASK) >> 8;
    return index < kNumRasterFormats ? kRasterFormats[index].alpha : FALSE;
}

// Walks the levels from 0. Each one halves the previous size, rounding down, but never drops below
// 1, and its offset is the sum of the bytes of the levels before it. For example, 5 x 3 at 8 bits
// gives 5 x 3, then 2 x 1 at offset 15, then 1 x 1 at offset 17. Any level outside [0, levels)
// fails, so the endless loop always ends at a return.
RwBool RwD3D9RasterGetLevel(RwRaster* topRaster, RwInt32 level, RwD3D9RasterLevel* out) {
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(topRaster);
    if (level < 0 || level >= ext->levels) {
        return FALSE;
    }
    size_t offset = 0;
    for (RwInt32 i = 0;; ++i) {
        RwInt32 width = ext->storageWidth >> i;
        RwInt32 height = ext->storageHeight >> i;
        RwD3D9RasterLevel here = {width > 0 ? width : 1, height > 0 ? height : 1, 0, offset};
        here.stride = static_cast<RwInt32>(RowBytes(here.width, topRaster->depth));
        if (i == level) {
            *out = here;
            return TRUE;
        }
        offset += static_cast<size_t>(here.stride) * static_cast<size_t>(here.height);
    }
}

RwD3D9StandInRasterLog* RwD3D9StandInGetRasterLog(void) { return &s_rasterLog; }

// Clears the creates, destroys, locks and unlocks counters but keeps liveStorage, since the blocks
// it counts still exist.
void RwD3D9StandInResetRasterLog(void) {
    RwInt32 live = s_rasterLog.liveStorage;
    s_rasterLog = RwD3D9StandInRasterLog{};
    s_rasterLog.liveStorage = live;  // storage outlives a reset of the counters
}

// The create word carries the raster type, the flags and the format bits. The driver block is
// zeroed first, and lockedLevel 0xFF marks it as not locked.
RwBool RwD3D9RasterCreate(void*, void* rasterIn, RwInt32 createWord) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(raster);
    *ext = RwD3D9RasterExt{};
    ext->lockedLevel = 0xFF;
    RwUInt8 type = static_cast<RwUInt8>(createWord & rwRASTERTYPEMASK);
    RwUInt32 format = static_cast<RwUInt32>(createWord) & rwRASTERFORMATMASK;
    RwUInt32 code = 0;
    RwInt32 depth = 0;
    if (!ChooseFormat(type, format, &code, &depth)) {
        return FALSE;
    }
    // Replaces only the pixel-format field with the chosen code, keeping the palette and mipmap
    // bits.
    format = (format & ~static_cast<RwUInt32>(rwRASTERFORMATPIXELFORMATMASK)) | code;
    raster->type = type;
    raster->flags = static_cast<RwUInt8>(createWord & rwRASTERFLAGSMASK);
    raster->format = static_cast<RwUInt8>(format >> 8);
    raster->depth = depth;
    raster->pixels = nullptr;
    raster->palette = nullptr;
    ext->alpha = static_cast<RwUInt8>(RwD3D9RasterFormatHasAlpha(code));
    // An empty raster never gets storage. Its flags are replaced wholesale, not OR-ed.
    if (raster->width == 0 || raster->height == 0) {
        raster->flags = rwRASTERDONTALLOCATE;
        raster->stride = 0;
    } else if (type == rwRASTERTYPECAMERA ||
               (type != rwRASTERTYPEZBUFFER && (raster->flags & rwRASTERDONTALLOCATE) == 0)) {
        if (!AllocateStorage(raster, ext)) {
            return FALSE;
        }
    }
    ++s_rasterLog.creates;
    return TRUE;
}

// Frees the pixel block and the palette and releases any swap chain, then zeroes the driver block
// so that nothing is freed twice.
RwBool RwD3D9RasterDestroy(void*, void* rasterIn, RwInt32) {
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(static_cast<RwRaster*>(rasterIn));
    if (ext->storage != nullptr) {
        RwFree(ext->storage);
        --s_rasterLog.liveStorage;
    }
    RwFree(ext->palette);
    if (ext->swapChain != nullptr) ext->swapChain->Release();
    *ext = RwD3D9RasterExt{};
    ++s_rasterLog.destroys;
    return TRUE;
}

// A sub-raster copies its parent's layout. It keeps no storage of its own: locking it addresses
// the top raster's block. Its pixels start null, so it begins unlocked.
RwBool RwD3D9RasterSubRaster(void* subRasterIn, void* parentIn, RwInt32) {
    RwRaster* subRaster = static_cast<RwRaster*>(subRasterIn);
    const RwRaster* parent = static_cast<const RwRaster*>(parentIn);
    subRaster->stride = parent->stride;
    subRaster->depth = parent->depth;
    subRaster->type = parent->type;
    subRaster->format = parent->format;
    subRaster->pixels = nullptr;
    return TRUE;
}

// The lock word's low byte is the mode and the next byte is the mip level. For example, 0x0203
// asks for level 2 with mode 3.
RwBool RwD3D9RasterLock(void* pixelsOut, void* rasterIn, RwInt32 lockWord) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    // Non-null pixels means the raster is already locked, so a second lock is refused.
    if (raster->pixels != nullptr || !Lockable(raster)) {
        RwErrorSetCore(E_RW_INVRASTERLOCKREQ);
        return FALSE;
    }
    RwInt32 level = (lockWord >> 8) & 0xFF;
    RwInt32 mode = lockWord & 0xFF;
    RwRaster* top = RwRasterGetTopRaster(raster);
    RwD3D9RasterLevel surface;
    // An empty raster has nothing to lock (the module's default 0 x 0 context has no driver
    // block at all to look at).
    if (top->width <= 0 || top->height <= 0 || RwD3D9RasterExtGet(top)->storage == nullptr ||
        !RwD3D9RasterGetLevel(top, level, &surface)) {
        return FALSE;  // nothing to lock on the device: no error of its own
    }
    // The locked rectangle: the whole level for a top-level raster, else the sub-raster's
    // rectangle, which must lie on the level and start on a whole byte.
    RwInt32 x = 0;
    RwInt32 y = 0;
    RwInt32 width = surface.width;
    RwInt32 height = surface.height;
    if (raster != top) {
        x = raster->offsetX;
        y = raster->offsetY;
        width = raster->width;
        height = raster->height;
        // The sub-raster's rectangle must fit inside the level and begin on a byte boundary. At
        // depth 4, an odd x would start mid-byte and is refused.
        if (x < 0 || y < 0 || width > surface.width - x || height > surface.height - y ||
            (static_cast<size_t>(x) * static_cast<size_t>(top->depth)) % 8 != 0) {
            return FALSE;
        }
    }
    // The address is the level's offset, plus y whole rows, plus the bytes before column x.
    RwUInt8* pixels = RwD3D9RasterExtGet(top)->storage + surface.offset +
                      static_cast<size_t>(y) * static_cast<size_t>(surface.stride) + RowBytes(x, top->depth);
    // Width, height, stride and pixels are overwritten for the lock's duration. RwD3D9RasterUnlock
    // restores them from these saved copies.
    raster->savedPixels = raster->pixels;
    raster->savedWidth = raster->width;
    raster->savedHeight = raster->height;
    raster->savedStride = raster->stride;
    // A sub-raster's size is shifted down by the level, while a top raster takes the level's own
    // size computed above. Either way the result is clamped to at least 1.
    if (raster != top) {
        width = raster->width >> level;
        height = raster->height >> level;
    }
    raster->width = width > 0 ? width : 1;
    raster->height = height > 0 ? height : 1;
    raster->stride = surface.stride;
    raster->pixels = pixels;
    if (mode & rwRASTERLOCKREAD) {
        raster->privateFlags |= rwRASTERPIXELLOCKEDREAD;
    }
    if (mode & rwRASTERLOCKWRITE) {
        raster->privateFlags |= rwRASTERPIXELLOCKEDWRITE;
    }
    // The level is kept in the locked raster's own driver block. RwD3D9RasterUnlock reads it back
    // to decide whether mip levels need rebuilding.
    RwD3D9RasterExtGet(raster)->lockedLevel = static_cast<RwUInt8>(level);
    *static_cast<RwUInt8**>(pixelsOut) = pixels;
    ++s_rasterLog.locks;
    return TRUE;
}

RwBool RwD3D9RasterUnlock(void*, void* rasterIn, RwInt32) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    if (raster->pixels == nullptr || !Lockable(raster)) {
        RwErrorSetCore(E_RW_INVRASTERUNLOCKREQ);
        return FALSE;
    }
    // The level and the write flag are read before the lock state is cleared, because
    // RwD3D9StandInAfterUnlock needs both.
    const RwInt32 level = RwD3D9RasterExtGet(raster)->lockedLevel;
    const RwBool written = (raster->privateFlags & rwRASTERPIXELLOCKEDWRITE) != 0;
    raster->width = raster->savedWidth;
    raster->height = raster->savedHeight;
    raster->stride = raster->savedStride;
    raster->pixels = raster->savedPixels;
    raster->privateFlags &= static_cast<RwUInt8>(~rwRASTERPIXELLOCKED);
    RwD3D9RasterExtGet(raster)->lockedLevel = 0xFF;
    ++s_rasterLog.unlocks;
    // By this point the raster is fully back to its unlocked state.
    RwD3D9StandInAfterUnlock(raster, level, written);  // automatic mip levels: images section
    return TRUE;
}

// Gives 1 for camera and z-buffer rasters. Otherwise it gives the stored level count when storage
// exists, else the full chain for the top raster's size (64 x 16 gives 7). The saved size is used
// while locked, because a lock overwrites width and height with the level's.
RwBool RwD3D9RasterGetMipLevels(void* countOut, void* rasterIn, RwInt32) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    RwInt32 count = 1;
    RwUInt8 type = raster->type & rwRASTERTYPEMASK;
    if (type == rwRASTERTYPENORMAL || type == rwRASTERTYPETEXTURE || type == rwRASTERTYPECAMERATEXTURE) {
        RwRaster* top = RwRasterGetTopRaster(raster);
        RwD3D9RasterExt* ext = RwD3D9RasterExtGet(top);
        RwInt32 width = top->pixels != nullptr ? top->savedWidth : top->width;
        RwInt32 height = top->pixels != nullptr ? top->savedHeight : top->height;
        count = ext->storage != nullptr ? ext->levels : SignificantBits(width > height ? width : height);
    }
    *static_cast<RwInt32*>(countOut) = count;
    return TRUE;
}

// ---- end of rasters ----



// ---- Images and textures ----
namespace {

// The defaults are: policy "as is", an other-size of 0 x 0, and mip levels rebuilt by
// RwTextureRasterGenerateMipmaps rather than by DeviceMakesLevels.
RwD3D9StandInTextureSettings s_textureSettings = {rwD3D9STANDINFORMATASIS, 0, 0, FALSE};
constexpr RwUInt32 kPaletteHint = rwMEMHINTDUR_EVENT | rwID_DEVICEMODULE;
// Every palette is allocated with 256 entries, even for a 4-bit raster.
constexpr RwInt32 kPaletteEntries = 256;

// Undoes the shift-by-8 storage of raster->format, so the result compares with the rwRASTERFORMAT
// codes.
RwUInt32 FormatCode(const RwRaster* raster) {
    return (static_cast<RwUInt32>(raster->format) << 8) & rwRASTERFORMATPIXELFORMATMASK;
}

bool IsPalettised(const RwRaster* raster) {
    return (raster->format & ((rwRASTERFORMATPAL8 | rwRASTERFORMATPAL4) >> 8)) != 0;
}

// The palette of a palettised raster (its top raster's), made on first use; null without memory.
RwRGBA* PaletteOf(RwRaster* raster) {
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(RwRasterGetTopRaster(raster));
    if (ext->palette == nullptr) {
        ext->palette = static_cast<RwUInt8*>(RwCalloc(kPaletteEntries, sizeof(RwRGBA), kPaletteHint));
        if (ext->palette == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
        }
    }
    return reinterpret_cast<RwRGBA*>(ext->palette);
}

// Keeps the high bits of each channel. For example, 565 with r=255, g=128, b=0 packs to 0xF800 |
// 0x0400 | 0 = 0xFC00.
RwUInt32 PackColour(RwUInt32 code, const RwRGBA& c) {
    const RwUInt32 r = c.red, g = c.green, b = c.blue, a = c.alpha;
    switch (code) {
        case rwRASTERFORMAT1555: return (a & 0x80) << 8 | (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3;
        case rwRASTERFORMAT565: return (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3;
        case rwRASTERFORMAT4444: return (a & 0xF0) << 8 | (r & 0xF0) << 4 | (g & 0xF0) | b >> 4;
        // Weighted luminance scaled by alpha. Opaque white gives 255, and any colour with alpha 0
        // gives 0.
        case rwRASTERFORMATLUM8: return ((30 * r + 59 * g + 11 * b) / 100) * a / 255;
        // 888 is stored in 32 bits with the top byte forced to 0xFF.
        case rwRASTERFORMAT888: return 0xFFu << 24 | r << 16 | g << 8 | b;
        case rwRASTERFORMAT555: return (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3;
        default: return a << 24 | r << 16 | g << 8 | b;  // 8888
    }
}

// The dropped low bits come back as zeros, not copies of the high bits. For example, 565 white
// (0xFFFF) reads back as 248, 252, 248. In 4444 only a full alpha nibble becomes 255; otherwise
// the nibble is shifted up.
RwRGBA UnpackColour(RwUInt32 code, RwUInt32 p) {
    auto byte = [](RwUInt32 v) { return static_cast<RwUInt8>(v & 0xFFu); };
    switch (code) {
        case rwRASTERFORMAT1555:
            return {byte((p >> 7) & 0xF8), byte((p >> 2) & 0xF8), byte(p << 3), byte((p & 0x8000) ? 255 : 0)};
        case rwRASTERFORMAT565: return {byte((p >> 8) & 0xF8), byte((p >> 3) & 0xFC), byte(p << 3), 255};
        case rwRASTERFORMAT4444:
            return {byte((p >> 4) & 0xF0), byte(p & 0xF0), byte(p << 4),
                    byte((p & 0xF000) == 0xF000 ? 255 : (p >> 8) & 0xF0)};
        case rwRASTERFORMATLUM8: return {byte(p), byte(p), byte(p), 255};
        case rwRASTERFORMAT888: return {byte(p >> 16), byte(p >> 8), byte(p), 255};
        case rwRASTERFORMAT555: return {byte((p >> 7) & 0xF8), byte((p >> 2) & 0xF8), byte(p << 3), 255};
        default: return {byte(p >> 16), byte(p >> 8), byte(p), byte(p >> 24)};
    }
}

// The raw value of pixel x of a row at the raster's depth (an index for palettised rasters).
RwUInt32 ReadRaw(const RwUInt8* row, RwInt32 x, RwInt32 depth) {
    switch (depth) {
        case 4: return (x & 1) == 0 ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
        case 8: return row[x];
        case 16: return static_cast<RwUInt32>(row[2 * x]) | static_cast<RwUInt32>(row[2 * x + 1]) << 8;
        default: {
            const RwUInt8* p = row + 4 * x;
            return static_cast<RwUInt32>(p[0]) | static_cast<RwUInt32>(p[1]) << 8 | static_cast<RwUInt32>(p[2]) << 16 |
                   static_cast<RwUInt32>(p[3]) << 24;
        }
    }
}

// Mirrors ReadRaw's layout. A 4-bit write keeps the other nibble of the shared byte.
void WriteRaw(RwUInt8* row, RwInt32 x, RwInt32 depth, RwUInt32 value) {
    switch (depth) {
        case 4: {
            RwUInt8& b = row[x >> 1];
            b = (x & 1) == 0 ? static_cast<RwUInt8>((b & 0xF0) | (value & 0x0F)) : static_cast<RwUInt8>((b & 0x0F) | (value & 0x0F) << 4);
            break;
        }
        case 8: row[x] = static_cast<RwUInt8>(value); break;
        case 16:
            row[2 * x] = static_cast<RwUInt8>(value);
            row[2 * x + 1] = static_cast<RwUInt8>(value >> 8);
            break;
        default:
            for (int i = 0; i < 4; ++i) row[4 * x + i] = static_cast<RwUInt8>(value >> (8 * i));
            break;
    }
}

// A 32-bit image holds RwRGBA directly. 4- and 8-bit images hold one palette index per byte, and a
// 4-bit image uses only the low nibble.
const RwRGBA& ImageColour(const RwImage* image, const RwUInt8* row, RwInt32 x) {
    if (image->depth == 32) return reinterpret_cast<const RwRGBA*>(row)[x];
    return image->palette[image->depth == 4 ? (row[x] & 0x0F) : row[x]];
}

// Locks level 0 when the raster is not locked; false when it is locked in another way or the
// lock fails.
bool LockFor(RwRaster* raster, RwInt32 mode, RwInt32 lockedFlag, bool* lockedHere) {
    *lockedHere = false;
    if (raster->pixels != nullptr) {
        return (raster->privateFlags & lockedFlag) != 0;
    }
    if (RwRasterLock(raster, 0, mode) == nullptr) {
        return false;
    }
    *lockedHere = true;
    return true;
}

// Indices and palette for a palettised raster: the image's own when they fit, else quantised.
bool WriteIndexed(RwRaster* raster, const RwImage* image) {
    RwRGBA* palette = PaletteOf(raster);
    if (palette == nullptr) return false;
    // Every index written is masked to this count. At depth 4 the mask is 0x0F.
    const RwInt32 entries = 1 << raster->depth;
    const bool own = image->depth == 4 || (image->depth == 8 && raster->depth == 8);
    RwUInt8* indices = nullptr;  // quantised indices, through the engine's memory functions
    const RwUInt8* source = image->cpPixels;
    RwInt32 sourceStride = image->stride;
    if (own) {
        std::memcpy(palette, image->palette, sizeof(RwRGBA) * static_cast<size_t>(image->depth == 4 ? 16 : 256));
    } else {
        RwColourQuantiser q;
        if (!RwColourQuantiserInit(&q)) return false;
        bool added = RwColourQuantiserAddImage(&q, image, 1.0f) != 0;
        if (added) {
            std::memset(palette, 0, sizeof(RwRGBA) * kPaletteEntries);
            RwColourQuantiserBuildPalette(palette, entries, &q);
            // The quantiser maps one byte per pixel, so the quantised rows have stride
            // image->width.
            indices = static_cast<RwUInt8*>(RwMalloc(static_cast<size_t>(image->width) * static_cast<size_t>(image->height),
                                                     rwMEMHINTDUR_FUNCTION | rwID_DEVICEMODULE));
            if (indices != nullptr) RwColourQuantiserMapImage(indices, image->width, 8, 0, &q, image);
        }
        RwColourQuantiserTerm(&q);
        // The quantiser is terminated before this check, so it is ended on every path.
        if (!added || indices == nullptr) return false;
        source = indices;
        sourceStride = image->width;
    }
    for (RwInt32 y = 0; y < raster->height; ++y) {
        const RwUInt8* in = source + static_cast<size_t>(y) * sourceStride;
        RwUInt8* out = raster->pixels + static_cast<size_t>(y) * raster->stride;
        for (RwInt32 x = 0; x < raster->width; ++x) {
            WriteRaw(out, x, raster->depth, static_cast<RwUInt32>(in[x] & (entries - 1)));
        }
    }
    if (indices != nullptr) RwFree(indices);
    return true;
}

// Each level i point-sampled from level i - 1, as a device makes levels of its own.
void DeviceMakesLevels(RwRaster* raster) {
    RwRaster* top = RwRasterGetTopRaster(raster);
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(top);
    for (RwInt32 i = 1; i < ext->levels; ++i) {
        RwD3D9RasterLevel above = {}, here = {};
        RwD3D9RasterGetLevel(top, i - 1, &above);
        RwD3D9RasterGetLevel(top, i, &here);
        for (RwInt32 y = 0; y < here.height; ++y) {
            const RwInt32 sy = 2 * y < above.height ? 2 * y : above.height - 1;
            const RwUInt8* in = ext->storage + above.offset + static_cast<size_t>(sy) * above.stride;
            RwUInt8* out = ext->storage + here.offset + static_cast<size_t>(y) * here.stride;
            for (RwInt32 x = 0; x < here.width; ++x) {
                const RwInt32 sx = 2 * x < above.width ? 2 * x : above.width - 1;
                WriteRaw(out, x, top->depth, ReadRaw(in, sx, top->depth));
            }
        }
    }
}

}  // namespace

RwD3D9StandInTextureSettings* RwD3D9StandInGetTextureSettings(void) { return &s_textureSettings; }

void RwD3D9StandInResetTextureSettings(void) { s_textureSettings = {rwD3D9STANDINFORMATASIS, 0, 0, FALSE}; }

RwBool RwD3D9StandInAcceptsPalette4(void) { return s_textureSettings.policy == rwD3D9STANDINFORMATPALETTE4; }

// Rebuilds levels only after a written lock of level 0 on a top raster that has storage and sets
// both the mipmap and the automatic-mipmap flags.
void RwD3D9StandInAfterUnlock(RwRaster* raster, RwInt32 level, RwBool written) {
    const RwUInt8 wanted = (rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP) >> 8;
    if (level != 0 || !written || (raster->format & wanted) != wanted || RwRasterGetTopRaster(raster) != raster ||
        RwD3D9RasterExtGet(raster)->storage == nullptr) {
        return;
    }
    if (s_textureSettings.deviceMakesMipmaps) {
        DeviceMakesLevels(raster);
    } else {
        RwTextureRasterGenerateMipmaps(raster, nullptr);
    }
}

// The image must match the raster's current size. A 32-bit image accepts any raster. An 8-bit
// image accepts an 8-bit palettised or LUM8 raster, and a 4-bit image only a 4-bit palettised one.
RwBool RwD3D9RasterToImage(void* imageIn, void* rasterIn, RwInt32) {
    RwImage* image = static_cast<RwImage*>(imageIn);
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    bool lockedHere = false;
    if (!LockFor(raster, rwRASTERLOCKREAD, rwRASTERPIXELLOCKED, &lockedHere)) {
        return FALSE;
    }
    bool ok = image->cpPixels != nullptr && image->width == raster->width && image->height == raster->height;
    const RwUInt32 code = FormatCode(raster);
    const bool palettised = IsPalettised(raster);
    const RwRGBA* palette = palettised ? PaletteOf(raster) : nullptr;
    if (!ok) {
        RwErrorSetCommon(E_RW_INVIMAGESIZE);
    } else if (palettised && palette == nullptr) {
        ok = false;
    } else if (image->depth == 32) {
        for (RwInt32 y = 0; y < raster->height; ++y) {
            const RwUInt8* in = raster->pixels + static_cast<size_t>(y) * raster->stride;
            RwRGBA* out = reinterpret_cast<RwRGBA*>(image->cpPixels + static_cast<size_t>(y) * image->stride);
            for (RwInt32 x = 0; x < raster->width; ++x) {
                RwUInt32 raw = ReadRaw(in, x, raster->depth);
                out[x] = palettised ? palette[raw] : UnpackColour(code, raw);
            }
        }
    } else if ((image->depth == 8 && raster->depth == 8 && (palettised || code == rwRASTERFORMATLUM8)) ||
               (image->depth == 4 && raster->depth == 4 && palettised)) {
        for (RwInt32 y = 0; y < raster->height; ++y) {
            const RwUInt8* in = raster->pixels + static_cast<size_t>(y) * raster->stride;
            RwUInt8* out = image->cpPixels + static_cast<size_t>(y) * image->stride;
            for (RwInt32 x = 0; x < raster->width; ++x) out[x] = static_cast<RwUInt8>(ReadRaw(in, x, raster->depth));
        }
        const RwInt32 entries = image->depth == 4 ? 16 : 256;
        for (RwInt32 i = 0; i < entries; ++i) {
            // LUM8 has no palette, so the image gets a grey ramp: entry i is (i, i, i, 255).
            image->palette[i] = palette != nullptr ? palette[i]
                                                   : RwRGBA{static_cast<RwUInt8>(i), static_cast<RwUInt8>(i),
                                                            static_cast<RwUInt8>(i), 255};
        }
    } else {
        RwErrorSetCore(E_RW_INVRASTERDEPTH);
        ok = false;
    }
    if (lockedHere) RwRasterUnlock(raster);
    return ok ? TRUE : FALSE;
}

// Locks for writing with no fetch, since every pixel is overwritten. An image of a different size
// is first resampled into a temporary copy, which is destroyed before returning.
RwBool RwD3D9ImageToRaster(void* rasterIn, void* imageIn, RwInt32) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    const RwImage* image = static_cast<const RwImage*>(imageIn);
    if (image->depth != 4 && image->depth != 8 && image->depth != 32) {
        RwErrorSetCommon(E_RW_INVIMAGEDEPTH);
        return FALSE;
    }
    bool lockedHere = false;
    if (!LockFor(raster, rwRASTERLOCKWRITE | rwRASTERLOCKNOFETCH, rwRASTERPIXELLOCKEDWRITE, &lockedHere)) {
        return FALSE;
    }
    RwImage* resampled = nullptr;
    if (image->width != raster->width || image->height != raster->height) {
        resampled = RwImageCreateResample(image, raster->width, raster->height);
        image = resampled;
    }
    bool ok = image != nullptr;
    const RwUInt32 code = FormatCode(raster);
    if (!ok) {
        // no resampled copy: nothing written
    } else if (IsPalettised(raster)) {
        ok = WriteIndexed(raster, image);
    } else if (raster->depth == 8 || raster->depth == 16 || raster->depth == 32) {
        for (RwInt32 y = 0; y < raster->height; ++y) {
            const RwUInt8* in = image->cpPixels + static_cast<size_t>(y) * image->stride;
            RwUInt8* out = raster->pixels + static_cast<size_t>(y) * raster->stride;
            for (RwInt32 x = 0; x < raster->width; ++x) {
                WriteRaw(out, x, raster->depth, PackColour(code, ImageColour(image, in, x)));
            }
        }
    } else {
        RwErrorSetCore(E_RW_INVRASTERDEPTH);
        ok = false;
    }
    if (resampled != nullptr) RwImageDestroy(resampled);
    if (lockedHere) RwRasterUnlock(raster);
    return ok ? TRUE : FALSE;
}

RwBool RwD3D9TextureSetRaster(void* texture, void* raster, RwInt32) {
    static_cast<RwTexture*>(texture)->raster = static_cast<RwRaster*>(raster);
    return TRUE;
}

// Fills in the raster's size, depth, type and format from the image and the policy. The refuse
// policy fails. By default a 32-bit image gets 8888 and any other image gets an 8-bit palette of
// 8888 entries. The palette policies force their depth. Mipmap bits pass through only for texture
// types. The 4-bit policy is also what lets ChooseFormat accept PAL4.
RwBool RwD3D9ImageFindRasterFormat(void* rasterIn, void* imageIn, RwInt32 rasterType) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    const RwImage* image = static_cast<const RwImage*>(imageIn);
    const RwD3D9StandInTextureSettings& s = s_textureSettings;
    if (s.policy == rwD3D9STANDINFORMATREFUSE) {
        return FALSE;
    }
    RwInt32 format = image->depth == 32 ? rwRASTERFORMAT8888 : rwRASTERFORMATPAL8 | rwRASTERFORMAT8888;
    if (s.policy == rwD3D9STANDINFORMATPALETTE8) format = rwRASTERFORMATPAL8 | rwRASTERFORMAT8888;
    if (s.policy == rwD3D9STANDINFORMATPALETTE4) format = rwRASTERFORMATPAL4 | rwRASTERFORMAT8888;
    const RwInt32 type = rasterType & rwRASTERTYPEMASK;
    if (type == rwRASTERTYPETEXTURE || type == rwRASTERTYPECAMERATEXTURE) {
        format |= rasterType & (rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP);
    }
    const bool other = s.policy == rwD3D9STANDINFORMATOTHERSIZE;
    raster->width = other ? s.otherWidth : image->width;
    raster->height = other ? s.otherHeight : image->height;
    raster->depth = (format & rwRASTERFORMATPAL4) ? 4 : (format & rwRASTERFORMATPAL8) ? 8 : 32;
    raster->type = static_cast<RwUInt8>(type);
    raster->format = static_cast<RwUInt8>(format >> 8);
    return TRUE;
}

RwBool RwD3D9RasterLockPalette(void* paletteOut, void* rasterIn, RwInt32 lockMode) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    // A non-null raster->palette marks the palette as already locked.
    if (!IsPalettised(raster) || raster->palette != nullptr) {
        RwErrorSetCore(E_RW_INVRASTERLOCKREQ);
        return FALSE;
    }
    RwRGBA* palette = PaletteOf(raster);
    if (palette == nullptr) {
        return FALSE;
    }
    raster->palette = reinterpret_cast<RwUInt8*>(palette);
    if (lockMode & rwRASTERLOCKREAD) raster->privateFlags |= rwRASTERPALETTELOCKEDREAD;
    if (lockMode & rwRASTERLOCKWRITE) raster->privateFlags |= rwRASTERPALETTELOCKEDWRITE;
    *static_cast<RwUInt8**>(paletteOut) = raster->palette;
    return TRUE;
}

// Only the pointer is cleared, which is what lets the next RwD3D9RasterLockPalette succeed.
RwBool RwD3D9RasterUnlockPalette(void*, void* rasterIn, RwInt32) {
    static_cast<RwRaster*>(rasterIn)->palette = nullptr;
    return TRUE;
}

// ---- end of images and textures ----


// ---- Device hooks ----
namespace {

// The names of the device steps in call order, as logged by Hook.
RwD3D9StandInHookLog s_hookLog;
// The name of the step that Hook reports as failing; null means no step fails.
const char* s_failingHook = nullptr;

// Logs the step; false when a test made it fail.
bool Hook(const char* name) {
    if (s_hookLog.count < rwD3D9STANDINHOOKS) s_hookLog.name[s_hookLog.count] = name;
    ++s_hookLog.count;
    return s_failingHook == nullptr || std::strcmp(s_failingHook, name) != 0;
}

}  // namespace

RwD3D9StandInHookLog* RwD3D9StandInGetHookLog(void) { return &s_hookLog; }
void RwD3D9StandInResetHookLog(void) { s_hookLog = RwD3D9StandInHookLog{}; }

void RwD3D9RasterListOpen(void) { Hook("raster list open"); }
void RwD3D9RasterListClose(void) { Hook("raster list close"); }
void RwD3D9ReleaseVideoMemoryRasters(void) { Hook("video-memory rasters release"); }
RwBool RwD3D9RestoreVideoMemoryRasters(void) { return Hook("video-memory rasters restore"); }
// Keeps the pointer itself, so the string must outlive its use. Passing null stops any step from
// failing.
void RwD3D9StandInFailHook(const char* name) { s_failingHook = name; }
// ---- end of device hooks ----
