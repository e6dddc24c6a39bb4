/*
 * Builds collision trees over triangles and attaches them to geometries and world sectors. Builder
 * splits a permutation of triangle numbers at the median along the axis where triangle centres
 * spread widest, recording per split the highest coordinate on the left and the lowest on the
 * right; BuildCollisionTree stores the nodes, the permutation as the entry map and a box around
 * the used vertices. Without a map, WithoutMap reorders the caller's triangles into leaf order
 * instead. OldFormCollisionBody and ReplaceGeometryExtension write a tree in a second word layout
 * and splice such a body into a written geometry chunk.
 */
#include "tools/clumpwriter/CollisionBuilder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/RwMemory.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwPlugin.h"

namespace clumpwriter {

namespace {

using Triangle = std::array<RwUInt16, 3>;

// order starts as 0..n-1 and Build permutes its ranges in place, so each leaf is a contiguous run
// of it; nodes fills in preorder.
struct Builder {
    const RwV3d* verts;
    const std::vector<Triangle>& triangles;
    RwInt32 maxLeaf;
    std::vector<RwUInt16> order;  // triangle numbers in leaf order
    std::vector<RpCollTreeNode> nodes;

    // axis is a byte offset into the vector, 0, 4 or 8 as Build's loop uses it, and that value is
    // also stored in each branch's axis byte.
    RwReal Coordinate(RwUInt16 vertex, RwInt32 axis) const { return RpPlaneSectorAxis(verts[vertex], axis); }
    // The sum of the three coordinates, three times the centroid; it is only compared, so the
    // factor does not matter.
    RwReal Centre(RwUInt16 t, RwInt32 axis) const {
        const Triangle& tri = triangles[t];
        return Coordinate(tri[0], axis) + Coordinate(tri[1], axis) + Coordinate(tri[2], axis);
    }

