// Collision trees for geometries and world sectors, built here because the engine only reads
// and writes them. Splits halve the triangles at the median of their centres on the widest
// axis; a split's left value is the largest coordinate of its left triangles, its right value
// the smallest of its right; leaves hold consecutive entries, numbered depth-first.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/world/RpCollision.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpWorld.h"

namespace clumpwriter {

struct CollisionTreeOptions {
    bool map = true;          // false: the object's triangles are reordered to the leaves instead
    RwInt32 maxLeaf = 8;      // triangles per leaf, at most 239
    bool singleLeaf = false;  // no branch nodes: one leaf of every triangle
};

// The tree over the triangles (vertex indices into verts), always with its map: entry e names
// the triangle of leaf order e. Null when memory runs out.
RpCollisionData* BuildCollisionTree(const RwV3d* verts, const std::vector<std::array<RwUInt16, 3>>& triangles,
                                    const CollisionTreeOptions& options);

// Builds over morph target 0 (or the sector's polygons) and gives the object the tree. Without
// a map the triangles are put in leaf order first (the mesh header is left as it was).
bool BuildGeometryCollision(RpGeometry* geometry, const CollisionTreeOptions& options = {});
bool BuildSectorCollision(RpWorldSector* sector, const CollisionTreeOptions& options = {});

// The older stored form of a tree that has a map (a reader fixture): node count + 1, entry
// count, four words per node (axis byte offset << 16 | left kind << 8 | right kind, kind 2 a
// branch and 1 a leaf; left index << 16 | right index; left value; right value), one skipped
// word without nodes, the leaves depth-first (count << 16 | first entry), the map in words.
std::vector<uint8_t> OldFormCollisionBody(const RpCollisionData* data);

// Replaces the body of the plug-in sub-chunk `pluginId` in the extension chunk of a geometry
// chunk (header included) and mends the lengths around it; false when the chunk has none.
bool ReplaceGeometryExtension(std::vector<uint8_t>& geometryChunk, RwUInt32 pluginId,
                              const std::vector<uint8_t>& body);

}  // namespace clumpwriter
