// The fixed-function rules on GL, each as a table drawn into one picture and read back: culling,
// stage operations, blending, alpha test, depth and stencil, declaration types.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/platform/d3d9/Answers.h"
#include "tests/platform/d3d9/CallSequence.h"
#include "tests/platform/d3d9/gl/GlFixture.h"

namespace {

using d3d9test::D3d9Gl;
using d3d9test::TVertex;

// Colour channels as floats from 0 to 1, the form in which the tests work out the colour they
// expect; the tests also walk r, g, b and a as an array through a pointer to r.
struct C4 {
    float r, g, b, a;
};
// Unpacks a D3DCOLOR-ordered value (alpha in the top byte, then red, green, blue) into 0 to 1
// floats; 0x80 becomes 128 / 255, about 0.502.
C4 FromArgb(uint32_t c) { return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f}; }
// Packs back in the same ARGB order. Each channel is clamped to 0..1, scaled by 255 and rounded to
// nearest, so 1.2 gives 255, -0.1 gives 0 and 0.5 gives 128 (127.5 rounds up).
uint32_t ToArgb(C4 c) {
    auto q = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return q(c.a) << 24 | q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}

// Fixture helpers for pre-transformed quads, blend factors and one-texel textures, used by the
// rule tables below.
class D3d9RulesGl : public D3d9Gl {
protected:
    // Covers pixels x0..x1-1 and y0..y1-1 exactly: the corners are moved back half a pixel so the
    // edges fall between pixel centres. For example, Quad(0, 0, 4, 4) fills the 4 x 4 block from
    // (0, 0) to (3, 3). The FVF is set on each call, which replaces any vertex declaration set
    // before it.
    void Quad(float x0, float y0, float x1, float y1, D3DCOLOR c, float z = 0.5f) {
        TVertex q[4];
        d3d9test::ScreenQuad(q, x0 - 0.5f, y0 - 0.5f, x1 - 0.5f, y1 - 0.5f, c, z);
        dev_->SetFVF(d3d9test::kTVertexFvf);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TVertex)), D3D_OK);
    }
    // Leaves blending switched on; the callers turn it off themselves before a later draw that
    // must not blend.
    void Blend(DWORD source, DWORD dest) {
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev_->SetRenderState(D3DRS_SRCBLEND, source);
        dev_->SetRenderState(D3DRS_DESTBLEND, dest);
    }
    // One A8R8G8B8 texel whose 32-bit value is `argb`. Copying the uint32_t in host order gives
    // the format's layout. The lock result is not checked.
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

// Plain test without the fixture. It selects the GL backend before opening the window that the
// replay draws to, and it clears the backend choice and the user layer afterwards so later tests
// start from their defaults.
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

// Six triangles side by side, 10 pixels apart, one for each cull mode and winding pair.
// D3DCULL_CCW removes counter-clockwise triangles and D3DCULL_CW removes clockwise ones.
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
        // Swapping the second and third vertices reverses the winding while covering the same
        // pixels.
        TVertex tri[3] = {a, cases[i].clockwise ? b : c, cases[i].clockwise ? c : b};
        dev_->SetRenderState(D3DRS_CULLMODE, cases[i].cull);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(TVertex)), D3D_OK);
    }
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The point (x+2, 2) lies inside the triangle (x,0), (x+9,0), (x,9) because 2 + 2 < 9. It
        // must show white where the case draws and the clear's black where the triangle was
        // culled.
        EXPECT_EQ(p.At(i * 10 + 2, 2), cases[i].drawn ? 0xFFFFFFFFu : 0xFF000000u);
    }
}

