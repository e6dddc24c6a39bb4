/*
 * Converts pixels between images and rasters in both directions, packs single colours into raster
 * formats and back, and picks the raster format an image needs. Per-pixel work goes through reader
 * and writer functions that a static table indexes by device format, or through small switches on
 * the raster's format code for the common codes. Raster to image reads each pixel into RGBA, or
 * copies indices and palette for 8-bit images. Image to raster first sets the raster's alpha flag,
 * locks what is not already locked, resamples to the locked level's size, and then sends the work
 * by raster depth to packing, index copying or colour quantising. Each entry point releases only
 * the locks it took itself.
 */
#include "engine/d3d9/RwD3D9Convert.h"

#include <d3d9.h>

#include <cstring>

#include "engine/core/RwColourQuantiser.h"
#include "engine/core/RwError.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9Raster.h"

namespace {

// Keeps only the low byte, so each reader can shift a channel down and truncate it in one step.
RwUInt8 B(RwUInt32 v) { return static_cast<RwUInt8>(v & 0xFFu); }
// Integer weights that sum to 100, so white gives 255 and pure red (255) gives 30*255/100 = 76.
RwUInt32 Luminance(const RwRGBA& c) { return (30u * c.red + 59u * c.green + 11u * c.blue) / 100u; }

// ---- readers, by device format
RwRGBA ReadA8R8G8B8(RwUInt32 p) { return {B(p >> 16), B(p >> 8), B(p), B(p >> 24)}; }
RwRGBA ReadX8R8G8B8(RwUInt32 p) { return {B(p >> 16), B(p >> 8), B(p), 255}; }
// Each 5- or 6-bit field moves to the top of its byte, and the low bits stay zero: 0xF800 reads as
// red 0xF8, green 0, blue 0.
RwRGBA ReadR5G6B5(RwUInt32 p) { return {B((p >> 8) & 0xF8), B((p >> 3) & 0xFC), B(p << 3), 255}; }
// Bits 14..10 give red and 9..5 give green; the top bit is ignored and alpha is 255.
RwRGBA ReadX1R5G5B5(RwUInt32 p) { return {B((p >> 7) & 0xF8), B((p >> 2) & 0xF8), B(p << 3), 255}; }
RwRGBA ReadA1R5G5B5(RwUInt32 p) {
    // The single top bit decides alpha: set gives 255, clear gives 0.
    return {B((p >> 7) & 0xF8), B((p >> 2) & 0xF8), B(p << 3), static_cast<RwUInt8>((p & 0x8000) ? 255 : 0)};
}
RwRGBA ReadA4R4G4B4(RwUInt32 p) {
    // A full alpha nibble gives 255 and any other nibble n gives n*16, so 0xE gives 224.
    return {B((p >> 4) & 0xF0), B(p & 0xF0), B(p << 4), static_cast<RwUInt8>((p & 0xF000) == 0xF000 ? 255 : (p >> 8) & 0xF0)};
}
// Red keeps the top 3 bits of the byte, green and blue move to the top, and the low bits are left
// zero.
RwRGBA ReadR3G3B2(RwUInt32 p) { return {B(p & 0xE0), B((p << 3) & 0xE0), B((p << 6) & 0xC0), 255}; }
RwRGBA ReadA8(RwUInt32 p) { return {255, 255, 255, B(p)}; }
RwRGBA ReadA8R3G3B2(RwUInt32 p) { return {B(p & 0xE0), B((p << 3) & 0xE0), B((p << 6) & 0xC0), B(p >> 8)}; }
RwRGBA ReadX4R4G4B4(RwUInt32 p) { return {B((p >> 4) & 0xF0), B(p & 0xF0), B(p << 4), 255}; }
RwRGBA ReadA8B8G8R8(RwUInt32 p) { return {B(p), B(p >> 8), B(p >> 16), B(p >> 24)}; }
RwRGBA ReadX8B8G8R8(RwUInt32 p) { return {B(p), B(p >> 8), B(p >> 16), 255}; }
RwRGBA ReadL8(RwUInt32 p) { return {B(p), B(p), B(p), 255}; }
RwRGBA ReadA8L8(RwUInt32 p) { return {B(p), B(p), B(p), B(p >> 8)}; }
// The low nibble, moved up, is the grey level. A high nibble of 0xF gives alpha 255, and any other
// keeps its value in the top four bits.
RwRGBA ReadA4L4(RwUInt32 p) { return {B(p << 4), B(p << 4), B(p << 4), static_cast<RwUInt8>((p & 0xFF) >= 0xF0 ? 255 : p & 0xF0)}; }
// The two signed components come back as raw bytes in red and green; blue is 0.
RwRGBA ReadV8U8(RwUInt32 p) { return {B(p), B(p >> 8), 0, 255}; }
// Reads the same layout that WriteL6V5U5 packs: red from bits 4..0, green from 9..5, blue from
// 15..10.
RwRGBA ReadL6V5U5(RwUInt32 p) { return {B(p << 3), B((p >> 2) & 0xF8), B((p >> 8) & 0xFC), 255}; }
// Only the top byte of the 16-bit luminance is kept.
RwRGBA ReadL16(RwUInt32 p) { return {B(p >> 8), B(p >> 8), B(p >> 8), 255}; }

// ---- writers, by device format
RwUInt32 WriteA8R8G8B8(const RwRGBA& c) {
    // Channels are packed in the order the device format's name gives, alpha in the top byte.
    return static_cast<RwUInt32>(c.alpha) << 24 | static_cast<RwUInt32>(c.red) << 16 |
           static_cast<RwUInt32>(c.green) << 8 | c.blue;
}
RwUInt32 WriteX8R8G8B8(const RwRGBA& c) {
    return 0xFF000000u | static_cast<RwUInt32>(c.red) << 16 | static_cast<RwUInt32>(c.green) << 8 | c.blue;
}
RwUInt32 WriteR5G6B5(const RwRGBA& c) {
    // Each channel is truncated to its top 5 or 6 bits; nothing is rounded.
    return static_cast<RwUInt32>(c.red & 0xF8) << 8 | static_cast<RwUInt32>(c.green & 0xFC) << 3 | c.blue >> 3;
}
RwUInt32 WriteX1R5G5B5(const RwRGBA& c) {
    return static_cast<RwUInt32>(c.red & 0xF8) << 7 | static_cast<RwUInt32>(c.green & 0xF8) << 2 | c.blue >> 3;
}
// Only the top bit of alpha survives, so any alpha of 128 or more sets bit 15.
RwUInt32 WriteA1R5G5B5(const RwRGBA& c) { return static_cast<RwUInt32>(c.alpha & 0x80) << 8 | WriteX1R5G5B5(c); }
RwUInt32 WriteA4R4G4B4(const RwRGBA& c) {
    // The top nibble of each channel is kept, with alpha in bits 15..12.
    return static_cast<RwUInt32>(c.alpha & 0xF0) << 8 | static_cast<RwUInt32>(c.red & 0xF0) << 4 |
           static_cast<RwUInt32>(c.green & 0xF0) | c.blue >> 4;
}
RwUInt32 WriteA8R3G3B2(const RwRGBA& c) {
    // Red's top 3 bits stay in bits 7..5, green's top 3 go to 4..2, blue's top 2 go to 1..0, and
    // alpha fills the second byte.
    return static_cast<RwUInt32>(c.alpha) << 8 | (c.red & 0xE0u) | (c.green & 0xE0u) >> 3 | c.blue >> 6;
}
RwUInt32 WriteX4R4G4B4(const RwRGBA& c) {
    return 0xF000u | static_cast<RwUInt32>(c.red & 0xF0) << 4 | static_cast<RwUInt32>(c.green & 0xF0) | c.blue >> 4;
}
RwUInt32 WriteA8B8G8R8(const RwRGBA& c) {
    return c.red | static_cast<RwUInt32>(c.green) << 8 | static_cast<RwUInt32>(c.blue) << 16 |
           static_cast<RwUInt32>(c.alpha) << 24;
}
RwUInt32 WriteX8B8G8R8(const RwRGBA& c) {
    return 0xFF000000u | static_cast<RwUInt32>(c.blue) << 16 | static_cast<RwUInt32>(c.green) << 8 | c.red;
}
// Luminance scaled by alpha: white at alpha 128 gives 255*128/255 = 128.
RwUInt32 WriteL8(const RwRGBA& c) { return Luminance(c) * c.alpha / 255u; }
RwUInt32 WriteA8L8(const RwRGBA& c) { return Luminance(c) | static_cast<RwUInt32>(c.alpha) << 8; }
// Red and green are stored as the two raw components; blue and alpha are dropped.
RwUInt32 WriteV8U8(const RwRGBA& c) { return c.red | static_cast<RwUInt32>(c.green) << 8; }
RwUInt32 WriteL6V5U5(const RwRGBA& c) {
    return static_cast<RwUInt32>(c.blue & 0xFC) << 8 | static_cast<RwUInt32>(c.green & 0xF8) << 2 | c.red >> 3;
}
RwUInt32 WriteL16(const RwRGBA& c) {
    // Luminance times alpha, divided down to 0..255 in integers and stretched by 255: opaque white
    // gives 25500*255/25500 = 255, then 255*255 = 65025.
    return ((30u * c.red + 59u * c.green + 11u * c.blue) * c.alpha / 25500u) * 255u;
}

// Reader and writer slots, indexed by device format value. The member initialisers make every slot
// null, and the constructor fills only the formats that have a function. Several slots share one
// function.
struct Tables {
    RwD3D9PixelReader readers[rwD3D9FORMATINFOS];
    RwD3D9PixelWriter writers[rwD3D9FORMATINFOS];
    Tables() : readers(), writers() {
        readers[21] = ReadA8R8G8B8;
        readers[22] = ReadX8R8G8B8;
        readers[23] = ReadR5G6B5;
        readers[24] = ReadX1R5G5B5;
        readers[25] = ReadA1R5G5B5;
        readers[26] = ReadA4R4G4B4;
        readers[27] = ReadR3G3B2;
        readers[28] = ReadA8;
        readers[29] = ReadA8R3G3B2;
        readers[30] = ReadX4R4G4B4;
        readers[32] = readers[63] = ReadA8B8G8R8;
        readers[33] = readers[62] = ReadX8B8G8R8;
        readers[50] = ReadL8;
        readers[51] = ReadA8L8;
        readers[52] = ReadA4L4;
        readers[60] = readers[117] = ReadV8U8;
        readers[61] = ReadL6V5U5;
        readers[81] = ReadL16;
        writers[21] = WriteA8R8G8B8;
        writers[22] = WriteX8R8G8B8;
        writers[23] = WriteR5G6B5;
        writers[24] = WriteX1R5G5B5;
        writers[25] = WriteA1R5G5B5;
        writers[26] = WriteA4R4G4B4;
        writers[29] = WriteA8R3G3B2;
        writers[30] = WriteX4R4G4B4;
        writers[32] = writers[63] = WriteA8B8G8R8;
        writers[33] = writers[62] = WriteX8B8G8R8;
        writers[50] = WriteL8;
        writers[51] = WriteA8L8;
        writers[60] = writers[117] = WriteV8U8;
        writers[61] = WriteL6V5U5;
        writers[81] = WriteL16;
    }
};
const Tables kTables;

// The raster keeps its format word shifted down by 8 in one byte. Shifting it back and masking
// gives the pixel format code, and 0 means the raster has none.
RwUInt32 CodeOf(const RwRaster* raster) {
    return (static_cast<RwUInt32>(raster->format) << 8) & rwRASTERFORMATPIXELFORMATMASK;
}
bool Palettised(const RwRaster* raster) {
    // The palette flags are tested in the same shifted-down byte.
    return (raster->format & ((rwRASTERFORMATPAL8 | rwRASTERFORMATPAL4) >> 8)) != 0;
}
// Any non-zero high nibble of the top raster's autoMipmap field counts as compressed, and both
// conversions refuse such rasters.
bool Compressed(RwRaster* raster) { return (RwD3D9RasterExtGet(RwRasterGetTopRaster(raster))->autoMipmap & 0xF0) != 0; }
RwUInt32 D3DFormatOf(RwRaster* raster) { return RwD3D9RasterExtGet(RwRasterGetTopRaster(raster))->d3dFormat; }

RwRGBA* ImageRow(const RwImage* image, RwInt32 y) {
    return reinterpret_cast<RwRGBA*>(image->cpPixels + static_cast<size_t>(y) * image->stride);
}

RwRGBA Grey(RwUInt32 i) { return {B(i), B(i), B(i), 255}; }

// Raster to a 32-bit image, by the raster's code, or its device format where the code is none.
bool RasterToImage32(RwImage* image, RwRaster* raster, const PALETTEENTRY* palette) {
    // Rasters with a code are handled by that code, and the device format's reader covers the
    // rest.
    const RwUInt32 code = CodeOf(raster);
    RwD3D9PixelReader reader = nullptr;
    const RwInt32 depth = raster->depth;
    // For 4- and 8-bit coded rasters each value is an index. It becomes a palette colour, with
    // peFlags as alpha, when a palette was given and the raster is palettised; otherwise it
    // becomes a grey of that level.
    if (code != 0 && (depth == 4 || depth == 8)) {
        for (RwInt32 y = 0; y < raster->height; ++y) {
            const RwUInt8* in = raster->pixels + static_cast<size_t>(y) * raster->stride;
            RwRGBA* out = ImageRow(image, y);
            for (RwInt32 x = 0; x < raster->width; ++x) {
                // Two 4-bit pixels share a byte, even x in the low nibble and odd x in the high
                // one: x = 3 reads in[1] >> 4.
                const RwUInt32 i = depth == 4 ? ((x & 1) ? in[x >> 1] >> 4 : in[x >> 1] & 0x0F) : in[x];
                if (palette != nullptr && Palettised(raster)) {
                    out[x] = {palette[i].peRed, palette[i].peGreen, palette[i].peBlue, palette[i].peFlags};
                } else {
                    out[x] = Grey(i);
                }
            }
        }
        return true;
    }
    // A 16-bit coded raster uses only these four codes. Any other code leaves the reader null and
    // ends in E_RW_INVRASTERDEPTH, with no fallback to the device format.
    if (code != 0 && depth == 16) {
        switch (code) {
            case rwRASTERFORMAT4444: reader = ReadA4R4G4B4; break;
            case rwRASTERFORMAT1555: reader = ReadA1R5G5B5; break;
            case rwRASTERFORMAT565: reader = ReadR5G6B5; break;
            case rwRASTERFORMAT555: reader = ReadX1R5G5B5; break;
            default: break;
        }
    } else if (code != 0 && (depth == 24 || depth == 32) &&
               D3DFormatOf(raster) == static_cast<RwUInt32>(D3DFMT_A2R10G10B10)) {
        for (RwInt32 y = 0; y < raster->height; ++y) {
            const RwUInt8* in = raster->pixels + static_cast<size_t>(y) * raster->stride;
            RwRGBA* out = ImageRow(image, y);
            for (RwInt32 x = 0; x < raster->width; ++x) {
                const RwUInt32 p = RwD3D9PixelRead(in, x, 32);
                // The top 8 of each 10-bit channel are kept. The 2-bit alpha times 85 spreads 0..3
                // over 0..255, so 3 gives 255.
                out[x] = {B(p >> 22), B(p >> 12), B(p >> 2), B((p >> 30) * 85)};
            }
        }
        return true;
    } else if (depth == 8 || depth == 16 || depth == 32) {
        reader = RwD3D9GetPixelReader(D3DFormatOf(raster));
    } else {
        RwErrorSetCommon(E_RW_INVRASTERFORMAT);
        return false;
    }
    if (reader == nullptr) {
        RwErrorSetCommon(E_RW_INVRASTERDEPTH);
        return false;
    }
    for (RwInt32 y = 0; y < raster->height; ++y) {
        const RwUInt8* in = raster->pixels + static_cast<size_t>(y) * raster->stride;
        RwRGBA* out = ImageRow(image, y);
        for (RwInt32 x = 0; x < raster->width; ++x) out[x] = reader(RwD3D9PixelRead(in, x, depth));
    }
    return true;
}

// Each pixel of the image through a writer into the locked raster; a 4- or 8-bit image through a
// table of its palette's packed colours.
template <typename Pack>
void PackImage(RwRaster* raster, const RwImage* image, Pack pack) {
    // 24-bit rasters are stored at 4 bytes a pixel, so they are written as 32-bit words.
    const RwInt32 depth = raster->depth == 24 ? 32 : raster->depth;
    if (image->depth != 32) {
        // The palette is packed once, so each pixel costs only a table lookup.
        RwUInt32 table[256];
        const RwInt32 entries = image->depth == 4 ? 16 : 256;
        for (RwInt32 i = 0; i < entries; ++i) table[i] = pack(image->palette[i]);
        // Each index is read from a whole byte, and a 4-bit image keeps only that byte's low
        // nibble.
        const RwUInt8 mask = image->depth == 4 ? 0x0F : 0xFF;
        for (RwInt32 y = 0; y < raster->height; ++y) {
            const RwUInt8* in = image->cpPixels + static_cast<size_t>(y) * image->stride;
            RwUInt8* out = raster->pixels + static_cast<size_t>(y) * raster->stride;
            for (RwInt32 x = 0; x < raster->width; ++x) RwD3D9PixelWrite(out, x, depth, table[in[x] & mask]);
        }
        return;
    }
    for (RwInt32 y = 0; y < raster->height; ++y) {
        const RwRGBA* in = ImageRow(image, y);
        RwUInt8* out = raster->pixels + static_cast<size_t>(y) * raster->stride;
        if (depth == 32) {
            // 32-bit rows are written as whole words, which skips the per-pixel depth test in
            // RwD3D9PixelWrite.
            RwUInt32* words = reinterpret_cast<RwUInt32*>(out);
            for (RwInt32 x = 0; x < raster->width; ++x) words[x] = pack(in[x]);
        } else {
            for (RwInt32 x = 0; x < raster->width; ++x) RwD3D9PixelWrite(out, x, depth, pack(in[x]));
        }
    }
}

// The parent only ever gains alpha here. A zero alpha on a sub-raster leaves the parent's flag as
// it was.
void SetAlpha(RwRaster* raster, RwUInt8 alpha) {
    RwD3D9RasterExtGet(raster)->alpha = alpha;
    if (alpha != 0 && raster->parent != raster) RwD3D9RasterExtGet(raster->parent)->alpha = alpha;
}

bool ImageToRaster32(RwRaster* raster, const RwImage* image) {
    const RwUInt32 code = CodeOf(raster);
    // The common codes as lambdas, so the packing inlines into the row loop.
    if (code == rwRASTERFORMAT888) {
        PackImage(raster, image, [](const RwRGBA& c) { return WriteX8R8G8B8(c); });
    } else if (code == rwRASTERFORMAT8888) {
        PackImage(raster, image, [](const RwRGBA& c) { return WriteA8R8G8B8(c); });
    } else {
        // Every other code depends on a writer for the device format, and there is none for some
        // formats.
        RwD3D9PixelWriter writer = RwD3D9GetPixelWriter(D3DFormatOf(raster));
        if (writer == nullptr) {
            RwErrorSetCommon(E_RW_INVRASTERDEPTH);
            return false;
        }
        PackImage(raster, image, writer);
    }
    // Only the 888 code marks the raster as having no alpha; every other 24- or 32-bit code marks
    // it as having alpha.
    SetAlpha(raster, code == rwRASTERFORMAT888 ? 0 : 1);
    return true;
}

bool ImageToRaster16(RwRaster* raster, const RwImage* image) {
    RwD3D9PixelWriter writer = RwD3D9GetPixelWriter(D3DFormatOf(raster));
    if (writer == nullptr) {
        RwErrorSetCommon(E_RW_INVRASTERDEPTH);
        return false;
    }
    PackImage(raster, image, writer);
    return true;
}

// Indices and palette of a 4- or 8-bit image into a palettised raster.
void CopyIndices(RwRaster* raster, const RwImage* image, RwD3D9Palette* palette) {
    // One byte per index is copied, bounded by the smaller width and height of the two.
    const RwInt32 width = raster->width < image->width ? raster->width : image->width;
    for (RwInt32 y = 0; y < raster->height && y < image->height; ++y) {
        std::memcpy(raster->pixels + static_cast<size_t>(y) * raster->stride,
                    image->cpPixels + static_cast<size_t>(y) * image->stride, static_cast<size_t>(width));
    }
    // The palette is written only while the top level is locked and the raster has a palette. A
    // 4-bit image fills just the first 16 entries.
    if (palette != nullptr && RwD3D9RasterExtGet(raster)->lockedLevel == 0 && raster->palette != nullptr) {
        const RwInt32 entries = image->depth == 4 ? 16 : 256;
        for (RwInt32 i = 0; i < entries; ++i) {
            const RwRGBA& c = image->palette[i];
            palette->entries[i] = {c.red, c.green, c.blue, c.alpha};
        }
    }
}

bool ImageToLuminanceRaster(RwRaster* raster, const RwImage* image) {
    const RwUInt32 code = CodeOf(raster);
    // An 8-bit luminance raster without a palette takes grey values from WriteL8 instead of
    // indices.
    if (code == rwRASTERFORMATLUM8 && !Palettised(raster)) {
        PackImage(raster, image, WriteL8);
        return true;
    }
    if (!Palettised(raster) || raster->depth != 8) {
        RwErrorSetCommon(E_RW_INVRASTERDEPTH);
        return false;
    }
    // The palette lives on the top raster, so sub-rasters write into their parent's palette.
    RwD3D9Palette* palette = RwD3D9RasterExtGet(RwRasterGetTopRaster(raster))->palette;
    if (image->depth != 32) {
        CopyIndices(raster, image, palette);
        return true;
    }
    // The caller has already resampled the image to the raster's size, so the indexed copy matches
    // the raster one for one.
    RwImage* indexed = RwImageCreateWithPixels(raster->width, raster->height, 8);
    if (indexed == nullptr) return false;
    RwColourQuantiser q;
    bool ok = RwColourQuantiserInit(&q) != 0;
    if (ok) {
        ok = RwColourQuantiserAddImage(&q, image, 1.0f) != 0;
        if (ok) {
            // The palette is zeroed before building so that the entries the quantiser leaves out
            // have a known value.
            std::memset(indexed->palette, 0, sizeof(RwRGBA) * 256);
            RwColourQuantiserBuildPalette(indexed->palette, 256, &q);
            RwColourQuantiserMapImage(indexed->cpPixels, indexed->stride, 8, 0, &q, image);
        }
        // Term runs whenever Init succeeded, including when adding the image failed.
        RwColourQuantiserTerm(&q);
    }
    if (ok) {
        // Entries the quantiser left unused are zero, alpha included: only the entries the pixels
        // use decide whether the raster keeps its alpha.
        const bool opaque = (RwD3D9ImageChooseRasterFormat(indexed) & rwRASTERFORMATPIXELFORMATMASK) ==
                            rwRASTERFORMAT888;
        if (RwD3D9RasterExtGet(raster)->alpha && opaque) {
            // The low nibble holds the format code and is replaced by 888. The high nibble,
            // palette flag included, is kept.
            raster->format = static_cast<RwUInt8>((raster->format & 0xF0) | (rwRASTERFORMAT888 >> 8));
            RwD3D9RasterExtGet(raster)->alpha = 0;
        }
        CopyIndices(raster, indexed, palette);
    }
    // The indexed image is destroyed on every path once it has been created.
    RwImageDestroy(indexed);
    return ok;
}

// entries - 1 works as a mask because both counts are powers of two: with 16 entries, byte 0x3A
// reads entry 0x0A.
bool ScanUsesTranslucentEntry(const RwImage* image, RwInt32 entries) {
    for (RwInt32 y = 0; y < image->height; ++y) {
        const RwUInt8* row = image->cpPixels + static_cast<size_t>(y) * image->stride;
        for (RwInt32 x = 0; x < image->width; ++x) {
            if (image->palette[row[x] & (entries - 1)].alpha != 255) return true;
        }
    }
    return false;
}

}  // namespace

