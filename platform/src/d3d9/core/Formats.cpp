/*
 * Maps each D3DFORMAT the layer knows to its size record and converts single texels between the
 * packed colour layouts and 8-bit B, G, R, A bytes. FindFormat is the one lookup into kFormats,
 * and LevelSize builds on it to size a mip level, counting 4 x 4 blocks for DXT. The fixed format
 * tests are kept apart from the table. TexelToArgb widens narrow channels by bit replication or by
 * multiplying by 17, while ArgbToTexel narrows by dropping low bits, so a round trip through a
 * 16-bit format can lose precision.
 */
#include "d3d9/core/Formats.h"

namespace plat::d3d9 {

namespace {

// Columns: format, bytes per pixel (per 4 x 4 block for DXT), block, alpha, depth, stencil. A
// format missing here makes FindFormat return null, and LevelSize then refuses it.
const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, 4, false, true, false, false},
    {D3DFMT_X8R8G8B8, 4, false, false, false, false},
    {D3DFMT_R5G6B5, 2, false, false, false, false},
    {D3DFMT_X1R5G5B5, 2, false, false, false, false},
    {D3DFMT_A1R5G5B5, 2, false, true, false, false},
    {D3DFMT_A4R4G4B4, 2, false, true, false, false},
    {D3DFMT_L8, 1, false, false, false, false},
    {D3DFMT_P8, 1, false, false, false, false},
    {D3DFMT_D24S8, 4, false, false, true, true},
    {D3DFMT_D24X8, 4, false, false, true, false},
    {D3DFMT_D16, 2, false, false, true, false},
    {D3DFMT_DXT1, 8, true, false, false, false},
    {D3DFMT_DXT2, 16, true, true, false, false},
    {D3DFMT_DXT3, 16, true, true, false, false},
    {D3DFMT_DXT4, 16, true, true, false, false},
    {D3DFMT_DXT5, 16, true, true, false, false},
};

// For 5 bits, 16 gives 16 << 3 = 128, then 128 | (128 >> 5) = 132; for 6 bits, 63 gives 252 | 3 =
// 255. Only 5 and 6 bits are passed here.
uint32_t Expand(uint32_t value, int bits) {
    // Replicating the high bits gives 0 -> 0 and the maximum -> 255.
    uint32_t v = value << (8 - bits);
    return v | (v >> bits);
}

}  // namespace

// Linear search in which the first matching entry wins.
const FormatInfo* FindFormat(D3DFORMAT format) {
    for (const FormatInfo& f : kFormats) {
        if (f.format == format) return &f;
    }
    return nullptr;
}

bool IsDepthFormat(D3DFORMAT format) { return format >= 70 && format <= 83 && format != D3DFMT_L16; }

bool IsDxt(D3DFORMAT format) { return format >= D3DFMT_DXT1 && format <= D3DFMT_DXT5 && (format & 0xFFFFFF) == 0x545844; }

// P8 and the DXT formats are in kFormats but not listed here, so a format that FindFormat knows is
// not always a served texture format.
bool IsTextureFormat(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_L8:
            return true;
        default:
            return false;
    }
}

bool IsBackBufferFormat(D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }

bool IsServedDepthFormat(D3DFORMAT format) {
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X8 || format == D3DFMT_D16;
}

// DXT1 at 10 x 10 gives 3 blocks of 8 bytes, so pitch 24 and 3 block rows; A8R8G8B8 at 100 x 10
// gives pitch 400 and 10 rows. An unknown format or a zero side returns false and leaves pitch and
// rows unwritten.
bool LevelSize(D3DFORMAT format, UINT width, UINT height, UINT* pitch, UINT* rows) {
    const FormatInfo* info = FindFormat(format);
    if (info == nullptr || width == 0 || height == 0) return false;
    uint64_t p;
    uint64_t r;
    if (info->block) {
        p = uint64_t((width + 3) / 4) * info->bytesPerPixel;
        r = (height + 3) / 4;
    } else {
        p = uint64_t(width) * info->bytesPerPixel;
        r = height;
    }
    // Both factors are 64-bit, so the product cannot wrap before it is tested; the limit covers
    // the whole level, pitch times rows.
    if (p * r > 0x7FFFFFFF) return false;
    *pitch = UINT(p);
    *rows = UINT(r);
    return true;
}

// Texels are read little-endian, so A8R8G8B8 sits in memory as B, G, R, A. Formats without a case
// here, such as P8, depth and DXT, yield 0.
uint32_t TexelToArgb(D3DFORMAT format, const uint8_t* t) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
            return uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
        case D3DFMT_X8R8G8B8:
            return uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | 0xFF000000u;
        case D3DFMT_R5G6B5: {
            uint32_t v = uint32_t(t[0]) | uint32_t(t[1]) << 8;
            // 0xF800 (red at full) gives red 255, green 0, blue 0 and alpha 255.
            return 0xFF000000u | Expand(v >> 11, 5) << 16 | Expand((v >> 5) & 63, 6) << 8 | Expand(v & 31, 5);
        }
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: {
            uint32_t v = uint32_t(t[0]) | uint32_t(t[1]) << 8;
            // X1R5G5B5 always reads opaque; A1R5G5B5 takes alpha from the top bit, giving 255 or
            // 0.
            uint32_t a = format == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 0xFF : 0;
            return a << 24 | Expand((v >> 10) & 31, 5) << 16 | Expand((v >> 5) & 31, 5) << 8 | Expand(v & 31, 5);
        }
        case D3DFMT_A4R4G4B4: {
            uint32_t v = uint32_t(t[0]) | uint32_t(t[1]) << 8;
            // Multiplying a 4-bit channel by 17 copies it into both nibbles: 15 becomes 255 and 8
            // becomes 136.
            return (v >> 12) * 17 << 24 | ((v >> 8) & 15) * 17 << 16 | ((v >> 4) & 15) * 17 << 8 | (v & 15) * 17;
        }
        case D3DFMT_L8:
            // Multiplying by 0x010101 copies the luminance byte into blue, green and red.
            return 0xFF000000u | uint32_t(t[0]) * 0x010101u;
        default:
            return 0;
    }
}

// Narrows by dropping low bits without rounding, so 255 becomes 31 in 5 bits. A format with no
// case leaves t untouched.
void ArgbToTexel(D3DFORMAT format, uint32_t c, uint8_t* t) {
    uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    uint32_t v = 0;
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            t[0] = uint8_t(b);
            t[1] = uint8_t(g);
            t[2] = uint8_t(r);
            t[3] = uint8_t(a);
            return;
        // The weights sum to 256 and the +128 rounds, so white stays white: (255 * 256 + 128) >> 8
        // = 255.
        case D3DFMT_L8:
            // Luminance with the weights of the colour to grey conversion in common use.
            t[0] = uint8_t((r * 77 + g * 150 + b * 29 + 128) >> 8);
            return;
        case D3DFMT_R5G6B5: v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3); break;
        // X1R5G5B5 sets the unused top bit; A1R5G5B5 sets it only for alpha 128 and above.
        case D3DFMT_X1R5G5B5: v = 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3); break;
        case D3DFMT_A1R5G5B5: v = (a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3); break;
        case D3DFMT_A4R4G4B4: v = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4); break;
        default: return;
    }
    // The 16-bit formats store their low byte first.
    t[0] = uint8_t(v);
    t[1] = uint8_t(v >> 8);
}

}  // namespace plat::d3d9
