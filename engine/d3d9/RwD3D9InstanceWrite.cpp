// The pure parts of instancing: index ranges, triangle order, strip conversion, the vertex
// writers, tangents and the compressed texture-coordinate choice.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/RwVector.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9Instance.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpMaterial.h"

namespace {

// Indexed by D3DDECLTYPE value, from 0 to 16: the byte size of each type. RwD3D9GetDeclTypeSize
// and every writer return their size from this table, so the stride a caller builds from those
// returns depends on it.
constexpr RwUInt32 kTypeSizes[17] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};

// Rounded to the nearest integer within [low, high]: out-of-range input never reaches an
// undefined conversion.
RwInt32 Round(RwReal value, RwInt32 low, RwInt32 high) {
    // value == value is false only for NaN, so NaN becomes 0 before the clamp or cast.
    if (!(value == value)) return 0;  // NaN
    // floor(x + 0.5) rounds halves upward, in double: 2.5 gives 3, -0.5 gives 0, -1.5 gives -1.
    const double r = std::floor(static_cast<double>(value) + 0.5);
    if (r < low) return low;
    if (r > high) return high;
    return static_cast<RwInt32>(r);
}

RwUInt8 Byte(RwReal v) { return static_cast<RwUInt8>(Round(v, 0, 255)); }
RwInt16 Short(RwReal v) { return static_cast<RwInt16>(Round(v, -32768, 32767)); }
RwUInt16 UShort(RwReal v) { return static_cast<RwUInt16>(Round(v, 0, 65535)); }
// Values are clamped to 10 bits and masked, so a signed value is stored as two's complement: -1
// becomes 0x3FF and -512 becomes 0x200.
RwUInt32 Ten(RwReal v, bool isSigned) {
    return static_cast<RwUInt32>(isSigned ? Round(v, -512, 511) : Round(v, 0, 1023)) & 0x3FFu;
}

// Writes one vertex of up to four components in the table's layout; w is the fourth component
// a 3-float vector gets (1.0) or a texture coordinate gets (1.0 too, with z 0).
void WriteOne(RwUInt32 type, RwUInt8* d, const RwReal c[4]) {
    // Normalised types scale the component before rounding. UBYTE4 and SHORT2/4 round the raw
    // value. Types with no case here leave the destination bytes as they were.
    switch (type) {
        case D3DDECLTYPE_FLOAT1: std::memcpy(d, c, 4); break;
        case D3DDECLTYPE_FLOAT2: std::memcpy(d, c, 8); break;
        case D3DDECLTYPE_FLOAT3: std::memcpy(d, c, 12); break;
        case D3DDECLTYPE_FLOAT4: std::memcpy(d, c, 16); break;
        // D3DCOLOR is stored as blue, green, red, alpha bytes, so c[2] goes first and the
        // declaration still reads x from c[0]. Example: c = {1, 0.5, 0} gives the bytes 0, 128,
        // 255, 255.
        case D3DDECLTYPE_D3DCOLOR:
            d[0] = Byte(c[2] * 255.0f);
            d[1] = Byte(c[1] * 255.0f);
            d[2] = Byte(c[0] * 255.0f);
            d[3] = 255;
            break;
        // Unlike the N variants, the fourth byte here takes c[3], which is 1 for the vectors from
        // VectorComponents.
        case D3DDECLTYPE_UBYTE4:
            for (int i = 0; i < 4; ++i) d[i] = Byte(c[i]);
            break;
        case D3DDECLTYPE_SHORT2:
        case D3DDECLTYPE_SHORT4: {
            const int n = type == D3DDECLTYPE_SHORT2 ? 2 : 4;
            for (int i = 0; i < n; ++i) {
                const RwInt16 s = Short(c[i]);
                std::memcpy(d + 2 * i, &s, 2);
            }
            break;
        }
        // Only three components are scaled, and the fourth is forced to the type's maximum. That
        // maximum reads as 1.0, so a vector keeps w = 1.
        case D3DDECLTYPE_UBYTE4N:
            for (int i = 0; i < 3; ++i) d[i] = Byte(c[i] * 255.0f);
            d[3] = 255;
            break;
        case D3DDECLTYPE_SHORT2N:
        case D3DDECLTYPE_SHORT4N: {
            // SHORT4N writes x, y and z scaled by 32767, then a fixed 32767 as w.
            const int n = type == D3DDECLTYPE_SHORT2N ? 2 : 3;
            for (int i = 0; i < n; ++i) {
                const RwInt16 s = Short(c[i] * 32767.0f);
                std::memcpy(d + 2 * i, &s, 2);
            }
            if (type == D3DDECLTYPE_SHORT4N) {
                const RwInt16 s = 32767;
                std::memcpy(d + 6, &s, 2);
            }
            break;
        }
        case D3DDECLTYPE_USHORT2N:
        case D3DDECLTYPE_USHORT4N: {
            const int n = type == D3DDECLTYPE_USHORT2N ? 2 : 3;
            for (int i = 0; i < n; ++i) {
                const RwUInt16 s = UShort(c[i] * 65535.0f);
                std::memcpy(d + 2 * i, &s, 2);
            }
            if (type == D3DDECLTYPE_USHORT4N) {
                const RwUInt16 s = 65535;
                std::memcpy(d + 6, &s, 2);
            }
            break;
        }
        // DEC3N scales by 511 and stores signed 10-bit fields. UDEC3 rounds the raw value into 0
        // to 1023. The top two bits of the word stay zero.
        case D3DDECLTYPE_UDEC3:
        case D3DDECLTYPE_DEC3N: {
            const bool n = type == D3DDECLTYPE_DEC3N;
            const RwReal k = n ? 511.0f : 1.0f;
            const RwUInt32 word = Ten(c[0] * k, n) | Ten(c[1] * k, n) << 10 | Ten(c[2] * k, n) << 20;
            std::memcpy(d, &word, 4);
            break;
        }
        default: break;
    }
}

