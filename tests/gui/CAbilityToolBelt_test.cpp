#include "gui/CAbilityToolBelt.h"

#include "app/standin/StandInLog.h"
#include "game/CAbility.h"
#include "game/CFence.h"
#include "game/CGate.h"
#include "game/CHayStack.h"
#include "gui/CHUD.h"
#include "present/CCursor.h"
#include "tests/game/AbilityTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const char kField[] = "..........\nS.........\n##########\n##########";

class Belt : public AbilityTest {
protected:
    CAbilityToolBelt* Load(const std::string& abilities) {
        EXPECT_TRUE(LoadScenario("time: 5:00\nabilities: " + abilities + "\nmap:\n" + kField));
        return Level()->GetHUD()->GetToolBelt();
    }
    static long Scrolls() {
        return std::count(StandInCalls().begin(), StandInCalls().end(), "CAbilityToolBelt::PlaySound 1");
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
    CAbilityToolBelt* belt = Load("fence=1 haystack=1 gate=1 dig_vertical=1");
    Stand(4, 2, true);
    belt->SetSelected(8);
    belt->ShowSelectedAbilityDemo();
    EXPECT_NE(dynamic_cast<CGate*>(Level()->GetCursor()->GetDemoAbility()), nullptr);
    belt->SetSelected(2);
    belt->ShowSelectedAbilityDemo();
    EXPECT_NE(dynamic_cast<CHayStack*>(Level()->GetCursor()->GetDemoAbility()), nullptr);
    belt->SetSelected(3);
    belt->ShowSelectedAbilityDemo();
    EXPECT_EQ(Level()->GetCursor()->GetNumHighlights(), 2u);
}

}  // namespace
