// The player's input: key and pad events become, by the application's state, the farmer's
// actions and the tool belt while a level is played, the level camera's moves in the editor, and
// menu moves everywhere else. Held movement keys ramp up over the frames; the left stick steers.
#pragma once

#include "game/common/IEventHandler.h"

#include <cstdint>

class CEventManager;

// Key codes of the framework's keyboard table that the game reads.
enum : uint32_t {
    kKeyHome = 143,  // also keypad 7
    kKeyUp = 147,
    kKeyDown = 148,
    kKeyBackspace = 168,
    kKeyEnter = 171,
};

class CPlayerInput : public IEventHandler {
public:
    // events: the bus to listen on; null for the application's.
    explicit CPlayerInput(CEventManager* events = nullptr);
    ~CPlayerInput() override;
    void HandleEvent(const CEvent& event) override;
    virtual bool Release();     // stops listening
    virtual bool Initialise();  // listens for key and pad events
    virtual void Update(float dt);

    // Held movement keys, in the order a, d, w, s.
    enum Direction { kLeft, kRight, kUp, kDown, kDirections };
    float GetRamp(Direction d) const { return m_fRamp[d]; }
    bool IsHeld(Direction d) const { return m_uHeld[d] != 0; }
    float GetMenuRepeatTimer() const { return m_fMenuRepeatTimer; }

    static constexpr float kRampPerSecond = 3.0f;
    static constexpr float kRampAfterRelease = 0.2f;
    static constexpr float kMenuRepeatSeconds = 0.25f;

private:
    void HandleKeyDown(uint32_t key);
    void HandleKeyUp(uint32_t key);
    void HandlePadButtonDown(uint32_t button);
    void HandlePadButtonUp(uint32_t button);
    void HandleLeftStick(float x, float y);
    void HandleRightStick(float x, float y);
    void HandleMenuKey(uint32_t key);
    void HandleMenuButton(uint32_t button);
    void DoDirectionAction(bool left, bool right, bool up, bool down);
    CEventManager* Events() const;

    CEventManager* m_pEvents;
    bool     m_bRegistered;
    float    m_fMenuRepeatTimer;
    float    m_fRamp[kDirections];
    uint32_t m_uHeld[kDirections];
};
