// The screens that stand over the 3D scene, played through the real program on the GL back end
// over SDL's offscreen driver with the built data set, as a player reaches them: the credits'
// figures show through the half curtain, and the profile's chosen row and the summary's texts
// read against whatever the screen has behind them, after a won and after a lost level.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/CWoolrun.h"
#include "game/common/CTimer.h"
#include "game/level/CLevel.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIManager.h"
#include "gui/CGUIStatIcon.h"
#include "gui/screens/CGUILevelSummaryScreen.h"
#include "gui/screens/CGUIProfile.h"
#include "tests/e2e/GameScript.h"
#include "tests/e2e/GameTest.h"
#include "tests/e2e/WholeGame.h"
#include "tests/support/ArgbPng.h"
#include "tools/levelwriter/Solution.h"

namespace {

constexpr uint32_t kUp = plat::kUsageUp;
constexpr uint32_t kDown = plat::kUsageDown;
constexpr uint32_t kEnter = plat::kUsageReturn;

// A text reads where its glyph and what lies behind it differ this much in luminance.
constexpr int kReadableContrast = 48;
// A pixel a figure changes by more than this in some channel is one of its pixels.
constexpr int kChanged = 16;
// A text's glyph pixels: those where a full-colour text covers at least half the pixel (its
// antialiased rim blends with whatever is behind and reads by its core).
constexpr int kGlyphCore = 128;

// One frame of the running application drawn now, as the window shows it.
bool DrawFrame(testsupport::ArgbPicture* picture) {
    CWoolrun* application = CWoolrun::PeekInstance();
    if (application == nullptr) return false;
    plat::D3d9GlCaptureWindow(true);
    application->Render();
    const bool got = plat::D3d9GlWindowPicture(&picture->pixels, &picture->width, &picture->height);
    plat::D3d9GlCaptureWindow(false);
    return got && picture->width == 1024 && picture->height == 768;
}

int Luminance(uint32_t argb) {
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return (299 * r + 587 * g + 114 * b) / 1000;
}

// Kept for a look when a check fails: build/test-output/e2e-scene/<name>.png.
void Keep(const testsupport::ArgbPicture& picture, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(WOOLRUN_BUILD_DIR) / "test-output/e2e-scene";
    std::filesystem::create_directories(folder);
    testsupport::ArgbPicture opaque = picture;
    for (uint32_t& pixel : opaque.pixels) pixel |= 0xFF000000u;
    testsupport::WriteArgbPng((folder / (name + ".png")).string(), opaque);
}

// The text's glyphs are the pixels that drawing it in black instead of its own colour changes
// (a dark outline baked into the font stays as it is); "" when more than half of them differ
// enough in luminance from what the frame shows there without the text, else why not.
std::string TextReads(CGUIFont* text, const std::string& name) {
    if (text == nullptr) return name + ": no text";
    testsupport::ArgbPicture with, black, without;
    const float red = text->GetRed(), green = text->GetGreen(), blue = text->GetBlue(), alpha = text->GetAlpha();
    bool drawn = DrawFrame(&with);
    text->SetColour(0.0f, 0.0f, 0.0f);
    drawn = DrawFrame(&black) && drawn;
    text->SetColourAlpha(red, green, blue, 0.0f);
    drawn = DrawFrame(&without) && drawn;
    text->SetAlpha(alpha);
    if (!drawn) return name + ": no frame drawn";
    const int left = std::max(0, static_cast<int>(text->GetX()) - 2);
    const int top = std::max(0, static_cast<int>(text->GetY()) - 2);
    const int right = std::min(1024, static_cast<int>(text->GetX() + text->GetTextWidth()) + 3);
    const int bottom = std::min(768, static_cast<int>(text->GetY() + text->GetHeight()) + 3);
    int glyph = 0, readable = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (testsupport::ChannelDistance(with.At(x, y), black.At(x, y)) < kGlyphCore) continue;
            ++glyph;
            if (std::abs(Luminance(with.At(x, y)) - Luminance(without.At(x, y))) >= kReadableContrast) ++readable;
        }
    }
    if (glyph >= 20 && 2 * readable > glyph) return std::string();
    Keep(with, name);
    Keep(without, name + "-without");
    if (glyph < 20) return name + ": \"" + text->GetText() + "\" draws " + std::to_string(glyph) + " pixels";
    return name + ": \"" + text->GetText() + "\": " + std::to_string(readable) + " of " + std::to_string(glyph) +
           " glyph pixels stand out from what is behind them";
}

