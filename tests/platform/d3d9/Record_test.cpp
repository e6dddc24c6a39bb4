// The core's rules on the recording back end: counts, Reset and loss, injected faults, locks,
// format checks, FVF codes and draw validation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "d3d9/core/Core.h"
#include "tests/platform/d3d9/Answers.h"
#include "tests/platform/d3d9/CallSequence.h"
#include "tests/platform/d3d9/D3d9Fixture.h"

namespace {

using d3d9test::DeviceTest;

// Fixture for tests that need a device: SetUp calls Open for the "record" back end with the
// headless window layer at 320x200. The tests then use the dev_, d3d_, params_ and window_ members
// of DeviceTest.
class Record : public DeviceTest {
protected:
    void SetUp() override { Open("record", "headless", 320, 200); }

    // Makes a 16x16 texture with a full mip chain (0 levels asks for all of them), managed
    // A8R8G8B8 by default. It uses EXPECT_EQ because gtest's fatal assertions only work in
    // functions returning void. On failure the failure is recorded and the returned pointer may be
    // null, so callers that use it check it first.
    IDirect3DTexture9* Texture(D3DPOOL pool = D3DPOOL_MANAGED, DWORD usage = 0, D3DFORMAT format = D3DFMT_A8R8G8B8) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev_->CreateTexture(16, 16, 0, usage, format, pool, &t, nullptr), D3D_OK);
        return t;
    }
};

// Runs without the fixture, so it sets up the back end itself: it clears the test controls, picks
// the recording back end and replays a device's whole life on a 640x480 headless window. It then
// checks the recorded counts, exactly two Resets and at least seven DrawPrimitive calls. The last
// two lines put the back end choice and the window layer back so later tests start from their
// defaults.
TEST(RecordSequence, ReplaysTheDriversDeviceLife) {
    plat::D3d9ResetTestControls();
    plat::SelectD3d9Backend("record");
    HWND window = d3d9test::OpenWindow("headless", 640, 480);
    ASSERT_NE(window, nullptr);
    d3d9test::ReplayDeviceLife(window);
    EXPECT_EQ(plat::D3d9CallCount("Reset"), 2u);
    EXPECT_GE(plat::D3d9CallCount("IDirect3DDevice9::DrawPrimitive"), 7u);
    plat::SelectD3d9Backend(nullptr);
    plat::ResetUserLayer();
}

