// A vertex program built in the intermediate form draws the cube as the fixed function does.
#include <d3dx9.h>

#include <cmath>
#include <string>
#include <vector>

#include "shader/ShaderInterpreter.h"
#include "tests/platform/d3d9/gl/GlFixture.h"
#include "tests/platform/shader/ShaderBuild.h"
#include "tests/support/D3d9Reference.h"

namespace {

using namespace shadertest;

// The field order follows the FVF the test sets: position, normal, one D3DCOLOR, one 2D texture
// coordinate, 36 bytes per vertex, which is the stride Draw passes to DrawPrimitiveUP.
struct CubeVertex {  // XYZ | NORMAL | DIFFUSE | TEX1
    float    x, y, z, nx, ny, nz;
    D3DCOLOR colour;
    float    u, v;
};

std::vector<CubeVertex> Cube() {
    // Each face is three vectors: its outward normal, its u axis and its v axis; its centre is
    // half the normal and its corners lie 0.5 along each axis, giving a unit cube about the
    // origin.
    static const float faces[6][3][3] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    std::vector<CubeVertex> v;
    for (const auto& f : faces) {
        auto corner = [&](float a, float b, float tu, float tv) {
            // For the first face, corner(-0.5, 0.5) is 0.5·(0,0,-1) - 0.5·(1,0,0) + 0.5·(0,1,0) =
            // (-0.5, 0.5, -0.5), with normal (0,0,-1) and white colour.
            return CubeVertex{0.5f * f[0][0] + a * f[1][0] + b * f[2][0], 0.5f * f[0][1] + a * f[1][1] + b * f[2][1],
                              0.5f * f[0][2] + a * f[1][2] + b * f[2][2], f[0][0], f[0][1], f[0][2], 0xFFFFFFFFu, tu, tv};
        };
        CubeVertex tl = corner(-0.5f, 0.5f, 0, 0), tr = corner(0.5f, 0.5f, 1, 0), bl = corner(-0.5f, -0.5f, 0, 1),
                   br = corner(0.5f, -0.5f, 1, 1);
        // Two triangles per face, tl-tr-bl and bl-tr-br, both clockwise as seen from outside; six
        // faces give the 36 vertices of the 12 triangles Draw draws.
        for (const CubeVertex& c : {tl, tr, bl, bl, tr, br}) v.push_back(c);
    }
    return v;
}

class D3d9VertexShaderGl : public d3d9test::D3d9Gl {
protected:
    void SetUp() override { OpenGl(96, 96); }

    // Every draw starts from opaque black and depth 1, so both pictures start alike and black
    // marks the pixels the cube missed.
    testsupport::ArgbPicture Draw(const std::vector<CubeVertex>& cube) {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        EXPECT_EQ(dev_->BeginScene(), D3D_OK);
        EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 12, cube.data(), sizeof(CubeVertex)), D3D_OK);
        dev_->EndScene();
        return Read();
    }
};