// Every text of the summary: the result and the twelve values.
std::string SummaryTextsRead(const std::string& name) {
    CGUILevelSummaryScreen* summary = CGUILevelSummaryScreen::GetInstance();
    std::string why = TextReads(summary->GetResultText(), name + "-result");
    for (int i = 0; i < CGUILevelSummaryScreen::kIcons; ++i) {
        CGUIStatIcon* icon = summary->GetStatIcon(i);
        const std::string reads = TextReads(icon != nullptr ? icon->GetText() : nullptr, name + "-" + std::to_string(i));
        if (!reads.empty()) why += (why.empty() ? "" : "\n") + reads;
    }
    return why;
}

bool SummaryDone() {
    const CGUILevelSummaryScreen* summary = CGUILevelSummaryScreen::GetInstance();
    return summary->IsFinished() && (summary->GetNextButton() != nullptr || summary->GetRestartButton() != nullptr);
}

class ScreensOverSceneGl : public e2e::GameTest {};

TEST_F(ScreensOverSceneGl, FiguresShowThroughTheCurtainAndTextsReadOverTheScene) {
    levelwriter::Solution solution;
    std::string why;
    ASSERT_TRUE(e2e::ReadFirstSolution(&solution, &why)) << why;
    e2e::ScriptOptions options;
    options.window = true;
    e2e::GameScript s(options);

    s.WaitScreen("CGUIIntro", 10.0f).Press(kEnter).WaitScreen("CGUITitleScreen");

    // The credits' farmer and sheep: the pixels they change, drawn with them and without.
    s.SelectAt(540.0f, kDown).Press(kEnter).WaitScreen("CGUICredits");
    s.Check("the credits' figures cover 2 % of the screen", [] {
        CGUIManager* gui = CWoolrun::PeekInstance()->GetGUIManager();
        testsupport::ArgbPicture with, without;
        bool drawn = DrawFrame(&with);
        gui->HideGUIModel(0);
        gui->HideGUIModel(1);
        drawn = DrawFrame(&without) && drawn;
        gui->ShowGUIModel(0);
        gui->ShowGUIModel(1);
        if (!drawn) return std::string("no frame drawn");
        size_t covered = 0;
        for (size_t i = 0; i < with.pixels.size(); ++i) {
            if (testsupport::ChannelDistance(with.pixels[i], without.pixels[i]) > kChanged) ++covered;
        }
        if (50 * covered < with.pixels.size()) {
            Keep(with, "credits");
            Keep(without, "credits-without-figures");
        }
        return 50 * covered >= with.pixels.size()
                   ? std::string()
                   : "the figures show on " + std::to_string(covered) + " of " + std::to_string(with.pixels.size()) +
                         " pixels";
    });
    s.Press(kEnter).WaitScreen("CGUITitleScreen");

    // Play: the profile screen over the shipped profile; change, and the first row, the one
    // being chosen, is drawn red over the half curtain.
    s.SelectAt(306.0f, kUp).Press(kEnter).WaitScreen("CGUIProfile");
    s.SelectAt(448.0f, kUp).Press(kEnter).Idle(0.25f);
    s.Check("the chosen row reads", [] {
        CGUIProfile* profiles = CGUIProfile::GetInstance();
        if (!profiles->IsChoosing()) return std::string("not choosing");
        CGUIFont* row = profiles->GetListRow(0);
        if (row == nullptr || row->GetRed() != 1.0f || row->GetGreen() != 0.0f) return std::string("no red row");
        return TextReads(row, "profile-chosen-row");
    });
    s.Press(kEnter).Idle(0.25f).Press(kEnter).WaitScreen("CGUILevelSelection");

    // The first level won by its solution: every text of the summary reads.
    s.Press(kEnter).WaitScreen("CGUILevelLoading");
    s.WaitUntil("the loading screen's next button", [] {
        return e2e::GameScript::ScreenDump().find("CGUIButton") != std::string::npos;
    });
    s.Press(kEnter).WaitScreen("CGUILevelIntro").Press(kEnter).WaitState("Woolrun: Level Active");
    s.Play(solution).WaitState("Woolrun: Level Summary", 120.0f).ReleaseHeld();
    s.WaitScreen("CGUILevelSummaryScreen").WaitUntil("the summary's counting ends", SummaryDone);
    s.Check("a won level's summary", [] {
        return CGUILevelSummaryScreen::GetInstance()->IsWon() ? SummaryTextsRead("summary-won") : std::string("not won");
    });

    // The second level with its time run out: the lost summary's texts read too.
    s.Press(kEnter).WaitScreen("CGUILevelSelection").Press(kEnter).WaitScreen("CGUILevelLoading");
    s.WaitUntil("the loading screen's next button", [] {
        return e2e::GameScript::ScreenDump().find("CGUIButton") != std::string::npos;
    });
    s.Press(kEnter).WaitScreen("CGUILevelIntro").Press(kEnter).WaitState("Woolrun: Level Active");
    s.Do("the time nearly out", [] { CLevel::GetCurrent()->GetTimer()->SetTime(0.25f); });
    s.WaitState("Woolrun: Level Summary", 10.0f).WaitScreen("CGUILevelSummaryScreen");
    s.WaitUntil("the summary's counting ends", SummaryDone);
    s.Check("a lost level's summary", [] {
        return CGUILevelSummaryScreen::GetInstance()->GetResult() == CLevel::kResultTimeOut
                   ? SummaryTextsRead("summary-lost")
                   : "result " + std::to_string(CGUILevelSummaryScreen::GetInstance()->GetResult());
    });
    s.Press(plat::kUsageEscape);

    EXPECT_EQ(s.Run(), 0);
    EXPECT_TRUE(s.Finished());
    EXPECT_TRUE(s.Failures().empty()) << Failures(s);
}

}  // namespace