    // The reference of the subtree over order[lo, hi), nodes numbered before their children.
    RpCollTreeRef Build(size_t lo, size_t hi, RwInt32 depth) {
        const size_t count = hi - lo;
        // A leaf reference puts its triangle count in the kind byte and its first position in
        // order in the index; the depth cap ends recursion even when a range is larger than
        // maxLeaf.
        if (count <= static_cast<size_t>(maxLeaf) || depth >= rpCOLLTREEMAXPENDING) {
            return {0, static_cast<RwUInt8>(count), static_cast<RwUInt16>(lo)};
        }
        RwInt32 axis = 0;
        RwReal widest = -1.0f;
        // Picks the axis with the widest spread of centres; a tie keeps the earlier axis, and the
        // -1 start makes x win when every spread is 0.
        for (RwInt32 a = 0; a <= 8; a += 4) {
            RwReal low = std::numeric_limits<RwReal>::max();
            RwReal high = std::numeric_limits<RwReal>::lowest();
            for (size_t i = lo; i < hi; ++i) {
                low = std::min(low, Centre(order[i], a));
                high = std::max(high, Centre(order[i], a));
            }
            if (high - low > widest) {
                widest = high - low;
                axis = a;
            }
        }
        // count is at least 2 here because maxLeaf is at least 1, so both halves are non-empty.
        const size_t mid = lo + count / 2;
        // Partial sort: centres before mid are no greater than those from mid on, which is all the
        // split needs.
        std::nth_element(order.begin() + static_cast<long>(lo), order.begin() + static_cast<long>(mid),
                         order.begin() + static_cast<long>(hi),
                         [&](RwUInt16 a, RwUInt16 b) { return Centre(a, axis) < Centre(b, axis); });
        RwReal leftValue = std::numeric_limits<RwReal>::lowest();
        RwReal rightValue = std::numeric_limits<RwReal>::max();
        // leftValue is the highest coordinate of any left-half vertex and rightValue the lowest of
        // any right-half vertex; the two ranges overlap when triangles straddle the split.
        for (size_t i = lo; i < hi; ++i) {
            for (RwUInt16 v : triangles[order[i]]) {
                if (i < mid) leftValue = std::max(leftValue, Coordinate(v, axis));
                else rightValue = std::min(rightValue, Coordinate(v, axis));
            }
        }
        // The slot is reserved before recursing so parents number below their children, with the
        // root at 0; it is filled by index afterwards because the recursive push_backs can
        // reallocate nodes.
        const size_t index = nodes.size();
        nodes.push_back({});
        // Example, maxLeaf 2 and 5 triangles: the root splits 2 | 3, its left becomes leaf {count
        // 2, start 0}, and its right is node 1, split into leaves {1, 2} and {2, 3}.
        const RpCollTreeRef left = Build(lo, mid, depth + 1);
        const RpCollTreeRef right = Build(mid, hi, depth + 1);
        const RwUInt8 byte = static_cast<RwUInt8>(axis);
        nodes[index] = {{byte, left.kind, left.index}, leftValue, {byte, right.kind, right.index}, rightValue};
        return {byte, rpCOLLTREEBRANCH, static_cast<RwUInt16>(index)};
    }
};

}  // namespace

RpCollisionData* BuildCollisionTree(const RwV3d* verts, const std::vector<Triangle>& triangles,
                                    const CollisionTreeOptions& options) {
    const size_t count = triangles.size();
    // Triangle numbers and node and entry counts are stored in 16 bits.
    if (count > 0xFFFF) return nullptr;
    Builder builder = {verts, triangles, std::clamp<RwInt32>(options.maxLeaf, 1, rpCOLLTREEMAXLEAF), {}, {}};
    builder.order.resize(count);
    for (size_t t = 0; t < count; ++t) builder.order[t] = static_cast<RwUInt16>(t);
    // With singleLeaf or no triangles no nodes are built, and all entries form one node-less leaf.
    if (!options.singleLeaf && count > 0) {
        const RpCollTreeRef root = builder.Build(0, count, 0);
        if (root.kind != rpCOLLTREEBRANCH) builder.nodes.clear();  // one leaf: the node-less form
    }
    // Created with a map that receives the permutation, so entry e of the leaf order is triangle
    // map[e].
    RpCollisionData* data =
        RpCollisionDataCreate(static_cast<RwUInt16>(builder.nodes.size()), static_cast<RwUInt16>(count), TRUE);
    if (data == nullptr) return nullptr;
    if (!builder.nodes.empty()) std::memcpy(data->nodes, builder.nodes.data(), sizeof(RpCollTreeNode) * builder.nodes.size());
    if (count > 0) std::memcpy(data->map, builder.order.data(), sizeof(RwUInt16) * count);
    // The box covers only vertices that triangles reference and stays all zero with no triangles;
    // the first referenced vertex seeds both corners so min and max start from real values.
    RwBBox box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    bool first = true;
    for (const Triangle& tri : triangles) {
        for (RwUInt16 v : tri) {
            if (first) {
                box.sup = box.inf = verts[v];
                first = false;
            }
            box.sup = {std::max(box.sup.x, verts[v].x), std::max(box.sup.y, verts[v].y), std::max(box.sup.z, verts[v].z)};
            box.inf = {std::min(box.inf.x, verts[v].x), std::min(box.inf.y, verts[v].y), std::min(box.inf.z, verts[v].z)};
        }
    }
    data->box = box;
    return data;
}

namespace {

// Without a map the triangles themselves take the leaf order; the tree then indexes them.
template <typename Tri>
RpCollisionData* WithoutMap(RpCollisionData* data, Tri* triangles) {
    // The copy is needed because the permutation is applied in place: entry e becomes the triangle
    // the map names for it.
    std::vector<Tri> copy(triangles, triangles + data->numEntries);
    for (RwUInt32 e = 0; e < data->numEntries; ++e) triangles[e] = copy[data->map[e]];
    // A map-less record takes over the box and nodes; the mapped one is destroyed even when
    // creation fails, by which time the triangles are already reordered.
    RpCollisionData* plain = RpCollisionDataCreate(data->numNodes, data->numEntries, FALSE);
    if (plain != nullptr) {
        plain->box = data->box;
        if (data->numNodes > 0) std::memcpy(plain->nodes, data->nodes, sizeof(RpCollTreeNode) * data->numNodes);
    }
    RpCollisionDataDestroy(data);
    return plain;
}

}  // namespace

bool BuildGeometryCollision(RpGeometry* geometry, const CollisionTreeOptions& options) {
    // Needs a first morph target for the positions and a triangle array whenever triangles are
    // counted.
    if (geometry->numMorphTargets < 1 || (geometry->numTriangles > 0 && geometry->triangles == nullptr)) return false;
    std::vector<Triangle> triangles;
    for (RwInt32 t = 0; t < geometry->numTriangles; ++t) {
        const RpTriangle& tri = geometry->triangles[t];
        triangles.push_back({tri.vertIndex[0], tri.vertIndex[1], tri.vertIndex[2]});
    }
    RpCollisionData* data = BuildCollisionTree(geometry->morphTarget[0].verts, triangles, options);
    // This reorders geometry->triangles itself, not a copy.
    if (data != nullptr && !options.map) data = WithoutMap(data, geometry->triangles);
    return data != nullptr && RpCollisionGeometrySetData(geometry, data);
}

bool BuildSectorCollision(RpWorldSector* sector, const CollisionTreeOptions& options) {
    std::vector<Triangle> triangles;
    for (RwInt32 t = 0; t < sector->numPolygons; ++t) {
        const RpPolygon& poly = sector->polygons[t];
        triangles.push_back({poly.vertIndex[0], poly.vertIndex[1], poly.vertIndex[2]});
    }
    RpCollisionData* data = BuildCollisionTree(sector->vertices, triangles, options);
    if (data != nullptr && !options.map) data = WithoutMap(data, sector->polygons);
    return data != nullptr && RpCollisionWorldSectorSetData(sector, data);
}

std::vector<uint8_t> OldFormCollisionBody(const RpCollisionData* data) {
    // Emits little-endian words byte by byte, whatever the host byte order.
    std::vector<uint8_t> bytes;
    auto word = [&](RwUInt32 w) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    };
    auto real = [&](RwReal r) {
        RwUInt32 w;
        std::memcpy(&w, &r, 4);
        word(w);
    };
    // Header words: the branch count plus one, then the entry count.
    word(static_cast<RwUInt32>(data->numNodes) + 1);
    word(data->numEntries);
    std::vector<RpCollTreeRef> leaves;
    for (RwUInt32 n = 0; n < data->numNodes; ++n) {
        const RpCollTreeNode& node = data->nodes[n];
        const bool lb = node.left.kind == rpCOLLTREEBRANCH;
        const bool rb = node.right.kind == rpCOLLTREEBRANCH;
        // Per branch: the left axis from bit 16 up, then 2 for a branch child or 1 for a leaf
        // child, left in bits 8-15 and right in bits 0-7; the next word holds branch children's
        // node indices, 0 for a leaf child.
        word(static_cast<RwUInt32>(node.left.axis) << 16 | (lb ? 2u : 1u) << 8 | (rb ? 2u : 1u));
        word(static_cast<RwUInt32>(lb ? node.left.index : 0) << 16 | (rb ? node.right.index : 0));
        real(node.leftValue);
        real(node.rightValue);
    }
    // No nodes: one leaf over every entry, so 7 entries give the words 0 and 0x00070000.
    if (data->numNodes == 0) {
        word(0);
        word(static_cast<RwUInt32>(data->numEntries) << 16);
    } else {
        // Depth-first, left before right.
        std::vector<RpCollTreeRef> stack = {{0, rpCOLLTREEBRANCH, 0}};
        while (!stack.empty()) {
            const RpCollTreeRef ref = stack.back();
            stack.pop_back();
            // Leaf word: count in the high half, first entry in the low, so 3 triangles from entry
            // 5 give 0x00030005.
            if (ref.kind != rpCOLLTREEBRANCH) {
                word(static_cast<RwUInt32>(ref.kind) << 16 | ref.index);
                continue;
            }
            // Right is pushed before left so the left subtree pops and is written first.
            stack.push_back(data->nodes[ref.index].right);
            stack.push_back(data->nodes[ref.index].left);
        }
    }
    // Without a map the identity order is written.
    for (RwUInt32 e = 0; e < data->numEntries; ++e) word(data->map != nullptr ? data->map[e] : e);
    return bytes;
}