// memcpy reads without any alignment requirement, in host byte order.
RwUInt32 RwD3D9PixelRead(const RwUInt8* row, RwInt32 x, RwInt32 depth) {
    if (depth == 8) return row[x];
    if (depth == 16) {
        RwUInt16 v;
        std::memcpy(&v, row + 2 * x, 2);
        return v;
    }
    RwUInt32 v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
}

void RwD3D9PixelWrite(RwUInt8* row, RwInt32 x, RwInt32 depth, RwUInt32 value) {
    if (depth == 8) {
        row[x] = static_cast<RwUInt8>(value);
    } else if (depth == 16) {
        const RwUInt16 v = static_cast<RwUInt16>(value);
        std::memcpy(row + 2 * x, &v, 2);
    } else {
        std::memcpy(row + 4 * x, &value, 4);
    }
}

// Any value at or beyond the table size gives null rather than reading past the table.
RwD3D9PixelReader RwD3D9GetPixelReader(RwUInt32 d3dFormat) {
    return d3dFormat < static_cast<RwUInt32>(rwD3D9FORMATINFOS) ? kTables.readers[d3dFormat] : nullptr;
}

RwD3D9PixelWriter RwD3D9GetPixelWriter(RwUInt32 d3dFormat) {
    return d3dFormat < static_cast<RwUInt32>(rwD3D9FORMATINFOS) ? kTables.writers[d3dFormat] : nullptr;
}