TEST_F(D3d9RulesGl, StageOperationsOverTheirArguments) {
    PlainStates();
    // Distinct values in every channel. The texel's alpha 0x80 and the factor's alpha 0x40 make
    // each alpha operation show.
    const uint32_t diffuse = 0xCC336699u, texel = 0x80C08040u, factor = 0x40408020u;
    struct Case { DWORD op; DWORD arg1; DWORD arg2; };
    // Each case is applied to both the colour and the alpha operation, so the expected value below
    // is worked out channel by channel, alpha included.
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
    // Ten cases, one 4 x 4 quad each, at x = 0, 6, 12 and so on.
    const int n = int(sizeof(cases) / sizeof(cases[0]));
    for (int i = 0; i < n; ++i) {
        // Uses the d3d9 enum order: COLOROP, COLORARG1, COLORARG2 are 1, 2, 3 and ALPHAOP,
        // ALPHAARG1, ALPHAARG2 are 4, 5, 6. Adding 1 or 2 therefore gives the matching arguments
        // for either operation.
        for (DWORD stateType : {DWORD(D3DTSS_COLOROP), DWORD(D3DTSS_ALPHAOP)}) {
            dev_->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(stateType), cases[i].op);
            dev_->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(stateType + 1), cases[i].arg1);
            dev_->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(stateType + 2), cases[i].arg2);
        }
        Quad(float(i * 6), 0, float(i * 6 + 4), 4, diffuse);
    }
    // Stage 1 modulates the current colour by the texture factor.
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Stage 0's alpha operation is still the last case's, so only the colour of the stage 1 quad
    // is checked below.
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    Quad(0, 10, 4, 14, diffuse);
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();

    C4 d = FromArgb(diffuse), tx = FromArgb(texel), f = FromArgb(factor);
    // Builds a stage argument as the device should. CURRENT at stage 0 is the diffuse colour, so
    // it falls through to `d`. ALPHAREPLICATE is applied before COMPLEMENT.
    auto arg = [&](DWORD a) {
        C4 v = (a & D3DTA_SELECTMASK) == D3DTA_TEXTURE ? tx : (a & D3DTA_SELECTMASK) == D3DTA_TFACTOR ? f : d;
        if (a & D3DTA_ALPHAREPLICATE) v = {v.a, v.a, v.a, v.a};
        if (a & D3DTA_COMPLEMENT) v = {1 - v.r, 1 - v.g, 1 - v.b, 1 - v.a};
        return v;
    };
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // A is arg1 and B is arg2 of the case, so SELECTARG1 and SELECTARG2 pick different
        // colours.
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
                // SUBTRACT is the only operation in the table that reaches this branch.
                default: w[k] = pa[k] - pb[k]; break;
            }
        }
        // Allows one step per channel for rounding. Worked example for MODULATE of texture by
        // diffuse: red 192 × 51 / 255 = 38.4, so 0x26; alpha 128 × 204 / 255 = 102.4, so 0x66.
        EXPECT_LE(testsupport::ChannelDistance(p.At(i * 6 + 2, 2), ToArgb(want)), 1)
            << std::hex << p.At(i * 6 + 2, 2) << " want " << ToArgb(want);
    }
    // Alpha is masked off on both sides: ToArgb gets alpha 0 and the read pixel loses its top
    // byte. Red works out as 51 × 64 / 255 = 12.8, so 13.
    EXPECT_LE(testsupport::ChannelDistance(p.At(2, 12) & 0xFFFFFF, ToArgb({d.r * f.r, d.g * f.g, d.b * f.b, 0})), 1);
    dev_->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(D3d9RulesGl, BlendPairsAndAlphaTestAroundTheReference) {
    PlainStates();
    struct Blend { DWORD src; DWORD dst; };
    // Six factor pairs, one quad each in the top row, blended over the clear colour.
    const Blend blends[] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_ONE, D3DBLEND_ONE},
                            {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
                            {D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE},     {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO}};
    // Source alpha 0x60 is 96 / 255, about 0.376, so SRCALPHA and INVSRCALPHA weigh the colours
    // about 3 to 5.
    const uint32_t background = 0xFF4080C0u, source = 0x60C04020u;
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    for (int i = 0; i < 6; ++i) {
        dev_->SetRenderState(D3DRS_SRCBLEND, blends[i].src);
        dev_->SetRenderState(D3DRS_DESTBLEND, blends[i].dst);
        Quad(float(i * 6), 0, float(i * 6 + 4), 4, source);
    }
    // Blending goes off so the alpha-test quads write their colour unchanged, and a failed test
    // leaves the background.
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Alpha test: 127, 128, 129 against the reference 128 for each function.
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev_->SetRenderState(D3DRS_ALPHAREF, 128);
    // Walks D3DCMP_NEVER (1) through D3DCMP_ALWAYS (8). Each function gets a row at y = 10 +
    // 3·func holding three 2 x 2 quads of alpha 127, 128 and 129.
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
        // 99 matches no D3DBLEND value, so factor() takes its default branch for the destination.
        if (src == D3DBLEND_BOTHSRCALPHA) dst = 99;  // BOTHSRCALPHA: destination takes 1 - source alpha
        C4 fs = factor(src, true), fd = factor(dst, false);
        // Source × its factor plus background × its factor, per channel. For the first pair, red
        // is 192 × 96/255 + 64 × 159/255 ≈ 72.3 + 39.9 = 112, so 0x70, and alpha is 96 × 0.376 +
        // 255 × 0.624 ≈ 195.
        C4 want = {s.r * fs.r + d.r * fd.r, s.g * fs.g + d.g * fd.g, s.b * fs.b + d.b * fd.b, s.a * fs.a + d.a * fd.a};
        EXPECT_LE(testsupport::ChannelDistance(p.At(i * 6 + 2, 2), ToArgb(want)), 1) << std::hex << p.At(i * 6 + 2, 2);
    }
    for (DWORD func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func) {
        for (int k = 0; k < 3; ++k) {
            int a = 127 + k;
            // NEVER has no clause, so it never passes. Each other function is compared against the
            // reference 128 set above.
            bool pass = func == D3DCMP_ALWAYS || (func == D3DCMP_LESS && a < 128) || (func == D3DCMP_EQUAL && a == 128) ||
                        (func == D3DCMP_LESSEQUAL && a <= 128) || (func == D3DCMP_GREATER && a > 128) ||
                        (func == D3DCMP_NOTEQUAL && a != 128) || (func == D3DCMP_GREATEREQUAL && a >= 128);
            SCOPED_TRACE(testing::Message() << "function " << func << ", alpha " << a);
            // The quad's top-left pixel is probed. It passes only with the vertex's own alpha and
            // white colour, and a fail leaves the background in all four channels.
            EXPECT_EQ(p.At(k * 3, int(10 + func * 3)), pass ? (uint32_t(a) << 24 | 0xFFFFFFu) : background);
        }
    }
}