// Releasing the texture to a count of 0 while a surface from it is still held frees nothing. The
// live count stays one above the start until the surface goes too, and the surface still answers
// with the texture's 16-pixel width.
TEST_F(Record, SurfaceKeepsItsTextureAliveAndBoundObjectsOutliveTheirCount) {
    size_t before = plat::D3d9LiveObjects();
    IDirect3DTexture9* t = Texture();
    IDirect3DSurface9* s = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(plat::D3d9LiveObjects(), before + 1);  // the surface holds it
    D3DSURFACE_DESC desc;
    ASSERT_EQ(s->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(plat::D3d9LiveObjects(), before);

    // A texture bound to stage 0 likewise outlives a count of 0. A second Release past 0 still
    // answers 0 and leaves a log line, and only SetTexture(0, nullptr) brings the live count back
    // to where it started.
    IDirect3DTexture9* bound = Texture();
    ASSERT_EQ(dev_->SetTexture(0, bound), D3D_OK);
    EXPECT_EQ(bound->Release(), 0u);
    EXPECT_EQ(plat::D3d9LiveObjects(), before + 1);  // still bound
    EXPECT_EQ(bound->Release(), 0u);                  // past 0: logged, nothing freed twice
    EXPECT_TRUE(plat::D3d9LogHolds("released past 0"));
    ASSERT_EQ(dev_->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(plat::D3d9LiveObjects(), before);

    // A new vertex buffer starts with a count of 1, so AddRef answers 2 and the two Releases
    // answer 1 then 0.
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    EXPECT_EQ(vb->AddRef(), 2u);
    EXPECT_EQ(vb->Release(), 1u);
    EXPECT_EQ(vb->Release(), 0u);
}

// Reset's preconditions are checked here in turn: no live default-pool object and no device
// surface held from GetRenderTarget, each refusal answering D3DERR_INVALIDCALL. Byte 5 of the
// managed texture is marked with 0xAB first so the read-back after the Reset shows managed
// contents survive it.
TEST_F(Record, ResetRefusesLiveDefaultPoolObjectsAndRestoresDefaults) {
    IDirect3DTexture9* managed = Texture();
    D3DLOCKED_RECT locked;
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    static_cast<uint8_t*>(locked.pBits)[5] = 0xAB;
    ASSERT_EQ(managed->UnlockRect(0), D3D_OK);

    IDirect3DVertexBuffer9* dynamic = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &dynamic, nullptr), D3D_OK);
    EXPECT_EQ(dev_->Reset(&params_), D3DERR_INVALIDCALL);
    EXPECT_TRUE(plat::D3d9LogHolds("default-pool object alive: vertex buffer"));
    dynamic->Release();

    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &backBuffer), D3D_OK);
    EXPECT_EQ(dev_->Reset(&params_), D3DERR_INVALIDCALL);  // an obtained device surface
    backBuffer->Release();

    // A bound default-pool object whose count is 0 is unbound and freed by the Reset.
    IDirect3DTexture9* target = Texture(D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(dev_->SetRenderTarget(0, level), D3D_OK);
    // Both counts drop to 0 while the surface is still render target 0, so the Reset below has to
    // unbind and free the texture; that is the one object the live count loses.
    level->Release();
    target->Release();

    // Lighting is switched off and the managed texture bound first, so the checks after the Reset
    // show that render states return to the D3D9 default (lighting TRUE) and that stage bindings
    // are cleared.
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetTexture(0, managed);
    // The window is resized so its client size differs from the 320x200 it was opened with. The
    // expected size is read from GetClientRect, because a Reset with width and height 0 takes the
    // client size at that moment and writes it back into params_.
    SetWindowPos(window_, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    GetClientRect(window_, &client);
    params_.BackBufferWidth = params_.BackBufferHeight = 0;
    // Counted after the render-target texture's last Release, so the expected drop of one is the
    // object the Reset itself frees.
    size_t live = plat::D3d9LiveObjects();
    ASSERT_EQ(dev_->Reset(&params_), D3D_OK);
    EXPECT_EQ(plat::D3d9LiveObjects(), live - 1);  // the target went with its binding
    EXPECT_EQ(params_.BackBufferWidth, UINT(client.right));  // 0: the client size at Reset
    EXPECT_EQ(params_.BackBufferHeight, UINT(client.bottom));
    DWORD lighting = 0;
    dev_->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, DWORD(TRUE));
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[5], 0xAB);  // managed data survives
    managed->UnlockRect(0);
    EXPECT_EQ(managed->Release(), 0u);
    EXPECT_EQ(plat::D3d9LiveObjects(), 0u);  // Reset unbound it from stage 0
}

// After D3d9InjectLost(2), the first two calls checked here, TestCooperativeLevel and Present,
// answer D3DERR_DEVICELOST, and the third answers D3DERR_DEVICENOTRESET. Scene and draw calls on
// the lost device still answer D3D_OK, so code that keeps drawing while lost sees no error from
// them.
TEST_F(Record, LostDeviceAnswersLostThenNotResetAndDrawsNothing) {
    plat::D3d9InjectLost(2);
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(dev_->BeginScene(), D3D_OK);
    d3d9test::QuadVertex tri[3] = {};
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(d3d9test::QuadVertex)), D3D_OK);
    EXPECT_EQ(dev_->EndScene(), D3D_OK);

    // The first Reset fails with the injected D3DERR_DEVICELOST; the second succeeds and the
    // device then answers D3D_OK again.
    plat::D3d9InjectResetFailure(1, D3DERR_DEVICELOST);
    EXPECT_EQ(dev_->Reset(&params_), D3DERR_DEVICELOST);
    EXPECT_EQ(dev_->Reset(&params_), D3D_OK);
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
}

// For each kind the failure is injected at call 2, so across three creations calls 1 and 3 answer
// D3D_OK and call 2 answers the injected code. Each object made is released at once so the live
// count is not disturbed, and a failed texture creation must leave the out-pointer null.
TEST_F(Record, InjectedCreationFailuresHitTheNthCall) {
    struct Case { plat::D3d9Kind kind; HRESULT code; };
    const Case cases[] = {{plat::D3d9Kind::Texture, D3DERR_OUTOFVIDEOMEMORY}, {plat::D3d9Kind::VertexBuffer, D3DERR_INVALIDCALL}};
    for (const Case& c : cases) {
        plat::D3d9InjectCreateFailure(c.kind, 2, c.code);
        for (int i = 1; i <= 3; ++i) {
            SCOPED_TRACE(i);
            HRESULT hr;
            if (c.kind == plat::D3d9Kind::Texture) {
                IDirect3DTexture9* t = nullptr;
                hr = dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
                if (t != nullptr) t->Release();
                if (i == 2) {
                    EXPECT_EQ(t, nullptr);
                }
            } else {
                IDirect3DVertexBuffer9* b = nullptr;
                hr = dev_->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &b, nullptr);
                if (b != nullptr) b->Release();
            }
            EXPECT_EQ(hr, i == 2 ? c.code : D3D_OK);
        }
    }
}