// Fills in the vector's fourth component: 1 for the types that carry one.
void VectorComponents(RwReal c[4], RwReal x, RwReal y, RwReal z) {
    c[0] = x;
    c[1] = y;
    c[2] = z;
    c[3] = 1.0f;
}

// Texture coordinates keep their own layout where it differs from the vectors'.
void WriteTexCoord(RwUInt32 type, RwUInt8* d, RwReal u, RwReal v) {
    // z = 0 and w = 1 for the types that fall through to WriteOne.
    RwReal c[4] = {u, v, 0.0f, 1.0f};
    switch (type) {
        // The declaration expands D3DCOLOR so that x comes from byte 2 and y from byte 1. The
        // shader therefore reads u in x and v in y.
        case D3DDECLTYPE_D3DCOLOR:  // bytes 0, v, u, 255
            d[0] = 0;
            d[1] = Byte(v * 255.0f);
            d[2] = Byte(u * 255.0f);
            d[3] = 255;
            return;
        case D3DDECLTYPE_UBYTE4N:
            d[0] = Byte(u * 255.0f);
            d[1] = Byte(v * 255.0f);
            d[2] = 0;
            d[3] = 255;
            return;
        case D3DDECLTYPE_SHORT4N: {
            const RwInt16 s[4] = {Short(u * 32767.0f), Short(v * 32767.0f), 0, 32767};
            std::memcpy(d, s, 8);
            return;
        }
        case D3DDECLTYPE_USHORT4N: {
            const RwUInt16 s[4] = {UShort(u * 65535.0f), UShort(v * 65535.0f), 0, 65535};
            std::memcpy(d, s, 8);
            return;
        }
        default: WriteOne(type, d, c); return;
    }
}

// The shared loop of the vector writers. source(i, c) fills the four components of vertex i, and
// WriteOne packs them at each stride step.
template <typename Source>
RwUInt32 WriteVectors(RwUInt32 type, void* destination, RwUInt32 count, RwUInt32 stride, Source source) {
    // The 16-bit float types (15 and 16) return their size but write nothing. Any type past 16
    // returns 0.
    if (type > D3DDECLTYPE_DEC3N) return type < 17 ? kTypeSizes[type] : 0;
    RwUInt8* d = static_cast<RwUInt8*>(destination);
    for (RwUInt32 i = 0; i < count; ++i, d += stride) {
        RwReal c[4];
        source(i, c);
        WriteOne(type, d, c);
    }
    return kTypeSizes[type];
}

// index keeps the triangle's winding, and key is a sorted copy used only for ordering.
struct Triangle {
    RwUInt16 index[3];
    RwUInt16 key[3];  // ascending
};

