// The assembled templates and the cel programs on llvmpipe through the device layer: their
// vertex outputs captured by transform feedback and compared with the interpreter's, and the cel
// look drawn with the game's states against golden pictures.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "shader/ShaderInterpreter.h"
#include "shader/ShaderIr.h"
#include "tests/platform/d3d9/gl/GlFixture.h"
#include "tests/support/ShaderTexts.h"

namespace {

// The side in pixels of the square viewport that ExpectSameOutputs divides the captured w by, so
// it must match the size passed to OpenGl in SetUp.
constexpr int kSize = 64;  // the fixture's viewport
constexpr int kVertices = 3;

// Fixture for the transform-feedback comparisons. Culling is turned off so that the single
// captured triangle is drawn whatever its winding, and fixed-function lighting is turned off.
class D3dxShaderGl : public d3d9test::D3d9Gl {
protected:
    // Opens the GL device at kSize x kSize before any state is set, because every later call goes
    // through dev_.
    void SetUp() override {
        OpenGl(kSize, kSize);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    }

    // Draws one triangle of `stride`-byte vertices with the shader and declaration; the captured
    // floats, kD3d9CapturedFloats per vertex.
    std::vector<float> Capture(const DWORD* tokens, const D3DVERTEXELEMENT9* elements, const void* vertices,
                               UINT stride, const float* constants, UINT registers) {
        // Failures here are EXPECTs rather than ASSERTs because the helper returns a value. A null
        // shader or declaration returns an empty vector, and the caller's size ASSERT then stops
        // the test.
        IDirect3DVertexShader9* shader = nullptr;
        IDirect3DVertexDeclaration9* decl = nullptr;
        EXPECT_EQ(dev_->CreateVertexShader(tokens, &shader), D3D_OK);
        EXPECT_EQ(dev_->CreateVertexDeclaration(elements, &decl), D3D_OK);
        if (shader == nullptr || decl == nullptr) return {};
        // Sends `registers` vec4s starting at c0, so `constants` must hold 4 x registers floats.
        dev_->SetVertexShaderConstantF(0, constants, registers);
        dev_->SetVertexShader(shader);
        dev_->SetVertexDeclaration(decl);
        // Capture is switched on before the scene and read back after EndScene, so the buffer
        // holds exactly the three vertices of this one draw. It is switched off again so later
        // draws are not captured.
        plat::D3d9GlCaptureVertexOutputs(true);
        EXPECT_EQ(dev_->BeginScene(), D3D_OK);
        EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, stride), D3D_OK);
        dev_->EndScene();
        std::vector<float> captured = plat::D3d9GlCapturedOutputs();
        plat::D3d9GlCaptureVertexOutputs(false);
        // Unbinds the shader before releasing it and the declaration, so the device is not left
        // pointing at released objects.
        dev_->SetVertexShader(nullptr);
        shader->Release();
        decl->Release();
        return captured;
    }
};

// |a - b| <= tolerance x max(1, |b|) for every captured output against the interpreter's.
void ExpectSameOutputs(const float* got, const plat::ShaderOutputs& want, float tolerance) {
    // The captured position is in the device layer's GL clip space. The next line maps it back to
    // the form the interpreter produces.
    const float w = got[3];
    // x loses w/kSize, y is negated around w/kSize, and z moves from GL's -w..w range to 0..w. For
    // example, w = 2 and a captured z of 0 give z = 1, the middle of the range.
    const float pos[4] = {got[0] - w / kSize, w / kSize - got[1], (got[2] + w) / 2.0f, w};
    // Each pair is an (output name, (GL value, interpreter value)) entry, so that a failure names
    // the register.
    std::vector<std::pair<const char*, std::pair<float, float>>> pairs;
    for (int k = 0; k < 4; ++k) {
        pairs.push_back({"oPos", {pos[k], want.pos[k]}});
        pairs.push_back({"oD0", {got[4 + k], want.colour[0][k]}});
        pairs.push_back({"oD1", {got[8 + k], want.colour[1][k]}});
        // The captured block holds four floats per texture coordinate starting at float 12, after
        // oPos at 0, oD0 at 4 and oD1 at 8.
        for (int t = 0; t < plat::kShaderTexCoords; ++t) pairs.push_back({"oT", {got[12 + 4 * t + k], want.texCoord[t][k]}});
    }
    // Fog is a single float that follows the texture-coordinate block.
    pairs.push_back({"oFog", {got[44], want.fog}});
    for (const auto& [name, values] : pairs) {
        const auto [a, b] = values;
        // The tolerance is relative for values larger than 1 and absolute below that. With
        // tolerance 1e-5, a reference of 200 allows 2e-3, and a reference of 0.01 allows 1e-5.
        EXPECT_LE(std::fabs(a - b), tolerance * std::fmax(1.0f, std::fabs(b))) << name << ": GL " << a << ", interpreter " << b;
    }
}

