// What every ability shares: the placement refusals, ghosts on the cursor, a model that can't be
// had, the build that counts level time, and a thrown one falling out of the grid.
#include "game/abilities/CAbility.h"

#include "app/CWoolrun.h"
#include "game/abilities/CDigManager.h"
#include "game/abilities/CFence.h"
#include "game/abilities/CGate.h"
#include "game/abilities/CHayStack.h"
#include "game/abilities/CSheepLauncher.h"
#include "game/abilities/CStep.h"
#include "game/abilities/CTNT.h"
#include "game/grid/CGridPoint.h"
#include "game/tiles/CMine.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CHUD.h"
#include "present/CCursor.h"
#include "present/CModelReference.h"
#include "present/CSoundReference.h"
#include "tests/support/EventRecord.h"
#include "tests/support/ModelTree.h"
#include "tests/game/abilities/AbilityTestSupport.h"
#include "tests/support/AllocationCount.h"

#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Ground in rows 3 and 4; Redovu Rev stands in row 3.
const char kField[] =
    "..........\n"
    "..........\n"
    "S.........\n"
    "##########\n"
    "##########";

// The int argument picks the mode as these tests use it: 0 places a real ability at Redovu Rev's
// cell and facing, and 1 puts a ghost on the cursor. A null return means the placement was
// refused.
typedef std::function<CAbility*(int32_t)> Placer;

// One ability kind: its name in the table rows, how to place it, and the alpha its ghost's last
// model slot must show (128 for most kinds, 255 for the gate and TNT).
struct Kind {
    const char* name;
    Placer place;
    uint8_t ghostAlpha;
};

// Only the six kinds that place through a static Place call are listed; digging has no Place and
// is tested on its own.
const Kind kKinds[] = {
    {"fence", [](int32_t p) -> CAbility* { return CFence::Place(p); }, 128},
    {"gate", [](int32_t p) -> CAbility* { return CGate::Place(p); }, 255},
    {"haystack", [](int32_t p) -> CAbility* { return CHayStack::Place(p); }, 128},
    {"sheeplauncher", [](int32_t p) -> CAbility* { return CSheepLauncher::Place(p); }, 128},
    {"steps", [](int32_t p) -> CAbility* { return CStep::Place(p); }, 128},
    {"tnt", [](int32_t p) -> CAbility* { return CTNT::Place(p); }, 255},
};

// A linear search by name. On an unknown name it records a non-fatal failure and returns the fence
// entry, so the caller still gets a valid reference and the loop carries on.
const Kind& KindNamed(const std::string& name) {
    for (const Kind& kind : kKinds) {
        if (name == kind.name) {
            return kind;
        }
    }
    ADD_FAILURE() << "no ability " << name;
    return kKinds[0];
}

class Abilities : public AbilityTest {
protected:
    // How many abilities the level's ability manager holds; a refused placement must leave this
    // number unchanged.
    size_t Registered() const { return Level()->GetAbilityManager()->GetNumEntries(); }
};

