// A window and a device of the Direct3D 9-shaped layer on a chosen back end, for the layer's tests.
#pragma once

#include <gtest/gtest.h>

#include <d3d9.h>
#include <plat/D3d9Test.h>
#include <plat/Test.h>
#include <windows.h>

#include <cstdlib>

namespace d3d9test {

inline LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Opens the window layer ("headless" or "sdl2") and one window of the given client size.
inline HWND OpenWindow(const char* userBackend, int width, int height) {
    plat::SelectUserBackend(userBackend);
    plat::ResetUserLayer();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = PlainProc;
    windowClass.lpszClassName = "D3d9Test";
    RegisterClassA(&windowClass);
    RECT rect{0, 0, width, height};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowExA(0, "D3d9Test", "d3d9", WS_OVERLAPPEDWINDOW, 0, 0, rect.right - rect.left,
                           rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
}

// The GL back end over SDL's offscreen driver (GL through llvmpipe) and one window of the given
// client size: where the pixel tests and benchmarks above the device layer draw. Null when no
// window opens.
inline HWND OpenGlWindow(int width, int height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    plat::D3d9ResetTestControls();
    plat::SelectD3d9Backend("gl");
    return OpenWindow("sdl2", width, height);
}

// Back from OpenGlWindow to the recording device and the headless window layer, capturing nothing.
inline void CloseGlWindow() {
    plat::D3d9GlCaptureWindow(false);
    plat::D3d9ResetTestControls();
    plat::SelectD3d9Backend(nullptr);
    plat::SelectUserBackend("headless");
    plat::ResetUserLayer();
}

inline D3DPRESENT_PARAMETERS WindowedParameters(HWND window) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.hDeviceWindow = window;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

class DeviceTest : public ::testing::Test {
protected:
    // Opens a device on `backend` over a window of the given client size (back-buffer size 0:
    // the client size).
    void Open(const char* backend, const char* userBackend, int width, int height) {
        plat::D3d9ResetTestControls();
        plat::SelectD3d9Backend(backend);
        window_ = OpenWindow(userBackend, width, height);
        ASSERT_NE(window_, nullptr);
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        params_ = WindowedParameters(window_);
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params_, &dev_),
                  D3D_OK);
    }
    void TearDown() override {
        if (dev_ != nullptr) dev_->Release();
        if (d3d_ != nullptr) d3d_->Release();
        plat::D3d9ResetTestControls();
        plat::SelectD3d9Backend(nullptr);
        plat::ResetUserLayer();
    }

    HWND                  window_ = nullptr;
    IDirect3D9*           d3d_ = nullptr;
    IDirect3DDevice9*     dev_ = nullptr;
    D3DPRESENT_PARAMETERS params_{};
};

}  // namespace d3d9test