// Values that pass through expp, logp, rcp or rsq are compared more loosely.
bool Approximate(const plat::ShaderProgram& p) {
    // A single approximating instruction anywhere loosens the tolerance for the whole program,
    // because its error can spread to every output computed after it.
    for (const plat::ShaderInstruction& ins : p.code) {
        if (ins.op == plat::ShaderOp::Expp || ins.op == plat::ShaderOp::Logp || ins.op == plat::ShaderOp::Rcp ||
            ins.op == plat::ShaderOp::Rsq) {
            return true;
        }
    }
    return false;
}

TEST_F(D3dxShaderGl, EveryTemplateComputesOnGlWhatTheInterpreterComputes) {
    // Constants of moderate size; every register distinct.
    float constants[plat::kShaderConsts][4];
    // The same values are kept twice: as raw floats for SetVertexShaderConstantF and as ShaderVec4
    // for the interpreter.
    plat::ShaderVec4 c[plat::kShaderConsts];
    for (int r = 0; r < plat::kShaderConsts; ++r) {
        // sin keeps every component within ±1.5, and the argument steps by 0.37 per component, so
        // no two registers hold the same vector.
        for (int k = 0; k < 4; ++k) constants[r][k] = std::sin(0.37f * float(r * 4 + k) + 0.1f) * 1.5f;
        c[r] = {constants[r][0], constants[r][1], constants[r][2], constants[r][3]};
    }
    for (const test::ShaderText& t : test::GeneratorCorpus()) {
        SCOPED_TRACE(t.name);
        ID3DXBuffer* buffer = nullptr;
        // D3DXSHADER_SKIPOPTIMIZATION assembles the template as written, so GL and the interpreter
        // run the same instructions.
        ASSERT_EQ(D3DXAssembleShader(t.text, UINT(std::strlen(t.text)), nullptr, nullptr, D3DXSHADER_SKIPOPTIMIZATION,
                                     &buffer, nullptr),
                  D3D_OK);
        plat::ShaderProgram program;
        // The buffer size is divided by 4 because the token stream is made of 32-bit DWORDs.
        ASSERT_TRUE(plat::ReadShaderTokens(static_cast<const uint32_t*>(buffer->GetBufferPointer()),
                                           buffer->GetBufferSize() / 4, &program, nullptr));
        // One FLOAT4 element per declared input, in declaration order.
        std::vector<D3DVERTEXELEMENT9> elements;
        for (size_t i = 0; i < program.inputs.size(); ++i) {
            // Each input gets its own 16-byte FLOAT4 slot, so the stride is 16 x the number of
            // inputs. Usage and usage index come from the parsed program so that the declaration
            // matches its dcl statements.
            elements.push_back({0, WORD(16 * i), D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT,
                                BYTE(program.inputs[i].usage), BYTE(program.inputs[i].usageIndex)});
        }
        elements.push_back(D3DDECL_END());
        const size_t floats = 4 * program.inputs.size();
        std::vector<float> vertices(kVertices * floats);
        // Registers the program never declares stay (0, 0, 0, 1) for the interpreter.
        std::vector<std::vector<plat::ShaderVec4>> in(kVertices, std::vector<plat::ShaderVec4>(plat::kShaderInputs, {0, 0, 0, 1}));
        for (int v = 0; v < kVertices; ++v) {
            for (size_t i = 0; i < program.inputs.size(); ++i) {
                const plat::ShaderInput& input = program.inputs[i];
                plat::ShaderVec4 value;
                if (input.usage == plat::ShaderUsage::BlendIndices) {
                    // For v = 0, 1, 2 this gives (0, 3, 6, 9), (3, 6, 6, 9) and (6, 9, 6, 9).
                    // Every index is a multiple of 3, and the vertices use different bones.
                    value = {float(3 * v), float(3 * ((v + 1) % 4)), 6.0f, 9.0f};  // register offsets of bones 0-3
                } else if (input.usage == plat::ShaderUsage::BlendWeight) {
                    // The weights sum to 1.
                    value = {0.4f, 0.3f, 0.2f, 0.1f};
                } else {
                    // Each vertex, register and component gets its own cos value within ±2.
                    for (int k = 0; k < 4; ++k) value[k] = std::cos(1.3f * float(v * 16 + input.reg * 4 + k)) * 2.0f;
                    // A position w of 1 keeps the clip w away from 0 for any transform whose last
                    // row or column is (0, 0, 0, 1).
                    if (input.usage == plat::ShaderUsage::Position) value[3] = 1.0f;
                }
                std::memcpy(&vertices[v * floats + 4 * i], value.data(), sizeof(value));
                // The interpreter's inputs are indexed by the input's register number, while the
                // vertex buffer is laid out by declaration order.
                in[v][input.reg] = value;
            }
        }
        // The stride in bytes is floats x 4. All plat::kShaderConsts registers are sent so that GL
        // sees the same constants as the interpreter's c.
        const std::vector<float> got = Capture(static_cast<const DWORD*>(buffer->GetBufferPointer()), elements.data(),
                                               vertices.data(), UINT(floats * sizeof(float)), constants[0],
                                               plat::kShaderConsts);
        buffer->Release();
        // An empty result from a failed Capture stops the template here, before `got` is indexed.
        ASSERT_EQ(got.size(), size_t(kVertices * plat::kD3d9CapturedFloats));
        for (int v = 0; v < kVertices; ++v) {
            SCOPED_TRACE(v);
            plat::ShaderOutputs want;
            plat::RunShader(program, in[v].data(), c, &want);
            // The interpreter runs once per vertex, and its outputs are compared with that
            // vertex's slice of the capture.
            ExpectSameOutputs(&got[size_t(v) * plat::kD3d9CapturedFloats], want, Approximate(program) ? 1e-3f : 1e-5f);
        }
    }
}

