/*
 * Locks raster pixels and palettes, sets up sub-rasters and holds the destination raster for
 * renders and clears, which also run here. Normal and texture rasters lock a level of their device
 * texture directly. Camera and camera-texture rasters are read through a system-memory copy, which
 * unlock uploads back to the target when the lock was for writing. A lock shrinks the raster's
 * width and height to the locked level and unlock restores them, so lock and unlock must pair on
 * the same raster. Renders choose a device surface copy, a lock-and-copy or a textured quad by the
 * two raster types, and the quad saves and restores every engine state it changes.
 */
#include "engine/d3d9/RwD3D9RasterLock.h"

#include <d3d9.h>

#include <cstring>

#include "engine/core/RwError.h"
#include "engine/core/RwIm2D.h"
#include "engine/core/RwIm3D.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwTexture.h"
#include "engine/d3d9/RwD3D9Convert.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9DeviceReset.h"
#include "engine/d3d9/RwD3D9Im2D.h"
#include "engine/d3d9/RwD3D9Raster.h"
#include "engine/d3d9/RwD3D9RenderState.h"

namespace {

// Engine render states the quad saves and sets.
enum : RwInt32 {
    // The numbers match the cases of RwD3D9EngineRenderStateSet: 1 binds stage 0's raster, 3 and 4
    // set addressing U and V, 9 sets stage 0's filter, 10 and 11 set the blend factors, 12 sets
    // vertex alpha and 14 sets fog.
    kStateTextureRaster = 1,
    kStateAddressU = 3,
    kStateAddressV = 4,
    kStateFilter = 9,
    kStateSourceBlend = 10,
    kStateDestBlend = 11,
    kStateVertexAlpha = 12,
    kStateFog = 14,
};

// The destination of renders and clears, stored as given by RwD3D9SetRasterContext; while it is
// null, renders are refused and clears fail.
RwRaster* s_context = nullptr;

// Flags for a lock taken only to read: D3DLOCK_NO_DIRTY_UPDATE records no dirty region for the
// texture.
constexpr DWORD kReadOnlyLock = D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NO_DIRTY_UPDATE;

// The layout the point argument of RwD3D9RasterRender and RwD3D9RasterRenderFast is read as,
// through a cast of the caller's pointer.
struct Point {
    RwInt32 x;
    RwInt32 y;
};

// A dimension at a mip level, never below 1: width 100 at level 3 is 100 >> 3 = 12, and width 4 at
// level 3 gives 0, which is kept as 1.
RwInt32 Shifted(RwInt32 value, RwInt32 level) {
    const RwInt32 v = value >> level;
    return v > 0 ? v : 1;
}

// The surface a camera or camera-texture raster renders into; referenced.
IDirect3DSurface9* TargetSurface(RwRaster* top, RwUInt32 level) {
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(top);
    // A camera texture renders into its own texture level; a camera uses the surface held in the
    // extension's object when it has a swap chain, else the back buffer.
    if ((top->type & rwRASTERTYPEMASK) == rwRASTERTYPECAMERATEXTURE) return RwD3D9RasterLevelSurface(top, level);
    IDirect3DSurface9* surface =
        ext->swapChain != nullptr ? static_cast<IDirect3DSurface9*>(ext->object) : RwD3D9GetBackBufferSurface();
    // The reference is taken on this path too, so every caller releases what it gets whichever
    // branch supplied it.
    if (surface != nullptr) surface->AddRef();
    return surface;
}

// The sub-raster's rectangle inside its top raster at a level, with offset and size both shifted:
// offset (64, 32) and size 50x20 at level 1 give left 32, top 16, right 57, bottom 26.
RECT SubRect(const RwRaster* raster, RwInt32 level) {
    RECT rect;
    rect.left = raster->offsetX >> level;
    rect.top = raster->offsetY >> level;
    rect.right = rect.left + Shifted(raster->width, level);
    rect.bottom = rect.top + Shifted(raster->height, level);
    return rect;
}

// Publishes a successful lock: sets the read and write lock flags, points pixels at the locked
// bits, saves the full size and replaces it with the level's, and uses the device pitch as the
// stride.
void TakeLock(RwRaster* raster, RwD3D9RasterExt* ext, RwInt32 level, RwInt32 mode, void* pixelsOut) {
    if (mode & rwRASTERLOCKREAD) raster->privateFlags |= rwRASTERPIXELLOCKEDREAD;
    if (mode & rwRASTERLOCKWRITE) raster->privateFlags |= rwRASTERPIXELLOCKEDWRITE;
    raster->pixels = static_cast<RwUInt8*>(ext->lockedRect.pBits);
    raster->savedWidth = raster->width;
    raster->savedHeight = raster->height;
    raster->width = Shifted(raster->width, level);
    raster->height = Shifted(raster->height, level);
    raster->stride = ext->lockedRect.Pitch;
    // Unlock reads the level back for the write-back rectangle and the mipmap decision; unlock
    // resets it to 0xFF.
    ext->lockedLevel = static_cast<RwUInt8>(level);
    *static_cast<RwUInt8**>(pixelsOut) = raster->pixels;
}

// Undoes TakeLock's size change. Null pixels is what marks the raster unlocked, because lock
// refuses a raster whose pixels are not null.
void RestoreSize(RwRaster* raster) {
    raster->width = raster->savedWidth;
    raster->height = raster->savedHeight;
    raster->stride = 0;
    raster->pixels = nullptr;
}

// Clears the recorded level, then regenerates the mip levels of the top raster.
void GenerateLevels(RwRaster* raster, RwD3D9RasterExt* ext) {
    ext->lockedLevel = 0xFF;
    RwTextureRasterGenerateMipmaps(RwRasterGetTopRaster(raster), nullptr);
}

// Camera and camera-texture rasters are render targets: copies into them go through the device,
// not through a lock.
bool CameraLike(RwUInt8 type) {
    const RwUInt8 t = type & rwRASTERTYPEMASK;
    return t == rwRASTERTYPECAMERA || t == rwRASTERTYPECAMERATEXTURE;
}

// Every render and copy failure says the same.
RwBool Refuse() {
    RwD3D9RecordError("RwD3D9RasterRender", "SRC, DST Raster render combination not supported");
    return FALSE;
}

// The StretchRect filter: linear for a stretched copy and point for a same-size one, each only
// when the device's stretch caps offer it, else D3DTEXF_NONE.
D3DTEXTUREFILTERTYPE StretchFilter(bool scaled) {
    const DWORD caps = RwD3D9GetCaps()->StretchRectFilterCaps;
    if (scaled && (caps & (D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR))) return D3DTEXF_LINEAR;
    if (!scaled && (caps & (D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT))) return D3DTEXF_POINT;
    return D3DTEXF_NONE;
}

// The surface a copy reads or writes: a camera's target, or level 0 of a texture; referenced.
IDirect3DSurface9* CopySurfaceOf(RwRaster* top) {
    if ((top->type & rwRASTERTYPEMASK) == rwRASTERTYPECAMERA) return TargetSurface(top, 0);
    return RwD3D9RasterLevelSurface(top, 0);
}

// A normal or texture destination lives in the managed pool, which the device neither copies into
// (UpdateSurface) nor reads a render target into (GetRenderTargetData): the source is locked for
// reading and the destination's top raster for writing, and the pixels go across, through the
// formats' reader and writer when the device formats differ and point-sampled when the rectangle
// is stretched. Nothing is written unless the whole rectangle lies on the destination.
bool CopyByLock(RwRaster* source, RwRaster* dest, const RECT& to) {
    RwRaster* sourceTop = RwRasterGetTopRaster(source);
    RwRaster* destTop = RwRasterGetTopRaster(dest);
    // One surface cannot be locked twice, and the device copies no surface onto itself either.
    if (sourceTop == destTop) return false;
    // The rectangle must be non-empty and lie inside the destination's top raster; with left 10
    // and right 10 the width is 0 and nothing is copied.
    const RwInt32 width = to.right - to.left;
    const RwInt32 height = to.bottom - to.top;
    if (width <= 0 || height <= 0 || to.left < 0 || to.top < 0 || to.right > destTop->width ||
        to.bottom > destTop->height) {
        return false;
    }
    const RwUInt32 sourceFormat = RwD3D9RasterExtGet(sourceTop)->d3dFormat;
    const RwUInt32 destFormat = RwD3D9RasterExtGet(destTop)->d3dFormat;
    const RwD3D9PixelReader reader = RwD3D9GetPixelReader(sourceFormat);
    const RwD3D9PixelWriter writer = RwD3D9GetPixelWriter(destFormat);
    // With equal device formats the pixel passes through unchanged; otherwise it goes through the
    // reader and then the writer, so both must exist.
    const bool same = sourceFormat == destFormat;
    if (!same && (reader == nullptr || writer == nullptr)) return false;
    const RwInt32 sourceDepth = RwD3D9GetFormatInfo(sourceFormat)->depth;
    const RwInt32 destDepth = RwD3D9GetFormatInfo(destFormat)->depth;
    // Both depths must be non-zero for the per-pixel read and write offsets.
    if (sourceDepth == 0 || destDepth == 0) return false;
    // The source is locked first; when the destination lock fails, the source is unlocked again so
    // no lock is left behind.
    if (RwRasterLock(source, 0, rwRASTERLOCKREAD) == nullptr) return false;
    if (RwRasterLock(destTop, 0, rwRASTERLOCKWRITE) == nullptr) {
        RwRasterUnlock(source);
        return false;
    }
    // Read after the lock, because locking replaced width and height with level 0's.
    const RwInt32 sourceWidth = source->width;
    const RwInt32 sourceHeight = source->height;
    for (RwInt32 y = 0; y < height; ++y) {
        // Nearest-row sampling: destination row y reads source row y * sourceHeight / height, so a
        // 64-row source stretched to 128 rows gives row 0 for y 0 and 1, and row 1 for y 2 and 3.
        const RwUInt8* in = source->pixels + static_cast<size_t>(y * sourceHeight / height) * source->stride;
        RwUInt8* out = destTop->pixels + static_cast<size_t>(to.top + y) * destTop->stride;
        for (RwInt32 x = 0; x < width; ++x) {
            const RwUInt32 pixel = RwD3D9PixelRead(in, x * sourceWidth / width, sourceDepth);
            RwD3D9PixelWrite(out, to.left + x, destDepth, same ? pixel : writer(reader(pixel)));
        }
    }
    // Unlocked in the reverse order of locking.
    RwRasterUnlock(destTop);
    RwRasterUnlock(source);
    return true;
}

// Both surface copies land at the destination rectangle: the destination's offset plus the
// position, the source's size or the rectangle's when scaled.
bool CopySurface(RwRaster* source, RwRaster* dest, const RwRect* where, bool scaled) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return false;
    RECT sourceRect;
    RECT destRect;
    // Both rectangles include the rasters' offsets, so the destination rectangle is in top-raster
    // coordinates, which is what CopyByLock checks against the top raster's size.
    RwD3D9RasterCopyRects(source, dest, where, scaled, &sourceRect, &destRect);
    // A normal or texture destination takes no device copy and goes through the lock path.
    if (!CameraLike(dest->type)) return CopyByLock(source, dest, destRect);
    IDirect3DSurface9* from = CopySurfaceOf(RwRasterGetTopRaster(source));
    IDirect3DSurface9* to = CopySurfaceOf(RwRasterGetTopRaster(dest));
    bool ok = false;
    if (from != nullptr && to != nullptr) {
        // A camera-like source is a render target, which StretchRect can copy and scale. Any other
        // source goes through UpdateSurface, which takes only a point, so the source rectangle
        // lands unscaled at the destination's top-left.
        if (CameraLike(source->type)) {
            ok = SUCCEEDED(device->StretchRect(from, &sourceRect, to, &destRect, StretchFilter(scaled)));
        } else {
            const POINT at = {destRect.left, destRect.top};
            ok = SUCCEEDED(device->UpdateSurface(from, &sourceRect, to, &at));
        }
    }
    // Each surface is released whether or not the copy ran, balancing the reference CopySurfaceOf
    // took.
    if (from != nullptr) from->Release();
    if (to != nullptr) to->Release();
    return ok;
}

