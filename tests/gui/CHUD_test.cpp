// The HUD over a level of fence 1, gate 2 and ten white sheep in a pen, 75 % required, on the
// interface's test data (flat 128 x 128 icons, the fixed-pitch 8 x 16 font) and the recording
// device, updated at 1/64 s.
#include "gui/CHUD.h"

#include "app/CWoolrun.h"
#include "engine/core/RtFSManager.h"
#include "game/common/CTimer.h"
#include "game/level/CLevel.h"
#include "game/tiles/CPen.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CGUIFont.h"
#include "gui/CGUISprite.h"
#include "gui/CGUIStatIcon.h"
#include "gui/CHUDAbilityIcon.h"
#include "gui/CHUDStatusIcon.h"
#include "present/CSoundReference.h"
#include "gui/CGUIManager.h"
#include "tests/gui/GuiDrawn.h"
#include "tests/platform/d3d9/D3d9Fixture.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/GuiFixture.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulationHarness.h"
#include "tests/support/SoundFiles.h"
#include "tools/levelwriter/ChunkedFile.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <gtest/gtest.h>
#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr float kDt = 1.0f / 64.0f;

std::string PenLevel(const std::string& head, const std::string& pen) {
    return head + "map:\n..............\nSP.......G...N\n##############\n##############\n" + pen;
}
const std::string kFixture =
    PenLevel("time: 2:00\npercent: 75\nabilities: fence=1 gate=2\n", "pen: col=1 row=1 white=10 time=1:00\n");

class Hud : public testsupport::SimulationTest {
protected:
    void SetUp() override {
        SimulationTest::SetUp();
        plat::RecordSoundEvents(true);
    }
    void TearDown() override {
        plat::ResetSoundLayer();
        SimulationTest::TearDown();
    }
    CHUD* LoadHud(const std::string& text = kFixture) {
        EXPECT_TRUE(LoadScenario(text));
        plat::ClearSoundEvents();
        return Level()->GetHUD();
    }
    static levelwriter::ChunkedFile FixtureFile() {
        return levelwriter::BuildLevelFile(testsupport::ParseText(testsupport::kScenarioLegend + kFixture).level, 6);
    }
    static void Updates(CHUD* hud, int count) {
        for (int i = 0; i < count; ++i) hud->Update(kDt);
    }
    // The text's right end, its left edge plus its width.
    static float RightOf(const CGUIFont* text) { return text->GetX() + text->GetTextWidth(); }
    static float LeftOf(const CGUISprite* sprite) { return sprite->GetCentreX() - sprite->GetScaledWidth() * 0.5f; }
    static float TopOf(const CGUISprite* sprite) { return sprite->GetCentreY() - sprite->GetScaledHeight() * 0.5f; }
};

