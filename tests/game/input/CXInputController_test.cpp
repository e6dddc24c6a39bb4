/*
 * Checks how the XInput controller turns polled pad states into events, using the headless pad
 * backend. The Pad fixture feeds one state per frame through Frame, which stores it for pad 0 and
 * then calls Poll once. PadEvents is registered for the whole range of controller event types and
 * logs each event as a short label, plus its numeric values. The tests cover button edges,
 * triggers that report only on change, the stick dead zone and its scaling, vibration, and
 * behaviour when no pad is connected.
 */
#include "game/input/CXInputController.h"

#include "game/common/CEvent.h"
#include "game/common/CEventManager.h"
#include "game/common/IEventHandler.h"

#include <gtest/gtest.h>
#include <plat/Test.h>
#include <xinput.h>

#include <string>
#include <vector>

namespace {

// Every pad event as text: "down 4096", "left 0.5 -1", "ltrigger 0.5".
class PadEvents : public IEventHandler {
public:
    void HandleEvent(const CEvent& event) override {
        switch (event.type) {
        case kEventControllerButtonDown:
            // The code is the button's XInput bit mask, so A is logged as "down 4096" and B as
            // "down 8192".
            seen.push_back("down " + std::to_string(static_cast<const CControllerButtonDownEvent&>(event).code));
            break;
        case kEventControllerButtonUp:
            seen.push_back("up " + std::to_string(static_cast<const CControllerButtonUpEvent&>(event).code));
            break;
        case kEventControllerLeftStickMove: {
            const auto& stick = static_cast<const CControllerLeftStickMoveEvent&>(event);
            values.push_back({stick.x, stick.y});
            seen.push_back("left");
            break;
        }
        case kEventControllerRightStickMove: {
            const auto& stick = static_cast<const CControllerRightStickMoveEvent&>(event);
            values.push_back({stick.x, stick.y});
            seen.push_back("right");
            break;
        }
        case kEventControllerLeftTriggerMove:
            // A trigger carries one value, so the second slot is padded with 0 to fit the shared
            // pair vector.
            values.push_back({static_cast<const CControllerLeftTriggerMoveEvent&>(event).value, 0.0f});
            seen.push_back("ltrigger");
            break;
        case kEventControllerRightTriggerMove:
            values.push_back({static_cast<const CControllerRightTriggerMoveEvent&>(event).value, 0.0f});
            seen.push_back("rtrigger");
            break;
        }
    }
    std::vector<std::string> seen;
    std::vector<std::pair<float, float>> values;
};

class Pad : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SelectPadBackend("headless");
        m_events.Initialise();
        // This loop assumes the controller event types have consecutive values from ButtonDown
        // through RightTriggerMove.
        for (uint32_t type = kEventControllerButtonDown; type <= kEventControllerRightTriggerMove; ++type) {
            m_events.RegisterEventHandler(type, &m_seen);
        }
    }
    void TearDown() override {
        plat::ResetUserLayer();
        plat::SelectPadBackend(nullptr);
    }
    // The pad reads `state` at the next poll.
    void Frame(const plat::PadState& state) {
        plat::HeadlessPad(0, state);
        // Both logs are cleared before polling, so each frame's checks see only the events from
        // that frame's poll.
        m_seen.seen.clear();
        m_seen.values.clear();
        m_pad.Poll();
    }
    CEventManager m_events;
    PadEvents m_seen;
    // Declared after m_events, so the manager is built before the controller is given its address.
    CXInputController m_pad{&m_events};
};

