// Brushes: corner colours and texture coordinates blended along two edges, an optional texture
// and the stroke width, shared by reference count. The module also owns the toolkit's one
// vertex buffer, so drawing never allocates.
#include "engine/core/RwFreeList.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwTexture.h"
#include "engine/core/RwVector.h"
#include "engine/toolkit2d/Rt2dBrush.h"
#include "engine/toolkit2d/Rt2dDevice.h"

#include <cstring>

namespace {

// Brush free list, made by Rt2dBrushOpen and destroyed by Rt2dBrushClose; it is null outside that
// span, which Rt2dBrushCreate checks.
RwFreeList* g_brushes = nullptr;

// Expands the two edges into four corner colours: corner 0 is colourB's base, 1 its far end, 2
// colourA's far end and 3 colourA's base. SetFromCorners is the exact inverse, so a round trip
// keeps base and delta; colourB base 10 with delta 5 gives corners 0 and 1 of 10 and 15.
void Corners(const Rt2dBrush* brush, RwReal corners[4][4]) {
    for (int c = 0; c < 4; ++c) {
        corners[0][c] = brush->colourB.base[c];
        corners[1][c] = brush->colourB.base[c] + brush->colourB.delta[c];
        corners[2][c] = brush->colourA.base[c] + brush->colourA.delta[c];
        corners[3][c] = brush->colourA.base[c];
    }
}

void SetFromCorners(Rt2dBrush* brush, const RwReal corners[4][4]) {
    for (int c = 0; c < 4; ++c) {
        brush->colourA.base[c] = corners[3][c];
        brush->colourA.delta[c] = corners[2][c] - corners[3][c];
        brush->colourB.base[c] = corners[0][c];
        brush->colourB.delta[c] = corners[1][c] - corners[0][c];
    }
}

// Callers clamp the value to 0..255 first, so the cast keeps the whole truncated value.
RwUInt8 TruncateByte(RwReal value) { return static_cast<RwUInt8>(Rt2dTruncate(value)); }

}  // namespace

// Packs alpha, red, green and blue from the top byte down, keeping only the low eight bits of each
// truncated channel; {255, 128, 0, 64} packs to 0x40FF8000.
RwUInt32 Rt2dPackColour(const RwReal rgba[4]) {
    const RwUInt32 r = static_cast<RwUInt32>(Rt2dTruncate(rgba[0])) & 0xFF;
    const RwUInt32 g = static_cast<RwUInt32>(Rt2dTruncate(rgba[1])) & 0xFF;
    const RwUInt32 b = static_cast<RwUInt32>(Rt2dTruncate(rgba[2])) & 0xFF;
    const RwUInt32 a = static_cast<RwUInt32>(Rt2dTruncate(rgba[3])) & 0xFF;
    return a << 24 | r << 16 | g << 8 | b;
}

// Same byte order as Rt2dPackColour: red 1, green 2, blue 3 and alpha 4 give 0x04010203.
RwUInt32 Rt2dPackRGBA(RwRGBA colour) {
    return static_cast<RwUInt32>(colour.alpha) << 24 | static_cast<RwUInt32>(colour.red) << 16 |
           static_cast<RwUInt32>(colour.green) << 8 | colour.blue;
}

// On a partial failure nothing is freed here; Rt2dToolkitOpen then calls Rt2dToolkitClose, whose
// call to Rt2dBrushClose releases whatever was made.
RwBool Rt2dBrushOpen(void) {
    rt2dState.vertices = static_cast<RwIm3DVertex*>(
        RwMalloc(sizeof(RwIm3DVertex) * rt2dVERTEXBUFFERSIZE, rt2dHINTGLOBAL | rt2dHINTGENERAL));
    g_brushes = RwFreeListCreate(sizeof(Rt2dBrush), 8, 16, rt2dHINTGLOBAL | rt2dHINTBRUSH);
    return rt2dState.vertices != nullptr && g_brushes != nullptr;
}

void Rt2dBrushClose(void) {
    if (g_brushes != nullptr) {
        RwFreeListDestroy(g_brushes);
        g_brushes = nullptr;
    }
    RwFree(rt2dState.vertices);
    rt2dState.vertices = nullptr;
}

// A new brush is opaque white at every corner, and the memset leaves deltas, texture, UVs and
// flags at zero. Its stroke width is 0.5, and the caller holds its one reference.
Rt2dBrush* Rt2dBrushCreate(void) {
    if (!rt2dState.open || g_brushes == nullptr) {
        return nullptr;
    }
    auto* brush = static_cast<Rt2dBrush*>(RwFreeListAlloc(g_brushes, rt2dHINTEVENT | rt2dHINTBRUSH));
    if (brush == nullptr) {
        return nullptr;
    }
    std::memset(brush, 0, sizeof(*brush));
    for (int c = 0; c < 4; ++c) {
        brush->colourA.base[c] = brush->colourB.base[c] = 255.0f;
    }
    brush->packed = {255, 255, 255, 255};
    brush->width = 0.5f;
    brush->refCount = 1;
    return brush;
}