RwBool RwD3D9PixelFromColour(void* pixelOut, void* colourIn, RwInt32 formatWord) {
    const RwRGBA& c = *static_cast<const RwRGBA*>(colourIn);
    RwUInt32 code = static_cast<RwUInt32>(formatWord) & rwRASTERFORMATPIXELFORMATMASK;
    // A word with no code is treated as 8888.
    if (code == 0) code = rwRASTERFORMAT8888;
    RwUInt32 pixel;
    switch (code) {
        case rwRASTERFORMAT1555: pixel = WriteA1R5G5B5(c); break;
        case rwRASTERFORMAT565: pixel = WriteR5G6B5(c); break;
        case rwRASTERFORMAT4444: pixel = WriteA4R4G4B4(c); break;
        case rwRASTERFORMATLUM8: pixel = WriteL8(c); break;
        case rwRASTERFORMAT8888: pixel = WriteA8R8G8B8(c); break;
        case rwRASTERFORMAT888: pixel = WriteX8R8G8B8(c); break;
        case rwRASTERFORMAT555: pixel = WriteX1R5G5B5(c); break;
        default: RwErrorSetCommon(E_RW_INVRASTERDEPTH); return FALSE;
    }
    *static_cast<RwUInt32*>(pixelOut) = pixel;
    return TRUE;
}