// Each row makes a texture in its pool and usage and locks level 0 with its flags. Only rows with
// rect set lock over {8, 8, 17, 12}, whose right edge 17 passes the 16-pixel width.
TEST_F(Record, LockRulesFollowPoolUsageAndFlags) {
    struct Case { const char* why; D3DPOOL pool; DWORD usage; DWORD flags; bool rect; HRESULT want; };
    const Case cases[] = {
        {"managed", D3DPOOL_MANAGED, 0, 0, false, D3D_OK},
        {"system memory, read-only", D3DPOOL_SYSTEMMEM, 0, D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE, false, D3D_OK},
        {"default, dynamic, discard", D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, D3DLOCK_DISCARD, false, D3D_OK},
        {"default without dynamic", D3DPOOL_DEFAULT, 0, 0, false, D3DERR_INVALIDCALL},
        {"render target", D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, 0, false, D3DERR_INVALIDCALL},
        {"discard without dynamic", D3DPOOL_MANAGED, 0, D3DLOCK_DISCARD, false, D3DERR_INVALIDCALL},
        {"no-overwrite on a texture", D3DPOOL_SYSTEMMEM, 0, D3DLOCK_NOOVERWRITE, false, D3DERR_INVALIDCALL},
        {"rectangle past the edge", D3DPOOL_MANAGED, 0, 0, true, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        IDirect3DTexture9* t = Texture(c.pool, c.usage);
        ASSERT_NE(t, nullptr);
        // Pitch starts at 0 with a dummy non-null pointer, so a successful lock has to write the
        // pitch of 64 checked below.
        D3DLOCKED_RECT locked{0, reinterpret_cast<void*>(1)};
        RECT past{8, 8, 17, 12};
        EXPECT_EQ(t->LockRect(0, &locked, c.rect ? &past : nullptr, c.flags), c.want);
        if (c.want == D3D_OK) {
            // 16 pixels of 4 bytes each in A8R8G8B8 give a pitch of 64.
            EXPECT_EQ(locked.Pitch, 64);
            EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // a second lock
            EXPECT_EQ(t->UnlockRect(0), D3D_OK);
        }
        // Reached for every row, refused locks included, so a failed LockRect must not leave the
        // level locked.
        EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);  // not locked
        t->Release();
    }

    // A 64-byte write-only managed buffer: Lock(60, 8) would span bytes 60 to 67, past the end. A
    // size of 0 at offset 16 means the rest of the buffer and is accepted, and a second Unlock
    // with nothing locked is refused.
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    void* data = nullptr;
    EXPECT_EQ(vb->Lock(60, 8, &data, 0), D3DERR_INVALIDCALL);  // past the end
    EXPECT_EQ(vb->Lock(0, 0, &data, D3DLOCK_NOOVERWRITE), D3DERR_INVALIDCALL);  // not dynamic
    EXPECT_EQ(vb->Lock(16, 0, &data, 0), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    vb->Release();
}

// Runs the shared d3d9test reference checks against this fixture's d3d_ and dev_.
TEST_F(Record, AcceptsAndRefusesAsDirect3D9Does) { d3d9test::ExpectReferenceAnswers(d3d_, dev_); }

// With no rectangles the whole viewport is cleared, whatever the count; a count of 0 with
// rectangles clears nothing.
TEST_F(Record, ClearCountsAndRectangles) {
    IDirect3DSurface9* plain = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(320, 200, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(0, &back), D3D_OK);
    D3DRECT corner = {0, 0, 8, 8};
    // The first Clear passes a count of 1 with no rectangles and fills the whole target green; the
    // second passes a red rectangle with a count of 0 and must change nothing.
    ASSERT_EQ(dev_->Clear(1, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->Clear(0, &corner, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->GetRenderTargetData(back, plain), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(plain->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint32_t* row = static_cast<const uint32_t*>(locked.pBits);
    // Pixel 4 of row 0 lies inside the 8x8 corner and pixel 300 far outside it. Both reading green
    // shows the count-0 clear was ignored and the first clear reached across the width. Only the
    // low 24 bits are compared, leaving alpha out.
    EXPECT_EQ(row[4] & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(row[300] & 0xFFFFFFu, 0x00FF00u);
    plain->UnlockRect();
    back->Release();
    plain->Release();
}

TEST_F(Record, TextureSizesAndLevelsAreBounded) {
    IDirect3DTexture9* t = nullptr;
    // A width of 4097 and a width of 0 both fail. For 16x4 with 20 levels asked, each side halves
    // down to 1: 16x4, 8x2, 4x1, 2x1, 1x1, five levels.
    EXPECT_EQ(dev_->CreateTexture(4097, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev_->CreateTexture(16, 4, 20, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 5u);  // capped at the full chain 16x4 .. 1x1
    t->Release();
    // With AUTOGENMIPMAP and 0 levels asked, only the top level is counted.
    ASSERT_EQ(dev_->CreateTexture(16, 16, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 1u);  // generated levels are not visible
    t->Release();
}

// Each row states whether the format may be a plain texture, a render-target texture, and a
// depth-stencil surface or texture, checked against an X8R8G8B8 display. The depth column also
// decides CheckDepthStencilMatch against an A8R8G8B8 target. Every texturable format must also
// accept AUTOGENMIPMAP, and P8 and the DXT codes answer no in this default setting.
TEST_F(Record, FormatChecksAnswerForEveryFormatCode) {
    struct Case { D3DFORMAT format; bool texture; bool target; bool depth; };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, true, true, false}, {D3DFMT_X8R8G8B8, true, true, false},
        {D3DFMT_R5G6B5, true, true, false},   {D3DFMT_X1R5G5B5, true, true, false},
        {D3DFMT_A1R5G5B5, true, true, false}, {D3DFMT_A4R4G4B4, true, true, false},
        {D3DFMT_L8, true, false, false},      {D3DFMT_P8, false, false, false},
        {D3DFMT_DXT1, false, false, false},   {D3DFMT_DXT5, false, false, false},
        {D3DFMT_D24S8, false, false, true},   {D3DFMT_D24X8, false, false, true},
        {D3DFMT_D16, false, false, true},     {D3DFMT_D24X4S4, false, false, false},
        {D3DFMT_D32, false, false, false},    {D3DFMT_D15S1, false, false, false},
        {D3DFMT_R8G8B8, false, false, false}, {D3DFMT_A2R10G10B10, false, false, false},
        {D3DFMT_G16R16, false, false, false},
    };
    const D3DFORMAT display = D3DFMT_X8R8G8B8;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        auto ok = [&](DWORD usage, D3DRESOURCETYPE type) {
            return d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, usage, type, c.format) == D3D_OK;
        };
        EXPECT_EQ(ok(0, D3DRTYPE_TEXTURE), c.texture);
        EXPECT_EQ(ok(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE), c.target);
        EXPECT_EQ(ok(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE), c.depth);
        EXPECT_EQ(ok(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE), c.depth);  // depth textures too
        EXPECT_EQ(d3d_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, display, D3DFMT_A8R8G8B8, c.format) == D3D_OK, c.depth);
        if (c.texture) {
            EXPECT_TRUE(ok(D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE));
        }
    }
    // P8 and DXT only where a test asks the recording back end for them.
    plat::D3d9SetRecordOptions({false, true, true});
    // With the options set this way, P8 answers OK and a DXT1 texture can be created and locked. A
    // DXT pitch is one row of 4x4 blocks, so 8 pixels give 8 / 4 = 2 blocks.
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, 0, D3DRTYPE_TEXTURE, D3DFMT_P8), D3D_OK);
    IDirect3DTexture9* dxt = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(dxt->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 16);  // two blocks of 8 bytes
    dxt->UnlockRect(0);
    dxt->Release();
}

// ElementsFromFvf turns an FVF code into stream-0 declaration elements, compared byte for byte.
// D3DVERTEXELEMENT9 is eight bytes of WORD and BYTE fields with no padding, so memcmp sees only
// field values. In the second row the XYZRHW position takes 16 bytes and two colours of 4 reach
// 24. A FLOAT2 set reaches 32, and D3DFVF_TEXCOORDSIZE3(1) makes set 1 a FLOAT3.
TEST(Fvf, CodesBecomeElementLists) {
    struct Case { const char* why; DWORD fvf; std::vector<D3DVERTEXELEMENT9> want; };
    const Case cases[] = {
        {"position, colour", D3DFVF_XYZ | D3DFVF_DIFFUSE,
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}}},
        {"transformed, two sets", D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1),
         {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0}, {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
          {0, 20, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 1}, {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
          {0, 32, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 1}}},
        {"weights with indices", D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL,
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
          {0, 20, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0}, {0, 24, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<D3DVERTEXELEMENT9> got;
        ASSERT_TRUE(plat::d3d9::ElementsFromFvf(c.fvf, &got));
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(std::memcmp(&got[i], &c.want[i], sizeof(got[i])), 0) << i;
    }
    std::vector<D3DVERTEXELEMENT9> got;
    EXPECT_FALSE(plat::d3d9::ElementsFromFvf(D3DFVF_XYZ | 0x001, &got));  // reserved bit
}

// Three declarations are refused. In overlap a FLOAT2 at offset 8 sits inside the FLOAT3 spanning
// bytes 0 to 11; dec3n uses the DEC3N type; endless has seventy elements and no D3DDECL_END.
TEST_F(Record, DeclarationsAndDrawsAreValidated) {
    const D3DVERTEXELEMENT9 overlap[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                         {0, 8, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
    const D3DVERTEXELEMENT9 dec3n[] = {{0, 0, D3DDECLTYPE_DEC3N, 0, D3DDECLUSAGE_NORMAL, 0}, D3DDECL_END()};
    D3DVERTEXELEMENT9 endless[70];
    for (int i = 0; i < 70; ++i) endless[i] = {0, WORD(i * 4), D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, BYTE(i & 15)};
    IDirect3DVertexDeclaration9* decl = nullptr;
    EXPECT_EQ(dev_->CreateVertexDeclaration(overlap, &decl), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->CreateVertexDeclaration(dec3n, &decl), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->CreateVertexDeclaration(endless, &decl), D3DERR_INVALIDCALL);

    // A draw reading past its buffers, with a buffer locked, outside a scene, or with fog.
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(4 * sizeof(d3d9test::QuadVertex), 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    uint16_t* idx = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), D3D_OK);
    // Two triangles over vertices 0 to 3, so the highest index is 3.
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(idx, quad, sizeof(quad));
    ib->Unlock();
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev_->SetStreamSource(0, vb, 0, sizeof(d3d9test::QuadVertex));
    dev_->SetIndices(ib);
    // Arguments are base vertex, min index, vertex count, start index and triangle count; with no
    // BeginScene yet, the draw is refused.
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);  // no scene
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    // Base vertex 1 plus the highest index 3 reaches vertex 4 of a buffer holding vertices 0 to 3.
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2), D3DERR_INVALIDCALL);  // vertex 4
    // Starting at index 3, two triangles need indices 3 to 8, but the buffer holds only six.
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2), D3DERR_INVALIDCALL);  // index 9
    // A strip of two triangles needs four vertices; starting at 1 they run to vertex 4.
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    // This draw is valid apart from the lock, and the same one is reused for fog and DOTPRODUCT3,
    // so each refusal has one cause.
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
    vb->Unlock();
    dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
    dev_->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // Two draws are refused for the same stage-0 colour operation; the count below shows the
    // second left no new log line.
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
    size_t refusals = 0;
    for (const std::string& line : plat::D3d9LogLines()) refusals += line.find("operation not offered") != std::string::npos;
    EXPECT_EQ(refusals, 1u);  // once per key
    dev_->EndScene();

    float constants[8] = {};
    // Start register plus count must stay within 256 registers: 254 + 2 = 256 fits, 255 + 2 = 257
    // does not.
    EXPECT_EQ(dev_->SetVertexShaderConstantF(254, constants, 2), D3D_OK);
    EXPECT_EQ(dev_->SetVertexShaderConstantF(255, constants, 2), D3DERR_INVALIDCALL);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_POINT;
    EXPECT_EQ(dev_->SetLight(0xFFFF, &light), D3D_OK);
    EXPECT_EQ(dev_->SetLight(0x10000, &light), D3DERR_INVALIDCALL);
    IDirect3DSwapChain9* chain = nullptr;
    // Extra swap chains are not available unless the record options ask for them, as
    // AdditionalSwapChainsOnlyOnRequest shows.
    EXPECT_EQ(dev_->CreateAdditionalSwapChain(&params_, &chain), D3DERR_NOTAVAILABLE);
    const DWORD cut[] = {0xFFFE0200u, 5u, 0u, 0u, 0u};  // no end token at the stated length
    IDirect3DVertexShader9* vs = nullptr;
    EXPECT_EQ(dev_->CreateVertexShader(cut, &vs), D3DERR_INVALIDCALL);
    // A minimal shader built through WriteShaderTokens must be accepted first, so the refusal
    // after the flipped bits comes from those bits alone.
    plat::ShaderProgram program;  // mov oPos, v0
    program.inputs = {{plat::ShaderUsage::Position, 0, 0}};
    plat::ShaderInstruction mov;
    mov.dst = {plat::ShaderReg::OutPos, 0, plat::kMaskAll};
    mov.src[0].kind = plat::ShaderReg::Input;
    program.code = {mov};
    std::vector<uint32_t> tokens;
    ASSERT_TRUE(plat::WriteShaderTokens(program, &tokens, nullptr));
    ASSERT_EQ(dev_->CreateVertexShader(tokens.data(), &vs), D3D_OK);
    vs->Release();
    tokens[tokens.size() - 2] ^= 0x0F000000u;  // an instruction word turned into nonsense
    EXPECT_EQ(dev_->CreateVertexShader(tokens.data(), &vs), D3DERR_INVALIDCALL);
    vb->Release();
    ib->Release();
}

