// Input events packed into window messages bit for bit as the game's window procedure expects:
// PC set-1 scan codes with the extended bit, Alt, previous-state and transition bits, signed
// 16-bit mouse co-ordinates and the wheel delta in the high word.
#include "user/Core.h"

namespace plat {

namespace {

// One row of the table below: a HID usage with its set-1 scan code, extended flag and virtual key.
struct UsageKey {
    uint16_t usage;
    uint8_t  scan;
    bool     extended;
    uint8_t  virtualKey;
};

// USB HID keyboard usages -> set-1 scan codes. Virtual keys follow a United Kingdom layout.
const UsageKey kKeys[] = {
    {4, 0x1E, false, 'A'},  {5, 0x30, false, 'B'},  {6, 0x2E, false, 'C'},  {7, 0x20, false, 'D'},
    {8, 0x12, false, 'E'},  {9, 0x21, false, 'F'},  {10, 0x22, false, 'G'}, {11, 0x23, false, 'H'},
    {12, 0x17, false, 'I'}, {13, 0x24, false, 'J'}, {14, 0x25, false, 'K'}, {15, 0x26, false, 'L'},
    {16, 0x32, false, 'M'}, {17, 0x31, false, 'N'}, {18, 0x18, false, 'O'}, {19, 0x19, false, 'P'},
    {20, 0x10, false, 'Q'}, {21, 0x13, false, 'R'}, {22, 0x1F, false, 'S'}, {23, 0x14, false, 'T'},
    {24, 0x16, false, 'U'}, {25, 0x2F, false, 'V'}, {26, 0x11, false, 'W'}, {27, 0x2D, false, 'X'},
    {28, 0x15, false, 'Y'}, {29, 0x2C, false, 'Z'},
    {30, 0x02, false, '1'}, {31, 0x03, false, '2'}, {32, 0x04, false, '3'}, {33, 0x05, false, '4'},
    {34, 0x06, false, '5'}, {35, 0x07, false, '6'}, {36, 0x08, false, '7'}, {37, 0x09, false, '8'},
    {38, 0x0A, false, '9'}, {39, 0x0B, false, '0'},
    {40, 0x1C, false, VK_RETURN}, {41, 0x01, false, VK_ESCAPE}, {42, 0x0E, false, VK_BACK},
    {43, 0x0F, false, VK_TAB},    {44, 0x39, false, VK_SPACE},  {45, 0x0C, false, VK_OEM_MINUS},
    {46, 0x0D, false, VK_OEM_PLUS}, {47, 0x1A, false, VK_OEM_4}, {48, 0x1B, false, VK_OEM_6},
    {49, 0x2B, false, VK_OEM_5},  // backslash of a US board: the same key as '#' of a UK one
    {50, 0x2B, false, VK_OEM_7},  // '#'
    {51, 0x27, false, VK_OEM_1},  {52, 0x28, false, VK_OEM_3},  {53, 0x29, false, VK_OEM_8},
    {54, 0x33, false, VK_OEM_COMMA}, {55, 0x34, false, VK_OEM_PERIOD}, {56, 0x35, false, VK_OEM_2},
    {57, 0x3A, false, VK_CAPITAL},
    {58, 0x3B, false, VK_F1},      {59, 0x3C, false, VK_F1 + 1}, {60, 0x3D, false, VK_F1 + 2},
    {61, 0x3E, false, VK_F1 + 3},  {62, 0x3F, false, VK_F1 + 4}, {63, 0x40, false, VK_F1 + 5},
    {64, 0x41, false, VK_F1 + 6},  {65, 0x42, false, VK_F1 + 7}, {66, 0x43, false, VK_F1 + 8},
    {67, 0x44, false, VK_F1 + 9},  {68, 0x57, false, VK_F1 + 10}, {69, 0x58, false, VK_F1 + 11},
    {70, 0x37, true, VK_SNAPSHOT}, {71, 0x46, false, VK_SCROLL}, {72, 0x45, false, VK_PAUSE},
    {73, 0x52, true, VK_INSERT},   {74, 0x47, true, VK_HOME},   {75, 0x49, true, VK_PRIOR},
    {76, 0x53, true, VK_DELETE},   {77, 0x4F, true, VK_END},    {78, 0x51, true, VK_NEXT},
    {79, 0x4D, true, VK_RIGHT},    {80, 0x4B, true, VK_LEFT},   {81, 0x50, true, VK_DOWN},
    {82, 0x48, true, VK_UP},
    {83, 0x45, true, VK_NUMLOCK},  {84, 0x35, true, VK_DIVIDE}, {85, 0x37, false, VK_MULTIPLY},
    {86, 0x4A, false, VK_SUBTRACT}, {87, 0x4E, false, VK_ADD},  {88, 0x1C, true, VK_RETURN},
    {89, 0x4F, false, VK_NUMPAD0 + 1}, {90, 0x50, false, VK_NUMPAD0 + 2}, {91, 0x51, false, VK_NUMPAD0 + 3},
    {92, 0x4B, false, VK_NUMPAD0 + 4}, {93, 0x4C, false, VK_NUMPAD0 + 5}, {94, 0x4D, false, VK_NUMPAD0 + 6},
    {95, 0x47, false, VK_NUMPAD0 + 7}, {96, 0x48, false, VK_NUMPAD0 + 8}, {97, 0x49, false, VK_NUMPAD0 + 9},
    {98, 0x52, false, VK_NUMPAD0}, {99, 0x53, false, VK_DECIMAL},
    {100, 0x56, false, VK_OEM_102},  // '\' left of Z on a UK board
    {101, 0x5D, true, VK_APPS},
    {224, 0x1D, false, VK_CONTROL}, {225, 0x2A, false, VK_SHIFT}, {226, 0x38, false, VK_MENU},
    {227, 0x5B, true, VK_LWIN},     {228, 0x1D, true, VK_CONTROL}, {229, 0x36, false, VK_SHIFT},
    {230, 0x38, true, VK_MENU},     {231, 0x5C, true, VK_RWIN},
};

// Modifier usages used as indices into InputState::keyDown when an event carries mods -1.
constexpr uint32_t kUsageLeftControl = 224, kUsageLeftShift = 225, kUsageLeftAlt = 226;
constexpr uint32_t kUsageRightControl = 228, kUsageRightShift = 229, kUsageRightAlt = 230;

// Derives modifier bits from the keys seen down, either side setting the bit. PackInput updates
// keyDown before calling this, so a modifier's own press counts as held and its own release does
// not.
int ModsFromState(const InputState& state) {
    int mods = 0;
    if (state.keyDown[kUsageLeftShift] || state.keyDown[kUsageRightShift]) mods |= kModShift;
    if (state.keyDown[kUsageLeftControl] || state.keyDown[kUsageRightControl]) mods |= kModControl;
    if (state.keyDown[kUsageLeftAlt] || state.keyDown[kUsageRightAlt]) mods |= kModAlt;
    return mods;
}

// Example: x = -5 is stored as 0xFFFB in the low word, and a procedure reading it as signed gets
// -5 back; values beyond the 16-bit range wrap.
LPARAM PackPoint(int x, int y) {
    // Signed 16-bit halves: a captured mouse left of or above the window gives negative values.
    return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)), static_cast<WORD>(static_cast<int16_t>(y)));
}

}  // namespace

