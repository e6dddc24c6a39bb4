// The fixed-function rules on GL, each as a table drawn into one picture and read back: culling,
// stage operations, blending, alpha test, depth and stencil, declaration types.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/platform/d3d9/CallSequence.h"
#include "tests/platform/d3d9/gl/GlFixture.h"

namespace {

using d3d9test::D3d9Gl;
using d3d9test::TVertex;

struct C4 {
    float r, g, b, a;
};
C4 FromArgb(uint32_t c) { return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f}; }
uint32_t ToArgb(C4 c) {
    auto q = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return q(c.a) << 24 | q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}

class D3d9RulesGl : public D3d9Gl {
protected:
    void Quad(float x0, float y0, float x1, float y1, D3DCOLOR c, float z = 0.5f) {
        TVertex q[4];
        d3d9test::ScreenQuad(q, x0 - 0.5f, y0 - 0.5f, x1 - 0.5f, y1 - 0.5f, c, z);
        dev_->SetFVF(d3d9test::kTVertexFvf);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TVertex)), D3D_OK);
    }
    IDirect3DTexture9* Solid(uint32_t argb) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT l;
        t->LockRect(0, &l, nullptr, 0);
        std::memcpy(l.pBits, &argb, 4);
        t->UnlockRect(0);
        return t;
    }
};

TEST(D3d9SequenceGl, ReplaysTheDriversDeviceLife) {
    d3d9test::UseOffscreenGl();
    plat::D3d9ResetTestControls();
    plat::SelectD3d9Backend("gl");
    HWND window = d3d9test::OpenWindow("sdl2", 320, 240);
    ASSERT_NE(window, nullptr);
    d3d9test::ReplayDeviceLife(window);
    plat::SelectD3d9Backend(nullptr);
    plat::ResetUserLayer();
}

TEST_F(D3d9RulesGl, CullModesAgainstWinding) {
    PlainStates();
    struct Case { DWORD cull; bool clockwise; bool drawn; };
    const Case cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_NONE, false, true}, {D3DCULL_CCW, true, true},
                          {D3DCULL_CCW, false, false}, {D3DCULL_CW, true, false}, {D3DCULL_CW, false, true}};
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    dev_->SetFVF(d3d9test::kTVertexFvf);
    for (int i = 0; i < 6; ++i) {
        float x = float(i * 10);
        // Clockwise on the screen (y down): right, then down-left.
        TVertex a = {x, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0}, b = {x + 9, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                c = {x, 9, 0.5f, 1, 0xFFFFFFFFu, 0, 0};
        TVertex tri[3] = {a, cases[i].clockwise ? b : c, cases[i].clockwise ? c : b};
        dev_->SetRenderState(D3DRS_CULLMODE, cases[i].cull);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(TVertex)), D3D_OK);
    }
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.At(i * 10 + 2, 2), cases[i].drawn ? 0xFFFFFFFFu : 0xFF000000u);
    }
}

