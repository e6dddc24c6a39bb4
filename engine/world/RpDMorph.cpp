/*
 * Delta morphing: a geometry may carry targets, each a run-length map of vertices plus a block of
 * position, normal, prelight and texture-coordinate deltas, and each atomic carries its own
 * weights for them. Targets come from the geometry's extension chunk (GeometryRead) or from
 * RpDMorphGeometryAddDMorphTarget, and the geometry also records the weight each target currently
 * has applied into its vertex data. Streaming in an atomic whose geometry has targets swaps its
 * render callback for RpDMorphAtomicApplyWeights, which moves each target from the applied weight
 * to the atomic's weight and then calls the saved renderer, so atomics sharing one geometry each
 * get their own shape at draw time. Weights are either set through RpDMorphAtomicGetWeights or
 * driven by an animation, where RpDMorphAtomicInitAnimation must come before RpDMorphAtomicAddTime
 * and RpDMorphAtomicSetAnimLoopCallBack.
 */
#include "engine/world/RpDMorph.h"

#include <cmath>
#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwStream.h"
#include "engine/d3d9/RwD3D9World.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpWorldRender.h"

namespace {

constexpr RwUInt32 kDataHint = rwMEMHINTDUR_EVENT | rwID_DMORPHPLUGIN;
constexpr RwUInt32 kAnimationHint = rwMEMHINTDUR_EVENT | rwID_DMORPHANIMATION;

// Hangs off each geometry through its pointer-sized extension slot; the targets and currValues
// share one allocation (NewData), so only dMorphTargets is ever freed.
struct GeometryData {
    RwUInt32 numDMorphTargets;
    RpDMorphTarget* dMorphTargets;
    RwReal* currValues;  // the weights applied into the geometry
};

// Per-atomic animation state, allocated in one block with its arrays: frameTimes[i] is the time
// spent in target i's current frame and currFrames[i] is that frame, null once the chain has ended
// or when the target has no frames.
struct AnimState {
    RpDMorphAnimation* animation;
    RwReal totalTime;
    RpDMorphFrame** currFrames;
    RwReal* frameTimes;
    RpDMorphAtomicCallBack callback;
    void* data;
};

// The atomic's extension: values are the weights this atomic wants, one per geometry target; state
// exists only once an animation has been started; savedRender is the renderer
// RpDMorphAtomicApplyWeights hands over to.
struct AtomicExt {
    RwReal* values;
    AnimState* state;
    RpAtomicCallBackRender savedRender;
};

// Byte offsets of the extensions inside geometries and atomics, set by RpDMorphPluginAttach; they
// stay -1 until then, so every accessor below needs the plug-in attached.
RwInt32 s_geometryOffset = -1;
RwInt32 s_atomicOffset = -1;
RwInt32 s_opens = 0;

// Returns a reference to the slot, so callers can both read and replace a geometry's data pointer.
GeometryData*& Data(const RpGeometry* geometry) {
    return *reinterpret_cast<GeometryData**>(const_cast<RwUInt8*>(reinterpret_cast<const RwUInt8*>(geometry)) +
                                             s_geometryOffset);
}

AtomicExt* Ext(const RpAtomic* atomic) {
    return reinterpret_cast<AtomicExt*>(const_cast<RwUInt8*>(reinterpret_cast<const RwUInt8*>(atomic)) +
                                        s_atomicOffset);
}

void NoMemory() {
    RwError error = {rwID_DMORPHPLUGIN, E_RW_NOMEM};
    RwErrorSet(&error);
}

// Bytes per delta for the given kinds: 12 for points, 12 for normals, 4 for prelight colours and 8
// for texture coordinates, so points with normals take 24.
RwUInt32 BytesPerDelta(RwUInt32 flags) {
    return ((flags & rpDMORPHPOINTS) ? 12u : 0u) + ((flags & rpDMORPHNORMALS) ? 12u : 0u) +
           ((flags & rpDMORPHPRELIGHTS) ? 4u : 0u) + ((flags & rpDMORPHTEXCOORDS) ? 8u : 0u);
}

// The kinds of deltas this geometry can take.
RwUInt32 KindsOf(const RpGeometry* geometry) {
    RwUInt32 kinds = 0;
    // Only the first morph target and the first texture-coordinate set are checked, the same
    // arrays ApplyTarget changes.
    if (geometry->numMorphTargets > 0 && geometry->morphTarget[0].verts != nullptr) kinds |= rpDMORPHPOINTS;
    if (geometry->numMorphTargets > 0 && geometry->morphTarget[0].normals != nullptr) kinds |= rpDMORPHNORMALS;
    if (geometry->preLitLum != nullptr) kinds |= rpDMORPHPRELIGHTS;
    if (geometry->numTexCoordSets > 0 && geometry->texCoords[0] != nullptr) kinds |= rpDMORPHTEXCOORDS;
    return kinds;
}

// The runs may mark at most the geometry's vertices and the target's deltas.
bool RunsFit(const RwUInt8* rle, RwUInt32 numRLE, RwUInt32 numVertices, RwUInt32 numDeltas) {
    // A run byte's low seven bits count vertices, and bit 7 marks them as taking the next deltas.
    // For example, runs 0x03, 0x82 skip vertices 0-2 and give vertices 3 and 4 deltas 0 and 1, for
    // totals of 5 vertices and 2 deltas. The 64-bit sums keep many runs from wrapping.
    RwUInt64 vertices = 0;
    RwUInt64 deltas = 0;
    for (RwUInt32 i = 0; i < numRLE; ++i) {
        vertices += rle[i] & 0x7F;
        if (rle[i] & 0x80) deltas += rle[i] & 0x7F;
    }
    return vertices <= numVertices && deltas <= numDeltas;
}

// Points the target's arrays into its delta block, in stream order.
void PointIntoDeltas(RpDMorphTarget* target) {
    // The block holds each kind's array whole, one after another. For example, 10 deltas with
    // points and texture coordinates put the points at byte 0 and the coordinates at byte 120.
    // Kinds absent from the flags take no room and get null.
    RwUInt8* at = static_cast<RwUInt8*>(target->deltas);
    const size_t n = target->numDeltas;
    const RwUInt32 flags = target->dataTypeFlags;
    target->vertices = (flags & rpDMORPHPOINTS) && at != nullptr ? reinterpret_cast<RwV3d*>(at) : nullptr;
    if (flags & rpDMORPHPOINTS) at += 12 * n;
    target->normals = (flags & rpDMORPHNORMALS) && at != nullptr ? reinterpret_cast<RwV3d*>(at) : nullptr;
    if (flags & rpDMORPHNORMALS) at += 12 * n;
    target->preLightColors = (flags & rpDMORPHPRELIGHTS) && at != nullptr ? reinterpret_cast<RwRGBA*>(at) : nullptr;
    if (flags & rpDMORPHPRELIGHTS) at += 4 * n;
    target->texCoords = (flags & rpDMORPHTEXCOORDS) && at != nullptr ? reinterpret_cast<RwTexCoords*>(at) : nullptr;
}

// Frees what the target owns and clears it, geometry link included, so it works on partly read or
// never-filled targets and may be called twice.
void FreeTarget(RpDMorphTarget* target) {
    if (target->name != nullptr) RwFree(target->name);
    if (target->rle != nullptr) RwFree(target->rle);
    if (target->deltas != nullptr) RwFree(target->deltas);
    std::memset(target, 0, sizeof(*target));
}

void FreeData(GeometryData* data) {
    for (RwUInt32 i = 0; i < data->numDMorphTargets; ++i) FreeTarget(&data->dMorphTargets[i]);
    if (data->dMorphTargets != nullptr) RwFree(data->dMorphTargets);
    RwFree(data);
}

// One header and one block of count targets followed by count applied weights, all clear.
GeometryData* NewData(RwUInt32 count) {
    GeometryData* data = static_cast<GeometryData*>(RwMalloc(sizeof(GeometryData), kDataHint));
    if (data == nullptr) {
        NoMemory();
        return nullptr;
    }
    std::memset(data, 0, sizeof(*data));
    if (count == 0) return data;
    // The weights follow the targets in the same block: 3 targets take 3 target records, then 3
    // reals. Everything starts at 0, meaning nothing has been applied into the geometry yet.
    const size_t bytes = count * (sizeof(RpDMorphTarget) + sizeof(RwReal));
    void* block = RwMalloc(bytes, kDataHint);
    if (block == nullptr) {
        NoMemory();
        RwFree(data);
        return nullptr;
    }
    std::memset(block, 0, bytes);
    data->numDMorphTargets = count;
    data->dMorphTargets = static_cast<RpDMorphTarget*>(block);
    data->currValues = reinterpret_cast<RwReal*>(data->dMorphTargets + count);
    return data;
}

void* Allocate(size_t bytes, RwUInt32 hint) {
    // A zero size gives null without recording an error; the callers here check for a zero size
    // before they ask.
    if (bytes == 0) return nullptr;
    void* block = RwMalloc(bytes, hint);
    if (block == nullptr) NoMemory();
    return block;
}

// ---- geometry extension ----

void* GeometryConstruct(void* geometry, RwInt32, RwInt32) {
    Data(static_cast<RpGeometry*>(geometry)) = nullptr;
    return geometry;
}

// Frees the geometry's targets along with it; an atomic's weights and state are freed separately
// in AtomicDestruct.
void* GeometryDestruct(void* geometry, RwInt32, RwInt32) {
    GeometryData*& data = Data(static_cast<RpGeometry*>(geometry));
    if (data != nullptr) FreeData(data);
    data = nullptr;
    return geometry;
}

// Leaves the destination's slot untouched, so targets are not duplicated with a geometry.
void* GeometryCopy(void* destination, const void*, RwInt32, RwInt32) { return destination; }

// Reads one target; `left` counts the bytes of the chunk that remain.
bool ReadTarget(RwStream* stream, RpGeometry* geometry, RpDMorphTarget* target, RwUInt64* left) {
    RwInt32 nameLength = 0;
    if (*left < 4 || RwStreamReadInt32(stream, &nameLength, 4) == nullptr) return false;
    *left -= 4;
    const RwUInt32 length = static_cast<RwUInt32>(nameLength);
    // A negative length becomes a huge unsigned value and fails here.
    if (length > *left) return false;
    if (length > 0) {
        target->name = static_cast<RwChar*>(Allocate(length, kDataHint));
        if (target->name == nullptr || RwStreamRead(stream, target->name, length) != length) return false;
        if (target->name[length - 1] != '\0') return false;  // a name ends in its NUL
        *left -= length;
    }
    RwInt32 words[4];
    // There must be room for the four words and for the sphere that ends every target.
    if (*left < 16 + 16 || RwStreamReadInt32(stream, words, sizeof(words)) == nullptr) return false;
    *left -= 16;
    target->dataTypeFlags = static_cast<RwUInt32>(words[0]);
    target->lockFlags = static_cast<RwUInt32>(words[1]);
    target->numRLE = static_cast<RwUInt32>(words[2]);
    target->numDeltas = static_cast<RwUInt32>(words[3]);
    target->geometry = geometry;
    const RwUInt32 kinds = target->dataTypeFlags & rpDMORPHKINDS;
    if ((kinds & ~KindsOf(geometry)) != 0) return false;  // deltas for something the geometry lacks
    const RwUInt64 deltaBytes = static_cast<RwUInt64>(target->numDeltas) * BytesPerDelta(kinds);
    // The runs, the deltas and the sphere must all fit in what is left. The 64-bit product keeps a
    // huge count from wrapping: for example, 2^30 deltas of 24 bytes need about 24 GiB and fail
    // here.
    if (static_cast<RwUInt64>(target->numRLE) + deltaBytes + 16 > *left) return false;
    if (target->numRLE > 0) {
        target->rle = static_cast<RwUInt8*>(Allocate(target->numRLE, kDataHint));
        if (target->rle == nullptr || RwStreamRead(stream, target->rle, target->numRLE) != target->numRLE) return false;
    }
    // The runs may not name more vertices or deltas than exist; ApplyTarget also stops at both
    // counts.
    if (!RunsFit(target->rle, target->numRLE, static_cast<RwUInt32>(geometry->numVertices), target->numDeltas)) {
        return false;
    }
    *left -= target->numRLE;
    if (deltaBytes > 0) {
        target->deltas = Allocate(static_cast<size_t>(deltaBytes), kDataHint);
        if (target->deltas == nullptr) return false;
        PointIntoDeltas(target);
        const size_t n = target->numDeltas;
        // Position, normal and coordinate arrays are read as 32-bit words, while the colour array,
        // being bytes, is read as it lies.
        auto words32 = [stream](void* to, size_t bytes) {
            return RwStreamReadInt32(stream, static_cast<RwInt32*>(to), static_cast<RwUInt32>(bytes)) != nullptr;
        };
        if ((target->vertices != nullptr && !words32(target->vertices, 12 * n)) ||
            (target->normals != nullptr && !words32(target->normals, 12 * n)) ||
            (target->preLightColors != nullptr && RwStreamRead(stream, target->preLightColors, static_cast<RwUInt32>(4 * n)) != 4 * n) ||
            (target->texCoords != nullptr && !words32(target->texCoords, 8 * n))) {
            return false;
        }
        *left -= deltaBytes;
    }
    if (RwStreamReadInt32(stream, reinterpret_cast<RwInt32*>(&target->boundingSphere), 16) == nullptr) return false;
    *left -= 16;
    return true;
}

// The geometry's targets are replaced only after every one has been read, so a failed read leaves
// any earlier data in place.
RwStream* GeometryRead(RwStream* stream, RwInt32 length, void* object, RwInt32, RwInt32) {
    RpGeometry* geometry = static_cast<RpGeometry*>(object);
    RwInt32 count = 0;
    if (length < 4 || RwStreamReadInt32(stream, &count, 4) == nullptr) return nullptr;
    RwUInt64 left = static_cast<RwUInt64>(length) - 4;
    // Each target takes at least its name length, four words and its sphere.
    if (static_cast<RwUInt64>(static_cast<RwUInt32>(count)) * 36 > left) return nullptr;
    // Together with the check above, this bounds count before NewData sizes its block: for
    // example, a 76-byte chunk leaves 72 bytes, which is room for at most two targets.
    GeometryData* data = NewData(static_cast<RwUInt32>(count));
    if (data == nullptr) return nullptr;
    // The lock flags of all targets are merged into the geometry's D3D9 extra flags, on top of
    // those it already had.
    RwUInt32 extra = RwD3D9GeometryGetExtraFlags(geometry);
    for (RwUInt32 i = 0; i < data->numDMorphTargets; ++i) {
        if (!ReadTarget(stream, geometry, &data->dMorphTargets[i], &left)) {
            FreeData(data);
            return nullptr;
        }
        extra |= data->dMorphTargets[i].lockFlags;
    }
    RwD3D9GeometrySetExtraFlags(geometry, extra);
    if (Data(geometry) != nullptr) FreeData(Data(geometry));
    Data(geometry) = data;
    return stream;
}

// The stream length of a name, including its NUL. With no name the length is 0, which is written
// as a zero length followed by no bytes.
RwUInt32 NameBytes(const RpDMorphTarget& target) {
    return target.name != nullptr ? static_cast<RwUInt32>(std::strlen(target.name)) + 1 : 0;
}

// Writes in the order ReadTarget reads. The delta arrays come from the pointers PointIntoDeltas
// set, so their total matches GeometrySize.
RwStream* GeometryWrite(RwStream* stream, RwInt32, const void* object, RwInt32, RwInt32) {
    const GeometryData* data = Data(static_cast<const RpGeometry*>(object));
    const RwInt32 count = static_cast<RwInt32>(data->numDMorphTargets);
    if (RwStreamWriteInt32(stream, &count, 4) == nullptr) return nullptr;
    for (RwUInt32 i = 0; i < data->numDMorphTargets; ++i) {
        const RpDMorphTarget& t = data->dMorphTargets[i];
        const RwInt32 name = static_cast<RwInt32>(NameBytes(t));
        const RwInt32 words[4] = {static_cast<RwInt32>(t.dataTypeFlags), static_cast<RwInt32>(t.lockFlags),
                                  static_cast<RwInt32>(t.numRLE), static_cast<RwInt32>(t.numDeltas)};
        const RwUInt32 n = t.numDeltas;
        bool ok = RwStreamWriteInt32(stream, &name, 4) != nullptr &&
                  (name == 0 || RwStreamWrite(stream, t.name, static_cast<RwUInt32>(name)) != nullptr) &&
                  RwStreamWriteInt32(stream, words, sizeof(words)) != nullptr &&
                  (t.numRLE == 0 || RwStreamWrite(stream, t.rle, t.numRLE) != nullptr);
        if (ok && n > 0) {
            ok = (t.vertices == nullptr || RwStreamWriteReal(stream, &t.vertices[0].x, 12 * n) != nullptr) &&
                 (t.normals == nullptr || RwStreamWriteReal(stream, &t.normals[0].x, 12 * n) != nullptr) &&
                 (t.preLightColors == nullptr || RwStreamWrite(stream, t.preLightColors, 4 * n) != nullptr) &&
                 (t.texCoords == nullptr || RwStreamWriteReal(stream, &t.texCoords[0].u, 8 * n) != nullptr);
        }
        ok = ok && RwStreamWriteReal(stream, &t.boundingSphere.center.x, 16) != nullptr;
        if (!ok) return nullptr;
    }
    return stream;
}

// Must equal what GeometryWrite emits. For example, one target named "a" (2 bytes) with 3 runs and
// 10 point deltas gives 4 + 4 + 2 + 16 + 3 + 120 + 16 = 165. A geometry without data reports 0.
RwInt32 GeometrySize(const void* object, RwInt32, RwInt32) {
    const GeometryData* data = Data(static_cast<const RpGeometry*>(object));
    if (data == nullptr) return 0;
    RwUInt32 size = 4;
    for (RwUInt32 i = 0; i < data->numDMorphTargets; ++i) {
        const RpDMorphTarget& t = data->dMorphTargets[i];
        size += 4 + NameBytes(t) + 16 + t.numRLE + t.numDeltas * BytesPerDelta(t.dataTypeFlags & rpDMORPHKINDS) + 16;
    }
    return static_cast<RwInt32>(size);
}

// ---- atomic extension ----

void FreeAtomicData(AtomicExt* ext) {
    if (ext->values != nullptr) RwFree(ext->values);
    if (ext->state != nullptr) RwFree(ext->state);
    ext->values = nullptr;
    ext->state = nullptr;
}

void* AtomicConstruct(void* atomic, RwInt32, RwInt32) {
    *Ext(static_cast<RpAtomic*>(atomic)) = {nullptr, nullptr, nullptr};
    return atomic;
}

void* AtomicDestruct(void* atomic, RwInt32, RwInt32) {
    AtomicExt* ext = Ext(static_cast<RpAtomic*>(atomic));
    FreeAtomicData(ext);
    ext->savedRender = nullptr;
    return atomic;
}

// Gives the copy its own weights, sized by the copy's geometry and started from the source's.
// Animation state is not copied, so no animation runs on the copy until
// RpDMorphAtomicInitAnimation.
void* AtomicCopy(void* destination, const void* source, RwInt32, RwInt32) {
    const RpAtomic* from = static_cast<const RpAtomic*>(source);
    RpAtomic* to = static_cast<RpAtomic*>(destination);
    const RwUInt32 sourceCount = from->geometry != nullptr ? RpDMorphGeometryGetNumTargets(from->geometry) : 0;
    if (sourceCount == 0) return destination;
    AtomicExt* ext = Ext(to);
    const RwUInt32 count = to->geometry != nullptr ? RpDMorphGeometryGetNumTargets(to->geometry) : 0;
    if (count > 0) {
        ext->values = static_cast<RwReal*>(Allocate(count * sizeof(RwReal), kDataHint));
        if (ext->values == nullptr) return nullptr;
        std::memset(ext->values, 0, count * sizeof(RwReal));
        // Only as many as both geometries have: the source may carry more targets.
        const RwReal* weights = Ext(from)->values;
        const RwUInt32 shared = count < sourceCount ? count : sourceCount;
        if (weights != nullptr) std::memcpy(ext->values, weights, shared * sizeof(RwReal));
    }
    // The saved renderer is carried over, so when the copy renders through
    // RpDMorphAtomicApplyWeights it ends in the same renderer as the source.
    ext->savedRender = Ext(from)->savedRender;
    return destination;
}

// Runs after an atomic is streamed in. If its geometry has targets, rendering is routed through
// RpDMorphAtomicApplyWeights and the old callback is kept. The check against
// RpDMorphAtomicApplyWeights stops it from saving itself, which would make it call itself without
// end.
void* AtomicAlways(void* object, RwInt32, RwInt32) {
    RpAtomic* atomic = static_cast<RpAtomic*>(object);
    if (atomic->geometry != nullptr && RpDMorphGeometryGetNumTargets(atomic->geometry) > 0 &&
        atomic->renderCallBack != RpDMorphAtomicApplyWeights) {
        Ext(atomic)->savedRender = atomic->renderCallBack;
        atomic->renderCallBack = RpDMorphAtomicApplyWeights;
    }
    return object;
}

RwInt32 AtomicRights(void*, RwInt32, RwInt32, RwUInt32) { return 1; }

void* DMorphOpen(void* instance, RwInt32, RwInt32) {
    ++s_opens;
    return instance;
}

void* DMorphClose(void* instance, RwInt32, RwInt32) {
    --s_opens;
    return instance;
}

// The product converted to an integer, modulo 256. Weights come from data, so a product may lie
// far outside any integer (or be NaN): the remainder is taken before the conversion.
inline RwUInt32 TruncatedByte(RwReal product) {
    // For example, 300.7 truncates to 300 and gives 44; -3.5 truncates to -3, whose low byte is
    // 253; NaN and infinities give 0.
    if (!std::isfinite(product)) return 0;
    const double rest = std::fmod(std::trunc(static_cast<double>(product)), 256.0);
    return static_cast<RwUInt32>(static_cast<RwInt32>(rest)) & 0xFFu;
}

// Takes back the byte the delta contributed at the old weight and adds the one at the new weight,
// modulo 256, so moving there and back cancels exactly. For example, value 100 with delta 50
// moving from weight 0 to 0.5 gives 100 - 0 + 25 = 125, and moving from 0.5 back to 0 gives 100
// again.
inline RwUInt8 ShiftByte(RwUInt8 value, RwUInt8 delta, RwReal from, RwReal to) {
    return static_cast<RwUInt8>(value - TruncatedByte(delta * from) + TruncatedByte(delta * to));
}

// Moves one target's contribution from weight `from` to `to` in place. Positions, normals and the
// first coordinate set gain (to - from) times the delta, and colours go through ShiftByte. Each
// kind changes only when both the target and the geometry have that array.
void ApplyTarget(RpGeometry* geometry, const RpDMorphTarget& target, RwReal from, RwReal to) {
    const RwReal d = to - from;
    const RwUInt32 numVertices = static_cast<RwUInt32>(geometry->numVertices);
    RwV3d* positions = geometry->numMorphTargets > 0 ? geometry->morphTarget[0].verts : nullptr;
    RwV3d* normals = geometry->numMorphTargets > 0 ? geometry->morphTarget[0].normals : nullptr;
    RwTexCoords* uvs = geometry->texCoords[0];
    RwRGBA* colours = geometry->preLitLum;
    RwUInt32 vertex = 0;
    RwUInt32 delta = 0;
    // vertex and delta advance together over marked runs, and vertex advances alone over skipped
    // runs.
    for (RwUInt32 r = 0; r < target.numRLE; ++r) {
        const RwUInt32 count = target.rle[r] & 0x7F;
        if ((target.rle[r] & 0x80) == 0) {
            vertex += count;
            continue;
        }
        for (RwUInt32 j = 0; j < count && vertex < numVertices && delta < target.numDeltas; ++j, ++vertex, ++delta) {
            if (target.vertices != nullptr && positions != nullptr) {
                RwV3d& p = positions[vertex];
                const RwV3d& o = target.vertices[delta];
                p = {p.x + d * o.x, p.y + d * o.y, p.z + d * o.z};
            }
            if (target.normals != nullptr && normals != nullptr) {
                RwV3d& n = normals[vertex];
                const RwV3d& o = target.normals[delta];
                n = {n.x + d * o.x, n.y + d * o.y, n.z + d * o.z};
            }
            if (target.texCoords != nullptr && uvs != nullptr) {
                uvs[vertex].u += d * target.texCoords[delta].u;
                uvs[vertex].v += d * target.texCoords[delta].v;
            }
            if (target.preLightColors != nullptr && colours != nullptr) {
                RwRGBA& c = colours[vertex];
                const RwRGBA& o = target.preLightColors[delta];
                c = {ShiftByte(c.red, o.red, from, to), ShiftByte(c.green, o.green, from, to),
                     ShiftByte(c.blue, o.blue, from, to), ShiftByte(c.alpha, o.alpha, from, to)};
            }
        }
    }
}

// Repeated subtraction of a frame's duration, as the chain is followed; once a subtraction
// no longer changes the f32 time the remainder is taken instead (the loop would never end).
RwReal LessDuration(RwReal time, RwReal duration) {
    const RwReal next = time - duration;
    // For example, 2.5 less 1 is 1.5. But near 1e8 the f32 values lie 8 apart, so 1e8 - 1 rounds
    // back to 1e8, and fmod gives 0 instead.
    if (next != time) return next;
    return static_cast<RwReal>(std::fmod(static_cast<double>(time), static_cast<double>(duration)));
}

}  // namespace

