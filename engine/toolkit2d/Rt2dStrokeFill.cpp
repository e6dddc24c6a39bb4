// Stroke and fill: a path and a brush become triangle strips in the toolkit's 256-vertex buffer,
// drawn as immediate-mode 3D batches. A stroke is a band of twice the brush width centred on
// each sub-path; a fill is one zig-zag strip over a closed sub-path's points (exact for convex
// outlines, the interface's rectangles).
#include "engine/core/RwIm2D.h"
#include "engine/core/RwTexture.h"
#include "engine/toolkit2d/Rt2dBrush.h"
#include "engine/toolkit2d/Rt2dDevice.h"
#include "engine/toolkit2d/Rt2dPath.h"
#include "engine/toolkit2d/Rt2dStrokeFill.h"

#include <cstdint>

namespace {

// A batch holds this many vertices before it is drawn and continued.
constexpr RwInt32 kBatchLimit = 254;

// Transforms the first count shared vertices by the device matrix and draws them as one triangle
// strip through the index ramp; nothing is drawn for a count of zero or when the transform fails,
// and count must not pass the 256-entry buffer.
void DrawBatch(RwInt32 count, RwMatrix* matrix, RwUInt32 flags) {
    if (count > 0 && RwIm3DTransform(rt2dState.vertices, count, matrix, flags) != nullptr) {
        RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRISTRIP, rt2dState.indexRamp, count);
        RwIm3DEnd();
    }
}

void EdgeColour(const Rt2dColourEdge& edge, RwReal t, RwReal out[4]) {
    for (int c = 0; c < 4; ++c) {
        out[c] = Rt2dEdgeChannel(edge, c, t);
    }
}

// Only called when the brush uses UV; otherwise a stroke vertex keeps whatever u and v the buffer
// already held.
void EdgeUV(const Rt2dUVEdge& edge, RwReal t, RwIm3DVertex* vertex) {
    vertex->u = edge.base[0] + edge.delta[0] * t;
    vertex->v = edge.base[1] + edge.delta[1] * t;
}

// The points to draw of one sub-path: its own, or its flattened copy in the scratch path.
Rt2dPathNode* DrawnPoints(Rt2dPath* sub, RwInt32* count) {
    if (sub->flat) {
        return Rt2dPathNodes(sub, count);
    }
    // The scratch path is reset on every call, so the points returned stay valid only until the
    // next sub-path is drawn.
    Rt2dPath* scratch = Rt2dPathFlatten(Rt2dPathScratchReset(), sub);
    return Rt2dPathNodes(scratch, count);
}

// Side -1 moves the point against its normal and takes edge A, side +1 along it with edge B, so
// each pair spans twice the brush width; t is the fraction of the sub-path's length reached at
// this point.
void StrokeVertex(RwIm3DVertex* vertex, const Rt2dPathNode& p, RwReal side, const Rt2dBrush* brush,
                  const Rt2dColourEdge& edge, const Rt2dUVEdge& uv, RwReal t) {
    vertex->x = p.x + side * brush->width * p.nx;
    vertex->y = p.y + side * brush->width * p.ny;
    vertex->z = rt2dState.layerDepth;
    if (brush->flags & rt2dBRUSHCOLOURVARIES) {
        RwReal colour[4];
        EdgeColour(edge, t, colour);
        vertex->colour = Rt2dPackColour(colour);
    } else {
        vertex->colour = Rt2dPackRGBA(brush->packed);
    }
    if (brush->flags & rt2dBRUSHUSESUV) {
        EdgeUV(uv, t, vertex);
    }
}

void StrokeSubPath(Rt2dPath* sub, const Rt2dBrush* brush, RwUInt32 flags) {
    RwMatrix* matrix = Rt2dMatrixStackGetDeviceMatrix();
    RwInt32 n = 0;
    const Rt2dPathNode* points = DrawnPoints(sub, &n);
    if (n == 0) {
        return;
    }
    // dist runs along the sub-path, so the last point holds the whole length: a point at dist 50
    // of 200 samples both edges at t = 0.25.
    const RwReal total = points[n - 1].dist;
    const RwReal r = total > 0.0f ? 1.0f / total : 0.0f;  // a stroke of length 0 samples at t = 0
    RwIm3DVertex* v = rt2dState.vertices;
    RwInt32 count = 0;
    for (RwInt32 i = 0; i < n; ++i) {
        // Flushing at 254, before a pair is added, keeps count at most 256, the size of the vertex
        // buffer.
        if (count >= kBatchLimit) {
            DrawBatch(count, matrix, flags);
            // The next batch starts again from the previous point: the strip has no gap.
            v[0] = v[count - 2];
            v[1] = v[count - 1];
            count = 2;
        }
        const RwReal t = points[i].dist * r;
        StrokeVertex(&v[count++], points[i], -1.0f, brush, brush->colourA, brush->uvA, t);
        StrokeVertex(&v[count++], points[i], 1.0f, brush, brush->colourB, brush->uvB, t);
    }
    DrawBatch(count, matrix, flags);
}

// The fill's box corner and the reciprocals of its width and height, mapping a point to s and t in
// 0..1; a zero width or height gives a reciprocal of 0, so that coordinate is always 0.
struct FillFrame {
    RwReal minX, minY, rx, ry;
};

