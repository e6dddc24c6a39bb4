/*
 * Checks the pure conversions from SDL controller values to XInput ones: axes, triggers and the
 * button bit mask. It then checks XInputGetState and XInputSetState on the headless and sdl2 pad
 * back ends. PadTest's TearDown resets the user layer and clears the pad back-end selection, so
 * each test picks its own. The headless test scripts pad 0 and reads the motor values back. The
 * SDL test attaches a virtual controller and catches rumble through RecordRumble into g_rumbled.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <xinput.h>

#include <plat/Test.h>

#include <SDL.h>

#include "xinput/Pad.h"

namespace {

// When turn is set, the axis is negated. Because +32768 doesn't fit in a SHORT, -32768 becomes
// 32767, while 32767 becomes -32767 and 8000 becomes -8000.
struct Axis { int16_t sdl; bool turn; SHORT pad; };
const Axis kAxes[] = {
    {0, false, 0}, {-32768, false, -32768}, {32767, false, 32767},
    {0, true, 0}, {-32768, true, 32767}, {32767, true, -32767}, {8000, true, -8000},
};
struct Trigger { int16_t sdl; BYTE pad; };
// The expected values fit SDL's 0 to 32767 trigger range divided by 128, with negatives clamped to
// 0. For example, 128 gives 1, 16384 gives 128 and 32767 gives 255.
const Trigger kTriggers[] = {{0, 0}, {-1, 0}, {128, 1}, {16384, 128}, {32767, 255}};

TEST(PadMapping, AxesAndTriggers) {
    for (const Axis& c : kAxes) {
        SCOPED_TRACE(std::to_string(c.sdl) + (c.turn ? " turned" : ""));
        EXPECT_EQ(plat::PadAxisFromSdl(c.sdl, c.turn), c.pad);
    }
    for (const Trigger& c : kTriggers) {
        SCOPED_TRACE(c.sdl);
        EXPECT_EQ(plat::PadTriggerFromSdl(c.sdl), c.pad);
    }
}

// The guide button has no XInput bit, so it maps to 0.
struct Button { SDL_GameControllerButton sdl; WORD bit; };
const Button kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A}, {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
    {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X}, {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
    {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK}, {SDL_CONTROLLER_BUTTON_GUIDE, 0},
    {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
};

TEST(PadMapping, Buttons) {
    for (const Button& c : kButtons) {
        SCOPED_TRACE(c.sdl);
        // Only one button is pressed per case, so each expected mask is that button's single bit.
        bool pressed[SDL_CONTROLLER_BUTTON_MAX] = {};
        pressed[c.sdl] = true;
        EXPECT_EQ(plat::PadButtonsFromSdl(pressed, SDL_CONTROLLER_BUTTON_MAX), c.bit);
    }
}

class PadTest : public ::testing::Test {
protected:
    void TearDown() override {
        plat::ResetUserLayer();
        plat::SelectPadBackend(nullptr);
    }
};

TEST_F(PadTest, HeadlessScriptAndMotors) {
    plat::SelectPadBackend("headless");
    XINPUT_STATE state = {};
    XINPUT_VIBRATION motors = {100, 200};
    // Before HeadlessPad is called, pad 0 counts as unplugged for both reading and setting the
    // motors.
    EXPECT_EQ(XInputGetState(0, &state), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(XInputSetState(0, &motors), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    // Index 4 is past XInput's four pads, and a null state pointer is also refused. Both give
    // ERROR_BAD_ARGUMENTS, not "not connected".
    EXPECT_EQ(XInputGetState(4, &state), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));
    EXPECT_EQ(XInputGetState(0, nullptr), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));

    // The checks below show the field order: buttons, left trigger, right trigger, left X, left Y,
    // right X, right Y.
    plat::HeadlessPad(0, {XINPUT_GAMEPAD_A, 7, 255, -32768, 32767, 1, -1});
    ASSERT_EQ(XInputGetState(0, &state), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(state.Gamepad.wButtons, XINPUT_GAMEPAD_A);
    EXPECT_EQ(state.Gamepad.bLeftTrigger, 7);
    EXPECT_EQ(state.Gamepad.bRightTrigger, 255);
    EXPECT_EQ(state.Gamepad.sThumbLX, -32768);
    EXPECT_EQ(state.Gamepad.sThumbLY, 32767);
    EXPECT_EQ(state.Gamepad.sThumbRY, -1);
    const DWORD packet = state.dwPacketNumber;
    EXPECT_EQ(XInputGetState(1, &state), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));  // pad 0 only
    ASSERT_EQ(XInputGetState(0, &state), static_cast<DWORD>(ERROR_SUCCESS));
    // Reading a state that hasn't changed gives back the same packet number.
    EXPECT_EQ(state.dwPacketNumber, packet);  // unchanged state, unchanged packet

    EXPECT_EQ(XInputSetState(0, &motors), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(plat::HeadlessPadGetMotors().left, 100);
    EXPECT_EQ(plat::HeadlessPadGetMotors().right, 200);
    plat::HeadlessPadUnplug(0);
    XINPUT_VIBRATION off = {0, 0};
    EXPECT_EQ(XInputSetState(0, &off), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    // After unplugging, setting the motors fails and the last values that were set stay.
    EXPECT_EQ(plat::HeadlessPadGetMotors().left, 100);  // kept
    EXPECT_EQ(XInputGetState(0, &state), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
}

// SDL's virtual game controller on the offscreen driver, as a plugged-in pad would be seen.
struct Rumbled {
    Uint16 low = 0;
    Uint16 high = 0;
};
// The low and high motor values last passed to the virtual controller's Rumble callback.
Rumbled g_rumbled;

// Returning 0 reports the rumble as done.
int RecordRumble(void*, Uint16 low, Uint16 high) {
    g_rumbled = {low, high};
    return 0;
}

TEST_F(PadTest, SdlGameControllerIsPadZero) {
    plat::SelectPadBackend("sdl2");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    XINPUT_STATE state = {};
    const bool before = XInputGetState(0, &state) == ERROR_SUCCESS;
    // The test relies on the virtual controller becoming pad 0, so a controller already present
    // makes the result meaningless.
    if (before) {
        GTEST_SKIP() << "a real game controller is plugged in";
    }
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // Both masks mark every axis and every button as present.
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.Rumble = RecordRumble;
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* joystick = SDL_JoystickOpen(device);
    ASSERT_NE(joystick, nullptr);
    ASSERT_EQ(XInputGetState(0, &state), static_cast<DWORD>(ERROR_SUCCESS));  // plugged in, at rest
    EXPECT_EQ(state.Gamepad.wButtons, 0);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
    // SDL's Y axis is negative when pushed up. This full-up value reads as 32767 below, the turned
    // case of kAxes.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 16000);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);

    ASSERT_EQ(XInputGetState(0, &state), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(state.Gamepad.wButtons, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_DOWN);
    EXPECT_EQ(state.Gamepad.sThumbLY, 32767);  // pushed up
    EXPECT_EQ(state.Gamepad.sThumbLX, 16000);
    EXPECT_EQ(state.Gamepad.bRightTrigger, 255);
    EXPECT_EQ(state.Gamepad.bLeftTrigger, 0);
    XINPUT_VIBRATION motors = {40000, 1000};
    // The motor values reach the controller unchanged: left as the low-frequency value and right
    // as the high-frequency value.
    EXPECT_EQ(XInputSetState(0, &motors), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(g_rumbled.low, 40000);
    EXPECT_EQ(g_rumbled.high, 1000);

    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(device);
    // Once the virtual controller is closed and detached, pad 0 is no longer connected.
    EXPECT_EQ(XInputGetState(0, &state), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