// A lost device gets one reset attempt through RwD3D9DeviceReset, and is usable only if the
// cooperative level then succeeds.
bool DeviceUsable(IDirect3DDevice9* device) {
    if (SUCCEEDED(device->TestCooperativeLevel())) return true;
    RwD3D9DeviceReset();
    return SUCCEEDED(device->TestCooperativeLevel());
}

// A textured quad into a camera or camera-texture destination.
bool RenderQuad(RwRaster* source, RwRaster* dest, const RwRect* where, bool scaled, bool alpha) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return false;
    RwRaster* sourceTop = RwRasterGetTopRaster(source);
    RwRaster* destTop = RwRasterGetTopRaster(dest);
    bool targetSet = false;
    // A camera-texture destination becomes render target 0 directly; when that fails, or for a
    // camera, the back buffer is the target.
    if ((dest->type & rwRASTERTYPEMASK) == rwRASTERTYPECAMERATEXTURE) {
        IDirect3DSurface9* surface = RwD3D9RasterLevelSurface(destTop, 0);
        if (surface != nullptr) {
            targetSet = RwD3D9SetRenderTarget(0, surface) != 0;
            surface->Release();
        }
    }
    if (!targetSet) RwD3D9SetRenderTarget(0, RwD3D9GetBackBufferSurface());
    // No depth-stencil surface is bound for the quad; z is also switched off below.
    RwD3D9SetDepthStencilSurface(nullptr);
    // The viewport covers the destination's rectangle inside its top raster.
    D3DVIEWPORT9 viewport = {static_cast<DWORD>(dest->offsetX), static_cast<DWORD>(dest->offsetY),
                             static_cast<DWORD>(dest->width), static_cast<DWORD>(dest->height), 0.0f, 1.0f};
    device->SetViewport(&viewport);
    // When the device is still unusable after the reset, nothing is drawn and the result stays
    // true.
    bool ok = true;
    if (DeviceUsable(device)) {
        const RwReal x = static_cast<RwReal>(where->x);
        const RwReal y = static_cast<RwReal>(where->y);
        // An unscaled draw uses the source's size, because the point forms pass w and h as 0.
        const RwReal w = static_cast<RwReal>(scaled ? where->w : source->width);
        const RwReal h = static_cast<RwReal>(scaled ? where->h : source->height);
        const RwReal topWidth = static_cast<RwReal>(sourceTop->width);
        const RwReal topHeight = static_cast<RwReal>(sourceTop->height);
        // Texture coordinates select the sub-raster inside its top raster: offset 64 and width 64
        // in a 256-wide top raster give u from 0.25 to 0.5.
        const RwReal u0 = source->offsetX / topWidth;
        const RwReal u1 = (source->offsetX + source->width) / topWidth;
        const RwReal v0 = source->offsetY / topHeight;
        const RwReal v1 = (source->offsetY + source->height) / topHeight;
        // Top-left, bottom-left, top-right, bottom-right: in this order the strip draws the
        // rectangle as two triangles.
        RwIm2DVertex quad[4] = {
            {x, y, 0.0f, 1.0f, 0xFFFFFFFFu, u0, v0},
            {x, y + h, 0.0f, 1.0f, 0xFFFFFFFFu, u0, v1},
            {x + w, y, 0.0f, 1.0f, 0xFFFFFFFFu, u1, v0},
            {x + w, y + h, 0.0f, 1.0f, 0xFFFFFFFFu, u1, v1},
        };
        // Saved through the engine getter, so the restore puts back the engine values and their
        // shadows, not only the device states.
        const RwInt32 saved[] = {kStateSourceBlend, kStateDestBlend, kStateVertexAlpha, kStateFog,
                                 kStateFilter,      kStateAddressU,  kStateAddressV,    kStateTextureRaster};
        void* values[8] = {};
        for (size_t i = 0; i < 8; ++i) RwD3D9EngineRenderStateGet(saved[i], &values[i]);
        // The cached values, not the device's: a change may still wait for the next flush.
        RwUInt32 zEnable = 0, cull = 0, blend = 0, alphaTest = 0;
        RwD3D9GetRenderState(D3DRS_ZENABLE, &zEnable);
        RwD3D9GetRenderState(D3DRS_CULLMODE, &cull);
        RwD3D9GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        RwD3D9GetRenderState(D3DRS_ALPHATESTENABLE, &alphaTest);
        auto set = [](RwInt32 state, RwUInt32 value) {
            RwD3D9EngineRenderStateSet(state, reinterpret_cast<void*>(static_cast<uintptr_t>(value)));
        };
        // Bound before the blend settings below, so those settings override whatever blending the
        // bind switched on.
        RwD3D9EngineRenderStateSet(kStateTextureRaster, sourceTop);
        // Blending is used only for the blending forms of render, and only when the source's top
        // raster has alpha.
        const bool blended = alpha && RwD3D9RasterExtGet(sourceTop)->alpha;
        if (blended) {
            set(kStateVertexAlpha, 1);
            set(kStateSourceBlend, 5);
            set(kStateDestBlend, 6);
        } else {
            set(kStateVertexAlpha, 0);
        }
        set(kStateFog, 0);
        set(kStateFilter, scaled ? 2 : 1);
        set(kStateAddressU, 3);
        set(kStateAddressV, 3);
        // Depth off and culling off, so neither stored depth nor the quad's winding can hide it.
        RwD3D9SetRenderState(D3DRS_ZENABLE, 0);
        RwD3D9SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        if (!blended) {
            // A bound raster with alpha switches blending on by itself: the fast copy is opaque.
            RwD3D9SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            RwD3D9SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        }
        // A failed draw is reported, but every saved state is still restored below.
        ok = RwD3D9Im2DRenderPrimitive(rwPRIMTYPETRISTRIP, quad, 4) != 0;
        // Restored whether or not the draw succeeded, through the same engine setter and in the
        // order the states were saved.
        for (size_t i = 0; i < 8; ++i) RwD3D9EngineRenderStateSet(saved[i], values[i]);
        RwD3D9SetRenderState(D3DRS_ZENABLE, zEnable);
        RwD3D9SetRenderState(D3DRS_CULLMODE, cull);
        RwD3D9SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
        RwD3D9SetRenderState(D3DRS_ALPHATESTENABLE, alphaTest);
        // Reached only when a camera-texture destination could not be made the render target.
        if (ok && !targetSet && (dest->type & rwRASTERTYPEMASK) == rwRASTERTYPECAMERATEXTURE) {
            // Drawn into the back buffer instead: the destination's rectangle goes to the
            // destination's own surface (never into the source it was drawn from).
            IDirect3DSurface9* surface = RwD3D9RasterLevelSurface(destTop, 0);
            // The back-buffer rectangle is where the quad was drawn: the destination's offset plus
            // the position, sized as drawn.
            const RECT rect = {static_cast<LONG>(dest->offsetX + where->x), static_cast<LONG>(dest->offsetY + where->y),
                               static_cast<LONG>(dest->offsetX + where->x + w), static_cast<LONG>(dest->offsetY + where->y + h)};
            ok = surface != nullptr && SUCCEEDED(device->StretchRect(RwD3D9GetBackBufferSurface(), &rect, surface,
                                                                      &rect, StretchFilter(scaled)));
            if (surface != nullptr) surface->Release();
        }
    }
    // After drawing straight into a camera texture, render target 0 and the depth-stencil surface
    // go back to the back buffer's.
    if (targetSet) {
        RwD3D9SetRenderTarget(0, RwD3D9GetBackBufferSurface());
        RwD3D9SetDepthStencilSurface(RwD3D9GetDepthStencilSurface());
    }
    return ok;
}