// The skinned vertex layout: 12 bytes of position, 12 of normal, 16 of weights and 4 index bytes,
// which come to the 44 bytes checked below and used as the stride.
struct SkinVertex {
    float   p[3], n[3], w[4];
    uint8_t index[4];
};
static_assert(sizeof(SkinVertex) == 44);

// The cel programs with the skinned vertex layout the game instances: FLOAT3 position and normal,
// FLOAT4 weights, D3DCOLOR indices (bone x 3 in memory order), 44 bytes.
TEST_F(D3dxShaderGl, CelProgramsComputeOnGlWhatTheInterpreterComputes) {
    // All index bytes are multiples of 3, as bone x 3 requires. The weights of each vertex sum to
    // 1, and the first vertex takes a single bone.
    const SkinVertex vertices[kVertices] = {
        {{0.5f, 1.0f, -0.5f}, {0, 1, 0}, {1, 0, 0, 0}, {15, 0, 0, 0}},
        {{-1.0f, 0.25f, 2.0f}, {0.6f, 0, 0.8f}, {0.5f, 0.5f, 0, 0}, {0, 3, 0, 0}},
        {{2.0f, -1.0f, 0.0f}, {-1, -1, 1}, {0.1f, 0.2f, 0.3f, 0.4f}, {57, 3, 33, 12}},
    };
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
        {0, 40, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
        D3DDECL_END()};
    // 67 registers are used. With the bones starting at c7, as the bent-bar test sends them, the
    // largest offset 57 reads c64-c66, the last three registers.
    float constants[67][4];
    // Zero-initialized so the interpreter reads 0 in every register past c66.
    plat::ShaderVec4 c[plat::kShaderConsts] = {};
    for (int r = 0; r < 67; ++r) {
        // The first seven registers are scaled by 2. In the cel tests these hold the transform,
        // the light, the eye and the material (see Camera).
        for (int k = 0; k < 4; ++k) constants[r][k] = std::cos(0.7f * float(r * 4 + k)) * (r < 7 ? 2.0f : 1.0f);
        c[r] = {constants[r][0], constants[r][1], constants[r][2], constants[r][3]};
    }
    // Both entry points are compiled from the same file and checked against the same vertices.
    for (const char* entry : {"CelShadingVS", "CelShadingSkinVS"}) {
        SCOPED_TRACE(entry);
        ID3DXBuffer* buffer = nullptr;
        // D3DXCompileShaderFromFileA takes the platform's backslash path, and vs_2_0 is the
        // profile the cel programs are built for.
        ASSERT_EQ(D3DXCompileShaderFromFileA(".\\data\\shaders\\CelVS.fx", nullptr, nullptr, entry, "vs_2_0", 0, &buffer,
                                             nullptr, nullptr),
                  D3D_OK);
        plat::ShaderProgram program;
        ASSERT_TRUE(plat::ReadShaderTokens(static_cast<const uint32_t*>(buffer->GetBufferPointer()),
                                           buffer->GetBufferSize() / 4, &program, nullptr));
        // The stride is sizeof(SkinVertex), and only the 67 registers filled above are sent.
        const std::vector<float> got = Capture(static_cast<const DWORD*>(buffer->GetBufferPointer()), elements, vertices,
                                               sizeof(SkinVertex), constants[0], 67);
        buffer->Release();
        ASSERT_EQ(got.size(), size_t(kVertices * plat::kD3d9CapturedFloats));
        for (int v = 0; v < kVertices; ++v) {
            SCOPED_TRACE(v);
            plat::ShaderVec4 in[plat::kShaderInputs];
            for (auto& x : in) x = {0, 0, 0, 1};
            const SkinVertex& s = vertices[v];
            // Registers in the order the compiler declares them: position, normal, weights, indices.
            in[0] = {s.p[0], s.p[1], s.p[2], 1};
            in[1] = {s.n[0], s.n[1], s.n[2], 1};
            in[2] = {s.w[0], s.w[1], s.w[2], s.w[3]};
            // D3DCOLOR delivers the bytes as (byte 2, byte 1, byte 0, byte 3) / 255. For the third
            // vertex, {57, 3, 33, 12} becomes (33, 3, 57, 12) / 255. The program's
            // D3DCOLORtoUBYTE4 then restores memory order.
            in[3] = {s.index[2] / 255.0f, s.index[1] / 255.0f, s.index[0] / 255.0f, s.index[3] / 255.0f};
            plat::ShaderOutputs want;
            plat::RunShader(program, in, c, &want);
            ExpectSameOutputs(&got[size_t(v) * plat::kD3d9CapturedFloats], want, 1e-5f);
        }
    }
}

