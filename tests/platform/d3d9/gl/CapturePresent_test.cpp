// The presented frame as a PNG file: the picture as the window shows it, top row first; the
// recording back end keeps no pixels and refuses.
#include "tests/platform/d3d9/gl/GlFixture.h"
#include "tests/support/ArgbPng.h"

#include <unistd.h>

#include <filesystem>

namespace {

using d3d9test::D3d9Gl;
using d3d9test::TVertex;

std::string ShotPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("woolrun-shot-") + std::to_string(getpid()) + name))
        .string();
}

TEST_F(D3d9Gl, CapturePresentWritesThePresentedFrameTopRowFirstAndOpaque) {
    const std::string path = ShotPath("-gl.png");
    EXPECT_FALSE(plat::CapturePresent(path.c_str())) << "nothing presented yet";
    PlainStates();
    // Half-transparent red in the top-left corner: the file shows it opaque, where it was drawn.
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000080u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    TVertex quad[4];
    d3d9test::ScreenQuad(quad, -0.5f, -0.5f, 9.5f, 4.5f, 0x80FF0000u);
    dev_->SetFVF(d3d9test::kTVertexFvf);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TVertex)), D3D_OK);
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    ASSERT_TRUE(plat::CapturePresent(path.c_str()));
    testsupport::ArgbPicture shot;
    ASSERT_TRUE(testsupport::ReadArgbPng(path, &shot));
    std::filesystem::remove(path);
    ASSERT_EQ(shot.width, 64);
    ASSERT_EQ(shot.height, 64);
    const struct {
        int x, y;
        uint32_t argb;
    } cases[] = {{0, 0, 0xFFFF0000u}, {9, 4, 0xFFFF0000u}, {10, 4, 0xFF000080u}, {0, 5, 0xFF000080u}, {63, 63, 0xFF000080u}};
    for (const auto& c : cases) {
        EXPECT_EQ(shot.At(c.x, c.y), c.argb) << c.x << ", " << c.y;
    }

    EXPECT_FALSE(plat::CapturePresent("/nonexistent-folder/shot.png")) << "an unwritable file is a failure";
    // Once the device has gone there is nothing presented to write.
    dev_->Release();
    dev_ = nullptr;
    EXPECT_FALSE(plat::CapturePresent(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));
}

class D3d9Record : public d3d9test::DeviceTest {};

TEST_F(D3d9Record, CapturePresentRefusesWithoutPixels) {
    Open("record", "headless", 64, 64);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const std::string path = ShotPath("-record.png");
    EXPECT_FALSE(plat::CapturePresent(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
