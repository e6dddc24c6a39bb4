// Game pad 0: polled once per frame into pad events; drives the two vibration motors.
#pragma once

#include <cstdint>

class CXInputController {
public:
    CXInputController();
    virtual ~CXInputController();
    virtual bool Initialise();
    virtual void Update(float dt);

    // Sets both motors; on success remembers both speeds.
    bool SetVibration(uint32_t pad, uint16_t left, uint16_t right);
    uint16_t GetLeftMotorSpeed() const { return m_uLeftMotorSpeed; }
    uint16_t GetRightMotorSpeed() const { return m_uRightMotorSpeed; }

private:
    uint16_t m_uLeftMotorSpeed;
    uint16_t m_uRightMotorSpeed;
};
