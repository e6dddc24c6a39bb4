// d3d9scene [--png FILE]: draws the Direct3D 9-shaped layer's demo scene on the GL back end, in
// a window until it is closed, or once offscreen into a PNG file.
#include <d3d9.h>
#include <plat/D3d9Test.h>
#include <plat/Test.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/platform/d3d9/Scene.h"
#include "tests/support/ArgbPng.h"

namespace {

// Set by SceneProc when the window is closed or Escape is pressed; the windowed loop in main reads
// it after draining each batch of messages.
bool g_closed = false;

// Close, destroy and Escape are handled alike: the flag is raised and 0 returned, so
// DefWindowProcA never sees WM_CLOSE and the window is not destroyed while the loop still presents
// to it.
LRESULT CALLBACK SceneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE || message == WM_DESTROY || (message == WM_KEYDOWN && wParam == VK_ESCAPE)) {
        g_closed = true;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    const char* png = nullptr;
    for (int i = 1; i < argc; ++i) {
        // "--png" consumes the next argument; a trailing "--png" with no file, or any other
        // argument, prints the usage and exits with 2.
        if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
            png = argv[++i];
        } else {
            std::fprintf(stderr, "usage: d3d9scene [--png FILE]\n");
            return 2;
        }
    }
    // Overwrite flag 0 keeps any SDL_VIDEODRIVER already in the environment, so only an unset
    // driver becomes "offscreen", and only in PNG mode.
    if (png != nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    plat::SelectD3d9Backend("gl");
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = SceneProc;
    windowClass.lpszClassName = "d3d9scene";
    RegisterClassA(&windowClass);
    // AdjustWindowRect grows the rectangle so that the client area, not the outer frame, is kWidth
    // by kHeight and matches the back buffer.
    RECT rect{0, 0, d3d9scene::kWidth, d3d9scene::kHeight};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExA(0, "d3d9scene", "Direct3D 9 on OpenGL: demo scene", WS_OVERLAPPEDWINDOW, 0, 0,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (window == nullptr || d3d == nullptr) {
        std::fprintf(stderr, "d3d9scene: no window or no Direct3D object\n");
        return 1;
    }
    // The back buffer has the scene's size in A8R8G8B8, with a D24S8 depth-stencil and one
    // vertical blank per Present.
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = d3d9scene::kWidth;
    params.BackBufferHeight = d3d9scene::kHeight;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_COPY;
    params.hDeviceWindow = window;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    IDirect3DDevice9* dev = nullptr;
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &dev) != D3D_OK) {
        // The reason shown is the newest line of the D3D9 log, if any.
        std::fprintf(stderr, "d3d9scene: no device (%s)\n",
                     plat::D3d9LogLines().empty() ? "no reason logged" : plat::D3d9LogLines().back().c_str());
        d3d->Release();
        return 1;
    }
    int status = 0;
    if (png != nullptr) {
        testsupport::ArgbPicture picture;
        // Short-circuit order: draw, read back, then write; the first failure skips the rest and
        // sets status 1, and the device is still released below.
        if (!d3d9scene::DrawScene(dev) ||
            !plat::D3d9ReadBackBuffer(dev, &picture.pixels, &picture.width, &picture.height) ||
            !testsupport::WriteArgbPng(png, picture)) {
            std::fprintf(stderr, "d3d9scene: the scene was not drawn or written\n");
            status = 1;
        }
    } else {
        ShowWindow(window, SW_SHOW);
        while (!g_closed) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            if (!d3d9scene::DrawScene(dev) || FAILED(dev->Present(nullptr, nullptr, nullptr, nullptr))) {
                status = 1;
                break;
            }
        }
    }
    // The device is released before the Direct3D object that created it.
    dev->Release();
    d3d->Release();
    return status;
}