// Attaching twice is harmless, because an existing engine registration counts as done. After the
// first failure, the remaining stream and callback registrations are skipped, and FALSE is
// returned.
RwBool RpDMorphPluginAttach(void) {
    if (RwEngineGetPluginOffset(rwID_DMORPHPLUGIN) >= 0) return TRUE;
    bool ok = RwEngineRegisterPlugin(0, rwID_DMORPHPLUGIN, DMorphOpen, DMorphClose) >= 0;
    s_geometryOffset = RpGeometryRegisterPlugin(static_cast<RwInt32>(sizeof(void*)), rwID_DMORPHPLUGIN,
                                                GeometryConstruct, GeometryDestruct, GeometryCopy);
    ok = ok && s_geometryOffset >= 0;
    ok = ok && RpGeometryRegisterPluginStream(rwID_DMORPHPLUGIN, GeometryRead, GeometryWrite, GeometrySize) >= 0;
    s_atomicOffset = RpAtomicRegisterPlugin(static_cast<RwInt32>(sizeof(AtomicExt)), rwID_DMORPHPLUGIN,
                                            AtomicConstruct, AtomicDestruct, AtomicCopy);
    ok = ok && s_atomicOffset >= 0;
    ok = ok && RpAtomicSetStreamAlwaysCallBack(rwID_DMORPHPLUGIN, AtomicAlways) >= 0;
    ok = ok && RpAtomicSetStreamRightsCallBack(rwID_DMORPHPLUGIN, AtomicRights) >= 0;
    return ok ? TRUE : FALSE;
}

