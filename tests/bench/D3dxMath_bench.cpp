// D3DX's row-vector products over 10,000 items beside the same products written with glm. The
// D3DX rows are glm's columns, so A x B is glm's B * A and v x M is glm's M * v. The matrix
// products sum in the same order and are checked equal bit for bit; glm adds a vector's four
// terms pairwise, so the transformed points are checked equal within a few units of rounding.
// Both checks run before anything is timed.
#include <d3dx9.h>
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kCount = 10000;

struct Items {
    std::vector<D3DXMATRIX>  matrices;  // 10,000 left operands
    D3DXMATRIX               right;
    std::vector<D3DXVECTOR3> points;
    Items() : matrices(kCount), points(kCount) {
        // The fixed seed gives the same operands on every run.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-10.0f, 10.0f);
        for (D3DXMATRIX& m : matrices) {
            for (auto& row : m.m) {
                for (float& f : row) f = value(random);
            }
        }
        for (auto& row : right.m) {
            for (float& f : row) f = value(random);
        }
        // An affine right operand keeps the division by w well away from zero.
        right._14 = right._24 = right._34 = 0.0f;
        // With column four at (0, 0, 0, 1), every point's w is exactly 1.0, so the division only
        // adds the cost of the step.
        right._44 = 1.0f;
        for (D3DXVECTOR3& p : points) p = {value(random), value(random), value(random)};
    }
};

// The function-local static is built on first call and then shared by the check and all four
// benchmarks, so the 10,000 random items are made once and never inside a timed loop.
const Items& TheItems() {
    static const Items items;
    return items;
}

// Reinterprets the 16 row-major floats as glm's column-major storage, so D3DX row i becomes glm
// column i; this transposes by copying and needs both types to be 64 bytes of floats.
glm::mat4 Glm(const D3DXMATRIX& m) {
    glm::mat4 g;
    std::memcpy(&g, m.m, sizeof(g));
    return g;
}

void MultiplyD3dx(const Items& items, std::vector<D3DXMATRIX>& out) {
    for (int i = 0; i < kCount; ++i) D3DXMatrixMultiply(&out[i], &items.matrices[i], &items.right);
}
// Because operands arrive transposed, glm's right * left[i] yields the transpose of D3DX's left[i]
// x right, which is laid out byte for byte like D3DX's result.
void MultiplyGlm(const std::vector<glm::mat4>& left, const glm::mat4& right, std::vector<glm::mat4>& out) {
    for (int i = 0; i < kCount; ++i) out[i] = right * left[i];
}
void TransformD3dx(const Items& items, std::vector<D3DXVECTOR3>& out) {
    for (int i = 0; i < kCount; ++i) D3DXVec3TransformCoord(&out[i], &items.points[i], &items.right);
}
void TransformGlm(const std::vector<glm::vec3>& points, const glm::mat4& m, std::vector<glm::vec3>& out) {
    for (int i = 0; i < kCount; ++i) {
        // The point gets w = 1, as D3DXVec3TransformCoord assumes.
        const glm::vec4 r = m * glm::vec4(points[i], 1.0f);
        // Dividing by r.w matches the projection that D3DXVec3TransformCoord performs.
        out[i] = glm::vec3(r) / r.w;
    }
}

// Both sides once, compared bit for bit.
bool SameResults() {
    const Items& items = TheItems();
    std::vector<D3DXMATRIX> d3dx(kCount);
    std::vector<glm::mat4> left(kCount), glm(kCount);
    for (int i = 0; i < kCount; ++i) left[i] = Glm(items.matrices[i]);
    MultiplyD3dx(items, d3dx);
    MultiplyGlm(left, Glm(items.right), glm);
    // One memcmp covers all 10,000 results, because both vectors hold 16 contiguous floats per
    // element in the same order.
    if (std::memcmp(d3dx.data(), glm.data(), sizeof(D3DXMATRIX) * kCount) != 0) return false;
    std::vector<D3DXVECTOR3> points(kCount);
    std::vector<glm::vec3> in(kCount), gpoints(kCount);
    for (int i = 0; i < kCount; ++i) in[i] = glm::vec3(items.points[i].x, items.points[i].y, items.points[i].z);
    TransformD3dx(items, points);
    TransformGlm(in, Glm(items.right), gpoints);
    // Tolerance is relative above magnitude 1 and absolute below it: b = 250 allows 2.5e-3, while
    // b = 0.3 allows 1e-5.
    auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-5f * std::fmax(1.0f, std::fabs(b)); };
    for (int i = 0; i < kCount; ++i) {
        if (!near(points[i].x, gpoints[i].x) || !near(points[i].y, gpoints[i].y) || !near(points[i].z, gpoints[i].z)) {
            return false;
        }
    }
    return true;
}

bool Checked(benchmark::State& state) {
    // The static runs SameResults only for the first benchmark that calls it; every later
    // benchmark reuses the verdict and is skipped with the same error when the results differ.
    static const bool same = SameResults();
    if (!same) state.SkipWithError("D3DX and glm results differ");
    return same;
}

void D3dxMatrixMultiply(benchmark::State& state) {
    if (!Checked(state)) return;
    const Items& items = TheItems();
    // Output is allocated before the loop, so only the products are timed.
    std::vector<D3DXMATRIX> out(kCount);
    for (auto _ : state) {
        MultiplyD3dx(items, out);
        // DoNotOptimize and ClobberMemory keep the compiler from discarding the stores as unused
        // results.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Reporting iterations times 10,000 gives a rate per product rather than per pass.
    state.SetItemsProcessed(state.iterations() * kCount);
}

void GlmMatrixMultiply(benchmark::State& state) {
    if (!Checked(state)) return;
    const Items& items = TheItems();
    std::vector<glm::mat4> left(kCount), out(kCount);
    // The conversion to glm happens before timing, so GlmMatrixMultiply times only the products,
    // as D3dxMatrixMultiply does.
    for (int i = 0; i < kCount; ++i) left[i] = Glm(items.matrices[i]);
    const glm::mat4 right = Glm(items.right);
    for (auto _ : state) {
        MultiplyGlm(left, right, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void D3dxTransformCoord(benchmark::State& state) {
    if (!Checked(state)) return;
    const Items& items = TheItems();
    std::vector<D3DXVECTOR3> out(kCount);
    for (auto _ : state) {
        TransformD3dx(items, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void GlmTransformCoord(benchmark::State& state) {
    if (!Checked(state)) return;
    const Items& items = TheItems();
    std::vector<glm::vec3> in(kCount), out(kCount);
    // The points are copied into glm vectors outside the loop, so the timed work matches the D3DX
    // side.
    for (int i = 0; i < kCount; ++i) in[i] = glm::vec3(items.points[i].x, items.points[i].y, items.points[i].z);
    const glm::mat4 m = Glm(items.right);
    for (auto _ : state) {
        TransformGlm(in, m, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(D3dxMatrixMultiply)->Unit(benchmark::kMicrosecond);
BENCHMARK(GlmMatrixMultiply)->Unit(benchmark::kMicrosecond);
BENCHMARK(D3dxTransformCoord)->Unit(benchmark::kMicrosecond);
BENCHMARK(GlmTransformCoord)->Unit(benchmark::kMicrosecond);

}  // namespace