// Each row loads its map afresh, stands Redovu Rev, sets up what is already there, and lets it
// settle. It then records the grid's shapes and the registered count, and expects place(0) to
// return null with both left as they were.
TEST_F(Abilities, RefusedPlacementsChangeNothing) {
    struct Row {
        const char* why;
        const char* kind;
        std::string map;
        std::string extra;
        int32_t column, row;
        bool left;
        std::function<void(Abilities&)> before;  // what stands there already
        float settle;                            // seconds run after it
    };
    const auto nothing = [](Abilities&) {};
    // Builds a fence at Redovu Rev's own point first, so the row's placement asks for a point that
    // is already taken.
    const auto fenceAhead = [](Abilities&) { ASSERT_NE(CFence::Place(0), nullptr); };
    // Throws a hay stack first; rows that settle for 4 s let it land in (3, 3), and rows with no
    // settle time leave it still falling.
    const auto hayAhead = [](Abilities&) { ASSERT_NE(CHayStack::Place(0), nullptr); };
    // Puts an initialised mine straight into area (3, 3), the landing cell the table rows use for
    // Redovu Rev at (4, 3) facing left.
    const auto mineOnLanding = [](Abilities&) {
        CMine* mine = new CMine();
        ASSERT_TRUE(mine->Initialise());
        CLevel::GetCurrent()->GetGrid()->GetGridArea(3, 3)->SetObject(mine);
    };
    // The '=' in column 3 of row 3 is the tile that the extra line turns into a platform, moving
    // from column 3 to column 6.
    const std::string platform = "..........\n..........\nS.........\n###=######\n##########";
    // Ground lies only in the top-left corner and the bottom row, which gives the top-row and
    // empty-column cases.
    const std::string top = "S...##....\n####......\n..........\n..........\n##########";
    // The ramp right of the goal holds the goal's marker.
    const std::string goal = "..........\n..........\nS.G7#.....\n##########\n##########";
    const Row rows[] = {
        {"fence: no terrain under him", "fence", kField, "", 4, 2, true, nothing, 0.0f},
        {"gate: no terrain under him", "gate", kField, "", 4, 2, true, nothing, 0.0f},
        {"tnt: no terrain under him", "tnt", kField, "", 4, 2, true, nothing, 0.0f},
        {"steps: no terrain under him", "steps", kField, "", 4, 2, true, nothing, 0.0f},
        {"fence: the point taken", "fence", kField, "", 4, 3, true, fenceAhead, 0.0f},
        {"gate: the point taken", "gate", kField, "", 4, 3, true, fenceAhead, 0.0f},
        {"tnt: the point taken", "tnt", kField, "", 4, 3, true, fenceAhead, 0.0f},
        {"fence: a moving platform", "fence", platform, "platform: col=3 row=3 end_col=6 end_row=3", 3, 3, true,
         nothing, 0.0f},
        {"tnt: a moving platform", "tnt", platform, "platform: col=3 row=3 end_col=6 end_row=3", 3, 3, true,
         nothing, 0.0f},
        {"launcher: a hay stack in the landing cell", "sheeplauncher", kField, "", 4, 3, true, hayAhead, 4.0f},
        {"haystack: a hay stack still falling there", "haystack", kField, "", 4, 3, true, hayAhead, 0.0f},
        {"launcher: a mine in the landing cell", "sheeplauncher", kField, "", 4, 3, true, mineOnLanding, 0.0f},
        {"haystack: the goal's marker in the landing cell", "haystack", goal, "", 4, 2, true, nothing, 0.0f},
        {"steps: the far step outside the grid", "steps", kField, "", 1, 3, true, nothing, 0.0f},
        {"steps: facing right at the other edge", "steps", kField, "", 8, 3, false, nothing, 0.0f},
        {"haystack: the top row", "haystack", top, "", 1, 0, false, nothing, 0.0f},
        {"haystack: the edge column", "haystack", kField, "", 0, 3, true, nothing, 0.0f},
        {"launcher: no terrain down the column", "sheeplauncher", top, "", 3, 0, false, nothing, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Every row reloads its map, so nothing left by one row can affect the next.
        ASSERT_TRUE(LoadMap(row.map, row.extra));
        Stand(row.column, row.row, row.left);
        row.before(*this);
        Frames(row.settle);
        // Only rows that settled check that the hay stack has landed, so the refusal is known to
        // come from a stack lying in the cell and not from one still in flight.
        if (row.settle > 0.0f) {
            ASSERT_NE(Cell(3, 3)->GetAbility(), nullptr) << "landed";
        }
        // The shapes and the count are taken after the setup, so only the refused placement itself
        // is compared.
        const std::vector<std::string> shapes = Snapshot();
        const size_t registered = Registered();
        EXPECT_EQ(KindNamed(row.kind).place(0), nullptr);
        EXPECT_EQ(Snapshot(), shapes);
        EXPECT_EQ(Registered(), registered);
    }
}

// Covers both thrown kinds, each in two cases: the cell is dug away after the ability lands, or
// while it is still building in the air.
TEST_F(Abilities, OneThrownThatFallsOutOfTheGridIsTakenOutOfPlay) {
    // Its landing cell is the single cell of earth in the bottom row, which is dug away once it
    // lies there, or while it is still built in the air above (it falls once built).
    for (const char* kind : {"haystack", "sheeplauncher"}) {
        for (bool landed : {true, false}) {
            SCOPED_TRACE(std::string(kind) + (landed ? ", landed" : ", building"));
            // Redovu Rev stands on the ground in row 2, and the only earth under his throw is the
            // single cell (4, 4) in the bottom row.
            ASSERT_TRUE(LoadMap("..........\nS.........\n####......\n..........\n....#....."));
            Stand(3, 2, false);
            CAbility* thrown = KindNamed(kind).place(0);
            ASSERT_NE(thrown, nullptr);
            // 4 s lets the throw land; 0.1 s stops it mid-build, before it has fallen.
            Frames(landed ? 4.0f : 0.1f);
            // The landing cell holds the thrown ability only in the landed case.
            ASSERT_EQ(dynamic_cast<CAbility*>(Cell(4, 4)->GetAbility()) == thrown, landed);
            // The id is read before the dig because the ability may be freed afterwards; only the
            // id is used from here on.
            const uint32_t entity = thrown->GetEntityId();
            DigCell(Cell(4, 4), 12);
            // The building case needs the longer run so that the ability can finish, fall and drop
            // out of the grid.
            Frames(landed ? 1.0f : 4.0f);
            EXPECT_EQ(Cell(4, 4)->GetAbility(), nullptr);
            // Exactly one entry is queued for removal, and the manager no longer finds the
            // ability.
            EXPECT_EQ(Level()->GetNumQueuedForRemoval(), 1u);
            EXPECT_EQ(Level()->GetAbilityManager()->Find(entity), nullptr);
            // Another second must keep the removal count at one, which shows the ability was not
            // queued a second time.
            Frames(1.0f);
            EXPECT_EQ(Level()->GetNumQueuedForRemoval(), 1u) << "freed once";
        }
    }
}

// For each kind, a ghost must become the cursor's demo ability, stay out of the ability manager,
// show a single model and never build or take a cell.
TEST_F(Abilities, GhostsGoToTheCursorAndNeverBuild) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        ASSERT_TRUE(LoadMap(kField));
        Stand(4, 3, true);
        const std::vector<std::string> shapes = Snapshot();
        CAbility* ghost = kind.place(1);
        ASSERT_NE(ghost, nullptr);
        EXPECT_EQ(Level()->GetCursor()->GetDemoAbility(), ghost);
        EXPECT_TRUE(ghost->IsPreview());
        EXPECT_EQ(Level()->GetAbilityManager()->Find(ghost->GetEntityId()), nullptr);
        // Counts the model slots that are in the world; exactly one, the ghost model, must be.
        uint32_t shown = 0;
        for (uint32_t slot = 0; slot < ghost->GetModelCount(); ++slot) {
            shown += ghost->GetModelReference(static_cast<int32_t>(slot))->IsInWorld() ? 1 : 0;
        }
        EXPECT_EQ(shown, 1u) << "only the ghost model";
        // The ghost model is the last slot, and its alpha must match the kind's entry in the
        // table.
        EXPECT_EQ(ghost->GetModelReference(static_cast<int32_t>(ghost->GetModelCount()) - 1)->GetAlpha(),
                  kind.ghostAlpha);
        // Six seconds is longer than the three-second build the fence and gate tests measure, so a
        // ghost that built would show it here.
        Frames(6.0f);
        EXPECT_FALSE(ghost->IsBuilt());
        EXPECT_EQ(Snapshot(), shapes) << "a ghost takes no cell";
        EXPECT_EQ(Cell(5, 2)->GetAbility(), nullptr);
        // A TNT ghost gets no state machine and no fuse, and a gate ghost gets no leaf A.
        if (CTNT* tnt = dynamic_cast<CTNT*>(ghost)) {
            EXPECT_EQ(tnt->GetStateMachine(), nullptr);
            EXPECT_EQ(tnt->GetFuse(), nullptr);
        }
        if (CGate* gate = dynamic_cast<CGate*>(ghost)) {
            EXPECT_EQ(gate->GetLeafA(), nullptr);
        }
        // A second ghost replaces the first, which the cursor deletes.
        CAbility* next = kind.place(1);
        EXPECT_EQ(Level()->GetCursor()->GetDemoAbility(), next);
    }
}