RwUInt32 RpDMorphGeometryGetNumTargets(const RpGeometry* geometry) {
    const GeometryData* data = Data(geometry);
    return data != nullptr ? data->numDMorphTargets : 0;
}

// Nothing is checked here: the geometry must have targets, and index must be below their count.
RpDMorphTarget* RpDMorphGeometryGetTarget(const RpGeometry* geometry, RwUInt32 index) {
    return &Data(geometry)->dMorphTargets[index];
}

// The weight currently applied into the geometry's vertex data, shared by every atomic using that
// geometry; this is not an atomic's wanted weight.
RwReal RpDMorphGeometryGetAppliedWeight(const RpGeometry* geometry, RwUInt32 index) {
    return Data(geometry)->currValues[index];
}

// Fails with a bad-parameter error when the geometry already has targets. The new targets are
// empty but linked to the geometry, ready for RpDMorphGeometryAddDMorphTarget.
RpGeometry* RpDMorphGeometryCreateDMorphTargets(RpGeometry* geometry, RwUInt32 count) {
    if (Data(geometry) != nullptr) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    GeometryData* data = NewData(count);
    if (data == nullptr) return nullptr;
    for (RwUInt32 i = 0; i < count; ++i) data->dMorphTargets[i].geometry = geometry;
    Data(geometry) = data;
    return geometry;
}