TEST_F(D3d9RulesGl, DepthAndStencil) {
    PlainStates();
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // Depth is cleared to 1 and stencil to 0, so the first quad passes both tests everywhere it
    // covers.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    // A: near, red, marks stencil 1.
    dev_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    dev_->SetRenderState(D3DRS_STENCILREF, 1);
    dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    // A covers (0..19, 0..19) at depth 0.5 and writes 1 into the stencil there.
    Quad(0, 0, 20, 20, 0xFFFF0000u, 0.5f);
    // B: behind A, green: only outside A.
    dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    // B covers (10..29, 0..19) at depth 0.7. STENCILFUNC is still ALWAYS, so only the depth test
    // keeps it out of A's columns 10..19, and KEEP leaves the stencil at 0 where it draws.
    Quad(10, 0, 30, 20, 0xFF00FF00u, 0.7f);
    // C: in front, blue, only where the stencil is 1; its depth is not written.
    dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // C covers (0..29, 10..29) at depth 0.3. EQUAL against the reference 1 admits it only inside
    // A's rectangle, and with depth writes off A's 0.5 stays in the depth buffer.
    Quad(0, 10, 30, 30, 0xFF0000FFu, 0.3f);
    // D: stencil off, depth 0.4 passes where C wrote no depth.
    dev_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // D covers (0..4, 15..29) at 0.4. Where y < 20 it is tested against A's 0.5 rather than C's
    // 0.3, so it draws there.
    Quad(0, 15, 5, 30, 0xFFFFFF00u, 0.4f);
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();
    EXPECT_EQ(p.At(5, 5), 0xFFFF0000u);
    EXPECT_EQ(p.At(15, 5), 0xFFFF0000u);   // B is behind A
    EXPECT_EQ(p.At(25, 5), 0xFF00FF00u);
    EXPECT_EQ(p.At(12, 12), 0xFF0000FFu);  // C where A marked the stencil
    EXPECT_EQ(p.At(25, 12), 0xFF00FF00u);  // C refused by the stencil
    // Nothing reaches (12, 25): it is outside A's stencil mark for C and below B and A, so the
    // clear's black remains.
    EXPECT_EQ(p.At(12, 25), 0xFF000000u);
    EXPECT_EQ(p.At(2, 17), 0xFFFFFF00u);   // D over C: C left A's depth
}

