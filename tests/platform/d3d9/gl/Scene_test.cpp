// The demo scene at 1024 x 768 on llvmpipe: against its golden picture, and sampled pixels
// against the CPU reference of Direct3D 9's equations.
#include "tests/platform/d3d9/Scene.h"
#include "tests/platform/d3d9/gl/GlFixture.h"

namespace {

class D3d9SceneGl : public d3d9test::D3d9Gl {
protected:
    void SetUp() override { OpenGl(d3d9scene::kWidth, d3d9scene::kHeight); }
};

TEST_F(D3d9SceneGl, MatchesItsGoldenPictureAndTheReference) {
    ASSERT_TRUE(d3d9scene::DrawScene(dev_));
    testsupport::ArgbPicture p = Read();
    ASSERT_EQ(p.width, d3d9scene::kWidth);
    for (const d3d9scene::Sample& s : d3d9scene::ReferenceSamples()) {
        SCOPED_TRACE(s.what);
        EXPECT_LE(testsupport::ChannelDistance(p.At(s.x, s.y), s.expected), 2) << std::hex << p.At(s.x, s.y) << " want " << s.expected;
    }
    EXPECT_TRUE(Golden(p, "scene"));
    // Presenting shows it in the window without disturbing it.
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

}  // namespace
