// Orientation and exact 2D on GL: transformed quads land on the pixels Direct3D 9 gives them.
#include "tests/platform/d3d9/gl/GlFixture.h"

namespace {

using d3d9test::D3d9Gl;
using d3d9test::TVertex;

TEST_F(D3d9Gl, TransformedQuadFillsExactlyItsPixelsAndRowZeroIsTheTop) {
    PlainStates();
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    TVertex quad[4];
    // Edges at -0.5 and 9.5 cover pixel centres 0 to 9: a 10 x 10 square from the top-left corner.
    d3d9test::ScreenQuad(quad, -0.5f, -0.5f, 9.5f, 9.5f, 0xFFFF0000u);
    dev_->SetFVF(d3d9test::kTVertexFvf);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TVertex)), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    testsupport::ArgbPicture p = Read();
    ASSERT_EQ(p.width, 64);
    // Checks 12 x 12 so the row and column just past the square must stay black, catching a quad a
    // pixel too large.
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            EXPECT_EQ(p.At(x, y), x < 10 && y < 10 ? 0xFFFF0000u : 0xFF000000u) << x << ", " << y;
        }
    }
    // The window shows it the same way up.
    plat::D3d9GlCaptureWindow(true);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    testsupport::ArgbPicture shown;
    ASSERT_TRUE(plat::D3d9GlWindowPicture(&shown.pixels, &shown.width, &shown.height));
    plat::D3d9GlCaptureWindow(false);
    ASSERT_EQ(shown.width, 64);
    // Alpha is masked off because only the colour of the window picture is compared.
    EXPECT_EQ(shown.At(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown.At(9, 9) & 0xFFFFFF, 0xFF0000u);
    // Near the bottom: a picture shown upside down would put the red square here.
    EXPECT_EQ(shown.At(5, 60) & 0xFFFFFF, 0u);
}

TEST_F(D3d9Gl, TexelsLandOnTheirPixelsUnderPointSampling) {
    PlainStates();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(dev_->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 16; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        // Each texel encodes its position, red x * 16 and green y * 16 with blue fixed at 0x40;
        // texel (3, 2) is 0xFF302040, so a texel drawn one pixel off shows the wrong value.
        for (int x = 0; x < 16; ++x) row[x] = 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 0x40;
    }
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    dev_->SetTexture(0, texture);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    TVertex quad[4];
    // 16 x 16 pixels for 16 x 16 texels, so each pixel centre samples one texel's centre.
    d3d9test::ScreenQuad(quad, -0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFFu);
    dev_->SetFVF(d3d9test::kTVertexFvf);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TVertex)), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    testsupport::ArgbPicture p = Read();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(p.At(x, y) & 0xFFFFFF, uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 0x40) << x << ", " << y;
        }
    }
    dev_->SetTexture(0, nullptr);
    texture->Release();
}

}  // namespace
