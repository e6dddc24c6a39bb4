// Game pad 0: polled once per frame into pad events on the event bus (buttons, triggers, then
// the sticks); drives the two vibration motors.
#pragma once

#include <cstdint>

class CEventManager;

class CXInputController {
public:
    // events: the bus the pad's events go to; null for the application's.
    explicit CXInputController(CEventManager* events = nullptr);
    virtual ~CXInputController();
    virtual bool Initialise();
    virtual void Update(float dt);  // one poll

    void Poll();
    // Sets both motors; on success remembers both speeds, else keeps the old ones and answers false.
    bool SetVibration(uint32_t pad, uint16_t left, uint16_t right);
    uint16_t GetLeftMotorSpeed() const { return m_uLeftMotorSpeed; }
    uint16_t GetRightMotorSpeed() const { return m_uRightMotorSpeed; }

    // The last live position of each stick, scaled back to the raw axis (value x 32768): kept
    // when the stick returns into its dead zone.
    float GetLeftStickX() const { return m_fLeftStickX; }
    float GetLeftStickY() const { return m_fLeftStickY; }
    float GetRightStickX() const { return m_fRightStickX; }
    float GetRightStickY() const { return m_fRightStickY; }
    float GetLeftTrigger() const { return m_fLastLeftTrigger; }  // 0 to 255
    float GetRightTrigger() const { return m_fLastRightTrigger; }

    // One raw axis of a stick as the game reads it: 0 inside the dead zone, else -1 to 1 from
    // its edge. A stick is live when either axis is outside; see PostStickEvents.
    static float AxisValue(int16_t value);
    static const int16_t kDeadZone = 8000;

private:
    void PostButtonEvents(uint32_t buttons);
    void PostTriggerEvents(uint8_t left, uint8_t right);
    void PostStickEvents(int16_t lx, int16_t ly, int16_t rx, int16_t ry);
    CEventManager* Events() const;

    CEventManager* m_pEvents;
    float    m_fLeftStickX;
    float    m_fLeftStickY;
    float    m_fRightStickX;
    float    m_fRightStickY;
    float    m_fLastLeftTrigger;
    float    m_fLastRightTrigger;
    uint32_t m_uPreviousButtons;
    uint16_t m_uLeftMotorSpeed;
    uint16_t m_uRightMotorSpeed;
};