TEST_F(Hud, LaysOutTheBeltTheStatusIconsAndTheColumn) {
    CHUD* hud = LoadHud();
    CAbilityToolBelt* belt = hud->GetToolBelt();
    EXPECT_EQ(belt->GetSelected(), 8);
    Updates(hud, 128);

    // The gate selected: full size and gold; the row packed edge to edge around the middle.
    const CGUISprite* gate = belt->GetIcon(8)->GetSprite();
    EXPECT_NEAR(gate->GetScaleX(), 1.0f, 1e-3f);
    const RwRGBA gold = gate->GetPackedColour();
    EXPECT_EQ(gold.red, 225);
    EXPECT_EQ(gold.green, 175);
    EXPECT_EQ(gold.blue, 18);
    EXPECT_EQ(gold.alpha, 255);
    const float centres[] = {203.2f, 267.2f, 331.2f, 395.2f, 459.2f, 523.2f, 592.0f, 676.8f, 788.8f};
    for (uint32_t i = 0; i < CAbilityToolBelt::kNumAbilities; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(belt->GetIcon(i)->GetSprite()->GetCentreX(), centres[i], 0.01f);
    }
    EXPECT_NEAR(LeftOf(belt->GetIcon(0)->GetSprite()), 171.2f, 0.01f);
    EXPECT_NEAR(LeftOf(gate) + gate->GetScaledWidth(), 852.8f, 0.01f);
    EXPECT_NEAR(gate->GetCentreY(), 688.0f, 0.01f);
    const CGUIFont* gateCount = belt->GetIcon(8)->GetText();
    EXPECT_EQ(gateCount->GetText(), "2");
    EXPECT_NEAR(gateCount->GetY(), 752.0f, 0.01f) << "the count touches the bottom edge";
    EXPECT_NEAR(gateCount->GetY() + gateCount->GetHeight(), 768.0f, 0.01f);
    EXPECT_NEAR(gateCount->GetX() + gateCount->GetTextWidth() * 0.5f, 788.8f, 0.01f);

    // The status icons against the right edge, the black sheep's lowest; numbers end at 960.
    const struct {
        const CHUDStatusIcon* icon;
        const char* texture;
        float top;
        const char* text;
    } status[] = {
        {hud->GetBlackSheepStatusIcon(), "hud-blacksheepstatus", 704.0f, "0"},
        {hud->GetWhiteSheepStatusIcon(), "hud-sheepstatus", 640.0f, "10"},
        {hud->GetGoalStatusIcon(), "hud-goalstatus", 576.0f, "0/7"},
    };
    for (const auto& row : status) {
        SCOPED_TRACE(row.texture);
        EXPECT_EQ(row.icon->GetSprite()->GetTextureName(), row.texture);
        EXPECT_FLOAT_EQ(LeftOf(row.icon->GetSprite()), 960.0f);
        EXPECT_FLOAT_EQ(TopOf(row.icon->GetSprite()), row.top);
        EXPECT_EQ(row.icon->GetText()->GetText(), row.text);
        EXPECT_FLOAT_EQ(RightOf(row.icon->GetText()), 960.0f);
    }

    // The column: the time limit first, at the top left, counting down as the timer writes it.
    ASSERT_EQ(hud->GetTimerIcons().size(), 2u) << "the time limit and the pen";
    const CGUIStatIcon* time = hud->GetTimerIcons().front();
    EXPECT_EQ(time, Level()->GetTimer()->GetDisplay());
    EXPECT_EQ(time->GetIcon()->GetTextureName(), "icon_time");
    EXPECT_FLOAT_EQ(LeftOf(time->GetIcon()), 0.0f);
    EXPECT_FLOAT_EQ(TopOf(time->GetIcon()), 0.0f);
    EXPECT_FLOAT_EQ(time->GetText()->GetX(), 64.0f);
    EXPECT_NEAR(time->GetText()->GetY(), 8.0f, 0.01f);
    EXPECT_EQ(time->GetText()->GetText(), " 2:00");
    EXPECT_FLOAT_EQ(TopOf(hud->GetTimerIcons()[1]->GetIcon()), 64.0f);
    Level()->GetTimer()->Start();
    Level()->GetTimer()->Update(1.5f);
    EXPECT_EQ(time->GetText()->GetText(), " 1:59");

    EXPECT_TRUE(testsupport::MatchesGuiGolden(testsupport::DumpGuiFrame(*hud), testsupport::GuiGoldenPath("hud")));
}