// ---- The cel look on llvmpipe: the game's states, its two ramps and the two programs.

struct RigidVertex {
    float p[3], n[3];
};

// Builds a unit sphere as a plain triangle list of 16 stacks x 24 slices x 6 vertices, which is
// 2304 vertices. Each normal equals its position.
std::vector<RigidVertex> Sphere() {
    const int stacks = 16, slices = 24;
    auto at = [&](int i, int j) {
        // theta runs from 0 to pi from pole to pole, and phi runs around the y axis.
        const float theta = 3.14159265f * float(i) / stacks, phi = 2.0f * 3.14159265f * float(j) / slices;
        const float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
        return RigidVertex{{x, y, z}, {x, y, z}};
    };
    std::vector<RigidVertex> v;
    for (int i = 0; i < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            const RigidVertex a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            // Each quad is split into two triangles, (a, b, c) and (a, c, d).
            for (const RigidVertex& x : {a, b, c, a, c, d}) v.push_back(x);
        }
    }
    return v;
}

// A square bar along x from -2 to 2; bone 0 holds the left half, bone 1 (register offset 3) the
// right, blended over the middle unit.
std::vector<SkinVertex> Bar() {
    // h is the half-width of the bar's square cross-section, so it spans -0.3 to 0.3 in y and z.
    const float h = 0.3f;
    const float faces[4][3][3] = {  // normal, then the two cross-section corners (y, z) in order
        {{0, 1, 0}, {h, -h, 0}, {h, h, 0}},
        {{0, -1, 0}, {-h, h, 0}, {-h, -h, 0}},
        {{0, 0, 1}, {h, h, 0}, {-h, h, 0}},
        {{0, 0, -1}, {-h, -h, 0}, {h, -h, 0}},
    };
    // Bone 1's weight ramps from 0 at x = -0.5 to 1 at x = 0.5, and the weights always sum to 1.
    // At x = 0 both weights are 0.5. The index bytes {0, 3} select bone 0 at offset 0 and bone 1
    // at offset 3.
    auto vertex = [&](float x, float y, float z, const float* n) {
        const float w1 = std::clamp(x + 0.5f, 0.0f, 1.0f);
        return SkinVertex{{x, y, z}, {n[0], n[1], n[2]}, {1.0f - w1, w1, 0, 0}, {0, 3, 0, 0}};
    };
    std::vector<SkinVertex> v;
    for (const auto& f : faces) {
        // For each face, only the first two entries of each corner are read, as y and z.
        const float y0 = f[1][0], z0 = f[1][1], y1 = f[2][0], z1 = f[2][1];
        // There are 16 segments of 0.25 along x from -2 to 2. That gives 4 faces x 16 x 6 = 384
        // vertices, drawn as 128 triangles.
        for (int i = 0; i < 16; ++i) {
            const float xa = -2.0f + 0.25f * float(i), xb = xa + 0.25f;
            const SkinVertex a = vertex(xa, y0, z0, f[0]), b = vertex(xb, y0, z0, f[0]), c = vertex(xb, y1, z1, f[0]),
                             d = vertex(xa, y1, z1, f[0]);
            for (const SkinVertex& x : {a, b, c, a, c, d}) v.push_back(x);
        }
    }
    return v;
}