// Drops one reference, and only the last one releases the texture reference and returns the
// memory. TRUE means the brush is gone; FALSE covers both null and a brush that is still shared.
RwBool Rt2dBrushFree(Rt2dBrush* brush) {
    if (brush == nullptr) {
        return FALSE;
    }
    brush->refCount -= 1;
    if (brush->refCount > 0) {
        return FALSE;
    }
    if (brush->texture != nullptr) {
        RwTextureDestroy(brush->texture);
    }
    RwFreeListFree(g_brushes, brush);
    return TRUE;
}

// c0 and c1 become the ends of edge B and c3 and c2 those of edge A, so the packed colour is c3,
// the base of A. All four pointers are dereferenced.
Rt2dBrush* Rt2dBrushSetColours(Rt2dBrush* brush, const RwRGBA* c0, const RwRGBA* c1, const RwRGBA* c2,
                               const RwRGBA* c3) {
    const RwRGBA* given[4] = {c0, c1, c2, c3};
    RwReal corners[4][4];
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = given[i]->red;
        corners[i][1] = given[i]->green;
        corners[i][2] = given[i]->blue;
        corners[i][3] = given[i]->alpha;
    }
    SetFromCorners(brush, corners);
    brush->packed = *c3;
    // The four bytes are the four channels of an RwRGBA. The varies flag is cleared only when
    // every corner matches c0 exactly.
    const bool same = std::memcmp(c0, c1, 4) == 0 && std::memcmp(c0, c2, 4) == 0 && std::memcmp(c0, c3, 4) == 0;
    brush->flags = same ? brush->flags & ~rt2dBRUSHCOLOURVARIES : brush->flags | rt2dBRUSHCOLOURVARIES;
    return brush;
}

// UVs follow the same corner layout as the colours. The flag tests only the deltas, so uv0 = uv1 =
// (0,0) with uv3 = uv2 = (1,1) clears it even though the two edges differ.
Rt2dBrush* Rt2dBrushSetUV(Rt2dBrush* brush, const RwV2d* uv0, const RwV2d* uv1, const RwV2d* uv2, const RwV2d* uv3) {
    brush->uvA = {{uv3->x, uv3->y}, {uv2->x - uv3->x, uv2->y - uv3->y}};
    brush->uvB = {{uv0->x, uv0->y}, {uv1->x - uv0->x, uv1->y - uv0->y}};
    const bool flat = brush->uvA.delta[0] == 0.0f && brush->uvA.delta[1] == 0.0f && brush->uvB.delta[0] == 0.0f &&
                      brush->uvB.delta[1] == 0.0f;
    brush->flags = flat ? brush->flags & ~rt2dBRUSHUSESUV : brush->flags | rt2dBRUSHUSESUV;
    return brush;
}

// The new texture gains its reference before the old one is destroyed, so setting the same texture
// again never frees it in between. Here the texture decides the UV flag, overriding whatever
// Rt2dBrushSetUV set.
Rt2dBrush* Rt2dBrushSetTexture(Rt2dBrush* brush, RwTexture* texture) {
    if (texture != nullptr) {
        brush->flags |= rt2dBRUSHUSESUV;
        RwTextureAddRef(texture);
    } else {
        brush->flags &= ~rt2dBRUSHUSESUV;
    }
    if (brush->texture != nullptr) {
        RwTextureDestroy(brush->texture);
    }
    brush->texture = texture;
    return brush;
}

RwRGBA Rt2dBrushGetPackedColour(const Rt2dBrush* brush) { return brush->packed; }
RwUInt32 Rt2dBrushGetFlags(const Rt2dBrush* brush) { return brush->flags; }
RwReal Rt2dBrushGetWidth(const Rt2dBrush* brush) { return brush->width; }

// Clamping works on the expanded corners, not on base and delta, so each corner ends inside
// 0..255. A channel of 200 times 1.5 plus 0 gives 300 and is held at 255. The packed colour is
// rebuilt from corner 3 so it stays equal to colourA's base.
void Rt2dBrushTransformColours(Rt2dBrush* brush, const RwReal multiplier[4], const RwReal offset[4]) {
    RwReal corners[4][4];
    Corners(brush, corners);
    for (auto& corner : corners) {
        for (int c = 0; c < 4; ++c) {
            RwReal value = corner[c] * multiplier[c] + offset[c];
            corner[c] = !(value > 0.0f) ? 0.0f : value > 255.0f ? 255.0f : value;  // NaN too
        }
    }
    SetFromCorners(brush, corners);
    brush->packed = {TruncateByte(corners[3][0]), TruncateByte(corners[3][1]), TruncateByte(corners[3][2]),
                     TruncateByte(corners[3][3])};
}
