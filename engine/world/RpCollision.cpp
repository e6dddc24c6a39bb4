/*
 * Holds collision trees for geometries and world sectors and answers intersection queries with
 * them. Trees are stored in plug-in slots that own them. Streams read them in two stored forms,
 * and both are checked by RpCollisionDataValidate before use; streams write the current form only.
 * RpCollisionWorldForAllIntersections walks the world's sector tree and reports each tied atomic
 * whose bounding sphere meets the query. RpCollisionAtomicForAllTriangles tests a line or sphere
 * against an atomic's triangles in local space, either through its tree or triangle by triangle. A
 * per-engine counter and a per-atomic stamp ensure that an atomic tied to several sectors is
 * reported once per query.
 */
#include "engine/world/RpCollision.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwStream.h"
#include "engine/d3d9/RwD3D9Extension.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpWorld.h"

namespace {

// Tree data lives for the event; scratch buffers are freed before the function that made them
// returns.
enum : RwUInt32 {
    kDataHint = rwMEMHINTDUR_EVENT | rwID_COLLTREE,
    kScratchHint = rwMEMHINTDUR_FUNCTION | rwID_COLLISPLUGIN,
};

// WriteData writes the library version as the first word. The old form's first word is its node
// count plus one, so this value tells the two forms apart.
constexpr RwUInt32 kOldFormBelow = 0x36001;
constexpr RwUInt32 kStructBytes = 36;  // flags, inf, sup, entries, nodes
// Capacity of the pending stacks in the sector walks.
constexpr RwInt32 kMaxSectorPending = 64;
// Relative: Tolerance scales it by the larger coordinate on the axis, e.g. coordinates near 1000
// give 0.001.
constexpr RwReal kLineTolerance = 1e-6f;
// Scaled by the determinant in LineTriangle, so it works as a fraction of a barycentric unit.
constexpr RwReal kBarycentricTolerance = 1e-5f;
constexpr RwReal kFrontFacing = 1e-8f;
// A cube of half side 0.57r has corners 0.57·√3 ≈ 0.987r from the centre, so everything inside it
// lies within the sphere.
constexpr RwReal kInnerCube = 0.57f;  // half side of a cube inside the sphere, over the radius

// All stay -1 until RpCollisionPluginAttach; the data getters return null while their offset is
// negative.
RwInt32 s_engineOffset = -1;
RwInt32 s_atomicOffset = -1;
RwInt32 s_sectorOffset = -1;
RwInt32 s_geometryOffset = -1;

template <typename T>
T* Ext(const void* object, RwInt32 offset) {
    return reinterpret_cast<T*>(const_cast<RwUInt8*>(static_cast<const RwUInt8*>(object)) + offset);
}

// The engine's query counter, raised once per world query.
RwUInt32* QueryCounter() { return Ext<RwUInt32>(RwEngineInstance, s_engineOffset); }
RwUInt32* AtomicStamp(const RpAtomic* atomic) { return Ext<RwUInt32>(atomic, s_atomicOffset); }

void CollisionError(RwUInt32 code) {
    RwError error = {rwID_COLLISPLUGIN, code};
    RwErrorSet(&error);
}

// Axes are given as 0, 4 and 8 throughout, and loops over all three step by 4.
RwReal Axis(const RwV3d& v, RwInt32 axis) { return RpPlaneSectorAxis(v, axis); }

// ---- blocks ----

void* EngineOpen(void* instance, RwInt32 offset, RwInt32) {
    s_engineOffset = offset;
    *Ext<RwUInt32>(instance, offset) = 0;
    return instance;
}
void* EngineClose(void* instance, RwInt32, RwInt32) { return instance; }

// A new atomic's stamp of 0 never equals a stamp a query uses until the counter wraps.
void* AtomicConstruct(void* object, RwInt32 offset, RwInt32) {
    *Ext<RwUInt32>(object, offset) = 0;
    return object;
}

// The slot owns its tree, which is freed with the sector or geometry.
void* DataDestruct(void* object, RwInt32 offset, RwInt32) {
    RpCollisionData** slot = Ext<RpCollisionData*>(object, offset);
    if (*slot != nullptr) RpCollisionDataDestroy(*slot);
    *slot = nullptr;
    return object;
}

// ---- stream ----

struct Budget {
    RwStream* stream;
    RwUInt32 left;
    bool Take(RwUInt32 bytes) {
        if (bytes > left) return false;
        left -= bytes;
        return true;
    }
    bool Words(void* out, RwUInt32 bytes) {
        return Take(bytes) && RwStreamReadInt32(stream, static_cast<RwInt32*>(out), bytes) != nullptr;
    }
    bool Bytes(void* out, RwUInt32 bytes) {
        return Take(bytes) && RwStreamRead(stream, out, bytes) == bytes;
    }
};

bool FailRead() {
    RwErrorSetCommon(E_RW_READ);
    return false;
}

// The current form: a tree chunk holding one struct chunk.
RpCollisionData* ReadCurrent(Budget& in, RwInt32 numTriangles) {
    RwChunkHeaderInfo tree;
    RwChunkHeaderInfo body;
    // Each header takes 12 bytes. The tree chunk must fill all that remains and the struct chunk
    // all that follows its header, so the two nest exactly.
    if (!in.Take(12) || RwStreamReadChunkHeaderInfo(in.stream, &tree) == nullptr || tree.type != rwID_COLLTREE ||
        tree.length != in.left || !in.Take(12) || RwStreamReadChunkHeaderInfo(in.stream, &body) == nullptr ||
        body.type != rwID_STRUCT || body.length != in.left) {
        return nullptr;
    }
    // Nine words: flags, inf (three), sup (three), entry count and node count.
    RwUInt32 head[9];
    if (!in.Words(head, sizeof(head))) return nullptr;
    const RwUInt32 flags = head[0];
    const RwUInt32 entries = head[7];
    const RwUInt32 nodes = head[8];
    const bool map = (flags & rpCOLLISIONDATAMAP) != 0;
    // Counts are checked against the chunk before anything is made.
    if (entries > 0xFFFF || nodes > 0xFFFF ||
        static_cast<RwUInt64>(nodes) * sizeof(RpCollTreeNode) + (map ? 2ull * entries : 0) != in.left) {
        return nullptr;
    }
    RpCollisionData* data =
        RpCollisionDataCreate(static_cast<RwUInt16>(nodes), static_cast<RwUInt16>(entries), map ? TRUE : FALSE);
    if (data == nullptr) return nullptr;
    data->flags = flags;
    std::memcpy(&data->box.inf, &head[1], sizeof(RwV3d));  // stored inf first
    std::memcpy(&data->box.sup, &head[4], sizeof(RwV3d));
    bool ok = true;
    for (RwUInt32 n = 0; ok && n < nodes; ++n) {
        // Each node is 16 little-endian bytes. The left reference comes first: axis, kind and a
        // two-byte index, followed by the left value's four bytes. The right reference and value
        // then follow in the same layout.
        RwUInt8 raw[16];
        ok = in.Bytes(raw, sizeof(raw));
        if (!ok) break;
        RpCollTreeNode& node = data->nodes[n];
        node.left = {raw[0], raw[1], static_cast<RwUInt16>(raw[2] | raw[3] << 8)};
        node.right = {raw[8], raw[9], static_cast<RwUInt16>(raw[10] | raw[11] << 8)};
        RwUInt32 values[2] = {static_cast<RwUInt32>(raw[4] | raw[5] << 8 | raw[6] << 16) | static_cast<RwUInt32>(raw[7]) << 24,
                              static_cast<RwUInt32>(raw[12] | raw[13] << 8 | raw[14] << 16) | static_cast<RwUInt32>(raw[15]) << 24};
        // The split values are stored as their bit patterns and copied into the reals unchanged.
        std::memcpy(&node.leftValue, &values[0], 4);
        std::memcpy(&node.rightValue, &values[1], 4);
    }
    for (RwUInt32 e = 0; ok && map && e < entries; ++e) {
        RwUInt8 raw[2];
        ok = in.Bytes(raw, 2);
        data->map[e] = static_cast<RwUInt16>(raw[0] | raw[1] << 8);
    }
    // Validation covers everything the walks depend on, including index ranges, leaf order and
    // node reachability.
    if (!ok || !RpCollisionDataValidate(data, numTriangles)) {
        RpCollisionDataDestroy(data);
        return nullptr;
    }
    return data;
}

// Calls leaf(reference) for every leaf reference depth-first, left before right. False when a
// branch names no node, a node is reached twice, a branch lies deeper than the walks' stacks
// allow, or leaf returns false. seen: numNodes zeroed bytes.
template <typename Leaf>
bool ForLeavesDepthFirst(RpCollTreeNode* nodes, RwUInt32 numNodes, RwUInt8* seen, Leaf leaf) {
    struct Pending {
        RpCollTreeRef* ref;
        RwInt32 depth;  // branch nodes above the reference
    };
    // Depth is capped at rpCOLLTREEMAXPENDING, and each branch popped adds a net one entry. The
    // stack therefore never holds more than the cap plus a few entries, well within twice the cap
    // plus two.
    Pending stack[2 * rpCOLLTREEMAXPENDING + 2];
    // A synthetic branch reference to node 0 starts every walk at the root.
    RpCollTreeRef root = {0, rpCOLLTREEBRANCH, 0};
    RwInt32 top = 0;
    stack[top++] = {&root, 0};
    while (top > 0) {
        const Pending p = stack[--top];
        if (p.ref->kind != rpCOLLTREEBRANCH) {
            if (!leaf(*p.ref)) return false;
            continue;
        }
        const RwUInt32 index = p.ref->index;
        const RwInt32 depth = p.depth + 1;
        // seen rejects cycles and shared nodes. The depth cap matches the pending stacks of
        // LineTree and SphereTree, so no validated tree can overflow them.
        if (index >= numNodes || seen[index] != 0 || depth > rpCOLLTREEMAXPENDING) return false;
        seen[index] = 1;
        // Right is pushed before left so that left pops first, which gives left-before-right leaf
        // order.
        stack[top++] = {&nodes[index].right, depth};
        stack[top++] = {&nodes[index].left, depth};
    }
    return true;
}

// Zeroed scratch of n bytes (at least one).
RwUInt8* Scratch(size_t n) {
    // At least one byte, so a zero-length request still yields a block to free.
    RwUInt8* bytes = static_cast<RwUInt8*>(RwMalloc(n > 0 ? n : 1, kScratchHint));
    if (bytes == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    std::memset(bytes, 0, n > 0 ? n : 1);
    return bytes;
}

// The old form's words become the current record with a map. A leaf of more than 239
// triangles cannot be held: the tree is dropped (*dropped), the sub-chunk read to its end.
RpCollisionData* ReadOld(Budget& in, RwUInt32 first, const RwBBox& box, RwInt32 numTriangles, bool* dropped) {
    RwUInt32 entries = 0;
    // The first word is the node count plus one, so 0 cannot be valid.
    if (first == 0 || !in.Words(&entries, 4)) return nullptr;
    const RwUInt64 nodes = first - 1;
    const RwUInt64 leaves = nodes + 1;
    // 16 bytes per node (or one ignored word when there are none), 4 per leaf and 4 per entry. For
    // example, first 3 gives 2 nodes and 3 leaves; with 10 entries that is 32 + 12 + 40 = 84
    // bytes.
    const RwUInt64 need = (nodes > 0 ? 16 * nodes : 4) + 4 * leaves + 4ull * entries;
    if (nodes > 0xFFFF || entries > 0xFFFF || need != in.left) return nullptr;
    RpCollisionData* data = RpCollisionDataCreate(static_cast<RwUInt16>(nodes), static_cast<RwUInt16>(entries), TRUE);
    if (data == nullptr) return nullptr;
    data->flags = rpCOLLISIONDATAMAP;
    data->box = box;
    bool ok = true;
    RwUInt32 skipped;
    // Without nodes, the stored placeholder word is read and discarded.
    if (nodes == 0) ok = in.Words(&skipped, 4);
    for (RwUInt64 n = 0; ok && n < nodes; ++n) {
        RwUInt32 w[4];
        ok = in.Words(w, sizeof(w));
        if (!ok) break;
        // Word 0: axis in the high half, the left child's type in bits 8–15 and the right's in
        // bits 0–7, with 2 marking a branch. Word 1 holds branch indices, left high and right low.
        const RwUInt32 axis = w[0] >> 16;
        const bool leftBranch = ((w[0] >> 8) & 0xFF) == 2;
        const bool rightBranch = (w[0] & 0xFF) == 2;
        ok = axis == 0 || axis == 4 || axis == 8;
        RpCollTreeNode& node = data->nodes[n];
        node.left = {static_cast<RwUInt8>(axis), leftBranch ? rpCOLLTREEBRANCH : RwUInt8{0},
                     static_cast<RwUInt16>(leftBranch ? w[1] >> 16 : 0)};
        node.right = {static_cast<RwUInt8>(axis), rightBranch ? rpCOLLTREEBRANCH : RwUInt8{0},
                      static_cast<RwUInt16>(rightBranch ? w[1] & 0xFFFF : 0)};
        std::memcpy(&node.leftValue, &w[2], 4);
        std::memcpy(&node.rightValue, &w[3], 4);
    }
    RwUInt32* leafWords = nullptr;
    if (ok) {
        // Leaf words hold the triangle count in the high half and the first entry in the low half.
        // They are handed to the leaves in depth-first order.
        leafWords = reinterpret_cast<RwUInt32*>(Scratch(4 * static_cast<size_t>(leaves)));
        ok = leafWords != nullptr && in.Words(leafWords, static_cast<RwUInt32>(4 * leaves));
    }
    // Map entries are stored as 32-bit words, and each must fit in 16 bits.
    for (RwUInt32 e = 0; ok && e < entries; ++e) {
        RwUInt32 word;
        ok = in.Words(&word, 4) && word <= 0xFFFF;
        data->map[e] = static_cast<RwUInt16>(word);
    }
    if (ok && nodes == 0) {
        // One leaf of every entry.
        ok = (leafWords[0] >> 16) == entries && (leafWords[0] & 0xFFFF) == 0;
        *dropped = ok && entries > rpCOLLTREEMAXLEAF;
    } else if (ok) {
        RwUInt8* seen = Scratch(static_cast<size_t>(nodes));
        RwUInt64 next = 0;
        ok = seen != nullptr && ForLeavesDepthFirst(data->nodes, static_cast<RwUInt32>(nodes), seen, [&](RpCollTreeRef& ref) {
                 if (next >= leaves) return false;
                 const RwUInt32 word = leafWords[next++];
                 if ((word >> 16) > rpCOLLTREEMAXLEAF) *dropped = true;
                 // The count is clamped so the reference stays in range; dropped is set as well,
                 // so the clamped tree is discarded anyway.
                 ref.kind = static_cast<RwUInt8>(std::min<RwUInt32>(word >> 16, rpCOLLTREEMAXLEAF));
                 ref.index = static_cast<RwUInt16>(word & 0xFFFF);
                 return true;
             });
        ok = ok && next == leaves;
        if (seen != nullptr) RwFree(seen);
    }
    if (leafWords != nullptr) RwFree(leafWords);
    // A dropped tree is not validated, since it is destroyed by the caller.
    if (!ok || (!*dropped && !RpCollisionDataValidate(data, numTriangles))) {
        RpCollisionDataDestroy(data);
        return nullptr;
    }
    return data;
}

// A sector's or geometry's stored tree. The old form takes its box from the object.
bool ReadData(RwStream* stream, RwInt32 length, RpCollisionData** slot, const RwBBox& oldBox, RwInt32 numTriangles) {
    // Bounded by the sub-chunk and by what the stream really holds, whatever the headers say.
    const RwUInt64 held = std::min<RwUInt64>(length > 0 ? static_cast<RwUInt64>(length) : 0, RwStreamGetBytesLeft(stream));
    // Fits 32 bits, since held is at most length, an RwInt32.
    Budget in = {stream, static_cast<RwUInt32>(held)};
    RwUInt32 first = 0;
    if (!in.Words(&first, 4)) return FailRead();
    bool dropped = false;
    RpCollisionData* data = first >= kOldFormBelow ? ReadCurrent(in, numTriangles)
                                                   : ReadOld(in, first, oldBox, numTriangles, &dropped);
    if (data == nullptr) return FailRead();
    // The previous tree is replaced only after a successful read; a failed read leaves the slot
    // unchanged.
    if (*slot != nullptr) RpCollisionDataDestroy(*slot);
    *slot = nullptr;
    // A dropped tree empties the slot and records an error, yet the read succeeds so the stream
    // can carry on.
    if (dropped) {
        RpCollisionDataDestroy(data);
        CollisionError(E_RP_COLLISIONTREELEAF);
        return true;
    }
    *slot = data;
    return true;
}

// Version word (4), two chunk headers (24), nine head words (36), 16 per node and 2 per mapped
// entry: 16 + 16·(n + 3) equals 64 + 16n. For example, 2 nodes and 5 mapped entries give 106
// bytes.
RwUInt32 DataSize(const RpCollisionData* data) {
    const bool map = (data->flags & rpCOLLISIONDATAMAP) != 0;
    return 16 + 16 * (static_cast<RwUInt32>(data->numNodes) + 3) + (map ? 2u * data->numEntries : 0);
}

bool WriteData(RwStream* stream, const RpCollisionData* data) {
    const bool map = (data->flags & rpCOLLISIONDATAMAP) != 0;
    // The tree chunk's length excludes the version word and its own header; the struct's length
    // also excludes the struct header.
    const RwUInt32 chunk = DataSize(data) - 16;
    const RwInt32 version = static_cast<RwInt32>(rwLIBRARYVERSION);
    RwUInt32 head[9];
    head[0] = data->flags;
    std::memcpy(&head[1], &data->box.inf, sizeof(RwV3d));  // stored inf first
    std::memcpy(&head[4], &data->box.sup, sizeof(RwV3d));
    head[7] = data->numEntries;
    head[8] = data->numNodes;
    if (RwStreamWriteInt32(stream, &version, 4) == nullptr ||
        !RwStreamWriteChunkHeader(stream, rwID_COLLTREE, chunk, rwLIBRARYVERSION, rwLIBRARYBUILD) ||
        !RwStreamWriteChunkHeader(stream, rwID_STRUCT, chunk - 12, rwLIBRARYVERSION, rwLIBRARYBUILD) ||
        RwStreamWriteInt32(stream, reinterpret_cast<const RwInt32*>(head), sizeof(head)) == nullptr) {
        return false;
    }
    for (RwUInt32 n = 0; n < data->numNodes; ++n) {
        const RpCollTreeNode& node = data->nodes[n];
        RwUInt32 left;
        RwUInt32 right;
        std::memcpy(&left, &node.leftValue, 4);
        std::memcpy(&right, &node.rightValue, 4);
        const RwUInt8 raw[16] = {node.left.axis, node.left.kind, static_cast<RwUInt8>(node.left.index),
                                 static_cast<RwUInt8>(node.left.index >> 8), static_cast<RwUInt8>(left),
                                 static_cast<RwUInt8>(left >> 8), static_cast<RwUInt8>(left >> 16),
                                 static_cast<RwUInt8>(left >> 24), node.right.axis, node.right.kind,
                                 static_cast<RwUInt8>(node.right.index), static_cast<RwUInt8>(node.right.index >> 8),
                                 static_cast<RwUInt8>(right), static_cast<RwUInt8>(right >> 8),
                                 static_cast<RwUInt8>(right >> 16), static_cast<RwUInt8>(right >> 24)};
        if (RwStreamWrite(stream, raw, sizeof(raw)) == nullptr) return false;
    }
    for (RwUInt32 e = 0; map && e < data->numEntries; ++e) {
        const RwUInt8 raw[2] = {static_cast<RwUInt8>(data->map[e]), static_cast<RwUInt8>(data->map[e] >> 8)};
        if (RwStreamWrite(stream, raw, 2) == nullptr) return false;
    }
    return true;
}

// The axis-aligned cube enclosing the sphere.
RwBBox SphereBox(const RwSphere& sphere) {
    const RwV3d r = {sphere.radius, sphere.radius, sphere.radius};
    RwBBox box;
    RwV3dAdd(&box.sup, &sphere.center, &r);
    RwV3dSub(&box.inf, &sphere.center, &r);
    return box;
}

RwStream* GeometryRead(RwStream* stream, RwInt32 length, void* object, RwInt32 offset, RwInt32) {
    RpGeometry* geometry = static_cast<RpGeometry*>(object);
    RwBBox box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    // Old-form geometry trees take their box from the first morph target's sphere, or a zero box
    // when there are no targets.
    if (geometry->numMorphTargets > 0) box = SphereBox(geometry->morphTarget[0].boundingSphere);
    return ReadData(stream, length, Ext<RpCollisionData*>(object, offset), box, geometry->numTriangles) ? stream
                                                                                                         : nullptr;
}
RwStream* SectorRead(RwStream* stream, RwInt32 length, void* object, RwInt32 offset, RwInt32) {
    RpWorldSector* sector = static_cast<RpWorldSector*>(object);
    return ReadData(stream, length, Ext<RpCollisionData*>(object, offset), sector->tightBoundingBox,
                    sector->numPolygons)
               ? stream
               : nullptr;
}
RwStream* DataWrite(RwStream* stream, RwInt32, const void* object, RwInt32 offset, RwInt32) {
    const RpCollisionData* data = *Ext<RpCollisionData*>(object, offset);
    return data != nullptr && WriteData(stream, data) ? stream : nullptr;
}
// Objects without a tree report 0 bytes.
RwInt32 DataStreamSize(const void* object, RwInt32 offset, RwInt32) {
    const RpCollisionData* data = *Ext<RpCollisionData*>(object, offset);
    return data != nullptr ? static_cast<RwInt32>(DataSize(data)) : 0;
}

// ---- geometry of the tests ----

RwReal SquaredDistanceToBox(const RwV3d& p, const RwBBox& box) {
    RwReal sum = 0.0f;
    const RwReal c[3] = {p.x, p.y, p.z};
    const RwReal lo[3] = {box.inf.x, box.inf.y, box.inf.z};
    const RwReal hi[3] = {box.sup.x, box.sup.y, box.sup.z};
    for (int a = 0; a < 3; ++a) {
        const RwReal d = c[a] < lo[a] ? lo[a] - c[a] : (c[a] > hi[a] ? c[a] - hi[a] : 0.0f);
        sum += d * d;
    }
    return sum;
}

// Grows with coordinate size so that float rounding on large coordinates does not lose hits at
// split planes.
RwReal Tolerance(const RwV3d& start, const RwV3d& end, RwInt32 axis) {
    return kLineTolerance * std::max(std::fabs(Axis(start, axis)), std::fabs(Axis(end, axis)));
}

// Restricts [t0, t1] to where start[a] + d[a] t lies on the kept side of limit (at most it
// when below, else at least it); false when nothing is left.
bool ClipToLimit(RwReal start, RwReal d, RwReal limit, bool below, RwReal& t0, RwReal& t1) {
    // A segment parallel to the axis keeps its whole range or loses it all.
    if (d == 0.0f) return below ? start <= limit : start >= limit;
    const RwReal t = (limit - start) / d;
    // Example: start 0, d 10, limit 4 and below give t = 0.4; moving up toward the limit, t1 drops
    // to 0.4.
    if ((d > 0.0f) == below) {
        t1 = std::min(t1, t);
    } else {
        t0 = std::max(t0, t);
    }
    return t0 <= t1;
}

// The segment's line test of a world sphere: the parameter of the centre's projection.
bool LineMeetsSphere(const RwLine& line, const RwSphere& sphere, RwReal* distance) {
    RwV3d d;
    RwV3d v;
    RwV3dSub(&d, &line.end, &line.start);
    RwV3dSub(&v, &sphere.center, &line.start);
    const RwReal dd = RwV3dDotProduct(&d, &d);
    const RwReal vd = RwV3dDotProduct(&v, &d);
    const RwReal vv = RwV3dDotProduct(&v, &v);
    const RwReal r2 = sphere.radius * sphere.radius;
    if (dd <= 0.0f) {  // a segment of no length is its start point
        *distance = 0.0f;
        return vv <= r2;
    }
    // The line's perpendicular distance to the centre exceeds the radius.
    if (vv - vd * vd / dd > r2) return false;
    // The centre lies behind the start, and the start is outside the sphere.
    if (vd < 0.0f && vv > r2) return false;
    if (vd > dd) {
        RwV3d w;
        RwV3dSub(&w, &sphere.center, &line.end);
        if (RwV3dDotProduct(&w, &w) > r2) return false;
    }
    *distance = vd / dd;
    return true;
}

// ---- triangles of an atomic ----

struct TriangleSource {
    // Each triangle names three vertex indices into start and end.
    const RpTriangle* triangles;
    RwInt32 numTriangles;
    const RwV3d* start;  // morph target vertices
    const RwV3d* end;    // null: no interpolation
    // The fraction from start to end, used only when end is set.
    RwReal factor;
};

struct TriangleVisit {
    RpIntersection* intersection;  // the caller's, handed to the callback
    RpIntersectionCallBackGeometryTriangle callback;
    void* data;
    // Set when the callback returns null; the walks then end without error.
    bool stopped;
};

// The three corners of triangle t, interpolated when the source asks for it.
void Corners(const TriangleSource& src, RwInt32 t, RwV3d out[3], RwV3d* pointers[3]) {
    for (int k = 0; k < 3; ++k) {
        const RwUInt16 v = src.triangles[t].vertIndex[k];
        if (src.end == nullptr) {
            out[k] = src.start[v];
            // Without interpolation the pointers name the geometry's own vertices; with it they
            // name out, so they are valid only while the caller's array lives.
            pointers[k] = const_cast<RwV3d*>(&src.start[v]);
        } else {
            RwV3d delta;
            RwV3dSub(&delta, &src.end[v], &src.start[v]);
            RwV3dAdd(&out[k], &src.start[v], RwV3dScale(&delta, &delta, src.factor));
            pointers[k] = &out[k];
        }
    }
}

// The normal follows the corner order, (c1 − c0) × (c2 − c0). It is false for a degenerate
// triangle, leaving normal unnormalised.
bool UnitNormal(const RwV3d c[3], RwV3d* normal) {
    RwV3d e1;
    RwV3d e2;
    RwV3dSub(&e1, &c[1], &c[0]);
    RwV3dSub(&e2, &c[2], &c[0]);
    RwV3dCrossProduct(normal, &e1, &e2);
    const RwReal length = RwV3dLength(normal);
    if (length <= 0.0f) return false;
    RwV3dScale(normal, normal, 1.0f / length);
    return true;
}

bool Report(TriangleVisit& visit, RwInt32 index, RwV3d c[3], RwV3d* pointers[3], const RwV3d& normal,
            RwReal distance) {
    RpCollisionTriangle triangle;
    triangle.normal = normal;
    triangle.point = c[0];
    triangle.index = index;
    for (int k = 0; k < 3; ++k) triangle.vertices[k] = pointers[k];
    // The triangle record is built on the stack and lives only during the callback.
    if (visit.callback(visit.intersection, &triangle, distance, visit.data) == nullptr) visit.stopped = true;
    return !visit.stopped;
}

bool LineTriangle(const TriangleSource& src, RwInt32 t, const RwLine& line, TriangleVisit& visit) {
    RwV3d c[3];
    RwV3d* pointers[3];
    Corners(src, t, c, pointers);
    RwV3d d;
    RwV3d e1;
    RwV3d e2;
    RwV3d s;
    RwV3d n;
    RwV3dSub(&d, &line.end, &line.start);
    RwV3dSub(&e1, &c[1], &c[0]);
    RwV3dSub(&e2, &c[2], &c[0]);
    RwV3dSub(&s, &line.start, &c[0]);
    RwV3dCrossProduct(&n, &e1, &e2);
    // det is positive only when the segment runs against the winding normal, so only front faces
    // are hit. All later tests compare unscaled numerators with det, so no division happens before
    // a hit.
    const RwReal det = -RwV3dDotProduct(&d, &n);
    if (det <= kFrontFacing) return true;  // from behind, or along the plane
    RwV3d minusD;
    RwV3d cross;
    RwV3dNegate(&minusD, &d);
    const RwReal u = RwV3dDotProduct(&s, RwV3dCrossProduct(&cross, &e2, &minusD));
    const RwReal v = RwV3dDotProduct(&e1, RwV3dCrossProduct(&cross, &s, &minusD));
    const RwReal tNum = RwV3dDotProduct(&s, &n);
    const RwReal low = -kBarycentricTolerance * det;
    const RwReal high = det * (1.0f + kBarycentricTolerance);
    auto inside = [&](RwReal x) { return x >= low && x <= high; };
    // u, v and u + v within [0, det] place the hit inside the triangle, and tNum within [0, det]
    // places it on the segment; each bound is loosened by the tolerance.
    if (!inside(u) || !inside(v) || !inside(u + v) || !inside(tNum)) return true;
    RwV3d normal;
    if (!UnitNormal(c, &normal)) return true;
    // The distance is the hit's parameter along the segment, about 0 to 1.
    return Report(visit, t, c, pointers, normal, tNum / det);
}

bool SphereTriangle(const TriangleSource& src, RwInt32 t, const RwSphere& sphere, TriangleVisit& visit) {
    RwV3d c[3];
    RwV3d* pointers[3];
    Corners(src, t, c, pointers);
    RwV3d normal;
    RwReal distance = 0.0f;
    if (!RwSphereTriangleTest(&sphere, &c[0], &c[1], &c[2], &normal, &distance)) return true;
    // The distance reported is the signed plane distance divided by the radius.
    return Report(visit, t, c, pointers, normal, sphere.radius > 0.0f ? distance / sphere.radius : 0.0f);
}

// A triangle wholly inside the sphere, reported without the test.
bool InsideTriangle(const TriangleSource& src, RwInt32 t, const RwSphere& sphere, TriangleVisit& visit) {
    RwV3d c[3];
    RwV3d* pointers[3];
    Corners(src, t, c, pointers);
    RwV3d normal = {0.0f, 0.0f, 0.0f};
    // A degenerate triangle is still reported, with a zero normal.
    UnitNormal(c, &normal);
    RwV3d offset;
    RwV3dSub(&offset, &sphere.center, &c[0]);
    const RwReal distance = sphere.radius > 0.0f ? RwV3dDotProduct(&offset, &normal) / sphere.radius : 0.0f;
    return Report(visit, t, c, pointers, normal, distance);
}

RwInt32 Entry(const RpCollisionData* data, RwUInt32 e) {
    // Without a map, entries are triangle indices.
    return data->map != nullptr ? data->map[e] : static_cast<RwInt32>(e);
}

// The entries [first, first + count) of the subtree of a reference.
void SubtreeRun(const RpCollisionData* data, RpCollTreeRef ref, RwUInt32* first, RwUInt32* count) {
    RpCollTreeRef low = ref;
    RpCollTreeRef high = ref;
    // guard bounds each descent to numNodes + 1 steps.
    for (RwUInt32 guard = 0; low.kind == rpCOLLTREEBRANCH && guard <= data->numNodes; ++guard) {
        low = data->nodes[low.index].left;
    }
    for (RwUInt32 guard = 0; high.kind == rpCOLLTREEBRANCH && guard <= data->numNodes; ++guard) {
        high = data->nodes[high.index].right;
    }
    *first = low.index;
    *count = static_cast<RwUInt32>(high.index) + high.kind - low.index;
}

// The line walk down the tree: each pending child with its parameter range.
bool LineTree(const RpCollisionData* data, const TriangleSource& src, const RwLine& line, TriangleVisit& visit) {
    RwReal t0 = 0.0f;
    RwReal t1 = 1.0f;
    RwV3d d;
    RwV3dSub(&d, &line.end, &line.start);
    // The segment is clipped to the tree's box, widened by the tolerance. A miss ends the walk
    // successfully.
    for (RwInt32 a = 0; a <= 8; a += 4) {
        const RwReal tol = Tolerance(line.start, line.end, a);
        const RwReal s = Axis(line.start, a);
        const RwReal da = Axis(d, a);
        if (!ClipToLimit(s, da, Axis(data->box.sup, a) + tol, true, t0, t1) ||
            !ClipToLimit(s, da, Axis(data->box.inf, a) - tol, false, t0, t1)) {
            return true;  // misses the box
        }
    }
    auto leaf = [&](RwUInt32 first, RwUInt32 count) {
        for (RwUInt32 e = first; e < first + count; ++e) {
            if (!LineTriangle(src, Entry(data, e), line, visit)) return false;
        }
        return true;
    };
    // A tree without nodes is one run of every entry.
    if (data->numNodes == 0) return leaf(0, data->numEntries);
    struct Pending {
        RpCollTreeRef ref;
        RwReal t0;
        RwReal t1;
    };
    Pending stack[rpCOLLTREEMAXPENDING];
    RwInt32 top = 0;
    Pending at = {{0, rpCOLLTREEBRANCH, 0}, t0, t1};
    for (;;) {
        bool haveNext = false;
        if (at.ref.kind != rpCOLLTREEBRANCH) {
            if (!leaf(at.ref.index, at.ref.kind)) return false;
        } else {
            const RpCollTreeNode& node = data->nodes[at.ref.index];
            const RwInt32 a = node.left.axis;
            const RwReal tol = Tolerance(line.start, line.end, a);
            const RwReal s = Axis(line.start, a);
            const RwReal da = Axis(d, a);
            // The left child holds coordinates up to leftValue and the right child from
            // rightValue; the two ranges may overlap.
            const RwReal leftLimit = node.leftValue + tol;
            const RwReal rightLimit = node.rightValue - tol;
            const RwReal p0 = s + da * at.t0;
            const RwReal p1 = s + da * at.t1;
            // The direction decides which end of the current range reaches each side.
            const bool down = da <= 0.0f;
            const bool right = down ? p0 >= rightLimit : p1 >= rightLimit;
            const bool left = down ? p1 <= leftLimit : p0 <= leftLimit;
            Pending l = {node.left, at.t0, at.t1};
            Pending r = {node.right, at.t0, at.t1};
            // When both children are reached, each gets its clipped range. The one the segment
            // enters first is walked now and the other is pushed.
            if (left && right) {
                ClipToLimit(s, da, leftLimit, true, l.t0, l.t1);
                ClipToLimit(s, da, rightLimit, false, r.t0, r.t1);
                const Pending& firstMet = down ? r : l;
                const Pending& later = down ? l : r;
                if (top >= rpCOLLTREEMAXPENDING) {
                    // Failure sets an error with stopped still false, which the caller turns into
                    // a null return.
                    RwErrorSetCommon(E_RW_BADPARAM);  // a tree deeper than the reader lets in
                    return false;
                }
                stack[top++] = later;
                at = firstMet;
                haveNext = true;
            } else if (left || right) {
                at = left ? l : r;
                haveNext = true;
            }
        }
        if (!haveNext) {
            if (top == 0) return true;
            at = stack[--top];
        }
    }
}

bool SphereTree(const RpCollisionData* data, const TriangleSource& src, const RwSphere& sphere, TriangleVisit& visit) {
    const RwReal r = sphere.radius;
    // Exact sphere-box test; a miss ends the walk successfully.
    if (SquaredDistanceToBox(sphere.center, data->box) > r * r) return true;
    const RwBBox box = SphereBox(sphere);
    for (RwInt32 a = 0; a <= 8; a += 4) {
        if (Axis(box.sup, a) < Axis(data->box.inf, a) || Axis(box.inf, a) > Axis(data->box.sup, a)) return true;
    }
    const RwSphere innerSphere = {sphere.center, kInnerCube * r};
    const RwBBox inner = SphereBox(innerSphere);
    RwUInt32 flags = 0;
    // Two bits per axis, at bit a/2: the low bit is set when the tree box extends below the inner
    // cube, the high bit when it extends above. Zero flags mean the box lies inside the cube, and
    // so inside the sphere.
    for (RwInt32 a = 0, bit = 1; a <= 8; a += 4, bit <<= 2) {
        if (Axis(data->box.inf, a) < Axis(inner.inf, a)) flags |= static_cast<RwUInt32>(bit);
        if (Axis(data->box.sup, a) > Axis(inner.sup, a)) flags |= static_cast<RwUInt32>(bit) << 1;
    }
    auto run = [&](RwUInt32 first, RwUInt32 count, bool wholly) {
        for (RwUInt32 e = first; e < first + count; ++e) {
            const RwInt32 t = Entry(data, e);
            if (!(wholly ? InsideTriangle(src, t, sphere, visit) : SphereTriangle(src, t, sphere, visit))) return false;
        }
        return true;
    };
    // A tree without nodes is tested as one run, reported untested when wholly inside.
    if (data->numNodes == 0) return run(0, data->numEntries, flags == 0);
    struct Pending {
        RpCollTreeRef ref;
        RwUInt32 flags;
    };
    Pending stack[rpCOLLTREEMAXPENDING];
    RwInt32 top = 0;
    Pending at = {{0, rpCOLLTREEBRANCH, 0}, flags};
    for (;;) {
        bool haveNext = false;
        // The whole subtree is inside the sphere, so its entries are reported without tests.
        if (at.flags == 0) {
            RwUInt32 first = 0;
            RwUInt32 count = 0;
            SubtreeRun(data, at.ref, &first, &count);
            if (!run(first, count, true)) return false;
        } else if (at.ref.kind != rpCOLLTREEBRANCH) {
            if (!run(at.ref.index, at.ref.kind, false)) return false;
        } else {
            const RpCollTreeNode& node = data->nodes[at.ref.index];
            const RwInt32 a = node.left.axis;
            const RwUInt32 minBit = 1u << (a / 2);
            const RwUInt32 maxBit = minBit << 1;
            // The right child starts at rightValue, and is visited when that is within the
            // sphere's box.
            if (node.rightValue <= Axis(box.sup, a)) {
                Pending r = {node.right, at.flags};
                // The right child begins at rightValue, so if that is not below the inner cube the
                // child no longer reaches past its low side.
                if (Axis(inner.inf, a) <= node.rightValue) r.flags &= ~minBit;
                if (Axis(box.inf, a) <= node.leftValue) {
                    Pending l = {node.left, at.flags};
                    // The left child ends at leftValue, so if that is not above the inner cube its
                    // high side bit is cleared.
                    if (node.leftValue <= Axis(inner.sup, a)) l.flags &= ~maxBit;
                    if (top >= rpCOLLTREEMAXPENDING) {
                        RwErrorSetCommon(E_RW_BADPARAM);
                        return false;
                    }
                    // Both children are met: right waits on the stack while left is walked.
                    stack[top++] = r;
                    at = l;
                } else {
                    at = r;
                }
            } else {
                // When the right child is out of reach, only the left is walked.
                at = {node.left, at.flags};
            }
            haveNext = true;
        }
        if (!haveNext) {
            if (top == 0) return true;
            at = stack[--top];
        }
    }
}

// ---- world walks ----

template <typename Visit>
bool ForSectorsOnLine(RpWorld* world, const RwLine& line, Visit visit) {
    struct Pending {
        RpSector* node;
        RwReal t0;
        RwReal t1;
    };
    Pending stack[kMaxSectorPending];
    RwInt32 top = 0;
    RwV3d d;
    RwV3dSub(&d, &line.end, &line.start);
    Pending at = {world->rootSector, 0.0f, 1.0f};
    while (at.node != nullptr) {
        bool haveNext = false;
        // A negative type marks a world sector, the tree's leaf.
        if (at.node->type < 0) {
            if (!visit(reinterpret_cast<RpWorldSector*>(at.node))) return false;
        } else {
            const RpPlaneSector* plane = reinterpret_cast<const RpPlaneSector*>(at.node);
            const RwInt32 a = plane->type;
            const RwReal tol = Tolerance(line.start, line.end, a);
            const RwReal s = Axis(line.start, a);
            const RwReal da = Axis(d, a);
            Pending l = {plane->leftSubTree, at.t0, at.t1};
            Pending r = {plane->rightSubTree, at.t0, at.t1};
            // Each side's range is clipped by its own plane, widened by the tolerance.
            const bool left = ClipToLimit(s, da, plane->leftValue + tol, true, l.t0, l.t1);
            const bool right = ClipToLimit(s, da, plane->rightValue - tol, false, r.t0, r.t1);
            // The child on the side where the current range starts is walked first.
            const bool leftFirst = s + da * at.t0 <= plane->leftValue + tol;  // the side the range starts on
            if (left && right) {
                // The other child waits on the stack when there is room.
                if (top < kMaxSectorPending) stack[top++] = leftFirst ? r : l;
                at = leftFirst ? l : r;
                haveNext = true;
            } else if (left || right) {
                at = left ? l : r;
                haveNext = true;
            }
        }
        if (!haveNext) at = top > 0 ? stack[--top] : Pending{nullptr, 0.0f, 0.0f};
    }
    return true;
}

template <typename Visit>
bool ForSectorsInBox(RpWorld* world, const RwBBox& box, Visit visit) {
    RpSector* stack[kMaxSectorPending];
    RwInt32 top = 0;
    RpSector* node = world->rootSector;
    while (node != nullptr) {
        if (node->type < 0) {
            if (!visit(reinterpret_cast<RpWorldSector*>(node))) return false;
            node = top > 0 ? stack[--top] : nullptr;
            continue;
        }
        const RpPlaneSector* plane = reinterpret_cast<const RpPlaneSector*>(node);
        // A box wholly below rightValue reaches only the left side.
        if (Axis(box.sup, plane->type) < plane->rightValue) {
            node = plane->leftSubTree;
        } else {
            // Otherwise the right side is walked, and the left is queued when the box also reaches
            // down to leftValue.
            if (Axis(box.inf, plane->type) <= plane->leftValue && top < kMaxSectorPending) {
                stack[top++] = plane->leftSubTree;
            }
            node = plane->rightSubTree;
        }
    }
    return true;
}

// Each tied atomic of the sector that takes part and was not met before in this query.
template <typename Test>
bool ForCandidates(RpWorldSector* sector, RwUInt32 stamp, const RpAtomic* except, Test test) {
    RwLLLink* end = &sector->collAtomicsInWorldSector;
    for (RwLLLink* link = end->next; link != end;) {
        RwLLLink* next = link->next;  // the callback may move the atomic
        RpAtomic* atomic = RpTieFromSectorLink(link)->apAtom;
        link = next;
        // Skips the excluded atomic, atomics without the collision test flag, and atomics already
        // met in this query.
        if (atomic == except || (RpAtomicGetFlags(atomic) & rpATOMICCOLLISIONTEST) == 0 ||
            *AtomicStamp(atomic) == stamp) {
            continue;
        }
        *AtomicStamp(atomic) = stamp;
        if (!test(atomic)) return false;
    }
    return true;
}

}  // namespace

// ---- attach and data ----

RwBool RpCollisionPluginAttach(void) {
    // Attached once per engine: a second call finds the last registration and changes nothing.
    if (RpGeometryGetPluginOffset(rwID_COLLISPLUGIN) >= 0) return TRUE;
    // Sector and geometry blocks each hold one tree pointer.
    const RwInt32 pointer = static_cast<RwInt32>(sizeof(RpCollisionData*));
    // The engine block holds the query counter and the atomic block holds its stamp.
    s_engineOffset = RwEngineRegisterPlugin(static_cast<RwInt32>(sizeof(RwUInt32)), rwID_COLLISPLUGIN, EngineOpen,
                                            EngineClose);
    if (s_engineOffset < 0) return FALSE;
    s_atomicOffset = RpAtomicRegisterPlugin(static_cast<RwInt32>(sizeof(RwUInt32)), rwID_COLLISPLUGIN,
                                            AtomicConstruct, nullptr, nullptr);
    if (s_atomicOffset < 0) return FALSE;
    // The zero constructor leaves the slot null, which means no tree.
    s_sectorOffset = RpWorldSectorRegisterPlugin(pointer, rwID_COLLISPLUGIN, RwD3D9ZeroExtensionConstructor,
                                                 DataDestruct, nullptr);
    if (s_sectorOffset < 0 ||
        RpWorldSectorRegisterPluginStream(rwID_COLLISPLUGIN, SectorRead, DataWrite, DataStreamSize) < 0) {
        return FALSE;
    }
    s_geometryOffset = RpGeometryRegisterPlugin(pointer, rwID_COLLISPLUGIN, RwD3D9ZeroExtensionConstructor,
                                                DataDestruct, nullptr);
    if (s_geometryOffset < 0 ||
        RpGeometryRegisterPluginStream(rwID_COLLISPLUGIN, GeometryRead, DataWrite, DataStreamSize) < 0) {
        return FALSE;
    }
    return TRUE;
}

// Null before attach or when the geometry has no tree.
RpCollisionData* RpCollisionGeometryGetData(const RpGeometry* geometry) {
    return s_geometryOffset >= 0 ? *Ext<RpCollisionData*>(geometry, s_geometryOffset) : nullptr;
}
RpCollisionData* RpCollisionWorldSectorGetData(const RpWorldSector* sector) {
    return s_sectorOffset >= 0 ? *Ext<RpCollisionData*>(sector, s_sectorOffset) : nullptr;
}

RwBool RpCollisionGeometrySetData(RpGeometry* geometry, RpCollisionData* data) {
    if (s_geometryOffset < 0) return FALSE;
    RpCollisionData** slot = Ext<RpCollisionData*>(geometry, s_geometryOffset);
    // The slot takes ownership: the tree it held is destroyed unless it is the same one.
    if (*slot != nullptr && *slot != data) RpCollisionDataDestroy(*slot);
    *slot = data;
    return TRUE;
}
RwBool RpCollisionWorldSectorSetData(RpWorldSector* sector, RpCollisionData* data) {
    if (s_sectorOffset < 0) return FALSE;
    RpCollisionData** slot = Ext<RpCollisionData*>(sector, s_sectorOffset);
    if (*slot != nullptr && *slot != data) RpCollisionDataDestroy(*slot);
    *slot = data;
    return TRUE;
}

RpCollisionData* RpCollisionDataCreate(RwUInt16 numNodes, RwUInt16 numEntries, RwBool map) {
    // One block holds the header, nodes and map, so RpCollisionDataDestroy frees all with one
    // call. Nodes start on a 16-byte boundary and the map on an even address.
    const size_t nodeBytes = numNodes > 0 ? alignof(RpCollTreeNode) - 1 + sizeof(RpCollTreeNode) * numNodes : 0;
    const size_t mapBytes = map ? sizeof(RwUInt16) * numEntries + 1 : 0;
    const size_t bytes = sizeof(RpCollisionData) + nodeBytes + mapBytes;
    RwUInt8* block = static_cast<RwUInt8*>(RwMalloc(bytes, kDataHint));
    if (block == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    // Zeroed, so every node and map entry starts at 0.
    std::memset(block, 0, bytes);
    RpCollisionData* data = reinterpret_cast<RpCollisionData*>(block);
    data->flags = map ? static_cast<RwUInt32>(rpCOLLISIONDATAMAP) : 0u;
    data->numEntries = numEntries;
    data->numNodes = numNodes;
    uintptr_t place = reinterpret_cast<uintptr_t>(block + sizeof(RpCollisionData));
    if (numNodes > 0) {
        place = (place + 15) & ~static_cast<uintptr_t>(15);
        data->nodes = reinterpret_cast<RpCollTreeNode*>(place);
        place += sizeof(RpCollTreeNode) * numNodes;
    }
    if (map) data->map = reinterpret_cast<RwUInt16*>((place + 1) & ~static_cast<uintptr_t>(1));
    return data;
}

void RpCollisionDataDestroy(RpCollisionData* data) {
    // Null is accepted.
    if (data != nullptr) RwFree(data);
}

RwBool RpCollisionDataValidate(const RpCollisionData* data, RwInt32 numTriangles) {
    const RwUInt32 triangles = numTriangles > 0 ? static_cast<RwUInt32>(numTriangles) : 0;
    const bool map = (data->flags & rpCOLLISIONDATAMAP) != 0;
    // The map flag and the map pointer must agree.
    if (map != (data->map != nullptr)) return FALSE;
    // Each map entry must name one of the triangles.
    for (RwUInt32 e = 0; map && e < data->numEntries; ++e) {
        if (data->map[e] >= triangles) return FALSE;
    }
    // Leaf runs index the map when there is one, and triangles directly when there is not.
    const RwUInt32 limit = map ? data->numEntries : triangles;
    if (data->numNodes == 0) return data->numEntries <= limit ? TRUE : FALSE;
    for (RwUInt32 n = 0; n < data->numNodes; ++n) {
        const RpCollTreeNode& node = data->nodes[n];
        const RwUInt8 axis = node.left.axis;
        // Each node must split on one of the three axes, the same for both children.
        if ((axis != 0 && axis != 4 && axis != 8) || node.right.axis != axis) return FALSE;
    }
    RwUInt8* seen = Scratch(data->numNodes);
    if (seen == nullptr) return FALSE;
    RwUInt32 next = 0;
    bool firstLeaf = true;
    // Leaves in depth-first order must form consecutive runs, each starting where the last ended.
    // For example, with limit 10, {0, 5}, {5, 3}, {8, 2} passes and {0, 5}, {6, 3} fails.
    bool ok = ForLeavesDepthFirst(data->nodes, data->numNodes, seen, [&](RpCollTreeRef& ref) {
        if (ref.kind > rpCOLLTREEMAXLEAF || (!firstLeaf && ref.index != next)) return false;
        firstLeaf = false;
        next = static_cast<RwUInt32>(ref.index) + ref.kind;
        return next <= limit;
    });
    for (RwUInt32 n = 0; ok && n < data->numNodes; ++n) ok = seen[n] != 0;  // every node in the tree
    RwFree(seen);
    return ok ? TRUE : FALSE;
}

// ---- queries ----

RwBool RwSphereTriangleTest(const RwSphere* sphere, const RwV3d* v0, const RwV3d* v1, const RwV3d* v2,
                            RwV3d* normal, RwReal* distance) {
    // On TRUE, normal is the unit winding normal and distance is the centre's signed distance from
    // the plane.
    const RwV3d& c = sphere->center;
    const RwReal r = sphere->radius;
    for (RwInt32 a = 0; a <= 8; a += 4) {
        const RwReal p = Axis(c, a);
        const RwReal x0 = Axis(*v0, a);
        const RwReal x1 = Axis(*v1, a);
        const RwReal x2 = Axis(*v2, a);
        // All three corners beyond the same face of the sphere's box on one axis: a miss.
        if ((x0 > p + r && x1 > p + r && x2 > p + r) || (x0 < p - r && x1 < p - r && x2 < p - r)) return FALSE;
    }
    const RwV3d corners[3] = {*v0, *v1, *v2};
    if (!UnitNormal(corners, normal)) return FALSE;
    RwV3d offset;
    RwV3dSub(&offset, &c, v0);
    *distance = RwV3dDotProduct(&offset, normal);
    // The plane is farther from the centre than the radius.
    if (std::fabs(*distance) > r) return FALSE;
    const RwReal r2 = r * r;
    for (const RwV3d& v : corners) {
        RwV3d w;
        RwV3dSub(&w, &c, &v);
        // A corner within the sphere is a hit.
        if (RwV3dDotProduct(&w, &w) <= r2) return TRUE;
    }
    // The closest point of the triangle, by the region the centre projects into.
    RwV3d ab;
    RwV3d ac;
    RwV3d ap;
    RwV3dSub(&ab, v1, v0);
    RwV3dSub(&ac, v2, v0);
    RwV3dSub(&ap, &c, v0);
    auto within = [&](const RwV3d& point) {
        RwV3d w;
        RwV3dSub(&w, &c, &point);
        return RwV3dDotProduct(&w, &w) <= r2 ? TRUE : FALSE;
    };
    auto along = [](const RwV3d& from, const RwV3d& edge, RwReal t) {
        RwV3d p = edge;
        RwV3dScale(&p, &p, t);
        RwV3dAdd(&p, &p, &from);
        return p;
    };
    const RwReal d1 = RwV3dDotProduct(&ab, &ap);
    const RwReal d2 = RwV3dDotProduct(&ac, &ap);
    // From here each branch finds the triangle's nearest point to the centre, by region: corner v0
    // here, then v1, edge v0–v1, corner v2, edge v0–v2 and edge v1–v2.
    if (d1 <= 0.0f && d2 <= 0.0f) return within(*v0);
    RwV3d bp;
    RwV3dSub(&bp, &c, v1);
    const RwReal d3 = RwV3dDotProduct(&ab, &bp);
    const RwReal d4 = RwV3dDotProduct(&ac, &bp);
    if (d3 >= 0.0f && d4 <= d3) return within(*v1);
    const RwReal vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return within(along(*v0, ab, d1 / (d1 - d3)));
    RwV3d cp;
    RwV3dSub(&cp, &c, v2);
    const RwReal d5 = RwV3dDotProduct(&ab, &cp);
    const RwReal d6 = RwV3dDotProduct(&ac, &cp);
    if (d6 >= 0.0f && d5 <= d6) return within(*v2);
    const RwReal vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return within(along(*v0, ac, d2 / (d2 - d6)));
    const RwReal va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
        RwV3d bc;
        RwV3dSub(&bc, v2, v1);
        return within(along(*v1, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    }
    // Inside the face: the closest point is the centre's projection, |distance| <= r away.
    return TRUE;
}

RpWorld* RpCollisionWorldForAllIntersections(RpWorld* world, RpIntersection* intersection,
                                             RpIntersectionCallBackAtomic callback, void* data) {
    // Dirty frames are brought up to date before any world bounding sphere is read.
    RwFrameSyncDirtyList();
    const RpIntersectType type = intersection->type;
    if (type < rpINTERSECTLINE || type > rpINTERSECTATOMIC) return world;
    if (type == rpINTERSECTATOMIC && intersection->t.atomic == nullptr) return world;  // nothing to meet
    // A fresh stamp per query: the counter is raised before any atomic is met.
    const RwUInt32 stamp = ++*QueryCounter();
    if (type == rpINTERSECTLINE) {
        const RwLine line = intersection->t.line;
        ForSectorsOnLine(world, line, [&](RpWorldSector* sector) {
            return ForCandidates(sector, stamp, nullptr, [&](RpAtomic* atomic) {
                RwReal distance = 0.0f;
                // The distance passed on is the line's parameter at the centre's projection.
                if (!LineMeetsSphere(line, *RpAtomicGetWorldBoundingSphere(atomic), &distance)) return true;
                return callback(intersection, sector, atomic, distance, data) != nullptr;
            });
        });
        return world;
    }
    if (type == rpINTERSECTBOX) {
        const RwBBox box = intersection->t.box;
        ForSectorsInBox(world, box, [&](RpWorldSector* sector) {
            return ForCandidates(sector, stamp, nullptr, [&](RpAtomic* atomic) {
                const RwSphere* sphere = RpAtomicGetWorldBoundingSphere(atomic);
                // Box queries report an atomic whose sphere meets the box, always with distance 0.
                if (SquaredDistanceToBox(sphere->center, box) > sphere->radius * sphere->radius) return true;
                return callback(intersection, sector, atomic, 0.0f, data) != nullptr;
            });
        });
        return world;
    }
    // A point query is a sphere of radius 0.
    RwSphere sphere = {intersection->t.point, 0.0f};
    const RpAtomic* except = nullptr;
    if (type == rpINTERSECTSPHERE) sphere = intersection->t.sphere;
    if (type == rpINTERSECTATOMIC) {
        except = intersection->t.atomic;
        sphere = *RpAtomicGetWorldBoundingSphere(intersection->t.atomic);
    }
    ForSectorsInBox(world, SphereBox(sphere), [&](RpWorldSector* sector) {
        // Sectors whose box misses the sphere are skipped before their atomics are looked at.
        if (SquaredDistanceToBox(sphere.center, sector->boundingBox) > sphere.radius * sphere.radius) return true;
        return ForCandidates(sector, stamp, except, [&](RpAtomic* atomic) {
            const RwSphere* other = RpAtomicGetWorldBoundingSphere(atomic);
            RwV3d between;
            RwV3dSub(&between, &other->center, &sphere.center);
            const RwReal d2 = RwV3dDotProduct(&between, &between);
            const RwReal reach = sphere.radius + other->radius;
            if (d2 > reach * reach) return true;
            // The distance is the centre gap over the sum of the radii. For example, radii 1 and 2
            // with centres 1.5 apart give 0.5.
            const RwReal distance = reach > 0.0f ? std::sqrt(d2 / (reach * reach)) : 0.0f;
            return callback(intersection, sector, atomic, distance, data) != nullptr;
        });
    });
    return world;
}

RpAtomic* RpCollisionAtomicForAllTriangles(RpAtomic* atomic, RpIntersection* intersection,
                                           RpIntersectionCallBackGeometryTriangle callback, void* data) {
    const RpIntersectType type = intersection->type;
    if (type != rpINTERSECTLINE && type != rpINTERSECTSPHERE && type != rpINTERSECTATOMIC) return atomic;
    if (type == rpINTERSECTATOMIC && intersection->t.atomic == nullptr) return atomic;
    RwFrame* frame = RpAtomicGetFrame(atomic);
    const RpGeometry* geometry = RpAtomicGetGeometry(atomic);
    // Without triangle arrays (a native geometry) there is nothing to test against.
    if (frame == nullptr || geometry == nullptr || geometry->numMorphTargets < 1 ||
        (geometry->flags & rpGEOMETRYNATIVE) != 0 ||
        (geometry->numTriangles > 0 && (geometry->triangles == nullptr || geometry->morphTarget[0].verts == nullptr))) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    RwMatrix inverse;
    // The tests run in the atomic's local space, by the inverse of its frame's matrix.
    if (RwMatrixInvert(&inverse, RwFrameGetLTM(frame)) == nullptr) return nullptr;  // error recorded
    const RwInt32 targets = geometry->numMorphTargets;
    TriangleSource src = {geometry->triangles, geometry->numTriangles, geometry->morphTarget[0].verts, nullptr, 0.0f};
    // A tree is used only for geometry with a single morph target; morphed geometry is tested
    // triangle by triangle.
    const RpCollisionData* tree = targets < 2 ? RpCollisionGeometryGetData(geometry) : nullptr;
    if (targets >= 2) {
        const RpInterpolator& interp = atomic->interpolator;
        const RwInt32 start = interp.startMorphTarget;
        const RwInt32 end = interp.endMorphTarget;
        const bool startValid = start >= 0 && start < targets;
        const bool endValid = end >= 0 && end < targets;
        if (start != end && startValid && endValid) {
            src.start = geometry->morphTarget[start].verts;
            src.end = geometry->morphTarget[end].verts;
            // The interpolator's position times the reciprocal of its time gives the fraction
            // between the two targets.
            src.factor = interp.position * interp.recipTime;
        } else {
            // The morph sphere's rule: the start target when both are there, else target 0.
            src.start = geometry->morphTarget[startValid && endValid ? start : 0].verts;
        }
        if (src.start == nullptr || (src.end == nullptr && start != end && startValid && endValid)) {
            RwErrorSetCommon(E_RW_BADPARAM);
            return nullptr;
        }
    }
    TriangleVisit visit = {intersection, callback, data, false};
    if (type == rpINTERSECTLINE) {
        RwLine line;
        RwV3dTransformPoint(&line.start, &intersection->t.line.start, &inverse);
        RwV3dTransformPoint(&line.end, &intersection->t.line.end, &inverse);
        if (tree != nullptr) {
            // Null only when the walk failed for a reason other than the callback stopping it.
            if (!LineTree(tree, src, line, visit) && !visit.stopped) return nullptr;
            return atomic;
        }
        // The loop ends at the last triangle or when the callback returns null.
        for (RwInt32 t = 0; t < src.numTriangles && LineTriangle(src, t, line, visit); ++t) {
        }
        return atomic;
    }
    const RwSphere world =
        type == rpINTERSECTSPHERE ? intersection->t.sphere : *RpAtomicGetWorldBoundingSphere(intersection->t.atomic);
    RwSphere sphere;
    RwV3dTransformPoint(&sphere.center, &world.center, &inverse);
    // The radius is scaled by the length of the inverse's right axis. For example, an atomic
    // scaled by 2 has length 0.5, so radius 4 becomes 2; this scale is exact only when the scale
    // is uniform.
    sphere.radius = world.radius * RwV3dLength(&inverse.right);
    if (tree != nullptr) {
        if (!SphereTree(tree, src, sphere, visit) && !visit.stopped) return nullptr;
        return atomic;
    }
    // Without a tree, each triangle gets the full sphere test, in order, until the callback stops.
    for (RwInt32 t = 0; t < src.numTriangles && SphereTriangle(src, t, sphere, visit); ++t) {
    }
    return atomic;
}