bool ReplaceGeometryExtension(std::vector<uint8_t>& chunk, RwUInt32 pluginId, const std::vector<uint8_t>& body) {
    auto get = [&](size_t at) {
        RwUInt32 w;
        std::memcpy(&w, chunk.data() + at, 4);
        return w;
    };
    auto put = [&](size_t at, RwUInt32 w) { std::memcpy(chunk.data() + at, &w, 4); };
    // geometry header, struct, material list, extension chunk
    if (chunk.size() < 36 || get(0) != rwID_GEOMETRY || get(12) != rwID_STRUCT) return false;
    // The chunk must start with a geometry chunk: its header at 0, the struct header at 12 and the
    // struct body at 24, so the material list starts at 24 plus the struct length, and the
    // extension follows the list's 12-byte header and body.
    const size_t matList = 24 + get(16);
    if (matList + 12 > chunk.size() || get(matList) != rwID_MATLIST) return false;
    const size_t extension = matList + 12 + get(matList + 4);
    if (extension + 12 > chunk.size() || get(extension) != rwID_EXTENSION) return false;
    const size_t end = extension + 12 + get(extension + 4);
    // Walks the plugin chunks in the extension, each a 12-byte header (id at 0, length at 4) and a
    // body; only the first chunk with pluginId is replaced, and false comes back when none has it.
    for (size_t at = extension + 12; at + 12 <= end; at += 12 + get(at + 4)) {
        if (get(at) != pluginId) continue;
        const size_t old = get(at + 4);
        // delta may be negative; the plugin, extension and geometry lengths all move by it, but no
        // chunk enclosing the geometry is touched. Example: a 20-byte body replaced by 44 bytes
        // gives delta 24.
        const long delta = static_cast<long>(body.size()) - static_cast<long>(old);
        chunk.erase(chunk.begin() + static_cast<long>(at + 12), chunk.begin() + static_cast<long>(at + 12 + old));
        chunk.insert(chunk.begin() + static_cast<long>(at + 12), body.begin(), body.end());
        put(at + 4, static_cast<RwUInt32>(body.size()));
        put(extension + 4, static_cast<RwUInt32>(static_cast<long>(get(extension + 4)) + delta));
        put(4, static_cast<RwUInt32>(static_cast<long>(get(4)) + delta));
        return true;
    }
    return false;
}

}  // namespace clumpwriter
