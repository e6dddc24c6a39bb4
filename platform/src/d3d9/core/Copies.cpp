// Copies between surfaces held in the core's memory.
#include "d3d9/core/Backend.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace plat::d3d9 {

void CpuColourFill(SurfaceCore& s, const RECT& r, D3DCOLOR colour) {
    Level& l = s.Pixels();
    const FormatInfo* info = FindFormat(s.format);
    if (info == nullptr || info->block || r.right <= r.left || r.bottom <= r.top) return;
    // One row of texels, copied to every row: the recording device clears a whole back buffer
    // every frame, and headless runs of the game spend their time here otherwise.
    const size_t bytes = info->bytesPerPixel;
    const size_t width = size_t(r.right - r.left) * bytes;
    std::vector<uint8_t> row(width);
    uint8_t texel[16] = {};
    ArgbToTexel(s.format, colour, texel);
    std::memcpy(row.data(), texel, std::min(bytes, sizeof(texel)));
    for (size_t filled = bytes; filled < width;) {
        const size_t n = std::min(filled, width - filled);
        std::memcpy(row.data() + filled, row.data(), n);
        filled += n;
    }
    for (LONG y = r.top; y < r.bottom; ++y) {
        std::memcpy(l.bytes.data() + size_t(y) * l.pitch + size_t(r.left) * bytes, row.data(), width);
    }
}

void CpuStretch(SurfaceCore& source, const RECT& from, SurfaceCore& dest, const RECT& to) {
    // Point sampling at texel centres, through A8R8G8B8 so formats may differ.
    Level& sl = source.Pixels();
    Level& dl = dest.Pixels();
    const FormatInfo* si = FindFormat(source.format);
    const FormatInfo* di = FindFormat(dest.format);
    if (si == nullptr || di == nullptr || si->block || di->block) return;
    LONG sw = from.right - from.left, sh = from.bottom - from.top;
    LONG dw = to.right - to.left, dh = to.bottom - to.top;
    for (LONG y = 0; y < dh; ++y) {
        LONG sy = from.top + LONG((int64_t(y) * 2 + 1) * sh / (int64_t(dh) * 2));
        for (LONG x = 0; x < dw; ++x) {
            LONG sx = from.left + LONG((int64_t(x) * 2 + 1) * sw / (int64_t(dw) * 2));
            uint32_t c = TexelToArgb(source.format, sl.bytes.data() + size_t(sy) * sl.pitch + size_t(sx) * si->bytesPerPixel);
            ArgbToTexel(dest.format, c, dl.bytes.data() + size_t(to.top + y) * dl.pitch + size_t(to.left + x) * di->bytesPerPixel);
        }
    }
}

}  // namespace plat::d3d9
