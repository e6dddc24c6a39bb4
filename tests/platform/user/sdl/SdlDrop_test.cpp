// Drops on the SDL back end's window (SDL's offscreen driver): the files of one drop arrive as
// one WM_DROPFILES, in the order SDL gave them. The window is GL-capable, hence the suite's name.
#include <gtest/gtest.h>

#include <SDL.h>
#include <windows.h>
#include <plat/Test.h>

#include <string>
#include <vector>

namespace {

// One entry per WM_DROPFILES received, holding that drop's paths in the order DragQueryFileA gives
// them.
std::vector<std::vector<std::string>> g_drops;

// Every message except WM_DROPFILES goes to DefWindowProcA. A drop is read whole, recorded,
// released and answered with 0.
LRESULT CALLBACK DropProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_DROPFILES) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    std::vector<std::string> paths;
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Sizes the buffer from the length query plus one for the terminator. No fixed size is
        // assumed, which is what lets the 300-character name below arrive whole.
        std::string path(DragQueryFileA(drop, i, nullptr, 0) + 1, '\0');
        // DragQueryFileA returns the number of characters copied, without the terminator, so the
        // resize drops the trailing null.
        path.resize(DragQueryFileA(drop, i, path.data(), static_cast<UINT>(path.size())));
        paths.push_back(path);
    }
    g_drops.push_back(paths);
    DragFinish(drop);
    return 0;
}

class SdlDropGl : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SelectUserBackend("sdl2");
        plat::ResetUserLayer();
        g_drops.clear();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DropProc;
        windowClass.lpszClassName = "Drops";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        m_window = CreateWindowExA(0, "Drops", "d", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320, 200,
                                   nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        // Without this the back end discards drops for the window, as the last part of the test
        // shows.
        DragAcceptFiles(m_window, TRUE);
    }
    void TearDown() override { plat::ResetUserLayer(); }

    static void Push(Uint32 type, const char* file = nullptr) {
        SDL_Event event{};
        event.type = type;
        event.drop.file = file != nullptr ? SDL_strdup(file) : nullptr;  // the receiver frees it
        // SDL_PushEvent returns 1 when the event was queued.
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    static void Drain() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
    }

    HWND m_window = nullptr;
};

TEST_F(SdlDropGl, OneDropOfSeveralFilesIsOneMessageInOrder) {
    // The name is longer than MAX_PATH, which checks that no fixed-size buffer cuts it short on
    // the way through.
    const std::string longName = "/tmp/" + std::string(300, 'n') + ".rws";
    Push(SDL_DROPBEGIN);
    Push(SDL_DROPFILE, "/d/background_decoration_objects/012_hill.rws");
    Push(SDL_DROPFILE, "/d/placeable_decoration_objects/003_sign.rws");
    Push(SDL_DROPFILE, longName.c_str());
    Push(SDL_DROPCOMPLETE);
    Drain();
    ASSERT_EQ(g_drops.size(), 1u);
    ASSERT_EQ(g_drops[0].size(), 3u);
    EXPECT_EQ(g_drops[0][0], "\\d\\background_decoration_objects\\012_hill.rws");
    EXPECT_EQ(g_drops[0][1], "\\d\\placeable_decoration_objects\\003_sign.rws");
    EXPECT_EQ(g_drops[0][2], "\\tmp\\" + std::string(300, 'n') + ".rws") << "a long path arrives whole";

    // A lone file is a drop of one; an empty drop is none.
    g_drops.clear();
    // The lone file comes before the empty begin and complete pair, yet it still arrives as its
    // own single message.
    Push(SDL_DROPFILE, "/d/x.rws");
    Push(SDL_DROPBEGIN);
    Push(SDL_DROPCOMPLETE);
    Drain();
    ASSERT_EQ(g_drops.size(), 1u);
    EXPECT_EQ(g_drops[0], std::vector<std::string>{"\\d\\x.rws"});

    // A window that doesn't take files gets none.
    g_drops.clear();
    // Refusal takes effect for the next drop: its begin, file and complete are all dropped.
    DragAcceptFiles(m_window, FALSE);
    Push(SDL_DROPBEGIN);
    Push(SDL_DROPFILE, "/d/y.rws");
    Push(SDL_DROPCOMPLETE);
    Drain();
    EXPECT_TRUE(g_drops.empty());
}

}  // namespace