// Picks how a render reaches the context. Normal or texture destinations, and camera sources, take
// the surface copy; other sources into a camera-like destination take the textured quad. A missing
// context, a destination of another type or a z-buffer source is refused, and source types 3, 6
// and 7 return TRUE without drawing.
RwBool RenderDispatch(RwRaster* source, const RwRect* where, bool scaled, bool alpha) {
    if (source == nullptr) return FALSE;
    RwRaster* dest = s_context;
    if (dest == nullptr) return Refuse();
    // The destination type is compared whole, without the mask, so a type with other bits set is
    // neither plain nor camera and is refused.
    const RwUInt8 destType = dest->type;
    const RwUInt8 sourceType = source->type & rwRASTERTYPEMASK;
    const bool sourceOdd = sourceType == 3 || sourceType == 6 || sourceType == 7;
    const bool destPlain = destType == rwRASTERTYPENORMAL || destType == rwRASTERTYPETEXTURE;
    const bool destCamera = destType == rwRASTERTYPECAMERA || destType == rwRASTERTYPECAMERATEXTURE;
    if (!destPlain && !destCamera) return Refuse();
    if (sourceType == rwRASTERTYPEZBUFFER) return Refuse();
    if (sourceOdd) return TRUE;
    if (destPlain || sourceType == rwRASTERTYPECAMERA) {
        return CopySurface(source, dest, where, scaled) ? TRUE : Refuse();
    }
    // A failed quad returns FALSE without recording the error that Refuse records.
    return RenderQuad(source, dest, where, scaled, alpha) ? TRUE : FALSE;
}