TEST_F(Abilities, AMissingModelFreesWhatWasMadeAndPlacesNothing) {
    // Facing right: the near step is shape 8 (built model 2), the far one 10 (model 3); a ghost
    // is a near step alone.
    const struct {
        // Whether the ghost also fails. It does not for the steps' model 3, because a ghost is
        // only a near step (see above).
        const char* kind;
        const char* model;
        bool ghostToo;
    } rows[] = {
        {"fence", "abilities/fence/002.rws", true},
        {"gate", "abilities/gate/003.rws", true},
        {"haystack", "abilities/haystack/004.rws", true},
        {"sheeplauncher", "abilities/sheeplauncher/004.rws", true},
        {"steps", "abilities/steps/002.rws", true},
        {"steps", "abilities/steps/003.rws", false},
        {"tnt", "abilities/tnt/001.rws", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        // A fresh application (models stay cached for its life) over the whole tree less the
        // one file, removed before the level preloads the ability models.
        CWoolrun::DestroyInstance();
        m_pApplication = CWoolrun::GetInstance();
        ASSERT_TRUE(m_pApplication->Initialise(nullptr, 1024, 768));
        testsupport::InstallModelTree(m_directory / "data");
        testsupport::RemoveThemedModelFile(m_directory / "data", row.model);
        ASSERT_TRUE(LoadMap(kField));
        Stand(4, 3, false);
        const std::vector<std::string> shapes = Snapshot();
        const size_t registered = Registered();
        const Kind& kind = KindNamed(row.kind);
        // The real placement must fail and must leave the grid and the registered count untouched.
        EXPECT_EQ(kind.place(0), nullptr);
        EXPECT_EQ(Snapshot(), shapes);
        EXPECT_EQ(Registered(), registered);
        // The ghost fails exactly when the row says so, and the cursor's demo ability is empty in
        // the same cases.
        EXPECT_EQ(kind.place(1) == nullptr, row.ghostToo);
        EXPECT_EQ(Level()->GetCursor()->GetDemoAbility() == nullptr, row.ghostToo);
        // With Redovu Rev at (4, 3) facing right, nothing may be left on point (5, 3, 0).
        EXPECT_EQ(Level()->GetGrid()->GetGridPoint(5, 3, 0)->GetEdgeObject(), nullptr);
        // The event record is cleared between rows so that one row's events do not carry into the
        // next.
        testsupport::ResetEventRecord();
    }
}

// With the level's time scale at 0.125, each UpdateBuild call advances the build by 0.125 s. Two
// calls give 0.25 s, at which the build scale must read 0.5, and the burning model's y scale
// follows it.
TEST_F(Abilities, TheBuildShrinkCountsLevelTime) {
    ASSERT_TRUE(LoadMap(kField));
    Stand(4, 3, true);
    CTNT* tnt = CTNT::Place(0);
    ASSERT_NE(tnt, nullptr);
    Level()->SetTimeScale(0.125f);
    tnt->UpdateBuild();
    tnt->UpdateBuild();
    EXPECT_FLOAT_EQ(tnt->GetBuildTime(), 0.25f);
    EXPECT_FLOAT_EQ(tnt->GetBuildScale(), 0.5f);
    EXPECT_FLOAT_EQ(tnt->GetModelReference(CTNT::kSlotBurning)->GetScale()->y, 0.5f);
}

// The gate starts with its build sound, index 0, playing.
TEST_F(Abilities, ASoundIndexOfMinusOneOnlyStops) {
    ASSERT_TRUE(LoadMap(kField));
    Stand(4, 3, true);
    CGate* gate = CGate::Place(0);
    ASSERT_NE(gate, nullptr);
    ASSERT_EQ(gate->GetCurrentSound(), 0);  // the build sound
    ASSERT_TRUE(gate->GetSound(0)->IsPlaying());
    // Index -1 stops the current sound and records -1 without starting another; the looped call
    // with -1 also leaves -1.
    gate->PlaySound(-1);
    EXPECT_FALSE(gate->GetSound(0)->IsPlaying());
    EXPECT_EQ(gate->GetCurrentSound(), -1);
    gate->PlaySoundLooped(-1);
    EXPECT_EQ(gate->GetCurrentSound(), -1);
}

}  // namespace

