// The interface as pixels: the application on the GL back end over SDL's offscreen driver, each
// presented picture captured from the window.
#include "gui/CGUIManager.h"

#include "app/CWoolrun.h"
#include "gui/CGUIFrameRoot.h"
#include "tests/platform/d3d9/D3d9Fixture.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/GuiFixture.h"

#include <gtest/gtest.h>
#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <cstdlib>
#include <string>

namespace {

class Blank : public CGUIFrameRoot {};

class ManagerGl : public testsupport::GuiTest {
protected:
    void SetUp() override {
        m_window = d3d9test::OpenGlWindow(1024, 768);
        ASSERT_NE(m_window, nullptr);
        plat::D3d9GlCaptureWindow(true);
        GuiTest::SetUp();
    }
    void TearDown() override {
        if (Gui() != nullptr) {
            Gui()->ForgetFrame(&m_a);
            Gui()->ForgetFrame(&m_b);
        }
        GuiTest::TearDown();
        d3d9test::CloseGlWindow();
    }
    // The application's frame, as the window showed it.
    testsupport::ArgbPicture Frame() {
        m_pApplication->Render();
        testsupport::ArgbPicture picture;
        EXPECT_TRUE(plat::D3d9GlWindowPicture(&picture.pixels, &picture.width, &picture.height));
        for (uint32_t& pixel : picture.pixels) pixel |= 0xFF000000u;
        return picture;
    }
    Blank m_a;
    Blank m_b;
};

// Update 8 of a close: the curtain is a 768-unit square (scale 6) centred on the screen.
TEST_F(ManagerGl, TheCurtainHalfwayClosed) {
    Gui()->SetCurrentFrame(&m_a);
    Step(50);
    ASSERT_EQ(Gui()->GetCurtainScale(), 0.0f);
    Gui()->RequestFrame(&m_b);
    Step(8);
    ASSERT_EQ(Gui()->GetCurtainScale(), 6.0f);
    const testsupport::ArgbPicture picture = Frame();
    ASSERT_EQ(picture.width, 1024);
    ASSERT_EQ(picture.height, 768);
    // Its flat colour inside the dark border (2 texels at scale 6: 12 pixels, filtered into the
    // fill over a few more), x 128..895; nothing drawn beside it.
    const imagewriter::Rgba colour = testsupport::GuiTextureColour("i_curtain");
    const uint32_t flat = 0xFF000000u | colour.r << 16 | colour.g << 8 | colour.b;
    EXPECT_EQ(picture.At(512, 384), flat);
    EXPECT_EQ(picture.At(128 + 20, 20), flat);
    EXPECT_EQ(picture.At(895 - 20, 747), flat);
    EXPECT_NE(picture.At(128 + 4, 384), flat) << "its border";
    EXPECT_EQ(picture.At(127, 384), 0xFF000000u) << "outside it";
    EXPECT_EQ(picture.At(896, 384), 0xFF000000u) << "outside it";
    EXPECT_TRUE(testsupport::MatchesGolden(picture, std::string(WOOLRUN_SOURCE_DIR) + "/tests/gui/golden/curtain_scale6.png",
                                           std::string(WOOLRUN_BUILD_DIR) + "/test-output/gui/ManagerGl.TheCurtainHalfwayClosed",
                                           2, 0.001));
}

}  // namespace
