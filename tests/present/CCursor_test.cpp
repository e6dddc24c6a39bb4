/*
 * Exercises the level's cursor on a map six cells wide and three high whose bottom row is solid.
 * Grid highlights sit at a cell's centre, are kept only over terrain, enter the world once the
 * cursor is visible, and are cleared only after every one has been shown. The demo ghost's alpha
 * is stepped by Update as it fades in and out.
 */
#include "present/CCursor.h"

#include "app/CWoolrun.h"
#include "game/grid/CGridManager.h"
#include "game/level/CLevel.h"
#include "present/CCursorGeometry.h"
#include "present/CModelReference.h"
#include "tests/support/SimulationHarness.h"

#include <gtest/gtest.h>

namespace {

class Cursor : public testsupport::SimulationTest {
protected:
    void SetUp() override {
        SimulationTest::SetUp();
        ASSERT_TRUE(LoadScenario("time: 1:00\nmap:\n......\nS.....\n######\n"));
    }
    CCursor* Get() const { return Level()->GetCursor(); }
};

TEST_F(Cursor, HighlightsSitAtTheCellsCentreAndOnlyOverTerrain) {
    CGridManager* grid = Level()->GetGrid();
    Get()->HighlightGridAreaAt(3, 2, 12);
    Get()->HighlightGridAreaAt(3, 1, 12);  // no terrain: nothing
    Get()->HighlightGridAreaAt(4, 2, 240);  // no front for 240: not kept
    ASSERT_EQ(Get()->GetNumHighlights(), 1u);
    const CCursorGeometry* highlight = Get()->GetHighlights()[0];
    const RwV3d* at = highlight->GetModelReference()->GetPosition();
    // With 40 units a cell, cell (3, 2) lands at x = 120 - 120 = 0 and y = 60 - 80 = -20, counted
    // from the grid's middle.
    EXPECT_FLOAT_EQ(at->x, 40.0f * static_cast<float>(grid->GetWidth()) / 2.0f - 40.0f * 3.0f);
    EXPECT_FLOAT_EQ(at->y, 40.0f * static_cast<float>(grid->GetHeight()) / 2.0f - 40.0f * 2.0f);
    EXPECT_FALSE(highlight->IsInWorld());
    Get()->SetVisible(true);
    EXPECT_TRUE(highlight->IsInWorld());
    // A requested clear waits for every highlight to have been shown; then they go.
    Get()->HighlightGridAreaAt(5, 2, 12);
    Get()->RequestClear();
    // The column-5 highlight was added after SetVisible, so it has not been shown yet and the
    // clear must wait.
    Get()->Update(0.1f);
    EXPECT_EQ(Get()->GetNumHighlights(), 2u);
    Get()->SetVisible(true);
    Get()->Update(0.1f);
    EXPECT_EQ(Get()->GetNumHighlights(), 0u);
    EXPECT_FALSE(Get()->IsVisible());
}

TEST_F(Cursor, TheGhostFadesToHalfAndBackFromWhereItWas) {
    Get()->AttachDemoAbility(nullptr);
    const CCursor::DemoAbility* demo = Get()->GetDemoRecord();
    ASSERT_NE(demo, nullptr);
    const struct {
        float step;
        uint8_t alpha;
    } fadeIn[] = {{0.375f, 64}, {0.375f, 128}, {0.1f, 128}};
    for (const auto& s : fadeIn) {
        Get()->Update(s.step);
        EXPECT_EQ(demo->alpha, s.alpha);
    }
    EXPECT_FALSE(demo->fadingIn);
    Get()->AttachDemoAbility(nullptr);  // the same ghost: nothing changes
    demo = Get()->GetDemoRecord();
    ASSERT_NE(demo, nullptr);
    // A new ghost hidden after 0.5 s of fading in fades out from there.
    Get()->Release();
    Get()->AttachDemoAbility(nullptr);
    demo = Get()->GetDemoRecord();
    // Fading in gains 128 per 0.75 s, so 0.5 s gives 85.3, kept as 85. Fading out runs back over
    // the same time, which halves it to 42 after 0.25 s.
    Get()->Update(0.5f);
    EXPECT_EQ(demo->alpha, 85);
    Get()->HideDemoAbility();
    Get()->Update(0.25f);
    EXPECT_EQ(demo->alpha, 42);
    Get()->Update(0.25f);
    EXPECT_EQ(demo->alpha, 0);
    EXPECT_FALSE(demo->fadingOut);
    EXPECT_FLOAT_EQ(demo->time, 0.0f);
}

}  // namespace