TEST_F(D3d9RulesGl, StageOperationsOverTheirArguments) {
    PlainStates();
    const uint32_t diffuse = 0xCC336699u, texel = 0x80C08040u, factor = 0x40408020u;
    struct Case { DWORD op; DWORD arg1; DWORD arg2; };
    const Case cases[] = {
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},   {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},     {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_MODULATE4X, D3DTA_TFACTOR, D3DTA_DIFFUSE},   {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_TFACTOR},    {D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_CURRENT},
        {D3DTOP_SELECTARG1, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE},
    };
    IDirect3DTexture9* t = Solid(texel);
    dev_->SetTexture(0, t);
    dev_->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    const int n = int(sizeof(cases) / sizeof(cases[0]));
    for (int i = 0; i < n; ++i) {
        for (DWORD stateType : {DWORD(D3DTSS_COLOROP), DWORD(D3DTSS_ALPHAOP)}) {
            dev_->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(stateType), cases[i].op);
            dev_->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(stateType + 1), cases[i].arg1);
            dev_->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(stateType + 2), cases[i].arg2);
        }
        Quad(float(i * 6), 0, float(i * 6 + 4), 4, diffuse);
    }
    // Stage 1 modulates the current colour by the texture factor.
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    Quad(0, 10, 4, 14, diffuse);
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();

    C4 d = FromArgb(diffuse), tx = FromArgb(texel), f = FromArgb(factor);
    auto arg = [&](DWORD a) {
        C4 v = (a & D3DTA_SELECTMASK) == D3DTA_TEXTURE ? tx : (a & D3DTA_SELECTMASK) == D3DTA_TFACTOR ? f : d;
        if (a & D3DTA_ALPHAREPLICATE) v = {v.a, v.a, v.a, v.a};
        if (a & D3DTA_COMPLEMENT) v = {1 - v.r, 1 - v.g, 1 - v.b, 1 - v.a};
        return v;
    };
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        C4 a = arg(cases[i].arg1), b = arg(cases[i].arg2);
        float* pa = &a.r;
        float* pb = &b.r;
        C4 want;
        float* w = &want.r;
        for (int k = 0; k < 4; ++k) {
            switch (cases[i].op) {
                case D3DTOP_SELECTARG1: w[k] = pa[k]; break;
                case D3DTOP_SELECTARG2: w[k] = pb[k]; break;
                case D3DTOP_MODULATE: w[k] = pa[k] * pb[k]; break;
                case D3DTOP_MODULATE2X: w[k] = pa[k] * pb[k] * 2; break;
                case D3DTOP_MODULATE4X: w[k] = pa[k] * pb[k] * 4; break;
                case D3DTOP_ADD: w[k] = pa[k] + pb[k]; break;
                case D3DTOP_ADDSIGNED: w[k] = pa[k] + pb[k] - 0.5f; break;
                default: w[k] = pa[k] - pb[k]; break;
            }
        }
        EXPECT_LE(testsupport::ChannelDistance(p.At(i * 6 + 2, 2), ToArgb(want)), 1)
            << std::hex << p.At(i * 6 + 2, 2) << " want " << ToArgb(want);
    }
    EXPECT_LE(testsupport::ChannelDistance(p.At(2, 12) & 0xFFFFFF, ToArgb({d.r * f.r, d.g * f.g, d.b * f.b, 0})), 1);
    dev_->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(D3d9RulesGl, BlendPairsAndAlphaTestAroundTheReference) {
    PlainStates();
    struct Blend { DWORD src; DWORD dst; };
    const Blend blends[] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_ONE, D3DBLEND_ONE},
                            {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
                            {D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE},     {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO}};
    const uint32_t background = 0xFF4080C0u, source = 0x60C04020u;
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    for (int i = 0; i < 6; ++i) {
        dev_->SetRenderState(D3DRS_SRCBLEND, blends[i].src);
        dev_->SetRenderState(D3DRS_DESTBLEND, blends[i].dst);
        Quad(float(i * 6), 0, float(i * 6 + 4), 4, source);
    }
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Alpha test: 127, 128, 129 against the reference 128 for each function.
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev_->SetRenderState(D3DRS_ALPHAREF, 128);
    for (DWORD func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func) {
        dev_->SetRenderState(D3DRS_ALPHAFUNC, func);
        for (int k = 0; k < 3; ++k) Quad(float(k * 3), float(10 + func * 3), float(k * 3 + 2), float(12 + func * 3), uint32_t(127 + k) << 24 | 0xFFFFFFu);
    }
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();

    C4 s = FromArgb(source), d = FromArgb(background);
    auto factor = [&](DWORD f, bool forSource) -> C4 {
        switch (f) {
            case D3DBLEND_ZERO: return {0, 0, 0, 0};
            case D3DBLEND_ONE: return {1, 1, 1, 1};
            case D3DBLEND_SRCCOLOR: return s;
            case D3DBLEND_SRCALPHA: return {s.a, s.a, s.a, s.a};
            case D3DBLEND_INVSRCALPHA: return {1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
            case D3DBLEND_DESTCOLOR: return d;
            case D3DBLEND_INVDESTCOLOR: return {1 - d.r, 1 - d.g, 1 - d.b, 1 - d.a};
            default: return forSource ? C4{s.a, s.a, s.a, s.a} : C4{1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
        }
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        DWORD src = blends[i].src, dst = blends[i].dst;
        if (src == D3DBLEND_BOTHSRCALPHA) dst = 99;  // BOTHSRCALPHA: destination takes 1 - source alpha
        C4 fs = factor(src, true), fd = factor(dst, false);
        C4 want = {s.r * fs.r + d.r * fd.r, s.g * fs.g + d.g * fd.g, s.b * fs.b + d.b * fd.b, s.a * fs.a + d.a * fd.a};
        EXPECT_LE(testsupport::ChannelDistance(p.At(i * 6 + 2, 2), ToArgb(want)), 1) << std::hex << p.At(i * 6 + 2, 2);
    }
    for (DWORD func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func) {
        for (int k = 0; k < 3; ++k) {
            int a = 127 + k;
            bool pass = func == D3DCMP_ALWAYS || (func == D3DCMP_LESS && a < 128) || (func == D3DCMP_EQUAL && a == 128) ||
                        (func == D3DCMP_LESSEQUAL && a <= 128) || (func == D3DCMP_GREATER && a > 128) ||
                        (func == D3DCMP_NOTEQUAL && a != 128) || (func == D3DCMP_GREATEREQUAL && a >= 128);
            SCOPED_TRACE(testing::Message() << "function " << func << ", alpha " << a);
            EXPECT_EQ(p.At(k * 3, int(10 + func * 3)), pass ? (uint32_t(a) << 24 | 0xFFFFFFu) : background);
        }
    }
}

TEST_F(D3d9RulesGl, DepthAndStencil) {
    PlainStates();
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    // A: near, red, marks stencil 1.
    dev_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    dev_->SetRenderState(D3DRS_STENCILREF, 1);
    dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    Quad(0, 0, 20, 20, 0xFFFF0000u, 0.5f);
    // B: behind A, green: only outside A.
    dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    Quad(10, 0, 30, 20, 0xFF00FF00u, 0.7f);
    // C: in front, blue, only where the stencil is 1; its depth is not written.
    dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    Quad(0, 10, 30, 30, 0xFF0000FFu, 0.3f);
    // D: stencil off, depth 0.4 passes where C wrote no depth.
    dev_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    Quad(0, 15, 5, 30, 0xFFFFFF00u, 0.4f);
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();
    EXPECT_EQ(p.At(5, 5), 0xFFFF0000u);
    EXPECT_EQ(p.At(15, 5), 0xFFFF0000u);   // B is behind A
    EXPECT_EQ(p.At(25, 5), 0xFF00FF00u);
    EXPECT_EQ(p.At(12, 12), 0xFF0000FFu);  // C where A marked the stencil
    EXPECT_EQ(p.At(25, 12), 0xFF00FF00u);  // C refused by the stencil
    EXPECT_EQ(p.At(12, 25), 0xFF000000u);
    EXPECT_EQ(p.At(2, 17), 0xFFFFFF00u);   // D over C: C left A's depth
}

TEST_F(D3d9RulesGl, ClearTouchesOnlyTheViewport) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    D3DVIEWPORT9 v = {8, 8, 16, 16, 0.0f, 1.0f};
    ASSERT_EQ(dev_->SetViewport(&v), D3D_OK);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    D3DRECT r = {0, 0, 12, 12};
    dev_->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);  // clipped to the viewport
    testsupport::ArgbPicture p = Read();
    EXPECT_EQ(p.At(7, 7), 0xFF000000u);
    EXPECT_EQ(p.At(9, 9), 0xFF00FF00u);
    EXPECT_EQ(p.At(13, 13), 0xFFFF0000u);
    EXPECT_EQ(p.At(24, 24), 0xFF000000u);
}

