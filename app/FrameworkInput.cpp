// Keyboard and mouse window messages become small input records with the framework's own key
// codes and go to the handlers the game attached.
#include "app/FrameworkState.h"

namespace {

// Marks a scan index that has no key code.
constexpr uint32_t kNoKey = 255;

// The table is indexed by scan index (scan code, plus 128 for an extended key) and built once
// during static initialisation.
struct KeyTable {
    uint32_t codes[256];
    KeyTable() {
        for (uint32_t& c : codes) c = kNoKey;
        // Printable keys: the lower-case character of the unshifted key of a UK keyboard.
        auto row = [this](uint32_t first, const char* text) {
            // Consecutive scan codes take successive characters: row(16, "qwe...") gives 16 -> 'q'
            // and 17 -> 'w'.
            for (uint32_t i = 0; text[i] != '\0'; ++i) codes[first + i] = static_cast<unsigned char>(text[i]);
        };
        row(2, "1234567890-=");
        row(16, "qwertyuiop[]");
        row(30, "asdfghjkl;'`");
        row(43, "#");
        row(44, "zxcvbnm,./");
        codes[57] = ' ';
        codes[86] = '\\';
        codes[1] = 128;  // Escape
        // Scan codes 59 to 68 give 129 to 138, so F4 is 132, the code the Alt+F4 test looks for.
        for (uint32_t i = 0; i < 10; ++i) codes[59 + i] = 129 + i;  // F1 to F10
        codes[87] = 139;
        codes[88] = 140;
        // Extended keys sit 128 above their plain scan code. For example, 200 (72 + 128) is the up
        // arrow, while 72 alone is keypad 8 and gives 157.
        const uint32_t pairs[][2] = {
            {210, 141}, {211, 142}, {199, 143}, {207, 144}, {201, 145}, {209, 146},  // Insert .. Page Down
            {200, 147}, {208, 148}, {203, 149}, {205, 150},                          // arrows
            {82, 151},  {83, 152},  {79, 154},  {80, 158},  {81, 156},               // keypad 0 . 1 2 3
            {75, 159},  {76, 167},  {77, 160},  {71, 143},  {72, 157},  {73, 155},   // keypad 4 to 9
            {69, 161},  {197, 161}, {181, 162}, {55, 163},  {74, 164},  {78, 165},   // Num Lock, / * - +
            {156, 166}, {14, 168},  {15, 169},  {58, 170},  {28, 171},               // keypad Enter ..
            {42, 172},  {54, 173},  {29, 174},  {157, 175}, {56, 176},  {184, 177},  // shift, ctrl, alt
        };
        // A later pair overwrites any earlier entry for the same index.
        for (const auto& p : pairs) codes[p[0]] = p[1];
    }
};

const KeyTable kKeyTable;

uint32_t SendKeyboard(uint32_t code, FrameworkKeyboardRecord* record) {
    // With no handler, or with the handler disabled, the answer is kEventNotHandled. The callers
    // here ignore the answer.
    if (g_framework.keyboardHandler == nullptr || !g_framework.keyboardEnabled) return kEventNotHandled;
    return g_framework.keyboardHandler(code, record);
}

uint32_t SendMouse(uint32_t code, void* record) {
    if (g_framework.mouseHandler == nullptr || !g_framework.mouseEnabled) return kEventNotHandled;
    return g_framework.mouseHandler(code, record);
}

FrameworkMouseRecord MouseRecord(WPARAM wParam, LPARAM lParam) {
    FrameworkMouseRecord record{};
    // These macros keep the coordinate's sign, so positions left of or above the window, possible
    // while the mouse is captured, come out negative. dx and dy stay 0 here.
    record.x = static_cast<float>(GET_X_LPARAM(lParam));
    record.y = static_cast<float>(GET_Y_LPARAM(lParam));
    record.shift = (wParam & MK_SHIFT) ? 1 : 0;
    record.control = (wParam & MK_CONTROL) ? 1 : 0;
    return record;
}

}  // namespace

