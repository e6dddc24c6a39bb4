// 1,000 random segments through a height field of 101 x 101 vertices (20,000 triangles), with
// the writer kit's collision tree beside the same queries testing every triangle (the hits are
// checked equal first); and the strip build of that grid beside its triangle-list build, with
// the index counts as counters, and the strip build with the plain newest-first edge search.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/core/RwMatrix.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpCollision.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpMesh_p.h"
#include "engine/world/RpWorld.h"
#include "tests/support/StartedEngine.h"
#include "tools/clumpwriter/CollisionBuilder.h"
#include "tools/clumpwriter/ModelFixtures.h"

namespace {

// Vertices per side: 100 × 100 cells of two triangles each give the 20,000 triangles.
constexpr RwInt32 kSide = 101;
constexpr int kSegments = 1000;

// Both plugins are needed for the collision queries; the && short-circuits, so the collision
// plugin is not attached when the world plugin fails.
RwBool Attach() { return RpWorldPluginAttach() && RpCollisionPluginAttach(); }

// The grid with heights; a tree when asked.
RpGeometry* HeightField(bool tree) {
    RpGeometry* g = clumpwriter::MakeGridGeometry(kSide);
    if (g == nullptr) return nullptr;
    for (RwInt32 v = 0; v < g->numVertices; ++v) {
        RwV3d& p = g->morphTarget[0].verts[v];
        // Each height is 3·sin(0.2x)·cos(0.15y), so it stays within ±3; at x = 10, y = 0 it is
        // 3·sin(2) ≈ 2.73.
        p.z = 3.0f * std::sin(p.x * 0.2f) * std::cos(p.y * 0.15f);
    }
    // The bounding sphere is recalculated because the heights have just moved the vertices.
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    // Without a tree the geometry is returned as is; when the tree build fails, the geometry is
    // destroyed and null comes back, which Scene keeps as a null atomic.
    if (tree && !clumpwriter::BuildGeometryCollision(g, {true, 8, false})) {
        RpGeometryDestroy(g);
        return nullptr;
    }
    return g;
}

std::vector<RwLine> Segments() {
    // A fixed seed gives every run, and both scenes of one run, the same 1,000 segments.
    std::mt19937 rng(99);
    std::uniform_real_distribution<RwReal> across(-5, 105);
    std::uniform_real_distribution<RwReal> height(-6, 6);
    std::vector<RwLine> lines;
    // Braced initialisers evaluate left to right, so the draws come in a fixed order; start
    // heights lie in [0, 12) and end heights in [-12, 0), so every segment runs downward across z
    // = 0.
    for (int i = 0; i < kSegments; ++i) lines.push_back({{across(rng), across(rng), height(rng) + 6}, {across(rng), across(rng), height(rng) - 6}});
    return lines;
}

struct Scene {
    RpGeometry* geometry = nullptr;
    RpAtomic* atomic = nullptr;
    RwFrame* frame = nullptr;
    // When the height field is not made, atomic and frame stay null, which the benchmark checks
    // before use.
    explicit Scene(bool tree) {
        geometry = HeightField(tree);
        if (geometry == nullptr) return;
        atomic = RpAtomicCreate();
        frame = RwFrameCreate();
        RpAtomicSetFrame(atomic, frame);
        RpAtomicSetGeometry(atomic, geometry, 0);
    }
    // The atomic goes first, before the frame and geometry it was given.
    ~Scene() {
        if (atomic != nullptr) RpAtomicDestroy(atomic);
        if (frame != nullptr) RwFrameDestroy(frame);
        if (geometry != nullptr) RpGeometryDestroy(geometry);
    }
};

// Every hit of every segment: (segment, triangle, distance).
std::vector<std::pair<RwInt32, RwReal>> Hits(RpAtomic* atomic, const std::vector<RwLine>& lines) {
    std::vector<std::pair<RwInt32, RwReal>> hits;
    for (size_t i = 0; i < lines.size(); ++i) {
        RpIntersection is;
        is.type = rpINTERSECTLINE;
        is.t.line = lines[i];
        RpCollisionAtomicForAllTriangles(atomic, &is, [](RpIntersection*, RpCollisionTriangle* t, RwReal d, void* data) {
            static_cast<std::vector<std::pair<RwInt32, RwReal>>*>(data)->push_back({t->index, d});
            return t;
        }, &hits);
    }
    // Sorting by triangle index, then distance, makes the list independent of the order in which
    // the tree or the flat search visits triangles, so the two lists can be compared exactly.
    std::sort(hits.begin(), hits.end());
    return hits;
}

void Segments(benchmark::State& state, bool tree) {
    test::StartedEngine engine(Attach);
    Scene scene(tree);
    // The scene with the opposite setting exists only for the agreement check before timing.
    Scene other(!tree);
    const std::vector<RwLine> lines = Segments();
    if (!engine.ok || scene.atomic == nullptr || other.atomic == nullptr) {
        state.SkipWithError("no height field");
        return;
    }
    const auto hits = Hits(scene.atomic, lines);
    // An empty hit list also skips, so a run in which no segment hits anything cannot pass as
    // agreement.
    if (hits.empty() || hits != Hits(other.atomic, lines)) {
        state.SkipWithError("the tree and every triangle disagree");
        return;
    }
    // Each iteration runs all segments, including collecting and sorting the hits.
    for (auto _ : state) benchmark::DoNotOptimize(Hits(scene.atomic, lines).size());
    state.counters["hits"] = static_cast<double>(hits.size());
    // Items are segments, so the rate reads as segment queries per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSegments);
}

void SegmentsThroughTheTree(benchmark::State& state) { Segments(state, true); }
void SegmentsAgainstEveryTriangle(benchmark::State& state) { Segments(state, false); }

// The grid's triangles in a mesh builder.
RpMeshBuilder* GridBuilder(const RpGeometry* g) {
    // The builder is sized for the triangle count; when it cannot be made, the loop does not run
    // and null is returned.
    RpMeshBuilder* builder = RpMeshBuilderCreate(static_cast<RwUInt32>(g->numTriangles));
    for (RwInt32 t = 0; builder != nullptr && t < g->numTriangles; ++t) {
        const RpTriangle& tri = g->triangles[t];
        // Every triangle gets the first material of the geometry's list.
        RpMeshBuilderAddTriangle(builder, g->matList.materials[0], tri.vertIndex[0], tri.vertIndex[1],
                                 tri.vertIndex[2], 0, 0, 0, 0);
    }
    return builder;
}

void Build(benchmark::State& state, int how) {
    test::StartedEngine engine(Attach);
    RpGeometry* g = engine.ok ? clumpwriter::MakeGridGeometry(kSide) : nullptr;
    if (g == nullptr) {
        state.SkipWithError("no grid");
        return;
    }
    RwUInt32 indices = 0;
    for (auto _ : state) {
        // Filling the builder is paused out, so only the build itself is timed.
        state.PauseTiming();
        RpMeshBuilder* builder = GridBuilder(g);
        state.ResumeTiming();
        RpMeshHeader* header = nullptr;
        if (how == 0) {
            header = RpMeshHeaderBuild(builder, FALSE);  // frees the builder
            builder = nullptr;
        } else {
            // The two strip benchmarks differ only in the third option, which is TRUE for the
            // newest-first edge search.
            const RpMeshStripOptions options = {FALSE, TRUE, how == 2 ? TRUE : FALSE};
            header = RpMeshStripBuild(builder, &options);
        }
        state.PauseTiming();
        // Only the strip path still holds its builder here, since the list path cleared the
        // pointer after the build freed it.
        if (builder != nullptr) RpMeshBuilderDestroy(builder);
        if (header == nullptr) {
            state.SkipWithError("the build failed");
            break;
        }
        // Every iteration builds the same grid, so the last count stands for all of them.
        indices = header->totalIndicesInMesh;
        RpMeshHeaderDestroy(header);
        state.ResumeTiming();
    }
    // Stays 0 when the first build failed.
    state.counters["indices"] = indices;
    RpGeometryDestroy(g);
}

void TriangleListBuild(benchmark::State& state) { Build(state, 0); }
void StripBuild(benchmark::State& state) { Build(state, 1); }
void StripBuildNewestFirstEdgeList(benchmark::State& state) { Build(state, 2); }

}  // namespace

BENCHMARK(SegmentsThroughTheTree)->Unit(benchmark::kMillisecond);
BENCHMARK(SegmentsAgainstEveryTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK(TriangleListBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(StripBuild)->Unit(benchmark::kMillisecond);
// This one runs a single iteration.
BENCHMARK(StripBuildNewestFirstEdgeList)->Unit(benchmark::kMillisecond)->Iterations(1);