TEST_F(D3d9RulesGl, DeclarationTypesReadAsDirect3D9Reads) {
    PlainStates();
    struct Vertex {
        float   x, y, z, rhw;
        uint8_t colour[8];
    };
    struct Case { const char* why; BYTE type; uint8_t bytes[8]; int stages; uint32_t want; };
    // Eight MODULATE4X stages multiply by 65536: a SHORT2N 0 read as 1/65535 would show as white.
    const Case cases[] = {
        {"SHORT2N 0 reads exactly 0", D3DDECLTYPE_SHORT2N, {0, 0, 0, 0}, 8, 0xFF000000u},
        {"D3DCOLOR reads B, G, R, A", D3DDECLTYPE_D3DCOLOR, {0x10, 0x20, 0xF0, 0xFF}, 1, 0xFFF02010u},
        {"UBYTE4 is not normalised", D3DDECLTYPE_UBYTE4, {1, 0, 1, 1}, 1, 0xFFFF00FFu},
        {"SHORT4N reads c / 32767", D3DDECLTYPE_SHORT4N, {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x40, 0xFF, 0x7F}, 1, 0xFFFF0080u},
    };
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    int column = 0;
    for (const Case& c : cases) {
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                              {0, 16, c.type, 0, D3DDECLUSAGE_COLOR, 0}, D3DDECL_END()};
        IDirect3DVertexDeclaration9* decl = nullptr;
        ASSERT_EQ(dev_->CreateVertexDeclaration(elements, &decl), D3D_OK);
        dev_->SetVertexDeclaration(decl);
        for (int s = 0; s < 8; ++s) {
            dev_->SetTextureStageState(DWORD(s), D3DTSS_COLOROP, s < c.stages ? (s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE4X) : D3DTOP_DISABLE);
            dev_->SetTextureStageState(DWORD(s), D3DTSS_COLORARG1, s == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT);
            dev_->SetTextureStageState(DWORD(s), D3DTSS_COLORARG2, D3DTA_TFACTOR);
            dev_->SetTextureStageState(DWORD(s), D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            dev_->SetTextureStageState(DWORD(s), D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        }
        float x = float(column * 6) - 0.5f;
        Vertex q[4] = {{x, -0.5f, 0.5f, 1, {}}, {x + 4, -0.5f, 0.5f, 1, {}}, {x, 3.5f, 0.5f, 1, {}}, {x + 4, 3.5f, 0.5f, 1, {}}};
        for (Vertex& v : q) std::memcpy(v.colour, c.bytes, 8);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Vertex)), D3D_OK);
        decl->Release();
        ++column;
    }
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();
    for (int i = 0; i < column; ++i) {
        SCOPED_TRACE(cases[i].why);
        EXPECT_LE(testsupport::ChannelDistance(p.At(i * 6 + 2, 2), cases[i].want), 1) << std::hex << p.At(i * 6 + 2, 2);
    }
}

}  // namespace
