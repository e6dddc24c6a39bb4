// The informational screens as pixels: the whole frame of the application (its 3D pass, then the
// interface) on the GL back end over SDL's offscreen driver, with the curtain open, against golden
// pictures made on llvmpipe from the fixture's flat-coloured textures and fixed-pitch font.
#include "app/states/CStateWoolrunLevelIntro.h"
#include "game/level/CLevel.h"
#include "gui/CGUIButton.h"
#include "gui/screens/CGUICongrats.h"
#include "gui/screens/CGUIControllerHelp.h"
#include "gui/screens/CGUICredits.h"
#include "gui/screens/CGUIIntro.h"
#include "gui/screens/CGUILevelIntro.h"
#include "gui/screens/CGUILevelLoading.h"
#include "tests/gui/screens/InfoScreenTest.h"
#include "tests/platform/d3d9/D3d9Fixture.h"
#include "tests/support/ArgbPng.h"
#include "tests/support/GoldenImage.h"

#include <gtest/gtest.h>
#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

// The window is opened before the base set-up runs and closed after the base tear-down, so
// everything the base fixture builds lives inside the GL back end's lifetime.
class InfoScreensGl : public testsupport::InfoScreenTest {
protected:
    void SetUp() override {
        m_window = d3d9test::OpenGlWindow(1024, 768);
        // If no window opens, the assertion ends SetUp here and the base set-up never runs.
        ASSERT_NE(m_window, nullptr);
        InfoScreenTest::SetUp();
    }
    void TearDown() override {
        // Capture is switched off whatever a test left it at, before the base tear-down runs.
        plat::D3d9GlCaptureWindow(false);
        InfoScreenTest::TearDown();
        // Closing last returns the process to the recording device and the headless window layer
        // for any tests that follow.
        d3d9test::CloseGlWindow();
    }

    // The screen current, the curtain open, one frame drawn and shown: the picture in the window.
    bool Frame(CGUIFrameRoot* screen, testsupport::ArgbPicture* picture) {
        // A screen that is already current is not shown again, so a second Frame on the same
        // screen redraws it as it stands.
        if (Gui()->GetCurrentFrame() != screen) Show(screen);
        // Stepping is capped at 128 steps; a curtain still held or opening after that does not
        // hang the test, and the frame is captured regardless.
        for (int i = 0; i < 128 && (Gui()->IsCurtainHeld() || Gui()->IsCurtainOpening()); ++i) Step(1);
        // Capture is on only around this one Render, so the picture holds exactly this frame.
        plat::D3d9GlCaptureWindow(true);
        m_pApplication->Render();
        const bool got = plat::D3d9GlWindowPicture(&picture->pixels, &picture->width, &picture->height);
        plat::D3d9GlCaptureWindow(false);
        // Alpha is forced opaque so that comparisons see only the colour channels, whatever alpha
        // the back buffer held.
        for (uint32_t& pixel : picture->pixels) pixel |= 0xFF000000u;
        // Fails if capture returned nothing or the picture's size differs from the 1024x768
        // window.
        return got && picture->width == 1024 && picture->height == 768;
    }
    ::testing::AssertionResult MatchesGolden(const testsupport::ArgbPicture& picture, const std::string& name) {
        // The golden file is read from the source tree; output for this name goes under the build
        // tree's test-output/gui.
        return testsupport::MatchesGolden(picture, std::string(WOOLRUN_SOURCE_DIR) + "/tests/gui/golden/" + name + ".png",
                                          std::string(WOOLRUN_BUILD_DIR) + "/test-output/gui/" + name, 2, 0.001);
    }
};