// Linear search of the table, first match wins; a usage with no row (such as 102) gives false and
// leaves *out untouched.
bool KeyFromUsage(uint32_t usage, KeyInfo* out) {
    for (const UsageKey& k : kKeys) {
        if (k.usage == usage) {
            *out = KeyInfo{k.scan, k.extended, k.virtualKey};
            return true;
        }
    }
    return false;
}

// state carries key-down flags by usage, the pointer position and held buttons from call to call.
// The message goes to the window's handle, or a null handle without a window, stamped with
// GetTickCount.
bool PackInput(const InputEvent& event, InputState& state, const WindowCore* window, MSG* out) {
    *out = MSG{};
    out->hwnd = window != nullptr ? window->handle : nullptr;
    out->time = GetTickCount();
    switch (event.kind) {
        case InputEvent::KeyDown:
        case InputEvent::KeyUp: {
            KeyInfo key;
            // Usages of 256 or more would index past keyDown, so they are turned away before the
            // table is searched.
            if (event.usage >= 256 || !KeyFromUsage(event.usage, &key)) {
                return false;  // no scan code to report
            }
            const bool down = event.kind == InputEvent::KeyDown;
            // Read before the update so that a second KeyDown with no KeyUp between is reported as
            // already down.
            const bool wasDown = state.keyDown[event.usage];
            state.keyDown[event.usage] = down;
            const int mods = event.mods >= 0 ? event.mods : ModsFromState(state);
            const bool alt = (mods & kModAlt) != 0;
            // lParam layout: repeat count 1 in bits 0-15, scan code in 16-23, extended 24, Alt 29,
            // previous state 30, transition 31. Example: pressing A (scan 0x1E) with no Alt gives
            // 0x001E0001, and its release gives 0xC01E0001.
            DWORD bits = 1u | (static_cast<DWORD>(key.scan) << 16);
            if (key.extended) bits |= 1u << 24;
            // The Alt key's own release no longer has Alt held.
            if (alt) bits |= 1u << 29;
            // Set for every release, and for a press the back end marked as repeat or the core
            // already saw down.
            if (!down || event.repeat || wasDown) bits |= 1u << 30;
            if (!down) bits |= 1u << 31;
            // Keys pressed with Alt held (and F10) are system keys.
            const bool system = alt || key.virtualKey == VK_F10;
            out->message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
            out->wParam = key.virtualKey;
            out->lParam = static_cast<LPARAM>(bits);
            return true;
        }
        case InputEvent::MouseMove:
        case InputEvent::ButtonDown:
        case InputEvent::ButtonUp:
        case InputEvent::Wheel: {
            // Button numbers other than 1, 2 and 3 map to no bit: moves and wheel turns still
            // pack, but such a press or release gives false.
            int buttonBit = event.button == 1 ? MK_LBUTTON : event.button == 3 ? MK_RBUTTON
                          : event.button == 2 ? MK_MBUTTON : 0;
            // Updated before wParam is built, so a press reports its own button as held and a
            // release does not.
            if (event.kind == InputEvent::ButtonDown) state.buttons |= buttonBit;
            if (event.kind == InputEvent::ButtonUp) state.buttons &= ~buttonBit;
            // A wheel event carries no position, so the last known pointer position is kept for
            // it.
            if (event.kind != InputEvent::Wheel) {
                state.mouseX = event.x;
                state.mouseY = event.y;
            }
            const int mods = event.mods >= 0 ? event.mods : ModsFromState(state);
            // There is no MK_ bit for Alt, so only Shift and Control are added.
            WPARAM keys = static_cast<WPARAM>(state.buttons);
            if (mods & kModShift) keys |= MK_SHIFT;
            if (mods & kModControl) keys |= MK_CONTROL;
            switch (event.kind) {
                case InputEvent::MouseMove: out->message = WM_MOUSEMOVE; break;
                case InputEvent::ButtonDown:
                    if (buttonBit == 0) return false;
                    out->message = buttonBit == MK_LBUTTON ? WM_LBUTTONDOWN : buttonBit == MK_RBUTTON ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
                    break;
                case InputEvent::ButtonUp:
                    if (buttonBit == 0) return false;
                    out->message = buttonBit == MK_LBUTTON ? WM_LBUTTONUP : buttonBit == MK_RBUTTON ? WM_RBUTTONUP : WM_MBUTTONUP;
                    break;
                default: {
                    // The wheel reports screen co-ordinates and the delta in the high word.
                    out->message = WM_MOUSEWHEEL;
                    // Example: 1 notch gives 120, and -2 gives -240, stored as 0xFF10 in the high
                    // word.
                    const int delta = event.wheel * WHEEL_DELTA;
                    keys |= static_cast<WPARAM>(static_cast<WORD>(static_cast<int16_t>(delta))) << 16;
                    // The client position plus the window's client origin gives screen
                    // co-ordinates; without a window the client position is used as is.
                    int sx = state.mouseX + (window != nullptr ? window->x : 0);
                    int sy = state.mouseY + (window != nullptr ? window->y : 0);
                    out->wParam = keys;
                    out->lParam = PackPoint(sx, sy);
                    return true;
                }
            }
            out->wParam = keys;
            // Moves and buttons use the event's own client position, the same one just stored in
            // state.
            out->lParam = PackPoint(event.x, event.y);
            return true;
        }
    }
    // Reached only for a kind outside the enum.
    return false;
}

}  // namespace plat
