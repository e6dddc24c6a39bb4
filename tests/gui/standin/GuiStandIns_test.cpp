#include "gui/CGUIFrameRoot.h"
#include "gui/CGUIManager.h"

#include "app/standin/StandInLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_seen;

class Screen : public CGUIFrameRoot {
public:
    explicit Screen(const char* name) : m_name(name) {}
    bool Initialise() { return true; }
    void OnShow() override { g_seen.push_back(m_name + " shown"); }
    void OnHide() override { g_seen.push_back(m_name + " hidden"); }
    void SelectNext() override { g_seen.push_back(m_name + " next"); }
    void Back() override { g_seen.push_back(m_name + " back"); }
    std::string m_name;
};

// The curtain's phase as a letter: H held, O opening, C closing, - open.
char Phase(const CGUIManager& gui) {
    return gui.IsCurtainHeld() ? 'H' : gui.IsCurtainOpening() ? 'O' : gui.IsCurtainClosing() ? 'C' : '-';
}

class Curtain : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        ASSERT_TRUE(m_gui.Initialise());
    }
    void TearDown() override { StandInReset(); }
    // The phases after each of `frames` updates of dt.
    std::string Run(int frames, float dt = 1.0f / 64.0f) {
        std::string phases;
        for (int i = 0; i < frames; ++i) {
            m_gui.Update(dt);
            phases += Phase(m_gui);
        }
        return phases;
    }
    CGUIManager m_gui;
    Screen m_a{"a"};
    Screen m_b{"b"};
};

TEST_F(Curtain, StartsHeldThenOpens) {
    m_gui.SetCurrentFrame(&m_a);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"a shown"}));
    EXPECT_EQ(m_gui.GetCurtainScale(), 12.0f);
    // 0.5 s held (32 frames, over on the 33rd), then 0.25 s opening (16 frames, its end one later).
    EXPECT_EQ(Run(50), std::string(32, 'H') + std::string(17, 'O') + "-");
    EXPECT_EQ(m_gui.GetCurtainScale(), 0.0f);
}

TEST_F(Curtain, ARequestClosesSwapsHoldsAndOpens) {
    m_gui.SetCurrentFrame(&m_a);
    Run(50);
    g_seen.clear();
    m_gui.RequestFrame(&m_b);
    m_gui.RequestFrame(&m_b);  // already pending: nothing new
    EXPECT_EQ(Run(17), std::string(16, 'C') + "H");
    EXPECT_EQ(g_seen, (std::vector<std::string>{"a hidden", "b shown"}));
    EXPECT_EQ(m_gui.GetCurrentFrame(), &m_b);
    EXPECT_EQ(m_gui.GetCurtainScale(), 12.0f);
    m_gui.RequestFrame(&m_b);  // the current one: no curtain
    EXPECT_EQ(Run(50), std::string(32, 'H') + std::string(17, 'O') + "-");
}

TEST_F(Curtain, ARequestWhileHeldWaitsForTheOpeningThenSwapsAtOnce) {
    m_gui.SetCurrentFrame(&m_a);
    Run(10);
    m_gui.RequestFrame(&m_b);
    // The request restarts the hold's timer; the opening runs, then the first closing step swaps.
    EXPECT_EQ(Run(51), std::string(32, 'H') + std::string(17, 'O') + "CH");
    EXPECT_EQ(m_gui.GetCurrentFrame(), &m_b);
}

TEST_F(Curtain, ALongFrameClosesInOneStep) {
    m_gui.SetCurrentFrame(&m_a);
    Run(50);
    m_gui.RequestFrame(&m_b);
    EXPECT_EQ(Run(1, 0.3f), "H");
    EXPECT_EQ(g_seen, (std::vector<std::string>{"a shown", "a hidden", "b shown"}));
}

TEST_F(Curtain, FrozenItKeepsItsPhase) {
    m_gui.SetCurrentFrame(&m_a);
    m_gui.FreezeCurtain(true);
    EXPECT_EQ(Run(100), std::string(100, 'H'));
    m_gui.FreezeCurtain(false);
    EXPECT_EQ(Run(33).back(), 'O');
}

TEST_F(Curtain, NavigationReachesTheCurrentScreen) {
    m_gui.SelectNext();  // no screen: nothing, no sound
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(StandInCallCount("CGUIManager::SelectNext"), 0);
    m_gui.SetCurrentFrame(&m_a);
    m_gui.SelectNext();
    m_gui.Back();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"a shown", "a next", "a back"}));
    m_gui.ForgetFrame(&m_a);
    EXPECT_EQ(m_gui.GetCurrentFrame(), nullptr);
}

}  // namespace