bool TriangleLess(const Triangle& a, const Triangle& b) {
    if (a.key[0] != b.key[0]) return a.key[0] < b.key[0];
    if (a.key[1] != b.key[1]) return a.key[1] < b.key[1];
    return a.key[2] < b.key[2];
}

}  // namespace

// Only the low byte is looked at. Any value other than the six listed, including a combination of
// those bits such as 0x03, gives 0.
RwUInt32 RwD3D9MeshPrimitiveType(RwUInt32 meshHeaderFlags) {
    switch (meshHeaderFlags & 0xFF) {
        case 0x00: return D3DPT_TRIANGLELIST;
        case 0x01: return D3DPT_TRIANGLESTRIP;
        case 0x02: return D3DPT_TRIANGLEFAN;
        case 0x04: return D3DPT_LINELIST;
        case 0x08: return D3DPT_LINESTRIP;
        case 0x10: return D3DPT_POINTLIST;
        default: return 0;
    }
}

// Example: a triangle strip of 5 indices gives 3 primitives, and a list of 7 indices gives 2 (the
// extra index is dropped). Types not listed, including 0 and point lists, give 0.
RwUInt32 RwD3D9DrawPrimitiveCount(RwUInt32 primType, RwUInt32 count) {
    switch (primType) {
        case D3DPT_LINELIST: return count / 2;
        case D3DPT_LINESTRIP: return count > 0 ? count - 1 : 0;
        case D3DPT_TRIANGLELIST: return count / 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return count > 1 ? count - 2 : 0;
        default: return 0;
    }
}

void RwD3D9IndexRangeGet(const RwUInt16* indices, RwUInt32 count, RwUInt32* numVertices, RwUInt32* minIndex) {
    if (count == 0) {
        *numVertices = 0;
        *minIndex = 0;
        return;
    }
    // Example: the indices {4, 7, 5} give low 4 and high 7, so numVertices = 4 and minIndex = 4.
    // Vertices between these that are never referenced are still counted.
    RwUInt32 low = indices[0];
    RwUInt32 high = indices[0];
    for (RwUInt32 i = 1; i < count; ++i) {
        low = std::min<RwUInt32>(low, indices[i]);
        high = std::max<RwUInt32>(high, indices[i]);
    }
    *numVertices = high - low + 1;
    *minIndex = low;
}

// Trailing indices past the last whole triangle are left where they are. Lists with fewer than two
// triangles are not touched.
void RwD3D9SortTriangles(RwUInt16* indices, RwUInt32 count) {
    const RwUInt32 n = count / 3;
    if (n < 2) return;
    std::vector<Triangle> triangles(n);
    for (RwUInt32 t = 0; t < n; ++t) {
        Triangle& tri = triangles[t];
        std::memcpy(tri.index, indices + 3 * t, sizeof(tri.index));
        std::memcpy(tri.key, tri.index, sizeof(tri.key));
        // Example: the triangle (9, 2, 5) keeps that order in index but is sorted by the key (2,
        // 5, 9). Two windings of the same three vertices share a key.
        std::sort(tri.key, tri.key + 3);
    }
    // std::sort is not stable, so triangles with equal keys may end up in either order relative to
    // each other.
    std::sort(triangles.begin(), triangles.end(), TriangleLess);
    for (RwUInt32 t = 0; t < n; ++t) std::memcpy(indices + 3 * t, triangles[t].index, sizeof(triangles[t].index));
}

// Example: strip 0 1 2 3 with base 0 gives 0 1 2 and then 3 2 1. The second window is odd, so its
// first and last indices swap and the winding matches the first triangle.
RwInt32 RwD3D9StripToList(RwUInt16* destination, const RwUInt16* strip, RwUInt32 length, RwUInt32 base,
                          RwUInt32 capacity) {
    RwUInt32 written = 0;
    for (RwUInt32 i = 0; i + 2 < length; ++i) {
        const RwUInt16 a = strip[i], b = strip[i + 1], c = strip[i + 2];
        // Skipped degenerate windows still advance i. Parity therefore follows the position in the
        // strip, not the count written, which keeps winding right across stitched strips.
        if (a == b || b == c || a == c) continue;
        if (written + 3 > capacity) return -1;  // more triangles than the object claims
        const RwUInt16 first = (i & 1) ? c : a;
        const RwUInt16 last = (i & 1) ? a : c;
        // The subtraction wraps in 16 bits, so indices below base come out as large values rather
        // than negative ones.
        destination[written++] = static_cast<RwUInt16>(first - base);
        destination[written++] = static_cast<RwUInt16>(b - base);
        destination[written++] = static_cast<RwUInt16>(last - base);
    }
    return static_cast<RwInt32>(written);
}

