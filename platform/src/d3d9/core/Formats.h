// Pixel formats the layer serves: sizes, pitches and the conversion of each to the 8-bit
// B, G, R, A bytes (A8R8G8B8 in memory) that the GL back end uploads.
#pragma once

#include <d3d9types.h>

#include <cstdint>

namespace plat::d3d9 {

struct FormatInfo {
    D3DFORMAT format;
    UINT      bytesPerPixel;  // per 4 x 4 block for compressed formats
    bool      block;          // DXT: sizes in 4 x 4 blocks
    bool      alpha;
    bool      depth;
    bool      stencil;
};

// Null for a format the layer does not know at all.
const FormatInfo* FindFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
bool IsDxt(D3DFORMAT format);

// Formats served on every back end as textures, back buffers, depth buffers.
bool IsTextureFormat(D3DFORMAT format);
bool IsBackBufferFormat(D3DFORMAT format);
bool IsServedDepthFormat(D3DFORMAT format);

// Row pitch and row count (block rows for DXT) of a level; false when it would overflow.
bool LevelSize(D3DFORMAT format, UINT width, UINT height, UINT* pitch, UINT* rows);

// One texel to A8R8G8B8 (X formats and formats without alpha read alpha 1).
uint32_t TexelToArgb(D3DFORMAT format, const uint8_t* texel);
// A8R8G8B8 to one texel of the format (ColorFill, read-back into 16-bit surfaces).
void ArgbToTexel(D3DFORMAT format, uint32_t argb, uint8_t* texel);

}  // namespace plat::d3d9
