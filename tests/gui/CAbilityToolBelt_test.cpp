/*
 * Drives the HUD tool belt of a loaded level through its selection rules, counts, icon looks,
 * easing and cursor demos. Each case loads a scenario over the same field with chosen ability
 * counts. It then clears the recorded sound events and takes the belt from the level's HUD, so the
 * scroll and select sounds counted afterwards come only from the belt calls. The nine indices 0 to
 * 8 run fence, TNT, haystack, vertical, diagonal and horizontal dig, steps, launcher and gate, and
 * kNone means nothing is selected.
 */
#include "gui/CAbilityToolBelt.h"

#include "game/abilities/CAbility.h"
#include "game/abilities/CFence.h"
#include "game/abilities/CGate.h"
#include "game/abilities/CHayStack.h"
#include "game/abilities/CSheepLauncher.h"
#include "game/abilities/CStep.h"
#include "game/abilities/CTNT.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUISprite.h"
#include "gui/CHUD.h"
#include "gui/CHUDAbilityIcon.h"
#include "present/CCursor.h"
#include "tests/game/abilities/AbilityTestSupport.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>
#include <plat/Test.h>

#include <functional>
#include <string>

namespace {

// Open ground over two rows of full terrain, with the farmer's start on the second row.
const char kField[] = "..........\nS.........\n##########\n##########";
// One of every ability, for the cursor demo test.
const char kEveryAbility[] =
    "fence=1 tnt=1 haystack=1 dig_vertical=1 dig_diagonal=1 dig_horizontal=1 steps=1 launcher=1 gate=1";

class Belt : public AbilityTest {
protected:
    // Recording is on for every case so that Plays can count the belt's sounds.
    void SetUp() override {
        AbilityTest::SetUp();
        plat::RecordSoundEvents(true);
    }
    void TearDown() override {
        plat::ResetSoundLayer();
        AbilityTest::TearDown();
    }
    // Each call loads a new level and returns its belt, so several loads in one test each get a
    // fresh belt. The sounds played while loading are discarded.
    CAbilityToolBelt* Load(const std::string& abilities) {
        EXPECT_TRUE(LoadScenario("time: 5:00\nabilities: " + abilities + "\nmap:\n" + kField));
        plat::ClearSoundEvents();
        return Level()->GetHUD()->GetToolBelt();
    }
    static long Plays(const char* sound) { return testsupport::CountSoundPlays(sound); }
};

// The first selection searches forward from index 5, the one after the diagonal dig, and wraps
// round. A gate at 8 is found before a fence at 0, and a lone fence gives 0. A horizontal dig at 5
// is found at once, a lone diagonal dig is reached last, and with every count 0 the result is
// kNone.
TEST_F(Belt, StartsOnTheFirstAbilityAfterTheDiagonalDigThatHasAny) {
    EXPECT_EQ(Load("fence=1 gate=2")->GetSelected(), 8);
    EXPECT_EQ(Load("fence=1")->GetSelected(), 0);
    EXPECT_EQ(Load("dig_horizontal=unlimited")->GetSelected(), 5);
    EXPECT_EQ(Load("dig_diagonal=1")->GetSelected(), 4) << "all the way round to itself";
    EXPECT_EQ(Load("fence=0")->GetSelected(), CAbilityToolBelt::kNone);
}

// Each index passed costs one scroll sound, empty ones included. Forward from fence 0 to gate 8
// crosses eight indices for eight scrolls, while 8 forward to 0 is one. A lone ability goes all
// the way round to itself for nine, and kNone neither moves nor plays.
TEST_F(Belt, SelectionWrapsAndSkipsTheEmptyOnesWithAScrollSoundAStep) {
    const struct {
        const char* abilities;
        int32_t from;
        bool next;
        int32_t to;
        long scrolls;
    } rows[] = {
        {"fence=1 gate=1", 8, true, 0, 1},
        {"fence=1 gate=1", 0, false, 8, 1},
        {"fence=1 haystack=1 gate=1", 0, true, 2, 2},
        {"fence=1 haystack=1 gate=1", 2, false, 0, 2},
        {"fence=1 gate=1", 0, true, 8, 8},
        {"dig_diagonal=1", 4, true, 4, 9},
        {"dig_diagonal=1", 4, false, 4, 9},
        {"fence=0", CAbilityToolBelt::kNone, true, CAbilityToolBelt::kNone, 0},
        {"fence=0", CAbilityToolBelt::kNone, false, CAbilityToolBelt::kNone, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.abilities) + " from " + std::to_string(row.from) + (row.next ? " next" : " back"));
        CAbilityToolBelt* belt = Load(row.abilities);
        belt->SetSelected(row.from);
        plat::ClearSoundEvents();
        row.next ? belt->SelectNext() : belt->SelectPrevious();
        EXPECT_EQ(belt->GetSelected(), row.to);
        EXPECT_EQ(Plays("sound_hud_scroll"), row.scrolls);
    }
}