// Colour and UV are sampled at s along both edges and blended by t, edge B at the box's lowest y
// and edge A at its highest; a point at the box centre takes the midpoint of both edges'
// midpoints. UV is written even when the brush does not use it.
void FillVertex(RwIm3DVertex* vertex, const Rt2dPathNode& p, const FillFrame& frame, const Rt2dBrush* brush) {
    const RwReal s = (p.x - frame.minX) * frame.rx;
    const RwReal t = (p.y - frame.minY) * frame.ry;
    vertex->x = p.x;
    vertex->y = p.y;
    vertex->z = rt2dState.layerDepth;
    if (brush->flags & rt2dBRUSHCOLOURVARIES) {
        RwReal a[4], b[4], colour[4];
        EdgeColour(brush->colourA, s, a);
        EdgeColour(brush->colourB, s, b);
        for (int c = 0; c < 4; ++c) {
            colour[c] = b[c] + (a[c] - b[c]) * t;
        }
        vertex->colour = Rt2dPackColour(colour);
    } else {
        vertex->colour = Rt2dPackRGBA(brush->packed);
    }
    const RwReal au = brush->uvA.base[0] + brush->uvA.delta[0] * s, av = brush->uvA.base[1] + brush->uvA.delta[1] * s;
    const RwReal bu = brush->uvB.base[0] + brush->uvB.delta[0] * s, bv = brush->uvB.base[1] + brush->uvB.delta[1] * s;
    vertex->u = bu + (au - bu) * t;
    vertex->v = bv + (av - bv) * t;
}

void FillSubPath(Rt2dPath* sub, const Rt2dBrush* brush, RwUInt32 flags) {
    RwMatrix* matrix = Rt2dMatrixStackGetDeviceMatrix();
    RwInt32 n = 0;
    Rt2dPathNode* points = DrawnPoints(sub, &n);
    if (n < 3) {
        return;  // two points (or one) enclose nothing
    }
    RwReal box[4] = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (RwInt32 i = 0; i < n; ++i) {
        box[0] = points[i].x < box[0] ? points[i].x : box[0];
        box[1] = points[i].y < box[1] ? points[i].y : box[1];
        box[2] = points[i].x > box[2] ? points[i].x : box[2];
        box[3] = points[i].y > box[3] ? points[i].y : box[3];
    }
    const RwReal w = box[2] - box[0], h = box[3] - box[1];
    const FillFrame frame = {box[0], box[1], w != 0.0f ? 1.0f / w : 0.0f, h != 0.0f ? 1.0f / h : 0.0f};
    RwIm3DVertex* v = rt2dState.vertices;
    // The strip alternates the two ends of the point list until the indices meet: a rectangle's
    // points 0..3 go in as 3, 0, 2, 1, two triangles, and five points as 4, 0, 3, 1, 2.
    RwInt32 back = n - 1, front = 0;
    FillVertex(&v[0], points[back], frame, brush);
    FillVertex(&v[1], points[front], frame, brush);
    RwInt32 count = 2;
    RwIm3DVertex lastBack = v[0], lastFront = v[1];
    for (;;) {
        if (back - 1 <= front) {
            break;
        }
        // After a flush the new batch begins with the last vertex taken from each end, so the
        // strip stays joined.
        if (count >= kBatchLimit) {
            DrawBatch(count, matrix, flags);
            v[0] = lastBack;
            v[1] = lastFront;
            count = 2;
        }
        --back;
        FillVertex(&v[count], points[back], frame, brush);
        lastBack = v[count++];
        if (front + 1 >= back) {
            break;
        }
        ++front;
        FillVertex(&v[count], points[front], frame, brush);
        lastFront = v[count++];
    }
    DrawBatch(count, matrix, flags);
}

}  // namespace

RwBool Rt2dStrokeFillOpen(void) { return TRUE; }
void Rt2dStrokeFillClose(void) {}

// Without a texture the raster is cleared and only the transform flags come back, so batches carry
// no UV. Otherwise the word's low 8 bits set the filter, and bits 8..11 and 12..15 set the address
// mode when they agree, else 0.
RwUInt32 Rt2dBrushBindTexture(const Rt2dBrush* brush) {
    RwTexture* texture = brush->texture;
    if (texture == nullptr) {
        RwRenderStateSet(rt2dSTATETEXTURERASTER, nullptr);
        return rt2dState.transformFlags;
    }
    const RwUInt32 word = texture->filterAddressing;
    const RwUInt32 u = (word >> 8) & 0xF, v = (word >> 12) & 0xF;
    RwRenderStateSet(rt2dSTATETEXTURERASTER, texture->raster);
    RwRenderStateSet(rt2dSTATETEXTUREFILTER, reinterpret_cast<void*>(static_cast<uintptr_t>(word & 0xFF)));
    RwRenderStateSet(rt2dSTATETEXTUREADDRESS, reinterpret_cast<void*>(static_cast<uintptr_t>(u == v ? u : 0)));
    return rwIM3D_VERTEXUV | rt2dState.transformFlags;
}

Rt2dPath* Rt2dPathDrawStroke(Rt2dPath* path, Rt2dBrush* brush) {
    // A null path or brush, or a toolkit that is not open, draws nothing and answers null;
    // otherwise every sub-path on the next chain is drawn and the path is returned.
    if (path == nullptr || brush == nullptr || !rt2dState.open) {
        return nullptr;
    }
    for (Rt2dPath* sub = path; sub != nullptr; sub = sub->next) {
        StrokeSubPath(sub, brush, Rt2dBrushBindTexture(brush));
    }
    return path;
}

Rt2dPath* Rt2dPathDrawFill(Rt2dPath* path, Rt2dBrush* brush) {
    if (path == nullptr || brush == nullptr || !rt2dState.open) {
        return nullptr;
    }
    for (Rt2dPath* sub = path; sub != nullptr; sub = sub->next) {
        // Open sub-paths are skipped without drawing.
        if (sub->closed) {
            FillSubPath(sub, brush, Rt2dBrushBindTexture(brush));
        }
    }
    return path;
}
