// The generator's programs on llvmpipe through the device layer's GLSL against the same programs
// on the recording device's interpreter: every output of a descriptor table by transform
// feedback, and the two exact listings drawn as points, each landing on the pixel the
// interpreter projects it to in the colour it computes.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/d3d9/RwD3D9VertexShaderGen.h"
#include "tests/platform/d3d9/gl/GlFixture.h"

namespace {

constexpr int kSize = 64;  // the viewport, square
// Floats captured per vertex: the position at 0-3 and the colour from 4 on, as the point test
// reads them.
constexpr int kFloats = plat::kD3d9CapturedFloats;

// A shader draw as both devices get it: FLOAT4 inputs, all 256 constants.
struct ShaderDraw {
    std::string name;
    std::string text;
    // The assembled token stream, filled by Assemble.
    std::vector<DWORD> tokens;
    // Ends with D3DDECL_END, so Outputs counts size() - 1 inputs.
    std::vector<D3DVERTEXELEMENT9> elements;
    std::vector<float> vertices;  // 4 floats per element per vertex
    UINT count = 0;
    // 256 registers of 4 floats each, zero until FillVertices or a test writes them.
    std::vector<float> constants = std::vector<float>(4 * 256, 0.0f);
    bool approximate = false;  // passes through rcp, rsq, expp or logp
};

// Packs three 4-bit counts at bits 0, 4 and 8, so Lights(1, 1, 0) is 0x11.
RwD3D9VertexShaderDescriptor Lights(RwUInt32 d, RwUInt32 p, RwUInt32 s) { return d | p << 4 | s << 8; }
// Each field is shifted into its place: texture sets from bit 12, weights from 17, fog from 24,
// effect from 26; Weights(2) is 2 << 17 = 0x40000.
RwD3D9VertexShaderDescriptor TexSets(RwUInt32 t) { return t << 12; }
RwD3D9VertexShaderDescriptor Weights(RwUInt32 w) { return w << 17; }
RwD3D9VertexShaderDescriptor Fog(RwUInt32 f) { return f << 24; }
RwD3D9VertexShaderDescriptor Effect(RwUInt32 e) { return e << 26; }

bool Assemble(ShaderDraw* draw) {
    LPD3DXBUFFER tokens = nullptr;
    LPD3DXBUFFER errors = nullptr;
    // Assembles the generator's text into D3D9 shader tokens.
    const HRESULT hr = D3DXAssembleShader(draw->text.c_str(), static_cast<UINT>(draw->text.size()), nullptr, nullptr,
                                          D3DXSHADER_SKIPOPTIMIZATION, &tokens, &errors);
    // The error buffer is reported whenever D3DX fills it, success or not, together with the
    // listing.
    if (errors != nullptr) {
        ADD_FAILURE() << static_cast<const char*>(errors->GetBufferPointer()) << "\n" << draw->text;
        errors->Release();
    }
    if (FAILED(hr) || tokens == nullptr) return false;
    const DWORD* words = static_cast<const DWORD*>(tokens->GetBufferPointer());
    // The buffer size is in bytes, four to a token.
    draw->tokens.assign(words, words + tokens->GetBufferSize() / 4);
    tokens->Release();
    // A listing that uses any of these ops is marked so that the comparison below applies its
    // looser tolerance.
    for (const char* op : {"rcp ", "rsq ", "expp ", "logp "}) draw->approximate |= draw->text.find(op) != std::string::npos;
    return true;
}

// The declared inputs of a text ("dcl_<usage><index> v<register>"), one FLOAT4 element each in
// declaration order; `registers` gets each element's input register.
std::vector<D3DVERTEXELEMENT9> Declaration(const std::string& text, std::vector<int>* registers) {
    struct Usage {
        const char* name;
        BYTE usage;
    };
    const Usage usages[] = {{"position", D3DDECLUSAGE_POSITION},   {"blendweight", D3DDECLUSAGE_BLENDWEIGHT},
                            {"blendindices", D3DDECLUSAGE_BLENDINDICES}, {"normal", D3DDECLUSAGE_NORMAL},
                            {"texcoord", D3DDECLUSAGE_TEXCOORD},   {"tangent", D3DDECLUSAGE_TANGENT},
                            {"color", D3DDECLUSAGE_COLOR}};
    std::vector<D3DVERTEXELEMENT9> elements;
    // Tries each "dcl_" in turn, searching on from one character past the last match.
    for (size_t at = text.find("dcl_"); at != std::string::npos; at = text.find("dcl_", at + 1)) {
        char name[32];
        int reg = -1;
        // Reads the usage letters, skips the index digits and reads the register number after "
        // v"; text not of that form is skipped.
        if (std::sscanf(text.c_str() + at, "dcl_%31[a-z]%*d v%d", name, &reg) != 2) continue;
        // The index is the single character right after the usage name: "dcl_texcoord1 v4" gives
        // TEXCOORD index 1 in register 4.
        const int index = text[at + 4 + std::strlen(name)] - '0';
        for (const Usage& u : usages) {
            if (std::strcmp(u.name, name) != 0) continue;
            // Each element takes the next 16 bytes, so element n sits at offset 16 * n, the FLOAT4
            // layout that FillVertices writes.
            elements.push_back({0, WORD(16 * elements.size()), D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, u.usage,
                                BYTE(index)});
            registers->push_back(reg);
        }
    }
    elements.push_back(D3DDECL_END());
    return elements;
}

// A triangle's vertices of moderate values: bone indices are register offsets of bones 0-3,
// weights sum to 1, positions have w 1.
void FillVertices(ShaderDraw* draw) {
    std::vector<int> registers;
    draw->elements = Declaration(draw->text, &registers);
    draw->count = 3;
    // Inputs follow declaration order: element i and registers[i] describe the same input.
    const size_t inputs = registers.size();
    draw->vertices.assign(draw->count * inputs * 4, 0.0f);
    for (UINT v = 0; v < draw->count; ++v) {
        for (size_t i = 0; i < inputs; ++i) {
            // Input i of vertex v starts at float (v * inputs + i) * 4, which is byte 16 * i
            // within the vertex, as Declaration placed it.
            float* value = &draw->vertices[(v * inputs + i) * 4];
            const BYTE usage = draw->elements[i].Usage;
            if (usage == D3DDECLUSAGE_BLENDINDICES) {
                // Bone offsets three registers apart: vertex 0 gets 0, 3, 6, 9; vertex 1 gets 3,
                // 6, 6, 9; vertex 2 gets 6, 9, 6, 9.
                const float offsets[4] = {float(3 * v), float(3 * ((v + 1) % 4)), 6.0f, 9.0f};
                std::memcpy(value, offsets, sizeof(offsets));
            } else if (usage == D3DDECLUSAGE_BLENDWEIGHT) {
                // 0.4 + 0.3 + 0.2 + 0.1 = 1.
                const float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
                std::memcpy(value, weights, sizeof(weights));
            } else {
                // Values in [-2, 2] that differ by vertex, register and component.
                for (int k = 0; k < 4; ++k) value[k] = std::cos(1.3f * float(v * 16 + registers[i] * 4 + k)) * 2.0f;
                if (usage == D3DDECLUSAGE_POSITION) value[3] = 1.0f;
            }
        }
    }
    for (int r = 0; r < 256; ++r) {
        // Every constant register is set, to a value in [-1.5, 1.5] that differs from register to
        // register, so whatever a program reads is defined.
        for (int k = 0; k < 4; ++k) draw->constants[4 * r + k] = std::sin(0.37f * float(r * 4 + k) + 0.1f) * 1.5f;
    }
}

class VertexShaderGenGl : public d3d9test::DeviceTest {
protected:
    void OpenOn(const char* backend) {
        // Releases the device and interface left by an earlier OpenOn first, so only one device is
        // open at a time.
        if (dev_ != nullptr) dev_->Release();
        if (d3d_ != nullptr) d3d_->Release();
        dev_ = nullptr;
        d3d_ = nullptr;
        const bool gl = std::strcmp(backend, "gl") == 0;
        if (gl) d3d9test::UseOffscreenGl();
        // The GL device opens with the sdl2 window layer, any other backend opens headless, and
        // both get a kSize by kSize target.
        Open(backend, gl ? "sdl2" : "headless", kSize, kSize);
        // With no culling, lighting or depth test, every primitive drawn reaches the target.
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        // Stage 0 selects the diffuse input for both colour and alpha, so a pixel shows the
        // vertex's colour output unchanged.
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }

    // Draws on the open device (a triangle list, or points) and returns each vertex's outputs:
    // the interpreter's on the recording device, transform feedback's on GL.
    std::vector<float> Outputs(const ShaderDraw& draw, D3DPRIMITIVETYPE type, bool gl) {
        IDirect3DVertexShader9* shader = nullptr;
        IDirect3DVertexDeclaration9* declaration = nullptr;
        EXPECT_EQ(dev_->CreateVertexShader(draw.tokens.data(), &shader), D3D_OK);
        EXPECT_EQ(dev_->CreateVertexDeclaration(draw.elements.data(), &declaration), D3D_OK);
        // An empty result is caught by the caller's size checks.
        if (shader == nullptr || declaration == nullptr) return {};
        dev_->SetVertexShaderConstantF(0, draw.constants.data(), 256);
        dev_->SetVertexShader(shader);
        dev_->SetVertexDeclaration(declaration);
        // Capture is on only around this draw and is switched off again below.
        if (gl) plat::D3d9GlCaptureVertexOutputs(true);
        else plat::D3d9RecordVertexOutputs(true);
        // Bytes per vertex are 16 per element, with the end marker excluded; five elements give
        // 80.
        const UINT stride = UINT(16 * (draw.elements.size() - 1));
        // A point list draws one primitive per vertex, a triangle list one per three vertices.
        const UINT primitives = type == D3DPT_POINTLIST ? draw.count : draw.count / 3;
        EXPECT_EQ(dev_->BeginScene(), D3D_OK);
        EXPECT_EQ(dev_->DrawPrimitiveUP(type, primitives, draw.vertices.data(), stride), D3D_OK);
        dev_->EndScene();
        std::vector<float> out = gl ? plat::D3d9GlCapturedOutputs() : plat::D3d9RecordedVertexOutputs();
        if (gl) {
            // GL's position back into the program's own oPos.
            for (size_t v = 0; v + kFloats <= out.size(); v += kFloats) {
                float* p = &out[v];
                const float w = p[3];
                p[0] -= w / kSize;
                p[1] = w / kSize - p[1];
                p[2] = (p[2] + w) / 2.0f;
            }
            plat::D3d9GlCaptureVertexOutputs(false);
        } else {
            plat::D3d9RecordVertexOutputs(false);
        }
        // The shader is unbound before it is released.
        dev_->SetVertexShader(nullptr);
        shader->Release();
        declaration->Release();
        return out;
    }
};

// Descriptors over morph, one to four weights, one to five point and spot lights, each fog
// type and effects 1-11, at levels 10, 20 and 25.
TEST_F(VertexShaderGenGl, GeneratedProgramsComputeOnGlWhatTheInterpreterComputes) {
    const RwD3D9VertexShaderDescriptor normal = rwD3D9VSDESC_NORMAL;
    std::vector<RwD3D9VertexShaderDescriptor> descriptors = {
        0,
        rwD3D9VSDESC_MORPH | normal | Lights(1, 0, 0) | TexSets(1),
        rwD3D9VSDESC_MORPH | Weights(2) | normal | Lights(1, 1, 0) | Fog(1),
        normal | rwD3D9VSDESC_RENORMALISE | Lights(1, 0, 0) | rwD3D9VSDESC_MATERIALCOLOR | TexSets(2),
        rwD3D9VSDESC_PRELIT | normal | Lights(0, 0, 1) | Fog(2),
        rwD3D9VSDESC_PRELIT | Fog(3) | TexSets(1),
    };
    // With the lines below: 6 listed, 4 weight counts, 10 from the light loop and 11 effects make
    // 31 descriptors, and three levels give 93 draws.
    for (RwUInt32 w = 1; w <= 4; ++w) descriptors.push_back(Weights(w) | normal | Lights(1, 0, 0) | TexSets(1));
    for (RwUInt32 n = 1; n <= 5; ++n) {
        // Over n = 1-5, n % 4 gives fog 1, 2, 3, 0, 1, and Weights(n % 5) gives no weights at n =
        // 5.
        descriptors.push_back(normal | Lights(1, n, 0) | Fog(n % 4));
        descriptors.push_back(normal | Lights(0, 0, n) | Weights(n % 5) | TexSets(1));
    }
    for (RwUInt32 e = 1; e <= 11; ++e) {
        // e % 3 and e % 4 vary the weights over 0-2 and the fog over 0-3 across the effects.
        descriptors.push_back(normal | Lights(1, 0, 0) | TexSets(2) | Effect(e) | Weights(e % 3) | Fog(e % 4));
    }

    std::vector<ShaderDraw> draws;
    for (RwUInt32 level : {10u, 20u, 25u}) {
        for (RwD3D9VertexShaderDescriptor d : descriptors) {
            ShaderDraw draw;
            char name[64];
            std::snprintf(name, sizeof(name), "descriptor 0x%08X level %u", d, level);
            draw.name = name;
            RwD3D9VertexShaderRecord record;
            const char* text = nullptr;
            // Returns the listing's length and points text at it; the fourth argument is false
            // only at level 10.
            const RwUInt32 length = RwD3D9VertexShaderWriteText(d, level, 256, level != 10, &record, &text);
            ASSERT_GT(length, 0u) << name;
            draw.text.assign(text, length);
            ASSERT_TRUE(Assemble(&draw)) << name;
            // The inputs come from the listing's own dcl lines, so each draw feeds exactly what
            // its program declares.
            FillVertices(&draw);
            draws.push_back(draw);
        }
    }

    // All interpreter runs share one recording device and then all GL runs share one GL device,
    // because OpenOn closes the previous device; interpreted[i] belongs to draws[i].
    std::vector<std::vector<float>> interpreted;
    OpenOn("record");
    for (const ShaderDraw& draw : draws) interpreted.push_back(Outputs(draw, D3DPT_TRIANGLELIST, false));
    OpenOn("gl");
    for (size_t i = 0; i < draws.size(); ++i) {
        const ShaderDraw& draw = draws[i];
        SCOPED_TRACE(draw.name);
        const std::vector<float> got = Outputs(draw, D3DPT_TRIANGLELIST, true);
        const std::vector<float>& want = interpreted[i];
        // Three vertices of kFloats each; an empty result from a failed shader creation stops
        // here.
        ASSERT_EQ(got.size(), size_t(draw.count * kFloats));
        ASSERT_EQ(want.size(), got.size());
        // Compared as absolute below 1 and relative above: for an interpreter value of 20 and the
        // tight tolerance, up to 2e-4 is allowed.
        const float tolerance = draw.approximate ? 1e-3f : 1e-5f;
        int wrong = 0;
        // At most four mismatches are reported per draw, each with the listing.
        for (size_t k = 0; k < got.size() && wrong < 4; ++k) {
            const float a = got[k], b = want[k];
            // The negated <= also counts a NaN on either side as wrong.
            if (!(std::fabs(a - b) <= tolerance * std::fmax(1.0f, std::fabs(b)))) {
                ADD_FAILURE() << "vertex " << k / kFloats << " output float " << k % kFloats << ": GL " << a
                              << ", interpreter " << b << "\n"
                              << draw.text;
                ++wrong;
            }
        }
    }
}

// Unit axes for c0-c3: the identity, so oPos is the position the program computes.
void IdentityTransform(std::vector<float>* constants) {
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) (*constants)[4 * r + k] = r == k ? 1.0f : 0.0f;
    }
}