RwUInt32 RwD3D9GetDeclTypeSize(RwUInt32 type) { return type < 17 ? kTypeSizes[type] : 0; }

// x, y and z come from the source, with w = 1 for the four-component types.
RwUInt32 RwD3D9VertexElementsWrite(RwUInt32 type, void* destination, const RwV3d* source, RwUInt32 count,
                                   RwUInt32 stride) {
    // Packed float3 data with no gap between vertices is copied in one block instead of vertex by
    // vertex.
    if (type == D3DDECLTYPE_FLOAT3 && stride == sizeof(RwV3d)) {
        std::memcpy(destination, source, sizeof(RwV3d) * count);
        return 12;
    }
    return WriteVectors(type, destination, count, stride,
                        [source](RwUInt32 i, RwReal c[4]) { VectorComponents(c, source[i].x, source[i].y, source[i].z); });
}

// Linear blend a + (b - a) * t for each axis. t = 0 gives a and t = 1 gives b, so two keyframes
// can be written into one stream.
RwUInt32 RwD3D9VertexElementsInterpolateWrite(RwUInt32 type, void* destination, const RwV3d* a, const RwV3d* b,
                                              RwReal t, RwUInt32 count, RwUInt32 stride) {
    return WriteVectors(type, destination, count, stride, [a, b, t](RwUInt32 i, RwReal c[4]) {
        VectorComponents(c, a[i].x + (b[i].x - a[i].x) * t, a[i].y + (b[i].y - a[i].y) * t,
                         a[i].z + (b[i].z - a[i].z) * t);
    });
}

RwUInt32 RwD3D9VertexCompressedNormalsWrite(RwUInt32 type, void* destination, const RwInt8* source, RwUInt32 count,
                                            RwUInt32 stride) {
    // Example: a stored byte of 127 gives 0.9921875 and -128 gives -1, so +1 is never reached
    // exactly.
    constexpr RwReal k = 1.0f / 128.0f;
    return WriteVectors(type, destination, count, stride, [source, k](RwUInt32 i, RwReal c[4]) {
        const RwInt8* n = source + 4 * i;
        VectorComponents(c, n[0] * k, n[1] * k, n[2] * k);
    });
}

RwUInt32 RwD3D9VertexTexCoordsWrite(RwUInt32 type, void* destination, const RwTexCoords* source, RwUInt32 count,
                                    RwUInt32 stride) {
    // Same rule as WriteVectors: the 16-bit float types return their size without writing.
    if (type > D3DDECLTYPE_DEC3N) return RwD3D9GetDeclTypeSize(type);
    RwUInt8* d = static_cast<RwUInt8*>(destination);
    for (RwUInt32 i = 0; i < count; ++i, d += stride) WriteTexCoord(type, d, source[i].u, source[i].v);
    return kTypeSizes[type];
}