class D3dxCelGl : public D3dxShaderGl {
protected:
    // The picture side in pixels. SetUp reopens GL at this size instead of the base fixture's
    // kSize.
    static constexpr int kPicture = 128;
    void SetUp() override {
        // The base SetUp is replaced rather than called, so the render states it sets are set here
        // by CelStates instead.
        OpenGl(kPicture, kPicture);
        // Four-texel ramps: the light ramp brightens towards the light; the outline ramp is black
        // in its first quarter, where the surface turns away from the eye.
        m_light = Ramp({0xFF505050u, 0xFF909090u, 0xFFD0D0D0u, 0xFFFFFFFFu});
        // A pixel takes the outline's black only when its coordinate falls in the first quarter of
        // this ramp.
        m_border = Ramp({0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
    }
    void TearDown() override {
        // Each ramp is released only if it was created. The base TearDown runs afterwards.
        if (m_light != nullptr) m_light->Release();
        if (m_border != nullptr) m_border->Release();
        D3dxShaderGl::TearDown();
    }

    IDirect3DTexture9* Ramp(std::initializer_list<uint32_t> texels) {
        IDirect3DTexture9* t = nullptr;
        // A 4 x 1 A8R8G8B8 texture with a single mip level, in the managed pool.
        EXPECT_EQ(dev_->CreateTexture(4, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT l;
        t->LockRect(0, &l, nullptr, 0);
        // Copies 16 bytes, which is four 32-bit texels, so `texels` must hold at least four
        // values.
        std::memcpy(l.pBits, std::data(texels), 16);
        t->UnlockRect(0);
        return t;
    }

    // The game's cel states: both ramps POINT-sampled, U clamped and V wrapped; stage 0 modulates
    // the light ramp by the diffuse colour, stage 1 the outline ramp by the result.
    void CelStates() {
        // These are set again on every draw, because a draw leaves the bindings cleared.
        dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetTexture(0, m_light);
        dev_->SetTexture(1, m_border);
        for (DWORD s = 0; s < 2; ++s) {
            dev_->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            dev_->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            dev_->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            // U is clamped so that the ends of the ramp keep their colours. V wraps, which has no
            // effect on a single-row texture.
            dev_->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
            dev_->SetTextureStageState(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            dev_->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_MODULATE);
            // Stage 1 takes the output of stage 0 through D3DTA_CURRENT, so the outline's black
            // multiplies the lit colour.
            dev_->SetTextureStageState(s, D3DTSS_COLORARG2, s == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT);
        }
    }

    // c0-c3: world-view-projection transposed, for an eye `distance` in front of the object;
    // c4 light and c5 eye in object space; c6 the material colour.
    void Camera(float (*c)[4], float distance) {
        D3DXMATRIX view{}, projection{}, wvp{};
        // An identity view moved `distance` along z, which places the object in front of the eye.
        view._11 = view._22 = view._33 = view._44 = 1.0f;
        view._43 = distance;
        // 1.0471976 rad is 60 degrees, so scale = 1/tan(30°) ≈ 1.732.
        const float scale = 1.0f / std::tan(0.5f * 1.0471976f), zn = 1.0f, zf = 20.0f;
        projection._11 = scale;
        projection._22 = scale;
        // These map view z from zn to 0 and from zf to 1 in D3D's convention. A point at distance
        // 4 gets z = 60/19 and w = 4, a depth of about 0.79.
        projection._33 = zf / (zf - zn);
        projection._34 = 1.0f;
        projection._43 = -zn * zf / (zf - zn);
        // The product is transposed so that c0-c3 hold the matrix's columns, which a column-major
        // mul reads with dp4.
        D3DXMatrixMultiplyTranspose(&wvp, &view, &projection);
        std::memcpy(c, wvp.m, sizeof(wvp.m));
        // World is the identity, so the light at (2, 3, -4) and the eye at (0, 0, -distance) are
        // already in object space.
        const float rest[3][4] = {{2.0f, 3.0f, -4.0f, 1.0f}, {0.0f, 0.0f, -distance, 1.0f}, {0.9f, 0.6f, 0.3f, 1.0f}};
        std::memcpy(c[4], rest, sizeof(rest));
    }

    // Draws `vertices` with one cel entry point and returns the rendered picture. On a compile
    // failure it returns an empty picture, which the callers' size ASSERT catches.
    template <typename Vertex>
    testsupport::ArgbPicture Draw(const char* entry, const D3DVERTEXELEMENT9* elements, const std::vector<Vertex>& vertices,
                                  const float (*constants)[4], UINT registers) {
        ID3DXBuffer* code = nullptr;
        EXPECT_EQ(D3DXCompileShaderFromFileA(".\\data\\shaders\\CelVS.fx", nullptr, nullptr, entry, "vs_2_0", 0, &code,
                                             nullptr, nullptr),
                  D3D_OK);
        if (code == nullptr) return {};
        IDirect3DVertexShader9* shader = nullptr;
        IDirect3DVertexDeclaration9* decl = nullptr;
        EXPECT_EQ(dev_->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader), D3D_OK);
        // The code buffer is no longer needed once the shader object has been created from it.
        code->Release();
        EXPECT_EQ(dev_->CreateVertexDeclaration(elements, &decl), D3D_OK);
        CelStates();
        dev_->SetVertexShaderConstantF(0, constants[0], registers);
        dev_->SetVertexShader(shader);
        dev_->SetVertexDeclaration(decl);
        // Clears to the background 0xFF203040 that the tests use to tell covered pixels apart, and
        // clears depth to the far plane.
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
        EXPECT_EQ(dev_->BeginScene(), D3D_OK);
        // The primitive count is vertices.size() / 3, so the vertex count must be a multiple of 3.
        EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices.size() / 3), vertices.data(), sizeof(Vertex)),
                  D3D_OK);
        dev_->EndScene();
        dev_->SetVertexShader(nullptr);
        // The textures are unbound before the next draw so that each call starts from CelStates
        // again.
        dev_->SetTexture(0, nullptr);
        dev_->SetTexture(1, nullptr);
        if (shader != nullptr) shader->Release();
        if (decl != nullptr) decl->Release();
        return Read();
    }

