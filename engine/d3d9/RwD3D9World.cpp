/*
 * Keeps the Direct3D 9 driver's world-library state in one file-scope record. That record holds
 * the plug-in offsets of the extra-flags word on geometries and sectors, the list of geometries
 * marked again after a device restore, and the owned and current default atomic and world-sector
 * pipelines. Native data uses one byte layout along three paths: LayoutOf predicts its size,
 * NativeWrite builds it in memory from an instance record and its locked buffers, and NativeRead
 * rebuilds a record, index buffer, vertex buffers and declaration from it while checking each
 * count against the chunk. The extensions attach must succeed before the extra-flags accessors,
 * since they use the offsets it registers.
 */
#include "engine/d3d9/RwD3D9World.h"
#include "engine/d3d9/RwD3D9VertexShader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFreeList.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwResources.h"
#include "engine/core/RwStream.h"
#include "engine/d3d9/RwD3D9AtomicPipeline.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9DeviceReset.h"
#include "engine/d3d9/RwD3D9Instance.h"
#include "engine/d3d9/RwD3D9Lights.h"
#include "engine/d3d9/RwD3D9SectorPipeline.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpMaterial.h"
#include "engine/world/RpWorld.h"

namespace {

// Memory hints passed with the restore-node free list and with the native record allocation.
constexpr RwUInt32 kRestoreHint = 0x1050F;
constexpr RwUInt32 kNativeHint = 0x10510;
// Stored instance header of 64 bytes: serial number, mesh count, index-buffer word, primitive
// type, two 16-byte stream records, use-offsets word, declaration word and the two totals.
constexpr RwUInt32 kBlockHeader = 64;  // stored instance header
// Nine 32-bit words per mesh.
constexpr RwUInt32 kBlockMesh = 36;    // stored mesh record
// Three words, a 16-bit flags field and two bytes, as WriteStreamRecord lays them out.
constexpr RwUInt32 kStreamRecord = 16;
// Room for the longest declaration plus its end marker; element counts read from a chunk are
// capped here.
constexpr RwUInt32 kMaxElements = MAXD3DDECLLENGTH + 1;

// Node of the singly linked restore list; it refers to a geometry without owning it.
struct RestoreNode {
    RpGeometry* geometry;
    RestoreNode* next;
};

// All of the file's state; both offsets stay -1 until the extensions attach succeeds.
struct WorldState {
    RwInt32 geometryOffset = -1;
    RwInt32 sectorOffset = -1;
    RwInt32 worldModuleOpens = 0;
    RwInt32 extensionModuleOpens = 0;
    RwFreeList* restoreNodes = nullptr;
    RestoreNode* restoreList = nullptr;
    // The callback installed before RwD3D9WorldLibraryRestore, called first on each restore.
    RwD3D9DeviceRestoreCallBack previousRestore = nullptr;
    RwPipeline* atomicPipeline = nullptr;  // current default
    // The driver pipelines are owned by this file and destroyed with the defaults, while the
    // current pointers may name a pipeline the application set instead.
    RwPipeline* driverAtomicPipeline = nullptr;
    RwPipeline* sectorPipeline = nullptr;
    RwPipeline* driverSectorPipeline = nullptr;
    // Raised once per restore and handed out by RwD3D9WorldGetRestoreGeneration.
    RwUInt32 restoreGeneration = 0;
};
WorldState s_world;

// The 32-bit word at a byte offset into an object, as registered for the extra-flags plug-in; it
// can be written even through a const object.
RwUInt32* Word(const void* object, RwInt32 offset) {
    return reinterpret_cast<RwUInt32*>(const_cast<RwUInt8*>(static_cast<const RwUInt8*>(object)) + offset);
}

// Plug-in constructor: every new geometry or sector starts with extra flags 0. CopyWord below is
// the copy constructor and takes the source's word.
void* ClearWord(void* object, RwInt32 offset, RwInt32) {
    *Word(object, offset) = 0;
    return object;
}
void* CopyWord(void* destination, const void* source, RwInt32 offset, RwInt32) {
    *Word(destination, offset) = *Word(source, offset);
    return destination;
}
// Engine plug-in open and close only count, since this plug-in has no data of its own.
void* CountOpen(void* instance, RwInt32, RwInt32) {
    ++s_world.extensionModuleOpens;
    return instance;
}
void* CountClose(void* instance, RwInt32, RwInt32) {
    --s_world.extensionModuleOpens;
    return instance;
}

// Builds a locked pipeline with one fragment of the given node. If any step fails, the partly
// built pipeline is destroyed and null is returned. The tag set here is what WriteRights later
// stores as the plug-in id.
RwPipeline* OneNodePipeline(RwNodeDefinition* node) {
    RwPipeline* pipeline = RwPipelineCreate();
    if (pipeline == nullptr) return nullptr;
    pipeline->pluginId = rwD3D9PIPELINETAG;
    if (RwPipelineLock(pipeline) == nullptr || RwPipelineAddFragment(pipeline, nullptr, node, nullptr) == nullptr ||
        RwPipelineUnlock(pipeline) == nullptr) {
        RwPipelineDestroy(pipeline);
        return nullptr;
    }
    return pipeline;
}

// Frees each node back to its free list and then destroys the list, leaving restoreNodes null so
// the next registration builds a fresh one.
void EmptyRestoreList() {
    while (s_world.restoreList != nullptr) {
        RestoreNode* node = s_world.restoreList;
        s_world.restoreList = node->next;
        RwFreeListFree(s_world.restoreNodes, node);
    }
    if (s_world.restoreNodes != nullptr) RwFreeListDestroy(s_world.restoreNodes);
    s_world.restoreNodes = nullptr;
}

// Eight bytes: the pipeline's plug-in id and plug-in data, both 0 when the object has no pipeline.
RwStream* WriteRights(RwStream* stream, const RwPipeline* pipeline) {
    const RwInt32 words[2] = {pipeline != nullptr ? static_cast<RwInt32>(pipeline->pluginId) : 0,
                              pipeline != nullptr ? static_cast<RwInt32>(pipeline->pluginData) : 0};
    return RwStreamWriteInt32(stream, words, sizeof(words));
}

// ---- native data ----

const RwD3D9InstanceHeader* HeaderOf(const RwResEntry* entry) {
    // An instance record's header lies in its resource entry's data.
    return static_cast<const RwD3D9InstanceHeader*>(RwResEntryGetData(const_cast<RwResEntry*>(entry)));
}

struct NativeLayout {
    RwUInt32 elements;  // E, end marker included
    RwUInt32 payload;   // bytes after the chunk header
};

// Returns the declaration's element count, end marker included; NativeWrite treats 0 as an unknown
// declaration.
RwUInt32 ElementCount(const RwD3D9InstanceHeader* header, D3DVERTEXELEMENT9* out) {
    return RwD3D9GetVertexDeclarationElements(header->vertexDeclaration, out, kMaxElements);
}

// Predicts NativeWrite's payload byte for byte: platform id and block size words, header, meshes,
// element count, 8 bytes per element, 16-bit indices, and each stream record with its vertex data.
// Take 2 meshes, 5 elements, 300 indices, 100 vertices, a first stream of stride 32 and an empty
// second stream: 8+64+72+4+40 = 188, plus 600, plus 16+3200, plus 16, giving 4020.
NativeLayout LayoutOf(const RwD3D9InstanceHeader* header) {
    D3DVERTEXELEMENT9 elements[kMaxElements];
    NativeLayout layout;
    layout.elements = ElementCount(header, elements);
    RwUInt32 bytes = 8 + kBlockHeader + kBlockMesh * header->numMeshes + 4 + 8 * layout.elements;
    if (header->indexBuffer != nullptr) bytes += 2 * header->totalNumIndex;
    for (const RwD3D9VertexStream& stream : header->vertexStream) {
        bytes += kStreamRecord;
        if (stream.vertexBuffer != nullptr) bytes += header->totalNumVertex * stream.stride;
    }
    layout.payload = bytes;
    return layout;
}

// Little-endian words into a byte vector.
struct Writer {
    std::vector<RwUInt8> bytes;
    // Lowest byte first: 0x12345678 becomes 78 56 34 12.
    void U32(RwUInt32 v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<RwUInt8>(v >> (8 * i)));
    }
    void U16(RwUInt16 v) {
        bytes.push_back(static_cast<RwUInt8>(v));
        bytes.push_back(static_cast<RwUInt8>(v >> 8));
    }
    void U8(RwUInt8 v) { bytes.push_back(v); }
    void Raw(const void* data, RwUInt32 n) {
        const RwUInt8* p = static_cast<const RwUInt8*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
};

// Sixteen bytes; the buffer pointer is stored only as a presence word, 1 or 0.
void WriteStreamRecord(Writer& w, const RwD3D9VertexStream& s) {
    w.U32(s.vertexBuffer != nullptr ? 1 : 0);
    w.U32(s.offset);
    w.U32(s.stride);
    w.U16(s.geometryFlags);
    w.U8(s.managed);
    w.U8(s.foreign);
}

// Copies size bytes of the buffer starting at offset; a failed lock returns false with nothing
// copied.
bool LockAndCopy(IDirect3DVertexBuffer9* buffer, RwUInt32 offset, RwUInt32 size, Writer& w) {
    void* data = nullptr;
    if (FAILED(buffer->Lock(offset, size, &data, D3DLOCK_NOSYSLOCK)) || data == nullptr) return false;
    w.Raw(data, size);
    buffer->Unlock();
    return true;
}

// Builds the whole payload in memory first, so the chunk header can carry its exact size, then
// writes the header and the bytes. Buffers are locked one at a time and unlocked after copying.
RwBool NativeWrite(RwStream* stream, const RwResEntry* entry, const RpMaterialList* materials) {
    const RwD3D9InstanceHeader* h = HeaderOf(entry);
    D3DVERTEXELEMENT9 elements[kMaxElements];
    const RwUInt32 numElements = ElementCount(h, elements);
    if (numElements == 0) return RwD3D9LogFailure("RwD3D9NativeWrite", "declaration unknown");
    Writer w;
    w.U32(rwD3D9PLATFORMID);
    // The block size counts the header and mesh records only, not the two leading words;
    // NativeRead derives the mesh count from it.
    w.U32(kBlockHeader + kBlockMesh * h->numMeshes);
    w.U32(h->serialNumber);
    w.U32(h->numMeshes);
    w.U32(h->indexBuffer != nullptr ? 1 : 0);
    w.U32(h->primType);
    // The stream records are written here and again before each stream's data; NativeRead keeps
    // only the second copy.
    WriteStreamRecord(w, h->vertexStream[0]);
    WriteStreamRecord(w, h->vertexStream[1]);
    w.U32(h->useOffsets ? 1 : 0);
    w.U32(h->vertexDeclaration != nullptr ? 1 : 0);
    w.U32(h->totalNumIndex);
    w.U32(h->totalNumVertex);
    const RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(const_cast<RwD3D9InstanceHeader*>(h));
    for (RwUInt32 m = 0; m < h->numMeshes; ++m) {
        const RwD3D9InstanceMesh& mesh = meshes[m];
        w.U32(mesh.numIndex);
        w.U32(mesh.minVert);
        // Materials are stored as their index in the owner's material list and turned back into
        // pointers on read.
        w.U32(static_cast<RwUInt32>(RpMaterialListFindMaterialIndex(materials, mesh.material)));
        w.U32(mesh.vertexAlpha);
        // Shader pointers cannot be stored, only whether one was set.
        w.U32(mesh.vertexShader != nullptr ? 1 : 0);
        w.U32(mesh.baseIndex);
        w.U32(mesh.numVertices);
        w.U32(mesh.startIndex);
        w.U32(mesh.numPrimitives);
    }
    w.U32(numElements);
    for (RwUInt32 e = 0; e < numElements; ++e) {
        w.U16(elements[e].Stream);
        w.U16(elements[e].Offset);
        w.U8(elements[e].Type);
        w.U8(elements[e].Method);
        w.U8(elements[e].Usage);
        w.U8(elements[e].UsageIndex);
    }
    if (h->indexBuffer != nullptr) {
        void* data = nullptr;
        // Indices are 16-bit, so the buffer holds twice the index count in bytes.
        if (FAILED(h->indexBuffer->Lock(0, 2 * h->totalNumIndex, &data, 0)) || data == nullptr) {
            return RwD3D9LogFailure("RwD3D9NativeWrite", "index buffer not locked");
        }
        w.Raw(data, 2 * h->totalNumIndex);
        h->indexBuffer->Unlock();
    }
    for (const RwD3D9VertexStream& s : h->vertexStream) {
        WriteStreamRecord(w, s);
        // Each present stream adds totalNumVertex times its stride, read from its own offset in
        // the buffer.
        if (s.vertexBuffer != nullptr && !LockAndCopy(s.vertexBuffer, s.offset, h->totalNumVertex * s.stride, w)) {
            return RwD3D9LogFailure("RwD3D9NativeWrite", "vertex buffer not locked");
        }
    }
    const RwUInt32 size = static_cast<RwUInt32>(w.bytes.size());
    if (!RwStreamWriteChunkHeader(stream, rwID_STRUCT, size, rwLIBRARYVERSION, rwLIBRARYBUILD)) return FALSE;
    return RwStreamWrite(stream, w.bytes.data(), size) != nullptr ? TRUE : FALSE;
}

// Reads little-endian words, never past the chunk.
struct Reader {
    RwStream* stream;
    RwUInt32 left;
    bool ok = true;
    bool Bytes(void* out, RwUInt32 n) {
        // A failure sticks: later reads return zeros and do nothing, so a caller may read a group
        // of fields and test ok once after them.
        if (!ok || n > left || RwStreamRead(stream, out, n) != n) return ok = false;
        left -= n;
        return true;
    }
    // Assembles lowest byte first: bytes 78 56 34 12 give 0x12345678.
    RwUInt32 U32() {
        RwUInt8 b[4] = {0, 0, 0, 0};
        Bytes(b, 4);
        return static_cast<RwUInt32>(b[0]) | static_cast<RwUInt32>(b[1]) << 8 | static_cast<RwUInt32>(b[2]) << 16 |
               static_cast<RwUInt32>(b[3]) << 24;
    }
    RwUInt16 U16() {
        RwUInt8 b[2] = {0, 0};
        Bytes(b, 2);
        return static_cast<RwUInt16>(b[0] | b[1] << 8);
    }
    RwUInt8 U8() {
        RwUInt8 b = 0;
        Bytes(&b, 1);
        return b;
    }
};

// A stream record as stored, with the presence word kept beside fields that will receive a live
// buffer.
struct StoredStream {
    RwUInt32 present;
    RwD3D9VertexStream stream;
};

StoredStream ReadStreamRecord(Reader& r) {
    StoredStream s = {};
    s.present = r.U32();
    s.stream.offset = r.U32();
    s.stream.stride = r.U32();
    s.stream.geometryFlags = r.U16();
    s.stream.managed = r.U8();
    s.stream.foreign = r.U8();
    return s;
}

// Logs and returns FALSE, so callers can return its result directly.
RwBool ReadFail(const char* what) {
    RwD3D9LogFailure("RwD3D9NativeRead", what);
    return FALSE;
}

// The record made by a read: freed whole when the read fails.
void DropEntry(RwResEntry** slot) {
    RwResEntry* entry = *slot;
    if (entry == nullptr) return;
    // The instance's contents go through the same routine set as the entry's destroy notice; then
    // the slot is cleared before the block is freed, so the owner never points at freed memory.
    RwD3D9InstanceDestroy(entry);
    *slot = nullptr;
    RwFree(entry);
}

// owner: the geometry or sector; dynamic: streams as private dynamic buffers (a geometry of
// several morph targets).
RwBool NativeRead(RwStream* stream, void* owner, RwResEntry** slot, const RpMaterialList* materials, bool dynamic) {
    RwUInt32 length = 0, version = 0;
    // Any version from the oldest readable one to the current library version is accepted.
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, &version)) return ReadFail("no struct chunk");
    if (version < rwLIBRARYOLDESTVERSION || version > rwLIBRARYVERSION) {
        RwErrorSetCommon(E_RW_BADVERSION);
        return ReadFail("version");
    }
    // The chunk's stored length may promise more than the stream holds: every count below is
    // bounded by what is left, so it is the bytes really there that bound them.
    if (length > RwStreamGetBytesLeft(stream)) return ReadFail("chunk longer than its stream");
    Reader r{stream, length};
    // The first word must be this platform's id; a chunk too short to hold it leaves ok false and
    // is refused the same way.
    if (r.U32() != rwD3D9PLATFORMID || !r.ok) return ReadFail("not this platform's data");
    const RwUInt32 blockSize = r.U32();
    // The block must be the 64-byte header plus whole 36-byte mesh records and must fit in what
    // remains. A block size of 136 gives (136-64)/36 = 2 meshes, while 130 is refused.
    if (!r.ok || blockSize < kBlockHeader || (blockSize - kBlockHeader) % kBlockMesh != 0 || blockSize > r.left) {
        return ReadFail("instance block size");
    }
    const RwUInt32 numMeshes = (blockSize - kBlockHeader) / kBlockMesh;
    if (numMeshes > 0xFFFF) return ReadFail("mesh count");
    const RwUInt32 size = RwD3D9InstanceHeaderSize(numMeshes);
    // A record already in the slot is released before the new one replaces it.
    if (*slot != nullptr) RwResourcesFreeEntry(*slot);
    // One allocation holds the entry followed by the header and its mesh array.
    RwResEntry* entry = static_cast<RwResEntry*>(RwMalloc(sizeof(RwResEntry) + size, kNativeHint));
    if (entry == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return ReadFail("no memory for the record");
    }
    entry->next = entry->prev = nullptr;
    entry->size = static_cast<RwInt32>(size);
    entry->owner = owner;
    entry->ownerRef = slot;
    entry->destroyNotify = RwD3D9InstanceDestroy;
    *slot = entry;
    RwD3D9InstanceHeader* h = static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry));
    // Zeroing leaves every buffer and declaration pointer null until it is made, so a dropped
    // record frees only what was created.
    std::memset(h, 0, size);
    auto fail = [slot](const char* what) {
        DropEntry(slot);
        return ReadFail(what);
    };

    h->serialNumber = r.U32();
    // The stored mesh count must agree with the one derived from the block size.
    if (r.U32() != numMeshes) return fail("mesh count differs from the block size");
    r.U32();  // index-buffer word: made anew
    h->primType = r.U32();
    ReadStreamRecord(r);  // the stream records are read again before their data
    ReadStreamRecord(r);
    r.U32();  // use-offsets: follows from the streams read
    r.U32();  // declaration word: made anew
    h->totalNumIndex = r.U32();
    h->totalNumVertex = r.U32();
    h->numMeshes = numMeshes;
    // Only the Direct3D 9 primitive types from point list to triangle fan are accepted.
    if (h->primType < D3DPT_POINTLIST || h->primType > D3DPT_TRIANGLEFAN) return fail("primitive type");
    RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(h);
    // Material indices wait here until streams and elements are checked, then become material
    // pointers.
    std::vector<RwUInt32> materialIndex(numMeshes);
    for (RwUInt32 m = 0; m < numMeshes; ++m) {
        RwD3D9InstanceMesh& mesh = meshes[m];
        mesh.numIndex = r.U32();
        mesh.minVert = r.U32();
        materialIndex[m] = r.U32();
        mesh.vertexAlpha = r.U32() != 0 ? 1 : 0;
        r.U32();  // vertex shader: none until a shader pipeline sets one
        mesh.baseIndex = r.U32();
        mesh.numVertices = r.U32();
        mesh.startIndex = r.U32();
        mesh.numPrimitives = r.U32();
    }
    const RwUInt32 numElements = r.U32();
    if (!r.ok) return fail("short instance block");
    // The count must cover at least the end marker and at most kMaxElements, and is refused before
    // the array is filled.
    if (numElements < 1 || numElements > kMaxElements) return fail("element count");
    D3DVERTEXELEMENT9 elements[kMaxElements];
    for (RwUInt32 e = 0; e < numElements; ++e) {
        elements[e].Stream = r.U16();
        elements[e].Offset = r.U16();
        elements[e].Type = r.U8();
        elements[e].Method = r.U8();
        elements[e].Usage = r.U8();
        elements[e].UsageIndex = r.U8();
    }
    if (!r.ok) return fail("short element list");
    const D3DVERTEXELEMENT9 end = D3DDECL_END();
    // The last element read must be the declaration end marker.
    if (std::memcmp(&elements[numElements - 1], &end, sizeof(end)) != 0) return fail("element list without its end");

    // Indices.
    const bool indexed = h->totalNumIndex != 0;
    // Whether indices exist follows from the stored total, not from the stored index-buffer word.
    // Dividing what is left avoids overflowing twice the count: with 1000 bytes left, at most 500
    // indices fit.
    if (indexed) {
        if (h->totalNumIndex > r.left / 2) return fail("index count past the chunk");
        void* data = nullptr;
        if (!RwD3D9IndexBufferCreate(h->totalNumIndex, &h->indexBuffer)) {
            h->indexBuffer = nullptr;
            return fail("index buffer not created");
        }
        if (FAILED(h->indexBuffer->Lock(0, 2 * h->totalNumIndex, &data, 0)) || data == nullptr) {
            return fail("index buffer not locked");
        }
        const bool read = r.Bytes(data, 2 * h->totalNumIndex);
        // Each mesh's indices count from its first vertex: one past its vertex count would draw
        // from another mesh's vertices or past the buffer.
        bool inside = true;
        // The indices are checked while the buffer is still locked; a short read skips the check.
        const RwUInt16* indices = static_cast<const RwUInt16*>(data);
        for (RwUInt32 m = 0; read && inside && m < numMeshes; ++m) {
            const RwD3D9InstanceMesh& mesh = meshes[m];
            // A mesh whose index range passes the total is left to the mesh-range check below,
            // which refuses it.
            if (static_cast<RwUInt64>(mesh.startIndex) + mesh.numIndex > h->totalNumIndex) continue;  // refused below
            for (RwUInt32 i = 0; i < mesh.numIndex && inside; ++i) inside = indices[mesh.startIndex + i] < mesh.numVertices;
        }
        // Unlocked before either failure, so no buffer stays locked when the record is dropped.
        h->indexBuffer->Unlock();
        if (!read) return fail("short indices");
        if (!inside) return fail("an index past its mesh's vertices");
    }

    // Streams.
    RwUInt32 present = 0;
    for (int s = 0; s < 2; ++s) {
        // Only stride and geometry flags come from the stored record; offset and managed come from
        // the buffer made here.
        const StoredStream one = ReadStreamRecord(r);  // the one before the data holds
        if (!r.ok) return fail("short stream record");
        if (!one.present) continue;
        RwD3D9VertexStream& v = h->vertexStream[s];
        v.stride = one.stream.stride;
        v.geometryFlags = one.stream.geometryFlags;
        const RwUInt64 bytes = static_cast<RwUInt64>(h->totalNumVertex) * v.stride;
        // The byte count is computed in 64 bits so a huge vertex count cannot wrap. For example,
        // 100 vertices of stride 32 need 3200 bytes still left in the chunk.
        if (v.stride == 0 || v.stride > 0xFFFF || bytes > r.left) return fail("vertex data past the chunk");
        const RwUInt32 n = static_cast<RwUInt32>(bytes);
        void* data = nullptr;
        // Dynamic records get a private buffer at offset 0, locked with discard. Others share a
        // static buffer at the offset it hands back and are marked managed.
        if (dynamic) {
            v.offset = 0;
            if (!RwD3D9DynamicVertexBufferCreate(n, &v.vertexBuffer)) {
                v.vertexBuffer = nullptr;
                return fail("dynamic vertex buffer not created");
            }
            if (FAILED(v.vertexBuffer->Lock(0, n, &data, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK))) data = nullptr;
        } else {
            if (!RwD3D9CreateVertexBuffer(v.stride, n, &v.vertexBuffer, &v.offset)) {
                v.vertexBuffer = nullptr;
                return fail("static vertex buffer not created");
            }
            v.managed = 1;
            if (FAILED(v.vertexBuffer->Lock(v.offset, n, &data, D3DLOCK_NOSYSLOCK))) data = nullptr;
        }
        if (data == nullptr) return fail("vertex buffer not locked");
        const bool read = r.Bytes(data, n);
        // Unlocked before the read result is tested, as with the index buffer.
        v.vertexBuffer->Unlock();
        if (!read) return fail("short vertex data");
        ++present;
    }
    // A lone second stream is refused: stream 0 must have data whenever any stream does.
    if (present > 0 && h->vertexStream[0].vertexBuffer == nullptr) return fail("no stream 0");

    // Elements, meshes and materials against what was read.
    for (RwUInt32 e = 0; e + 1 < numElements; ++e) {
        // Every element but the end marker must name stream 0 or 1 with a buffer and a known type,
        // and must end within that stream's stride. A 12-byte FLOAT3 at offset 24 needs a stride
        // of at least 36.
        const D3DVERTEXELEMENT9& el = elements[e];
        if (el.Stream > 1 || el.Type > D3DDECLTYPE_FLOAT16_4 || h->vertexStream[el.Stream].vertexBuffer == nullptr ||
            el.Offset + RwD3D9GetDeclTypeSize(el.Type) > h->vertexStream[el.Stream].stride) {
            return fail("element outside its stream");
        }
    }
    // With no material list, every mesh fails the material index check.
    const RwInt32 numMaterials = materials != nullptr ? materials->numMaterials : 0;
    for (RwUInt32 m = 0; m < numMeshes; ++m) {
        RwD3D9InstanceMesh& mesh = meshes[m];
        // An indexed mesh counts by its indices and an unindexed one by its vertices; its
        // primitive count may not exceed what that count allows for the primitive type.
        const RwUInt32 count = indexed ? mesh.numIndex : mesh.numVertices;
        // Ranges are summed in 64 bits so a large start plus count cannot wrap past the totals.
        if (static_cast<RwUInt64>(mesh.minVert) + mesh.numVertices > h->totalNumVertex ||
            (indexed && static_cast<RwUInt64>(mesh.startIndex) + mesh.numIndex > h->totalNumIndex) ||
            mesh.numPrimitives > RwD3D9DrawPrimitiveCount(h->primType, count)) {
            return fail("mesh range outside the totals");
        }
        if (materialIndex[m] >= static_cast<RwUInt32>(numMaterials)) return fail("material index");
        // The checked index becomes the material pointer.
        mesh.material = materials->materials[materialIndex[m]];
    }
    // The declaration is made only from the elements checked above.
    if (!RwD3D9CreateVertexDeclaration(elements, &h->vertexDeclaration)) {
        h->vertexDeclaration = nullptr;
        return fail("declaration not created");
    }
    // Stream offsets are used only when both streams are present and the device reports
    // stream-offset support.
    const bool offsets = present >= 2 && (RwD3D9GetCaps()->DevCaps2 & D3DDEVCAPS2_STREAMOFFSET) != 0;
    h->useOffsets = offsets ? TRUE : FALSE;
    for (RwUInt32 m = 0; m < numMeshes; ++m) {
        // With fewer than two streams, the base index also counts the vertices before the record's
        // place in the shared buffer: offset 6400 at stride 32, plus minVert 10, gives 210.
        meshes[m].baseIndex = present < 2 && h->vertexStream[0].stride != 0
                                  ? h->vertexStream[0].offset / h->vertexStream[0].stride + meshes[m].minVert
                                  : meshes[m].minVert;
    }
    return TRUE;
}

}  // namespace

