/*
 * Tests CEventManager's table of handler entries per event type. A dispatched event reaches the
 * handlers registered for its type in registration order, once per registration. Recorder logs its
 * name into the shared g_received, which SetUp clears, then runs its optional onEvent hook; the
 * hook lets a test register, unregister or dispatch again from inside delivery. Entries emptied
 * during a walk stay until the outermost dispatch ends and are then dropped, so the entry count
 * does not grow over repeated register and unregister cycles.
 */
#include "game/common/CEventManager.h"

#include "game/common/CEvent.h"
#include "game/common/IEventHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// All three recorders push into this one vector, so it shows the order of delivery across
// handlers.
std::vector<std::string> g_received;

class Recorder : public IEventHandler {
public:
    explicit Recorder(const char* name) : m_name(name) {}
    void HandleEvent(const CEvent& event) override {
        g_received.push_back(m_name);
        if (onEvent) {
            onEvent(event);
        }
    }
    // Runs after the name is logged, so the log records each delivery even when the hook changes
    // registrations for the rest of the walk.
    std::function<void(const CEvent&)> onEvent;

private:
    std::string m_name;
};

class EventBus : public ::testing::Test {
protected:
    void SetUp() override { g_received.clear(); }
    CEventManager bus;
    Recorder a{"a"}, b{"b"}, c{"c"};
};

TEST_F(EventBus, DeliversInRegistrationOrderAndOnlyToItsType) {
    bus.RegisterEventHandler(kEventKeyDown, &b);
    bus.RegisterEventHandler(kEventKeyUp, &c);
    bus.RegisterEventHandler(kEventKeyDown, &a);
    bus.DispatchEvent(CKeyDownEvent(65));
    // b was registered before a, so b hears first; c is registered only for key up and hears
    // nothing.
    EXPECT_EQ(g_received, (std::vector<std::string>{"b", "a"}));
    g_received.clear();
    bus.DispatchEvent(CMouseWheelEvent());  // no entries: reaches nobody
    EXPECT_TRUE(g_received.empty());
}

TEST_F(EventBus, DoubleRegistrationReceivesTwice) {
    bus.RegisterEventHandler(kEventMouseMove, &a);
    // A second registration of the same handler is a separate entry, not rejected, so a hears the
    // event twice.
    bus.RegisterEventHandler(kEventMouseMove, &a);
    bus.DispatchEvent(CMouseMoveEvent(1.0f, 2.0f));
    EXPECT_EQ(g_received, (std::vector<std::string>{"a", "a"}));
}

TEST_F(EventBus, UnregisterStopsDeliveryAndReRegisterComesBehind) {
    bus.RegisterEventHandler(kEventKeyDown, &a);
    bus.RegisterEventHandler(kEventKeyDown, &b);
    EXPECT_TRUE(bus.UnregisterEventHandler(kEventKeyDown, &a));
    // Unregistering a handler that was never registered for that type, or was registered only for
    // another type, answers false and changes nothing.
    EXPECT_FALSE(bus.UnregisterEventHandler(kEventKeyDown, &c));
    EXPECT_FALSE(bus.UnregisterEventHandler(kEventKeyUp, &b));
    bus.DispatchEvent(CKeyDownEvent(1));
    EXPECT_EQ(g_received, (std::vector<std::string>{"b"}));
    g_received.clear();
    bus.RegisterEventHandler(kEventKeyDown, &a);
    bus.DispatchEvent(CKeyDownEvent(1));
    // The re-registered a goes behind b and does not get back its old first place.
    EXPECT_EQ(g_received, (std::vector<std::string>{"b", "a"}));
}

TEST_F(EventBus, HandlersMayChangeRegistrationsDuringDispatch) {
    bus.RegisterEventHandler(kEventKeyDown, &a);
    bus.RegisterEventHandler(kEventKeyDown, &b);
    bus.RegisterEventHandler(kEventKeyDown, &c);
    // a removes b (not yet reached) and registers itself again; c removes itself.
    a.onEvent = [this](const CEvent&) {
        bus.UnregisterEventHandler(kEventKeyDown, &b);
        bus.RegisterEventHandler(kEventKeyDown, &a);
    };
    c.onEvent = [this](const CEvent&) { bus.UnregisterEventHandler(kEventKeyDown, &c); };
    bus.DispatchEvent(CKeyDownEvent(1));
    // a runs and removes b before the walk reaches it; the a it adds is not reached in this
    // dispatch; c runs and removes itself.
    EXPECT_EQ(g_received, (std::vector<std::string>{"a", "c"}));
    g_received.clear();
    a.onEvent = nullptr;
    bus.DispatchEvent(CKeyDownEvent(1));
    // The table now holds a twice, the original entry and the one added during the first dispatch,
    // with b and c gone.
    EXPECT_EQ(g_received, (std::vector<std::string>{"a", "a"}));
}