TEST_F(Hud, UsingAnAbilityAndSavingSheepChangeTheIcons) {
    CHUD* hud = LoadHud();
    CAbilityToolBelt* belt = hud->GetToolBelt();
    Updates(hud, 128);

    // The last fence: its icon empties, and the selection walks from the gate all the way round
    // back to it, a scroll sound a step.
    belt->UseAbility(0);
    const CGUISprite* fence = belt->GetIcon(0)->GetSprite();
    EXPECT_EQ(fence->GetTextureName(), "empty-hud-fence");
    EXPECT_EQ(fence->GetPackedColour().alpha, 127);
    EXPECT_EQ(belt->GetSelected(), 8);
    EXPECT_EQ(testsupport::CountSoundPlays("sound_hud_scroll"), 9);

    Level()->AddWhiteSheepSaved();
    hud->Update(kDt);
    EXPECT_EQ(hud->GetWhiteSheepStatusIcon()->GetText()->GetText(), "9");
    EXPECT_EQ(hud->GetGoalStatusIcon()->GetText()->GetText(), "1/7");
    EXPECT_FALSE(hud->IsStatusIconFlashing());

    for (int i = 0; i < 6; ++i) Level()->AddWhiteSheepSaved();
    EXPECT_TRUE(hud->IsStatusIconFlashing()) << "the seventh of seven required";
    hud->Update(kDt);
    EXPECT_EQ(hud->GetGoalStatusIcon()->GetText()->GetText(), "7/7");
    EXPECT_FLOAT_EQ(hud->GetGoalStatusIcon()->GetSprite()->GetScaleX(), 0.5f) << "the pulse starts at half size";
    hud->Update(kDt);
    EXPECT_GT(hud->GetGoalStatusIcon()->GetSprite()->GetScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(hud->GetBlackSheepStatusIcon()->GetSprite()->GetScaleX(), 0.5f) << "only the goal icon pulses";
}

// The sheep required are the total times the percentage, truncated.
TEST_F(Hud, TheGoalCountsTheSheepRequiredTruncated) {
    const struct {
        const char* why;
        std::string text;
        const char* goal;
    } rows[] = {
        {"10 at 75 %", kFixture, "0/7"},
        {"3 at 33 %", PenLevel("time: 2:00\npercent: 33\nabilities: fence=1\n", "pen: col=1 row=1 white=3\n"), "0/0"},
        {"2 white and a black at 100 %",
         PenLevel("time: 2:00\npercent: 100\nabilities: fence=1\n", "pen: col=1 row=1 white=2 black=1 black_at=1\n"),
         "0/3"},
        {"no sheep", "time: 2:00\npercent: 75\nabilities: fence=1\nmap:\n..........\nS.......G.\n##########\n", "0/0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        CHUD* hud = LoadHud(row.text);
        ASSERT_NE(hud, nullptr);
        hud->Update(kDt);
        EXPECT_EQ(hud->GetGoalStatusIcon()->GetText()->GetText(), row.goal);
    }
}

TEST_F(Hud, ShownItRunsTheLevelHiddenItStopsTheMusicAndTheLevelSounds) {
    CHUD* hud = LoadHud();
    CLevel* level = Level();
    ASSERT_NE(level->GetMusic(), nullptr);
    level->SetPaused(true);
    level->SetFastForward(true);
    hud->OnShow();
    EXPECT_FALSE(level->IsHalted());
    EXPECT_FALSE(level->IsFastForward());
    EXPECT_TRUE(level->GetMusic()->IsPlaying());
    EXPECT_EQ(testsupport::CountSoundPlays(level->GetMusic()->GetName()), 1);

    CPen* pen = level->GetPen(0);
    ASSERT_NE(pen, nullptr);
    pen->PlaySoundLooped(0);
    plat::ClearSoundEvents();
    hud->OnHide();
    EXPECT_FALSE(level->GetMusic()->IsPlaying());
    const std::vector<std::string> after = plat::SoundEvents();
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const std::string& event) {
        return event.rfind("end ", 0) == 0 && event.find("sound_pen_") != std::string::npos;
    })) << "the pen's looping sound ends";
}

// A chunk short of its nine counts would start the level with abilities it never had.
TEST_F(Hud, AShortAbilitiesChunkFailsTheBeltAndTheLevel) {
    WriteFile("data/short.bin", std::string("\x01\x02\x03\x04\x05", 5));
    RtFile* file = RtFSFileOpen("data/short.bin", "rb");
    ASSERT_NE(file, nullptr);
    {
        testsupport::LogCapture log;
        CHUD hud;
        EXPECT_FALSE(hud.Initialise(file));
        EXPECT_EQ(std::count(log.GetLines().begin(), log.GetLines().end(),
                             " - FAILED: CDazedeDez::ParseDazedeJoesAbilities()"),
                  4);
        EXPECT_TRUE(log.Holds("CAbilityToolBelt::Initialise() - FAILED: The abilities chunk is short"));
        EXPECT_TRUE(log.Holds(" - FAILED: CHUD::Initialise -> m_pAbilityToolbelt->Initialise"));
    }
    RtFSFileClose(file);

    levelwriter::ChunkedFile level = FixtureFile();
    level.Find(levelwriter::kChunkAbilities)->body.resize(5);
    SaveLevel("short.wnl", level);
    testsupport::LogCapture log;
    EXPECT_FALSE(Load("short.wnl"));
    EXPECT_TRUE(log.Holds("CLevel::ParseDazedeDezAbilities() - FAILED: The abilities run past their chunk"));
}

// An icon the GUI dictionary lacks fails the HUD, and with it the level; what was made is freed.
TEST_F(Hud, AMissingStatusIconFailsTheHudAndTheLevel) {
    CWoolrun::DestroyInstance();
    testsupport::InstallGuiData(m_directory / "data", {"hud-goalstatus"});
    m_pApplication = CWoolrun::GetInstance();
    ASSERT_TRUE(m_pApplication->Initialise(nullptr, 1024, 768));
    SaveLevel("hud.wnl", FixtureFile());
    testsupport::LogCapture log;
    EXPECT_FALSE(Load("hud.wnl"));
    EXPECT_TRUE(log.Holds(" - CHUDStatusIcon::Initialise() -> m_pStatusIcon->Initialise"));
    EXPECT_TRUE(log.Holds(" - CHUD::Initialise() -> m_pGoalStatusIcon->Initialise"));
    EXPECT_EQ(Level()->GetHUD(), nullptr);
}

