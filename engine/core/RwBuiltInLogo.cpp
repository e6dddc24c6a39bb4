/*
 * Paints a fixed logo into a static RGBA buffer on first request, and makes a driver raster from
 * it when RwBuiltInLogoCreate runs. For the raster, the pixels are wrapped in a temporary image,
 * resampled to a texture format the driver accepts, gamma corrected and copied in. Rendering draws
 * that raster as one screen-space fan near the lower left of a frame buffer, saving render states
 * beforehand and writing them back afterwards. The pixel buffer, the painted flag and the raster
 * are module state shared by every call, and nothing is drawn until Create has succeeded.
 */
#include "engine/core/RwBuiltInLogo.h"

#include <cstring>

#include "engine/core/RtCharset.h"
#include "engine/core/RwCamera.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwIm2D.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwRaster.h"

namespace {

// Four bytes per pixel: 512 bytes for the 128-pixel row.
constexpr RwInt32 kStride = rwLOGOWIDTH * 4;

// The whole picture, 64 rows of 512 bytes, filled by Paint on first use.
RwUInt8 s_pixels[rwLOGOHEIGHT * kStride];
bool s_painted = false;
RwRaster* s_raster = nullptr;

// Drops points outside the picture, so the shapes below may overhang its edges.
void Put(int x, int y, RwRGBA c) {
    if (x < 0 || y < 0 || x >= rwLOGOWIDTH || y >= rwLOGOHEIGHT) return;
    std::memcpy(s_pixels + y * kStride + x * 4, &c, 4);
}

// The ellipse equation multiplied through by rx²ry², so no division is needed. Example with centre
// (22,26) and radius 9: (30,26) gives 64·81 ≤ 81·81, inside; (32,26) gives 100·81 > 6561, outside.
bool InEllipse(int x, int y, int cx, int cy, int rx, int ry) {
    long dx = x - cx, dy = y - cy;
    return dx * dx * ry * ry + dy * dy * rx * rx <= static_cast<long>(rx) * rx * ry * ry;
}

// A green panel with rounded corners, a sheep on the left and the game's name on the right.
void Paint() {
    const RwRGBA clear = {0, 0, 0, 0};
    for (int y = 0; y < rwLOGOHEIGHT; ++y) {
        for (int x = 0; x < rwLOGOWIDTH; ++x) {
            // Distance into each 8-pixel corner square, measured from its inner edge. Points more
            // than 8 from the inner corner point are cleared, which rounds the panel. Example:
            // (0,0) gives 8 and 8, 128 > 64, transparent; (3,3) gives 5 and 5, 50, inside.
            const int cornerX = x < 8 ? 8 - x : x > rwLOGOWIDTH - 9 ? x - (rwLOGOWIDTH - 9) : 0;
            const int cornerY = y < 8 ? 8 - y : y > rwLOGOHEIGHT - 9 ? y - (rwLOGOHEIGHT - 9) : 0;
            const bool inside = cornerX * cornerX + cornerY * cornerY <= 64;
            // The green grows downward, from 60 on the top row to 123 on row 63.
            const RwUInt8 shade = static_cast<RwUInt8>(60 + y);
            Put(x, y, inside ? RwRGBA{30, shade, 40, 210} : clear);
        }
    }
    const RwRGBA wool = {240, 240, 232, 255}, dark = {30, 30, 30, 255};
    // Four legs, two pixels wide and 12 tall, 6 pixels apart from x 14.
    for (int leg = 0; leg < 4; ++leg) {
        for (int y = 36; y < 48; ++y) {
            Put(14 + leg * 6, y, dark);
            Put(15 + leg * 6, y, dark);
        }
    }
    // Each puff is centre x, centre y and radius, drawn in the left 56 columns. Within a pixel the
    // head ellipse is tested after the puffs, so it covers them.
    const int puffs[][3] = {{22, 26, 9}, {31, 22, 9}, {40, 26, 8}, {26, 33, 8}, {37, 33, 8}, {15, 30, 7}};
    for (int y = 0; y < rwLOGOHEIGHT; ++y) {
        for (int x = 0; x < 56; ++x) {
            for (const auto& p : puffs) {
                if (InEllipse(x, y, p[0], p[1], p[2], p[2])) Put(x, y, wool);
            }
            if (InEllipse(x, y, 47, 22, 5, 7)) Put(x, y, dark);
        }
    }
    // A single white pixel inside the dark head ellipse.
    Put(49, 20, RwRGBA{255, 255, 255, 255});
    // "Woolrun" from the character set's glyphs, twice as tall.
    RtCharsetDesc description;
    // Each glyph is one byte per row, bit 0 the leftmost column, and the table starts at the space
    // character. Each glyph row becomes two picture rows in two shades, and letters advance 9
    // pixels from x 60.
    const RwUInt8* glyphs = RtCharsetGetDescription(&description, nullptr);
    const char* name = "Woolrun";
    for (int i = 0; name[i] != '\0'; ++i) {
        const RwUInt8* glyph = glyphs + (name[i] - ' ') * rtCHARSETGLYPHBYTES;
        for (int row = 0; row < rtCHARSETGLYPHBYTES; ++row) {
            for (int bit = 0; bit < 8; ++bit) {
                if ((glyph[row] >> bit) & 1) {
                    Put(60 + i * 9 + bit, 10 + row * 2, RwRGBA{255, 230, 120, 255});
                    Put(60 + i * 9 + bit, 11 + row * 2, RwRGBA{255, 210, 80, 255});
                }
            }
        }
    }
}

// The logo fitted to what the driver wants, gamma-corrected; the stored picture stays as it is.
RwImage* FittedLogo(RwInt32* width, RwInt32* height, RwInt32* depth, RwInt32* format) {
    // A 32-bit image header pointed at the shared pixel buffer instead of owning pixels.
    RwImage* stored = RwImageCreate(rwLOGOWIDTH, rwLOGOHEIGHT, 32);
    if (stored == nullptr) {
        return nullptr;
    }
    stored->cpPixels = const_cast<RwUInt8*>(RwBuiltInLogoGetPixels());
    stored->stride = kStride;
    // RwImageFindRasterFormat fills in the size, depth and format the driver accepts for a
    // texture, and the logo is resampled to that size. A failure in either step leaves fitted
    // null.
    RwImage* fitted = RwImageFindRasterFormat(stored, rwRASTERTYPETEXTURE, width, height, depth, format) != nullptr
                          ? RwImageCreateResample(stored, *width, *height)
                          : nullptr;
    RwImageDestroy(stored);  // borrowed pixels: only the header goes
    // A failed gamma correction discards the resampled image, so the caller sees a plain failure.
    if (fitted != nullptr && RwImageGammaCorrect(fitted) == nullptr) {
        RwImageDestroy(fitted);
        return nullptr;
    }
    return fitted;
}

}  // namespace

