#include "gui/CAbilityToolBelt.h"

#include "app/standin/StandInLog.h"
#include "game/abilities/CAbility.h"
#include "game/abilities/CFence.h"
#include "game/abilities/CGate.h"
#include "game/abilities/CHayStack.h"
#include "game/abilities/CSheepLauncher.h"
#include "game/abilities/CStep.h"
#include "game/abilities/CTNT.h"
#include "gui/CHUD.h"
#include "present/CCursor.h"
#include "tests/game/abilities/AbilityTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

const char kField[] = "..........\nS.........\n##########\n##########";

class Belt : public AbilityTest {
protected:
    CAbilityToolBelt* Load(const std::string& abilities) {
        EXPECT_TRUE(LoadScenario("time: 5:00\nabilities: " + abilities + "\nmap:\n" + kField));
        return Level()->GetHUD()->GetToolBelt();
    }
    static long Scrolls() {
        return StandInCallCount("CAbilityToolBelt::PlaySound 1");
    }
};

TEST_F(Belt, StartsOnTheFirstAbilityAfterTheDiagonalDigThatHasAny) {
    EXPECT_EQ(Load("fence=1 gate=2")->GetSelected(), 8);
    EXPECT_EQ(Load("fence=1")->GetSelected(), 0);
    EXPECT_EQ(Load("dig_horizontal=unlimited")->GetSelected(), 5);
    EXPECT_EQ(Load("fence=0")->GetSelected(), CAbilityToolBelt::kNone);
}

TEST_F(Belt, TheLastOneUsedMovesTheSelectionPastEveryEmptyAbility) {
    CAbilityToolBelt* belt = Load("fence=1 haystack=1 gate=1");
    belt->SetSelected(0);
    StandInReset();
    belt->UseAbility(0);
    EXPECT_EQ(belt->GetAbilityCount(0), 0);
    EXPECT_EQ(belt->GetSelected(), 2) << "past TNT";
    EXPECT_EQ(Scrolls(), 2) << "one scroll sound a step";
    belt->UseAbility(0);  // none left: nothing
    EXPECT_EQ(belt->GetSelected(), 2);
    belt->UseAbility(2);
    EXPECT_EQ(belt->GetSelected(), 8);
    belt->SelectNext();
    EXPECT_EQ(belt->GetSelected(), 8) << "round to itself";
    belt->UseAbility(8);
    EXPECT_EQ(belt->GetSelected(), CAbilityToolBelt::kNone);
    belt->SelectPrevious();
    EXPECT_EQ(belt->GetSelected(), CAbilityToolBelt::kNone);
}

TEST_F(Belt, UnlimitedNeverChanges) {
    CAbilityToolBelt* belt = Load("tnt=unlimited fence=2");
    EXPECT_TRUE(belt->IsUnlimited(1));
    belt->UseAbility(1);
    EXPECT_EQ(belt->GetAbilityCount(1), 255);
    belt->UseAbility(0);
    EXPECT_EQ(belt->GetAbilityCount(0), 1);
    belt->SelectPrevious();
    EXPECT_EQ(belt->GetSelected(), 1);
}

TEST_F(Belt, TheDemoPutsTheSelectedGhostOnTheCursor) {
    // Each ability's ghost, or for a dig the cells it would cut highlighted.
    const struct {
        int32_t index;
        std::function<bool(const CAbility*)> isKind;  // null for a dig
        uint32_t highlights;                          // a dig's
    } rows[] = {
        {0, [](const CAbility* a) { return dynamic_cast<const CFence*>(a) != nullptr; }, 0},
        {1, [](const CAbility* a) { return dynamic_cast<const CTNT*>(a) != nullptr; }, 0},
        {2, [](const CAbility* a) { return dynamic_cast<const CHayStack*>(a) != nullptr; }, 0},
        {3, nullptr, 2},
        {4, nullptr, 3},
        {5, nullptr, 0},  // nothing stands ahead at body height
        {6, [](const CAbility* a) { return dynamic_cast<const CStep*>(a) != nullptr; }, 0},
        {7, [](const CAbility* a) { return dynamic_cast<const CSheepLauncher*>(a) != nullptr; }, 0},
        {8, [](const CAbility* a) { return dynamic_cast<const CGate*>(a) != nullptr; }, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        CAbilityToolBelt* belt = Load("fence=1 tnt=1 haystack=1 dig_vertical=1 dig_diagonal=1 dig_horizontal=1 "
                                      "steps=1 launcher=1 gate=1");
        Level()->GetCursor()->ClearHighlights();
        Stand(4, 2, true);
        belt->SetSelected(row.index);
        belt->ShowSelectedAbilityDemo();
        const CAbility* ghost = Level()->GetCursor()->GetDemoAbility();
        if (row.isKind) {
            ASSERT_NE(ghost, nullptr);
            EXPECT_TRUE(row.isKind(ghost));
            EXPECT_TRUE(ghost->IsPreview());
        } else {
            EXPECT_EQ(ghost, nullptr);
            EXPECT_EQ(Level()->GetCursor()->GetNumHighlights(), row.highlights);
        }
    }
}

}  // namespace