// The accept and refuse answers are checked by the shared reference list, against this test's
// interface and device.
TEST_F(D3d9RulesGl, AcceptsAndRefusesAsDirect3D9Does) { d3d9test::ExpectReferenceAnswers(d3d_, dev_); }

// The default stages modulate by a texture and take its alpha: with none bound they hand the
// vertex colour on, alpha included.
TEST_F(D3d9RulesGl, StagesWithoutTheirTexturePassTheirInputOn) {
    // PlainStates is not called, so the texture stages keep their default operations and no
    // texture is bound.
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    // Half-alpha green over the red clear: red 255 × (1 − 128/255) = 127 (0x7F) and green 255 ×
    // 128/255 = 128 (0x80), as checked below.
    Quad(0, 0, 8, 8, 0x8000FF00u);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
    dev_->SetRenderState(D3DRS_ALPHAREF, 0x90);
    // The vertex alpha 0x80 passes LESS against 0x90, so blue appears only if the stages hand on
    // the vertex alpha. An alpha read as 1 would fail the test and leave red.
    Quad(10, 0, 18, 8, 0x800000FFu);
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();
    EXPECT_EQ(p.At(4, 4) & 0xFFFFFFu, 0x007F8000u) << std::hex << p.At(4, 4);
    EXPECT_EQ(p.At(14, 4) & 0xFFFFFFu, 0x000000FFu) << std::hex << p.At(14, 4);
}

// A texture whose levels are red, green and blue, magnified: with a mip filter the sampler
// starts at its largest allowed level; without one it samples the top level whatever
// D3DSAMP_MAXMIPLEVEL says.
TEST_F(D3d9RulesGl, MaxMipLevelIsTheLargestLevelSampledUnderAMipFilter) {
    // A 4 x 4 texture with three levels of 4, 2 and 1 texels, each a solid colour, so the colour
    // that shows names the level that was sampled.
    PlainStates();
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (UINT level = 0; level < 3; ++level) {
        D3DLOCKED_RECT l;
        ASSERT_EQ(t->LockRect(level, &l, nullptr, 0), D3D_OK);
        UINT side = 4u >> level;
        for (UINT y = 0; y < side; ++y) {
            for (UINT x = 0; x < side; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(l.pBits) + y * l.Pitch)[x] = colours[level];
        }
        t->UnlockRect(level);
    }
    dev_->SetTexture(0, t);
    // The colour comes from the texture alone. The vertex colour and the clear play no part in the
    // probed pixel.
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    struct Case { DWORD mipFilter, maxLevel; uint32_t want; };
    // A largest level of 7 is past the last level, and the case expects the smallest level (blue).
    // With D3DTEXF_NONE the top level (red) is expected whatever the setting.
    const Case cases[] = {{D3DTEXF_POINT, 0, 0xFFFF0000u},  {D3DTEXF_POINT, 1, 0xFF00FF00u},
                          {D3DTEXF_POINT, 2, 0xFF0000FFu},  {D3DTEXF_POINT, 7, 0xFF0000FFu},
                          {D3DTEXF_LINEAR, 1, 0xFF00FF00u}, {D3DTEXF_NONE, 1, 0xFFFF0000u},
                          {D3DTEXF_NONE, 2, 0xFFFF0000u}};
    const int n = int(sizeof(cases) / sizeof(cases[0]));
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    for (int i = 0; i < n; ++i) {
        dev_->SetSamplerState(0, D3DSAMP_MIPFILTER, cases[i].mipFilter);
        dev_->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, cases[i].maxLevel);
        // Each 8 x 8 quad magnifies the 4 x 4 texture, so without MAXMIPLEVEL sampling would start
        // from level 0.
        Quad(float(i * 8), 0, float(i * 8 + 8), 8, 0xFFFFFFFFu);
    }
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "mip filter " << cases[i].mipFilter << ", largest level " << cases[i].maxLevel);
        // The probe at each quad's centre.
        EXPECT_EQ(p.At(i * 8 + 4, 4), cases[i].want) << std::hex << p.At(i * 8 + 4, 4);
    }
    dev_->SetTexture(0, nullptr);
    t->Release();
}

