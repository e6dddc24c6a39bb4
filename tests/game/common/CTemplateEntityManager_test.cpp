#include "game/common/CTemplateEntityManager.h"

#include "game/abilities/CFence.h"
#include "game/abilities/CGate.h"
#include "game/tiles/CWater.h"
#include "tests/game/abilities/AbilityTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Entity;
typedef CTemplateEntityManager<Entity> Manager;

// Records every operation a walk calls, in one shared log.
struct Entity {
    Entity(uint32_t id, std::vector<std::string>* log, Manager* manager = nullptr)
        : id(id), log(log), manager(manager) {}

    uint32_t id;
    std::vector<std::string>* log;
    Manager* manager;            // set: the entity leaves the manager on its first update
    std::function<void()> then;  // set: runs after each update

    uint32_t GetEntityId() const { return id; }
    void Note(const char* what) { log->push_back(std::string(what) + " " + std::to_string(id)); }
    void Render() { Note("render"); }
    void UpdateState(float) { Note("state"); }
    void UpdateAnimations(float) { Note("animations"); }
    void Update(float) {
        Note("update");
        if (manager != nullptr) {
            manager->RemoveEntity(this);
        }
        if (then) {
            then();
        }
    }
};

// Ids come from program-wide counters, so keys 900 and 905 may be a level's first two entities:
// a walk visits those two and stores nothing for the keys below and between them.
TEST(EntityManager, WalksVisitTheStoredEntitiesInKeyOrderAndStoreNothing) {
    std::vector<std::string> log;
    Entity late{905, &log};
    Entity early{900, &log};
    Manager manager;
    ASSERT_TRUE(manager.Initialise());
    ASSERT_TRUE(manager.Add(&late));
    ASSERT_TRUE(manager.Add(&early));
    EXPECT_EQ(manager.GetNumEntries(), 2u);

    manager.Update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"update 900", "update 905"}));
    EXPECT_EQ(manager.GetNumEntries(), 2u);
    EXPECT_EQ(manager.Find(901), nullptr);

    log.clear();
    manager.Render();
    manager.UpdateStates(0.0f);
    manager.UpdateAnimations(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"render 900", "render 905", "state 900", "state 905", "animations 900",
                                             "animations 905"}));
    EXPECT_EQ(manager.GetNumEntries(), 2u);
}

TEST(EntityManager, AddFailsOnlyForAKeyThatHoldsAnEntity) {
    std::vector<std::string> log;
    Entity first{3, &log};
    Entity again{3, &log};
    Entity passed{1, &log};
    Entity next{4, &log};
    Manager manager;
    ASSERT_TRUE(manager.Add(&first));
    EXPECT_FALSE(manager.Add(&again));
    manager.Update(0.0f);
    EXPECT_TRUE(manager.Add(&passed));  // a key a walk has passed is free
    EXPECT_TRUE(manager.Add(&next));
    EXPECT_FALSE(manager.Remove(2));    // nothing was stored for it
    EXPECT_TRUE(manager.RemoveEntity(&first));
    EXPECT_FALSE(manager.RemoveEntity(&first));
    EXPECT_TRUE(manager.Add(&again));
    EXPECT_EQ(manager.Find(1), &passed);
    EXPECT_EQ(manager.Find(3), &again);
    EXPECT_EQ(manager.GetNumEntries(), 3u);
}

TEST(EntityManager, AnEntityLeavingDuringAWalkDoesNotHideTheOnesAfterIt) {
    std::vector<std::string> log;
    Manager manager;
    Entity leaving{2, &log, &manager};
    Entity staying{5, &log};
    ASSERT_TRUE(manager.Add(&leaving));
    ASSERT_TRUE(manager.Add(&staying));
    manager.Update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"update 2", "update 5"}));
    EXPECT_EQ(manager.Find(2), nullptr);
}

// What an update does to the manager: an entity added above the walked key is reached in the same
// walk, one added below it (a key the walk has passed) waits for the next walk, and one removed
// ahead of the walk is not reached.
TEST(EntityManager, AWalkReachesWhatIsStoredAboveItsKeyAfterEachCall) {
    std::vector<std::string> log;
    Manager manager;
    Entity below{1, &log};
    Entity above{7, &log};
    Entity removed{6, &log};
    Entity adding{3, &log};
    Entity last{5, &log};
    adding.then = [&] {
        EXPECT_TRUE(manager.Add(&below));
        EXPECT_TRUE(manager.Add(&above));
        EXPECT_TRUE(manager.RemoveEntity(&removed));
    };
    ASSERT_TRUE(manager.Add(&adding));
    ASSERT_TRUE(manager.Add(&last));
    ASSERT_TRUE(manager.Add(&removed));
    manager.Update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"update 3", "update 5", "update 7"}));

    log.clear();
    adding.then = nullptr;
    manager.Render();
    EXPECT_EQ(log, (std::vector<std::string>{"render 1", "render 3", "render 5", "render 7"}));
    EXPECT_EQ(manager.GetNumEntries(), 4u);
}

TEST(EntityManager, TheLargestKeyEndsTheWalk) {
    std::vector<std::string> log;
    Entity last{0xFFFFFFFFu, &log};
    Entity first{0, &log};
    Manager manager;
    ASSERT_TRUE(manager.Add(&last));
    ASSERT_TRUE(manager.Add(&first));
    manager.Update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"update 0", "update 4294967295"}));
    EXPECT_EQ(manager.GetNumEntries(), 2u);
}

TEST(EntityManager, AnEmptyManagerWalksNothing) {
    Manager manager;
    manager.Update(0.0f);
    manager.Render();
    EXPECT_EQ(manager.GetNumEntries(), 0u);
    EXPECT_FALSE(manager.Remove(0));
}

}  // namespace

namespace {

// Whole levels: the ids the managers are keyed by come from program-wide counters that every load
// advances, so a manager that stored anything for the keys below its entities would grow with
// every level loaded before.
class LevelEntities : public AbilityTest {
protected:
    size_t CountWater() const {
        size_t waters = 0;
        const CGridManager* grid = Level()->GetGrid();
        for (int32_t y = 0; y < grid->GetHeight(); ++y) {
            for (int32_t x = 0; x < grid->GetWidth(); ++x) {
                waters += grid->GetGridArea(x, y)->GetWater() != nullptr ? 1 : 0;
            }
        }
        return waters;
    }
};

TEST_F(LevelEntities, TwoHundredLoadsLeaveTheManagersHoldingOnlyTheLiveEntities) {
    const char kPond[] =
        "..........\n"
        "..........\n"
        "S.........\n"
        "#######WW#\n"
        "##########";
    for (int cycle = 0; cycle < 200; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        ASSERT_TRUE(LoadMap(kPond));
        Stand(4, 3, true);
        CAbility* fence = CFence::Build();
        Stand(2, 3, true);
        CAbility* gate = CGate::Build();
        ASSERT_NE(fence, nullptr);
        ASSERT_NE(gate, nullptr);
        Frames(0.25f);
        CTemplateEntityManager<CWater>* waters = Level()->GetWaterManager();
        CTemplateEntityManager<CAbility>* abilities = Level()->GetAbilityManager();
        ASSERT_EQ(CountWater(), 2u);
        ASSERT_EQ(waters->GetNumEntries(), 2u);
        ASSERT_EQ(abilities->GetNumEntries(), 2u);
        ASSERT_EQ(abilities->Find(fence->GetEntityId()), fence);
        ASSERT_EQ(abilities->Find(gate->GetEntityId()), gate);
        Level()->Release();
    }
}

}  // namespace
