// Collision: which atomics of a world a line, point, sphere, box or atomic touches, and which
// triangles of an atomic's geometry a line or sphere touches, each reported through a callback
// until it returns null. Geometries and world sectors may carry a collision tree read from their
// model files (extension sub-chunk 0x11D) that narrows the triangle search; the plug-in reads and
// writes trees but never builds one.
#pragma once

#include "engine/core/RwCamera.h"
#include "engine/core/RwTypes.h"
#include "engine/core/RwVector.h"

struct RpAtomic;
struct RpGeometry;
struct RpWorld;
struct RpWorldSector;

constexpr RwUInt32 rwID_COLLISPLUGIN = 0x11D;
constexpr RwUInt32 rwID_COLLTREE = 0x2C;
constexpr RwUInt32 E_RP_COLLISIONTREELEAF = 1;  // recorded with the plug-in's id: an old tree dropped

enum RpIntersectType : RwInt32 {
    rpINTERSECTNONE = 0,
    rpINTERSECTLINE = 1,
    rpINTERSECTPOINT = 2,
    rpINTERSECTSPHERE = 3,
    rpINTERSECTBOX = 4,  // box: sup, then inf
    rpINTERSECTATOMIC = 5,
};

union RpIntersectData {
    RwLine line;
    RwV3d point;
    RwSphere sphere;
    RwBBox box;
    RpAtomic* atomic;
};

struct RpIntersection {
    RpIntersectData t;
    RpIntersectType type;
};

struct RpCollisionTriangle {
    RwV3d normal;      // unit length
    RwV3d point;       // the first vertex
    RwInt32 index;     // in the geometry's triangles
    RwV3d* vertices[3];
};

// A child of a branch node: a branch (kind 0xFF, index = node) or a leaf of `kind` triangles
// (at most 239) from map entry `index` (the triangle itself without a map). In a node, the
// left child's first byte carries the split axis as a byte offset in a vector (0 x, 4 y, 8 z)
// and the right child's repeats it.
struct RpCollTreeRef {
    RwUInt8 axis;
    RwUInt8 kind;
    RwUInt16 index;
};
constexpr RwUInt8 rpCOLLTREEBRANCH = 0xFF;
constexpr RwUInt8 rpCOLLTREEMAXLEAF = 239;
constexpr RwInt32 rpCOLLTREEMAXPENDING = 32;  // subtrees a walk keeps pending: trees are no deeper

struct RpCollTreeNode {
    RpCollTreeRef left;
    RwReal leftValue;  // the left side holds coordinates up to it
    RpCollTreeRef right;
    RwReal rightValue;  // the right side holds coordinates from it
};
static_assert(sizeof(RpCollTreeNode) == 16, "nodes are stored as they lie in memory");

enum : RwUInt32 { rpCOLLISIONDATAMAP = 0x01 };

// One allocation: the record, the nodes (16-byte aligned), the map. Without nodes the tree is
// one leaf of all entries from 0.
struct RpCollisionData {
    RwUInt32 flags;
    RwBBox box;  // sup, inf
    RwUInt16 numEntries;  // map entries, or the single leaf's triangles without nodes or map
    RwUInt16 numNodes;
    RpCollTreeNode* nodes;
    RwUInt16* map;  // null without flag 1
};

typedef RpCollisionTriangle* (*RpIntersectionCallBackGeometryTriangle)(RpIntersection* intersection,
                                                                        RpCollisionTriangle* triangle,
                                                                        RwReal distance, void* data);
typedef RpAtomic* (*RpIntersectionCallBackAtomic)(RpIntersection* intersection, RpWorldSector* sector,
                                                  RpAtomic* atomic, RwReal distance, void* data);

// Registers the engine, atomic, world-sector and geometry blocks, the last two with their
// streams; 0 on the first failure. Between initialise and open.
RwBool RpCollisionPluginAttach(void);

// The atomics (flag bit 0 set) the primitive touches, each reported once: a line with the
// parameter of the sphere centre's projection, a sphere, point or atomic with the centre
// distance over the sum of the radii, a box with 0.
RpWorld* RpCollisionWorldForAllIntersections(RpWorld* world, RpIntersection* intersection,
                                             RpIntersectionCallBackAtomic callback, void* data);
// The triangles of the atomic's geometry a line (distance: fraction of the segment) or sphere
// (distance: signed plane distance over the radius; an atomic primitive is its world sphere)
// touches; point and box find nothing. Null (error recorded) without frame, geometry or
// triangle arrays, or when the frame matrix cannot be inverted.
RpAtomic* RpCollisionAtomicForAllTriangles(RpAtomic* atomic, RpIntersection* intersection,
                                           RpIntersectionCallBackGeometryTriangle callback, void* data);

// 1 when the sphere touches the triangle; normal: unit (v1 - v0) x (v2 - v0); distance: the
// centre's signed distance from the triangle's plane.
RwBool RwSphereTriangleTest(const RwSphere* sphere, const RwV3d* v0, const RwV3d* v1, const RwV3d* v2,
                            RwV3d* normal, RwReal* distance);

// The collision data of a geometry or sector (null: none, or the plug-in is not attached).
RpCollisionData* RpCollisionGeometryGetData(const RpGeometry* geometry);
RpCollisionData* RpCollisionWorldSectorGetData(const RpWorldSector* sector);
// Gives the object the data (which it then owns), freeing any it had; false when the plug-in is
// not attached. The caller vouches for the tree (RpCollisionDataValidate): the walks only keep
// to their stacks.
RwBool RpCollisionGeometrySetData(RpGeometry* geometry, RpCollisionData* data);
RwBool RpCollisionWorldSectorSetData(RpWorldSector* sector, RpCollisionData* data);

// An empty record of that shape (nodes and map zeroed), or null with the error recorded.
RpCollisionData* RpCollisionDataCreate(RwUInt16 numNodes, RwUInt16 numEntries, RwBool map);
void RpCollisionDataDestroy(RpCollisionData* data);
// Whether the tree may be walked over numTriangles triangles: branches name nodes below the
// count, each reached once from node 0, no deeper than the walks' stacks; axes x, y or z; leaf
// kinds at most 239; leaf ranges consecutive in depth-first order and within the entries (the
// triangles without a map); map entries below numTriangles.
RwBool RpCollisionDataValidate(const RpCollisionData* data, RwInt32 numTriangles);
