// Surface copies, fills, formats, generated mipmaps and depth textures on GL.
#include <cstring>

#include "tests/platform/d3d9/gl/GlFixture.h"

namespace {

using d3d9test::TVertex;

// Adds a helper that draws a texture point-sampled onto known pixels, so each test reads texels
// back as pixels through the back buffer.
class D3d9CopiesGl : public d3d9test::D3d9Gl {
protected:
    // Draws `texture` point-sampled over pixels (x0, y0) .. (x0 + w, y0 + h).
    void Show(IDirect3DBaseTexture9* texture, float x0, float y0, float w, float h) {
        TextureStates(texture);
        TVertex q[4];
        // Direct3D 9 pixel centres lie on whole coordinates, so edges half a pixel before x0 and
        // before x0 + w cover exactly w columns: x0 = 0, w = 32 gives edges -0.5 and 31.5,
        // covering centres 0 to 31, one texel each.
        d3d9test::ScreenQuad(q, x0 - 0.5f, y0 - 0.5f, x0 + w - 0.5f, y0 + h - 0.5f, 0xFFFFFFFFu);
        dev_->SetFVF(d3d9test::kTVertexFvf);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TVertex)), D3D_OK);
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
        // Unbinds stage 0 so the device keeps no reference to a texture the caller goes on to
        // release.
        dev_->SetTexture(0, nullptr);
    }
};

TEST_F(D3d9CopiesGl, StretchFillUpdateAndReadBack) {
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &back), D3D_OK);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    RECT topLeft = {0, 0, 8, 8};
    // The rectangle's right and bottom are exclusive: pixels 0 to 7 in each direction turn red,
    // and the rest stays the cleared blue.
    ASSERT_EQ(dev_->ColorFill(back, &topLeft, 0xFFFF0000u), D3D_OK);

    // StretchRect: the back buffer's top-left 16 x 16 doubled into a render-target texture.
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(dev_->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    RECT from = {0, 0, 16, 16};
    // A null destination rectangle means the whole 32 x 32 level, so the 16 x 16 source is scaled
    // by two on each axis and point filtering turns each pixel into a 2 x 2 block: the 8 red
    // columns become 16.
    ASSERT_EQ(dev_->StretchRect(back, &from, level, nullptr, D3DTEXF_POINT), D3D_OK);

    // UpdateSurface: a system-memory patch into its bottom-right corner.
    IDirect3DSurface9* patch = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &patch, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(patch->LockRect(&locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y) {
        // Rows are addressed through Pitch, which may be wider than four bytes times the width.
        for (int x = 0; x < 4; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = 0xFF00FF00u;
    }
    patch->UnlockRect();
    POINT at = {28, 28};
    // A null source rectangle takes the whole 4 x 4 patch, so placed at (28, 28) it covers 28 to
    // 31, the level's bottom-right corner.
    ASSERT_EQ(dev_->UpdateSurface(patch, nullptr, level, &at), D3D_OK);

    // GetRenderTargetData: the texture's pixels into system memory, top row first.
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    // The render-target texture lives in the default pool; its pixels reach the CPU through this
    // copy into a same-sized system-memory surface, which is what gets locked.
    ASSERT_EQ(dev_->GetRenderTargetData(level, copy), D3D_OK);
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto at32 = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x]; };
    EXPECT_EQ(at32(0, 0), 0xFFFF0000u);
    EXPECT_EQ(at32(15, 15), 0xFFFF0000u);  // 8 pixels doubled
    EXPECT_EQ(at32(16, 16), 0xFF0000FFu);
    // Top row just past the doubled red block: the blue of the back buffer's columns 8 to 15.
    EXPECT_EQ(at32(16, 0), 0xFF0000FFu);
    EXPECT_EQ(at32(29, 29), 0xFF00FF00u);
    copy->UnlockRect();

    // Drawn from, the texture shows the same.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // 32 pixels for 32 texels, so pixel (x, y) shows texel (x, y).
    Show(target, 0, 0, 32, 32);
    testsupport::ArgbPicture p = Read();
    EXPECT_EQ(p.At(3, 3), 0xFFFF0000u);
    EXPECT_EQ(p.At(20, 3), 0xFF0000FFu);
    EXPECT_EQ(p.At(30, 30), 0xFF00FF00u);

    // GetRenderTarget and GetSurfaceLevel each hand out a reference, so back and level are
    // released along with the created objects.
    for (IUnknownShaped* o : std::initializer_list<IUnknownShaped*>{back, level, target, patch, copy}) o->Release();
}

