/*
 * Reads pad 0 through XInput on each poll and turns what changed into events on the bus: button
 * edges, trigger moves, then live stick positions. Buttons and triggers are compared against the
 * values kept from the previous poll, so they send events only on a change, while a stick sends
 * its position on every poll it stays outside the dead zone. The bus is looked up at each post;
 * when there is none, events are dropped but the kept state still moves on.
 */
#include "game/input/CXInputController.h"

#include "app/CWoolrun.h"
#include "game/common/CEvent.h"
#include "game/common/CEventManager.h"

#include <windows.h>
#include <xinput.h>

namespace {

// 32768 − 8000 = 24768, so a full push of 32767 reads about 1.0 and one of 20384 reads 0.5.
const float kAxisRange = 24768.0f;  // from the dead zone's edge to the end of the axis
// Scales the −1 to 1 axis value up for storage; the events divide it back out.
const float kStickScale = 32768.0f;

// Both edges count as outside: ±8000 itself is live.
bool OutsideDeadZone(int16_t value) {
    return value >= CXInputController::kDeadZone || value <= -CXInputController::kDeadZone;
}

}  // namespace

CXInputController::CXInputController(CEventManager* events)
    : m_pEvents(events), m_fLeftStickX(0.0f), m_fLeftStickY(0.0f), m_fRightStickX(0.0f), m_fRightStickY(0.0f),
      m_fLastLeftTrigger(0.0f), m_fLastRightTrigger(0.0f), m_uPreviousButtons(0), m_uLeftMotorSpeed(0),
      m_uRightMotorSpeed(0) {}

CXInputController::~CXInputController() {}

bool CXInputController::Initialise() { return true; }

void CXInputController::Update(float dt) {
    (void)dt;
    Poll();
}

CEventManager* CXInputController::Events() const {
    if (m_pEvents != nullptr) {
        return m_pEvents;
    }
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr ? application->GetEventManager() : nullptr;
}

void CXInputController::Poll() {
    XINPUT_STATE state = {};
    // On failure the kept buttons, triggers and sticks stay as they were, so no release events are
    // sent while the pad is away.
    if (XInputGetState(0, &state) != ERROR_SUCCESS) {
        return;  // no pad: nothing changes
    }
    const XINPUT_GAMEPAD& pad = state.Gamepad;
    PostButtonEvents(pad.wButtons);
    PostTriggerEvents(pad.bLeftTrigger, pad.bRightTrigger);
    PostStickEvents(pad.sThumbLX, pad.sThumbLY, pad.sThumbRX, pad.sThumbRY);
}

bool CXInputController::SetVibration(uint32_t pad, uint16_t left, uint16_t right) {
    // Left motor first, then right, in the field order of XINPUT_VIBRATION.
    XINPUT_VIBRATION vibration = {left, right};
    if (XInputSetState(pad, &vibration) != ERROR_SUCCESS) {
        return false;
    }
    m_uLeftMotorSpeed = left;
    m_uRightMotorSpeed = right;
    return true;
}

void CXInputController::PostButtonEvents(uint32_t buttons) {
    CEventManager* events = Events();
    // Walks all 16 button bits and sends one event per bit that changed: pressing two buttons at
    // once sends two down events.
    for (uint32_t bit = 0x0001; bit <= 0x8000; bit <<= 1) {
        const bool now = (buttons & bit) != 0;
        const bool before = (m_uPreviousButtons & bit) != 0;
        if (events != nullptr && now && !before) {
            events->DispatchEvent(CControllerButtonDownEvent(bit));
        } else if (events != nullptr && !now && before) {
            events->DispatchEvent(CControllerButtonUpEvent(bit));
        }
    }
    m_uPreviousButtons = buttons;
}

void CXInputController::PostTriggerEvents(uint8_t left, uint8_t right) {
    CEventManager* events = Events();
    // The raw 0 to 255 value is kept; the event gets value / 256, so a full pull of 255 reads
    // about 0.996.
    if (left != m_fLastLeftTrigger) {
        m_fLastLeftTrigger = left;
        if (events != nullptr) {
            events->DispatchEvent(CControllerLeftTriggerMoveEvent(left / 256.0f));
        }
    }
    if (right != m_fLastRightTrigger) {
        m_fLastRightTrigger = right;
        if (events != nullptr) {
            events->DispatchEvent(CControllerRightTriggerMoveEvent(right / 256.0f));
        }
    }
}

float CXInputController::AxisValue(int16_t value) {
    // An axis inside the dead zone reads 0 even while the other axis is live: measured from the
    // zone's edge it would read a small push the other way (pushing straight up would steer).
    if (!OutsideDeadZone(value)) {
        return 0.0f;
    }
    // The zone's edge maps to 0 on both sides, with the sign kept for the rest of the travel.
    const float offset = value >= 0 ? kDeadZone : -kDeadZone;
    return (value - offset) / kAxisRange;
}

void CXInputController::PostStickEvents(int16_t lx, int16_t ly, int16_t rx, int16_t ry) {
    CEventManager* events = Events();
    // A stick back inside its dead zone on both axes keeps its stored position and sends nothing,
    // so no centring event follows a release.
    if (OutsideDeadZone(lx) || OutsideDeadZone(ly)) {
        // Lx 30000 with ly 100 stores x = 22000 / 24768 × 32768 ≈ 29106 and y = 0.
        m_fLeftStickX = AxisValue(lx) * kStickScale;
        m_fLeftStickY = AxisValue(ly) * kStickScale;
        if (events != nullptr && (m_fLeftStickX != 0.0f || m_fLeftStickY != 0.0f)) {
            events->DispatchEvent(
                CControllerLeftStickMoveEvent(m_fLeftStickX / kStickScale, m_fLeftStickY / kStickScale));
        }
    }
    if (OutsideDeadZone(rx) || OutsideDeadZone(ry)) {
        m_fRightStickX = AxisValue(rx) * kStickScale;
        m_fRightStickY = AxisValue(ry) * kStickScale;
        if (events != nullptr && (m_fRightStickX != 0.0f || m_fRightStickY != 0.0f)) {
            events->DispatchEvent(
                CControllerRightStickMoveEvent(m_fRightStickX / kStickScale, m_fRightStickY / kStickScale));
        }
    }
}
