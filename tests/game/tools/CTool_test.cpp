// Redovu Rev's tools: which kind plays which clip, where and how a tool shows, and that it goes
// again when its clip ends.
#include "game/tools/CTool.h"

#include "game/characters/CDazedeDez.h"
#include "game/level/CLevel.h"
#include "present/CAnimationManager.h"
#include "present/CModelReference.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulationHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One tool request: the tool kind, the clip asked for, and whether the tool accepts that pairing.
struct ToolUse {
    int32_t kind;
    int32_t clip;
    bool accepted;
};

// Kinds 1 and 3 take clips 1 to 3, and kinds 2 and 4 take only clip 1. Clip 4 on kind 1 and clip 0
// on kind 3 are refused as well.
const ToolUse kUses[] = {
    {1, 1, true},  {1, 2, true},  {1, 3, true},  {1, 4, false}, {2, 1, true},  {2, 2, false},
    {2, 3, false}, {3, 1, true},  {3, 2, true},  {3, 3, true},  {4, 1, true},  {4, 2, false},
    {4, 3, false}, {3, 0, false},
};

// Local name for the simulation fixture, which supplies the farmer, the clock and the stepping
// helpers.
class Tools : public testsupport::SimulationTest {};

// Each use is tried facing left and facing right. A refused pairing logs one failure line and
// leaves the tool out of the world. An accepted one puts the tool at the farmer's position, at
// rotation 0 facing left or 180 facing right. It keeps that rotation when he turns, and it is put
// away about 0.5 s later, within two and a half frames.
TEST_F(Tools, EachKindPlaysOnlyItsOwnClips) {
    ASSERT_TRUE(LoadScenario("time: 1:00\nmap:\n......\n.S....\n######\n"));
    testsupport::LogCapture log;
    for (const ToolUse& use : kUses) {
        for (int32_t facingLeft : {1, 0}) {
            SCOPED_TRACE("kind " + std::to_string(use.kind) + " clip " + std::to_string(use.clip) +
                         (facingLeft != 0 ? " facing left" : " facing right"));
            log.Clear();
            Farmer()->ResetIdleTime();  // no long idle with its own tool meanwhile
            Farmer()->SetFacing(facingLeft);
            const CTool* tool = Farmer()->GetTool(use.kind);
            ASSERT_NE(tool, nullptr);
            const float start = Time();
            Farmer()->SelectTool(use.kind, use.clip, 0.5f);
            const CModelReference* model = tool->GetModelReference();
            if (!use.accepted) {
                EXPECT_FALSE(model->IsInWorld());
                EXPECT_EQ(log.GetLines(),
                          std::vector<std::string>{"CTool::UseTool() - FAILED: Incorrect tool to ability chosen"});
                // Clears the refused selection so the next case starts with no tool.
                Farmer()->ClearTool();
                continue;
            }
            EXPECT_TRUE(log.GetLines().empty());
            EXPECT_TRUE(model->IsInWorld());
            EXPECT_EQ(Farmer()->GetCurrentTool(), use.kind);
            EXPECT_EQ(model->GetPosition()->x, FarmerPosition().x);
            EXPECT_EQ(model->GetPosition()->y, FarmerPosition().y);
            EXPECT_EQ(model->GetRotationY(), facingLeft != 0 ? 0.0f : 180.0f);
            EXPECT_EQ(tool->GetAnimationManager()->GetCurrentClip(), use.clip);
            // He turns round: the tool stays as it was put down.
            Farmer()->SetFacing(1 - facingLeft);
            Step(1.0f / 60.0f);
            EXPECT_EQ(model->GetRotationY(), facingLeft != 0 ? 0.0f : 180.0f);
            // Steps one frame at a time, for at most a second, until the current tool is back to
            // 0.
            EXPECT_TRUE(RunUntil(1.0f / 60.0f, 1.0f, [this] { return Farmer()->GetCurrentTool() == 0; }));
            EXPECT_NEAR(Time() - start, 0.5f, 2.5f / 60.0f);
            EXPECT_FALSE(model->IsInWorld());
        }
    }
}

}  // namespace
