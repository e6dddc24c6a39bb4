// The game's cel shader file, compiled as the game compiles it and run on the interpreter against
// its formulas worked in C++.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/platform/d3dx/ShaderRun.h"

namespace {

using d3dxtest::Machine;
using d3dxtest::ShaderVec4;

// The path uses backslashes for D3DXCompileShaderFromFileA. The profile test opens the same file
// through fopen with forward slashes.
constexpr char kPath[] = ".\\data\\shaders\\CelVS.fx";

// Compiles one entry point of the file for vs_2_0 and reads the resulting tokens back into a
// program. Any failure is a non-fatal expectation, and the program comes back empty when no shader
// was produced, which callers catch by asserting code is non-empty.
plat::ShaderProgram CompileEntry(const char* path, const char* entry) {
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCompileShaderFromFileA(path, nullptr, nullptr, entry, "vs_2_0", 0, &shader, &errors, nullptr);
    plat::ShaderProgram program;
    EXPECT_EQ(hr, D3D_OK) << (errors != nullptr ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    // The error buffer is released whenever one was returned, whether or not the compile
    // succeeded.
    if (errors != nullptr) errors->Release();
    if (shader == nullptr) return program;
    std::string error;
    EXPECT_TRUE(plat::ReadShaderTokens(static_cast<const uint32_t*>(shader->GetBufferPointer()),
                                       shader->GetBufferSize() / 4, &program, &error))
        << error;
    shader->Release();
    return program;
}

struct V3 {
    double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Divides by the length with no zero check, so every vector passed here must be non-zero, as all
// the fixture normals and light and eye offsets are.
V3 Normalise(V3 a) {
    const double l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// Registers as the game fills them: c0-c3 the transposed world-view-projection, c4 light,
// c5 eye, c6 material colour, bones from c7.
Machine Registers(int bones) {
    // Bone b at c[7 + 3b] scales by s = 1 + 0.05b, rotates by 0.3b radians about y, and translates
    // by (0.1b, -0.2b, 0.05). Bone 0 is therefore a pure offset of 0.05 in z.
    Machine m;
    const float wvp[4][4] = {{1.3f, 0.0f, 0.1f, 0.1f}, {0.0f, 1.7f, -0.2f, 0.0f}, {0.1f, 0.3f, 1.0f, 1.0f}, {0.2f, -0.4f, 5.0f, 6.0f}};
    for (int j = 0; j < 4; ++j) m.c[j] = {wvp[0][j], wvp[1][j], wvp[2][j], wvp[3][j]};
    m.c[4] = {3.0f, 4.0f, -5.0f, 1.0f};
    m.c[5] = {-1.0f, 2.0f, -8.0f, 1.0f};
    m.c[6] = {200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1.0f};
    for (int b = 0; b < bones; ++b) {
        const float a = 0.3f * static_cast<float>(b), cs = std::cos(a), sn = std::sin(a);
        const float s = 1.0f + 0.05f * static_cast<float>(b);
        m.c[7 + 3 * b] = {s * cs, 0.0f, s * sn, 0.1f * static_cast<float>(b)};
        m.c[8 + 3 * b] = {0.0f, s, 0.0f, -0.2f * static_cast<float>(b)};
        m.c[9 + 3 * b] = {-s * sn, 0.0f, s * cs, 0.05f};
    }
    return m;
}

// The outputs the shader must give for object-space P and a normal N (normalised here).
void ExpectCelOutputs(const plat::ShaderOutputs& out, const Machine& m, V3 p, V3 n) {
    // POSITION is (P, 1) through c0-c3, and COLOR0 is c6 unchanged. TEXCOORD0.x and TEXCOORD1.x
    // clamp N against the directions from P to the light at c4 and the eye at c5, with y = 0.5, z
    // = 0 and w = 1.
    n = Normalise(n);
    ShaderVec4 pos;
    for (int j = 0; j < 4; ++j) pos[j] = static_cast<float>(p.x * m.c[j][0] + p.y * m.c[j][1] + p.z * m.c[j][2] + m.c[j][3]);
    const V3 light{m.c[4][0], m.c[4][1], m.c[4][2]}, eye{m.c[5][0], m.c[5][1], m.c[5][2]};
    const double l = std::clamp(Dot(n, Normalise(light - p)), 0.0, 1.0);
    const double e = std::clamp(Dot(n, Normalise(eye - p)), 0.0, 1.0);
    d3dxtest::ExpectNear(out.pos, pos, 1e-5f, "POSITION");
    d3dxtest::ExpectNear(out.colour[0], m.c[6], 1e-5f, "COLOR0");
    d3dxtest::ExpectNear(out.texCoord[0], {static_cast<float>(l), 0.5f, 0.0f, 1.0f}, 1e-5f, "TEXCOORD0");
    d3dxtest::ExpectNear(out.texCoord[1], {static_cast<float>(e), 0.5f, 0.0f, 1.0f}, 1e-5f, "TEXCOORD1");
}

struct Vertex {
    V3 position, normal;
};
const Vertex kVertices[] = {
    {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
    {{1.0f, 2.0f, -1.0f}, {0.0f, 0.0f, -2.0f}},
    {{-0.5f, 0.5f, 0.25f}, {0.6f, -0.8f, 0.0f}},
    {{2.0f, -1.0f, 3.0f}, {-1.0f, -1.0f, 1.0f}},
};

TEST(CelShader, RigidEntryMatchesItsFormulas) {
    const plat::ShaderProgram program = CompileEntry(kPath, "CelShadingVS");
    ASSERT_FALSE(program.code.empty());
    // No bone rows are filled, and the rigid entry reads only c0-c6.
    Machine m = Registers(0);  // the 7 registers of a rigid atomic
    for (const Vertex& v : kVertices) {
        m.v[0] = {float(v.position.x), float(v.position.y), float(v.position.z), 1.0f};
        m.v[1] = {float(v.normal.x), float(v.normal.y), float(v.normal.z), 1.0f};
        ExpectCelOutputs(m.Run(program), m, v.position, v.normal);
    }
}

// The skinned vertex: BLENDWEIGHT float4 and BLENDINDICES as a D3DCOLOR whose bytes are bone x 3.
struct Skin {
    const char* why;
    float       weights[4];
    int         bytes[4];  // in memory order
};

TEST(CelShader, SkinnedEntryMatchesItsFormulas) {
    const plat::ShaderProgram program = CompileEntry(kPath, "CelShadingSkinVS");
    ASSERT_FALSE(program.code.empty());
    // Bones 0-19 fill c7-c66.
    const Machine bones = Registers(20);  // 7 + 3 x 20 = 67 registers
    const Skin kSkins[] = {
        {"byte 15 selects bone 5", {1, 0, 0, 0}, {15, 0, 0, 0}},
        {"weights (1, 0, 0, 0) give bone 0 alone", {1, 0, 0, 0}, {0, 30, 57, 3}},
        {"two bones", {0.25f, 0.75f, 0, 0}, {6, 21, 0, 0}},
        {"four bones", {0.1f, 0.2f, 0.3f, 0.4f}, {57, 3, 33, 12}},
    };
    for (const Skin& s : kSkins) {
        SCOPED_TRACE(s.why);
        for (const Vertex& v : kVertices) {
            Machine m = bones;
            m.v[0] = {float(v.position.x), float(v.position.y), float(v.position.z), 1.0f};
            m.v[1] = {float(v.normal.x), float(v.normal.y), float(v.normal.z), 1.0f};
            m.v[2] = {s.weights[0], s.weights[1], s.weights[2], s.weights[3]};
            // A D3DCOLOR element reads (r, g, b, a): memory bytes 2, 1, 0, 3.
            m.v[3] = {s.bytes[2] / 255.0f, s.bytes[1] / 255.0f, s.bytes[0] / 255.0f, s.bytes[3] / 255.0f};
            V3 p{0, 0, 0}, n{0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                // Because each byte is already the bone times 3, c[7 + byte] is that bone's first
                // row. The position uses h = 1, so the translation applies, and the normal uses h
                // = 0.
                const ShaderVec4* rows = &m.c[7 + s.bytes[k]];
                const double w = s.weights[k];
                auto row = [&](int r, V3 a, double h) {
                    return rows[r][0] * a.x + rows[r][1] * a.y + rows[r][2] * a.z + rows[r][3] * h;
                };
                p = {p.x + w * row(0, v.position, 1), p.y + w * row(1, v.position, 1), p.z + w * row(2, v.position, 1)};
                n = {n.x + w * row(0, v.normal, 0), n.y + w * row(1, v.normal, 0), n.z + w * row(2, v.normal, 0)};
            }
            // The blended normal is not normalised here, because ExpectCelOutputs normalises it.
            ExpectCelOutputs(m.Run(program), m, p, n);
        }
    }
}

// Bone 83 would start at c256: its index byte reads zero rows, never another program's constants.
TEST(CelShader, ABonePastTheRegistersReadsZero) {
    const plat::ShaderProgram program = CompileEntry(kPath, "CelShadingSkinVS");
    ASSERT_FALSE(program.code.empty());
    // Registers(83) fills bones 0-82, and the last one ends at 9 + 3 x 82 = c255, so every
    // register the machine has is set and only bone 83's rows fall outside.
    Machine m = Registers(83);
    m.v[0] = {1.0f, 2.0f, 3.0f, 1.0f};
    m.v[1] = {0.0f, 1.0f, 0.0f, 1.0f};
    m.v[2] = {1, 0, 0, 0};
    m.v[3] = {0, 0, 249 / 255.0f, 0};  // byte 0 = 249 = bone 83
    const plat::ShaderOutputs out = m.Run(program);
    // P = 0: the position is the origin's, the fourth component of each column.
    d3dxtest::ExpectNear(out.pos, {m.c[0][3], m.c[1][3], m.c[2][3], m.c[3][3]}, 1e-6f, "POSITION");
}

// The file also compiles for the other vertex profiles (vs_1_1 moves the index into a0 with mov),
// and each gives the vs_2_0 outputs.
TEST(CelShader, EveryVertexProfileComputesTheSame) {
    std::FILE* f = std::fopen("data/shaders/CelVS.fx", "rb");
    ASSERT_NE(f, nullptr);
    // The string starts at 65536 bytes and is cut to the count that fread returned.
    std::string source(1 << 16, '\0');
    source.resize(std::fread(source.data(), 1, source.size(), f));
    std::fclose(f);
    Machine m = Registers(20);
    m.v[0] = {1.0f, -2.0f, 0.5f, 1.0f};
    m.v[1] = {0.3f, 0.4f, -0.5f, 1.0f};
    m.v[2] = {0.6f, 0.4f, 0, 0};
    // Bytes 0 and 1 are 9 and 27, which are bones 3 and 9, weighted 0.6 and 0.4.
    m.v[3] = {0, 27 / 255.0f, 9 / 255.0f, 0};
    for (const char* entry : {"CelShadingVS", "CelShadingSkinVS"}) {
        const plat::ShaderOutputs want = m.Run(d3dxtest::CompileOrFail(source, entry, "vs_2_0"));
        for (const char* profile : {"vs_1_1", "vs_2_x"}) {
            SCOPED_TRACE(std::string(entry) + " " + profile);
            const plat::ShaderProgram program = d3dxtest::CompileOrFail(source, entry, profile);
            const plat::ShaderOutputs got = m.Run(program);
            // The other profiles must match the vs_2_0 run exactly, with no tolerance.
            EXPECT_EQ(got.pos, want.pos);
            EXPECT_EQ(got.texCoord[0], want.texCoord[0]);
            EXPECT_EQ(got.texCoord[1], want.texCoord[1]);
        }
    }
}

TEST(CelShader, FindsTheFileWhateverTheCase) {
    // A path whose case differs from the stored file's still compiles the entry.
    EXPECT_FALSE(CompileEntry(".\\DATA\\Shaders\\celvs.FX", "CelShadingVS").code.empty());
    ID3DXBuffer* shader = reinterpret_cast<ID3DXBuffer*>(0x1);
    // Compiling the CelShadingPS entry for vs_2_0 must fail and leave `shader` null instead of the
    // 0x1 sentinel.
    EXPECT_LT(D3DXCompileShaderFromFileA(kPath, nullptr, nullptr, "CelShadingPS", "vs_2_0", 0, &shader, nullptr, nullptr), 0);
    EXPECT_EQ(shader, nullptr);
}

}  // namespace
