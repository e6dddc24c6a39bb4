/*
 * Checks the level camera's goal and motion on an 18-row grid of 40-unit cells. ComputeFollowGoal
 * places the camera relative to the farmer from the zoom input m_fLookOffsetY, the framing size
 * and the right trigger. Update closes four times the step's fraction of the gap, is capped at the
 * goal and consumes the zoom input. The overview, menu and editor modes switch the projection, the
 * view window or free flight.
 */
#include "present/CLevelCamera.h"

#include "app/CWoolrun.h"
#include "game/characters/CDazedeDez.h"
#include "game/input/CXInputController.h"
#include "game/level/CLevel.h"
#include "tests/support/SimulationHarness.h"

#include <plat/Test.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class LevelCamera : public testsupport::SimulationTest {
protected:
    CLevelCamera* Camera() const { return m_pApplication->GetLevelCamera(); }
    RwV3d Farmer() const { return *Level()->GetDazedeDez()->GetPosition(); }
    // A standard-height grid (18 rows) of the given width, the farmer on its floor.
    bool LoadGrid(int columns) {
        std::string map = "time: 1:00\nmap:\n";
        for (int row = 0; row < 18; ++row) {
            // Rows 16 and 17 are solid, so the farmer placed at column 2 of row 15 stands on the
            // floor.
            std::string line(static_cast<size_t>(columns), row < 16 ? '.' : '#');
            if (row == 15) line[2] = 'S';
            map += line + "\n";
        }
        return LoadScenario(map);
    }
};

// The goal for the farmer's position f, by the inputs.
TEST_F(LevelCamera, FollowGoalTable) {
    ASSERT_TRUE(LoadGrid(32));
    // 32 × 0.75 gives a framing size of 24 tiles, which is where the full zoom-out distance of 960
    // = 24 × 40 comes from.
    Camera()->m_fFramingSize = 32 * 0.75f;
    const RwV3d f = Farmer();
    struct Row {
        const char* why;
        float zoom;
        float x, y, z;
    };
    EXPECT_NEAR(Camera()->ComputeFollowGoal().z, f.z - 300.0f, 1e-3f);  // 7.5 tiles behind
    // Half zoom in lies midway between the default offsets, 120 up and 300 back, and the full
    // zoom-in offsets of 50 up and 50 back.
    const Row rows[] = {
        {"full zoom in: 1.25 tiles back and up", 1.0f, f.x, f.y + 50.0f, f.z - 50.0f},
        {"full zoom out: 24 tiles back, the grid's middle", -1.0f, 0.0f, 0.0f, f.z - 960.0f},
        {"half zoom in", 0.5f, f.x, f.y + 0.5f * 120.0f + 0.5f * 50.0f, f.z - (0.5f * 300.0f + 0.5f * 50.0f)},
    };
    for (const Row& row : rows) {
        Camera()->m_fLookOffsetY = row.zoom;
        const RwV3d goal = Camera()->ComputeFollowGoal();
        EXPECT_NEAR(goal.x, row.x, 1e-3f) << row.why;
        EXPECT_NEAR(goal.y, row.y, 1e-3f) << row.why;
        EXPECT_NEAR(goal.z, row.z, 1e-3f) << row.why;
    }
    Camera()->m_fLookOffsetY = 0.0f;
}

TEST_F(LevelCamera, TheRightTriggerPansToTheGridsSide) {
    ASSERT_TRUE(LoadGrid(32));
    plat::PadState pad = {};
    pad.rightTrigger = 255;
    plat::HeadlessPad(0, pad);
    m_pApplication->Update();
    ASSERT_FLOAT_EQ(m_pApplication->GetController()->GetRightTrigger(), 255.0f);
    // A full trigger of 255 moves the goal 255/256 of the way from the farmer to x -640, half the
    // 1280-unit width of 32 columns, and 640 × 255/256 = 637.5.
    EXPECT_NEAR(Camera()->ComputeFollowGoal().x, Farmer().x / 256.0f - 637.5f, 1e-3f);
    plat::HeadlessPad(0, plat::PadState{});
}