// The weights are read four per vertex whatever the type. The float types copy only as many of
// them as the type holds.
RwUInt32 RwD3D9VertexWeightsWrite(RwUInt32 type, void* destination, const RwReal* weights, RwUInt32 count,
                                  RwUInt32 stride) {
    if (type > D3DDECLTYPE_DEC3N) return RwD3D9GetDeclTypeSize(type);
    RwUInt8* d = static_cast<RwUInt8*>(destination);
    for (RwUInt32 i = 0; i < count; ++i, d += stride) {
        const RwReal* w = weights + 4 * i;
        switch (type) {
            case D3DDECLTYPE_FLOAT1:
            case D3DDECLTYPE_FLOAT2:
            case D3DDECLTYPE_FLOAT3:
            case D3DDECLTYPE_FLOAT4: std::memcpy(d, w, kTypeSizes[type]); break;
            case D3DDECLTYPE_UBYTE4:
            case D3DDECLTYPE_SHORT2:
            case D3DDECLTYPE_SHORT4: {
                const RwReal c[4] = {w[0], w[1], w[2], w[3]};
                WriteOne(type, d, c);
                break;
            }
            // Unlike the DEC3N vector case, weights are rounded unscaled here, so they are
            // expected as integers from 0 to 1023.
            case D3DDECLTYPE_UDEC3: {
                const RwUInt32 word = Ten(w[0], false) | Ten(w[1], false) << 10 | Ten(w[2], false) << 20;
                std::memcpy(d, &word, 4);
                break;
            }
            case D3DDECLTYPE_UBYTE4N:
            case D3DDECLTYPE_D3DCOLOR: {
                RwInt32 p[4];  // w0..w3 packed, adding up to 255
                // A first weight of 1 or more takes the whole 255. Otherwise the first weight is
                // the remainder after the other three are rounded, so the rounding error falls on
                // it. Example: 0.5, 0.25, 0.25, 0 gives 64, 64, 0, and a first weight of 127.
                if (w[0] >= 1.0f) {
                    p[0] = 255;
                    p[1] = p[2] = p[3] = 0;
                } else {
                    p[1] = Round(w[1] * 255.0f, 0, 255);
                    p[2] = Round(w[2] * 255.0f, 0, 255);
                    p[3] = Round(w[3] * 255.0f, 0, 255);
                    // When the other three round above 255, this clamps to 0 and the sum exceeds
                    // 255.
                    p[0] = std::max(0, 255 - p[1] - p[2] - p[3]);
                }
                if (type == D3DDECLTYPE_UBYTE4N) {
                    for (int k = 0; k < 4; ++k) d[k] = static_cast<RwUInt8>(p[k]);
                } else {  // red, green, blue, alpha of the colour word
                    d[0] = static_cast<RwUInt8>(p[2]);
                    d[1] = static_cast<RwUInt8>(p[1]);
                    d[2] = static_cast<RwUInt8>(p[0]);
                    d[3] = static_cast<RwUInt8>(p[3]);
                }
                break;
            }
            // Only the first weight is read, and the second is its complement. Example: w0 = 0.25
            // gives 8192 and 24575.
            case D3DDECLTYPE_SHORT2N: {
                const RwInt16 a = Short(w[0] * 32767.0f);
                const RwInt16 s[2] = {a, static_cast<RwInt16>(32767 - a)};
                std::memcpy(d, s, 4);
                break;
            }
            case D3DDECLTYPE_USHORT2N: {
                const RwUInt16 a = UShort(w[0] * 65535.0f);
                const RwUInt16 s[2] = {a, static_cast<RwUInt16>(65535 - a)};
                std::memcpy(d, s, 4);
                break;
            }
            case D3DDECLTYPE_SHORT4N: {
                const RwInt32 b = Short(w[1] * 32767.0f), c = Short(w[2] * 32767.0f), e = Short(w[3] * 32767.0f);
                const RwInt16 s[4] = {static_cast<RwInt16>(32767 - b - c - e), static_cast<RwInt16>(b),
                                      static_cast<RwInt16>(c), static_cast<RwInt16>(e)};
                std::memcpy(d, s, 8);
                break;
            }
            case D3DDECLTYPE_USHORT4N: {
                const RwInt32 b = UShort(w[1] * 65535.0f), c = UShort(w[2] * 65535.0f), e = UShort(w[3] * 65535.0f);
                const RwUInt16 s[4] = {static_cast<RwUInt16>(std::max(0, 65535 - b - c - e)), static_cast<RwUInt16>(b),
                                       static_cast<RwUInt16>(c), static_cast<RwUInt16>(e)};
                std::memcpy(d, s, 8);
                break;
            }
            // Ten-bit fields adding up to 511. With a negligible third weight, the first two split
            // 511. Otherwise the first is what remains after the other two. Example: 0.5, 0.3, 0.2
            // gives 153 and 102 for the second and third, and 256 for the first.
            case D3DDECLTYPE_DEC3N: {
                RwInt32 c[3];
                if (w[2] < 0.0019569471f) {
                    c[0] = Round(w[0] * 511.0f, 0, 511);
                    c[1] = 511 - c[0];
                    c[2] = 0;
                } else {
                    c[1] = Round(w[1] * 511.0f, 0, 511);
                    c[2] = Round(w[2] * 511.0f, 0, 511);
                    c[0] = 511 - c[1] - c[2];
                }
                const RwUInt32 word = (static_cast<RwUInt32>(c[0]) & 0x3FFu) | (static_cast<RwUInt32>(c[1]) & 0x3FFu) << 10 |
                                      (static_cast<RwUInt32>(c[2]) & 0x3FFu) << 20;
                std::memcpy(d, &word, 4);
                break;
            }
            default: break;
        }
    }
    return kTypeSizes[type];
}