TEST_F(Pad, ButtonsInBitOrderAndTriggersOnChange) {
    Frame({XINPUT_GAMEPAD_B | XINPUT_GAMEPAD_A, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(m_seen.seen, (std::vector<std::string>{"down 4096", "down 8192"}));
    // A trigger byte of 128 gives 0.5, which is 128 / 256.
    Frame({XINPUT_GAMEPAD_B, 128, 0, 0, 0, 0, 0});
    EXPECT_EQ(m_seen.seen, (std::vector<std::string>{"up 4096", "ltrigger"}));
    EXPECT_EQ(m_seen.values[0].first, 0.5f);
    Frame({XINPUT_GAMEPAD_B, 128, 0, 0, 0, 0, 0});  // held still: nothing
    EXPECT_TRUE(m_seen.seen.empty());
    Frame({0, 0, 255, 0, 0, 0, 0});
    EXPECT_EQ(m_seen.seen, (std::vector<std::string>{"up 8192", "ltrigger", "rtrigger"}));
    // The getters return the raw trigger bytes, not the 0–1 values the events carry.
    EXPECT_EQ(m_pad.GetLeftTrigger(), 0.0f);
    EXPECT_EQ(m_pad.GetRightTrigger(), 255.0f);
}

// Holds the raw axes, whether events are expected, and the expected normalised x and y. Outside
// the ±8000 zone an axis maps to (v − 8000) / 24768, and an axis inside the zone reads 0.
struct Stick { int16_t x, y; bool sent; float ex, ey; };
const Stick kSticks[] = {
    {7999, 0, false, 0.0f, 0.0f},
    {-7999, 7999, false, 0.0f, 0.0f},
    {8000, 0, false, 0.0f, 0.0f},  // live, but at the zone's edge: nothing to send
    {-8000, 0, false, 0.0f, 0.0f},
    {32767, 0, true, 24767.0f / 24768.0f, 0.0f},
    {-32768, 0, true, -1.0f, 0.0f},
    {16000, 0, true, 8000.0f / 24768.0f, 0.0f},
    {0, 32767, true, 0.0f, 24767.0f / 24768.0f},     // straight up: no sideways part
    {5000, -20000, true, 0.0f, -12000.0f / 24768.0f},  // the in-zone axis reads 0
};

TEST_F(Pad, SticksOutsideTheDeadZone) {
    for (const Stick& c : kSticks) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        // Both sticks get the same raw values, so the left and right events must match each other.
        Frame({0, 0, 0, c.x, c.y, c.x, c.y});
        if (!c.sent) {
            EXPECT_TRUE(m_seen.seen.empty());
            continue;
        }
        ASSERT_EQ(m_seen.seen, (std::vector<std::string>{"left", "right"}));
        EXPECT_EQ(m_seen.values[0], std::make_pair(c.ex, c.ey));
        EXPECT_EQ(m_seen.values[1], std::make_pair(c.ex, c.ey));
        // The getter scales the normalised value by 32768. For example, 16000 gives 8000 / 24768 ×
        // 32768.
        EXPECT_EQ(m_pad.GetLeftStickX(), c.ex * 32768.0f);
    }
    Frame({0, 0, 0, 32767, 0, 0, 0});
    Frame({0, 0, 0, 0, 0, 0, 0});  // back in the zone: no event, the last position kept
    EXPECT_TRUE(m_seen.seen.empty());
    EXPECT_EQ(m_pad.GetLeftStickX(), 24767.0f / 24768.0f * 32768.0f);
}

TEST_F(Pad, NoPadNoEventsAndVibrationKeepsItsSpeeds) {
    plat::HeadlessPad(0, {0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(m_pad.SetVibration(0, 1000, 2000));
    EXPECT_EQ(plat::HeadlessPadGetMotors().left, 1000);
    plat::HeadlessPadUnplug(0);
    m_seen.seen.clear();
    m_pad.Poll();
    EXPECT_TRUE(m_seen.seen.empty());
    // With the pad unplugged, the call fails and the speeds set earlier are kept.
    EXPECT_FALSE(m_pad.SetVibration(0, 0, 0));
    EXPECT_EQ(m_pad.GetLeftMotorSpeed(), 1000);
    EXPECT_EQ(m_pad.GetRightMotorSpeed(), 2000);
}

}  // namespace
