// Instancing: a mesh set (the mesh header of a geometry or a world sector) copied once into a
// Direct3D index buffer and vertex streams, kept in a resource entry and redrawn every frame by
// a render callback until the mesh header changes. The routines every instance callback shares
// (index ranges, triangle order, strip conversion, the vertex writers, tangents, the choice of a
// compressed texture-coordinate type) and the default render callback of the all-in-one nodes.
#pragma once

#include <d3d9.h>

#include "engine/core/RwTypes.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"

struct RpMaterial;
struct RpMeshHeader;
struct RwPipelineNode;
struct RwResEntry;
struct RwTexCoords;
struct RwV3d;
struct RwRGBA;

// Object types of an instance record's owner.
enum : RwUInt8 { rwD3D9INSTANCEATOMIC = 1, rwD3D9INSTANCESECTOR = 0xFF };

// Stream component bits (as the geometry lock flags).
enum : RwUInt32 {
    rwD3D9COMPONENTPOSITIONS = 0x02,
    rwD3D9COMPONENTNORMALS = 0x04,
    rwD3D9COMPONENTPRELIT = 0x08,
    rwD3D9COMPONENTTEXCOORDS0 = 0x10,  // << n for set n
    rwD3D9COMPONENTALL = 0xFFF,
};

struct RwD3D9InstanceMesh {
    RwUInt32 numIndex;
    RwUInt32 minVert;
    RpMaterial* material;
    RwUInt32 vertexAlpha;  // some pre-lit colour of the mesh has alpha below 255
    IDirect3DVertexShader9* vertexShader;
    RwUInt32 baseIndex;    // base vertex index of the draw
    RwUInt32 numVertices;
    RwUInt32 startIndex;
    RwUInt32 numPrimitives;
};

// The data of the resource entry; the meshes follow it.
struct RwD3D9InstanceHeader {
    RwUInt32 serialNumber;  // the mesh header's when instanced: another means stale
    RwUInt32 numMeshes;
    IDirect3DIndexBuffer9* indexBuffer;  // null: unindexed, or no indices
    RwUInt32 primType;                   // D3DPRIMITIVETYPE
    RwD3D9VertexStream vertexStream[2];
    RwBool useOffsets;  // streams bound at their offsets; else each base index holds the offset
    IDirect3DVertexDeclaration9* vertexDeclaration;
    RwUInt32 totalNumIndex;
    RwUInt32 totalNumVertex;
    // The device restore this record's default-pool buffers were last written after: each record
    // of a geometry shared by several atomics is rewritten after a reset, not only the first.
    RwUInt32 restoreGeneration;
};

inline RwD3D9InstanceMesh* RwD3D9InstanceHeaderGetMeshes(RwD3D9InstanceHeader* header) {
    return reinterpret_cast<RwD3D9InstanceMesh*>(header + 1);
}
inline RwUInt32 RwD3D9InstanceHeaderSize(RwUInt32 numMeshes) {
    return static_cast<RwUInt32>(sizeof(RwD3D9InstanceHeader) + sizeof(RwD3D9InstanceMesh) * numMeshes);
}

// (object, header, reinstance) -> non-zero on success: sets the streams, the declaration, the
// total vertex count, each mesh's base vertex index and vertex alpha, and writes the vertices.
typedef RwBool (*RwD3D9InstanceCallback)(void* object, RwD3D9InstanceHeader* header, RwBool reinstance);
typedef RwBool (*RwD3D9ReinstanceCallback)(void* object, RwResEntry* entry, RwD3D9InstanceCallback instance);
typedef void (*RwD3D9LightingCallback)(void* object);
typedef void (*RwD3D9RenderCallback)(RwResEntry* entry, void* object, RwUInt8 type, RwUInt32 flags);

// The private data of an all-in-one pipeline node.
struct RwD3D9AllInOneNodeData {
    RwD3D9InstanceCallback instance;
    RwD3D9ReinstanceCallback reinstance;
    RwD3D9LightingCallback lighting;
    RwD3D9RenderCallback render;
};
void RwD3D9AllInOneNodeSetRenderCallback(RwPipelineNode* node, RwD3D9RenderCallback callback);
// The pipeline-node init of an all-in-one node: its private data gets the callbacks.
RwBool RwD3D9AllInOneNodeInitData(RwPipelineNode* node, const RwD3D9AllInOneNodeData& callbacks);

// "FAILED: where - what" on the log; FALSE, for a step that reports its failure.
RwBool RwD3D9LogFailure(const char* where, const char* what);

// Instances the mesh header of object (type rwD3D9INSTANCEATOMIC or rwD3D9INSTANCESECTOR) into a
// new entry stored in *slot. persistent: the block comes from the engine allocator and is never
// evicted (native data is being built). Null, with the block freed and a log line, when the index
// buffer, the strip conversion or the instance callback fails.
RwResEntry* RwD3D9MeshHeaderInstance(void* object, void* owner, RwUInt8 type, RwResEntry** slot,
                                     RpMeshHeader* meshHeader, RwD3D9InstanceCallback instance,
                                     RwBool persistent);