RwBool RwD3D9ColourFromPixel(void* colourOut, void* pixelIn, RwInt32 formatWord) {
    const RwUInt32 p = *static_cast<const RwUInt32*>(pixelIn);
    RwRGBA* out = static_cast<RwRGBA*>(colourOut);
    // For PAL8 words the four bytes of the pixel are copied unchanged as the colour.
    if (formatWord & rwRASTERFORMATPAL8) {
        std::memcpy(out, &p, sizeof(p));
        return TRUE;
    }
    switch (static_cast<RwUInt32>(formatWord) & rwRASTERFORMATPIXELFORMATMASK) {
        // Only the low byte counts as the luminance.
        case rwRASTERFORMATLUM8: *out = ReadL8(p & 0xFF); return TRUE;
        case rwRASTERFORMAT1555: *out = ReadA1R5G5B5(p); return TRUE;
        case rwRASTERFORMAT565: *out = ReadR5G6B5(p); return TRUE;
        case rwRASTERFORMAT4444: *out = ReadA4R4G4B4(p); return TRUE;
        case rwRASTERFORMAT555: *out = ReadX1R5G5B5(p); return TRUE;
        case rwRASTERFORMAT8888: *out = ReadA8R8G8B8(p); return TRUE;
        case rwRASTERFORMAT888: *out = ReadX8R8G8B8(p); return TRUE;
        default: RwErrorSetCommon(E_RW_INVRASTERDEPTH); return FALSE;
    }
}

