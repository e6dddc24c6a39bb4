#include "engine/d3d9/RwD3D9StandIn.h"

#include <cstring>

#include "engine/core/RwCoreModuleStandIns.h"
#include "engine/core/RwError.h"
#include "engine/core/RwIm3D.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Processor.h"

namespace {

RwDevice s_device = {
    1.0f,
    RwD3D9DeviceSystem,
    0.0f,
    1.0f,
    RwD3D9EngineRenderStateSet,
    RwD3D9EngineRenderStateGet,
    RwD3D9Im2DRenderLine,
    RwD3D9Im2DRenderTriangle,
    RwD3D9Im2DRenderPrimitive,
    RwD3D9Im2DRenderIndexedPrimitive,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Declaration types UBYTE4, UBYTE4N, SHORT2N, SHORT4N, USHORT2N, USHORT4N; no DEC3N.
RwD3D9Caps s_caps = {0x3Fu, 256u, 1.0f, 0u};

void* s_renderStates[rwD3D9RENDERSTATECOUNT];
RwInt32 s_currentMode = 0;
bool s_deviceOpen = false;

const RwVideoMode kVideoModes[] = {
    {1024, 768, 32, 0, 0, 0},
};
const RwInt32 kNumVideoModes = static_cast<RwInt32>(sizeof(kVideoModes) / sizeof(kVideoModes[0]));

RwBool StandardNothing(void*, void*, RwInt32) { return TRUE; }
RwBool StandardNotBuilt(void*, void*, RwInt32) { return FALSE; }

void InstallRasterFunctions(RwStandardFunc* table, RwInt32 count);  // rasters section
void InstallCameraFunctions(RwStandardFunc* table, RwInt32 count);  // cameras section

}  // namespace

RwDevice* RwD3D9GetDeviceRecord(void) { return &s_device; }

RwD3D9Caps* RwD3D9GetCaps(void) { return &s_caps; }

RwBool RwD3D9GetStandardFunctions(RwStandardFunc* table, RwInt32 count) {
    for (RwInt32 slot = 0; slot < count; ++slot) {
        table[slot] = StandardNotBuilt;
    }
    if (count > 22) {
        table[0] = StandardNothing;
        table[22] = StandardNothing;
    }
    InstallRasterFunctions(table, count);
    InstallCameraFunctions(table, count);
    return TRUE;
}

RwBool RwD3D9DeviceSystem(RwInt32 request, void* out, void* inOut, RwInt32 integer) {
    switch (request) {
        case rwDEVICESYSTEMOPEN: {
            RwEngineOpenParams* params = static_cast<RwEngineOpenParams*>(inOut);
            if (params == nullptr || s_deviceOpen) {
                return FALSE;
            }
            s_deviceOpen = true;
            RwD3D9ProcessorTest();  // processor features are fixed at open
            return TRUE;
        }
        case rwDEVICESYSTEMCLOSE:
            s_deviceOpen = false;
            return TRUE;
        case rwDEVICESYSTEMSTART:
            std::memset(s_renderStates, 0, sizeof(s_renderStates));
            return TRUE;
        case rwDEVICESYSTEMSTOP:
            RwD3D9ProcessorStop();  // the floating-point modes of the start undone
            return TRUE;
        case rwDEVICESYSTEMREGISTER:
            std::memcpy(out, &s_device, sizeof(RwDevice));
            return TRUE;
        case rwDEVICESYSTEMGETNUMMODES:
            *static_cast<RwInt32*>(out) = kNumVideoModes;
            return TRUE;
        case rwDEVICESYSTEMGETMODEINFO:
            if (integer < 0 || integer >= kNumVideoModes) {
                return FALSE;
            }
            *static_cast<RwVideoMode*>(out) = kVideoModes[integer];
            return TRUE;
        case rwDEVICESYSTEMUSEMODE:
            if (integer < 0 || integer >= kNumVideoModes) {
                return FALSE;
            }
            s_currentMode = integer;
            return TRUE;
        case rwDEVICESYSTEMGETMODE:
            *static_cast<RwInt32*>(out) = s_currentMode;
            return TRUE;
        case rwDEVICESYSTEMSTANDARDS:
            return RwD3D9GetStandardFunctions(static_cast<RwStandardFunc*>(out), integer);
        case rwDEVICESYSTEMFINALIZESTART:
            RwD3D9ProcessorStart();  // the modules are open: their transform slots can be replaced
            return TRUE;
        default:
            return FALSE;  // the core answers the sub-system requests itself
    }
}

RwBool RwD3D9EngineRenderStateSet(RwInt32 state, void* value) {
    if (state < 0 || state >= rwD3D9RENDERSTATECOUNT) {
        return FALSE;
    }
    s_renderStates[state] = value;
    return TRUE;
}

RwBool RwD3D9EngineRenderStateGet(RwInt32 state, void* value) {
    if (state < 0 || state >= rwD3D9RENDERSTATECOUNT || value == nullptr) {
        return FALSE;
    }
    *static_cast<void**>(value) = s_renderStates[state];
    return TRUE;
}

RwBool RwD3D9Im2DRenderLine(void*, RwInt32, RwInt32, RwInt32) { return FALSE; }
RwBool RwD3D9Im2DRenderTriangle(void*, RwInt32, RwInt32, RwInt32, RwInt32) { return FALSE; }
RwBool RwD3D9Im2DRenderPrimitive(RwInt32, void*, RwInt32) { return FALSE; }
RwBool RwD3D9Im2DRenderIndexedPrimitive(RwInt32, void*, RwInt32, RwUInt16*, RwInt32) { return FALSE; }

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

RwInt32 SignificantBits(RwInt32 value) {
    RwInt32 bits = 0;
    for (; value > 0; value >>= 1) {
        ++bits;
    }
    return bits;
}

size_t RowBytes(RwInt32 width, RwInt32 depth) {
    return (static_cast<size_t>(width) * static_cast<size_t>(depth) + 7) / 8;
}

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
    RwUInt32 code = format & rwRASTERFORMATPIXELFORMATMASK;
    bool depthCode = code == rwRASTERFORMAT16 || code == rwRASTERFORMAT24 || code == rwRASTERFORMAT32;
    if ((code >> 8) >= kNumRasterFormats) {
        RwErrorSetCore(E_RW_INVRASTERFORMAT);
        return false;
    }
    if (format & rwRASTERFORMATPAL4) {
        RwErrorSetCore(E_RW_INVRASTERDEPTH);
        return false;
    }
    bool pal8 = (format & rwRASTERFORMATPAL8) != 0;
    switch (type) {
        case rwRASTERTYPENORMAL:
        case rwRASTERTYPETEXTURE:
            if (pal8) {
                // Palette entries are 888 or 8888.
                if (code != rwRASTERFORMATDEFAULT && code != rwRASTERFORMAT888 && code != rwRASTERFORMAT8888) {
                    return false;
                }
                *codeOut = code == rwRASTERFORMATDEFAULT ? rwRASTERFORMAT8888 : code;
                *depthOut = 8;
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

RwBool AllocateStorage(RwRaster* raster, RwD3D9RasterExt* ext) {
    if (raster->width > rwD3D9MAXRASTERSIZE || raster->height > rwD3D9MAXRASTERSIZE) {
        RwErrorSetCore(E_RW_INVIMAGESIZE);
        return FALSE;
    }
    ext->storageWidth = raster->width;
    ext->storageHeight = raster->height;
    ext->levels = (raster->format & (rwRASTERFORMATMIPMAP >> 8))
                      ? SignificantBits(raster->width > raster->height ? raster->width : raster->height)
                      : 1;
    RwD3D9RasterLevel last;
    RwD3D9RasterGetLevel(raster, ext->levels - 1, &last);
    size_t size = last.offset + static_cast<size_t>(last.stride) * static_cast<size_t>(last.height);
    ext->storage = static_cast<RwUInt8*>(RwCalloc(1, size, kStorageHint));
    if (ext->storage == nullptr) {
        ext->levels = 0;
        RwErrorSetCommon(E_RW_NOMEM);
        return FALSE;
    }
    ext->storageSize = size;
    ++s_rasterLog.liveStorage;
    return TRUE;
}

}  // namespace

RwBool RwD3D9RasterExtensionAttach(void) {
    s_rasterExtOffset =
        RwRasterRegisterPlugin(static_cast<RwInt32>(sizeof(RwD3D9RasterExt)), rwID_DEVICEMODULE, nullptr, nullptr,
                               nullptr);
    return s_rasterExtOffset >= 0;
}

RwD3D9RasterExt* RwD3D9RasterExtGet(RwRaster* raster) {
    return reinterpret_cast<RwD3D9RasterExt*>(reinterpret_cast<RwUInt8*>(raster) + s_rasterExtOffset);
}

RwInt32 RwD3D9RasterFormatDepth(RwUInt32 formatCode) {
    RwUInt32 index = (formatCode & rwRASTERFORMATPIXELFORMATMASK) >> 8;
    return index < kNumRasterFormats ? kRasterFormats[index].depth : 0;
}

RwBool RwD3D9RasterFormatHasAlpha(RwUInt32 formatCode) {
    RwUInt32 index = (formatCode & rwRASTERFORMATPIXELFORMATMASK) >> 8;
    return index < kNumRasterFormats ? kRasterFormats[index].alpha : FALSE;
}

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

void RwD3D9StandInResetRasterLog(void) {
    RwInt32 live = s_rasterLog.liveStorage;
    s_rasterLog = RwD3D9StandInRasterLog{};
    s_rasterLog.liveStorage = live;  // storage outlives a reset of the counters
}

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
    format = (format & ~static_cast<RwUInt32>(rwRASTERFORMATPIXELFORMATMASK)) | code;
    raster->type = type;
    raster->flags = static_cast<RwUInt8>(createWord & rwRASTERFLAGSMASK);
    raster->format = static_cast<RwUInt8>(format >> 8);
    raster->depth = depth;
    raster->pixels = nullptr;
    raster->palette = nullptr;
    ext->alpha = static_cast<RwUInt8>(RwD3D9RasterFormatHasAlpha(code));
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

RwBool RwD3D9RasterDestroy(void*, void* rasterIn, RwInt32) {
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(static_cast<RwRaster*>(rasterIn));
    if (ext->storage != nullptr) {
        RwFree(ext->storage);
        --s_rasterLog.liveStorage;
    }
    RwFree(ext->palette);
    *ext = RwD3D9RasterExt{};
    ++s_rasterLog.destroys;
    return TRUE;
}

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

RwBool RwD3D9RasterLock(void* pixelsOut, void* rasterIn, RwInt32 lockWord) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    if (raster->pixels != nullptr || !Lockable(raster)) {
        RwErrorSetCore(E_RW_INVRASTERLOCKREQ);
        return FALSE;
    }
    RwInt32 level = (lockWord >> 8) & 0xFF;
    RwInt32 mode = lockWord & 0xFF;
    RwRaster* top = RwRasterGetTopRaster(raster);
    RwD3D9RasterLevel surface;
    if (RwD3D9RasterExtGet(top)->storage == nullptr || !RwD3D9RasterGetLevel(top, level, &surface)) {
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
        if (x < 0 || y < 0 || width > surface.width - x || height > surface.height - y ||
            (static_cast<size_t>(x) * static_cast<size_t>(top->depth)) % 8 != 0) {
            return FALSE;
        }
    }
    RwUInt8* pixels = RwD3D9RasterExtGet(top)->storage + surface.offset +
                      static_cast<size_t>(y) * static_cast<size_t>(surface.stride) + RowBytes(x, top->depth);
    raster->savedPixels = raster->pixels;
    raster->savedWidth = raster->width;
    raster->savedHeight = raster->height;
    raster->savedStride = raster->stride;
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
    raster->width = raster->savedWidth;
    raster->height = raster->savedHeight;
    raster->stride = raster->savedStride;
    raster->pixels = raster->savedPixels;
    raster->privateFlags &= static_cast<RwUInt8>(~rwRASTERPIXELLOCKED);
    // Rasters with automatic mip levels get their lower levels from the texture module once it
    // exists; the stand-in keeps whatever the levels hold.
    RwD3D9RasterExtGet(raster)->lockedLevel = 0xFF;
    ++s_rasterLog.unlocks;
    return TRUE;
}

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

RwBool RwD3D9RasterShowRaster(void* raster, void* dev, RwInt32 flags) {
    ++s_rasterLog.shows;
    s_rasterLog.lastShown = static_cast<RwRaster*>(raster);
    s_rasterLog.lastShowDevice = dev;
    s_rasterLog.lastShowFlags = flags;
    return TRUE;
}

RwBool RwD3D9CameraClear(void* camera, void* colour, RwInt32 clearFlags) {
    ++s_rasterLog.cameraClears;
    s_rasterLog.lastClearCamera = camera;
    if (colour != nullptr) {
        std::memcpy(s_rasterLog.lastClearColour, colour, sizeof(s_rasterLog.lastClearColour));
    }
    s_rasterLog.lastClearFlags = clearFlags;
    return TRUE;
}

namespace {

void InstallRasterFunctions(RwStandardFunc* table, RwInt32 count) {
    struct Slot {
        RwInt32 slot;
        RwStandardFunc function;
    };
    const Slot slots[] = {
        {rwSTANDARDRASTERCREATE, RwD3D9RasterCreate},
        {rwSTANDARDRASTERDESTROY, RwD3D9RasterDestroy},
        {rwSTANDARDRASTERSUBRASTER, RwD3D9RasterSubRaster},
        {rwSTANDARDRASTERLOCK, RwD3D9RasterLock},
        {rwSTANDARDRASTERUNLOCK, RwD3D9RasterUnlock},
        {rwSTANDARDRASTERSHOWRASTER, RwD3D9RasterShowRaster},
        {rwSTANDARDCAMERACLEAR, RwD3D9CameraClear},
        {rwSTANDARDRASTERGETMIPLEVELS, RwD3D9RasterGetMipLevels},
    };
    for (const Slot& entry : slots) {
        if (entry.slot < count) {
            table[entry.slot] = entry.function;
        }
    }
}

}  // namespace
// ---- end of rasters ----

// ---- Immediate-mode 3D ----
namespace {

constexpr size_t kIm3DIndexBufferBytes = 0x1FFFE;

RwD3D9StandInIm3DLog s_im3DLog;
const RwIm3DTransformPacket* s_currentBatch = nullptr;
void* s_im3DIndexBuffer = nullptr;

RwBool InstanceNodeBody(RwPipelineNode*, const RwPipelineNodeParam* params) {
    s_currentBatch = static_cast<const RwIm3DTransformPacket*>(params->dataParam);
    ++s_im3DLog.batches;
    return TRUE;
}

RwInt32 PrimitiveCount(RwInt32 primType, RwInt32 count) {
    switch (primType) {
        case rwPRIMTYPELINELIST: return count / 2;
        case rwPRIMTYPEPOLYLINE: return count > 0 ? count - 1 : 0;
        case rwPRIMTYPETRILIST: return count / 3;
        case rwPRIMTYPETRISTRIP:
        case rwPRIMTYPETRIFAN: return count > 1 ? count - 2 : 0;
        default: return count;
    }
}

RwBool SubmitNodeBody(RwPipelineNode*, const RwPipelineNodeParam* params) {
    const RwIm3DRenderPacket* draw = static_cast<const RwIm3DRenderPacket*>(params->dataParam);
    const RwIm3DTransformPacket* batch = s_currentBatch;
    if (batch != nullptr && draw != nullptr) {
        bool indexed = draw->indices != nullptr && draw->numIndices > 0;
        RwInt32 count = indexed ? draw->numIndices : batch->numVertices;
        RwD3D9StandInIm3DDraw record = {batch->numVertices, draw->primType, batch->flags, draw->numIndices,
                                        batch->numVertices == 0 ? 0 : PrimitiveCount(draw->primType, count),
                                        batch->vertices, draw->indices, batch->matrix};
        if (s_im3DLog.draws < rwD3D9STANDINIM3DDRAWS) {
            s_im3DLog.draw[s_im3DLog.draws] = record;
        }
    }
    ++s_im3DLog.draws;
    return TRUE;  // the device's own errors are not reported
}

RwNodeDefinition s_instanceNode = {"ImmInstance.csl", InstanceNodeBody, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 0, nullptr, 0, nullptr, 0, 0};
RwNodeDefinition s_submitNode = {"nodeD3D9SubmitNoLight.csl", SubmitNodeBody, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, 0, nullptr, 0, nullptr, 0, 0};

}  // namespace

RwNodeDefinition* RwIm3DInstanceNodeGet(void) { return &s_instanceNode; }

RwNodeDefinition* RwD3D9Im3DSubmitNodeGet(void) { return &s_submitNode; }

RwBool RwD3D9Im3DCreateResources(void) {
    RwD3D9Im3DReleaseResources();
    s_im3DIndexBuffer = RwMalloc(kIm3DIndexBufferBytes, rwMEMHINTDUR_GLOBAL | rwID_DEVICEMODULE);
    if (s_im3DIndexBuffer == nullptr) {
        return FALSE;
    }
    ++s_im3DLog.resourcesCreated;
    s_im3DLog.resourcesLive = TRUE;
    return TRUE;
}

void RwD3D9Im3DReleaseResources(void) {
    if (s_im3DIndexBuffer != nullptr) {
        RwFree(s_im3DIndexBuffer);
        s_im3DIndexBuffer = nullptr;
        ++s_im3DLog.resourcesReleased;
    }
    s_im3DLog.resourcesLive = FALSE;
    s_currentBatch = nullptr;
}

RwD3D9StandInIm3DLog* RwD3D9StandInGetIm3DLog(void) { return &s_im3DLog; }

void RwD3D9StandInResetIm3DLog(void) {
    RwBool live = s_im3DLog.resourcesLive;
    s_im3DLog = RwD3D9StandInIm3DLog{};
    s_im3DLog.resourcesLive = live;
}
// ---- end of immediate-mode 3D ----

// ---- Cameras ----
namespace {

RwD3D9StandInCameraLog s_cameraLog;

void InstallCameraFunctions(RwStandardFunc* table, RwInt32 count) {
    if (count > rwSTANDARDCAMERAENDUPDATE) {
        table[rwSTANDARDCAMERABEGINUPDATE] = RwD3D9CameraBeginUpdate;
        table[rwSTANDARDCAMERAENDUPDATE] = RwD3D9CameraEndUpdate;
    }
}

}  // namespace

RwD3D9StandInCameraLog* RwD3D9StandInGetCameraLog(void) { return &s_cameraLog; }

void RwD3D9StandInResetCameraLog(void) { s_cameraLog = RwD3D9StandInCameraLog{}; }

RwBool RwD3D9CameraBeginUpdate(void*, void* camera, RwInt32) {
    RwX87FpuSinglePrecisionSet();
    if (s_cameraLog.failBegin || static_cast<RwCamera*>(camera)->frameBuffer == nullptr) {
        return FALSE;
    }
    ++s_cameraLog.begins;
    s_cameraLog.lastBegin = camera;
    return TRUE;
}

RwBool RwD3D9CameraEndUpdate(void*, void* camera, RwInt32) {
    if (s_cameraLog.failEnd) {
        return FALSE;
    }
    ++s_cameraLog.ends;
    s_cameraLog.lastEnd = camera;
    return TRUE;
}
// ---- end of cameras ----