// The destroy callback of instance entries: buffers and the declaration given back.
void RwD3D9InstanceDestroy(RwResEntry* entry);
// Gives back what a record's two streams hold and clears them.
void RwD3D9InstanceStreamsRelease(RwD3D9InstanceHeader* header);

// The Direct3D primitive type of a mesh-header kind (0 for none), and the primitives a draw of
// that Direct3D type makes of count indices (or vertices).
RwUInt32 RwD3D9MeshPrimitiveType(RwUInt32 meshHeaderFlags);
RwUInt32 RwD3D9DrawPrimitiveCount(RwUInt32 primType, RwUInt32 count);

// 0 and 0 for an empty list, else max - min + 1 and min.
void RwD3D9IndexRangeGet(const RwUInt16* indices, RwUInt32 count, RwUInt32* numVertices, RwUInt32* minIndex);
// Sorts count / 3 triangles by their ascending index triples; each keeps its own index order.
void RwD3D9SortTriangles(RwUInt16* indices, RwUInt32 count);
// Every non-degenerate window of the strip as a triangle (odd windows reversed), base subtracted.
// At most capacity indices are written: -1 when the strip holds more triangles than that.
RwInt32 RwD3D9StripToList(RwUInt16* destination, const RwUInt16* strip, RwUInt32 length, RwUInt32 base,
                          RwUInt32 capacity);

// Bytes of a D3DDECLTYPE (0 past 16).
RwUInt32 RwD3D9GetDeclTypeSize(RwUInt32 type);

// The vertex writers: count vertices at stride byte steps; each returns the byte size of the type.
// Types past 14 (16-bit floats) write nothing.
RwUInt32 RwD3D9VertexElementsWrite(RwUInt32 type, void* destination, const RwV3d* source, RwUInt32 count,
                                   RwUInt32 stride);
RwUInt32 RwD3D9VertexElementsInterpolateWrite(RwUInt32 type, void* destination, const RwV3d* a, const RwV3d* b,
                                              RwReal t, RwUInt32 count, RwUInt32 stride);
// Normals packed as four signed bytes (the fourth not read), each / 128.
RwUInt32 RwD3D9VertexCompressedNormalsWrite(RwUInt32 type, void* destination, const RwInt8* source, RwUInt32 count,
                                            RwUInt32 stride);
RwUInt32 RwD3D9VertexTexCoordsWrite(RwUInt32 type, void* destination, const RwTexCoords* source, RwUInt32 count,
                                    RwUInt32 stride);
// Four weights a vertex; the normalised types add up to exactly their maximum.
RwUInt32 RwD3D9VertexWeightsWrite(RwUInt32 type, void* destination, const RwReal* weights, RwUInt32 count,
                                  RwUInt32 stride);
// RGBA bytes as D3DCOLOR; 1 when some alpha is below 255.
RwBool RwD3D9VertexColoursWrite(void* destination, const RwRGBA* colours, RwUInt32 count, RwUInt32 stride);
// Pre-lit colours written mesh by mesh over each mesh's vertex range (destination: the stream's
// first vertex); each mesh's vertex alpha says whether its colours have alpha below 255.
void RwD3D9InstanceMeshColoursWrite(RwD3D9InstanceHeader* header, RwUInt8* destination, const RwRGBA* colours,
                                    RwUInt32 stride);
// Index quadruples through the remap table (null: as they are); types 4 to 7.
RwUInt32 RwD3D9VertexBoneIndicesWrite(RwUInt32 type, void* destination, const RwUInt8* indices,
                                      const RwUInt8* remap, RwUInt32 count, RwUInt32 stride);
// Per-vertex tangents from the triangles of the record's index buffer, welded across seams.
// One of floatNormals or packedNormals may be null. 0 when the index buffer cannot be read.
RwBool RwD3D9VertexTangentsWrite(RwUInt32 type, void* destination, const RwV3d* positions,
                                 const RwV3d* floatNormals, const RwInt8* packedNormals,
                                 const RwTexCoords* texCoords, RwD3D9InstanceHeader* header, RwUInt32 stride);

void RwD3D9TexCoordsBoundsGet(const RwTexCoords* coords, RwUInt32 count, RwTexCoords* minimum, RwTexCoords* maximum);
RwUInt32 RwD3D9ChooseTexCoordsDeclType(const RwTexCoords* coords, RwUInt32 count);

// The render callback of the all-in-one nodes; type and flags as RwD3D9MeshHeaderInstance's.
void RwD3D9DefaultRenderCallback(RwResEntry* entry, void* object, RwUInt8 type, RwUInt32 flags);
// Clipping off when the object lies wholly inside the current camera's frustum.
void RwD3D9SetObjectClipping(void* object, RwUInt8 type);
// Draws one mesh of a bound record.
void RwD3D9DrawInstanceMesh(const RwD3D9InstanceHeader* header, const RwD3D9InstanceMesh* mesh);
