/*
 * Builds the engine objects that the fixture writers turn into bytes: a clump with a frame
 * hierarchy, two geometries, lights and a camera; grid geometries and grid clumps; textures placed
 * in the current dictionary; native instance data; and a count of live atomics. Each geometry
 * builder creates the object, fills its per-vertex arrays, computes bounding spheres and unlocks
 * it, destroying what it made on any failure. AddAtomic hands each geometry and frame to an
 * atomic, after which the builder's own reference to the geometry is released.
 */
#include "tools/clumpwriter/ModelFixtures.h"

#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9World.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMaterial.h"

namespace clumpwriter {

namespace {

// Returns a frame moved to `position`, replacing any earlier transform, and hung under `parent`
// when one is given. Returns null when the frame cannot be made.
RwFrame* Child(RwFrame* parent, RwV3d position) {
    RwFrame* frame = RwFrameCreate();
    if (frame == nullptr) return nullptr;
    RwFrameTranslate(frame, &position, rwCOMBINEREPLACE);
    if (parent != nullptr) RwFrameAddChild(parent, frame);
    return frame;
}

RpGeometry* MakeGeometryA(const FixtureParts& parts) {
    // The geometry has four vertices and three triangles, and the creation flags decide which
    // per-vertex arrays exist. Adding one morph target makes two in all, indices 0 and 1.
    RpGeometry* g = RpGeometryCreate(4, 3, rpGEOMETRYPRELIT | rpGEOMETRYNORMALS | rpGEOMETRYTEXTURED2 | rpGEOMETRYLIGHT);
    if (g == nullptr) return nullptr;
    if (RpGeometryAddMorphTargets(g, 1) < 0) {
        RpGeometryDestroy(g);
        return nullptr;
    }
    for (RwInt32 v = 0; v < 4; ++v) {
        const RwReal f = static_cast<RwReal>(v);
        g->preLitLum[v] = {static_cast<RwUInt8>(10 * v), static_cast<RwUInt8>(20 + v), 30, 255};
        g->texCoords[0][v] = {f * 0.25f, 1.0f - f * 0.25f};
        g->texCoords[1][v] = {f * 0.5f, f * 0.125f};
        for (RwInt32 t = 0; t < 2; ++t) {
            const RwReal s = 1.0f + static_cast<RwReal>(t);
            // Bits 0 and 1 of the vertex index pick the signs of x and y, and target t scales by s
            // = 1 + t. For v = 3 and t = 1, s = 2 gives (2, 2, 3). Normals point along +z for
            // target 0 and -z for target 1.
            g->morphTarget[t].verts[v] = {s * (v & 1 ? 1.0f : -1.0f), s * (v & 2 ? 1.0f : -1.0f), f * 0.5f * s};
            g->morphTarget[t].normals[v] = {0.0f, 0.0f, t == 0 ? 1.0f : -1.0f};
        }
    }
    // Each target's sphere is computed only after its vertices are filled.
    for (RwInt32 t = 0; t < 2; ++t) {
        RpMorphTargetCalcBoundingSphere(&g->morphTarget[t], &g->morphTarget[t].boundingSphere);
    }
    RpMaterial* m0 = RpMaterialCreate();
    RpMaterial* m1 = RpMaterialCreate();
    if (m0 == nullptr || m1 == nullptr) {
        if (m0 != nullptr) RpMaterialDestroy(m0);
        if (m1 != nullptr) RpMaterialDestroy(m1);
        RpGeometryDestroy(g);
        return nullptr;
    }
    RpMaterialSetTexture(m0, parts.textures[0]);
    RpMaterialSetTexture(m1, parts.textures[1]);
    m1->color = {200, 100, 50, 255};
    m1->surfaceProps = {0.5f, 0.25f, 0.75f};
    // m0 is appended twice, so indices 0 and 2 both name it. The local references are dropped once
    // the list holds the materials.
    RpMaterialListAppendMaterial(&g->matList, m0);
    RpMaterialListAppendMaterial(&g->matList, m1);
    RpMaterialListAppendMaterial(&g->matList, m0);
    RpMaterialDestroy(m0);
    RpMaterialDestroy(m1);
    // Each row is three vertex indices followed by a material index. Triangle 1 takes m1;
    // triangles 0 and 2 take the two entries that name m0.
    const RwUInt16 triangles[3][4] = {{0, 1, 2, 0}, {1, 3, 2, 1}, {2, 3, 0, 2}};
    for (RwInt32 t = 0; t < 3; ++t) {
        RpGeometryTriangleSetVertexIndices(g, &g->triangles[t], triangles[t][0], triangles[t][1], triangles[t][2]);
        g->triangles[t].matIndex = triangles[t][3];
    }
    // Unlocking builds the mesh header; if it fails, the geometry is destroyed and null is
    // returned.
    if (RpGeometryUnlock(g) == nullptr) {
        RpGeometryDestroy(g);
        return nullptr;
    }
    return g;
}

RpGeometry* MakeGeometryB() {
    // This geometry has one morph target, three vertices at (v, v*v, 2) and one triangle. Its
    // material is white with alpha 128 and has no texture.
    RpGeometry* g = RpGeometryCreate(3, 1, rpGEOMETRYTEXTURED);
    RpMaterial* m = RpMaterialCreate();
    if (g == nullptr || m == nullptr) {
        if (g != nullptr) RpGeometryDestroy(g);
        if (m != nullptr) RpMaterialDestroy(m);
        return nullptr;
    }
    m->color = {255, 255, 255, 128};
    for (RwInt32 v = 0; v < 3; ++v) {
        g->texCoords[0][v] = {static_cast<RwReal>(v), 0.5f};
        g->morphTarget[0].verts[v] = {static_cast<RwReal>(v), static_cast<RwReal>(v * v), 2.0f};
    }
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    RpGeometryTriangleSetVertexIndices(g, &g->triangles[0], 0, 1, 2);
    // Setting the triangle's material places it in the geometry's list, after which the local
    // reference is dropped.
    RpGeometryTriangleSetMaterial(g, &g->triangles[0], m);
    RpMaterialDestroy(m);
    if (RpGeometryUnlock(g) == nullptr) {
        RpGeometryDestroy(g);
        return nullptr;
    }
    return g;
}

// Binds a new atomic to the frame and geometry, sets its pipeline to the one given, and hands it
// to the clump. Returns false only when the atomic cannot be created.
bool AddAtomic(RpClump* clump, RwFrame* frame, RpGeometry* geometry, RwPipeline* pipeline) {
    RpAtomic* atomic = RpAtomicCreate();
    if (atomic == nullptr) return false;
    RpAtomicSetFrame(atomic, frame);
    RpAtomicSetGeometry(atomic, geometry, 0);
    atomic->pipeline = pipeline;
    RpClumpAddAtomic(clump, atomic);
    return true;
}

// Creates a light of the given kind with a fixed colour, the given radius and cone value, puts it
// on `frame` and adds it to the clump.
bool AddLight(RpClump* clump, RwFrame* frame, RwInt32 kind, RwReal radius, RwReal minusCos) {
    RpLight* light = RpLightCreate(kind);
    if (light == nullptr) return false;
    const RwRGBAReal colour = {0.5f, 0.25f, 1.0f, 1.0f};
    RpLightSetColour(light, &colour);
    light->radius = radius;
    light->minusCosAngle = minusCos;
    RpLightSetFrame(light, frame);
    RpClumpAddLight(clump, light);
    return true;
}

}  // namespace

RpClump* MakeFixtureClump(const FixtureParts& parts) {
    RpClump* clump = RpClumpCreate();
    if (clump == nullptr) return nullptr;
    // f1 sits at (1, 0, 0) and f3 at (0, 0, 3) under it, so f3 ends up at (1, 0, 3). f2 sits at
    // (0, 2, 0) under the root.
    RwFrame* f0 = Child(nullptr, {0.0f, 0.0f, 0.0f});
    RpClumpSetFrame(clump, f0);
    // Each step runs only when the one before succeeded, so the first failure leaves every later
    // pointer null.
    RwFrame* f1 = f0 != nullptr ? Child(f0, {1.0f, 0.0f, 0.0f}) : nullptr;
    RwFrame* f2 = f1 != nullptr ? Child(f0, {0.0f, 2.0f, 0.0f}) : nullptr;
    RwFrame* f3 = f2 != nullptr ? Child(f1, {0.0f, 0.0f, 3.0f}) : nullptr;
    RpGeometry* a = f3 != nullptr ? MakeGeometryA(parts) : nullptr;
    RpGeometry* b = a != nullptr ? MakeGeometryB() : nullptr;
    RwCamera* camera = b != nullptr ? RwCameraCreate() : nullptr;
    // Short-circuiting stops at the first failed add. Anything added by then belongs to the clump
    // and is destroyed with it.
    bool ok = camera != nullptr && AddAtomic(clump, f1, a, nullptr) && AddAtomic(clump, f2, a, nullptr) &&
              AddAtomic(clump, f3, b, parts.pipeline) && AddLight(clump, f0, rpLIGHTPOINT, 10.0f, 0.0f) &&
              AddLight(clump, f2, rpLIGHTSPOT, 20.0f, -0.5f);
    // The camera is added even when ok is false, so destroying the clump disposes of it too.
    if (camera != nullptr) {
        RwCameraSetFrame(camera, f3);
        RpClumpAddCamera(clump, camera);
    }
    if (a != nullptr) RpGeometryDestroy(a);  // the atomics hold theirs
    if (b != nullptr) RpGeometryDestroy(b);
    if (!ok) {
        RpClumpDestroy(clump);
        return nullptr;
    }
    return clump;
}

// For side 6 there are 5 cells per row, 36 vertices and 50 triangles. Vertex indices are 16-bit,
// so side * side must fit that range.
RpGeometry* MakeGridGeometry(RwInt32 side) {
    const RwInt32 cells = side - 1;
    RpGeometry* g = RpGeometryCreate(side * side, 2 * cells * cells, rpGEOMETRYNORMALS | rpGEOMETRYTEXTURED);
    RpMaterial* m = RpMaterialCreate();
    if (g == nullptr || m == nullptr) {
        if (g != nullptr) RpGeometryDestroy(g);
        if (m != nullptr) RpMaterialDestroy(m);
        return nullptr;
    }
    RpMaterialListAppendMaterial(&g->matList, m);
    RpMaterialDestroy(m);
    for (RwInt32 y = 0; y < side; ++y) {
        for (RwInt32 x = 0; x < side; ++x) {
            const RwInt32 v = y * side + x;
            g->morphTarget[0].verts[v] = {static_cast<RwReal>(x), static_cast<RwReal>(y), 0.0f};
            g->morphTarget[0].normals[v] = {0.0f, 0.0f, 1.0f};
            // UVs run from 0 to 1 across the grid as x / cells and y / cells.
            g->texCoords[0][v] = {static_cast<RwReal>(x) / static_cast<RwReal>(cells),
                                  static_cast<RwReal>(y) / static_cast<RwReal>(cells)};
        }
    }
    RwInt32 t = 0;
    for (RwInt32 y = 0; y < cells; ++y) {
        for (RwInt32 x = 0; x < cells; ++x) {
            const RwUInt16 v = static_cast<RwUInt16>(y * side + x);
            const RwUInt16 right = static_cast<RwUInt16>(v + 1);
            const RwUInt16 up = static_cast<RwUInt16>(v + side);
            const RwUInt16 diagonal = static_cast<RwUInt16>(up + 1);
            // Each cell is split along the diagonal from v to up + 1, and both triangles wind
            // counter-clockwise seen from +z. For side 6 and the cell x = 1, y = 2: v = 13, right
            // = 14, up = 19 and diagonal = 20. That gives triangles (13, 14, 20) and (13, 20, 19)
            // in slots 22 and 23.
            g->triangles[t++] = {{v, right, diagonal}, 0};
            g->triangles[t++] = {{v, diagonal, up}, 0};
        }
    }
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    if (RpGeometryUnlock(g) == nullptr) {
        RpGeometryDestroy(g);
        return nullptr;
    }
    return g;
}

// Every atomic hangs on the one root frame. Each geometry's creating reference is released once
// its atomic holds it, and any failure destroys the whole clump.
RpClump* MakeGridClump(RwInt32 atomics, RwInt32 side) {
    RpClump* clump = RpClumpCreate();
    RwFrame* frame = clump != nullptr ? RwFrameCreate() : nullptr;
    if (frame == nullptr) {
        if (clump != nullptr) RpClumpDestroy(clump);
        return nullptr;
    }
    RpClumpSetFrame(clump, frame);
    for (RwInt32 i = 0; i < atomics; ++i) {
        RpGeometry* geometry = MakeGridGeometry(side);
        const bool ok = geometry != nullptr && AddAtomic(clump, frame, geometry, nullptr);
        if (geometry != nullptr) RpGeometryDestroy(geometry);
        if (!ok) {
            RpClumpDestroy(clump);
            return nullptr;
        }
    }
    return clump;
}

// The native-instance flag is set only around one render of a temporary atomic, and repEntry is
// checked afterwards to see whether a record was left. The flag is cleared before that check, so
// on failure the flags are as they were; on success rpGEOMETRYNATIVE is the only flag added.
bool MakeGeometryNative(RpGeometry* geometry) {
    RpAtomic* atomic = RpAtomicCreate();
    if (atomic == nullptr) return false;
    RpAtomicSetGeometry(atomic, geometry, 0);
    geometry->flags |= rpGEOMETRYNATIVEINSTANCE;
    RpAtomicRender(atomic);
    RpAtomicDestroy(atomic);
    geometry->flags &= ~rpGEOMETRYNATIVEINSTANCE;
    if (geometry->repEntry == nullptr) return false;
    geometry->flags |= rpGEOMETRYNATIVE;
    return true;
}

RwTexture* MakeDictionaryTexture(const char* name) {
    // Creates a 4 x 4, 32-bit texture raster; if the texture cannot be made, that raster is
    // destroyed here.
    RwRaster* raster = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE);
    RwTexture* texture = raster != nullptr ? RwTextureCreate(raster) : nullptr;
    if (texture == nullptr) {
        if (raster != nullptr) RwRasterDestroy(raster);
        return nullptr;
    }
    RwTextureSetName(texture, name);
    // The current dictionary takes the texture, and the same pointer is returned.
    RwTexDictionaryAddTexture(RwTexDictionaryGetCurrent(), texture);
    return texture;
}

RwInt32 CountUsedAtomics() {
    RwInt32 used = 0;
    // Each used entry of the atomic free list increments the counter passed through data.
    RwFreeListForAllUsed(RpAtomicClumpGetAtomicFreeList(), [](void* entry, void* data) {
        ++*static_cast<RwInt32*>(data);
        return entry;
    }, &used);
    return used;
}

}  // namespace clumpwriter