namespace {

class ToolBelt : public AbilityTest {};

// Each row gives the scenario a fence count and expects the results of the two uses and the count
// left on the belt afterwards.
TEST_F(ToolBelt, EachUseTakesOneFromItsCountAndNoneBuildsNothing) {
    // Two fences on the tool belt's track, the second on the same point or the next one; the
    // second waits until Redovu Rev has built the first.
    const struct {
        const char* count;
        bool samePoint;
        // The expected result of each of the two track entries, in order.
        std::vector<bool> placed;
        // What the belt shows afterwards; unlimited reads as 255.
        uint8_t left;
    } rows[] = {
        {"0", false, {false, false}, 0},
        {"1", false, {true, false}, 0},
        {"3", false, {true, true}, 1},
        {"3", true, {true, false}, 2},  // a refused fence costs nothing
        {"unlimited", false, {true, true}, 255},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.count) + (row.samePoint ? " same point" : ""));
        // The scenario offers only fences, with the row's count.
        ASSERT_TRUE(LoadScenario(std::string("time: 5:00\nabilities: fence=") + row.count + "\nmap:\n" + kField));
        SetToolBeltTrack({{0.5f, 0, 4, 3, true}, {1.0f, 0, row.samePoint ? 4 : 6, 3, true}});
        // Five seconds covers both uses and the first fence's build.
        Frames(5.0f);
        EXPECT_EQ(ToolBeltResults(), row.placed);
        // From 3: two fences leave 1, and a refused second one leaves 2.
        EXPECT_EQ(Level()->GetHUD()->GetToolBelt()->GetAbilityCount(0), row.left);
        // The first fence stands at point (4, 3, 0) exactly when its use succeeded.
        EXPECT_EQ(Level()->GetGrid()->GetGridPoint(4, 3, 0)->GetEdgeObject() != nullptr, row.placed[0]);
    }
}

}  // namespace