// Transformed vertices outside the depth range are drawn at its nearer end, not clipped: the
// caps do not offer clipping them.
TEST_F(D3d9RulesGl, TransformedDepthIsClampedNotClipped) {
    D3DCAPS9 caps;
    ASSERT_EQ(d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The caps must not claim clipping of transformed vertices, which is what the drawing below
    // relies on.
    EXPECT_EQ(caps.PrimitiveMiscCaps & D3DPMISCCAPS_CLIPTLVERTS, 0u);
    PlainStates();
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    // z 1.5 is drawn at 1. If it were clipped the pixel would stay black.
    Quad(0, 0, 8, 8, 0xFFFF0000u, 1.5f);    // at depth 1: passes LESSEQUAL against the clear
    // z -0.5 is drawn at 0, the near end.
    Quad(10, 0, 18, 8, 0xFFFF0000u, -0.5f);  // at depth 0
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // Green at z 0 fails LESS against the clamped 0 already in the depth buffer. It would have
    // passed against the clear's 1 had the red quad been clipped.
    Quad(10, 0, 18, 8, 0xFF00FF00u, 0.0f);  // not nearer than the clamped quad
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();
    EXPECT_EQ(p.At(4, 4), 0xFFFF0000u);
    EXPECT_EQ(p.At(14, 4), 0xFFFF0000u);
}

// A viewport that runs past the target is drawn as the viewport cut to the target: clip space
// spans only the part on it, transformed vertices keep their pixels, the depth range is kept, and
// GetViewport answers what was set. On a 640 x 480 target the quad from -0.5 to 0.5 of a
// 10000 x 10000 viewport colours exactly pixels (160, 120) to (479, 359).
TEST_F(D3d9RulesGl, AViewportPastTheTargetIsDrawnCutToIt) {
    // The target is resized to 640 x 480 so the cases' viewports can run past it by known amounts.
    params_.BackBufferWidth = 640;
    params_.BackBufferHeight = 480;
    ASSERT_EQ(dev_->Reset(&params_), D3D_OK);
    PlainStates();
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    struct Case {
        const char*  why;
        D3DVIEWPORT9 viewport;
        bool         transformed;  // a quad of pixels (300, 300) to (399, 399), else clip space -0.5 to 0.5 at z 0
        float        clearZ;
        RECT         drawn;        // right and bottom excluded
    };
    // Worked example for the second case: the viewport cut to the target is 320 x 240 from (320,
    // 240). Clip x -0.5..0.5 maps to 320 + 80 = 400 up to 320 + 240 = 560, and y to 300..420. A
    // transformed quad from (300, 300) to (399, 399) is cut to the viewport's left edge at 320.
    const Case cases[] = {
        {"larger than the target", {0, 0, 10000, 10000, 0.0f, 1.0f}, false, 1.0f, {160, 120, 480, 360}},
        {"from inside past the corner", {320, 240, 640, 480, 0.0f, 1.0f}, false, 1.0f, {400, 300, 560, 420}},
        {"wholly off the target", {640, 0, 100, 100, 0.0f, 1.0f}, false, 1.0f, {0, 0, 0, 0}},
        {"transformed vertices keep their pixels", {320, 240, 640, 480, 0.0f, 1.0f}, true, 1.0f, {320, 300, 400, 400}},
        {"z 0 lands at MinZ 0.5, nearer than 0.6", {0, 0, 10000, 10000, 0.5f, 1.0f}, false, 0.6f, {160, 120, 480, 360}},
        {"z 0 lands at MinZ 0.5, not nearer than 0.4", {0, 0, 10000, 10000, 0.5f, 1.0f}, false, 0.4f, {0, 0, 0, 0}},
    };
    // Laid out to match D3DFVF_XYZ | D3DFVF_DIFFUSE: three floats followed by a D3DCOLOR. Clip y
    // 0.5 is the top of the quad.
    struct Vertex { float x, y, z; D3DCOLOR colour; };
    const Vertex middle[4] = {{-0.5f, 0.5f, 0.0f, 0xFF00FF00u}, {0.5f, 0.5f, 0.0f, 0xFF00FF00u},
                              {-0.5f, -0.5f, 0.0f, 0xFF00FF00u}, {0.5f, -0.5f, 0.0f, 0xFF00FF00u}};
    const D3DVIEWPORT9 whole = {0, 0, 640, 480, 0.0f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The whole target is restored before clearing, because a clear touches only the current
        // viewport, as ClearTouchesOnlyTheViewport checks.
        ASSERT_EQ(dev_->SetViewport(&whole), D3D_OK);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, c.clearZ, 0);
        ASSERT_EQ(dev_->SetViewport(&c.viewport), D3D_OK);
        D3DVIEWPORT9 got = {};
        ASSERT_EQ(dev_->GetViewport(&got), D3D_OK);
        // The viewport reads back byte for byte as set, even where it runs past the target.
        EXPECT_EQ(std::memcmp(&got, &c.viewport, sizeof(got)), 0);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        if (c.transformed) {
            Quad(300, 300, 400, 400, 0xFF00FF00u, 0.0f);
        } else {
            dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
            ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, middle, sizeof(Vertex)), D3D_OK);
        }
        dev_->EndScene();
        testsupport::ArgbPicture p = Read();
        ASSERT_EQ(p.width, 640);
        ASSERT_EQ(p.height, 480);
        // Every pixel is checked, but only the first wrong one is reported so that a failure
        // prints one line.
        int wrong = 0;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                bool inside = x >= c.drawn.left && x < c.drawn.right && y >= c.drawn.top && y < c.drawn.bottom;
                if (p.At(x, y) != (inside ? 0xFF00FF00u : 0xFF000000u) && wrong++ == 0) {
                    ADD_FAILURE() << "first wrong pixel " << x << ", " << y << ": " << std::hex << p.At(x, y);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // Width 16385 is refused outright rather than cut.
    const D3DVIEWPORT9 tooLarge = {0, 0, 16385, 16, 0.0f, 1.0f};
    EXPECT_EQ(dev_->SetViewport(&tooLarge), D3DERR_INVALIDCALL);
}