// Refusals return 0 after releasing what was locked here; the image is left as it was where
// nothing could be read.
RwBool RwD3D9RasterToImage(void* imageIn, void* rasterIn, RwInt32) {
    RwImage* image = static_cast<RwImage*>(imageIn);
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    if (Compressed(raster)) {
        RwD3D9RecordError("RwD3D9RasterToImage", "Conversion from compressed rasters is not supported.");
        return FALSE;
    }
    bool lockedPixels = false;
    bool lockedPalette = false;
    // The raster is locked only if it is not already locked for reading, and the flag records that
    // this call must unlock it.
    if (!(raster->privateFlags & rwRASTERPIXELLOCKEDREAD)) {
        if (RwRasterLock(raster, 0, rwRASTERLOCKREAD) == nullptr) return FALSE;
        lockedPixels = true;
    }
    if (Palettised(raster) && !(raster->privateFlags & rwRASTERPALETTELOCKEDREAD)) {
        // A failed palette lock does not stop the conversion; the palette pointer is still taken
        // from the top raster's extension.
        if (RwRasterLockPalette(raster, rwRASTERLOCKREAD) != nullptr) lockedPalette = true;
    }
    const RwD3D9Palette* palette = RwD3D9RasterExtGet(RwRasterGetTopRaster(raster))->palette;
    bool ok = true;
    // The image must already have pixels and exactly the raster's size; nothing resamples in this
    // direction.
    if (image->cpPixels == nullptr || image->width != raster->width || image->height != raster->height) {
        RwErrorSetCommon(E_RW_INVIMAGESIZE);
        ok = false;
    } else if (image->depth == 32) {
        ok = RasterToImage32(image, raster, palette != nullptr ? palette->entries : nullptr);
    } else if (image->depth == 8 && raster->depth == 8 && CodeOf(raster) != 0) {
        for (RwInt32 y = 0; y < raster->height; ++y) {
            std::memcpy(image->cpPixels + static_cast<size_t>(y) * image->stride,
                        raster->pixels + static_cast<size_t>(y) * raster->stride, static_cast<size_t>(raster->width));
        }
        for (RwUInt32 i = 0; i < 256; ++i) {
            image->palette[i] = palette != nullptr && Palettised(raster)
                                    ? RwRGBA{palette->entries[i].peRed, palette->entries[i].peGreen,
                                             palette->entries[i].peBlue, palette->entries[i].peFlags}
                                    : Grey(i);
        }
    } else if (image->depth == 8) {
        RwD3D9RecordError("RwD3D9RasterToImage", "Conversion from non palettised rasters to 8bit images is not supported");
        ok = false;
    } else {
        RwD3D9RecordError("RwD3D9RasterToImage", "Conversion from rasters to 4bit images is not supported");
        ok = false;
    }
    if (lockedPalette) RwRasterUnlockPalette(raster);
    if (lockedPixels) RwRasterUnlock(raster);
    return ok ? TRUE : FALSE;
}