// Registers an engine plug-in that only counts opens, then a zeroed, copied 32-bit word on
// geometries and on world sectors. A failed step returns FALSE and skips the rest.
RwBool RwD3D9WorldExtensionsAttach(void) {
    if (RwEngineRegisterPlugin(0, rwID_D3D9EXTRAFLAGS, CountOpen, CountClose) < 0) return FALSE;
    s_world.geometryOffset = RpGeometryRegisterPlugin(static_cast<RwInt32>(sizeof(RwUInt32)), rwID_D3D9EXTRAFLAGS,
                                                      ClearWord, nullptr, CopyWord);
    if (s_world.geometryOffset < 0) return FALSE;
    s_world.sectorOffset = RpWorldSectorRegisterPlugin(static_cast<RwInt32>(sizeof(RwUInt32)), rwID_D3D9EXTRAFLAGS,
                                                       ClearWord, nullptr, CopyWord);
    return s_world.sectorOffset >= 0 ? TRUE : FALSE;
}

RwBool RwD3D9WorldLibraryAttach(void) {
    if (!RwD3D9LightExtensionAttach() || !RwD3D9WorldExtensionsAttach()) return FALSE;
    const RwD3D9DeviceRestoreCallBack current = RwD3D9GetDeviceRestoreCallback();
    // Skipping its own callback keeps a repeated attach from recording it as the previous one,
    // which would make each restore call itself.
    if (current != RwD3D9WorldLibraryRestore) s_world.previousRestore = current;
    RwD3D9SetDeviceRestoreCallback(RwD3D9WorldLibraryRestore);
    return TRUE;
}