// Each colour is written as a D3DCOLOR word (alpha, red, green, blue from high byte to low). An
// empty list returns FALSE.
RwBool RwD3D9VertexColoursWrite(void* destination, const RwRGBA* colours, RwUInt32 count, RwUInt32 stride) {
    RwBool alpha = FALSE;
    RwUInt8* d = static_cast<RwUInt8*>(destination);
    for (RwUInt32 i = 0; i < count; ++i, d += stride) {
        const RwRGBA& c = colours[i];
        const RwUInt32 word = static_cast<RwUInt32>(c.alpha) << 24 | static_cast<RwUInt32>(c.red) << 16 |
                              static_cast<RwUInt32>(c.green) << 8 | c.blue;
        std::memcpy(d, &word, 4);
        if (c.alpha != 255) alpha = TRUE;
    }
    return alpha;
}

// The colours are indexed by absolute vertex, like the destination, so each mesh writes
// colours[minVert...] at vertex minVert. Meshes that share vertices write them again, each with
// the same source.
void RwD3D9InstanceMeshColoursWrite(RwD3D9InstanceHeader* header, RwUInt8* destination, const RwRGBA* colours,
                                    RwUInt32 stride) {
    RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(header);
    for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
        RwD3D9InstanceMesh& mesh = meshes[m];
        // A mesh whose range runs past the record's vertex count is skipped. Its vertexAlpha keeps
        // whatever it held before.
        if (mesh.minVert + mesh.numVertices > header->totalNumVertex) continue;
        mesh.vertexAlpha = RwD3D9VertexColoursWrite(destination + static_cast<size_t>(mesh.minVert) * stride,
                                                    colours + mesh.minVert, mesh.numVertices, stride);
    }
}

// Returns the declaration size even for types it does not write. A caller can thus skip an element
// it leaves unfilled.
RwUInt32 RwD3D9VertexBoneIndicesWrite(RwUInt32 type, void* destination, const RwUInt8* indices,
                                      const RwUInt8* remap, RwUInt32 count, RwUInt32 stride) {
    RwUInt8* d = static_cast<RwUInt8*>(destination);
    for (RwUInt32 v = 0; v < count; ++v, d += stride) {
        RwUInt8 i[4];
        // The remap table is indexed by the stored byte, so it needs an entry for every index
        // value that appears.
        for (int k = 0; k < 4; ++k) i[k] = remap != nullptr ? remap[indices[4 * v + k]] : indices[4 * v + k];
        switch (type) {
            // Swizzled like the colour types, so the shader's x receives the first index.
            case D3DDECLTYPE_D3DCOLOR:
                d[0] = i[2];
                d[1] = i[1];
                d[2] = i[0];
                d[3] = i[3];
                break;
            case D3DDECLTYPE_UBYTE4: std::memcpy(d, i, 4); break;
            // SHORT2 keeps only the first two indices. SHORT4 widens all four to 16 bits.
            case D3DDECLTYPE_SHORT2:
            case D3DDECLTYPE_SHORT4: {
                const RwInt16 s[4] = {i[0], i[1], i[2], i[3]};
                std::memcpy(d, s, type == D3DDECLTYPE_SHORT2 ? 4 : 8);
                break;
            }
            default: break;
        }
    }
    return RwD3D9GetDeclTypeSize(type);
}