RwBool RwD3D9ImageToRaster(void* rasterIn, void* imageIn, RwInt32) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    const RwImage* image = static_cast<const RwImage*>(imageIn);
    if (Compressed(raster)) {
        RwD3D9RecordError("RwD3D9ImageToRaster", "Conversion to compressed rasters is not supported.");
        return FALSE;
    }
    if ((image->depth != 4 && image->depth != 8 && image->depth != 32) || image->cpPixels == nullptr) {
        RwErrorSetCommon(E_RW_INVIMAGEDEPTH);
        return FALSE;
    }
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(raster);
    const RwUInt32 d3dFormat = D3DFormatOf(raster);
    // The alpha flag comes from three places. A normal raster uses the format its image would
    // choose. A P8 device raster has alpha only with the 8888 code. Any other raster uses the
    // device format's own entry.
    if (raster->type == rwRASTERTYPENORMAL) {
        const RwInt32 chosen = RwD3D9ImageChooseRasterFormat(image);
        ext->alpha = RwD3D9RasterFormatTable[(chosen & rwRASTERFORMATPIXELFORMATMASK) >> 8].alpha;
    } else if (d3dFormat == static_cast<RwUInt32>(D3DFMT_P8)) {
        ext->alpha = CodeOf(raster) == rwRASTERFORMAT8888 ? 1 : 0;
    } else {
        ext->alpha = RwD3D9GetFormatInfo(d3dFormat)->alpha;
    }
    // A sub-raster with alpha marks its parent as having alpha too.
    if (ext->alpha && raster->parent != raster) RwD3D9RasterExtGet(raster->parent)->alpha = 1;
    bool lockedPixels = false;
    bool lockedPalette = false;
    if (!(raster->privateFlags & rwRASTERPIXELLOCKEDWRITE)) {
        // The write lock asks not to fetch the current contents, because the conversion only
        // writes.
        if (RwRasterLock(raster, 0, rwRASTERLOCKWRITE | rwRASTERLOCKNOFETCH) == nullptr) return FALSE;
        lockedPixels = true;
    }
    if (Palettised(raster) && !(raster->privateFlags & rwRASTERPALETTELOCKEDWRITE)) {
        if (RwRasterLockPalette(raster, rwRASTERLOCKWRITE | rwRASTERLOCKNOFETCH) == nullptr) {
            // On a failed palette lock the pixel lock taken here is released before returning.
            if (lockedPixels) RwRasterUnlock(raster);
            return FALSE;
        }
        lockedPalette = true;
    }
    // Sizes are those of the locked level.
    RwImage* resampled = nullptr;
    if (image->width != raster->width || image->height != raster->height) {
        // If resampling fails, image becomes null and the conversion reports failure after the
        // locks are released.
        resampled = RwImageCreateResample(image, raster->width, raster->height);
        image = resampled;
    }
    bool ok = image != nullptr;
    if (ok) {
        // 4- and 8-bit rasters go through the palette and luminance path, 16-bit through the
        // device writer, and 24- and 32-bit through the code or the device writer. Deeper rasters
        // are refused.
        switch (raster->depth) {
            case 4:
            case 8: ok = ImageToLuminanceRaster(raster, image); break;
            case 16: ok = ImageToRaster16(raster, image); break;
            case 24:
            case 32: ok = ImageToRaster32(raster, image); break;
            case 64:
            case 128: ok = false; RwErrorSetCommon(E_RW_INVRASTERDEPTH); break;
            default: ok = false; RwErrorSetCommon(E_RW_INVRASTERFORMAT); break;
        }
    }
    if (resampled != nullptr) RwImageDestroy(resampled);
    if (lockedPalette) RwRasterUnlockPalette(raster);
    if (lockedPixels) RwRasterUnlock(raster);
    return ok ? TRUE : FALSE;
}

