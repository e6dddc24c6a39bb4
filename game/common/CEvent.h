// Typed input events. The high 16 bits of a type code name the device class (0xA keyboard,
// 0xB mouse, 0xC pad), the low 16 bits the kind. A sender builds the event on its stack, fills the
// payload, dispatches it through CEventManager and lets it go when the call returns.
#pragma once

#include <cstdint>

enum : uint32_t {
    kEventKeyDown = 0xA0001,
    kEventKeyUp = 0xA0002,
    kEventMouseButtonDown = 0xB0001,
    kEventMouseButtonUp = 0xB0002,
    kEventMouseWheel = 0xB0003,
    kEventMouseMove = 0xB0004,
    kEventControllerButtonDown = 0xC0001,
    kEventControllerButtonUp = 0xC0002,
    kEventControllerLeftStickMove = 0xC0003,
    kEventControllerRightStickMove = 0xC0004,
    kEventControllerLeftTriggerMove = 0xC0005,
    kEventControllerRightTriggerMove = 0xC0006,
};

// Mouse buttons of the button events.
enum : uint32_t {
    kMouseButtonLeft = 1,
    kMouseButtonRight = 2,
};

class CEvent {
public:
    explicit CEvent(uint32_t eventType) : type(eventType) {}
    virtual ~CEvent() {}
    uint32_t type;
};

// An event with one u32 payload (a key code, a mouse button or a pad button bit).
template <uint32_t Type>
class CCodeEvent : public CEvent {
public:
    explicit CCodeEvent(uint32_t value = 0) : CEvent(Type), code(value) {}
    uint32_t code;
};

// An event with two f32 payloads (a position, a stick or the wheel).
template <uint32_t Type>
class CPairEvent : public CEvent {
public:
    CPairEvent(float first = 0.0f, float second = 0.0f) : CEvent(Type), x(first), y(second) {}
    float x;
    float y;
};

// An event with one f32 payload (a trigger: byte / 256).
template <uint32_t Type>
class CValueEvent : public CEvent {
public:
    explicit CValueEvent(float amount = 0.0f) : CEvent(Type), value(amount) {}
    float value;
};

class CKeyDownEvent : public CCodeEvent<kEventKeyDown> { using CCodeEvent::CCodeEvent; };
class CKeyUpEvent : public CCodeEvent<kEventKeyUp> { using CCodeEvent::CCodeEvent; };
class CMouseButtonDownEvent : public CCodeEvent<kEventMouseButtonDown> { using CCodeEvent::CCodeEvent; };
class CMouseButtonUpEvent : public CCodeEvent<kEventMouseButtonUp> { using CCodeEvent::CCodeEvent; };
class CMouseWheelEvent : public CPairEvent<kEventMouseWheel> { using CPairEvent::CPairEvent; };
class CMouseMoveEvent : public CPairEvent<kEventMouseMove> { using CPairEvent::CPairEvent; };
class CControllerButtonDownEvent : public CCodeEvent<kEventControllerButtonDown> { using CCodeEvent::CCodeEvent; };
class CControllerButtonUpEvent : public CCodeEvent<kEventControllerButtonUp> { using CCodeEvent::CCodeEvent; };
class CControllerLeftStickMoveEvent : public CPairEvent<kEventControllerLeftStickMove> { using CPairEvent::CPairEvent; };
class CControllerRightStickMoveEvent : public CPairEvent<kEventControllerRightStickMove> { using CPairEvent::CPairEvent; };
class CControllerLeftTriggerMoveEvent : public CValueEvent<kEventControllerLeftTriggerMove> { using CValueEvent::CValueEvent; };
class CControllerRightTriggerMoveEvent : public CValueEvent<kEventControllerRightTriggerMove> { using CValueEvent::CValueEvent; };