TEST_F(D3d9CopiesGl, FormatsUploadWithTheirPitchesAndAlpha) {
    // pitch is the expected lock pitch of a 4-texel row, so pitch / 4 is the bytes per texel: 2
    // for the 16-bit formats, 1 for L8, 4 for X8R8G8B8; bytes holds one texel in memory order and
    // want is the colour the sampled texel must draw.
    struct Case { D3DFORMAT format; int pitch; uint8_t bytes[4]; uint32_t want; };
    const Case cases[] = {
        {D3DFMT_R5G6B5, 8, {0x1F, 0xF8}, 0xFFFF00FFu},       // red 31, green 0, blue 31
        {D3DFMT_A1R5G5B5, 8, {0x1F, 0x7C}, 0x00FF00FFu},     // alpha bit clear
        {D3DFMT_X1R5G5B5, 8, {0xE0, 0x03}, 0xFF00FF00u},     // X: alpha reads 1
        {D3DFMT_A4R4G4B4, 8, {0x5A, 0x8F}, 0x88FF55AAu},
        {D3DFMT_L8, 4, {0x80}, 0xFF808080u},
        {D3DFMT_X8R8G8B8, 16, {0x30, 0x20, 0x10, 0x00}, 0xFF102030u},  // X: alpha reads 1
    };
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    int column = 0;
    for (const Case& c : cases) {
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Checks the lock reports rows packed to the texel size; the fill below relies on the same
        // pitch.
        EXPECT_EQ(locked.Pitch, c.pitch) << c.format;
        int bytes = c.pitch / 4;
        for (int y = 0; y < 4; ++y) {
            // Every texel of the 4 x 4 texture gets the same bytes, so any pixel of its quad shows
            // the case's colour.
            for (int x = 0; x < 4; ++x) std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * bytes, c.bytes, size_t(bytes));
        }
        t->UnlockRect(0);
        // Each case gets its own 4-pixel column six pixels apart; case i is read at (i * 6 + 1,
        // 1), inside its own quad.
        Show(t, float(column * 6), 0, 4, 4);
        t->Release();
        ++column;
    }
    testsupport::ArgbPicture p = Read();
    for (int i = 0; i < column; ++i) {
        SCOPED_TRACE(cases[i].format);
        EXPECT_EQ(p.At(i * 6 + 1, 1), cases[i].want) << std::hex << p.At(i * 6 + 1, 1);
    }
}

TEST_F(D3d9CopiesGl, GeneratedMipmapsAverageTheTopLevel) {
    IDirect3DTexture9* t = nullptr;
    // Zero levels with AUTOGENMIPMAP asks for a full chain whose lower levels the device derives
    // from level 0; the count reported is 1, since only the top level is the application's.
    ASSERT_EQ(dev_->CreateTexture(16, 16, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 1u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Left half red, right half blue: an average over the whole top level is half of each.
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = x < 8 ? 0xFFFF0000u : 0xFF0000FFu;
        }
    }
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    // Without a mip filter only level 0 would be sampled, and the 1 x 1 pixel would show one texel
    // rather than the average.
    dev_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Show(t, 0, 0, 16, 16);  // level 0
    // A 16 x 16 texture into one pixel is a 16-to-1 minification, picking level 4 of the chain 16,
    // 8, 4, 2, 1.
    Show(t, 20, 0, 1, 1);   // 16 texels a pixel: the 1 x 1 level, red and blue averaged
    testsupport::ArgbPicture p = Read();
    EXPECT_EQ(p.At(2, 2), 0xFFFF0000u);
    EXPECT_EQ(p.At(12, 2), 0xFF0000FFu);
    // Halving 0xFF gives 0x7F or 0x80 depending on rounding, hence a distance of 1 is allowed.
    EXPECT_LE(testsupport::ChannelDistance(p.At(20, 0), 0xFF800080u), 1) << std::hex << p.At(20, 0);
    t->Release();
}

