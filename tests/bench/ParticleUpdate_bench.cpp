// One frame of a full 10,000-particle recipe emitter (one RpPrtStdAtomicUpdate and one software
// instancing of its tank) beside a struct-of-arrays loop written here doing the same maths:
// ageing, dropping, force, interpolated size and colour, emission of the frame's new particles
// and the camera-facing quads. The loop is checked against the tank before it is timed; the
// ratio of the two times is the figure.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/core/RwEngine.h"
#include "engine/world/RpPTank.h"
#include "engine/world/RpPrtStd.h"
#include "engine/world/RpWorld.h"
#include "tests/support/StartedEngine.h"
#include "tools/particlewriter/ParticleRecipe.h"

namespace {

constexpr RwInt32 kMax = 10000;
constexpr RwReal kStep = 1.0f / 60.0f;
// Emission adds at most 167 particles per step, so reaching 10,000 takes at least 60 steps (60 ×
// 167 = 10,020, trimmed by the kMax cap).
constexpr int kWarmSteps = 70;  // more than a life: the tank is full

RwBool Attach() { return RpWorldPluginAttach() && RpPTankPluginAttach() && RpPrtStdPluginAttach(); }

// Both the engine emitter and the arrays are built from this one description; fields not set here
// keep the EmitterDescription defaults.
particlewriter::EmitterDescription Recipe() {
    particlewriter::EmitterDescription d;
    d.perBatch = kMax;
    d.maxParticles = kMax;
    d.perEmission = 167;
    // The gap equals the step, so the arrays emit every step: next is computed as time + kStep,
    // the same float addition that advances time, so next <= time holds on the following step.
    d.gap = kStep;
    return d;
}

// The recipe's particles as plain arrays, with the quads they make.
struct Arrays {
    // Per particle: inv is 1 / life, w0/h0 the start size and wd/hd the change from start to end
    // size; c0 and cd hold the start colour and its change for the four channels, red to alpha.
    std::vector<float> age, life, inv, vx, vy, vz, px, py, pz, w0, h0, wd, hd;
    std::vector<float> c0[4], cd[4];
    // Four corners, colours and texture coordinates per particle, laid out as the tank's vertices
    // are.
    std::vector<RwV3d> corners;
    std::vector<RwRGBA> colours;
    std::vector<RwTexCoords> uvs;
    std::vector<RwV2d> size;
    std::vector<RwRGBA> colour;
    int count = 0;
    float time = 0.0f;
    float next = 0.0f;

    // Everything is sized to kMax up front, so Step never reallocates; only the first count
    // entries are live.
    Arrays() {
        for (std::vector<float>* a : {&age, &life, &inv, &vx, &vy, &vz, &px, &py, &pz, &w0, &h0, &wd, &hd}) {
            a->resize(kMax);
        }
        for (int k = 0; k < 4; ++k) {
            c0[k].resize(kMax);
            cd[k].resize(kMax);
        }
        corners.resize(4 * kMax);
        colours.resize(4 * kMax);
        uvs.resize(4 * kMax);
        size.resize(kMax);
        colour.resize(kMax);
    }

    // Clamps to 0..255 and truncates, so 254.9 gives 254; NaN fails v > 0 and gives 0.
    static RwUInt8 Byte(float v) { return v > 0.0f ? (v >= 255.0f ? 255 : static_cast<RwUInt8>(v)) : 0; }

    // Survivors are copied down to index kept in their original order, so the live particles stay
    // a dense prefix whose order SameAsTank compares index by index.
    void Step(const particlewriter::EmitterDescription& d) {
        const float dt = kStep;
        time += dt;
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            const float a = age[i] + dt;
            // A particle whose age reaches its life exactly is dropped; written as a negation so a
            // NaN age is dropped too.
            if (!(a < life[i])) continue;
            const float t = std::fmin(a * inv[i], 1.0f);
            const float y = vy[i] + dt * d.force.y;
            age[kept] = a;
            life[kept] = life[i];
            inv[kept] = inv[i];
            vx[kept] = vx[i] + dt * d.force.x;
            vy[kept] = y;
            vz[kept] = vz[i] + dt * d.force.z;
            // The position uses the velocity already updated this step, not the old one.
            px[kept] = px[i] + dt * vx[kept];
            py[kept] = py[i] + dt * y;
            pz[kept] = pz[i] + dt * vz[kept];
            w0[kept] = w0[i];
            h0[kept] = h0[i];
            wd[kept] = wd[i];
            hd[kept] = hd[i];
            size[kept] = {w0[i] + t * wd[i], h0[i] + t * hd[i]};
            for (int k = 0; k < 4; ++k) {
                c0[k][kept] = c0[k][i];
                cd[k][kept] = cd[k][i];
            }
            colour[kept] = {Byte(c0[0][i] + t * cd[0][i]), Byte(c0[1][i] + t * cd[1][i]), Byte(c0[2][i] + t * cd[2][i]),
                            Byte(c0[3][i] + t * cd[3][i])};
            ++kept;
        }
        count = kept;
        // New particles are emitted after ageing, so they are not aged in their first step and
        // show their start size and colour.
        if (next <= time) {
            // Caps emission so count never exceeds kMax: with 9,900 live, only 100 are added.
            const int n = std::min(d.perEmission, kMax - count);
            for (int k = 0; k < n; ++k, ++count) {
                const int i = count;
                age[i] = 0.0f;
                life[i] = d.life;
                inv[i] = 1.0f / d.life;
                vx[i] = d.direction.x * d.speed;
                vy[i] = d.direction.y * d.speed;
                vz[i] = d.direction.z * d.speed;
                px[i] = py[i] = pz[i] = 0.0f;
                w0[i] = d.startSize.x;
                h0[i] = d.startSize.y;
                wd[i] = d.endSize.x - d.startSize.x;
                hd[i] = d.endSize.y - d.startSize.y;
                // Reads startColour and endColour as four consecutive floats starting at red.
                const float* s = &d.startColour.red;
                const float* e = &d.endColour.red;
                for (int c = 0; c < 4; ++c) {
                    c0[c][i] = s[c];
                    cd[c][i] = e[c] - s[c];
                }
                size[i] = {w0[i], h0[i]};
                colour[i] = {Byte(s[0]), Byte(s[1]), Byte(s[2]), Byte(s[3])};
            }
            next = time + d.gap;
        }
        // Quads facing a camera whose negated right axis is (-1, 0, 0) and up axis (0, 1, 0).
        for (int i = 0; i < count; ++i) {
            // A 2 x 2 particle at the origin gives corners (1,-1), (-1,-1), (-1,1), (1,1), with v
            // = 1 on the two lower corners.
            const float hx = size[i].x * 0.5f;
            const float hy = size[i].y * 0.5f;
            RwV3d* q = &corners[4 * static_cast<size_t>(i)];
            q[0] = {px[i] + hx, py[i] - hy, pz[i]};
            q[1] = {px[i] - hx, py[i] - hy, pz[i]};
            q[2] = {px[i] - hx, py[i] + hy, pz[i]};
            q[3] = {px[i] + hx, py[i] + hy, pz[i]};
            RwRGBA* c = &colours[4 * static_cast<size_t>(i)];
            c[0] = c[1] = c[2] = c[3] = colour[i];
            RwTexCoords* uv = &uvs[4 * static_cast<size_t>(i)];
            uv[0] = {0.0f, 1.0f};
            uv[1] = {1.0f, 1.0f};
            uv[2] = {1.0f, 0.0f};
            uv[3] = {0.0f, 0.0f};
        }
    }
};