// The nearest palette entry by the sum of squared differences of the four bytes: the first of
// equal entries wins, an exact match ends the search.
RwUInt8 NearestIndex(const RwD3D9Palette* palette, RwUInt32 argb) {
    // The channels are split from an ARGB word; alpha is compared against each entry's peFlags.
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF, a = argb >> 24;
    RwUInt8 best = 0;
    // -1 means no entry has been seen yet, so entry 0 always becomes the first best.
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY& e = palette->entries[i];
        // Summed in long: four squared differences of at most 255 each reach 4 * 65025 = 260100.
        const long d = long(e.peRed - r) * (e.peRed - r) + long(e.peGreen - g) * (e.peGreen - g) +
                       long(e.peBlue - b) * (e.peBlue - b) + long(e.peFlags - a) * (e.peFlags - a);
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = static_cast<RwUInt8>(i);
            if (d == 0) break;
        }
    }
    return best;
}

// Turns a pixel in the raster's own format into an 8888 value by way of an RwRGBA. The stored
// format byte is shifted back up by 8 to the engine's format-flag position.
RwUInt32 As8888(const RwRaster* raster, RwUInt32 pixel) {
    RwRGBA colour = {0, 0, 0, 0};
    RwD3D9ColourFromPixel(&colour, &pixel, static_cast<RwInt32>(raster->format) << 8);
    RwUInt32 out = 0;
    RwD3D9PixelFromColour(&out, &colour, rwRASTERFORMAT8888);
    return out;
}

