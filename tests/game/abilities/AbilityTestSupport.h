// What the ability tests share: a level loaded from a scenario map and run at 1/60 s (the
// simulation harness), Redovu Rev put on a cell facing one way (the abilities place themselves
// from his cell and facing), and snapshots of the grid's shapes for diffs.
#pragma once

#include "game/characters/CDazedeDez.h"
#include "game/common/CTemplateEntityManager.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/level/CLevel.h"
#include "tests/support/SimulationHarness.h"

#include <string>
#include <vector>

class AbilityTest : public testsupport::SimulationTest {
protected:
    static constexpr float kDt = 1.0f / 60.0f;

    // The map (scenario legend; it must hold the start 'S') under a five-minute limit, then the
    // extra lines (pens, abilities).
    bool LoadMap(const std::string& map, const std::string& extra = "") {
        return LoadScenario("time: 5:00\nabilities: fence=unlimited tnt=unlimited haystack=unlimited "
                            "dig_vertical=unlimited dig_diagonal=unlimited dig_horizontal=unlimited "
                            "steps=unlimited launcher=unlimited gate=unlimited\nmap:\n" +
                            map + "\n" + extra);
    }
    // Redovu Rev standing in cell (column, row), the cell holding the ground under his feet.
    void Stand(int32_t column, int32_t row, bool facingLeft) { PutFarmer(column, row, facingLeft); }
    std::vector<std::string> Snapshot() const { return testsupport::GridSnapshot(Level()->GetGrid()); }
    // Frames of 1/60 s for that long.
    void Frames(float seconds) { Run(kDt, seconds); }
};
