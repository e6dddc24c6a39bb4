/*
 * Implements particle tanks, atomics whose particles a client writes into property arrays and
 * which are drawn as one quad per particle. RpPTankPluginAttach registers two plug-in blocks: an
 * engine block holding the device's maximum point size, and an atomic block holding a pointer to
 * the atomic's RpPTank. RpPTankAtomicCreate normalises the data flags, allocates the tank and its
 * property storage, builds the quad geometry through the tank's create callback and installs
 * RpPTankAtomicRender. The client locks a property to get its array, fills it, unlocks, and sets
 * the active count. At render time the instance callback turns the arrays into vertices, and then
 * the atomic's previous render callback draws them.
 */
#include "engine/world/RpPTank.h"

#include <cmath>
#include <cstring>

#include "engine/core/RwCamera.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwIm2D.h"
#include "engine/core/RwMemory.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/world/RpMaterial.h"
#include "engine/world/RpWorldRender.h"

namespace {

// Memory hints: the tank and the separate-array storage are tagged with the plug-in id, while
// interleaved storage carries only the duration hint.
enum : RwUInt32 {
    kTankHint = rwMEMHINTDUR_EVENT | rwID_PTANKPLUGIN,
    kInterleavedHint = rwMEMHINTDUR_EVENT,
};

// One per-particle property: the data flag that turns it on, and the bytes it takes per particle.
struct PropertyInfo {
    RwUInt32 flag;
    RwInt32 size;
};
// In storage order (RpPTankProperty).
constexpr PropertyInfo kProperties[rpPTANKPROPERTIES] = {
    {rpPTANKDFLAGPOSITION, 12}, {rpPTANKDFLAGMATRIX, 64},       {rpPTANKDFLAGNORMAL, 12},
    {rpPTANKDFLAGSIZE, 8},      {rpPTANKDFLAGCOLOR, 4},         {rpPTANKDFLAGVTXCOLOR, 16},
    {rpPTANKDFLAG2DROTATE, 4},  {rpPTANKDFLAGVTX2TEXCOORDS, 16}, {rpPTANKDFLAGVTX4TEXCOORDS, 32},
};

// Any of these flags makes SoftwareCreate add the prelit colour array and makes SoftwareInstance
// write four colours per particle.
constexpr RwUInt32 kColourFlags =
    rpPTANKDFLAGCOLOR | rpPTANKDFLAGCNSCOLOR | rpPTANKDFLAGVTXCOLOR | rpPTANKDFLAGCNSVTXCOLOR;
// Any of these flags makes instancing lock and write the texture coordinates, in either the
// two-corner or the four-corner form.
constexpr RwUInt32 kUVFlags = rpPTANKDFLAGVTX2TEXCOORDS | rpPTANKDFLAGVTX4TEXCOORDS | rpPTANKDFLAGCNSVTX2TEXCOORDS |
                              rpPTANKDFLAGCNSVTX4TEXCOORDS;
// The coordinate written to every vertex of a slot past the active count when that count changes,
// so those slots no longer keep their last quads.
constexpr RwReal kParked = -666.0f;

// The engine plug-in block; s_globals holds its offset inside the engine instance.
struct Globals {
    RwReal maxPointSize;  // of the device, read at open
};

// Both offsets stay -1 until RpPTankPluginAttach registers the blocks; RpPTankAtomicGetTank checks
// s_atomicExt so that it gives null before then.
RwInt32 s_globals = -1;
RwInt32 s_atomicExt = -1;

// A reference to the tank pointer stored in the atomic's plug-in block, so callers can read and
// assign it. It is only valid after attach has set s_atomicExt, and the const_cast lets a const
// atomic's slot be read through the same helper.
RpPTank*& TankOf(const RpAtomic* atomic) {
    return *reinterpret_cast<RpPTank**>(const_cast<RwUInt8*>(reinterpret_cast<const RwUInt8*>(atomic)) + s_atomicExt);
}

// Runs when the engine opens. It records the block offset and caches the device's maximum point
// size, using 1.0 when no caps are available.
void* GlobalsOpen(void* instance, RwInt32 offset, RwInt32) {
    s_globals = offset;
    const RwD3D9Caps* caps = RwD3D9GetCaps();
    reinterpret_cast<Globals*>(static_cast<RwUInt8*>(instance) + offset)->maxPointSize =
        caps != nullptr ? caps->MaxPointSize : 1.0f;
    return instance;
}
// The block owns nothing, so closing frees nothing.
void* GlobalsClose(void* instance, RwInt32, RwInt32) { return instance; }

// Atomics come from a free list whose entries are reused: the block must start empty.
void* ExtConstruct(void* object, RwInt32 offset, RwInt32) {
    *reinterpret_cast<RpPTank**>(static_cast<RwUInt8*>(object) + offset) = nullptr;
    return object;
}

// rawData is null when AllocateStorage failed, so only storage that was actually allocated is
// freed; the tank itself is always freed.
void FreeTank(RpPTank* tank) {
    if (tank->rawData != nullptr) RwFree(tank->rawData);
    RwFree(tank);
}

// Frees the tank when the atomic is destroyed and clears the slot. RpPTankAtomicCreate relies on
// this to clean up after a failure once the pointer is stored.
void* ExtDestruct(void* object, RwInt32 offset, RwInt32) {
    RpPTank*& tank = *reinterpret_cast<RpPTank**>(static_cast<RwUInt8*>(object) + offset);
    if (tank != nullptr) FreeTank(tank);
    tank = nullptr;
    return object;
}

// Reads a render state into a pointer-sized value and narrows it to an int, the form in which the
// tank stores its blend states.
RwInt32 StateOf(RwInt32 state) {
    void* value = nullptr;
    RwRenderStateGet(state, &value);
    return static_cast<RwInt32>(reinterpret_cast<intptr_t>(value));
}

// Lays the property storage out in one 16-byte-aligned block.
bool AllocateStorage(RpPTank* tank) {
    // With rpPTANKDFLAGSTRUCTURE each particle's properties sit together in one record; otherwise
    // each property gets its own array. RpPTankNormaliseDataFlags guarantees that exactly one of
    // the two layouts is named.
    const bool interleaved = (tank->dataFlags & rpPTANKDFLAGSTRUCTURE) != 0;
    size_t record = 0;
    RwInt32 count = 0;
    // The record size is the sum of the sizes of the present properties. For example, position 12
    // + size 8 + colour 4 gives 24 bytes.
    for (const PropertyInfo& p : kProperties) {
        if ((tank->dataFlags & p.flag) == 0) continue;
        record += static_cast<size_t>(p.size);
        ++count;
    }
    const size_t max = static_cast<size_t>(tank->maxPCount);
    // The 16 spare bytes let the start be moved up to a 16-byte boundary. For example, 100
    // particles with a 24-byte record allocate 2416 bytes.
    tank->rawData = RwMalloc(record * max + 16, interleaved ? kInterleavedHint : kTankHint);
    if (tank->rawData == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return false;
    }
    // Rounds the start up to a multiple of 16. rawData keeps the unaligned pointer, because that
    // is the one RwFree needs.
    RwUInt8* at = reinterpret_cast<RwUInt8*>((reinterpret_cast<uintptr_t>(tank->rawData) + 15) & ~uintptr_t{15});
    // Walks the properties in kProperties order, so offsets follow storage order; an absent
    // property gets {null, 0}, which is what a failed lock reports.
    for (RwInt32 i = 0; i < rpPTANKPROPERTIES; ++i) {
        const PropertyInfo& p = kProperties[i];
        if ((tank->dataFlags & p.flag) == 0) {
            tank->clusters[i] = {nullptr, 0};
            continue;
        }
        tank->clusters[i].data = at;
        // Example with position, size and colour for 100 particles. Interleaved: offsets 0, 12 and
        // 20, each with stride 24. Separate: position at 0 with stride 12, size at 1200 with
        // stride 8, colour at 2000 with stride 4.
        tank->clusters[i].stride = interleaved ? static_cast<RwInt32>(record) : p.size;
        at += interleaved ? static_cast<size_t>(p.size) : static_cast<size_t>(p.size) * max;
    }
    // numClusters, stride and dataFlags are adjacent in RpPTank, and RpPTankAtomicGetPropertyInfo
    // hands out a pointer to them as the triple {count, record size, flags}.
    tank->numClusters = count;
    tank->stride = interleaved ? static_cast<RwInt32>(record) : 0;
    return true;
}

// The software path's geometry: 4 vertices and two triangles a particle, one material.
RwBool SoftwareCreate(RpAtomic* atomic, RpPTank*, RwInt32 maxPCount, RwUInt32 dataFlags, RwUInt32) {
    // Positions and texture coordinates are always present; normals also turn on lighting and
    // material colour modulation.
    RwUInt32 format = rpGEOMETRYPOSITIONS | rpGEOMETRYTEXTURED;
    if ((dataFlags & rpPTANKDFLAGNORMAL) != 0) {
        format |= rpGEOMETRYNORMALS | rpGEOMETRYLIGHT | rpGEOMETRYMODULATEMATERIALCOLOR;
    }
    // Instancing writes colours for the constant colour too, so it needs the array as well.
    if ((dataFlags & kColourFlags) != 0) format |= rpGEOMETRYPRELIT;
    // 4 vertices and 2 triangles per slot. At the 16383-particle limit this is 65532 vertices, so
    // every index fits in 16 bits.
    RpGeometry* geometry = RpGeometryCreate(4 * maxPCount, 2 * maxPCount, format);
    if (geometry == nullptr) return FALSE;
    RpMaterial* material = RpMaterialCreate();
    if (material == nullptr) {
        RpGeometryDestroy(geometry);
        return FALSE;
    }
    material->surfaceProps = {0.3f, 1.0f, 1.0f};
    for (RwInt32 i = 0; i < maxPCount; ++i) {
        // Each quad splits along its v to v+2 diagonal. For example, slot 2 has v = 8 and
        // triangles (8, 9, 10) and (8, 10, 11), which match the corner order SoftwareInstance
        // writes.
        const RwUInt16 v = static_cast<RwUInt16>(4 * i);
        RpTriangle* first = &geometry->triangles[2 * i];
        RpGeometryTriangleSetVertexIndices(geometry, first, v, static_cast<RwUInt16>(v + 1),
                                           static_cast<RwUInt16>(v + 2));
        RpGeometryTriangleSetVertexIndices(geometry, first + 1, v, static_cast<RwUInt16>(v + 2),
                                           static_cast<RwUInt16>(v + 3));
        RpGeometryTriangleSetMaterial(geometry, first, material);
        RpGeometryTriangleSetMaterial(geometry, first + 1, material);
    }
    RpMaterialDestroy(material);  // the material list holds it
    // Unlocking builds the geometry. Only on success is it put on the atomic; either way the local
    // reference is dropped, so a failed geometry is freed.
    const bool ok = RpGeometryUnlock(geometry) != nullptr;
    if (ok) RpAtomicSetGeometry(atomic, geometry, 0);
    RpGeometryDestroy(geometry);  // the atomic holds the one reference
    return ok ? TRUE : FALSE;
}

RwV3d Scaled(const RwV3d& a, RwReal s) { return {a.x * s, a.y * s, a.z * s}; }
RwV3d Plus(const RwV3d& a, const RwV3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
RwV3d Minus(const RwV3d& a, const RwV3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Turns the right and up axes within their own plane by angle radians: right becomes r·cos − u·sin
// and up becomes r·sin + u·cos. For example, a quarter turn makes right equal to −u and up equal
// to r.
void Rotate(RwV3d* right, RwV3d* up, RwReal angle) {
    const RwReal c = std::cos(angle);
    const RwReal s = std::sin(angle);
    const RwV3d r = *right;
    const RwV3d u = *up;
    *right = Minus(Scaled(r, c), Scaled(u, s));
    *up = Plus(Scaled(r, s), Scaled(u, c));
}

// Reads particle i of a property as element i * stride from the data start. This works for both
// layouts because the stride is either the record size or the property size. The property must be
// present, since an absent one has null data.
template <typename T>
const T& At(const RpPTankLockStruct& cluster, RwInt32 i) {
    return *reinterpret_cast<const T*>(cluster.data + static_cast<size_t>(i) * static_cast<size_t>(cluster.stride));
}

// Writes one quad per active particle into the geometry; parks the rest when the count changed.
RwBool SoftwareInstance(RpAtomic* atomic, RpPTank* tank, RwInt32 actPCount, RwUInt32 instFlags) {
    // A FALSE result here makes RpPTankAtomicRender return null without drawing.
    RpGeometry* geometry = atomic->geometry;
    if (geometry == nullptr || geometry->morphTarget == nullptr) return FALSE;
    RwV3d* verts = geometry->morphTarget[0].verts;
    // The active count is clamped to the tank size, although RpPTankAtomicSetActiveParticlesCount
    // already clamps values set through it.
    const RwInt32 active = actPCount < tank->maxPCount ? actPCount : tank->maxPCount;
    const RwUInt32 flags = tank->dataFlags;
    // When the count changed, every vertex from the first inactive slot onward is parked. For
    // example, with 10 slots and 6 active, vertices 24 to 39 are parked; the geometry is locked
    // before they are written.
    if ((instFlags & rpPTANKIFLAGACTNUMCHG) != 0) {
        RpGeometryLock(geometry, 0x02);
        for (RwInt32 v = 4 * active; v < 4 * tank->maxPCount; ++v) verts[v] = {kParked, kParked, kParked};
    }
    // The billboard basis used when there is no constant matrix and no camera frame.
    RwV3d right = {-1.0f, 0.0f, 0.0f};
    RwV3d up = {0.0f, 1.0f, 0.0f};
    const RwCamera* camera = static_cast<const RwCamera*>(RwEngineInstance->curCamera);
    // A constant matrix takes precedence over the camera. Otherwise the camera's right axis is
    // negated, which matches the sign of the default basis.
    if ((flags & rpPTANKDFLAGCNSMATRIX) != 0) {
        right = tank->cMatrix.right;
        up = tank->cMatrix.up;
    } else if (camera != nullptr && RwCameraGetFrame(camera) != nullptr) {
        const RwMatrix* ltm = RwFrameGetLTM(RwCameraGetFrame(camera));
        right = Scaled(ltm->right, -1.0f);
        up = ltm->up;
    }
    // A constant rotation turns the shared basis once, before any per-particle rotation is applied
    // on top of it.
    if ((flags & rpPTANKDFLAGCNS2DROTATE) != 0) Rotate(&right, &up, tank->cRotate);

    // The lock mode starts from one base bit and gains one bit each for colours, texture
    // coordinates and normals, matching the arrays written below.
    RwUInt16 lockMode = 0x02;
    if ((flags & kColourFlags) != 0) lockMode |= 0x08;
    if ((flags & kUVFlags) != 0) lockMode |= 0x10;
    if ((flags & rpPTANKDFLAGNORMAL) != 0) lockMode |= 0x04;
    RpGeometryLock(geometry, lockMode);

    const RpPTankLockStruct* c = tank->clusters;
    for (RwInt32 i = 0; i < active; ++i) {
        RwV3d* quad = verts + 4 * i;
        // The matrix path: corners lie at pos ± half right ± half up, so the quad's size and
        // orientation come from the matrix axes. Normalisation has dropped position, size and
        // rotation for such tanks.
        if ((flags & rpPTANKDFLAGMATRIX) != 0) {
            const RwMatrix& m = At<RwMatrix>(c[rpPTANKMATRIX], i);
            const RwV3d r = Scaled(m.right, 0.5f);
            const RwV3d u = Scaled(m.up, 0.5f);
            quad[0] = Plus(m.pos, Minus(r, u));
            quad[1] = Minus(m.pos, Plus(r, u));
            quad[2] = Minus(m.pos, Minus(r, u));
            quad[3] = Plus(m.pos, Plus(r, u));
        } else {
            const RwV3d& p = At<RwV3d>(c[rpPTANKPOSITION], i);
            // A tank without per-particle sizes uses the constant size, which creation sets to {1,
            // 1}.
            const RwV2d size = (flags & rpPTANKDFLAGSIZE) != 0 ? At<RwV2d>(c[rpPTANKSIZE], i) : tank->cSize;
            RwV3d r = right;
            RwV3d u = up;
            if ((flags & rpPTANKDFLAG2DROTATE) != 0) Rotate(&r, &u, At<RwReal>(c[rpPTANK2DROTATE], i));
            const RwV3d hr = Scaled(r, size.x * 0.5f);
            const RwV3d hu = Scaled(u, size.y * 0.5f);
            // Example: p = (0, 0, 0), size (2, 4), right (−1, 0, 0), up (0, 1, 0) gives hr = (−1,
            // 0, 0) and hu = (0, 2, 0). The corners are then (1, −2, 0), (−1, −2, 0), (−1, 2, 0)
            // and (1, 2, 0).
            quad[0] = Minus(Minus(p, hr), hu);
            quad[1] = Minus(Plus(p, hr), hu);
            quad[2] = Plus(Plus(p, hr), hu);
            quad[3] = Plus(Minus(p, hr), hu);
        }
        // The prelit array exists only when a colour flag was set at creation. The sources are
        // tried in this order: per-particle colour, per-particle vertex colours, constant vertex
        // colours, then the constant colour.
        if (geometry->preLitLum != nullptr) {
            RwRGBA* colours = geometry->preLitLum + 4 * i;
            for (RwInt32 k = 0; k < 4; ++k) {
                if ((flags & rpPTANKDFLAGCOLOR) != 0) {
                    colours[k] = At<RwRGBA>(c[rpPTANKCOLOR], i);
                } else if ((flags & rpPTANKDFLAGVTXCOLOR) != 0) {
                    // A per-particle vertex-colour element holds four colours, and corner k takes
                    // the k-th one.
                    colours[k] = (&At<RwRGBA>(c[rpPTANKVTXCOLOR], i))[k];
                } else if ((flags & rpPTANKDFLAGCNSVTXCOLOR) != 0) {
                    colours[k] = tank->cVtxColor[k];
                } else {
                    colours[k] = tank->cColor;
                }
            }
        }
        if ((flags & kUVFlags) != 0 && geometry->texCoords[0] != nullptr) {
            RwTexCoords* uv = geometry->texCoords[0] + 4 * i;
            // The two-corner form is four reals (ua, va, ub, vb), expanded to the corners (ua,
            // vb), (ub, vb), (ub, va), (ua, va). The constant form reads the same four reals from
            // the start of cUV.
            if ((flags & (rpPTANKDFLAGVTX2TEXCOORDS | rpPTANKDFLAGCNSVTX2TEXCOORDS)) != 0) {
                const RwReal* pair = (flags & rpPTANKDFLAGVTX2TEXCOORDS) != 0
                                         ? &At<RwReal>(c[rpPTANKVTX2TEXCOORDS], i)
                                         : &tank->cUV[0].u;
                const RwReal ua = pair[0], va = pair[1], ub = pair[2], vb = pair[3];
                uv[0] = {ua, vb};
                uv[1] = {ub, vb};
                uv[2] = {ub, va};
                uv[3] = {ua, va};
            } else {
                // The four-corner form copies one texture coordinate per corner, either from the
                // particle's element or from the constant cUV.
                const RwTexCoords* four = (flags & rpPTANKDFLAGVTX4TEXCOORDS) != 0
                                              ? &At<RwTexCoords>(c[rpPTANKVTX4TEXCOORDS], i)
                                              : tank->cUV;
                for (RwInt32 k = 0; k < 4; ++k) uv[k] = four[k];
            }
        }
        if ((flags & rpPTANKDFLAGNORMAL) != 0 && geometry->morphTarget[0].normals != nullptr) {
            const RwV3d& n = At<RwV3d>(c[rpPTANKNORMAL], i);
            // All four corners share the particle's normal.
            for (RwInt32 k = 0; k < 4; ++k) geometry->morphTarget[0].normals[4 * i + k] = n;
        }
    }
    // The unlock's result is not checked; instancing reports success once the vertices are
    // written.
    RpGeometryUnlock(geometry);
    return TRUE;
}

}  // namespace

// Registers the engine block, whose open callback caches the point size, and the atomic block,
// whose construct and destruct callbacks manage the tank pointer. It must run before the engine is
// opened, because GlobalsOpen only runs at open.
RwBool RpPTankPluginAttach(void) {
    // Attached once per engine: a second call finds its blocks registered and changes nothing.
    if (RwEngineGetPluginOffset(rwID_PTANKPLUGIN) >= 0) return RpAtomicGetPluginOffset(rwID_PTANKPLUGIN) >= 0;
    s_globals = RwEngineRegisterPlugin(static_cast<RwInt32>(sizeof(Globals)), rwID_PTANKPLUGIN, GlobalsOpen,
                                       GlobalsClose);
    if (s_globals < 0) return FALSE;
    s_atomicExt = RpAtomicRegisterPlugin(static_cast<RwInt32>(sizeof(RpPTank*)), rwID_PTANKPLUGIN, ExtConstruct,
                                         ExtDestruct, nullptr);
    return s_atomicExt >= 0 ? TRUE : FALSE;
}

// Takes a property index (RpPTankProperty), not a flag; anything outside 0 .. rpPTANKPROPERTIES −
// 1 gives 0.
RwInt32 RpPTankPropertySize(RwInt32 property) {
    return property >= 0 && property < rpPTANKPROPERTIES ? kProperties[property].size : 0;
}

// Examples: MATRIX | SIZE | COLOR becomes COLOR | MATRIX | ARRAY, and COLOR alone becomes POSITION
// | COLOR | ARRAY. The storage, geometry and instancing all see only normalised flags.
RwUInt32 RpPTankNormaliseDataFlags(RwUInt32 flags) {
    if ((flags & rpPTANKDFLAGMATRIX) != 0) {
        flags &= ~static_cast<RwUInt32>(rpPTANKDFLAGPOSITION | rpPTANKDFLAGSIZE | rpPTANKDFLAG2DROTATE);
    } else {
        flags |= rpPTANKDFLAGPOSITION;
    }
    if ((flags & rpPTANKDFLAGSTRUCTURE) != 0) {
        flags &= ~static_cast<RwUInt32>(rpPTANKDFLAGARRAY);
    } else {
        flags |= rpPTANKDFLAGARRAY;
    }
    return flags;
}

// Gives null before the plug-in is attached, since the slot offset is not known then.
RpPTank* RpPTankAtomicGetTank(const RpAtomic* atomic) { return s_atomicExt < 0 ? nullptr : TankOf(atomic); }

RpAtomic* RpPTankAtomicCreate(RwInt32 maxPCount, RwUInt32 dataFlags, RwUInt32 platFlags) {
    // The upper bound keeps 4 * maxPCount vertex indices within 16 bits.
    if (maxPCount < 1 || maxPCount > rpPTANKMAXPARTICLES) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    // Normalised first so that storage, geometry format and instancing agree on the same flag set.
    dataFlags = RpPTankNormaliseDataFlags(dataFlags);
    RpAtomic* atomic = RpAtomicCreate();
    if (atomic == nullptr) return nullptr;
    RpPTank* tank = static_cast<RpPTank*>(RwMalloc(sizeof(RpPTank), kTankHint));
    if (tank == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        RpAtomicDestroy(atomic);
        return nullptr;
    }
    // Zeroing leaves the clusters null, actPCount at 0, and the alloc and render callbacks null.
    std::memset(tank, 0, sizeof(*tank));
    tank->maxPCount = maxPCount;
    tank->dataFlags = dataFlags;
    tank->platFlags = platFlags;
    tank->lockFlags = 0;
    // All bits set, so the first render instances every property.
    tank->instFlags = 0xFFFFFFFFu;
    // The atomic's previous render callback is kept so that RpPTankAtomicRender can hand the
    // filled geometry to it.
    tank->defaultRenderCB = atomic->renderCallBack;
    atomic->renderCallBack = RpPTankAtomicRender;
    // The device never allows point sprites here, so every tank takes the software path.
    tank->create = SoftwareCreate;
    tank->instance = SoftwareInstance;
    // Storing the pointer before any further allocation means the failure branch below needs only
    // RpAtomicDestroy to free the tank and its storage.
    TankOf(atomic) = tank;  // the atomic's destructor frees it from here on
    if (!AllocateStorage(tank) || !tank->create(atomic, tank, maxPCount, dataFlags, platFlags)) {
        RpAtomicDestroy(atomic);
        return nullptr;
    }
    // The geometry has one material; its texture starts cleared.
    RpMaterialSetTexture(atomic->geometry->matList.materials[0], nullptr);
    tank->cCenter = {0.0f, 0.0f};
    tank->cSize = {1.0f, 1.0f};
    tank->cRotate = 0.0f;
    tank->cColor = {0, 0, 0, 255};
    for (RwRGBA& colour : tank->cVtxColor) colour = {0, 0, 0, 255};
    tank->cUV[0] = {0.0f, 0.0f};
    tank->cUV[1] = {0.0f, 1.0f};
    tank->cUV[2] = {1.0f, 1.0f};
    tank->cUV[3] = {1.0f, 0.0f};
    RwMatrixSetIdentity(&tank->cMatrix);
    // Captures the current render states 10, 11 and 12 at creation; later changes to the device
    // state do not alter what the tank holds.
    tank->srcBlend = StateOf(10);
    tank->dstBlend = StateOf(11);
    tank->vertexAlphaBlend = StateOf(12);
    return atomic;
}

RwInt32* RpPTankAtomicGetPropertyInfo(RpAtomic* atomic) {
    RpPTank* tank = RpPTankAtomicGetTank(atomic);
    return tank != nullptr ? &tank->numClusters : nullptr;
}

// out is cleared first, so every FALSE result leaves {null, 0}. propertyFlag must be exactly one
// property flag: a combined mask passes the presence test but matches no entry and gives FALSE.
RwBool RpPTankAtomicLock(RpAtomic* atomic, RpPTankLockStruct* out, RwUInt32 propertyFlag, RwUInt32 lockFlags) {
    *out = {nullptr, 0};
    RpPTank* tank = RpPTankAtomicGetTank(atomic);
    if (tank == nullptr || (tank->dataFlags & propertyFlag) == 0) return FALSE;
    for (RwInt32 i = 0; i < rpPTANKPROPERTIES; ++i) {
        if (kProperties[i].flag != propertyFlag) continue;
        *out = tank->clusters[i];
        if (tank->stride != 0) out->stride = tank->stride;
        // Only a write lock records the property, which the next unlock passes on to instFlags.
        if ((lockFlags & rpPTANKLFLAGWRITE) != 0) tank->lockFlags |= propertyFlag;
        return TRUE;
    }
    return FALSE;
}

RpAtomic* RpPTankAtomicUnlock(RpAtomic* atomic) {
    RpPTank* tank = RpPTankAtomicGetTank(atomic);
    if (tank == nullptr) return nullptr;
    // Written properties become pending instancing flags, and the lock set starts empty again.
    tank->instFlags |= tank->lockFlags;
    tank->lockFlags = 0;
    return atomic;
}

RpAtomic* RpPTankAtomicSetActiveParticlesCount(RpAtomic* atomic, RwInt32 count) {
    RpPTank* tank = RpPTankAtomicGetTank(atomic);
    if (tank == nullptr) return nullptr;
    // Clamped to 0 .. maxPCount; for example, 150 on a 100-particle tank stores 100. Only a real
    // change raises the bit that makes instancing park unused slots.
    if (count < 0) count = 0;
    if (count > tank->maxPCount) count = tank->maxPCount;
    if (count != tank->actPCount) tank->instFlags |= rpPTANKIFLAGACTNUMCHG;
    tank->actPCount = count;
    return atomic;
}

RpAtomic* RpPTankAtomicRender(RpAtomic* atomic) {
    RpPTank* tank = RpPTankAtomicGetTank(atomic);
    if (tank == nullptr) return RpAtomicDefaultRenderCallBack(atomic);  // a clone carries no tank
    // Nothing is drawn with no active particles, and instFlags is kept, so pending changes survive
    // until a frame draws.
    if (tank->actPCount < 1) return atomic;
    const bool instanced = tank->instance(atomic, tank, tank->actPCount, tank->instFlags) != 0;
    // Cleared whether or not instancing succeeded.
    tank->instFlags = 0;
    if (!instanced) return nullptr;
    // The optional render hook runs between instancing and drawing; tanks made by
    // RpPTankAtomicCreate leave it null.
    if (tank->render != nullptr && !tank->render(atomic, tank, tank->actPCount)) return nullptr;
    return tank->defaultRenderCB(atomic);
}