TEST_F(D3d9VertexShaderGl, DrawsTheCubeAsTheFixedFunctionDoes) {
    // The lambda builds a rotation of 0.4 radians about x; with row vectors the product turns
    // about y first, then about x.
    D3DMATRIX world = testsupport::RefMultiply(testsupport::RefRotateY(0.7f), [] {
        D3DMATRIX m = testsupport::RefIdentity();
        m._22 = std::cos(0.4f); m._23 = std::sin(0.4f); m._32 = -std::sin(0.4f); m._33 = std::cos(0.4f);
        return m;
    }());
    D3DMATRIX view = testsupport::RefTranslate(0, 0, 2.5f);
    D3DMATRIX projection = testsupport::RefPerspective(1.7f, 1.0f, 0.5f, 20.0f);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.9f, 0.8f, 0.6f, 1.0f};
    light.Direction = {0.4f, -0.5f, 0.77f};
    D3DMATERIAL9 material{};
    material.Diffuse = {1.0f, 0.9f, 0.8f, 1.0f};
    material.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    // A global ambient of 0x40 per channel is 64/255 ≈ 0.251.
    const D3DCOLOR ambient = 0xFF404040u;

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // (x ^ y) & 1 flips with each step in x or y, giving a checkerboard of two colours;
            // rows are located by Pitch.
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                ((x ^ y) & 1) ? 0xFFE0C080u : 0xFF6080C0u;
        }
    }
    texture->UnlockRect(0);
    dev_->SetTexture(0, texture);
    // Modulate multiplies the texel by the stage's default second argument, the lit vertex colour,
    // so both lighting and texturing reach the picture.
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    std::vector<CubeVertex> cube = Cube();

    // Fixed function.
    dev_->SetTransform(D3DTS_WORLD, &world);
    dev_->SetTransform(D3DTS_VIEW, &view);
    dev_->SetTransform(D3DTS_PROJECTION, &projection);
    dev_->SetLight(0, &light);
    dev_->LightEnable(0, TRUE);
    dev_->SetMaterial(&material);
    dev_->SetRenderState(D3DRS_AMBIENT, ambient);
    // Diffuse comes from the material rather than the white vertex colour, which the program
    // doesn't read either.
    dev_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    testsupport::ArgbPicture fixed = Draw(cube);

    // The same in a vertex program: oPos = v0 x (world view projection), the light in object
    // space (the world is a rotation: its inverse is its transpose).
    plat::ShaderProgram program;
    program.version = plat::ShaderVersion::Vs20;
    // Position, normal and texture coordinate go to the v0, v1 and v2 the code reads; the vertex's
    // diffuse colour is not declared.
    program.inputs = {{plat::ShaderUsage::Position, 0, 0}, {plat::ShaderUsage::Normal, 0, 1}, {plat::ShaderUsage::TexCoord, 0, 2}};
    // Immediate k0 is zero, the floor that max puts under the dot product.
    program.immediates = {{0.0f, 0.0f, 0.0f, 0.0f}};
    // oPos = v0 by c0..c3; r0 = N·L clamped at zero; oD0 = r0.x × c5 + c6, the diffuse and ambient
    // terms of one directional light; oT0 copies the texture coordinate.
    program.code = {
        Ins(ShaderOp::M4x4, Dst(ShaderReg::OutPos, 0), {V(0), C(0)}),
        Ins(ShaderOp::Dp3, Dst(ShaderReg::Temp, 0), {V(1), C(4)}),
        Ins(ShaderOp::Max, Dst(ShaderReg::Temp, 0), {R(0), K(0)}),
        Ins(ShaderOp::Mad, Dst(ShaderReg::OutColour, 0), {R(0, Rep(0)), C(5), C(6)}),
        Ins(ShaderOp::Mov, Dst(ShaderReg::OutTexCoord, 0), {V(2)}),
    };
    std::vector<uint32_t> tokens;
    std::string error;
    ASSERT_TRUE(plat::WriteShaderTokens(program, &tokens, &error)) << error;
    IDirect3DVertexShader9* shader = nullptr;
    ASSERT_EQ(dev_->CreateVertexShader(tokens.data(), &shader), D3D_OK);
    D3DMATRIX wvp = testsupport::RefMultiply(testsupport::RefMultiply(world, view), projection);
    float c[7][4];
    for (int r = 0; r < 4; ++r) {
        // m4x4 dots v0 with each of c0..c3, so each register holds a column of the matrix, which
        // makes the result the row vector v0 × wvp.
        for (int k = 0; k < 4; ++k) c[r][k] = wvp.m[k][r];  // columns of the matrix
    }
    // The fixed function lights with the vector towards the light, the negated Direction,
    // normalised here.
    float l[3] = {-light.Direction.x, -light.Direction.y, -light.Direction.z};
    float length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    // Each component is a row of the world matrix dotted with l, which is l × worldᵀ, taking the
    // light into object space; a rotation keeps lengths and angles, so v1 · c4 equals the
    // world-space N·L.
    for (int k = 0; k < 3; ++k) c[4][k] = (l[0] * world.m[k][0] + l[1] * world.m[k][1] + l[2] * world.m[k][2]) / length;
    c[4][3] = 0;
    testsupport::RefColour g = testsupport::RefFromArgb(ambient);
    const float* ld = &light.Diffuse.r;
    const float* md = &material.Diffuse.r;
    const float* ma = &material.Ambient.r;
    const double ga[3] = {g.r, g.g, g.b};
    for (int k = 0; k < 3; ++k) {
        c[5][k] = ld[k] * md[k];
        // c5 is light diffuse × material diffuse, scaled per vertex by N·L; c6 is material ambient
        // × global ambient, e.g. red 0.5 × 0.251 ≈ 0.125.
        c[6][k] = float(ma[k] * ga[k]);
    }
    c[5][3] = 0;
    // With c5.w = 0 and c6.w the material's diffuse alpha, oD0.w is that alpha whatever N·L is.
    c[6][3] = md[3];
    // Seven registers come from the contiguous array: c0 to c3 the matrix, c4 the light, c5 and c6
    // the colours.
    ASSERT_EQ(dev_->SetVertexShaderConstantF(0, c[0], 7), D3D_OK);
    ASSERT_EQ(dev_->SetVertexShader(shader), D3D_OK);
    testsupport::ArgbPicture programmed = Draw(cube);
    dev_->SetVertexShader(nullptr);
    shader->Release();
    dev_->SetTexture(0, nullptr);
    texture->Release();

    // drawn counts the fixed picture's non-black pixels; more than 1000 of the 9216 makes sure a
    // real cube is compared, and off counts pixels whose channel distance between the pictures
    // exceeds 1.
    int drawn = 0, off = 0;
    for (size_t i = 0; i < fixed.pixels.size(); ++i) {
        drawn += fixed.pixels[i] != 0xFF000000u;
        off += testsupport::ChannelDistance(fixed.pixels[i], programmed.pixels[i]) > 1;
    }
    EXPECT_GT(drawn, 1000);
    EXPECT_EQ(off, 0);
}