void* RwD3D9WorldModuleOpen(void* instance, RwInt32, RwInt32) {
    ++s_world.worldModuleOpens;
    return instance;
}
void* RwD3D9WorldModuleClose(void* instance, RwInt32, RwInt32) {
    --s_world.worldModuleOpens;
    return instance;
}

// Reads the registered word; this requires a successful extensions attach, since the offset is -1
// until then.
RwUInt32 RwD3D9GeometryGetExtraFlags(const RpGeometry* geometry) { return *Word(geometry, s_world.geometryOffset); }

RpGeometry* RwD3D9GeometrySetExtraFlags(RpGeometry* geometry, RwUInt32 flags) {
    *Word(geometry, s_world.geometryOffset) = flags;
    return geometry;
}

RwUInt32 RwD3D9WorldSectorGetExtraFlags(const RpWorldSector* sector) { return *Word(sector, s_world.sectorOffset); }

// A geometry already listed is ignored, so each geometry appears at most once. The node list is
// created on first use with 128 nodes per block. If the list or a node cannot be had, the failure
// is logged and the geometry stays unlisted.
void RwD3D9GeometryRegisterForReinstance(RpGeometry* geometry) {
    if (RwD3D9GeometryIsRegisteredForReinstance(geometry)) return;
    if (s_world.restoreNodes == nullptr) {
        s_world.restoreNodes = RwFreeListCreate(static_cast<RwInt32>(sizeof(RestoreNode)), 128, sizeof(void*), kRestoreHint);
        if (s_world.restoreNodes == nullptr) {
            RwD3D9LogFailure("RwD3D9GeometryRegisterForReinstance", "no restore list");
            return;
        }
    }
    RestoreNode* node = static_cast<RestoreNode*>(RwFreeListAlloc(s_world.restoreNodes, kRestoreHint));
    if (node == nullptr) {
        RwD3D9LogFailure("RwD3D9GeometryRegisterForReinstance", "no room");
        return;
    }
    node->geometry = geometry;
    // New geometries go to the front of the list.
    node->next = s_world.restoreList;
    s_world.restoreList = node;
}