    ::testing::AssertionResult CelGolden(const testsupport::ArgbPicture& p, const char* name) {
        // The failure output is named after the running suite and test, so each test writes its
        // own files.
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return testsupport::MatchesGolden(
            p, std::string(WOOLRUN_SOURCE_DIR) + "/tests/platform/d3dx/golden/" + name + ".png",
            std::string(WOOLRUN_OUTPUT_DIR) + "/d3dx/" + info->test_suite_name() + "." + info->name(), 2);
    }

    IDirect3DTexture9* m_light = nullptr;
    IDirect3DTexture9* m_border = nullptr;
};

// Looks only at the low three bytes (blue, green, red) and ignores alpha. All three must be below
// 0x10.
bool Dark(uint32_t argb) { return (argb & 0xFF) < 0x10 && (argb >> 8 & 0xFF) < 0x10 && (argb >> 16 & 0xFF) < 0x10; }

TEST_F(D3dxCelGl, TheCelSphereHasItsOutlineAtTheSilhouette) {
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0}, D3DDECL_END()};
    // Only c0-c6 are needed, because the rigid program uses no bones.
    float c[7][4];
    Camera(c, 4.0f);
    const testsupport::ArgbPicture p = Draw("CelShadingVS", elements, Sphere(), c, 7);
    ASSERT_EQ(p.pixels.size(), size_t(kPicture * kPicture));
    EXPECT_TRUE(CelGolden(p, "cel-sphere"));
    // Along the middle row: the first covered pixel is outline-dark, the centre is lit.
    const uint32_t* row = &p.pixels[size_t(kPicture / 2) * kPicture];
    int first = 0;
    while (first < kPicture && row[first] == 0xFF203040u) ++first;
    // The first covered pixel must lie in the left half, which it does when the sphere reaches the
    // middle row.
    ASSERT_LT(first, kPicture / 2);
    EXPECT_TRUE(Dark(row[first])) << std::hex << row[first];
    EXPECT_FALSE(Dark(row[kPicture / 2])) << std::hex << row[kPicture / 2];
}