// Fills slot `index` with copies of the given name, runs and delta arrays, replacing what the slot
// held. Each array named by dataFlags must hold numDeltas entries, and rle must hold numRLE bytes.
// Kinds the geometry lacks, or runs that overreach, are refused with a bad-parameter error.
RpGeometry* RpDMorphGeometryAddDMorphTarget(RpGeometry* geometry, RwUInt32 index, const RwChar* name,
                                            RwUInt32 dataFlags, RwUInt32 lockFlags, RwUInt32 numRLE,
                                            const RwUInt8* rle, RwUInt32 numDeltas, const RwV3d* positions,
                                            const RwV3d* normals, const RwRGBA* colours,
                                            const RwTexCoords* texCoords) {
    GeometryData* data = Data(geometry);
    const RwUInt32 kinds = dataFlags & rpDMORPHKINDS;
    if (data == nullptr || index >= data->numDMorphTargets || (kinds & ~KindsOf(geometry)) != 0 ||
        !RunsFit(rle, numRLE, static_cast<RwUInt32>(geometry->numVertices), numDeltas)) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    RpDMorphTarget* target = &data->dMorphTargets[index];
    FreeTarget(target);
    target->geometry = geometry;
    target->dataTypeFlags = dataFlags;
    target->lockFlags = lockFlags;
    target->numRLE = numRLE;
    target->numDeltas = numDeltas;
    const size_t nameBytes = name != nullptr ? std::strlen(name) + 1 : 0;
    const size_t deltaBytes = static_cast<size_t>(numDeltas) * BytesPerDelta(kinds);
    bool ok = true;
    if (nameBytes > 0) ok = (target->name = static_cast<RwChar*>(Allocate(nameBytes, kDataHint))) != nullptr;
    if (ok && numRLE > 0) ok = (target->rle = static_cast<RwUInt8*>(Allocate(numRLE, kDataHint))) != nullptr;
    if (ok && deltaBytes > 0) ok = (target->deltas = Allocate(deltaBytes, kDataHint)) != nullptr;
    // On a failed allocation the slot is left empty but still linked to the geometry, as after
    // RpDMorphGeometryCreateDMorphTargets.
    if (!ok) {
        FreeTarget(target);
        target->geometry = geometry;
        return nullptr;
    }
    if (nameBytes > 0) std::memcpy(target->name, name, nameBytes);
    if (numRLE > 0) std::memcpy(target->rle, rle, numRLE);
    PointIntoDeltas(target);
    const size_t n = numDeltas;
    if (target->vertices != nullptr) std::memcpy(target->vertices, positions, 12 * n);
    if (target->normals != nullptr) std::memcpy(target->normals, normals, 12 * n);
    if (target->preLightColors != nullptr) std::memcpy(target->preLightColors, colours, 4 * n);
    if (target->texCoords != nullptr) std::memcpy(target->texCoords, texCoords, 8 * n);
    RwD3D9GeometrySetExtraFlags(geometry, RwD3D9GeometryGetExtraFlags(geometry) | lockFlags);
    return geometry;
}