// Clears part of the context raster according to its type. Default-pool textures and camera
// textures use ColorFill, other textures a write lock and per-pixel stores, z-buffers and cameras
// Clear. A missing context or device, and lock or depth failures, set E_RW_INVRASTERDEPTH.
RwBool ClearArea(const RwRect* area, RwInt32 pixelValue) {
    RwRaster* dest = s_context;
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (dest == nullptr || device == nullptr) {
        RwErrorSetCommon(E_RW_INVRASTERDEPTH);
        return FALSE;
    }
    RwRaster* top = RwRasterGetTopRaster(dest);
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(top);
    const RwUInt32 pixel = static_cast<RwUInt32>(pixelValue);
    // rect is in top-raster coordinates, which the device calls that address the whole surface
    // need.
    RECT rect = {dest->offsetX + area->x, dest->offsetY + area->y, dest->offsetX + area->x + area->w,
                 dest->offsetY + area->y + area->h};
    const D3DRECT clearRect = {rect.left, rect.top, rect.right, rect.bottom};
    switch (dest->type) {
        case rwRASTERTYPENORMAL:
        case rwRASTERTYPETEXTURE: {
            D3DSURFACE_DESC desc = {};
            if (ext->object == nullptr ||
                FAILED(static_cast<IDirect3DTexture9*>(ext->object)->GetLevelDesc(0, &desc))) {
                RwErrorSetCommon(E_RW_INVRASTERDEPTH);
                return FALSE;
            }
            // A default-pool texture is filled on the device instead of being locked; ColorFill
            // takes an ARGB colour, hence the conversion to 8888.
            if (desc.Pool == D3DPOOL_DEFAULT) {
                IDirect3DSurface9* surface = RwD3D9RasterLevelSurface(top, 0);
                const bool ok = surface != nullptr && SUCCEEDED(device->ColorFill(surface, &rect, As8888(dest, pixel)));
                if (surface != nullptr) surface->Release();
                return ok ? TRUE : FALSE;
            }
            // The context raster itself is locked, so its pixels, width and height are its own at
            // level 0. The loop therefore clips area rather than rect.
            if (RwRasterLock(dest, 0, rwRASTERLOCKWRITE) == nullptr) {
                RwErrorSetCommon(E_RW_INVRASTERDEPTH);
                return FALSE;
            }
            // The rectangle, in the locked raster's own coordinates, clipped to it.
            RwInt32 x0 = area->x < 0 ? 0 : area->x;
            RwInt32 y0 = area->y < 0 ? 0 : area->y;
            RwInt32 x1 = area->x + area->w > dest->width ? dest->width : area->x + area->w;
            RwInt32 y1 = area->y + area->h > dest->height ? dest->height : area->y + area->h;
            bool ok = true;
            // The palette is searched once, not per pixel: an 8-bit raster with a palette stores
            // the index nearest to the requested colour.
            const RwUInt8 index = dest->depth == 8 && ext->palette != nullptr ? NearestIndex(ext->palette, pixel) : 0;
            // Any depth other than 32, 16 or a palettised 8 writes nothing, but the lock is still
            // released below.
            if (dest->depth != 32 && dest->depth != 16 && !(dest->depth == 8 && ext->palette != nullptr)) ok = false;
            for (RwInt32 y = y0; ok && y < y1; ++y) {
                RwUInt8* row = dest->pixels + static_cast<size_t>(y) * dest->stride;
                for (RwInt32 x = x0; x < x1; ++x) {
                    if (dest->depth == 32) {
                        std::memcpy(row + 4 * x, &pixel, 4);
                    } else if (dest->depth == 16) {
                        // The 16-bit pixel is the low half of the value.
                        const RwUInt16 low = static_cast<RwUInt16>(pixel);
                        std::memcpy(row + 2 * x, &low, 2);
                    } else {
                        row[x] = index;
                    }
                }
            }
            RwRasterUnlock(dest);
            if (!ok) RwErrorSetCommon(E_RW_INVRASTERDEPTH);
            return ok ? TRUE : FALSE;
        }
        // The z-buffer is the depth-stencil surface only for this clear, which sets depth to 1.0;
        // the device's own depth-stencil surface is bound again afterwards.
        case rwRASTERTYPEZBUFFER: {
            RwD3D9SetDepthStencilSurface(static_cast<IDirect3DSurface9*>(ext->object));
            const bool ok = SUCCEEDED(device->Clear(1, &clearRect, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
            RwD3D9SetDepthStencilSurface(RwD3D9GetDepthStencilSurface());
            return ok ? TRUE : FALSE;
        }
        case rwRASTERTYPECAMERA: {
            // Clear takes an 8888 colour: a 32-bit pixel is passed as it is, any other depth is
            // converted.
            const RwUInt32 colour = dest->depth == 32 ? pixel : As8888(dest, pixel);
            // A camera is cleared with the back buffer and its depth-stencil surface bound as
            // targets.
            RwD3D9SetRenderTarget(0, RwD3D9GetBackBufferSurface());
            RwD3D9SetDepthStencilSurface(RwD3D9GetDepthStencilSurface());
            return SUCCEEDED(device->Clear(1, &clearRect, D3DCLEAR_TARGET, colour, 1.0f, 0)) ? TRUE : FALSE;
        }
        case rwRASTERTYPECAMERATEXTURE: {
            const RwUInt32 colour = dest->depth == 32 ? pixel : As8888(dest, pixel);
            IDirect3DSurface9* surface = RwD3D9RasterLevelSurface(top, 0);
            const bool ok = surface != nullptr && SUCCEEDED(device->ColorFill(surface, &rect, colour));
            if (surface != nullptr) surface->Release();
            return ok ? TRUE : FALSE;
        }
        default:
            RwErrorSetCommon(E_RW_INVRASTERDEPTH);
            return FALSE;
    }
}

}  // namespace

// Example: a 32x16 source drawn unscaled at (10, 5) into a destination at offset (100, 50) gives a
// destination rectangle from (110, 55) to (142, 71).
void RwD3D9RasterCopyRects(const RwRaster* source, const RwRaster* dest, const RwRect* where, RwBool scaled,
                           RECT* sourceRect, RECT* destRect) {
    *sourceRect = {source->offsetX, source->offsetY, source->offsetX + source->width, source->offsetY + source->height};
    destRect->left = dest->offsetX + where->x;
    destRect->top = dest->offsetY + where->y;
    destRect->right = destRect->left + (scaled ? where->w : source->width);
    destRect->bottom = destRect->top + (scaled ? where->h : source->height);
}

RwBool RwD3D9RasterLock(void* pixelsOut, void* rasterIn, RwInt32 lockWord) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    // A raster with pixels set is already locked, and a second lock is refused.
    if (raster->pixels != nullptr) {
        RwErrorSetCommon(E_RW_INVRASTERLOCKREQ);
        return FALSE;
    }
    RwRaster* top = RwRasterGetTopRaster(raster);
    // Example: lockWord 0x0301 gives mode 0x01 at level 3.
    const RwInt32 mode = lockWord & 0xFF;
    const RwInt32 level = (lockWord >> 8) & 0xFF;
    const RwUInt8 type = raster->type & rwRASTERTYPEMASK;
    if (type != rwRASTERTYPENORMAL && type != rwRASTERTYPETEXTURE && type != rwRASTERTYPECAMERA &&
        type != rwRASTERTYPECAMERATEXTURE) {
        RwErrorSetCommon(E_RW_INVRASTERLOCKREQ);
        return FALSE;
    }
    // An empty raster (the module's default context among them) has nothing on the device.
    if (top->width <= 0 || top->height <= 0) return FALSE;
    RwD3D9RasterExt* topExt = RwD3D9RasterExtGet(top);
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(raster);
    // A whole-raster lock passes no rectangle; a sub-raster locks only its SubRect of the level.
    const bool whole = raster == top;
    RECT rect = SubRect(raster, level);
    if (type == rwRASTERTYPENORMAL || type == rwRASTERTYPETEXTURE) {
        // Normal and texture rasters lock the top raster's texture level directly; lockedSurface
        // keeps the surface reference until unlock.
        if (topExt->object == nullptr) return FALSE;
        IDirect3DSurface9* surface = RwD3D9RasterLevelSurface(top, static_cast<RwUInt32>(level));
        if (surface == nullptr) return FALSE;
        // A write lock uses only NOSYSLOCK; any other mode locks read-only with no dirty update.
        const DWORD flags = (mode & rwRASTERLOCKWRITE) ? D3DLOCK_NOSYSLOCK : kReadOnlyLock;
        if (FAILED(surface->LockRect(&ext->lockedRect, whole ? nullptr : &rect, flags))) {
            surface->Release();
            return FALSE;
        }
        ext->lockedSurface = surface;
        TakeLock(raster, ext, level, mode, pixelsOut);
        return TRUE;
    }
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return FALSE;
    // Camera-like rasters are not locked directly. A system-memory surface with the target's size
    // and format is created, filled from the target only for a read lock, and locked instead.
    IDirect3DSurface9* target = TargetSurface(top, static_cast<RwUInt32>(level));
    if (target == nullptr) return FALSE;
    D3DSURFACE_DESC desc = {};
    IDirect3DSurface9* copy = nullptr;
    bool ok = SUCCEEDED(target->GetDesc(&desc)) &&
              SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                            &copy, nullptr));
    // A lock without the read bit skips GetRenderTargetData.
    if (ok && (mode & rwRASTERLOCKREAD)) ok = SUCCEEDED(device->GetRenderTargetData(target, copy));
    // The target's reference is dropped here; unlock fetches the target again to write the copy
    // back.
    target->Release();
    if (ok) ok = SUCCEEDED(copy->LockRect(&ext->lockedRect, whole ? nullptr : &rect, 0));
    if (!ok) {
        if (copy != nullptr) copy->Release();
        return FALSE;
    }
    ext->lockedSurface = copy;
    TakeLock(raster, ext, level, mode, pixelsOut);
    return TRUE;
}