TEST_F(D3dxCelGl, TheBentBarIsSkinnedByTwoBones) {
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
        {0, 40, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0}, D3DDECL_END()};
    // 13 registers: c0-c6 from Camera and two bones of three registers each at c7-c12.
    float c[13][4] = {};
    Camera(c, 6.0f);
    // Bone 0 stays; bone 1 turns 45 degrees about z through the origin.
    const float s = std::sqrt(0.5f);
    // Each bone is three rows. Bone 1 maps (x, y) to (s·x - s·y, s·x + s·y), so the right tip at
    // (2, 0, 0) moves to about (1.41, 1.41, 0), which is raised.
    const float bones[6][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {s, -s, 0, 0}, {s, s, 0, 0}, {0, 0, 1, 0}};
    std::memcpy(c[7], bones, sizeof(bones));
    const testsupport::ArgbPicture p = Draw("CelShadingSkinVS", elements, Bar(), c, 13);
    ASSERT_EQ(p.pixels.size(), size_t(kPicture * kPicture));
    EXPECT_TRUE(CelGolden(p, "cel-bent-bar"));
    // The right end is raised: near the right edge, the bar covers a pixel above the middle row.
    int above = 0;
    // Counts non-background pixels in the column two-thirds across (column 85), from the top down
    // to 8 rows short of the middle.
    for (int y = 0; y < kPicture / 2 - 8; ++y) above += p.pixels[size_t(y) * kPicture + kPicture * 2 / 3] != 0xFF203040u;
    EXPECT_GT(above, 0);
}

}  // namespace