// Null until RpDMorphAtomicInitAnimation or an atomic copy allocates the weights; after that there
// is one weight per geometry target, applied at the next render.
RwReal* RpDMorphAtomicGetWeights(const RpAtomic* atomic) { return Ext(atomic)->values; }

// A null animation stops the current one: clearing every frame makes RpDMorphAtomicAddTime leave
// the weights where they are. Otherwise the state and weights are allocated on first use, and
// every target restarts at frame 0 with time 0 and that frame's start value. Targets beyond the
// animation's count, or without frames, get no frame and a weight of 0.
RpAtomic* RpDMorphAtomicInitAnimation(RpAtomic* atomic, RpDMorphAnimation* animation) {
    AtomicExt* ext = Ext(atomic);
    const RwUInt32 count = atomic->geometry != nullptr ? RpDMorphGeometryGetNumTargets(atomic->geometry) : 0;
    if (animation == nullptr) {
        if (ext->state != nullptr) {
            for (RwUInt32 i = 0; i < count; ++i) ext->state->currFrames[i] = nullptr;
            ext->state->animation = nullptr;
        }
        return atomic;
    }
    if (ext->state == nullptr) {
        // Room for the pointers' alignment after an odd number of times too.
        const size_t bytes =
            sizeof(AnimState) + count * (sizeof(RwReal) + sizeof(RpDMorphFrame*)) + alignof(RpDMorphFrame*);
        AnimState* state = static_cast<AnimState*>(RwMalloc(bytes, kDataHint));
        if (state == nullptr) {
            NoMemory();
            return nullptr;
        }
        std::memset(state, 0, bytes);
        // The times start right after the record. For example, with 8-byte pointers and three
        // 4-byte times the pointers would sit 4 bytes off their boundary; the rounding below moves
        // them up into the spare alignof bytes.
        state->frameTimes = reinterpret_cast<RwReal*>(state + 1);
        // The pointers follow the times, on their own boundary.
        const uintptr_t frames = (reinterpret_cast<uintptr_t>(state->frameTimes + count) + alignof(RpDMorphFrame*) - 1) &
                                 ~uintptr_t{alignof(RpDMorphFrame*) - 1};
        state->currFrames = reinterpret_cast<RpDMorphFrame**>(frames);
        ext->state = state;
    }
    // Weights made by an atomic copy are kept and overwritten below.
    if (ext->values == nullptr && count > 0) {
        ext->values = static_cast<RwReal*>(Allocate(count * sizeof(RwReal), kDataHint));
        if (ext->values == nullptr) return nullptr;
        std::memset(ext->values, 0, count * sizeof(RwReal));
    }
    AnimState* state = ext->state;
    state->animation = animation;
    state->totalTime = 0.0f;
    for (RwUInt32 i = 0; i < count; ++i) {
        const bool framed = i < animation->numDMorphTargets && animation->targets[i].numFrames > 0;
        state->currFrames[i] = framed ? &animation->targets[i].frames[0] : nullptr;
        state->frameTimes[i] = 0.0f;
        ext->values[i] = framed ? animation->targets[i].frames[0].startValue : 0.0f;
    }
    return atomic;
}

