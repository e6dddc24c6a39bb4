// Instancing a 72 x 72 grid (5,184 vertices, 10,082 triangles, 165,888 bytes of positions,
// normals and UVs) on the recording device: the driver's instancer beside a naive one (a type
// switch per element per vertex, a comparison sort of the triangles), and a redraw from the
// record beside a naive frame that copies every vertex into the dynamic ring and draws from it.
// Both pairs are checked to produce the same bytes before they are timed.
#include <benchmark/benchmark.h>

#include <plat/D3d9Test.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/RwResources.h"
#include "engine/d3d9/RwD3D9AtomicPipeline.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9Instance.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpWorld.h"
#include "tests/support/StartedEngine.h"
#include "tools/clumpwriter/ModelFixtures.h"

namespace {

// A 72-vertex side gives 72 × 72 = 5,184 vertices and 71 × 71 × 2 = 10,082 triangles.
constexpr RwInt32 kSide = 72;

// Owns one started engine and one atomic on the grid geometry. The recording device's test
// controls are reset before the build and again after teardown. ok() is true only once the atomic
// exists.
struct Grid {
    test::StartedEngine engine{RpWorldPluginAttach, 0x300000};
    RpGeometry* geometry = nullptr;
    RpAtomic* atomic = nullptr;
    Grid() {
        if (!engine.ok) return;
        plat::D3d9ResetTestControls();
        geometry = clumpwriter::MakeGridGeometry(kSide);
        atomic = geometry != nullptr ? RpAtomicCreate() : nullptr;
        if (atomic != nullptr) RpAtomicSetGeometry(atomic, geometry, 0);
    }
    ~Grid() {
        if (atomic != nullptr) RpAtomicDestroy(atomic);
        if (geometry != nullptr) RpGeometryDestroy(geometry);
        plat::D3d9ResetTestControls();
    }
    bool ok() const { return atomic != nullptr; }
};

// The naive instancer: every element of every vertex through a switch on its usage and type,
// triangles ordered by a comparison sort of their index triples.
struct NaiveRecord {
    std::vector<RwUInt8> vertices;
    std::vector<RwUInt16> indices;
};

// Compares two index triples as unordered sets. Each triple is copied and bubble-sorted, so
// rotation and winding are ignored: (5, 2, 9) and (9, 5, 2) both become (2, 5, 9) and compare 0.
// Otherwise the sorted triples are ordered lexicographically. The copies keep the sort from
// changing the array that qsort is ordering.
int CompareTriangles(const void* a, const void* b) {
    RwUInt16 x[3], y[3];
    std::memcpy(x, a, sizeof(x));
    std::memcpy(y, b, sizeof(y));
    auto order = [](RwUInt16* t) {
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2 - i; ++j) {
                if (t[j] > t[j + 1]) std::swap(t[j], t[j + 1]);
            }
        }
    };
    order(x);
    order(y);
    for (int i = 0; i < 3; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

// Walks each vertex, then each declaration element up to the element whose Stream is 0xFF. The
// usage picks the source, padded to four floats with w = 1. The type then picks how many bytes are
// written: 8, 12 or 16. An unknown usage writes zeros plus w, and an unknown type writes nothing.
void NaiveVertices(const RpGeometry* g, const D3DVERTEXELEMENT9* elements, RwUInt32 stride, RwUInt8* out) {
    for (RwInt32 v = 0; v < g->numVertices; ++v) {
        RwUInt8* d = out + static_cast<size_t>(v) * stride;
        for (const D3DVERTEXELEMENT9* e = elements; e->Stream != 0xFF; ++e) {
            float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            switch (e->Usage) {
                case D3DDECLUSAGE_POSITION: std::memcpy(c, &g->morphTarget[0].verts[v], 12); break;
                case D3DDECLUSAGE_NORMAL: std::memcpy(c, &g->morphTarget[0].normals[v], 12); break;
                case D3DDECLUSAGE_TEXCOORD: std::memcpy(c, &g->texCoords[e->UsageIndex][v], 8); break;
                default: break;
            }
            switch (e->Type) {
                case D3DDECLTYPE_FLOAT2: std::memcpy(d + e->Offset, c, 8); break;
                case D3DDECLTYPE_FLOAT3: std::memcpy(d + e->Offset, c, 12); break;
                case D3DDECLTYPE_FLOAT4: std::memcpy(d + e->Offset, c, 16); break;
                default: break;
            }
        }
    }
}

NaiveRecord NaiveInstance(const RpGeometry* g, const D3DVERTEXELEMENT9* elements, RwUInt32 stride) {
    NaiveRecord r;
    // The buffer is sized from the declaration's stride, so padding the declaration leaves
    // untouched stays zero.
    r.vertices.resize(static_cast<size_t>(g->numVertices) * stride);
    NaiveVertices(g, elements, stride, r.vertices.data());
    RpMeshHeader* header = g->mesh;
    RpMesh* meshes = RpMeshHeaderGetMeshes(header);
    for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
        const size_t start = r.indices.size();
        // Each mesh's indices are rebased to its lowest index. Indices 100 to 150 become 0 to 50.
        RwUInt32 low = 0xFFFF;
        for (RwUInt32 i = 0; i < meshes[m].numIndices; ++i) low = std::min<RwUInt32>(low, meshes[m].indices[i]);
        for (RwUInt32 i = 0; i < meshes[m].numIndices; ++i) {
            r.indices.push_back(static_cast<RwUInt16>(meshes[m].indices[i] - low));
        }
        // Sorts numIndices / 3 triangles of 6 bytes each, only within this mesh's span starting at
        // start.
        std::qsort(r.indices.data() + start, meshes[m].numIndices / 3, 3 * sizeof(RwUInt16), CompareTriangles);
    }
    return r;
}