void RwD3D9GeometryUnregisterForReinstance(RpGeometry* geometry) {
    // Walks the links themselves, so a match can be unhooked without a previous pointer; a
    // geometry not listed is ignored.
    for (RestoreNode** link = &s_world.restoreList; *link != nullptr; link = &(*link)->next) {
        if ((*link)->geometry != geometry) continue;
        RestoreNode* node = *link;
        *link = node->next;
        RwFreeListFree(s_world.restoreNodes, node);
        return;
    }
}

RwBool RwD3D9GeometryIsRegisteredForReinstance(const RpGeometry* geometry) {
    for (const RestoreNode* node = s_world.restoreList; node != nullptr; node = node->next) {
        if (node->geometry == geometry) return TRUE;
    }
    return FALSE;
}

RwUInt32 RwD3D9WorldGetRestoreGeneration(void) { return s_world.restoreGeneration; }

void RwD3D9WorldLibraryRestore(void) {
    // The replaced callback runs before the generation is raised and the listed geometries are
    // marked.
    if (s_world.previousRestore != nullptr) s_world.previousRestore();
    ++s_world.restoreGeneration;
    for (RestoreNode* node = s_world.restoreList; node != nullptr; node = node->next) {
        // Marks each listed geometry as locked in all its parts since its last instancing.
        node->geometry->lockedSinceLastInst = rpGEOMETRYLOCKALL;
    }
}