// Using the last fence sets its count and text to 0, and swaps its sprite to the empty texture at
// half alpha. The selection then moves forward to the next ability with a count, here 0 to 2, at
// one scroll per index.
TEST_F(Belt, TheLastOneUsedEmptiesItsIconAndMovesTheSelectionPastEveryEmptyAbility) {
    CAbilityToolBelt* belt = Load("fence=1 haystack=1 gate=1");
    belt->SetSelected(0);
    CHUDAbilityIcon* fence = belt->GetIcon(0);
    EXPECT_EQ(fence->GetSprite()->GetTextureName(), "hud-fence");
    EXPECT_EQ(fence->GetText()->GetText(), "1");
    belt->UseAbility(0);
    EXPECT_EQ(belt->GetAbilityCount(0), 0);
    EXPECT_EQ(fence->GetText()->GetText(), "0");
    EXPECT_TRUE(fence->IsEmpty());
    EXPECT_EQ(fence->GetSprite()->GetTextureName(), "empty-hud-fence");
    EXPECT_EQ(fence->GetSprite()->GetSpriteAlpha(), 0.5f);
    EXPECT_EQ(belt->GetSelected(), 2) << "past TNT";
    EXPECT_EQ(Plays("sound_hud_scroll"), 2) << "one scroll sound a step";

    // None left stays none: the count does not wrap round to unlimited.
    belt->UseAbility(0);
    EXPECT_EQ(belt->GetAbilityCount(0), 0);
    EXPECT_FALSE(belt->IsUnlimited(0));
    EXPECT_EQ(fence->GetText()->GetText(), "0");
    EXPECT_EQ(belt->GetSelected(), 2);

    // Each emptied ability pushes the selection on, haystack to gate and then gate to nothing, and
    // SelectPrevious cannot leave kNone.
    belt->UseAbility(2);
    EXPECT_EQ(belt->GetSelected(), 8);
    belt->UseAbility(8);
    EXPECT_EQ(belt->GetSelected(), CAbilityToolBelt::kNone);
    belt->SelectPrevious();
    EXPECT_EQ(belt->GetSelected(), CAbilityToolBelt::kNone);
    plat::ClearSoundEvents();
    belt->ActivateSelected();
    EXPECT_EQ(Plays("sound_hud_select"), 0) << "nothing at all once every count is 0";
}

// An unlimited count stays at 255 and shows a tilde. Three hundred uses change neither the count
// nor the selection, and play no scroll sound, while the limited fence counts down from 2 to 1.
// The belt starts on fence 0, and SelectPrevious wraps backwards past the empty indices to TNT at
// 1.
TEST_F(Belt, UnlimitedShowsATildeAndNeverChanges) {
    CAbilityToolBelt* belt = Load("tnt=unlimited fence=2");
    EXPECT_TRUE(belt->IsUnlimited(1));
    EXPECT_EQ(belt->GetIcon(1)->GetText()->GetText(), "~");
    EXPECT_EQ(belt->GetIcon(0)->GetText()->GetText(), "2");
    for (int i = 0; i < 300; ++i) belt->UseAbility(1);
    EXPECT_EQ(belt->GetAbilityCount(1), 255);
    EXPECT_EQ(belt->GetIcon(1)->GetText()->GetText(), "~");
    EXPECT_EQ(Plays("sound_hud_scroll"), 0);
    belt->UseAbility(0);
    EXPECT_EQ(belt->GetAbilityCount(0), 1);
    EXPECT_EQ(belt->GetIcon(0)->GetText()->GetText(), "1");
    belt->SelectPrevious();
    EXPECT_EQ(belt->GetSelected(), 1);
}