// Reverses a lock. Normal and texture rasters unlock and release the level surface. Camera-like
// rasters unlock the copy, upload it to the target if the lock was for writing, and release it. A
// write to level 0 of a raster whose format has the automipmap flag regenerates the mip levels,
// unless the top raster's autoMipmap low nibble is set.
RwBool RwD3D9RasterUnlock(void*, void* rasterIn, RwInt32) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    const RwUInt8 type = raster->type & rwRASTERTYPEMASK;
    if (raster->pixels == nullptr || (type != rwRASTERTYPENORMAL && type != rwRASTERTYPETEXTURE &&
                                      type != rwRASTERTYPECAMERA && type != rwRASTERTYPECAMERATEXTURE)) {
        RwErrorSetCommon(E_RW_INVRASTERUNLOCKREQ);
        return FALSE;
    }
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(raster);
    RwRaster* top = RwRasterGetTopRaster(raster);
    // Read here, before the lock flags are cleared below.
    const bool written = (raster->privateFlags & rwRASTERPIXELLOCKEDWRITE) != 0;
    // The level recorded by the lock, which is still needed after RestoreSize has put back the
    // full size.
    const RwInt32 level = ext->lockedLevel;
    // raster->format holds the format flags shifted down by 8, so the flag is shifted to match.
    const bool autoFlag = (raster->format & (rwRASTERFORMATAUTOMIPMAP >> 8)) != 0;
    if (type == rwRASTERTYPENORMAL || type == rwRASTERTYPETEXTURE) {
        if (ext->lockedSurface != nullptr) {
            ext->lockedSurface->UnlockRect();
            ext->lockedSurface->Release();
            ext->lockedSurface = nullptr;
        }
        RestoreSize(raster);
        raster->privateFlags &= static_cast<RwUInt8>(~rwRASTERPIXELLOCKED);
        if (written && autoFlag && level == 0 && (RwD3D9RasterExtGet(top)->autoMipmap & 0x0F) == 0) {
            GenerateLevels(raster, ext);
        } else {
            ext->lockedLevel = 0xFF;
        }
        return TRUE;
    }
    // Restored before the write-back, because SubRect below shifts the full size by the level
    // exactly as the lock did.
    RestoreSize(raster);
    IDirect3DSurface9* copy = ext->lockedSurface;
    ext->lockedSurface = nullptr;
    if (copy != nullptr) {
        copy->UnlockRect();
        if (written) {
            IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
            IDirect3DSurface9* target = TargetSurface(top, static_cast<RwUInt32>(level));
            if (device != nullptr && target != nullptr) {
                // A whole raster uploads the full surface to its origin; a sub-raster uploads its
                // rectangle to the same place in the target.
                if (raster == top) {
                    device->UpdateSurface(copy, nullptr, target, nullptr);
                } else {
                    const RECT rect = SubRect(raster, level);
                    const POINT at = {rect.left, rect.top};
                    device->UpdateSurface(copy, &rect, target, &at);
                }
            }
            if (target != nullptr) target->Release();
        }
        copy->Release();
    }
    raster->privateFlags &= static_cast<RwUInt8>(~rwRASTERPIXELLOCKED);
    if (written && type == rwRASTERTYPECAMERATEXTURE && autoFlag && level == 0 &&
        (RwD3D9RasterExtGet(top)->autoMipmap & 0x0F) == 0) {
        GenerateLevels(raster, ext);
    } else {
        ext->lockedLevel = 0xFF;
    }
    return TRUE;
}

