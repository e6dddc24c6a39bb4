#include "game/common/CTemplateEntityManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Entity;
typedef CTemplateEntityManager<Entity> Manager;

// Records every operation a walk calls, in one shared log.
struct Entity {
    uint32_t id;
    std::vector<std::string>* log;
    Manager* manager = nullptr;  // set: the entity leaves the manager on its first update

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
    }
};

TEST(EntityManager, WalksVisitInKeyOrderAndFillTheGapsWithEmptyEntries) {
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
    EXPECT_EQ(manager.GetNumEntries(), 906u);  // keys 0-905, 904 of them empty
    EXPECT_EQ(manager.Find(901), nullptr);

    log.clear();
    manager.Render();
    manager.UpdateStates(0.0f);
    manager.UpdateAnimations(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"render 900", "render 905", "state 900", "state 905", "animations 900",
                                             "animations 905"}));
    EXPECT_EQ(manager.GetNumEntries(), 906u);
}

TEST(EntityManager, AddFailsForATakenKeyAlsoAnEmptyOne) {
    std::vector<std::string> log;
    Entity first{3, &log};
    Entity again{3, &log};
    Entity passed{1, &log};
    Entity next{4, &log};
    Manager manager;
    ASSERT_TRUE(manager.Add(&first));
    EXPECT_FALSE(manager.Add(&again));
    manager.Update(0.0f);
    EXPECT_FALSE(manager.Add(&passed));  // the walk left an empty entry at 1
    EXPECT_TRUE(manager.Add(&next));
    EXPECT_TRUE(manager.Remove(1));      // empty entries are erased too
    EXPECT_TRUE(manager.Add(&passed));
    EXPECT_TRUE(manager.RemoveEntity(&first));
    EXPECT_FALSE(manager.RemoveEntity(&first));
    EXPECT_EQ(manager.Find(1), &passed);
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

TEST(EntityManager, AnEmptyManagerWalksNothing) {
    Manager manager;
    manager.Update(0.0f);
    manager.Render();
    EXPECT_EQ(manager.GetNumEntries(), 0u);
    EXPECT_FALSE(manager.Remove(0));
}

}  // namespace