// A fuse lit in play is made between two frames, after the application has bound its interface
// camera, which resets the toolkit's device rectangle: its seconds still flow in a box on the
// screen and draw where those of a fuse lit before the first frame do.
TEST_F(Hud, AFuseLitBetweenTwoFramesShowsItsSeconds) {
    ASSERT_NE(LoadHud(), nullptr);
    CTimer before;
    ASSERT_TRUE(before.Initialise(kTimerIconTNT));
    before.SetTime(3.0f);
    m_pApplication->Render();
    CTimer lit;
    ASSERT_TRUE(lit.Initialise(kTimerIconTNT));
    lit.SetTime(3.0f);
    m_pApplication->Render();
    CGUIFont* text = lit.GetDisplay()->GetText();
    CGUIFont* earlier = before.GetDisplay()->GetText();
    ASSERT_EQ(text->GetText(), " 0:03");
    const Rt2dBBox box = text->GetBox();
    // From x to the right edge, and from the bottom of the screen up to the line's top.
    EXPECT_EQ((std::vector<float>{box.x, box.y, box.w, box.h}),
              (std::vector<float>{64.0f, 0.0f, 960.0f, 768.0f - std::trunc(text->GetY())}));
    const Rt2dBBox& was = earlier->GetBox();
    EXPECT_EQ((std::vector<float>{box.x, box.y, box.w, box.h}), (std::vector<float>{was.x, was.y, was.w, was.h}));

    const auto drawn = guitest::Drawn([&] { text->Render(); });
    const auto drawnEarlier = guitest::Drawn([&] { earlier->Render(); });
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawnEarlier.size(), 1u);
    const guitest::Rect glyphs = guitest::DeviceBounds(drawn[0]);
    const guitest::Rect glyphsEarlier = guitest::DeviceBounds(drawnEarlier[0]);
    EXPECT_EQ(drawn[0].vertices.size(), drawnEarlier[0].vertices.size());
    EXPECT_NEAR(glyphs.left, glyphsEarlier.left, 1e-3);
    EXPECT_NEAR(glyphs.bottom, glyphsEarlier.bottom, 1e-3);
    EXPECT_NEAR(glyphs.right, glyphsEarlier.right, 1e-3);
    EXPECT_NEAR(glyphs.top, glyphsEarlier.top, 1e-3);
    EXPECT_GE(glyphs.left, 64.0f - 1e-3f);  // through the toolkit's matrices, as near as the sides above
    EXPECT_GT(glyphs.right, glyphs.left);
    EXPECT_LE(glyphs.top, 768.0f);
    EXPECT_GT(glyphs.bottom, 0.0f);
}

// The HUD over the fixture level as pixels: the GL back end on SDL's offscreen driver, the whole
// application frame (the level, then the interface) as Present shows it.
class HudGl : public Hud {
protected:
    void SetUp() override {
        m_window = d3d9test::OpenGlWindow(1024, 768);
        ASSERT_NE(m_window, nullptr) << "no GL context: the pixels cannot be checked";
        Hud::SetUp();
    }
    void TearDown() override {
        plat::D3d9GlCaptureWindow(false);
        Hud::TearDown();
        d3d9test::CloseGlWindow();
    }
};

TEST_F(HudGl, TheHudOverTheFixtureLevelMatchesItsGoldenPicture) {
    CHUD* hud = LoadHud();
    ASSERT_NE(hud, nullptr);
    CGUIManager* gui = m_pApplication->GetGUIManager();
    // As Level Active asks for it: the curtain closes, swaps, holds and opens; the HUD eases.
    m_pApplication->ShowScreen(hud);
    for (int i = 0; i < 128; ++i) gui->Update(kDt);
    ASSERT_EQ(gui->GetCurrentFrame(), hud);
    ASSERT_EQ(gui->GetCurtainScale(), 0.0f);
    plat::D3d9GlCaptureWindow(true);
    m_pApplication->Render();
    testsupport::ArgbPicture picture;
    ASSERT_TRUE(plat::D3d9GlWindowPicture(&picture.pixels, &picture.width, &picture.height));
    EXPECT_TRUE(testsupport::MatchesGolden(picture, std::string(WOOLRUN_SOURCE_DIR) + "/tests/gui/golden/hud.png",
                                           std::string(WOOLRUN_BUILD_DIR) + "/test-output/gui/HudGl", 2, 0.001));
}

}  // namespace