// header must already hold the index buffer, totalNumIndex, totalNumVertex and each mesh's
// startIndex, numIndex and minVert. The index buffer must therefore be filled before this is
// called. Positions, texture coordinates and normals are indexed by absolute vertex and need
// totalNumVertex entries.
RwBool RwD3D9VertexTangentsWrite(RwUInt32 type, void* destination, const RwV3d* positions,
                                 const RwV3d* floatNormals, const RwInt8* packedNormals,
                                 const RwTexCoords* texCoords, RwD3D9InstanceHeader* header, RwUInt32 stride) {
    const RwUInt32 n = header->totalNumVertex;
    // Without an index buffer, or with no indices, no triangle contributes. Every tangent is then
    // written as the zero vector, and the result is still TRUE.
    std::vector<RwV3d> tangent(n, RwV3d{0.0f, 0.0f, 0.0f});
    if (header->indexBuffer != nullptr && header->totalNumIndex != 0) {
        void* locked = nullptr;
        // The buffer is read as 16-bit indices, two bytes each. A failed lock returns FALSE before
        // anything is written.
        if (FAILED(header->indexBuffer->Lock(0, header->totalNumIndex * 2, &locked, 0)) || locked == nullptr) {
            return FALSE;
        }
        const RwUInt16* all = static_cast<const RwUInt16*>(locked);
        const bool strip = header->primType == D3DPT_TRIANGLESTRIP;
        const RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(header);
        for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
            const RwD3D9InstanceMesh& mesh = meshes[m];
            if (mesh.startIndex + mesh.numIndex > header->totalNumIndex) continue;
            const RwUInt16* idx = all + mesh.startIndex;
            // A strip of k indices has k - 2 overlapping windows. A list has k / 3 separate
            // triples.
            const RwUInt32 windows = strip ? (mesh.numIndex >= 3 ? mesh.numIndex - 2 : 0) : mesh.numIndex / 3;
            for (RwUInt32 t = 0; t < windows; ++t) {
                const RwUInt16* w = strip ? idx + t : idx + 3 * t;
                // The stored indices are relative to the mesh's minVert, so it is added back to
                // reach the record's vertices.
                RwUInt32 v0 = w[0] + mesh.minVert, v1 = w[1] + mesh.minVert, v2 = w[2] + mesh.minVert;
                if (strip && (w[0] == w[1] || w[1] == w[2] || w[0] == w[2])) continue;
                // As in RwD3D9StripToList, odd windows swap their ends so that every triangle has
                // the same winding.
                if (strip && (t & 1)) std::swap(v0, v2);
                if (v0 >= n || v1 >= n || v2 >= n) continue;
                RwV3d e1, e2;
                RwV3dSub(&e1, &positions[v1], &positions[v0]);
                RwV3dSub(&e2, &positions[v2], &positions[v0]);
                const RwReal s1 = texCoords[v1].u - texCoords[v0].u, t1 = texCoords[v1].v - texCoords[v0].v;
                const RwReal s2 = texCoords[v2].u - texCoords[v0].u, t2 = texCoords[v2].v - texCoords[v0].v;
                // The determinant of the UV edge matrix. Triangles whose UVs are collinear or
                // coincide have none and are skipped.
                const RwReal det = s1 * t2 - s2 * t1;
                if (std::fabs(det) <= 1e-12f) continue;
                const RwReal r = 1.0f / det;
                // Solves e1 = s1 T + t1 B and e2 = s2 T + t2 B for T, the direction in which u
                // grows across the triangle.
                const RwV3d tv = {(e1.x * t2 - e2.x * t1) * r, (e1.y * t2 - e2.y * t1) * r, (e1.z * t2 - e2.z * t1) * r};
                // The sum is not normalised, so larger triangles weigh more in each vertex's
                // tangent.
                for (RwUInt32 v : {v0, v1, v2}) RwV3dAdd(&tangent[v], &tangent[v], &tv);
            }
        }
        header->indexBuffer->Unlock();
    }
    // Float normals win over packed ones. With neither, the zero normal gives a dot product of 0,
    // so no vertex is ever welded.
    auto normalOf = [&](RwUInt32 v) {
        if (floatNormals != nullptr) return floatNormals[v];
        if (packedNormals != nullptr) {
            const RwInt8* p = packedNormals + 4 * v;
            return RwV3d{p[0] / 128.0f, p[1] / 128.0f, p[2] / 128.0f};
        }
        return RwV3d{0.0f, 0.0f, 0.0f};
    };
    // representative[j] names the vertex whose tangent j shares. Each vertex starts as its own.
    std::vector<RwUInt32> representative(n);
    for (RwUInt32 i = 0; i < n; ++i) representative[i] = i;
    // Each pair is tested, so the cost grows with the square of the vertex count. A vertex that
    // has already been merged is never compared again.
    for (RwUInt32 i = 0; i < n; ++i) {
        if (representative[i] != i) continue;
        const RwV3d ni = normalOf(i);
        for (RwUInt32 j = i + 1; j < n; ++j) {
            if (representative[j] != j) continue;
            const RwV3d& a = positions[i];
            const RwV3d& b = positions[j];
            // The same position within 1e-6 on each axis, as on a UV seam where a vertex is split.
            if (std::fabs(a.x - b.x) > 1e-6f || std::fabs(a.y - b.y) > 1e-6f || std::fabs(a.z - b.z) > 1e-6f) continue;
            const RwV3d nj = normalOf(j);
            if (RwV3dDotProduct(&ni, &nj) < 0.9999f) continue;
            const RwReal li = RwV3dLength(&tangent[i]), lj = RwV3dLength(&tangent[j]);
            // Tangents are merged only when both are non-zero and less than about 45 degrees apart
            // (cosine above 0.7). Vertex i's tangent grows with each merge, so later candidates
            // are compared with the accumulated sum.
            if (li <= 0.0f || lj <= 0.0f || RwV3dDotProduct(&tangent[i], &tangent[j]) / (li * lj) <= 0.7f) continue;
            RwV3dAdd(&tangent[i], &tangent[i], &tangent[j]);
            representative[j] = i;
        }
    }
    // Only representatives are normalised. A zero tangent stays zero.
    for (RwUInt32 i = 0; i < n; ++i) {
        if (representative[i] != i) continue;
        const RwReal length = RwV3dLength(&tangent[i]);
        if (length > 0.0f) RwV3dScale(&tangent[i], &tangent[i], 1.0f / length);
    }
    // Every merged vertex copies its representative's unit tangent, so both sides of a seam get
    // the same vector.
    for (RwUInt32 i = 0; i < n; ++i) tangent[i] = tangent[representative[i]];
    // The tangents are written like positions, with w = 1 for the four-component types.
    RwD3D9VertexElementsWrite(type, destination, tangent.data(), n, stride);
    return TRUE;
}