// The new pipeline becomes both the owned one and the current default; lights and vertex-shader
// state are set up only once it exists.
RwBool RwD3D9DefaultAtomicPipelineCreate(void) {
    RwPipeline* pipeline = OneNodePipeline(RwD3D9AtomicAllInOneNodeGet());
    if (pipeline == nullptr) return FALSE;
    s_world.driverAtomicPipeline = s_world.atomicPipeline = pipeline;
    RwD3D9LightsOpen();
    RwD3D9VertexShaderStateInit();
    return TRUE;
}

// Empties the restore list, closes lights and empties the shader cache. It then destroys only the
// owned pipeline, never one the application set, and clears both pointers.
void RwD3D9DefaultAtomicPipelineDestroy(void) {
    EmptyRestoreList();
    RwD3D9LightsClose();
    RwD3D9VertexShaderCacheEmpty();
    if (s_world.driverAtomicPipeline != nullptr) RwPipelineDestroy(s_world.driverAtomicPipeline);
    s_world.driverAtomicPipeline = s_world.atomicPipeline = nullptr;
}

RwBool RwD3D9DefaultWorldSectorPipelineCreate(void) {
    RwPipeline* pipeline = OneNodePipeline(RwD3D9WorldSectorAllInOneNodeGet());
    if (pipeline == nullptr) return FALSE;
    s_world.driverSectorPipeline = s_world.sectorPipeline = pipeline;
    return TRUE;
}