TEST_F(LevelCamera, EachUpdateCoversFourTimesTheStepOfTheGapAndInputsAreConsumed) {
    ASSERT_TRUE(LoadGrid(32));
    Camera()->SetTarget(0.0f, 0.0f, 0.0f);
    Camera()->m_fLookOffsetY = 1.0f;
    const RwV3d goal = Camera()->ComputeFollowGoal();
    Camera()->Update(1.0f / 60.0f);
    // Starting from a target at 0, one 1/60 s frame covers 4/60 = 1/15 of the gap to the goal.
    EXPECT_NEAR(Camera()->GetPosition()->z, goal.z / 15.0f, 1e-3f);
    EXPECT_EQ(Camera()->m_fLookOffsetY, 0.0f);  // consumed
    // A long frame lands on the goal, never past it.
    Camera()->Update(0.5f);
    const RwV3d settled = Camera()->GetGoal();
    EXPECT_NEAR(Camera()->GetPosition()->z, settled.z, 1e-3f);
    EXPECT_NEAR(Camera()->GetPosition()->y, settled.y, 1e-3f);
}

TEST_F(LevelCamera, OverviewAndMenuWindows) {
    ASSERT_TRUE(LoadGrid(32));
    RwCamera* camera = Camera()->GetRwCamera();
    Camera()->SetOverview(true);
    EXPECT_EQ(RwCameraGetProjection(camera), rwPARALLEL);
    EXPECT_EQ(RwCameraGetViewWindow(camera)->x, 675.0f);
    Camera()->SetOverview(false);
    EXPECT_EQ(RwCameraGetProjection(camera), rwPERSPECTIVE);
    EXPECT_EQ(RwCameraGetViewWindow(camera)->y, 1.0f);
    Camera()->SetMenuView(true);
    EXPECT_EQ(RwCameraGetProjection(camera), rwPARALLEL);
    EXPECT_EQ(RwCameraGetViewWindow(camera)->x, 225.0f);
    EXPECT_TRUE(Camera()->IsOverview());
    // The menu view follows a point 100 to the left at height 0.
    Camera()->Update(0.5f);
    EXPECT_NEAR(Camera()->GetPosition()->y, 0.0f, 1e-3f);
    EXPECT_NEAR(Camera()->GetPosition()->x, Farmer().x - 100.0f, 1e-3f);
    Camera()->SetMenuView(false);
    EXPECT_FALSE(Camera()->IsOverview());
}

TEST_F(LevelCamera, TheEditorFliesFiveUnitsAndOneDegreeAFrame) {
    ASSERT_TRUE(LoadGrid(32));
    m_pApplication->SetEditorMode(true);
    Camera()->ToggleFreeCamera();
    Camera()->SetTarget(0.0f, 0.0f, 0.0f);
    Camera()->m_uEditorMove[CLevelCamera::kForward] = 1;
    Camera()->m_uEditorMove[CLevelCamera::kUp] = 1;
    Camera()->Update(1.0f / 60.0f);
    // One 1/60 s frame with forward and up held moves the camera 5 units along z and 5 along y.
    EXPECT_NEAR(Camera()->GetPosition()->z, 5.0f, 1e-4f);
    EXPECT_NEAR(Camera()->GetPosition()->y, 5.0f, 1e-4f);
    Camera()->m_uEditorMove[CLevelCamera::kForward] = 0;
    Camera()->m_uEditorMove[CLevelCamera::kUp] = 0;
    Camera()->m_uEditorMove[CLevelCamera::kTurnPlus] = 1;
    Camera()->Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(Camera()->GetYaw(), 1.0f);
    Camera()->ToggleFreeCamera();
    // Leaving the free camera puts the yaw back to 0.
    EXPECT_FLOAT_EQ(Camera()->GetYaw(), 0.0f);
    m_pApplication->SetEditorMode(false);
}

}  // namespace