// An empty list gives a minimum and maximum of (0, 0).
void RwD3D9TexCoordsBoundsGet(const RwTexCoords* coords, RwUInt32 count, RwTexCoords* minimum, RwTexCoords* maximum) {
    *minimum = count > 0 ? coords[0] : RwTexCoords{0.0f, 0.0f};
    *maximum = *minimum;
    for (RwUInt32 i = 1; i < count; ++i) {
        minimum->u = std::min(minimum->u, coords[i].u);
        minimum->v = std::min(minimum->v, coords[i].v);
        maximum->u = std::max(maximum->u, coords[i].u);
        maximum->v = std::max(maximum->v, coords[i].v);
    }
}

// Picks the most compact type that the device supports for the range of the coordinates. The
// result should be passed to RwD3D9VertexTexCoordsWrite with the same coordinates.
RwUInt32 RwD3D9ChooseTexCoordsDeclType(const RwTexCoords* coords, RwUInt32 count) {
    RwTexCoords low, high;
    RwD3D9TexCoordsBoundsGet(coords, count, &low, &high);
    const DWORD caps = RwD3D9GetCaps()->DeclTypes;
    // Any coordinate above 1 cannot be stored in a normalised type, so it needs floats.
    if (high.u > 1.0f || high.v > 1.0f) return D3DDECLTYPE_FLOAT2;
    // All coordinates in [0, 1]. D3DCOLOR is the last choice because it needs no cap bit, but it
    // gives only 8 bits per coordinate.
    if (low.u >= 0.0f && low.v >= 0.0f) {
        if (caps & D3DDTCAPS_USHORT2N) return D3DDECLTYPE_USHORT2N;
        if (caps & D3DDTCAPS_DEC3N) return D3DDECLTYPE_DEC3N;
        return D3DDECLTYPE_D3DCOLOR;
    }
    // Some coordinate is negative but none is below -1. Without the signed caps, floats are used,
    // because D3DCOLOR cannot hold negative values.
    if (low.u >= -1.0f && low.v >= -1.0f) {
        if (caps & D3DDTCAPS_SHORT2N) return D3DDECLTYPE_SHORT2N;
        if (caps & D3DDTCAPS_DEC3N) return D3DDECLTYPE_DEC3N;
        return D3DDECLTYPE_FLOAT2;
    }
    return D3DDECLTYPE_FLOAT2;
}
