// What the tests of the grid and its tile objects share: an initialised application over a data
// folder with the game's sounds and models (tests/support/ModelTree.h), and grids described as
// level text.
#pragma once

#include "app/CWoolrun.h"
#include "engine/world/RpWorld.h"
#include "game/grid/CGridManager.h"
#include "tests/support/EventRecord.h"
#include "tests/support/LevelFixture.h"
#include "tools/levelwriter/LevelText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

// The engine runs under the application: its frames and cameras are real.
class TileObjects : public testsupport::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        testsupport::ResetEventRecord();
        ASSERT_TRUE(CWoolrun::GetInstance()->Initialise(nullptr, 1024, 768));
        testsupport::ResetEventRecord();
    }
    void TearDown() override {
        grid.Release();
        CWoolrun::DestroyInstance();
        testsupport::ResetEventRecord();
        DataFolderTest::TearDown();
    }

    // A map in level text, one character per cell. Besides the fixed characters (. empty, S start,
    // W water, L ladder, M mine, G goal) the digits 0-9 and a, b are the diggable terrain shapes
    // 0-11, # the full shape 12, N the full rock 140 and H the rock with a ladder, code 173.
    static bool Build(CGridManager& target, const std::string& map) {
        const std::string text = "legend: 0 = 0\nlegend: 1 = 1\nlegend: 2 = 2\nlegend: 3 = 3\nlegend: 4 = 4\n"
                                 "legend: 5 = 5\nlegend: 6 = 6\nlegend: 7 = 7\nlegend: 8 = 8\nlegend: 9 = 9\n"
                                 "legend: a = 10\nlegend: b = 11\nlegend: # = 12\nlegend: N = 140\n"
                                 "legend: H = 173\nmap:\n" +
                                 map;
        levelwriter::LevelText parsed;
        levelwriter::TextError error;
        if (!levelwriter::ParseLevelText(text, parsed, error)) {
            ADD_FAILURE() << error.Message();
            return false;
        }
        return target.CreateLayout(parsed.level.width, parsed.level.height, parsed.level.tiles.data());
    }
    bool Build(const std::string& map) { return Build(grid, map); }

    CGridManager grid;
};
