// Input pushed through SDL's own event queue on the offscreen driver reaches the window
// procedure exactly as the same input scripted for the headless back end does. The suite's name
// ends in "Gl": an SDL window is made GL-capable, which loads the GL libraries.
#include <gtest/gtest.h>

#include <windows.h>
#include <plat/Test.h>

#include <SDL.h>

#include <vector>

namespace {

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen& other) const {
        return message == other.message && wParam == other.wParam && lParam == other.lParam;
    }
};
std::vector<Seen> g_seen;

LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
        message == WM_MOUSEMOVE) {
        g_seen.push_back({message, wParam, lParam});
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Runs `send` over a fresh window of the back end, then drains the queue twice (a frame each).
std::vector<Seen> Through(const char* backend, void (*send)()) {
    plat::SelectUserBackend(backend);
    plat::ResetUserLayer();
    g_seen.clear();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = Record;
    windowClass.lpszClassName = "Twins";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "Twins", "t", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr, nullptr, nullptr,
                                  nullptr);
    EXPECT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    send();
    for (int pass = 0; pass < 3; ++pass) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
    }
    plat::ResetUserLayer();
    return g_seen;
}

void PushKey(Uint32 type, SDL_Scancode code) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
}

void PushButton(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

TEST(SdlTwinsGl, KeysAndButtonsArriveAsTheirHeadlessTwins) {
    const std::vector<Seen> sdl = Through("sdl2", [] {
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_D);
        PushKey(SDL_KEYUP, SDL_SCANCODE_D);
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_SEMICOLON);
        PushButton(SDL_MOUSEBUTTONDOWN, 10, 20);
        PushButton(SDL_MOUSEBUTTONUP, 10, 20);
    });
    const std::vector<Seen> headless = Through("headless", [] {
        plat::HeadlessKey(0, 7, true);  // 'd'
        plat::HeadlessKey(0, 7, false);
        plat::HeadlessKey(0, 51, true);  // ';'
        plat::HeadlessMouseButton(0, 1, true, 10, 20);
        plat::HeadlessMouseButton(0, 1, false, 10, 20);
    });
    plat::SelectUserBackend("sdl2");
    ASSERT_EQ(sdl.size(), 5u);
    EXPECT_TRUE(sdl == headless);
}

}  // namespace
