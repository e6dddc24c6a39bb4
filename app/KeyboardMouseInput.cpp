/*
 * Turns the shell's keyboard and mouse callbacks into typed events on the application's event
 * manager. Each handler looks the manager up afresh on every call, so input that arrives while no
 * CWoolrun instance exists is answered as not handled and dropped. Key codes need a keyboard
 * record. Among the mouse codes, only a move reads its record; button and wheel codes never touch
 * it.
 */
#include "app/KeyboardMouseInput.h"

#include "app/CWoolrun.h"
#include "app/Framework.h"
#include "game/common/CEvent.h"
#include "game/common/CEventManager.h"

namespace {

// Null while CWoolrun::PeekInstance has no instance; both handlers then answer kEventNotHandled.
CEventManager* EventManager() {
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr ? application->GetEventManager() : nullptr;
}

}  // namespace

uint32_t KeyboardEventHandler(uint32_t code, void* record) {
    CEventManager* events = EventManager();
    const FrameworkKeyboardRecord* key = static_cast<const FrameworkKeyboardRecord*>(record);
    // Both the manager and the record must exist, because every key event carries the record's
    // keyCode.
    if (events == nullptr || key == nullptr) {
        return kEventNotHandled;
    }
    switch (code) {
    case kInputKeyDown:
        events->DispatchEvent(CKeyDownEvent(key->keyCode));
        return kEventHandled;
    case kInputKeyUp:
        events->DispatchEvent(CKeyUpEvent(key->keyCode));
        return kEventHandled;
    default:
        return kEventNotHandled;
    }
}

uint32_t MouseEventHandler(uint32_t code, void* record) {
    CEventManager* events = EventManager();
    if (events == nullptr) {
        return kEventNotHandled;
    }
    // Button and wheel codes ignore the record, so a null record is fine for them and only a move
    // checks it.
    switch (code) {
    case kInputMouseLeftDown:
        events->DispatchEvent(CMouseButtonDownEvent(kMouseButtonLeft));
        return kEventHandled;
    case kInputMouseLeftUp:
        events->DispatchEvent(CMouseButtonUpEvent(kMouseButtonLeft));
        return kEventHandled;
    case kInputMouseRightDown:
        events->DispatchEvent(CMouseButtonDownEvent(kMouseButtonRight));
        return kEventHandled;
    case kInputMouseRightUp:
        events->DispatchEvent(CMouseButtonUpEvent(kMouseButtonRight));
        return kEventHandled;
    case kInputMouseMove: {
        const FrameworkMouseRecord* mouse = static_cast<const FrameworkMouseRecord*>(record);
        if (mouse == nullptr) {
            return kEventNotHandled;  // a move always comes with its position
        }
        events->DispatchEvent(CMouseMoveEvent(mouse->x, mouse->y));
        return kEventHandled;
    }
    case kInputMouseWheel:
        events->DispatchEvent(CMouseWheelEvent(0.0f, 0.0f));
        return kEventHandled;
    default:
        return kEventNotHandled;
    }
}
