/*
 * Checks that a loaded level builds a sky box whose floor sits lower the more rows the grid has,
 * whose sky cylinder turns with elapsed time while the wedge stays still, and which Hide and Show
 * take out of and put back into the world. A second case removes the themed sky models and checks
 * that the level still loads and updates with no sky box at all.
 */
#include "game/level/CSkyBox.h"

#include "game/level/CLevel.h"
#include "present/CModelReference.h"
#include "tests/support/ModelTree.h"
#include "tests/support/LevelFixture.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <gtest/gtest.h>

using namespace levelwriter;

namespace {

class SkyBox : public testsupport::LevelTest {
protected:
    // Builds a level 3 columns wide and `rows` high, with 12 (the legend's code) as Resize's third
    // argument, and puts the start tile back at column 1, row 0 before saving.
    void SaveLevelOfHeight(int rows) {
        LevelDescription level = testsupport::ParseText("legend: # = 12\nmap:\nS\n").level;
        level.Resize(3, rows, 12);
        level.Tile(1, 0) = kTileStart;
        SaveLevel("sky.wnl", BuildLevelFile(level));
    }
};

TEST_F(SkyBox, StandsAtTheBottomOfTheGridAndTurns) {
    SaveLevelOfHeight(18);
    ASSERT_TRUE(Load("sky.wnl"));
    CSkyBox* sky = Level()->GetSkyBox();
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->GetFloorHeight(), -360.0f);
    for (const CModelReference* model : {sky->GetWedge(), sky->GetSkyCylinder()}) {
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(model->IsInWorld());
        EXPECT_EQ(model->GetPosition()->y, -360.0f);
        EXPECT_EQ(model->GetScale()->x, 200.0f);
    }
    sky->Update(2.0f);
    sky->Update(0.5f);
    EXPECT_EQ(sky->GetSkyCylinder()->GetRotationY(), 2.5f);  // a degree a second
    EXPECT_EQ(sky->GetWedge()->GetRotationY(), 0.0f);
    sky->Hide();
    EXPECT_FALSE(sky->GetSkyCylinder()->IsInWorld());
    sky->Show();
    EXPECT_TRUE(sky->GetWedge()->IsInWorld());

    // Reloading with 5 rows instead of 18 moves the floor from -360 to -100, that is 20 lower per
    // row.
    SaveLevelOfHeight(5);
    ASSERT_TRUE(Load("sky.wnl"));
    EXPECT_EQ(Level()->GetSkyBox()->GetFloorHeight(), -100.0f);
}

TEST_F(SkyBox, WithoutItsModelsTheLevelHasNoSky) {
    SaveLevelOfHeight(18);
    testsupport::RemoveThemedModelFile(m_directory / "data", "sky");
    ASSERT_TRUE(Load("sky.wnl"));  // the level loads all the same
    EXPECT_EQ(Level()->GetSkyBox(), nullptr);
    // With the models gone, CreateSkyBox fails too, and the level's update and hide calls must
    // still run with no sky box present.
    EXPECT_FALSE(Level()->CreateSkyBox());
    Level()->Update(0.1f);
    Level()->HidePlaceableObjects();
}

}  // namespace
