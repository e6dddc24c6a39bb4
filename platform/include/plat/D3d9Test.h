// Controls of the Direct3D 9-shaped layer for tests: the back end, the recording back end's call
// trace and adapter, injected faults and the GL back end's capture hook. Not part of the API the
// game and engine see.
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// "gl" or "record"; null returns to the default (gl on the SDL window back end, record on the
// headless one). WOOLRUN_D3D9 names one when nothing was selected. Takes effect at Direct3DCreate9.
void        SelectD3d9Backend(const char* name);
const char* D3d9BackendName();  // the back end Direct3DCreate9 would use now

// ---- the call trace (recording back end): every API call with its arguments and result.
// Kept only once a test asks for it: a long headless run of the game would otherwise pay for
// formatting every call and grow by every entry. Asking takes effect at once, on any device.
void D3d9TraceCalls(bool on);
struct D3d9Call {
    std::string name;  // "IDirect3DDevice9::SetRenderState"
    std::string args;  // "137, 0"
    HRESULT     result;
};
const std::vector<D3d9Call>& D3d9Calls();
size_t D3d9CallCount(const char* name);  // by full name, or by method name alone ("Reset")
void   D3d9ClearCalls();

// The layer's own log lines ("where - what"), kept for tests; cleared by D3d9ResetTestControls.
const std::vector<std::string>& D3d9LogLines();
bool D3d9LogHolds(const std::string& fragment);

// Objects of the layer still alive (devices excluded).
size_t D3d9LiveObjects();

// ---- injected faults (both back ends)
// Every live device is lost: TestCooperativeLevel and Present give D3DERR_DEVICELOST for
// `lostCalls` calls, then D3DERR_DEVICENOTRESET until a Reset succeeds.
void D3d9InjectLost(int lostCalls);
// The next `times` Reset calls fail with `code`.
void D3d9InjectResetFailure(int times, HRESULT code);
enum class D3d9Kind { Texture, CubeTexture, Surface, VertexBuffer, IndexBuffer, Declaration, VertexShader, Device, SwapChain };
// The `nth` creation (1 = the next) of `kind` fails with `code` (D3DERR_OUTOFVIDEOMEMORY or
// D3DERR_INVALIDCALL).
void D3d9InjectCreateFailure(D3d9Kind kind, int nth, HRESULT code);

// ---- the recording back end's adapter, for driver branches the default device never takes.
struct D3d9ModeList {
    D3DFORMAT                   format;
    std::vector<D3DDISPLAYMODE> modes;
};
struct D3d9TestAdapter {
    std::string               description = "test adapter";
    DWORD                     vendorId = 0;
    DWORD                     deviceId = 0;
    D3DCAPS9                  caps;          // start from D3d9DefaultCaps()
    D3DDISPLAYMODE            desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    std::vector<D3d9ModeList> modes;         // per display format
    // Answers of the checks; null: the layer's own rules.
    std::function<HRESULT(D3DDEVTYPE, D3DFORMAT adapter, D3DFORMAT backBuffer, BOOL windowed)> checkDeviceType;
    std::function<HRESULT(D3DFORMAT adapter, DWORD usage, D3DRESOURCETYPE, D3DFORMAT)> checkDeviceFormat;
    std::function<HRESULT(D3DFORMAT adapter, D3DFORMAT target, D3DFORMAT depth)> checkDepthStencilMatch;
};
D3DCAPS9 D3d9DefaultCaps();
// Empty: the one default adapter. Used by the recording back end only.
void D3d9SetTestAdapters(std::vector<D3d9TestAdapter> adapters);

// Features the recording back end serves only on request. The GL back end always serves
// additional swap chains and palettes, and never DXT.
struct D3d9RecordOptions {
    bool additionalSwapChains = false;
    bool palettes = false;  // D3DFMT_P8 with SetPaletteEntries/SetCurrentTexturePalette
    bool dxt = false;       // DXT1-5 with block pitches
    bool dec3n = false;     // D3DDECLTYPE_DEC3N vertex elements, and D3DDTCAPS_DEC3N in the caps
};
void D3d9SetRecordOptions(const D3d9RecordOptions& options);

// Caps that report less (fewer constants, a lower shader version, fewer bits). A field reporting
// more than the device has is refused: false and a log line, nothing changed.
bool D3d9LimitCaps(const D3DCAPS9& caps);

// Forgets every control above, the trace and the log lines.
void D3d9ResetTestControls();

// ---- GL back end: the vertex-program outputs of the draws made while on, by transform feedback,
// so a CPU interpreter can be compared with GL. Per vertex reaching the rasteriser (strips and
// fans come as separate primitives) kD3d9CapturedFloats floats: gl_Position (x', y', z', w) as GL
// gets it, then oD0, oD1, oT0-oT7 (4 each) and oFog. The program's own oPos is
// (x' - w / viewport width, w / viewport height - y', (z' + w) / 2, w).
constexpr int kD3d9CapturedFloats = 45;
void D3d9GlCaptureVertexOutputs(bool on);
const std::vector<float>& D3d9GlCapturedOutputs();

// ---- recording back end: draws made with a vertex shader while on run it on the CPU
// interpreter. Per vertex the draw reads, in the order it reads them (index order for indexed
// draws), kD3d9CapturedFloats floats: the program's oPos, oD0, oD1, oT0-oT7 and oFog.
void D3d9RecordVertexOutputs(bool on);
const std::vector<float>& D3d9RecordedVertexOutputs();

// ---- GL back end: what Present shows in the window, rows top to bottom as seen on screen
// (A8R8G8B8 words), kept from each Present made while on.
void D3d9GlCaptureWindow(bool on);
bool D3d9GlWindowPicture(std::vector<uint32_t>* pixels, int* width, int* height);
size_t D3d9GlWindowPictures();  // presents captured since capture was last switched

// ---- GL back end: drops every cached program, so the next draws generate and link theirs again
// (for measuring what the program cache saves).
void D3d9GlForgetPrograms(IDirect3DDevice9* device);

// ---- reading pixels back for tests: the current render target 0 as top-down A8R8G8B8 rows.
bool D3d9ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>* pixels, int* width, int* height);

}  // namespace plat