// For every running target the time in its frame grows, whole frames are passed along the
// nextFrame chain, and the weight is interpolated within the frame reached. Non-finite steps and
// atomics without a started animation are ignored.
RpAtomic* RpDMorphAtomicAddTime(RpAtomic* atomic, RwReal step) {
    AtomicExt* ext = Ext(atomic);
    AnimState* state = ext->state;
    if (state == nullptr || state->animation == nullptr || !std::isfinite(step)) return atomic;
    const RwUInt32 count = atomic->geometry != nullptr ? RpDMorphGeometryGetNumTargets(atomic->geometry) : 0;
    bool looped = false;
    state->totalTime += step;
    for (RwUInt32 i = 0; i < count; ++i) {
        RpDMorphFrame* frame = state->currFrames[i];
        if (frame == nullptr) continue;
        const RpDMorphAnimTarget& target = state->animation->targets[i];
        RwReal& time = state->frameTimes[i];
        time += step;
        // A time equal to the duration stays in the frame, at its end value. For example, take
        // frame 0 lasting 1 with nextFrame 0: a time of 0.8 plus a step of 0.5 is 1.3, which
        // leaves 0.3 and returns to frame 0.
        while (frame != nullptr && time > frame->duration) {
            time = LessDuration(time, frame->duration);
            if (frame->nextFrame < 0) {
                frame = nullptr;  // the weight keeps its last value
            } else {
                RpDMorphFrame* next = &target.frames[frame->nextFrame];
                // A jump to the same or an earlier frame counts as a loop. The callback runs once
                // per call, after all targets are updated, however many of them looped.
                looped = looped || next <= frame;
                frame = next;
            }
        }
        state->currFrames[i] = frame;
        if (frame != nullptr) {
            // Linear within the frame, using its stored reciprocal: start 0, end 1 and
            // recipDuration 0.5 at time 0.5 give 0.25.
            ext->values[i] = frame->startValue + (frame->endValue - frame->startValue) * frame->recipDuration * time;
        }
    }
    if (looped && state->callback != nullptr) state->callback(atomic, state->data);
    return atomic;
}