RwInt32 RwD3D9ImageChooseRasterFormat(const RwImage* image) {
    // The depth of the current device mode decides whether 32-bit formats are preferred over
    // 16-bit ones.
    const bool above16 = RwD3D9GetDeviceState()->current.depth > 16;
    if (image->depth == 32) {
        bool someClear = false;
        for (RwInt32 y = 0; y < image->height; ++y) {
            const RwRGBA* row = ImageRow(image, y);
            for (RwInt32 x = 0; x < image->width; ++x) {
                const RwUInt8 a = row[x].alpha;
                // Alpha from 16 to 254 counts as translucent and settles the choice at the first
                // such pixel. That gives 8888 on a deep device with A8R8G8B8 textures, else 4444
                // where supported, else 1555.
                if (a >= 16 && a <= 254) {
                    if (above16 && RwD3D9CheckTextureFormat(D3DFMT_A8R8G8B8)) return rwRASTERFORMAT8888;
                    return RwD3D9CheckTextureFormat(D3DFMT_A4R4G4B4) ? rwRASTERFORMAT4444 : rwRASTERFORMAT1555;
                }
                // Alpha below 16 counts as clear. If only clear and opaque pixels appear, a 1-bit
                // alpha format is enough on a 16-bit device: alphas {255, 0} give 1555 there and
                // 8888 on a deep one with A8R8G8B8.
                if (a < 16) someClear = true;
            }
        }
        if (someClear) {
            if (!above16) return rwRASTERFORMAT1555;
            return RwD3D9CheckTextureFormat(D3DFMT_A8R8G8B8) ? rwRASTERFORMAT8888 : rwRASTERFORMAT1555;
        }
        // With every alpha at 255, the choice is 565 on a 16-bit device, else 888 if X8R8G8B8
        // textures exist.
        if (!above16) return rwRASTERFORMAT565;
        return RwD3D9CheckTextureFormat(D3DFMT_X8R8G8B8) ? rwRASTERFORMAT888 : rwRASTERFORMAT565;
    }
    const RwInt32 entries = image->depth == 4 ? 16 : 256;
    const RwInt32 palette = image->depth == 4 ? rwRASTERFORMATPAL4 : rwRASTERFORMATPAL8;
    bool opaque = true;
    // A palette whose entries are all opaque needs no pixel scan. Otherwise, alpha is kept only if
    // a pixel actually uses a translucent entry.
    for (RwInt32 i = 0; i < entries; ++i) opaque = opaque && image->palette[i].alpha == 255;
    if (opaque || !ScanUsesTranslucentEntry(image, entries)) return palette | rwRASTERFORMAT888;
    return palette | rwRASTERFORMAT8888;
}