TEST_F(D3d9RulesGl, ClearWithoutRectanglesClearsAllAndAnEmptyCountNothing) {
    D3DRECT corner = {0, 0, 8, 8};
    // A count of 1 with no rectangles clears the whole target.
    ASSERT_EQ(dev_->Clear(1, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    // A count of 0 with a rectangle clears nothing, so the green must survive at (4, 4).
    ASSERT_EQ(dev_->Clear(0, &corner, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    testsupport::ArgbPicture p = Read();
    EXPECT_EQ(p.At(4, 4), 0xFF00FF00u);
    EXPECT_EQ(p.At(60, 60), 0xFF00FF00u);
}

// An X8R8G8B8 render target keeps no alpha: blends read its alpha as 1 and so do samplers,
// whatever a clear or a draw wrote there.
TEST_F(D3d9RulesGl, X8R8G8B8TargetsReadAlphaAsOne) {
    PlainStates();
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(dev_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(dev_->GetRenderTarget(0, &back), D3D_OK);
    ASSERT_EQ(dev_->SetRenderTarget(0, level), D3D_OK);
    // The clear's alpha 0x80 is not kept by the X8R8G8B8 target.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80FF0000u, 1.0f, 0);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    Blend(D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA);
    // DESTALPHA over a destination whose alpha reads as 1 gives the source blue alone. Had 0x80
    // been kept, the clear's red would mix in.
    Quad(0, 0, 8, 16, 0xFF0000FFu);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    Quad(8, 0, 16, 16, 0x40FFFFFFu);  // alpha 0x40 written where no alpha is kept
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();
    EXPECT_EQ(p.At(4, 8) & 0xFFFFFFu, 0x000000FFu) << std::hex << p.At(4, 8);

    // The target sampled onto the back buffer, its alpha shown as colour.
    ASSERT_EQ(dev_->SetRenderTarget(0, back), D3D_OK);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    dev_->SetTexture(0, target);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Replicating the texture's alpha into the colour turns the sampled alpha into grey levels, so
    // white means alpha 1 in both halves of the target.
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    Quad(0, 0, 16, 16, 0xFFFFFFFFu);
    dev_->EndScene();
    p = Read();
    EXPECT_EQ(p.At(4, 8), 0xFFFFFFFFu) << std::hex << p.At(4, 8);
    EXPECT_EQ(p.At(12, 8), 0xFFFFFFFFu) << std::hex << p.At(12, 8);
    dev_->SetTexture(0, nullptr);
    level->Release();
    back->Release();
    target->Release();
}

// An X8R8G8B8 back buffer is kept with alpha, the way windows keep theirs, yet blends as one whose
// alpha is 1 whatever wrote there: a clear, a draw, a fill, or a copy from a texture of alpha 0.
TEST_F(D3d9RulesGl, AnX8R8G8B8BackBufferBlendsAsAlphaOne) {
    // After this reset the back buffer is X8R8G8B8 instead of the fixture's format.
    params_.BackBufferFormat = D3DFMT_X8R8G8B8;
    ASSERT_EQ(dev_->Reset(&params_), D3D_OK);
    PlainStates();
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &back), D3D_OK);
    IDirect3DTexture9* source = nullptr;
    // A 16 x 64 texture filled with alpha-0 grey, the source for the copied column.
    ASSERT_EQ(dev_->CreateTexture(16, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &source, nullptr), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(source->GetSurfaceLevel(0, &level), D3D_OK);
    const D3DCOLOR grey = 0x00404040u;  // alpha 0
    ASSERT_EQ(dev_->ColorFill(level, nullptr, grey), D3D_OK);

    // Four columns of grey with alpha 0, each written another way.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The columns are x 0..15 cleared, 16..31 drawn, 32..47 filled and 48..63 copied, all full
    // height.
    const D3DRECT cleared = {0, 0, 16, 64};
    ASSERT_EQ(dev_->Clear(1, &cleared, D3DCLEAR_TARGET, grey, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    Quad(16, 0, 32, 64, grey);
    dev_->EndScene();
    const RECT filled = {32, 0, 48, 64};
    ASSERT_EQ(dev_->ColorFill(back, &filled, grey), D3D_OK);
    const RECT copied = {48, 0, 64, 64};
    // The whole 16 x 64 source is copied one to one into the last column.
    ASSERT_EQ(dev_->StretchRect(level, nullptr, back, &copied, D3DTEXF_POINT), D3D_OK);

    // Blue over all of it by the destination's alpha: blue where that alpha is 1.
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    Blend(D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA);
    // With the destination alpha read as 1 every column turns pure blue. Alpha 0 would leave the
    // grey.
    Quad(0, 0, 64, 64, 0xFF0000FFu);
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();
    const char* ways[] = {"clear", "draw", "fill", "copy"};
    for (int i = 0; i < 4; ++i) {
        // Each column is probed at its centre, (i·16 + 8, 32).
        EXPECT_EQ(p.At(i * 16 + 8, 32) & 0xFFFFFFu, 0x0000FFu) << ways[i] << ": " << std::hex << p.At(i * 16 + 8, 32);
    }
    level->Release();
    source->Release();
    back->Release();
}

TEST_F(D3d9RulesGl, ClearTouchesOnlyTheViewport) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The viewport covers pixels 8..23 on both axes.
    D3DVIEWPORT9 v = {8, 8, 16, 16, 0.0f, 1.0f};
    ASSERT_EQ(dev_->SetViewport(&v), D3D_OK);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    D3DRECT r = {0, 0, 12, 12};
    // The green rectangle is cut to pixels 8..11, so (9, 9) is green and (13, 13) keeps the
    // viewport's red. Pixels 7 and 24 lie outside and stay black.
    dev_->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);  // clipped to the viewport
    testsupport::ArgbPicture p = Read();
    EXPECT_EQ(p.At(7, 7), 0xFF000000u);
    EXPECT_EQ(p.At(9, 9), 0xFF00FF00u);
    EXPECT_EQ(p.At(13, 13), 0xFFFF0000u);
    EXPECT_EQ(p.At(24, 24), 0xFF000000u);
}

TEST_F(D3d9RulesGl, DeclarationTypesReadAsDirect3D9Reads) {
    PlainStates();
    // The position is a POSITIONT float4 at offset 0 and the colour bytes start at offset 16,
    // matching the declaration. Eight bytes leave room for the widest type, SHORT4N.
    struct Vertex {
        float   x, y, z, rhw;
        uint8_t colour[8];
    };
    // `stages` is how many stages run: stage 0 selects the vertex colour and each later enabled
    // stage applies MODULATE4X with the texture factor.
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
        // The declaration stays in force because this test draws directly rather than through
        // Quad, which would set an FVF.
        dev_->SetVertexDeclaration(decl);
        for (int s = 0; s < 8; ++s) {
            // Stages from `stages` up are disabled, which ends the cascade there.
            dev_->SetTextureStageState(DWORD(s), D3DTSS_COLOROP, s < c.stages ? (s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE4X) : D3DTOP_DISABLE);
            dev_->SetTextureStageState(DWORD(s), D3DTSS_COLORARG1, s == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT);
            dev_->SetTextureStageState(DWORD(s), D3DTSS_COLORARG2, D3DTA_TFACTOR);
            dev_->SetTextureStageState(DWORD(s), D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            // Alpha comes from the texture factor at every stage, so only the colour depends on
            // the declared type.
            dev_->SetTextureStageState(DWORD(s), D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        }
        // A 4 x 4 quad every 6 pixels, moved back half a pixel the same way as Quad.
        float x = float(column * 6) - 0.5f;
        Vertex q[4] = {{x, -0.5f, 0.5f, 1, {}}, {x + 4, -0.5f, 0.5f, 1, {}}, {x, 3.5f, 0.5f, 1, {}}, {x + 4, 3.5f, 0.5f, 1, {}}};
        // All eight bytes are copied for every case. Types narrower than eight bytes read only the
        // leading ones.
        for (Vertex& v : q) std::memcpy(v.colour, c.bytes, 8);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Vertex)), D3D_OK);
        decl->Release();
        ++column;
    }
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();
    for (int i = 0; i < column; ++i) {
        SCOPED_TRACE(cases[i].why);
        // Worked examples: D3DCOLOR bytes 10 20 F0 FF are read as blue, green, red, alpha, giving
        // 0xFFF02010. SHORT4N little-endian 0x7FFF is 1, 0x8000 gives 0 green, and 0x4000 / 32767
        // is just over 0.5, so blue 0x80.
        EXPECT_LE(testsupport::ChannelDistance(p.At(i * 6 + 2, 2), cases[i].want), 1) << std::hex << p.At(i * 6 + 2, 2);
    }
}

}  // namespace