// Fails until RpDMorphAtomicInitAnimation has made the state. Later restarts reuse the state, so
// the callback stays set.
RpAtomic* RpDMorphAtomicSetAnimLoopCallBack(RpAtomic* atomic, RpDMorphAtomicCallBack callback, void* data) {
    AnimState* state = Ext(atomic)->state;
    if (state == nullptr) return nullptr;
    state->callback = callback;
    state->data = data;
    return atomic;
}

// For each target whose atomic weight differs from the weight applied into the shared geometry,
// the geometry is locked with the target's lock flags, the difference is applied, and the new
// weight is recorded. Then rendering goes through the saved callback, or through the default one
// when none was saved.
RpAtomic* RpDMorphAtomicApplyWeights(RpAtomic* atomic) {
    AtomicExt* ext = Ext(atomic);
    RpGeometry* geometry = atomic->geometry;
    GeometryData* data = geometry != nullptr ? Data(geometry) : nullptr;
    if (data != nullptr && ext->values != nullptr) {
        for (RwUInt32 i = 0; i < data->numDMorphTargets; ++i) {
            const RwReal w = ext->values[i];
            const RwReal a = data->currValues[i];
            if (w == a) continue;
            const RpDMorphTarget& target = data->dMorphTargets[i];
            RpGeometryLock(geometry, static_cast<RwUInt16>(target.lockFlags));
            ApplyTarget(geometry, target, a, w);
            RpGeometryUnlock(geometry);
            data->currValues[i] = w;
        }
    }
    RpAtomicCallBackRender render = ext->savedRender != nullptr ? ext->savedRender : RpAtomicDefaultRenderCallBack;
    return render(atomic);
}

RpDMorphAnimation* RpDMorphAnimationCreate(RwUInt32 numTargets) {
    // A single allocation holds the record followed by its targets array, all cleared, so each
    // target starts with no frames.
    const size_t bytes = sizeof(RpDMorphAnimation) + numTargets * sizeof(RpDMorphAnimTarget);
    RpDMorphAnimation* animation = static_cast<RpDMorphAnimation*>(RwMalloc(bytes, kAnimationHint));
    if (animation == nullptr) {
        NoMemory();
        return nullptr;
    }
    std::memset(animation, 0, bytes);
    animation->numDMorphTargets = numTargets;
    animation->targets = reinterpret_cast<RpDMorphAnimTarget*>(animation + 1);
    return animation;
}

RpDMorphAnimation* RpDMorphAnimationCreateFrames(RpDMorphAnimation* animation, RwUInt32 target, RwUInt32 numFrames) {
    // New frames are zero with nextFrame -1, so each ends the chain until it is set. A failed
    // allocation leaves the target empty and returns null; the target index is not checked.
    RpDMorphAnimTarget& entry = animation->targets[target];
    if (entry.frames != nullptr) RwFree(entry.frames);
    entry = {0, nullptr};
    if (numFrames == 0) return animation;
    entry.frames = static_cast<RpDMorphFrame*>(Allocate(numFrames * sizeof(RpDMorphFrame), kDataHint));
    if (entry.frames == nullptr) return nullptr;
    entry.numFrames = numFrames;
    for (RwUInt32 f = 0; f < numFrames; ++f) entry.frames[f] = {0.0f, 0.0f, 0.0f, 0.0f, -1};
    return animation;
}