TEST_F(EventBus, UnregisteredEntriesAreDroppedSoTheTableDoesNotGrow) {
    // Each level load registers and unregisters its handlers; a long run must not pile up entries.
    bus.RegisterEventHandler(kEventKeyDown, &c);
    for (int load = 0; load < 100; ++load) {
        bus.RegisterEventHandler(kEventKeyDown, &a);
        bus.RegisterEventHandler(kEventKeyUp, &b);
        ASSERT_TRUE(bus.UnregisterEventHandler(kEventKeyDown, &a));
        ASSERT_TRUE(bus.UnregisterEventHandler(kEventKeyUp, &b));
    }
    // Only c's entry is left after 100 cycles, so each unregister outside a dispatch drops its
    // entry instead of leaving an empty one.
    EXPECT_EQ(bus.GetEntryCount(), 1u);
    bus.RegisterEventHandler(kEventKeyDown, &a);
    bus.DispatchEvent(CKeyDownEvent(1));
    EXPECT_EQ(g_received, (std::vector<std::string>{"c", "a"}));
}

TEST_F(EventBus, EntriesEmptiedDuringNestedDispatchesGoWhenTheOutermostEnds) {
    bus.RegisterEventHandler(kEventKeyDown, &a);
    bus.RegisterEventHandler(kEventKeyDown, &b);
    bus.RegisterEventHandler(kEventKeyUp, &c);
    // a dispatches a key-up whose handler removes b (still ahead in the outer walk) and itself.
    a.onEvent = [this](const CEvent&) { bus.DispatchEvent(CKeyUpEvent(1)); };
    c.onEvent = [this](const CEvent&) {
        bus.UnregisterEventHandler(kEventKeyDown, &b);
        bus.UnregisterEventHandler(kEventKeyUp, &c);
        EXPECT_EQ(bus.GetEntryCount(), 3u);  // emptied, not yet dropped: both walks go on over them
    };
    bus.DispatchEvent(CKeyDownEvent(1));
    // a hears the key down, its nested key up reaches c, and b is gone before the outer walk gets
    // to it.
    EXPECT_EQ(g_received, (std::vector<std::string>{"a", "c"}));
    // From three entries to one when the outer dispatch ends: the emptied key-up entry and b's
    // entry are both dropped, leaving a's.
    EXPECT_EQ(bus.GetEntryCount(), 1u);
    EXPECT_FALSE(bus.UnregisterEventHandler(kEventKeyDown, &b));
    g_received.clear();
    a.onEvent = nullptr;
    bus.DispatchEvent(CKeyDownEvent(1));
    bus.DispatchEvent(CKeyUpEvent(1));
    // c is no longer registered, so the key up reaches nobody; only a answers the key down.
    EXPECT_EQ(g_received, (std::vector<std::string>{"a"}));
}

TEST(Events, TypeCodesAndPayloads) {
    struct Row {
        const char* why;
        uint32_t type;
        uint32_t expected;
    };
    // Each row pins one event class to a fixed type code, so a renumbered class shows up here as a
    // failed row.
    const Row rows[] = {
        {"key down", CKeyDownEvent().type, 0xA0001},
        {"key up", CKeyUpEvent().type, 0xA0002},
        {"mouse button down", CMouseButtonDownEvent().type, 0xB0001},
        {"mouse button up", CMouseButtonUpEvent().type, 0xB0002},
        {"wheel", CMouseWheelEvent().type, 0xB0003},
        {"mouse move", CMouseMoveEvent().type, 0xB0004},
        {"pad button down", CControllerButtonDownEvent().type, 0xC0001},
        {"pad button up", CControllerButtonUpEvent().type, 0xC0002},
        {"left stick", CControllerLeftStickMoveEvent().type, 0xC0003},
        {"right stick", CControllerRightStickMoveEvent().type, 0xC0004},
        {"left trigger", CControllerLeftTriggerMoveEvent().type, 0xC0005},
        {"right trigger", CControllerRightTriggerMoveEvent().type, 0xC0006},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(row.type, row.expected);
    }
    // Default-constructed events carry zero payloads.
    EXPECT_EQ(CKeyDownEvent().code, 0u);
    EXPECT_EQ(CMouseMoveEvent().x, 0.0f);
}

}  // namespace