// The rectangle {4, 4, 8, 8} fills pixels 4 to 7 both ways on the default-pool target. Rows are
// reached through Pitch, so row padding cannot shift them. Pixel 5 of row 5 lies inside the fill,
// and pixel 9 outside, where the new target reads 0.
TEST_F(Record, CopiesAndFillsLandInMemory) {
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* plain = nullptr;
    IDirect3DTexture9* rt = Texture(D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    ASSERT_EQ(rt->GetSurfaceLevel(0, &target), D3D_OK);
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr), D3D_OK);
    RECT corner{4, 4, 8, 8};
    ASSERT_EQ(dev_->ColorFill(target, &corner, 0xFF112233u), D3D_OK);
    EXPECT_EQ(dev_->ColorFill(plain, nullptr, 0), D3DERR_INVALIDCALL);  // not default pool
    ASSERT_EQ(dev_->GetRenderTargetData(target, plain), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(plain->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint32_t* row5 = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.pBits) + 5 * locked.Pitch);
    EXPECT_EQ(row5[5], 0xFF112233u);
    EXPECT_EQ(row5[9], 0u);
    plain->UnlockRect();
    target->Release();
    plain->Release();
    rt->Release();
}

// Extra swap chains are refused by default, leaving the out-pointer null; after
// D3d9SetRecordOptions({true, false, false}) the same call succeeds. A chain made with width 0
// takes the window's client width, 320. The chain counts as a default-pool object: Reset is
// refused while it lives and succeeds once it is released, leaving no live objects.
TEST_F(Record, AdditionalSwapChainsOnlyOnRequest) {
    IDirect3DSwapChain9* chain = nullptr;
    D3DPRESENT_PARAMETERS p = params_;
    p.BackBufferWidth = p.BackBufferHeight = 0;
    EXPECT_EQ(dev_->CreateAdditionalSwapChain(&p, &chain), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(chain, nullptr);
    plat::D3d9SetRecordOptions({true, false, false});
    ASSERT_EQ(dev_->CreateAdditionalSwapChain(&p, &chain), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 320u);  // 0: the window's client size
    EXPECT_EQ(back->Release(), 0u);
    EXPECT_EQ(chain->Present(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);
    EXPECT_EQ(dev_->Reset(&params_), D3DERR_INVALIDCALL);  // a default-pool object
    EXPECT_EQ(chain->Release(), 0u);
    EXPECT_EQ(dev_->Reset(&params_), D3D_OK);
    EXPECT_EQ(plat::D3d9LiveObjects(), 0u);
}

// Two adapters are described. The second copies the first, then takes its own identifier, an
// R5G6B5 desktop, one mode list for R5G6B5 and four lights. Its checkDeviceFormat answers OK only
// for depth-stencil D24X4S4, so D24S8 is refused. Modes are listed per format: index 1 under
// R5G6B5 is 800x600 at 75 Hz, X8R8G8B8 has none, and the caps report AdapterOrdinal 1.
TEST(RecordAdapters, ATestDescribedAdapterAnswersAsTold) {
    plat::D3d9ResetTestControls();
    plat::D3d9TestAdapter first;
    first.caps = plat::D3d9DefaultCaps();
    plat::D3d9TestAdapter second = first;
    second.description = "second";
    second.vendorId = 0x1002;
    second.deviceId = 0x5157;
    second.desktop = {800, 600, 75, D3DFMT_R5G6B5};
    second.modes = {{D3DFMT_R5G6B5, {{640, 480, 60, D3DFMT_R5G6B5}, {800, 600, 75, D3DFMT_R5G6B5}}}};
    second.caps.MaxActiveLights = 4;
    // A card that offers D24X4S4 and not D24S8.
    second.checkDeviceFormat = [](D3DFORMAT, DWORD usage, D3DRESOURCETYPE, D3DFORMAT f) {
        return (usage & D3DUSAGE_DEPTHSTENCIL) && f == D3DFMT_D24X4S4 ? D3D_OK : D3DERR_NOTAVAILABLE;
    };
    plat::D3d9SetTestAdapters({first, second});
    plat::SelectD3d9Backend("record");
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_EQ(d3d->GetAdapterCount(), 2u);
    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "second");
    EXPECT_EQ(id.VendorId, 0x1002u);
    EXPECT_EQ(id.DeviceId, 0x5157u);
    EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_R5G6B5), 2u);
    EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 0u);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->EnumAdapterModes(1, D3DFMT_R5G6B5, 1, &mode), D3D_OK);
    EXPECT_EQ(mode.RefreshRate, 75u);
    ASSERT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(d3d->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X4S4),
              D3D_OK);
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxActiveLights, 4u);
    EXPECT_EQ(caps.AdapterOrdinal, 1u);
    d3d->Release();
    plat::D3d9ResetTestControls();
    plat::SelectD3d9Backend(nullptr);
}