// Paints on the first call only; later calls return the same buffer.
const RwUInt8* RwBuiltInLogoGetPixels(void) {
    if (!s_painted) {
        Paint();
        s_painted = true;
    }
    return s_pixels;
}

// Does nothing when a raster exists. A raster that cannot take the image is destroyed, so s_raster
// is either a complete logo or null.
RwBool RwBuiltInLogoCreate(void) {
    if (s_raster != nullptr) {
        return TRUE;
    }
    RwInt32 width = 0, height = 0, depth = 0, format = 0;
    RwImage* image = FittedLogo(&width, &height, &depth, &format);
    if (image == nullptr) {
        return FALSE;
    }
    s_raster = RwRasterCreate(width, height, depth, format);
    if (s_raster != nullptr && RwRasterSetFromImage(s_raster, image) == nullptr) {
        RwRasterDestroy(s_raster);
        s_raster = nullptr;
    }
    RwImageDestroy(image);
    return s_raster != nullptr ? TRUE : FALSE;
}

void RwBuiltInLogoDestroy(void) {
    if (s_raster != nullptr) {
        RwRasterDestroy(s_raster);
        s_raster = nullptr;
    }
}

RwRaster* RwBuiltInLogoGetRaster(void) { return s_raster; }

RwBool RwBuiltInLogoRenderView(const RwRaster* frameBuffer, RwReal viewWindowX, RwReal viewWindowY,
                               RwReal nearClip) {
    if (s_raster == nullptr || frameBuffer == nullptr || viewWindowY == 0.0f || frameBuffer->width <= 0) {
        return FALSE;
    }
    const RwInt32 w = frameBuffer->width, h = frameBuffer->height;
    // Height per unit of width that keeps the 2:1 picture undistorted under the view window's
    // aspect. Example: a 640 x 480 buffer with window 1 x 0.75 gives 480/(2·640·0.75) = 0.5, so
    // the 64-pixel-wide logo is 32 high.
    const RwReal ratio = (static_cast<RwReal>(h) * viewWindowX) / (2.0f * static_cast<RwReal>(w) * viewWindowY);
    RwInt32 lw = static_cast<RwInt32>(static_cast<RwReal>(w) * 0.1f);
    RwInt32 lh = static_cast<RwInt32>(static_cast<RwReal>(lw) * ratio);
    // When the height would leave fewer than 48 rows, it is capped there and the width is
    // recomputed from the ratio.
    if (lh > h - 48) {
        lh = h - 48;
        lw = ratio > 0.0f ? static_cast<RwInt32>(static_cast<RwReal>(lh) / ratio) : 0;
    }
    // The corner sits 16 right of the buffer's offset and 24 above its bottom. A non-positive
    // corner or size draws nothing.
    const RwInt32 left = frameBuffer->offsetX + 16;
    const RwInt32 top = frameBuffer->offsetY + h - 24 - lh;
    if (left <= 0 || top <= 0 || lw <= 0 || lh <= 0) {
        return FALSE;
    }
    // Reads ten states before any change, and writes each back after the draw, whatever the draw
    // returned.
    const RwInt32 kept[] = {6, 8, 12, 10, 11, 1, 9, 20, 3, 4};
    void* saved[10] = {};
    for (int i = 0; i < 10; ++i) RwRenderStateGet(kept[i], &saved[i]);
    const struct { RwInt32 state; void* value; } set[] = {
        {6, nullptr}, {8, nullptr}, {12, nullptr}, {10, reinterpret_cast<void*>(5)}, {11, reinterpret_cast<void*>(6)},
        {1, s_raster}, {9, reinterpret_cast<void*>(2)}, {20, reinterpret_cast<void*>(1)}, {2, reinterpret_cast<void*>(1)},
    };
    for (const auto& s : set) RwRenderStateSet(s.state, s.value);
    // Every vertex uses the device's near z and the reciprocal of the near clip distance. Texture
    // coordinates span 0 to 1, with corners in fan order: top left, bottom left, bottom right, top
    // right.
    const RwReal z = RwEngineInstance->dOpenDevice.zBufferNear;
    const RwReal recipZ = 1.0f / nearClip;
    const RwReal x0 = static_cast<RwReal>(left), y0 = static_cast<RwReal>(top);
    const RwReal x1 = static_cast<RwReal>(left + lw), y1 = static_cast<RwReal>(top + lh);
    RwIm2DVertex fan[4] = {
        {x0, y0, z, recipZ, 0xFFFFFFFFu, 0.0f, 0.0f},
        {x0, y1, z, recipZ, 0xFFFFFFFFu, 0.0f, 1.0f},
        {x1, y1, z, recipZ, 0xFFFFFFFFu, 1.0f, 1.0f},
        {x1, y0, z, recipZ, 0xFFFFFFFFu, 1.0f, 0.0f},
    };
    RwBool drawn = RwIm2DRenderPrimitive(rwPRIMTYPETRIFAN, fan, 4);
    for (int i = 0; i < 10; ++i) RwRenderStateSet(kept[i], saved[i]);
    return drawn;
}

// A camera without a frame buffer passes null, and the view routine returns FALSE.
RwBool RwBuiltInLogoRender(const RwCamera* camera) {
    return RwBuiltInLogoRenderView(camera->frameBuffer, camera->viewWindow.x, camera->viewWindow.y, camera->nearPlane);
}