void RwD3D9DefaultWorldSectorPipelineDestroy(void) {
    if (s_world.driverSectorPipeline != nullptr) RwPipelineDestroy(s_world.driverSectorPipeline);
    s_world.driverSectorPipeline = s_world.sectorPipeline = nullptr;
}

RwBool RwD3D9DefaultPipelinesCreate(void) {
    // Clearing first means the destroy on failure touches only what this call created, and a
    // failed sector pipeline also takes down the atomic one.
    s_world.atomicPipeline = s_world.driverAtomicPipeline = nullptr;
    s_world.sectorPipeline = s_world.driverSectorPipeline = nullptr;
    if (!RwD3D9DefaultAtomicPipelineCreate() || !RwD3D9DefaultWorldSectorPipelineCreate()) {
        RwD3D9DefaultPipelinesDestroy();
        return FALSE;
    }
    return TRUE;
}

void RwD3D9DefaultPipelinesDestroy(void) {
    // Teardown runs in the reverse order of creation.
    RwD3D9DefaultWorldSectorPipelineDestroy();
    RwD3D9DefaultAtomicPipelineDestroy();
}

void RwD3D9DefaultAtomicPipelineSet(RwPipeline* pipeline) {
    // A pipeline set here is not owned and is never destroyed by this file.
    s_world.atomicPipeline = pipeline != nullptr ? pipeline : s_world.driverAtomicPipeline;
}
void RwD3D9DefaultWorldSectorPipelineSet(RwPipeline* pipeline) {
    s_world.sectorPipeline = pipeline != nullptr ? pipeline : s_world.driverSectorPipeline;
}
RwPipeline* RwD3D9GetDefaultAtomicPipeline(void) { return s_world.atomicPipeline; }
RwPipeline* RwD3D9GetDefaultWorldSectorPipeline(void) { return s_world.sectorPipeline; }

