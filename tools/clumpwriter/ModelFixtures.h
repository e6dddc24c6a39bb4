// Clumps built with the engine's create calls, for tests, fuzz seeds and benchmarks: the model
// files are written from these, never committed.
#pragma once

#include "engine/core/RwPipeline.h"
#include "engine/core/RwTexture.h"
#include "engine/world/RpClump.h"

namespace clumpwriter {

// Frames: root 0 with children 1 and 2, frame 3 below 1. Geometry A (4 vertices, 3 triangles,
// pre-lit colours, two UV sets, normals, two morph targets; its material list holds materials
// m0, m1, m0 with the two textures) on the atomics of frames 1 and 2; geometry B (one UV set,
// one untextured material) on the atomic of frame 3, whose pipeline is the one given (its
// plug-in id travels in the stream). A point light on frame 0, a spot light on frame 2, a
// camera on frame 3. Every geometry has its mesh header. The caller's textures and pipeline
// stay the caller's.
struct FixtureParts {
    RwTexture* textures[2] = {nullptr, nullptr};
    RwPipeline* pipeline = nullptr;
};
RpClump* MakeFixtureClump(const FixtureParts& parts);

// A geometry of a side x side grid of vertices in the z = 0 plane (2 (side-1)^2 triangles),
// with normals, one UV set and one untextured material; its mesh header is built.
RpGeometry* MakeGridGeometry(RwInt32 side);
// A clump of `atomics` atomics on one frame, each with a grid geometry of its own.
RpClump* MakeGridClump(RwInt32 atomics, RwInt32 side);

// Builds the geometry's native data on the current device (an atomic rendered once with the
// native-instance flag) and flags it native, as an exporter does before writing it. False when no
// record was made.
bool MakeGeometryNative(RpGeometry* geometry);

// A 4 x 4 texture of that name in the current dictionary (which holds its one reference).
RwTexture* MakeDictionaryTexture(const char* name);

// Atomics taken from the engine's free list and not given back: 0 after every failed read.
RwInt32 CountUsedAtomics();

}  // namespace clumpwriter