// Hands out the top raster's palette entries directly. A camera raster, a raster with no palette,
// or one whose palette pointer is already set (locked) is refused.
RwBool RwD3D9RasterLockPalette(void* paletteOut, void* rasterIn, RwInt32 lockMode) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    const RwUInt8 type = raster->type & rwRASTERTYPEMASK;
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(RwRasterGetTopRaster(raster));
    if ((type != rwRASTERTYPENORMAL && type != rwRASTERTYPETEXTURE && type != rwRASTERTYPECAMERATEXTURE) ||
        ext->palette == nullptr || raster->palette != nullptr) {
        RwErrorSetCommon(E_RW_INVRASTERLOCKREQ);
        return FALSE;
    }
    raster->palette = reinterpret_cast<RwUInt8*>(ext->palette->entries);
    // A write lock sets rwRASTERPALETTELOCKED; any other mode sets only the read flag.
    raster->privateFlags |= (lockMode & rwRASTERLOCKWRITE) ? rwRASTERPALETTELOCKED : rwRASTERPALETTELOCKEDREAD;
    *static_cast<RwUInt8**>(paletteOut) = raster->palette;
    return TRUE;
}

RwBool RwD3D9RasterUnlockPalette(void*, void* rasterIn, RwInt32) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    const RwUInt8 type = raster->type & rwRASTERTYPEMASK;
    if (type != rwRASTERTYPENORMAL && type != rwRASTERTYPETEXTURE && type != rwRASTERTYPECAMERATEXTURE) {
        RwErrorSetCommon(E_RW_INVRASTERUNLOCKREQ);
        return FALSE;
    }
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(RwRasterGetTopRaster(raster));
    // After a write lock, the entries are sent to the device palette with the number in the
    // extension.
    if ((raster->privateFlags & rwRASTERPALETTELOCKEDWRITE) && ext->palette != nullptr) {
        IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
        if (device != nullptr) device->SetPaletteEntries(ext->palette->number, ext->palette->entries);
    }
    raster->palette = nullptr;
    raster->privateFlags &= static_cast<RwUInt8>(~rwRASTERPALETTELOCKED);
    return TRUE;
}