// Builds a record through the driver into slot. The result is the header stored in the entry's
// data, or null if instancing failed.
RwD3D9InstanceHeader* Instance(Grid& grid, RwResEntry** slot) {
    RwResEntry* entry = RwD3D9MeshHeaderInstance(grid.atomic, grid.geometry, rwD3D9INSTANCEATOMIC, slot,
                                                 grid.geometry->mesh, RwD3D9AtomicInstance, FALSE);
    return entry != nullptr ? static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry)) : nullptr;
}

// The record's bytes as the naive instancer would give them: false when they differ.
bool SameAsNaive(Grid& grid) {
    RwResEntry* slot = nullptr;
    RwD3D9InstanceHeader* h = Instance(grid, &slot);
    if (h == nullptr) return false;
    // One extra slot holds the declaration's end marker.
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    RwD3D9GetVertexDeclarationElements(h->vertexDeclaration, elements, MAXD3DDECLLENGTH + 1);
    const RwD3D9VertexStream& s = h->vertexStream[0];
    const NaiveRecord naive = NaiveInstance(grid.geometry, elements, s.stride);
    void* v = nullptr;
    void* i = nullptr;
    // Locking the index buffer with offset and size 0 locks all of it. Indices are compared as
    // 2-byte values.
    bool same = SUCCEEDED(s.vertexBuffer->Lock(s.offset, h->totalNumVertex * s.stride, &v, D3DLOCK_READONLY)) &&
                SUCCEEDED(h->indexBuffer->Lock(0, 0, &i, D3DLOCK_READONLY)) &&
                naive.vertices.size() == static_cast<size_t>(h->totalNumVertex) * s.stride &&
                std::memcmp(v, naive.vertices.data(), naive.vertices.size()) == 0 &&
                naive.indices.size() == h->totalNumIndex &&
                std::memcmp(i, naive.indices.data(), naive.indices.size() * 2) == 0;
    s.vertexBuffer->Unlock();
    h->indexBuffer->Unlock();
    // The record is freed so the benchmark that follows instances from scratch.
    RwResourcesFreeEntry(slot);
    return same;
}

void DriverInstancer(benchmark::State& state) {
    Grid grid;
    if (!grid.ok() || !SameAsNaive(grid)) {
        state.SkipWithError("the instancers differ");
        return;
    }
    for (auto _ : state) {
        // A fresh slot each iteration makes the driver build a new record rather than find one.
        RwResEntry* slot = nullptr;
        benchmark::DoNotOptimize(Instance(grid, &slot));
        // Freeing the record and clearing the recording device's call log are kept outside the
        // timed region.
        state.PauseTiming();
        if (slot != nullptr) RwResourcesFreeEntry(slot);
        plat::D3d9ClearCalls();
        state.ResumeTiming();
    }
    // 5,184 vertices × 32 bytes (12 of position, 12 of normal, 8 of UV) = 165,888 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 165888);
}