RwBool RwD3D9NativeGeometryRead(RwStream* stream, RpGeometry* geometry) {
    // A geometry of two or more morph targets reads into dynamic buffers.
    return NativeRead(stream, geometry, &geometry->repEntry, &geometry->matList, geometry->numMorphTargets >= 2);
}

RwBool RwD3D9NativeGeometryWrite(RwStream* stream, const RpGeometry* geometry) {
    // A non-native geometry, or one with no record, writes nothing and succeeds, matching a size
    // of 0.
    if (!(geometry->flags & rpGEOMETRYNATIVE) || geometry->repEntry == nullptr) return TRUE;
    return NativeWrite(stream, geometry->repEntry, &geometry->matList);
}

RwInt32 RwD3D9NativeGeometryGetSize(const RpGeometry* geometry) {
    if (!(geometry->flags & rpGEOMETRYNATIVE) || geometry->repEntry == nullptr) return 0;
    // The chunk header plus the payload that LayoutOf predicts for the record.
    return static_cast<RwInt32>(rwCHUNKHEADERSIZE + LayoutOf(HeaderOf(geometry->repEntry)).payload);
}

RwBool RwD3D9NativeWorldSectorRead(RwStream* stream, RpWorldSector* sector) {
    // A sector's materials come from its world, so a sector without a world cannot be read.
    RpWorld* world = RpWorldSectorGetWorld(sector);
    if (world == nullptr) return ReadFail("sector in no world");
    return NativeRead(stream, sector, &sector->repEntry, &world->matList, false);
}

