/*
 * Checks that the application's keyboard and mouse handlers turn the shell's input records into
 * game events. The fixture runs on a data folder, with the recorded events and FrameworkFakes
 * cleared and a 1024 x 768 client size. Start brings the application up through
 * AppHandleEngineStart and registers one Listener on the event manager for the six input event
 * types. TearDown stops the engine again. Each test feeds records straight into
 * KeyboardEventHandler or MouseEventHandler and compares the handler's answer with what the
 * Listener received.
 */
#include "app/KeyboardMouseInput.h"

#include "app/AppEvents.h"
#include "app/CWoolrun.h"
#include "app/Framework.h"
#include "engine/world/RpWorld.h"
#include "game/common/CEvent.h"
#include "game/common/CEventManager.h"
#include "game/common/IEventHandler.h"
#include "tests/app/FrameworkFakes.h"
#include "tests/support/EventRecord.h"
#include "tests/support/LevelFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Keeps the code for key and button events, x and y for a move, and x for the wheel; all other
// fields stay zero.
struct Seen {
    uint32_t type;
    uint32_t code;
    float x;
    float y;
};

// Casts by event type to read the fields; a type outside the switch is still recorded, with zeros.
class Listener : public IEventHandler {
public:
    void HandleEvent(const CEvent& event) override {
        Seen seen = {event.type, 0, 0.0f, 0.0f};
        switch (event.type) {
        case kEventKeyDown: seen.code = static_cast<const CKeyDownEvent&>(event).code; break;
        case kEventKeyUp: seen.code = static_cast<const CKeyUpEvent&>(event).code; break;
        case kEventMouseButtonDown: seen.code = static_cast<const CMouseButtonDownEvent&>(event).code; break;
        case kEventMouseButtonUp: seen.code = static_cast<const CMouseButtonUpEvent&>(event).code; break;
        case kEventMouseMove:
            seen.x = static_cast<const CMouseMoveEvent&>(event).x;
            seen.y = static_cast<const CMouseMoveEvent&>(event).y;
            break;
        case kEventMouseWheel: seen.x = static_cast<const CMouseWheelEvent&>(event).x; break;
        }
        events.push_back(seen);
    }
    std::vector<Seen> events;
};

// The engine runs under the application: its frames are real, its files those of a data folder
// with the interface's data.
class Input : public testsupport::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        testsupport::ResetEventRecord();
        Fakes() = FrameworkFakes();
        Fakes().width = 1024;
        Fakes().height = 768;
    }
    void TearDown() override {
        // Runs even where Start was never called, as in the test without the application.
        AppHandleEngineStop();
        DataFolderTest::TearDown();
    }
    void Start() {
        ASSERT_EQ(AppHandleEngineStart(nullptr), kEventHandled);
        for (uint32_t type : {kEventKeyDown, kEventKeyUp, kEventMouseButtonDown, kEventMouseButtonUp,
                              kEventMouseMove, kEventMouseWheel}) {
            CWoolrun::PeekInstance()->GetEventManager()->RegisterEventHandler(type, &listener);
        }
    }
    Listener listener;
};

// Before AppHandleEngineStart there is no application to hand events to, so both handlers answer
// kEventNotHandled.
TEST_F(Input, WithoutTheApplicationNothingIsHandled) {
    FrameworkKeyboardRecord key = {30, 'a'};
    EXPECT_EQ(KeyboardEventHandler(kInputKeyDown, &key), kEventNotHandled);
    EXPECT_EQ(MouseEventHandler(kInputMouseLeftDown, nullptr), kEventNotHandled);
}

TEST_F(Input, AttachGivesTheShellBothHandlers) {
    EXPECT_EQ(AppAttachInputDevices(), kEventHandled);
    // Attaching must put the keyboard handler in slot 0 and the mouse handler in slot 1.
    EXPECT_EQ(Fakes().handlers[0], reinterpret_cast<void*>(&KeyboardEventHandler));
    EXPECT_EQ(Fakes().handlers[1], reinterpret_cast<void*>(&MouseEventHandler));
}

TEST_F(Input, KeyRecordsBecomeKeyEvents) {
    Start();
    // The second value, the key code, becomes the event's code: Escape's 128, or 255 for a key
    // with no mapping, which is still passed on.
    FrameworkKeyboardRecord key = {1, 128};
    FrameworkKeyboardRecord unmapped = {84, 255};
    EXPECT_EQ(KeyboardEventHandler(kInputKeyDown, &key), kEventHandled);
    EXPECT_EQ(KeyboardEventHandler(kInputKeyUp, &unmapped), kEventHandled);
    // A mouse code given to the keyboard handler is refused and sends no event.
    EXPECT_EQ(KeyboardEventHandler(kInputMouseMove, &key), kEventNotHandled);
    ASSERT_EQ(listener.events.size(), 2u);
    EXPECT_EQ(listener.events[0].type, kEventKeyDown);
    EXPECT_EQ(listener.events[0].code, 128u);
    EXPECT_EQ(listener.events[1].type, kEventKeyUp);
    EXPECT_EQ(listener.events[1].code, 255u);
}

TEST_F(Input, MouseRecordsBecomeMouseEvents) {
    Start();
    // The move event carries 12 and 34, the first two values of this record.
    FrameworkMouseRecord mouse = {12.0f, 34.0f, 1.0f, 2.0f, 0, 0};
    FrameworkWheelRecord wheel = {1};
    struct Row {
        uint32_t code;
        void* record;
        uint32_t answer;
        uint32_t type;  // 0: no event
        uint32_t button;
    };
    // Button-up codes are given a null record and still raise their event. The wheel with forward
    // 1 gives an event whose x is 0. Codes 8, 9, 3 and 12 are refused without an event.
    const Row rows[] = {
        {kInputMouseLeftDown, &mouse, kEventHandled, kEventMouseButtonDown, kMouseButtonLeft},
        {kInputMouseLeftUp, nullptr, kEventHandled, kEventMouseButtonUp, kMouseButtonLeft},
        {kInputMouseRightDown, &mouse, kEventHandled, kEventMouseButtonDown, kMouseButtonRight},
        {kInputMouseRightUp, nullptr, kEventHandled, kEventMouseButtonUp, kMouseButtonRight},
        {kInputMouseMove, &mouse, kEventHandled, kEventMouseMove, 0},
        {kInputMouseWheel, &wheel, kEventHandled, kEventMouseWheel, 0},
        {8, &mouse, kEventNotHandled, 0, 0},
        {9, &mouse, kEventNotHandled, 0, 0},
        {3, &mouse, kEventNotHandled, 0, 0},
        {12, &mouse, kEventNotHandled, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        listener.events.clear();
        EXPECT_EQ(MouseEventHandler(row.code, row.record), row.answer);
        if (row.type == 0) {
            EXPECT_TRUE(listener.events.empty());
            continue;
        }
        ASSERT_EQ(listener.events.size(), 1u);
        EXPECT_EQ(listener.events[0].type, row.type);
        EXPECT_EQ(listener.events[0].code, row.button);
        if (row.type == kEventMouseMove) {
            EXPECT_EQ(listener.events[0].x, 12.0f);
            EXPECT_EQ(listener.events[0].y, 34.0f);
        }
        if (row.type == kEventMouseWheel) {
            EXPECT_EQ(listener.events[0].x, 0.0f);
        }
    }
}

}  // namespace