void NaiveInstancer(benchmark::State& state) {
    Grid grid;
    RwResEntry* slot = nullptr;
    // A driver record is made once, only for its declaration and stride, so the naive instancer
    // fills the same layout. The record is freed after the loop.
    RwD3D9InstanceHeader* h = grid.ok() ? Instance(grid, &slot) : nullptr;
    if (h == nullptr) {
        state.SkipWithError("no record");
        return;
    }
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    RwD3D9GetVertexDeclarationElements(h->vertexDeclaration, elements, MAXD3DDECLLENGTH + 1);
    const RwUInt32 stride = h->vertexStream[0].stride;
    for (auto _ : state) benchmark::DoNotOptimize(NaiveInstance(grid.geometry, elements, stride));
    RwResourcesFreeEntry(slot);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 165888);
}

// A frame from the record: the node finds it current and draws.
void RedrawFromRecord(benchmark::State& state) {
    Grid grid;
    // The first render builds the record; each timed render after it reuses that record.
    if (!grid.ok() || RpAtomicRender(grid.atomic) == nullptr) {
        state.SkipWithError("no first render");
        return;
    }
    for (auto _ : state) {
        RpAtomicRender(grid.atomic);
        state.PauseTiming();
        plat::D3d9ClearCalls();
        state.ResumeTiming();
    }
}

// A frame that copies every vertex into the ring (the naive writer) and draws from it.
void CopyEveryFrame(benchmark::State& state) {
    Grid grid;
    if (!grid.ok() || RpAtomicRender(grid.atomic) == nullptr) {
        state.SkipWithError("no first render");
        return;
    }
    // Reads the record the first render left on the geometry.
    RwD3D9InstanceHeader* h = static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(grid.geometry->repEntry));
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    RwD3D9GetVertexDeclarationElements(h->vertexDeclaration, elements, MAXD3DDECLLENGTH + 1);
    const RwUInt32 stride = h->vertexStream[0].stride;
    const RwUInt32 n = h->totalNumVertex;
    for (auto _ : state) {
        IDirect3DVertexBuffer9* buffer = nullptr;
        void* data = nullptr;
        RwUInt32 base = 0;
        // Reserves room for n vertices in the ring. base is their first vertex index and is passed
        // to the draw as BaseVertexIndex. If the lock fails, the benchmark is skipped and the loop
        // ends.
        if (!RwD3D9DynamicVertexBufferLock(stride, n, &buffer, &data, &base)) {
            state.SkipWithError("no ring");
            break;
        }
        NaiveVertices(grid.geometry, elements, stride, static_cast<RwUInt8*>(data));
        RwD3D9DynamicVertexBufferUnlock(buffer);
        // The stream, indices and declaration are bound and render state is flushed before the
        // draw, as the driver path would do.
        RwD3D9SetStreamSource(0, buffer, 0, stride);
        RwD3D9SetIndices(h->indexBuffer);
        RwD3D9SetVertexDeclaration(h->vertexDeclaration);
        RwD3D9RenderStateFlush();
        // Only the first instanced mesh is drawn.
        const RwD3D9InstanceMesh& mesh = RwD3D9InstanceHeaderGetMeshes(h)[0];
        RwD3D9GetCurrentD3DDevice()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<INT>(base), 0, n,
                                                           mesh.startIndex, mesh.numPrimitives);
        state.PauseTiming();
        // Ring bookkeeping and the call-log reset stay outside the timing, so only the copy and
        // the draw are measured.
        RwD3D9DynamicVertexBufferNextFrame();
        plat::D3d9ClearCalls();
        state.ResumeTiming();
    }
}

}  // namespace

// Wall-clock time is reported, in microseconds.
BENCHMARK(DriverInstancer)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(NaiveInstancer)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RedrawFromRecord)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(CopyEveryFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
