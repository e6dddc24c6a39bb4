/*
 * Converts SDL events to the layer's InputEvent with SdlEventToInput, then packs them into Win32
 * messages with PackInput. The tests check the message, wParam and lParam bit by bit. A single
 * InputState passed to every PackInput call remembers held keys, buttons and the last mouse
 * position. That memory drives the previous-state bit, the MK_ flags and the wheel's position.
 * Key, Button, Motion and Wheel build zeroed SDL events with only the fields the conversion reads.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "user/Core.h"
#include "user/sdl/Sdl.h"

namespace {

using plat::InputEvent;

// Sets the pressed or released state from the event type. A nonzero repeat marks the event as
// SDL's own auto-repeat.
SDL_Event Key(Uint32 type, SDL_Scancode scancode, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// Fills only the type, the button and the client position. The button's state field stays zero.
SDL_Event Button(Uint32 type, Uint8 button, Sint32 x, Sint32 y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event Motion(Sint32 x, Sint32 y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// SDL_MOUSEWHEEL_NORMAL means a positive y is a turn away from the user, without flipping.
SDL_Event Wheel(Sint32 y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return e;
}

// Each row runs in order on one input state, so held keys and buttons carry over.
struct Row {
    const char* why;
    SDL_Event   event;
    UINT        message;
    WPARAM      wParam;
    DWORD       lParam;
};

// A key lParam has the repeat count 1 in bits 0 to 15 and the scan code in bits 16 to 23. Bit 24
// marks an extended key, bit 29 means Alt is held, bit 30 means the key was already down, and bit
// 31 marks a release. For example, Up released is 0xC0000000 | 0x01000000 | 0x48 << 16 | 1 =
// 0xC1480001. A mouse lParam carries x in the low word and y in the high word: (10, 20) gives
// 0x0014000A.
TEST(InputPacking, SdlEventsBecomeBitExactMessages) {
    const Row rows[] = {
        {"Escape down: scan 1", Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE), WM_KEYDOWN, VK_ESCAPE, 0x00010001u},
        {"Escape held: SDL repeat sets bit 30", Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, KMOD_NONE, 1), WM_KEYDOWN,
         VK_ESCAPE, 0x40010001u},
        {"Escape up: bits 30 and 31", Key(SDL_KEYUP, SDL_SCANCODE_ESCAPE), WM_KEYUP, VK_ESCAPE, 0xC0010001u},
        {"Up arrow: extended 0x48", Key(SDL_KEYDOWN, SDL_SCANCODE_UP), WM_KEYDOWN, VK_UP, 0x01480001u},
        {"Up arrow up", Key(SDL_KEYUP, SDL_SCANCODE_UP), WM_KEYUP, VK_UP, 0xC1480001u},
        {"keypad Enter: extended 0x1C", Key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER), WM_KEYDOWN, VK_RETURN, 0x011C0001u},
        {"right Ctrl: extended 0x1D", Key(SDL_KEYDOWN, SDL_SCANCODE_RCTRL, KMOD_RCTRL), WM_KEYDOWN, VK_CONTROL,
         0x011D0001u},
        {"right Ctrl up", Key(SDL_KEYUP, SDL_SCANCODE_RCTRL), WM_KEYUP, VK_CONTROL, 0xC11D0001u},
        {"Num Lock: extended 0x45", Key(SDL_KEYDOWN, SDL_SCANCODE_NUMLOCKCLEAR), WM_KEYDOWN, VK_NUMLOCK, 0x01450001u},
        {"left Alt down is a system key", Key(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT), WM_SYSKEYDOWN, VK_MENU,
         0x20380001u},
        {"F4 with Alt: system key, bit 29", Key(SDL_KEYDOWN, SDL_SCANCODE_F4, KMOD_LALT), WM_SYSKEYDOWN, VK_F4,
         0x203E0001u},
        {"F4 up with Alt", Key(SDL_KEYUP, SDL_SCANCODE_F4, KMOD_LALT), WM_SYSKEYUP, VK_F4, 0xE03E0001u},
        {"Alt's own release has no Alt", Key(SDL_KEYUP, SDL_SCANCODE_LALT), WM_KEYUP, VK_MENU, 0xC0380001u},
        {"F10 alone is a system key", Key(SDL_KEYDOWN, SDL_SCANCODE_F10), WM_SYSKEYDOWN, VK_F10, 0x00440001u},
        {"UK '#' key: scan 0x2B", Key(SDL_KEYDOWN, SDL_SCANCODE_NONUSHASH), WM_KEYDOWN, VK_OEM_7, 0x002B0001u},
        {"UK '\\' key: scan 0x56", Key(SDL_KEYDOWN, SDL_SCANCODE_NONUSBACKSLASH), WM_KEYDOWN, VK_OEM_102, 0x00560001u},
        {"left Shift down", Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), WM_KEYDOWN, VK_SHIFT, 0x002A0001u},
        {"move with Shift held: MK_SHIFT", Motion(10, 20), WM_MOUSEMOVE, MK_SHIFT, 0x0014000Au},
        {"left button down", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20), WM_LBUTTONDOWN,
         MK_LBUTTON | MK_SHIFT, 0x0014000Au},
        {"captured move left of the window: signed halves", Motion(-3, 5), WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT,
         0x0005FFFDu},
        {"left button up", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 0), WM_LBUTTONUP, MK_SHIFT, 0u},
        {"right button down", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 7, 8), WM_RBUTTONDOWN,
         MK_RBUTTON | MK_SHIFT, 0x00080007u},
        {"right button up", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 7, 8), WM_RBUTTONUP, MK_SHIFT, 0x00080007u},
        {"left Shift up", Key(SDL_KEYUP, SDL_SCANCODE_LSHIFT), WM_KEYUP, VK_SHIFT, 0xC02A0001u},
        {"wheel away: +120 in the high word, screen co-ordinates", Wheel(1), WM_MOUSEWHEEL, 120u << 16,
         0x006C006Bu},
        {"wheel towards: -120", Wheel(-1), WM_MOUSEWHEEL, 0xFF880000u, 0x006C006Bu},
        {"left Ctrl down", Key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL), WM_KEYDOWN, VK_CONTROL, 0x001D0001u},
        {"move with Ctrl held: MK_CONTROL", Motion(1, 2), WM_MOUSEMOVE, MK_CONTROL, 0x00020001u},
    };
    // The handle only needs to be some distinct value that the packed msg.hwnd can be compared
    // with, so it points at the window object itself.
    plat::WindowCore window;
    window.handle = reinterpret_cast<HWND>(&window);
    window.x = 100;  // the client area's screen position
    window.y = 100;
    // One state shared by all rows. This is why the Shift pressed in one row shows up as MK_SHIFT
    // in later mouse rows. It is also why the wheel uses the last button position (7, 8) plus the
    // window's (100, 100), giving (107, 108) = 0x006C006B.
    plat::InputState state;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        InputEvent input;
        ASSERT_TRUE(plat::SdlEventToInput(row.event, &input));
        MSG msg;
        ASSERT_TRUE(plat::PackInput(input, state, &window, &msg));
        EXPECT_EQ(msg.hwnd, window.handle);
        EXPECT_EQ(msg.message, row.message);
        EXPECT_EQ(msg.wParam, row.wParam);
        EXPECT_EQ(static_cast<DWORD>(msg.lParam), row.lParam);
        EXPECT_EQ(static_cast<uint64_t>(msg.lParam) >> 32, 0u);  // the high half stays clear, as a DWORD
    }
}

// Both calls use the same key-down event without SDL's repeat flag. The state alone remembers that
// usage 4 is held, so the second message gets bit 30.
TEST(InputPacking, KeyHeldWithoutBackEndRepeatStillSetsPreviousState) {
    plat::WindowCore window;
    plat::InputState state;
    InputEvent down;
    down.kind = InputEvent::KeyDown;
    down.usage = 4;  // 'A'
    MSG first, second;
    ASSERT_TRUE(plat::PackInput(down, state, &window, &first));
    ASSERT_TRUE(plat::PackInput(down, state, &window, &second));
    EXPECT_EQ(first.lParam & (1 << 30), 0);
    EXPECT_NE(second.lParam & (1 << 30), 0);
    EXPECT_EQ(second.wParam, static_cast<WPARAM>('A'));
}

// A usage with no Win32 key packs to nothing. SDL_QUIT is not input, so it converts to nothing.
TEST(InputPacking, UnknownKeysAndNonInputGiveNothing) {
    plat::WindowCore window;
    plat::InputState state;
    InputEvent key;
    key.kind = InputEvent::KeyDown;
    key.usage = 0x73;  // F24: not on the board the game was made for
    MSG msg;
    EXPECT_FALSE(plat::PackInput(key, state, &window, &msg));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    InputEvent input;
    EXPECT_FALSE(plat::SdlEventToInput(quit, &input));
}

}  // namespace