// The clip position of a pixel's centre: the device's pixels have their centres on whole
// screen coordinates.
void PixelCentre(int x, int y, float* clipX, float* clipY) {
    *clipX = 2.0f * float(x) / kSize - 1.0f;
    *clipY = 1.0f - 2.0f * float(y) / kSize;
}

TEST_F(VertexShaderGenGl, TheListingsDrawnAsPointsLandWhereTheInterpreterProjectsThem) {
    constexpr int kPoints = 24;
    // draws[0] is the plain listing and draws[1] the skinned one; the last check reads draws[1]'s
    // results.
    std::vector<ShaderDraw> draws(2);

    // The plain listing: positions straight through the identity, one colour.
    ShaderDraw& plain = draws[0];
    plain.name = "plain";
    RwD3D9VertexShaderRecord record;
    const char* text = nullptr;
    // Descriptor 0 at level 10 with the fourth argument false, as in the first test's level-10
    // draws.
    RwUInt32 length = RwD3D9VertexShaderWriteText(0, 10, 256, false, &record, &text);
    plain.text.assign(text, length);
    ASSERT_TRUE(Assemble(&plain));
    // A single FLOAT4 position, matching the 4 floats per vertex built below.
    plain.elements = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IdentityTransform(&plain.constants);
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // The colour goes to c4, right after the identity in c0-c3.
    std::memcpy(&plain.constants[4 * 4], colour, sizeof(colour));

    // The skinned listing: bones sharing one rotation and scale A, each with its own
    // translation, so each position is chosen to blend onto its pixel's centre; one directional
    // light over an ambient term lights each point by its blended normal.
    ShaderDraw& skinned = draws[1];
    skinned.name = "skinned";
    const RwD3D9VertexShaderDescriptor descriptor =
        Lights(1, 0, 0) | TexSets(1) | Weights(2) | rwD3D9VSDESC_NORMAL | rwD3D9VSDESC_RENORMALISE;
    length = RwD3D9VertexShaderWriteText(descriptor, 20, 256, false, &record, &text);
    skinned.text.assign(text, length);
    ASSERT_TRUE(Assemble(&skinned));
    // The bone rows are written from c7 on below, which is the value checked here.
    ASSERT_EQ(record.bones, 7);
    // Five FLOAT4 inputs at 16-byte steps make 80 bytes a vertex, in the same order as the 20
    // floats of each vertex built below.
    skinned.elements = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                        {0, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
                        {0, 32, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
                        {0, 48, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
                        {0, 64, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                        D3DDECL_END()};
    IdentityTransform(&skinned.constants);
    const float ambient[4] = {0.2f, 0.15f, 0.1f, 1.0f};
    const float toLight[3] = {0.48f, -0.6f, 0.64f};  // unit: the light travels along it
    // Its squares sum to 0.2304 + 0.36 + 0.4096 = 1.
    const float light[4] = {toLight[0], toLight[1], toLight[2], 0.0f};
    const float lightColour[4] = {0.7f, 0.6f, 0.8f, 0.0f};
    // Ambient goes in c4, the light's direction in c5 with w 0, and its colour in c6.
    std::memcpy(&skinned.constants[4 * 4], ambient, sizeof(ambient));
    std::memcpy(&skinned.constants[4 * 5], light, sizeof(light));
    std::memcpy(&skinned.constants[4 * 6], lightColour, sizeof(lightColour));
    const float c = std::cos(0.6f), s = std::sin(0.6f), scale = 0.8f;
    // A is a rotation by 0.6 radians about z, scaled by 0.8, so its inverse is its transpose
    // divided by 0.64.
    const float a[3][3] = {{scale * c, -scale * s, 0}, {scale * s, scale * c, 0}, {0, 0, scale}};
    constexpr int kBones = 5;
    float translation[kBones][3];
    // Bone b's three rows go to c(7 + 3b) to c(9 + 3b), each a row of A with the bone's
    // translation in w; the five bones fill c7-c21.
    for (int b = 0; b < kBones; ++b) {
        translation[b][0] = 0.1f * float(b) - 0.2f;
        translation[b][1] = 0.05f * float(b * b) - 0.3f;
        translation[b][2] = 0.02f * float(b);
        for (int r = 0; r < 3; ++r) {
            float* row = &skinned.constants[4 * (7 + 3 * b + r)];
            row[0] = a[r][0];
            row[1] = a[r][1];
            row[2] = a[r][2];
            row[3] = translation[b][r];
        }
    }

    // Distinct pixels, kept off the edges.
    for (ShaderDraw* draw : {&plain, &skinned}) {
        draw->count = kPoints;
        draw->vertices.clear();
    }
    for (int i = 0; i < kPoints; ++i) {
        // px = 4 + 10 * (i % 6) + i / 6 is different for every point, and i = 7 gives pixel 15,
        // 19; px spans 4-57 and py spans 4-48.
        const int px = 4 + (i % 6) * 10 + i / 6, py = 4 + (i / 6) * 14 + i % 3;
        float x, y;
        PixelCentre(px, py, &x, &y);
        // Depth runs from 0.25 to 0.71, inside [0, w] with w 1.
        const float z = 0.25f + 0.02f * float(i);
        const float plainVertex[4] = {x, y, z, 1.0f};
        plain.vertices.insert(plain.vertices.end(), plainVertex, plainVertex + 4);

        // Two different bones, two apart modulo five.
        const int b0 = i % kBones, b1 = (i + 2) % kBones;
        // w0 runs from 0.3 to just under 0.7, and w1 makes the pair sum to 1.
        const float w0 = 0.3f + 0.4f * float(i) / kPoints, w1 = 1.0f - w0;
        // A p + w0 t0 + w1 t1 = target, so p = A^-1 (target - w0 t0 - w1 t1); A^-1 = A^T / scale^2.
        float rest[3] = {x, y, z};
        for (int r = 0; r < 3; ++r) rest[r] -= w0 * translation[b0][r] + w1 * translation[b1][r];
        float p[3];
        // Summing a[r][k] over the row index r applies A's transpose.
        for (int k = 0; k < 3; ++k) p[k] = (a[0][k] * rest[0] + a[1][k] * rest[1] + a[2][k] * rest[2]) / (scale * scale);
        // The normals vary in direction and are longer than 1, since z is never 0; the descriptor
        // includes rwD3D9VSDESC_RENORMALISE.
        const float n[3] = {std::cos(0.5f * float(i)), std::sin(0.5f * float(i)), 0.3f * float(i % 3) - 0.5f};
        const float vertex[20] = {p[0], p[1], p[2], 1.0f,
                                  w0, w1, 0.0f, 0.0f,
                                  float(3 * b0), float(3 * b1), 0.0f, 0.0f,
                                  n[0], n[1], n[2], 0.0f,
                                  0.5f, 0.25f, 0.0f, 1.0f};
        skinned.vertices.insert(skinned.vertices.end(), vertex, vertex + 20);
    }

    std::vector<std::vector<float>> interpreted;
    OpenOn("record");
    for (const ShaderDraw& draw : draws) interpreted.push_back(Outputs(draw, D3DPT_POINTLIST, false));
    OpenOn("gl");
    for (size_t d = 0; d < draws.size(); ++d) {
        SCOPED_TRACE(draws[d].name);
        const std::vector<float>& want = interpreted[d];
        ASSERT_EQ(want.size(), size_t(kPoints * kFloats));
        // Cleared to opaque black, so only drawn points leave a non-black colour.
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        Outputs(draws[d], D3DPT_POINTLIST, true);
        testsupport::ArgbPicture picture;
        ASSERT_TRUE(plat::D3d9ReadBackBuffer(dev_, &picture.pixels, &picture.width, &picture.height));
        ASSERT_EQ(picture.width, kSize);

        size_t lit = 0;
        // Alpha is masked off, so any pixel with colour counts.
        for (uint32_t pixel : picture.pixels) lit += (pixel & 0xFFFFFFu) != 0 ? 1 : 0;
        EXPECT_EQ(lit, size_t(kPoints)) << "one pixel a point";
        for (int i = 0; i < kPoints; ++i) {
            const float* out = &want[size_t(i) * kFloats];
            // Interpreter clip position to screen pixels: at kSize 64, clip 0 lands on 32 and clip
            // -1 on 0.
            const float sx = (out[0] / out[3] + 1.0f) * kSize / 2.0f;
            const float sy = (1.0f - out[1] / out[3]) * kSize / 2.0f;
            const int px = int(std::lround(sx)), py = int(std::lround(sy));
            // Being within 0.01 of a whole number confirms that the positions were solved onto
            // pixel centres.
            ASSERT_NEAR(sx, float(px), 0.01f) << "point " << i << " is chosen on a pixel centre";
            ASSERT_NEAR(sy, float(py), 0.01f) << "point " << i;
            const uint32_t pixel = picture.At(px, py);
            for (int k = 0; k < 3; ++k) {
                // The interpreter's colour is clamped to [0, 1] and scaled to 0-255, and must
                // match within one step.
                const float expected = std::fmin(std::fmax(out[4 + k], 0.0f), 1.0f) * 255.0f;
                // Red is at bits 16-23 for k 0, green at 8-15 and blue at 0-7 of the ARGB pixel.
                const int channel = int((pixel >> (16 - 8 * k)) & 0xFF);
                EXPECT_LE(std::fabs(float(channel) - expected), 1.0f)
                    << "point " << i << " at " << px << ", " << py << " channel " << k;
            }
        }
    }
    // The lighting took part: the skinned points differ in colour.
    EXPECT_NE(interpreted[1][4], interpreted[1][kFloats + 4]);
}

}  // namespace