// Reads a struct chunk of four words (version, an ignored word, the target count, another ignored
// word), then, for each target, a frame count and its frames. Each frame needs a finite positive
// duration, a finite reciprocal, and a nextFrame from -1 to the last frame, which keeps
// RpDMorphAtomicAddTime inside the array. Any failure destroys the partial animation.
RpDMorphAnimation* RpDMorphAnimationStreamRead(RwStream* stream) {
    RwUInt32 length = 0;
    RwUInt32 version = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, &version)) return nullptr;
    RwInt32 head[4];
    if (length < 16 || length > RwStreamGetBytesLeft(stream) || RwStreamReadInt32(stream, head, sizeof(head)) == nullptr) {
        return nullptr;
    }
    if (static_cast<RwUInt32>(head[0]) > rpDMORPHANIMATIONVERSION) {
        RwError error = {rwID_DMORPHPLUGIN, E_RW_BADVERSION};
        RwErrorSet(&error);
        return nullptr;
    }
    RwUInt64 left = length - 16;
    const RwUInt32 numTargets = static_cast<RwUInt32>(head[2]);
    // Each target needs at least its 4-byte frame count, which bounds the allocation by the chunk
    // length.
    if (static_cast<RwUInt64>(numTargets) * 4 > left) return nullptr;
    RpDMorphAnimation* animation = RpDMorphAnimationCreate(numTargets);
    if (animation == nullptr) return nullptr;
    bool ok = true;
    for (RwUInt32 t = 0; ok && t < numTargets; ++t) {
        RwInt32 frames = 0;
        ok = left >= 4 && RwStreamReadInt32(stream, &frames, 4) != nullptr;
        if (!ok) break;
        left -= 4;
        const RwUInt32 count = static_cast<RwUInt32>(frames);
        ok = static_cast<RwUInt64>(count) * sizeof(RpDMorphFrame) <= left &&
             RpDMorphAnimationCreateFrames(animation, t, count) != nullptr;
        for (RwUInt32 f = 0; ok && f < count; ++f) {
            RpDMorphFrame& frame = animation->targets[t].frames[f];
            ok = RwStreamReadInt32(stream, reinterpret_cast<RwInt32*>(&frame), sizeof(frame)) != nullptr &&
                 std::isfinite(frame.duration) && frame.duration > 0.0f && std::isfinite(frame.recipDuration) &&
                 frame.nextFrame >= -1 && frame.nextFrame < static_cast<RwInt32>(count);
        }
        if (ok) left -= static_cast<RwUInt64>(count) * sizeof(RpDMorphFrame);
    }
    if (!ok) {
        RpDMorphAnimationDestroy(animation);
        return nullptr;
    }
    return animation;
}

// Counts the chunk header, the four head words, and for each target a count word plus its frames.
// For example, targets with 3 and 0 frames give header + 16 + (4 + 3 frames) + 4.
RwUInt32 RpDMorphAnimationStreamGetSize(const RpDMorphAnimation* animation) {
    RwUInt32 size = rwCHUNKHEADERSIZE + 16;
    for (RwUInt32 t = 0; t < animation->numDMorphTargets; ++t) {
        size += 4 + animation->targets[t].numFrames * static_cast<RwUInt32>(sizeof(RpDMorphFrame));
    }
    return size;
}

RwBool RpDMorphAnimationStreamWrite(const RpDMorphAnimation* animation, RwStream* stream) {
    const RwInt32 head[4] = {static_cast<RwInt32>(rpDMORPHANIMATIONVERSION), 0,
                             static_cast<RwInt32>(animation->numDMorphTargets), 0};
    // The chunk's length excludes its own header, and words 1 and 3 of the head are written as 0.
    if (!RwStreamWriteChunkHeader(stream, rwID_STRUCT, RpDMorphAnimationStreamGetSize(animation) - rwCHUNKHEADERSIZE,
                                  rwLIBRARYVERSION, rwLIBRARYBUILD) ||
        RwStreamWriteInt32(stream, head, sizeof(head)) == nullptr) {
        return FALSE;
    }
    for (RwUInt32 t = 0; t < animation->numDMorphTargets; ++t) {
        const RpDMorphAnimTarget& target = animation->targets[t];
        const RwInt32 count = static_cast<RwInt32>(target.numFrames);
        if (RwStreamWriteInt32(stream, &count, 4) == nullptr) return FALSE;
        for (RwUInt32 f = 0; f < target.numFrames; ++f) {
            if (RwStreamWriteInt32(stream, reinterpret_cast<const RwInt32*>(&target.frames[f]), sizeof(RpDMorphFrame)) ==
                nullptr) {
                return FALSE;
            }
        }
    }
    return TRUE;
}

// Frees every target's frames, then the block holding the record and its targets. No atomic's
// state may still point at this animation.
RwBool RpDMorphAnimationDestroy(RpDMorphAnimation* animation) {
    for (RwUInt32 t = 0; t < animation->numDMorphTargets; ++t) {
        if (animation->targets[t].frames != nullptr) RwFree(animation->targets[t].frames);
    }
    RwFree(animation);
    return FALSE;
}

// Neither index is checked.
RwUInt32 RpDMorphAnimationGetNumFrames(const RpDMorphAnimation* animation, RwUInt32 target) {
    return animation->targets[target].numFrames;
}

RwReal RpDMorphAnimationFrameGetDuration(const RpDMorphAnimation* animation, RwUInt32 target, RwUInt32 frame) {
    return animation->targets[target].frames[frame].duration;
}