// With every count 0, each icon uses the empty- form of its texture name at half scale and half
// alpha, with text 0. This holds even after four frames of easing.
TEST_F(Belt, EveryCountZeroShowsNineEmptyIconsAtHalfSize) {
    CAbilityToolBelt* belt = Load("fence=0");
    EXPECT_EQ(belt->GetSelected(), CAbilityToolBelt::kNone);
    const char* const names[] = {"hud-fence", "hud-tnt",   "hud-haystack",      "hud-digvertical", "hud-digdiagonal",
                                 "hud-dighorizontal", "hud-steps", "hud-sheeplauncher", "hud-gate"};
    for (int i = 0; i < 4; ++i) belt->Update(1.0f / 64.0f);
    for (uint32_t i = 0; i < CAbilityToolBelt::kNumAbilities; ++i) {
        SCOPED_TRACE(i);
        const CHUDAbilityIcon* icon = belt->GetIcon(i);
        EXPECT_TRUE(icon->IsEmpty());
        EXPECT_EQ(icon->GetSprite()->GetTextureName(), std::string("empty-") + names[i]);
        EXPECT_EQ(icon->GetSprite()->GetScaleX(), 0.5f);
        EXPECT_EQ(icon->GetSprite()->GetSpriteAlpha(), 0.5f);
        EXPECT_EQ(icon->GetText()->GetText(), "0");
    }
    belt->ActivateSelected();
    EXPECT_EQ(Plays("sound_hud_select"), 0);
}

// A frame time of 0.5 s would take k = 2.5 past the target: scale 1.75 and a negative blue. It is
// capped at 1 and lands on the target; a short frame eases a fraction of the way.
TEST_F(Belt, EasingTowardsTheSelectionIsCappedAtTheTarget) {
    // With the gate at 8 selected, its target scale is 1, and the icons taper to 0.75 and 0.575
    // one and two places away, and 0.5 at 5 and 0. The short frame gives k = 5 x 1/64 = 5/64, so
    // the scale moves that fraction of the way from 0.5 to 1 and the blue that fraction of the way
    // from 1 to the gold blue.
    const struct {
        float dt;
        float scale;
        float blue;
    } rows[] = {
        {0.5f, 1.0f, kGUIGoldBlue},
        {1.0f / 64.0f, 0.5f * (1.0f - 5.0f / 64.0f) + 5.0f / 64.0f, (1.0f - 5.0f / 64.0f) + 5.0f / 64.0f * kGUIGoldBlue},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dt);
        CAbilityToolBelt* belt = Load("fence=1 gate=2");
        ASSERT_EQ(belt->GetSelected(), 8);
        belt->Update(row.dt);
        const CGUISprite* gate = belt->GetIcon(8)->GetSprite();
        EXPECT_FLOAT_EQ(gate->GetScaleX(), row.scale);
        EXPECT_FLOAT_EQ(gate->GetSpriteBlue(), row.blue);
        EXPECT_GE(gate->GetSpriteBlue(), 0.0f);
        EXPECT_EQ(belt->GetIcon(8)->GetTargetScale(), 1.0f);
        EXPECT_EQ(belt->GetIcon(7)->GetTargetScale(), 0.75f);
        EXPECT_EQ(belt->GetIcon(6)->GetTargetScale(), 0.575f);
        EXPECT_EQ(belt->GetIcon(5)->GetTargetScale(), 0.5f);
        EXPECT_EQ(belt->GetIcon(0)->GetTargetScale(), 0.5f);
    }
}

// The only ability is the diagonal dig, where the belt starts: the selection comes back to where
// the icons were last tinted, so none turns gold or grows until it changes.
TEST_F(Belt, ASelectionBackOnTheDiagonalDigStaysUntinted) {
    CAbilityToolBelt* belt = Load("dig_diagonal=3");
    ASSERT_EQ(belt->GetSelected(), 4);
    // 128 frames of 1/64 s make two seconds, long past any easing, yet every icon is expected at
    // scale 0.5 with red and blue of 1.
    for (int i = 0; i < 128; ++i) belt->Update(1.0f / 64.0f);
    for (uint32_t i = 0; i < CAbilityToolBelt::kNumAbilities; ++i) {
        SCOPED_TRACE(i);
        const CGUISprite* sprite = belt->GetIcon(i)->GetSprite();
        EXPECT_EQ(sprite->GetScaleX(), 0.5f);
        EXPECT_EQ(sprite->GetSpriteRed(), 1.0f);
        EXPECT_EQ(sprite->GetSpriteBlue(), 1.0f);
    }
}

// For each index, the demo either puts a preview ghost of that ability's class on the cursor, or,
// for the three digs, leaves no ghost and highlights cells. The vertical dig highlights two cells
// and the diagonal three, with the farmer placed by Stand(4, 2, true).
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
        CAbilityToolBelt* belt = Load(kEveryAbility);
        // Highlights from the previous row are cleared so the count covers only this demo.
        Level()->GetCursor()->ClearHighlights();
        Stand(4, 2, true);
        belt->SetSelected(row.index);
        belt->ShowSelectedAbilityDemo();
        const CAbility* ghost = Level()->GetCursor()->GetDemoAbility();
        // A null isKind marks a dig row, which is checked by its highlight count instead of a
        // ghost.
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