uint32_t TranslateScanCode(LPARAM lParam) {
    uint32_t bits = static_cast<uint32_t>(lParam);
    // Bits 16 to 23 hold the scan code and bit 24 the extended flag. Right Ctrl is scan 29,
    // extended, which gives 157.
    return ((bits >> 16) & 0xFF) + ((bits & (1u << 24)) ? 128 : 0);
}

// Indices of 256 or more give kNoKey instead of reading past the table.
uint32_t FrameworkKeyCode(uint32_t scanIndex) { return scanIndex < 256 ? kKeyTable.codes[scanIndex] : kNoKey; }

uint32_t AttachInputHandler(uint32_t device, FrameworkInputHandler handler) {
    // Attaching also enables the handler. A second attach replaces the first handler.
    if (device == 0) {
        g_framework.keyboardHandler = handler;
        g_framework.keyboardEnabled = 1;
        return 1;
    }
    if (device == 1) {
        g_framework.mouseHandler = handler;
        g_framework.mouseEnabled = 1;
        return 1;
    }
    return 0;
}

bool FrameworkHandleInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const uint32_t bits = static_cast<uint32_t>(lParam);
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            // Bit 30 is the key's previous state, set on auto-repeat.
            if (bits & (1u << 30)) return true;  // auto-repeat: one key-down per press
            uint32_t scan = TranslateScanCode(lParam);
            FrameworkKeyboardRecord record{scan, FrameworkKeyCode(scan)};
            SendKeyboard(kInputKeyDown, &record);
            return true;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            uint32_t scan = TranslateScanCode(lParam);
            FrameworkKeyboardRecord record{scan, FrameworkKeyCode(scan)};
            SendKeyboard(kInputKeyUp, &record);
            // The key-up goes to the game before the quit request.
            const bool escape = record.keyCode == 128;
            // Bit 29 is set when Alt is held. Escape quits on its key-up with or without
            // modifiers.
            const bool altF4 = message == WM_SYSKEYUP && record.keyCode == 132 && (bits & (1u << 29));
            if (escape || altF4) FrameworkEventHandler(kEventQuit, nullptr);
            return true;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            FrameworkMouseRecord record = MouseRecord(wParam, lParam);
            // Capture makes the button-up arrive even when the cursor has left the window.
            SetCapture(window);
            SendMouse(message == WM_LBUTTONDOWN ? kInputMouseLeftDown : kInputMouseRightDown, &record);
            return true;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            ReleaseCapture();
            // A button-up sends no record.
            SendMouse(message == WM_LBUTTONUP ? kInputMouseLeftUp : kInputMouseRightUp, nullptr);
            return true;
        case WM_MOUSEWHEEL: {
            // A delta of 0 counts as forward.
            FrameworkWheelRecord record{GET_WHEEL_DELTA_WPARAM(wParam) >= 0 ? 1u : 0u};
            SendMouse(kInputMouseWheel, &record);
            return true;
        }
        case WM_MOUSEMOVE: {
            // Moves are consumed but dropped while the window is inactive.
            if (!g_framework.active) return true;
            FrameworkMouseRecord record = MouseRecord(wParam, lParam);
            FrameworkWindowRecord& w = *g_framework.record;
            if (!g_framework.mousePositionValid) {
                // The move a warp of the cursor caused: only the position is taken.
                w.lastMouseX = record.x;
                w.lastMouseY = record.y;
                g_framework.mousePositionValid = 1;
                return true;
            }
            // If the last position was x 100 and this one is x 103, then dx is 3. The stored
            // position is updated only after the handler has seen the delta.
            record.dx = record.x - w.lastMouseX;
            record.dy = record.y - w.lastMouseY;
            SendMouse(kInputMouseMove, &record);
            w.lastMouseX = record.x;
            w.lastMouseY = record.y;
            return true;
        }
        default:
            return false;
    }
}