namespace {

// The level goes while abilities build, burn, fall and dig, and leaves nothing behind: a level
// released mid-way holds as many blocks afterwards as one released at once.
class Release : public AbilityTest {};

TEST_F(Release, TheLevelGoesMidWayWithNothingLeft) {
    const char kPit[] = "..........\nS.........\n..........\n#####.....\n..........\n##########";
    struct Row {
        const char* why;
        std::function<bool()> use;
        float seconds;
    };
    // Through Redovu Rev too (facing left, onto the ground), whose state is then mid-build.
    const auto farmer = [this](uint32_t index) {
        return [this, index] {
            SetToolBeltTrack({{0.0f, index, 4, 3, true}});
            return true;
        };
    };
    // Each row's time is meant to end the run partway through the phase the row names.
    const Row rows[] = {
        {"mid-build of a fence", [] { return CFence::Build() != nullptr; }, 1.0f},
        {"mid-build of a gate", [] { return CGate::Build() != nullptr; }, 1.0f},
        {"mid-fuse", [] { return CTNT::Build() != nullptr; }, 3.0f},
        {"mid-blast", [] { return CTNT::Build() != nullptr; }, 5.3f},
        {"mid-fall of a hay stack", [] { return CHayStack::Build() != nullptr; }, 3.05f},
        {"mid-fall of a launcher", [] { return CSheepLauncher::Build() != nullptr; }, 1.05f},
        {"mid-build of steps", [] { return CStep::Build() != nullptr; }, 1.0f},
        {"mid-dig", [] { return DigDiagonalDo() != 0; }, 1.0f},
        {"a ghost on the cursor", [] { return CGate::ShowPreview() != nullptr; }, 1.0f},
        {"Redovu Rev building a fence", farmer(0), 1.0f},
        {"Redovu Rev building TNT", farmer(1), 1.0f},
        {"Redovu Rev building steps", farmer(6), 1.0f},
        {"Redovu Rev digging", farmer(3), 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The live allocation counts after pass 1 (released at once, nothing used) and pass 2
        // (released mid-way).
        long live[2] = {0, 0};
        for (int pass = 0; pass < 3; ++pass) {  // the first pass makes what lives on (the states)
            ASSERT_TRUE(LoadMap(kPit));
            Stand(4, 3, false);
            // Pass 1 skips the use, so it gives the baseline; passes 0 and 2 use the ability and
            // run the row's time.
            if (pass != 1) {
                ASSERT_TRUE(row.use());
                Frames(row.seconds);
                // Only the farmer rows leave tool-belt results, and then a single success.
                EXPECT_TRUE(ToolBeltResults().empty() || ToolBeltResults() == std::vector<bool>{true});
            }
            Level()->Release();
            testsupport::ResetEventRecord();
            if (pass != 0) {
                plat::D3d9ClearCalls();  // the recording device's trace grows with every call
                live[pass - 1] = testsupport::LiveAllocations();
            }
        }
        // The baseline must be non-zero, and the mid-way release must leave exactly as many live
        // allocations as the baseline, so nothing the ability made outlives the level.
        EXPECT_GT(live[0], 0) << "counted";
        EXPECT_EQ(live[1], live[0]);
    }
}

}  // namespace
