// A device on the GL back end over SDL's offscreen driver and llvmpipe. Without a context the
// fixture fails: these tests never skip.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/platform/d3d9/D3d9Fixture.h"
#include "tests/support/GoldenImage.h"

namespace d3d9test {

inline void UseOffscreenGl() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("LP_NUM_THREADS", "2", 0);  // the machines running the tests have few cores
}

class D3d9Gl : public DeviceTest {
protected:
    void OpenGl(int width, int height) {
        UseOffscreenGl();
        Open("gl", "sdl2", width, height);
    }
    void SetUp() override { OpenGl(64, 64); }

    testsupport::ArgbPicture Read() {
        testsupport::ArgbPicture p;
        EXPECT_TRUE(plat::D3d9ReadBackBuffer(dev_, &p.pixels, &p.width, &p.height));
        return p;
    }

    // The picture against tests/platform/d3d9/golden/<name>.png.
    ::testing::AssertionResult Golden(const testsupport::ArgbPicture& p, const std::string& name, int tolerance = 2) {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string out = std::string(WOOLRUN_OUTPUT_DIR) + "/d3d9/" + info->test_suite_name() + "." + info->name();
        return testsupport::MatchesGolden(p, std::string(WOOLRUN_SOURCE_DIR) + "/tests/platform/d3d9/golden/" + name + ".png",
                                          out, tolerance);
    }

    // Lighting off, stage 0 passing the vertex colour: what most pixel tests start from.
    void PlainStates() {
        dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }

    // The plain states with stage 0 passing the colour and alpha of `texture`.
    void TextureStates(IDirect3DBaseTexture9* texture) {
        PlainStates();
        dev_->SetTexture(0, texture);
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    }
};

struct TVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
    float    x, y, z, rhw;
    D3DCOLOR colour;
    float    u, v;
};
constexpr DWORD kTVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A screen rectangle of transformed vertices as a strip.
inline void ScreenQuad(TVertex out[4], float x0, float y0, float x1, float y1, D3DCOLOR c, float z = 0.5f) {
    out[0] = {x0, y0, z, 1.0f, c, 0.0f, 0.0f};
    out[1] = {x1, y0, z, 1.0f, c, 1.0f, 0.0f};
    out[2] = {x0, y1, z, 1.0f, c, 0.0f, 1.0f};
    out[3] = {x1, y1, z, 1.0f, c, 1.0f, 1.0f};
}

}  // namespace d3d9test