// A sub-raster shares the parent's stride, depth, type and format; its pixels start null, so it
// begins unlocked.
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

RwBool RwD3D9SetRasterContext(void*, void* raster, RwInt32) {
    // Stored as given: null leaves renders refused and clears failing until a raster is set.
    s_context = static_cast<RwRaster*>(raster);
    return TRUE;
}

RwRaster* RwD3D9GetRasterContext(void) { return s_context; }

RwBool RwD3D9RasterClearRect(void*, void* rect, RwInt32 pixelValue) {
    if (rect == nullptr) return FALSE;
    return ClearArea(static_cast<const RwRect*>(rect), pixelValue);
}

RwBool RwD3D9RasterClear(void*, void*, RwInt32 pixelValue) {
    if (s_context == nullptr) return FALSE;
    // The whole context at its own size from its own origin; ClearArea adds the context's offset.
    const RwRect whole = {0, 0, s_context->width, s_context->height};
    return ClearArea(&whole, pixelValue);
}

RwBool RwD3D9RasterRender(void* source, void* point, RwInt32) {
    const Point* p = static_cast<const Point*>(point);
    if (source == nullptr || p == nullptr) return FALSE;
    // w and h are 0 here; since scaled is false, the render takes its size from the source.
    const RwRect where = {p->x, p->y, 0, 0};
    return RenderDispatch(static_cast<RwRaster*>(source), &where, false, true);
}

RwBool RwD3D9RasterRenderScaled(void* source, void* rect, RwInt32) {
    if (source == nullptr || rect == nullptr) return FALSE;
    return RenderDispatch(static_cast<RwRaster*>(source), static_cast<const RwRect*>(rect), true, true);
}

RwBool RwD3D9RasterRenderFast(void* source, void* point, RwInt32) {
    const Point* p = static_cast<const Point*>(point);
    if (source == nullptr || p == nullptr) return FALSE;
    const RwRect where = {p->x, p->y, 0, 0};
    // As RwD3D9RasterRender, but with alpha false, so even a source with alpha is drawn without
    // blending.
    return RenderDispatch(static_cast<RwRaster*>(source), &where, false, false);
}