TEST_F(D3d9CopiesGl, DepthTexturesServeAsDepthTargets) {
    for (D3DFORMAT f : {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, f), D3D_OK);
        IDirect3DTexture9* depth = nullptr;
        ASSERT_EQ(dev_->CreateTexture(64, 64, 1, D3DUSAGE_DEPTHSTENCIL, f, D3DPOOL_DEFAULT, &depth, nullptr), D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(depth->GetSurfaceLevel(0, &surface), D3D_OK);
        ASSERT_EQ(dev_->SetDepthStencilSurface(surface), D3D_OK);
        PlainStates();
        dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        // Depth is cleared to 1.0 so both quads pass where nothing else has been drawn.
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        TVertex q[4];
        d3d9test::ScreenQuad(q, -0.5f, -0.5f, 15.5f, 15.5f, 0xFFFF0000u, 0.25f);
        dev_->SetFVF(d3d9test::kTVertexFvf);
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TVertex));
        // The green quad is drawn second and deeper, so it only shows where the red one is absent:
        // (4, 4) stays red, while (20, 20) is green.
        d3d9test::ScreenQuad(q, -0.5f, -0.5f, 31.5f, 31.5f, 0xFF00FF00u, 0.75f);  // behind the red one
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TVertex));
        dev_->EndScene();
        testsupport::ArgbPicture p = Read();
        EXPECT_EQ(p.At(4, 4), 0xFFFF0000u);
        EXPECT_EQ(p.At(20, 20), 0xFF00FF00u);
        // Detaches the depth surface before it is released, so no later draw or loop pass uses it.
        dev_->SetDepthStencilSurface(nullptr);
        surface->Release();
        depth->Release();
    }
}

TEST_F(D3d9CopiesGl, WindowedSizeZeroFollowsTheClientAreaAtReset) {
    EXPECT_EQ(params_.BackBufferWidth, 64u);  // the client size at CreateDevice
    // 300 x 200 is the outer window size; the client area can be smaller, so the expected size
    // comes from GetClientRect.
    SetWindowPos(window_, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    GetClientRect(window_, &client);
    // A zero width and height at Reset take the window's client size, and Reset writes the size it
    // chose back into the parameters.
    params_.BackBufferWidth = params_.BackBufferHeight = 0;
    ASSERT_EQ(dev_->Reset(&params_), D3D_OK);
    EXPECT_EQ(params_.BackBufferWidth, UINT(client.right));
    EXPECT_EQ(params_.BackBufferHeight, UINT(client.bottom));
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    testsupport::ArgbPicture p = Read();
    EXPECT_EQ(p.width, client.right);
    // The bottom-right pixel shows the clear, so the back buffer covers the whole new size.
    EXPECT_EQ(p.At(p.width - 1, p.height - 1), 0xFF00FF00u);
}

// A default-pool offscreen plain surface locks: the lock shows what a fill left, and what is
// written through it is what a copy takes.
TEST_F(D3d9CopiesGl, DefaultPoolPlainSurfacesLock) {
    IDirect3DSurface9* plain = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr), D3D_OK);
    ASSERT_EQ(dev_->ColorFill(plain, nullptr, 0xFFFF0000u), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(plain->LockRect(&locked, nullptr, 0), D3D_OK);
    // Only row 0 is touched, so no pitch is needed to address it.
    uint32_t* row = static_cast<uint32_t*>(locked.pBits);
    EXPECT_EQ(row[3], 0xFFFF0000u);
    // Pixels 0 to 3 of row 0 turn green; 4 to 7 keep the fill's red.
    for (int x = 0; x < 4; ++x) row[x] = 0xFF00FF00u;
    ASSERT_EQ(plain->UnlockRect(), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &back), D3D_OK);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    RECT to = {0, 0, 8, 8};
    // Equal 8 x 8 rectangles: no scaling, so the back buffer's row 0 repeats the surface's row 0.
    ASSERT_EQ(dev_->StretchRect(plain, nullptr, back, &to, D3DTEXF_POINT), D3D_OK);
    testsupport::ArgbPicture p = Read();
    EXPECT_EQ(p.At(1, 0), 0xFF00FF00u);
    EXPECT_EQ(p.At(6, 0), 0xFFFF0000u);
    back->Release();
    plain->Release();
}

}  // namespace