// The next button, selected, shows its highlighted sprite: its flat colour fills exactly the
// button's inside, its dark border the two texels around it.
void ExpectNextButtonFill(const testsupport::ArgbPicture& picture, int top) {
    const imagewriter::Rgba fill = testsupport::GuiTextureColour("b1_next");
    // Packs the texture's colour as opaque ARGB, e.g. r=0x12, g=0x34, b=0x56 gives 0xFF123456.
    const uint32_t want = 0xFF000000u | (uint32_t(fill.r) << 16) | (uint32_t(fill.g) << 8) | fill.b;
    size_t wrong = 0, outside = 0;
    // Scans a margin around the expected inside so colour that spills past it is counted; with top
    // 640 that is rows 636-707 and columns 760-1023.
    for (int y = top - 4; y < top + 68 && y < 768; ++y) {
        for (int x = 760; x < 1024; ++x) {
            const bool inside = x >= 770 && x <= 1021 && y >= top + 2 && y <= top + 61;
            // A pixel counts as the button's colour if every channel is within 2 of it.
            const bool flat = testsupport::ChannelDistance(picture.At(x, y), want) <= 2;
            if (inside && !flat) ++wrong;
            if (!inside && flat) ++outside;
        }
    }
    EXPECT_EQ(wrong, 0u) << "columns 770-1021, rows " << top + 2 << "-" << top + 61 << " in the button's colour";
    EXPECT_EQ(outside, 0u) << "and nothing of it beyond them";
}

TEST_F(InfoScreensGl, TheIntroWithItsNextButton) {
    RestartWithProfile();
    testsupport::ArgbPicture picture;
    ASSERT_TRUE(Frame(CGUIIntro::GetInstance(), &picture));
    EXPECT_TRUE(MatchesGolden(picture, "intro"));
}

TEST_F(InfoScreensGl, TheCongratulations) {
    Gui()->SetUseSharedBackground(false);  // as the congratulations state has it
    testsupport::ArgbPicture picture;
    ASSERT_TRUE(Frame(CGUICongrats::GetInstance(), &picture));
    EXPECT_TRUE(MatchesGolden(picture, "congrats"));
}

TEST_F(InfoScreensGl, TheCredits) {
    testsupport::ArgbPicture picture;
    ASSERT_TRUE(Frame(CGUICredits::GetInstance(), &picture));
    EXPECT_TRUE(MatchesGolden(picture, "credits"));
}

TEST_F(InfoScreensGl, TheControls) {
    testsupport::ArgbPicture picture;
    ASSERT_TRUE(Frame(CGUIControllerHelp::GetInstance(), &picture));
    EXPECT_TRUE(MatchesGolden(picture, "controls"));
}

TEST_F(InfoScreensGl, LoadingBeforeAndAfterTheLoad) {
    // The hint is set on the application before SetHintText so the screen has text to take.
    m_pApplication->SetLevelHint("[FENCE] Fences stop sheep.");
    CGUILevelLoading* screen = CGUILevelLoading::GetInstance();
    screen->SetHintText();
    testsupport::ArgbPicture picture;
    ASSERT_TRUE(Frame(screen, &picture));
    EXPECT_TRUE(MatchesGolden(picture, "loading-before"));
    // The second frame reuses the same current screen, so no curtain runs between the two
    // pictures.
    screen->SetLoadResult(true);
    screen->ShowNextButton();
    ASSERT_TRUE(Frame(screen, &picture));
    // 640 is the top row passed to the check, making the inside rows 642-701.
    ExpectNextButtonFill(picture, 640);
    EXPECT_TRUE(MatchesGolden(picture, "loading-after"));
}

TEST_F(InfoScreensGl, TheBriefing) {
    ASSERT_TRUE(LoadText("farm01.wnl", "name: Green Paddock\ndescription: Mind the water\ntime: 2:01\npercent: 75\n"
                                       "abilities: fence=1 gate=2\nlegend: # = 12\nmap:\nS...G.\n######\n"));
    CGUILevelIntro* screen = CGUILevelIntro::GetInstance();
    // The level loaded from the text above is handed to the briefing before it is drawn.
    screen->SetLevelInfo(Level());
    testsupport::ArgbPicture picture;
    ASSERT_TRUE(Frame(screen, &picture));
    EXPECT_TRUE(MatchesGolden(picture, "briefing"));
}

}  // namespace