RwBool RwD3D9ImageFindRasterFormat(void* rasterIn, void* imageIn, RwInt32 createWord) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    const RwImage* image = static_cast<const RwImage*>(imageIn);
    // The raster takes the image's size before clamping, and its depth is cleared before the
    // format is set.
    raster->width = image->width;
    raster->height = image->height;
    raster->depth = 0;
    const RwInt32 type = createWord & rwRASTERTYPEMASK;
    const RwInt32 mips = rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP;
    switch (type) {
        case rwRASTERTYPENORMAL: {
            // Normal rasters drop any mipmap flags from the creation word, and take the chosen
            // format together with the caller's other bits.
            const RwInt32 word = RwD3D9ImageChooseRasterFormat(image) | (createWord & ~mips);
            RwD3D9RasterClampSize(&raster->width, &raster->height, word);
            return RwD3D9RasterSetFormat(raster, word);
        }
        case rwRASTERTYPEZBUFFER:
        // Z-buffer and camera rasters take the creation word unchanged and ignore the image's
        // contents.
        case rwRASTERTYPECAMERA: return RwD3D9RasterSetFormat(raster, createWord);
        case rwRASTERTYPETEXTURE:
        case rwRASTERTYPECAMERATEXTURE: {
            // Texture rasters keep only the type and the mipmap flags from the creation word, plus
            // the chosen format. The size is clamped for that format before it is set.
            const RwInt32 word = type | RwD3D9ImageChooseRasterFormat(image) | (createWord & mips);
            RwD3D9RasterClampSize(&raster->width, &raster->height, word);
            return RwD3D9RasterSetFormat(raster, word);
        }
        default: RwErrorSetCommon(E_RW_INVRASTERDEPTH); return FALSE;
    }
}