TEST_F(D3d9VertexShaderGl, CapturedOutputsMatchTheInterpreter) {
    plat::ShaderProgram program;
    // Position feeds v0 and texture coordinate 0 feeds v3.
    program.inputs = {{plat::ShaderUsage::Position, 0, 0}, {plat::ShaderUsage::TexCoord, 0, 3}};
    // For the first vertex, v3 = (0.25, 1.5, -2.75, 4): r0 = v3 × c4 = (0.075, -0.3, -1.925, 0.2),
    // rsq of 4 gives r1 = 0.5, oD0 = (0.575, 0.2, -1.425, 0.7), and frc of -v3 gives oT1 = (0.75,
    // 0.5, 0.75, 0).
    program.code = {
        Ins(ShaderOp::M4x4, Dst(ShaderReg::OutPos, 0), {V(0), C(0)}),
        Ins(ShaderOp::Mul, Dst(ShaderReg::Temp, 0), {V(3), C(4)}),
        Ins(ShaderOp::Rsq, Dst(ShaderReg::Temp, 1, plat::kMaskAll), {V(3, Rep(3))}),
        Ins(ShaderOp::Add, Dst(ShaderReg::OutColour, 0), {R(0), R(1, Rep(0))}),
        Ins(ShaderOp::Mov, Dst(ShaderReg::OutTexCoord, 0), {V(3)}),
        Ins(ShaderOp::Frc, Dst(ShaderReg::OutTexCoord, 1), {Neg(V(3))}),
    };
    std::vector<uint32_t> tokens;
    ASSERT_TRUE(plat::WriteShaderTokens(program, &tokens, nullptr));
    IDirect3DVertexShader9* shader = nullptr;
    ASSERT_EQ(dev_->CreateVertexShader(tokens.data(), &shader), D3D_OK);
    // Two float4 elements in stream 0, at offsets 0 and 16, match the 32-byte rows of vertices.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 16, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(dev_->CreateVertexDeclaration(elements, &decl), D3D_OK);
    // c0..c3 dot the position: the first vertex (-1, -1, 0.2, 1) becomes (-0.4, -0.7, 0.55, 1).
    float constants[5][4] = {{0.5f, 0, 0, 0.1f}, {0, 0.5f, 0, -0.2f}, {0, 0, 0.25f, 0.5f}, {0, 0, 0, 1}, {0.3f, -0.2f, 0.7f, 0.05f}};
    ASSERT_EQ(dev_->SetVertexShaderConstantF(0, constants[0], 5), D3D_OK);
    float vertices[3][8] = {{-1, -1, 0.2f, 1, 0.25f, 1.5f, -2.75f, 4}, {1, -1, 0.4f, 1, 0.5f, 0.125f, 3.5f, 0.25f},
                            {0, 1, 0.6f, 1, -1.25f, 2, 0.0f, 9}};
    dev_->SetVertexShader(shader);
    dev_->SetVertexDeclaration(decl);
    // No culling, so the triangle is drawn whatever its winding.
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Capture is on just for this draw; the outputs are read, then capture is switched off before
    // the checks.
    plat::D3d9GlCaptureVertexOutputs(true);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof(vertices[0])), D3D_OK);
    dev_->EndScene();
    std::vector<float> captured = plat::D3d9GlCapturedOutputs();
    plat::D3d9GlCaptureVertexOutputs(false);
    ASSERT_EQ(captured.size(), size_t(3 * plat::kD3d9CapturedFloats));

    plat::ShaderVec4 c[plat::kShaderConsts] = {};
    for (int i = 0; i < 5; ++i) c[i] = {constants[i][0], constants[i][1], constants[i][2], constants[i][3]};
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        plat::ShaderVec4 in[plat::kShaderInputs];
        // Inputs the declaration leaves unfed are (0, 0, 0, 1) for the interpreter.
        for (auto& x : in) x = {0, 0, 0, 1};
        in[0] = {vertices[v][0], vertices[v][1], vertices[v][2], vertices[v][3]};
        in[3] = {vertices[v][4], vertices[v][5], vertices[v][6], vertices[v][7]};
        plat::ShaderOutputs want;
        plat::RunShader(program, in, c, &want);
        const float* got = &captured[size_t(v) * plat::kD3d9CapturedFloats];
        float w = got[3];
        // This undoes the captured position's form: x less w/96, half a pixel of the 96-pixel
        // target in clip units; y negated and shifted by the same w/96; and z taken from [-w, w]
        // back to [0, w].
        const float pos[4] = {got[0] - w / 96.0f, w / 96.0f - got[1], (got[2] + w) / 2.0f, w};
        for (int k = 0; k < 4; ++k) {
            // In each captured vertex, position is at 0, oD0 at 4, oT0 at 12 and oT1 at 16, and
            // each must agree with the interpreter to 1e-5.
            EXPECT_NEAR(pos[k], want.pos[k], 1e-5f) << "oPos " << k;
            EXPECT_NEAR(got[4 + k], want.colour[0][k], 1e-5f) << "oD0 " << k;
            EXPECT_NEAR(got[12 + k], want.texCoord[0][k], 1e-5f) << "oT0 " << k;
            EXPECT_NEAR(got[16 + k], want.texCoord[1][k], 1e-5f) << "oT1 " << k;
        }
    }
    dev_->SetVertexShader(nullptr);
    shader->Release();
    decl->Release();
}