RwBool RwD3D9NativeWorldSectorWrite(RwStream* stream, const RpWorldSector* sector) {
    const RpWorld* world = RpWorldSectorGetWorld(sector);
    // The native flag tested is the world's, not the sector's.
    if (world == nullptr || !(world->flags & rpGEOMETRYNATIVE) || sector->repEntry == nullptr) return TRUE;
    return NativeWrite(stream, sector->repEntry, &world->matList);
}

RwInt32 RwD3D9NativeWorldSectorGetSize(const RpWorldSector* sector) {
    const RpWorld* world = RpWorldSectorGetWorld(sector);
    if (world == nullptr || !(world->flags & rpGEOMETRYNATIVE) || sector->repEntry == nullptr) return 0;
    return static_cast<RwInt32>(rwCHUNKHEADERSIZE + LayoutOf(HeaderOf(sector->repEntry)).payload);
}

RwStream* RwD3D9AtomicRightsWrite(RwStream* stream, RwInt32, const void* atomic, RwInt32, RwInt32) {
    // Each rights writer passes its object's pipeline to WriteRights.
    return WriteRights(stream, static_cast<const RpAtomic*>(atomic)->pipeline);
}
RwStream* RwD3D9WorldRightsWrite(RwStream* stream, RwInt32, const void* world, RwInt32, RwInt32) {
    return WriteRights(stream, static_cast<const RpWorld*>(world)->pipeline);
}
RwStream* RwD3D9MaterialRightsWrite(RwStream* stream, RwInt32, const void* material, RwInt32, RwInt32) {
    return WriteRights(stream, static_cast<const RpMaterial*>(material)->pipeline);
}
RwStream* RwD3D9WorldSectorRightsWrite(RwStream* stream, RwInt32, const void* sector, RwInt32, RwInt32) {
    return WriteRights(stream, static_cast<const RpWorldSector*>(sector)->pipeline);
}
RwInt32 RwD3D9WorldSectorRightsGetSize(const void* sector, RwInt32, RwInt32) {
    const RwPipeline* pipeline = static_cast<const RpWorldSector*>(sector)->pipeline;
    // Eight bytes, the two words WriteRights emits, but only when the sector has a pipeline with a
    // non-zero plug-in id.
    return pipeline != nullptr && pipeline->pluginId != 0 ? 8 : 0;
}