// Owns the emitter and its reference; ok is true only if both were made. Step updates, then
// renders, and the render is what fills the tank geometry that SameAsTank reads.
struct Scene {
    explicit Scene(const test::StartedEngine& engine) {
        ok = engine.ok && particlewriter::MakeEmitter(Recipe(), nullptr, &emitter) &&
             particlewriter::MakeReference(emitter, {0.0f, 0.0f, 0.0f}, &reference);
        if (ok) particlewriter::StartEmitting(&reference);
    }
    ~Scene() {
        particlewriter::ReleaseReference(&reference);
        particlewriter::ReleaseEmitter(&emitter);
    }
    void Step() {
        RwReal step = kStep;
        RpPrtStdAtomicUpdate(reference.atomic, &step);
        RpAtomicRender(reference.atomic);
    }
    // The number of live particles in the emitter's tank.
    RwInt32 Count() const { return RpPrtStdEmitterGetPTank(reference.emitter)->numPrt; }
    particlewriter::ParticleEmitter emitter;
    particlewriter::ParticleReference reference;
    bool ok = false;
};

// The engine's tank and the arrays after the same steps agree within 1e-4.
bool SameAsTank(Scene& scene, const Arrays& arrays) {
    RpAtomic* tank = particlewriter::TankOf(scene.reference);
    // Differing counts fail before any vertex is compared.
    if (scene.Count() != arrays.count) return false;
    for (int i = 0; i < arrays.count; ++i) {
        for (int k = 0; k < 4; ++k) {
            // Positions may differ by up to 1e-4 per axis; colours must match exactly.
            const RwV3d& a = tank->geometry->morphTarget[0].verts[4 * i + k];
            const RwV3d& b = arrays.corners[4 * static_cast<size_t>(i) + k];
            if (std::fabs(a.x - b.x) > 1e-4f || std::fabs(a.y - b.y) > 1e-4f || std::fabs(a.z - b.z) > 1e-4f) {
                return false;
            }
            const RwRGBA& ca = tank->geometry->preLitLum[4 * i + k];
            const RwRGBA& cb = arrays.colours[4 * static_cast<size_t>(i) + k];
            if (ca.red != cb.red || ca.green != cb.green || ca.blue != cb.blue || ca.alpha != cb.alpha) return false;
        }
    }
    return true;
}

void EngineParticleFrame(benchmark::State& state) {
    test::StartedEngine engine(Attach);
    Scene scene(engine);
    if (!scene.ok) {
        state.SkipWithError("no emitter");
        return;
    }
    // Both sides are warmed from the same recipe through the same number of steps, and only then
    // compared.
    Arrays arrays;
    const particlewriter::EmitterDescription d = Recipe();
    for (int i = 0; i < kWarmSteps; ++i) {
        scene.Step();
        arrays.Step(d);
    }
    // The tank must also be full, so every timed frame runs at kMax particles.
    if (scene.Count() != kMax || !SameAsTank(scene, arrays)) {
        state.SkipWithError("the arrays do not match the tank");
        return;
    }
    // Only the engine's frame is timed here; the arrays serve just the check above.
    for (auto _ : state) scene.Step();
    // Counts kMax particles per frame, so the two benchmarks' rates compare directly.
    state.SetItemsProcessed(state.iterations() * kMax);
}

void StructOfArraysFrame(benchmark::State& state) {
    Arrays arrays;
    const particlewriter::EmitterDescription d = Recipe();
    for (int i = 0; i < kWarmSteps; ++i) arrays.Step(d);
    for (auto _ : state) {
        arrays.Step(d);
        // Keeps the corner writes from being optimised away, since nothing else reads them.
        benchmark::DoNotOptimize(arrays.corners.data());
    }
    state.SetItemsProcessed(state.iterations() * kMax);
}

BENCHMARK(EngineParticleFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(StructOfArraysFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