// A float moved into a0: vs_1_1's mov takes the floor, mova rounds to the nearest. Each column
// takes its colour from c[a0.x + 20], whose red byte is 16 x (8 + the offset a0.x holds).
TEST_F(D3d9VertexShaderGl, AddressRegisterFloorsByMovAndRoundsByMova) {
    struct Case { const char* text; float value; int wantOffset; };
    // vs_1_1 mov floors, so -2.4 gives -3, -1.6 gives -2 and 1.6 gives 1; vs_2_0 mova rounds, so
    // -2.4 gives -2, -1.6 gives -2 and 1.6 gives 2.
    const Case cases[] = {
        {"vs_1_1\ndcl_position v0\nmov a0.x, c0.x\n", -2.4f, -3}, {"vs_1_1\ndcl_position v0\nmov a0.x, c0.x\n", -1.6f, -2},
        {"vs_1_1\ndcl_position v0\nmov a0.x, c0.x\n", 1.6f, 1},   {"vs_2_0\ndcl_position v0\nmova a0.x, c0.x\n", -2.4f, -2},
        {"vs_2_0\ndcl_position v0\nmova a0.x, c0.x\n", -1.6f, -2}, {"vs_2_0\ndcl_position v0\nmova a0.x, c0.x\n", 1.6f, 2},
    };
    const int n = int(sizeof(cases) / sizeof(cases[0]));
    // Fills c16 to c24 for offsets -4 to 4, which covers the -3 to 2 the cases expect; offset -3
    // gives red byte 80.
    for (int k = -4; k <= 4; ++k) {
        const float red[4] = {float((8 + k) * 16) / 255.0f, 0.0f, 0.0f, 1.0f};
        dev_->SetVertexShaderConstantF(UINT(20 + k), red, 1);
    }
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(dev_->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    dev_->SetVertexDeclaration(declaration);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    for (int i = 0; i < n; ++i) {
        // Every case ends by passing the position through and reading oD0 from the constant that
        // a0.x selects.
        const std::string text = std::string(cases[i].text) + "mov oPos, v0\nmov oD0, c[a0.x + 20]\n";
        LPD3DXBUFFER tokens = nullptr;
        ASSERT_EQ(D3DXAssembleShader(text.c_str(), UINT(text.size()), nullptr, nullptr, 0, &tokens, nullptr), D3D_OK) << text;
        IDirect3DVertexShader9* shader = nullptr;
        ASSERT_EQ(dev_->CreateVertexShader(static_cast<const DWORD*>(tokens->GetBufferPointer()), &shader), D3D_OK);
        tokens->Release();
        const float value[4] = {cases[i].value, 0.0f, 0.0f, 0.0f};
        // c0.x carries the case's value; all cases share c0, so it is set again before each draw.
        dev_->SetVertexShaderConstantF(0, value, 1);
        dev_->SetVertexShader(shader);
        // Column i of 16 pixels across the 96-pixel target.
        const float x0 = -1.0f + float(i) / 3.0f, x1 = x0 + 1.0f / 3.0f;
        // Four xyzw vertices, 16 bytes each, form a strip of two triangles from the top of the
        // target to its bottom.
        const float quad[16] = {x0, 1, 0.5f, 1, x1, 1, 0.5f, 1, x0, -1, 0.5f, 1, x1, -1, 0.5f, 1};
        EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 16), D3D_OK);
        dev_->SetVertexShader(nullptr);
        shader->Release();
    }
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << cases[i].text << cases[i].value);
        // Each column is sampled at its centre on row 48; offset -3, for example, expects
        // 0xFF500000, red byte 80 in bits 16 to 23.
        EXPECT_EQ(p.At(i * 16 + 8, 48), 0xFF000000u | uint32_t((8 + cases[i].wantOffset) * 16) << 16) << std::hex << p.At(i * 16 + 8, 48);
    }
    dev_->SetVertexDeclaration(nullptr);
    declaration->Release();
}

}  // namespace