namespace {

// The pixels outside the engine's logo that differ by more than 2 in some channel between two
// frames, kept for a look when there are any. The logo is the engine's, drawn after the interface
// in its corner, 102 x 51 at (16, 693).
size_t PixelsChanged(const testsupport::ArgbPicture& a, const testsupport::ArgbPicture& b, const std::string& name) {
    size_t changed = 0;
    for (int y = 0; y < a.height && y < b.height; ++y) {
        for (int x = 0; x < a.width && x < b.width; ++x) {
            const bool inLogo = x >= 16 && x < 118 && y >= 693 && y < 744;
            changed += !inLogo && testsupport::ChannelDistance(a.At(x, y), b.At(x, y)) > 2;
        }
    }
    if (changed != 0) {
        Keep(a, name);
        Keep(b, name + "-without");
    }
    return changed;
}

// The editor started on a level from the command line shows the level alone: no screen stands in
// the interface (the intro's, which the program starts on, least of all), and once the curtain
// has opened the interface adds not one pixel to the frame: no next button, no small print.
TEST_F(ScreensOverSceneGl, TheEditorShowsTheLevelWithNoScreenOverIt) {
    e2e::ScriptOptions options;
    options.window = true;
    e2e::GameScript s(options);
    s.WaitState("Woolrun: Level Editor Doz2", 10.0f)
        .Check("no screen",
               [] {
                   const std::string shown = e2e::GameScript::ScreenClass();
                   return shown.empty() ? std::string() : "the interface shows " + shown;
               })
        .WaitUntil("the curtain open", e2e::GameScript::CurtainOpen, 5.0f)
        .Check("the interface draws nothing over the level",
               [] {
                   testsupport::ArgbPicture with, without;
                   bool drawn = DrawFrame(&with);
                   CWoolrun::SetInterfaceHidden(true);
                   drawn = DrawFrame(&without) && drawn;
                   CWoolrun::SetInterfaceHidden(false);
                   if (!drawn) return std::string("no frame drawn");
                   const size_t changed = PixelsChanged(with, without, "editor");
                   return changed == 0 ? std::string()
                                       : std::to_string(changed) + " pixels drawn by the interface";
               })
        .Press(plat::kUsageEscape);
    EXPECT_EQ(s.Run("woolrun --Mtb0 01_first_fence.wnl"), 0);
    EXPECT_TRUE(s.Finished());
    EXPECT_TRUE(s.Failures().empty()) << Failures(s);
}

}  // namespace
