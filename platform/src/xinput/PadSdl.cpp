// The SDL2 pad: the first game controller SDL knows is pad 0, picked up again after it is
// unplugged. Its y axes are turned so up is positive; its motors keep their speeds until set
// again (SDL stops a rumble after a limit, so a running one is renewed while it lasts).
#include "xinput/Pad.h"

#include <SDL.h>

#include "user/Core.h"

namespace plat {

namespace {

const Uint32 kRumbleMilliseconds = 60000;  // under SDL's limit of 0xFFFF
const Uint32 kRenewAfter = 30000;

struct SdlPad {
    bool                opened = false;  // the subsystem
    bool                failed = false;  // logged once
    SDL_GameController* controller = nullptr;
    WORD                left = 0;
    WORD                right = 0;
    Uint32              rumbledAt = 0;
};

SdlPad& S() {
    static SdlPad pad;
    return pad;
}

bool Open() {
    SdlPad& s = S();
    if (s.opened || s.failed) {
        return s.opened;
    }
    // SIGINT and SIGTERM are the window layer's: they close the main window (user/Core.cpp).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        LogUser("SDL game controller", SDL_GetError());
        s.failed = true;
        return false;
    }
    s.opened = true;
    return true;
}

void Rumble(SdlPad& s) {
    if (s.controller != nullptr) {
        SDL_GameControllerRumble(s.controller, s.left, s.right, kRumbleMilliseconds);
        s.rumbledAt = SDL_GetTicks();
    }
}

// The controller of pad 0, or null: a lost one is closed, the first one present is opened.
SDL_GameController* Controller() {
    SdlPad& s = S();
    if (!Open()) {
        return nullptr;
    }
    SDL_GameControllerUpdate();  // also notices controllers plugged in or out
    if (s.controller != nullptr && !SDL_GameControllerGetAttached(s.controller)) {
        SDL_GameControllerClose(s.controller);
        s.controller = nullptr;
    }
    for (int i = 0; s.controller == nullptr && i < SDL_NumJoysticks(); ++i) {
        if (SDL_IsGameController(i)) {
            s.controller = SDL_GameControllerOpen(i);
            if (s.controller != nullptr && (s.left != 0 || s.right != 0)) {
                Rumble(s);
            }
        }
    }
    return s.controller;
}

bool Read(XINPUT_GAMEPAD* out) {
    SDL_GameController* c = Controller();
    if (c == nullptr) {
        return false;
    }
    SdlPad& s = S();
    if ((s.left != 0 || s.right != 0) && SDL_GetTicks() - s.rumbledAt > kRenewAfter) {
        Rumble(s);
    }
    bool pressed[SDL_CONTROLLER_BUTTON_MAX];
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        pressed[b] = SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b)) != 0;
    }
    out->wButtons = PadButtonsFromSdl(pressed, SDL_CONTROLLER_BUTTON_MAX);
    out->bLeftTrigger = PadTriggerFromSdl(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    out->bRightTrigger = PadTriggerFromSdl(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    out->sThumbLX = PadAxisFromSdl(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX), false);
    out->sThumbLY = PadAxisFromSdl(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY), true);
    out->sThumbRX = PadAxisFromSdl(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX), false);
    out->sThumbRY = PadAxisFromSdl(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY), true);
    return true;
}

bool SetMotors(WORD left, WORD right) {
    if (Controller() == nullptr) {
        return false;
    }
    SdlPad& s = S();
    s.left = left;
    s.right = right;
    Rumble(s);
    return true;
}

void Close() {
    SdlPad& s = S();
    if (s.controller != nullptr) {
        SDL_GameControllerClose(s.controller);
    }
    if (s.opened) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    s = SdlPad{};
}

// SDL's buttons, by SDL_GameControllerButton, as the pad's bits; the guide button has none.
struct ButtonBit {
    int  sdl;
    WORD bit;
};
const ButtonBit kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
    {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
    {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
    {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
    {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
    {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
};

}  // namespace

const PadBackend g_padSdl = {"sdl2", Read, SetMotors, Close};

SHORT PadAxisFromSdl(int16_t value, bool turn) {
    if (!turn) {
        return value;
    }
    return value == -32768 ? SHORT(32767) : SHORT(-value);
}

BYTE PadTriggerFromSdl(int16_t value) {
    if (value <= 0) {
        return 0;
    }
    return static_cast<BYTE>((int32_t(value) * 255 + 16383) / 32767);
}

WORD PadButtonsFromSdl(const bool* pressed, int count) {
    WORD buttons = 0;
    for (const ButtonBit& b : kButtons) {
        if (b.sdl < count && pressed[b.sdl]) {
            buttons = static_cast<WORD>(buttons | b.bit);
        }
    }
    return buttons;
}

}  // namespace plat