// Inputs v0, v1, v3 and v4 feed position, colour and two texture outputs from a 24-byte vertex
// whose fields sit at offsets 0, 12, 16 and 20, matching the Vertex layout.
// D3d9RecordVertexOutputs captures kD3d9CapturedFloats floats per drawn vertex in draw order, read
// here by offset: 0 position, 4 colour, 12 and 16 the texture sets.
TEST_F(Record, VertexShadersRunOnTheInterpreterWithDecodedInputs) {
    // mov oPos, v0; mov oD0, v1; mov oT0, v3; mov oT1, v4
    plat::ShaderProgram program;
    program.inputs = {{plat::ShaderUsage::Position, 0, 0}, {plat::ShaderUsage::Color, 0, 1},
                      {plat::ShaderUsage::TexCoord, 0, 3}, {plat::ShaderUsage::TexCoord, 1, 4}};
    auto mov = [](plat::ShaderReg out, uint16_t index, uint16_t from) {
        plat::ShaderInstruction i;
        i.dst = {out, index, plat::kMaskAll};
        i.src[0].kind = plat::ShaderReg::Input;
        i.src[0].index = from;
        return i;
    };
    program.code = {mov(plat::ShaderReg::OutPos, 0, 0), mov(plat::ShaderReg::OutColour, 0, 1),
                    mov(plat::ShaderReg::OutTexCoord, 0, 3), mov(plat::ShaderReg::OutTexCoord, 1, 4)};
    std::vector<uint32_t> tokens;
    ASSERT_TRUE(plat::WriteShaderTokens(program, &tokens, nullptr));
    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(dev_->CreateVertexShader(tokens.data(), &vs), D3D_OK);
    struct Vertex {
        float    x, y, z;
        D3DCOLOR colour;
        int16_t  t0[2];
        uint8_t  t1[4];
    };
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          {0, 16, D3DDECLTYPE_SHORT2N, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          {0, 20, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_TEXCOORD, 1}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(dev_->CreateVertexDeclaration(elements, &decl), D3D_OK);
    const Vertex vertices[4] = {{0, 0, 0, 0xFF000000u, {0, 0}, {0, 0, 0, 0}},
                                {1, 2, 3, 0x80FF4000u, {-32768, 32767}, {7, 0, 255, 1}},
                                {4, 5, 6, 0, {0, 0}, {0, 0, 0, 0}},
                                {7, 8, 9, 0, {0, 0}, {0, 0, 0, 0}}};
    const uint16_t indices[3] = {0, 2, 1};  // with base vertex 1: vertices 1, 3, 2
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(sizeof(vertices), 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateIndexBuffer(sizeof(indices), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    void* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices, sizeof(vertices));
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();
    dev_->SetVertexDeclaration(decl);
    dev_->SetVertexShader(vs);
    dev_->SetStreamSource(0, vb, 0, sizeof(Vertex));
    dev_->SetIndices(ib);
    plat::D3d9RecordVertexOutputs(true);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 3, 0, 1), D3D_OK);
    dev_->EndScene();
    std::vector<float> out = plat::D3d9RecordedVertexOutputs();
    plat::D3d9RecordVertexOutputs(false);
    ASSERT_EQ(out.size(), size_t(3 * plat::kD3d9CapturedFloats));
    EXPECT_EQ(out[0], 1.0f);  // vertex 1 first
    EXPECT_EQ(out[2], 3.0f);
    EXPECT_EQ(out[3], 1.0f);  // a FLOAT3 position reads w = 1
    EXPECT_EQ(out[plat::kD3d9CapturedFloats], 7.0f);  // then vertex 3
    // 0x80FF4000 splits into alpha 0x80, red 0xFF, green 0x40 and blue 0, so d0 reads 1, 64/255,
    // 0, 128/255 as red, green, blue, alpha.
    const float* d0 = &out[4];
    EXPECT_FLOAT_EQ(d0[0], 1.0f);  // D3DCOLOR: red from byte 2
    EXPECT_FLOAT_EQ(d0[1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(d0[2], 0.0f);
    EXPECT_FLOAT_EQ(d0[3], 128.0f / 255.0f);
    // SHORT2N divides by 32767, so 32767 gives 1; the two missing components read 0 and 1.
    const float* t0 = &out[12];
    EXPECT_EQ(t0[0], -1.0f);  // SHORT2N -32768 clamps to -1
    EXPECT_EQ(t0[1], 1.0f);
    EXPECT_EQ(t0[2], 0.0f);
    EXPECT_EQ(t0[3], 1.0f);
    // UBYTE4 {7, 0, 255, 1} reaches the shader as raw values.
    const float* t1 = &out[16];
    EXPECT_EQ(t1[0], 7.0f);  // UBYTE4 is not normalised
    EXPECT_EQ(t1[2], 255.0f);
    EXPECT_EQ(out[plat::kD3d9CapturedFloats + 12], 0.0f);  // SHORT2N 0 reads exactly 0
    dev_->SetVertexShader(nullptr);
    vs->Release();
    decl->Release();
    vb->Release();
    ib->Release();
}

// With no back end selected and the headless user layer, the name is "record". The WOOLRUN_D3D9
// variable overrides that default, and an explicit SelectD3d9Backend gives "gl" with the variable
// unset.
TEST(D3d9Backends, ChosenByNameEnvironmentOrWindowLayer) {
    plat::D3d9ResetTestControls();
    plat::SelectD3d9Backend(nullptr);
    plat::SelectUserBackend("headless");
    unsetenv("WOOLRUN_D3D9");
    EXPECT_STREQ(plat::D3d9BackendName(), "record");  // the headless window layer's default
    setenv("WOOLRUN_D3D9", "gl", 1);
    EXPECT_STREQ(plat::D3d9BackendName(), "gl");
    unsetenv("WOOLRUN_D3D9");
    plat::SelectD3d9Backend("gl");
    EXPECT_STREQ(plat::D3d9BackendName(), "gl");

    // GL without an SDL window behind the device window: refused with a log line, no device.
    HWND window = d3d9test::OpenWindow("headless", 64, 64);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS p = d3d9test::WindowedParameters(window);
    // dev starts as a non-null value that is not a device, so the check below shows the failed
    // CreateDevice wrote nullptr into it.
    IDirect3DDevice9* dev = reinterpret_cast<IDirect3DDevice9*>(&p);  // a sentinel
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(dev, nullptr);
    EXPECT_TRUE(plat::D3d9LogHolds("no SDL window"));
    EXPECT_EQ(d3d->Release(), 0u);
    EXPECT_EQ(Direct3DCreate9(30), nullptr);  // another SDK version
    plat::SelectD3d9Backend(nullptr);
    plat::ResetUserLayer();
    plat::D3d9ResetTestControls();
}

// Lowering the shader constants to 96 and the shader version to 1.1 is accepted, but adding
// MaxActiveLights 9 makes the whole block refused. The device then reports the accepted 96
// constants and 8 lights, so the refused block changed nothing.
TEST(RecordCaps, LimitsReportLessNeverMore) {
    plat::D3d9ResetTestControls();
    D3DCAPS9 caps = plat::D3d9DefaultCaps();
    EXPECT_EQ(caps.DevCaps & 0x110000u, 0x10000u);  // hardware T&L, no pure device
    EXPECT_EQ(caps.TextureFilterCaps & 0x1000100u, 0x1000100u);
    EXPECT_EQ(caps.VertexShaderVersion, 0xFFFE0200u);
    caps.MaxVertexShaderConst = 96;
    caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    EXPECT_TRUE(plat::D3d9LimitCaps(caps));
    caps.MaxActiveLights = 9;
    EXPECT_FALSE(plat::D3d9LimitCaps(caps));
    plat::SelectD3d9Backend("record");
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DCAPS9 got;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &got), D3D_OK);
    EXPECT_EQ(got.MaxVertexShaderConst, 96u);
    EXPECT_EQ(got.MaxActiveLights, 8u);
    d3d->Release();
    plat::D3d9ResetTestControls();
    plat::SelectD3d9Backend(nullptr);
}

// Turning the trace off empties it, and nothing is recorded while it is off. Turning it on again
// also records calls from a device made earlier, so only the BeginScene made afterwards is
// counted.
TEST_F(Record, KeepsItsCallTraceOnlyWhileAsked) {
    plat::D3d9TraceCalls(false);
    EXPECT_TRUE(plat::D3d9Calls().empty());  // letting go of the trace frees it
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    EXPECT_TRUE(plat::D3d9Calls().empty());

    plat::D3d9TraceCalls(true);  // on a device made before the asking
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    EXPECT_EQ(plat::D3d9CallCount("BeginScene"), 1u);
}

}  // namespace
