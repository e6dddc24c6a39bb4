/*
 * Implements the Direct3D 9 device over a back end: creation, Reset and release, resource
 * creation, state setters and draws. Each creator checks its arguments, gives resources and
 * shaders their back-end side, and lists the new object in objects. ObjectGone takes an object off
 * that list, and TryDestroy deletes the device only when the caller's count is 0 and the list is
 * empty. Setters write into state and raise keySerial, which Draw compares before rebuilding its
 * cached key, and uniformSerial, which marks that uniforms must be sent again. lost and lostCalls
 * make Present and TestCooperativeLevel report a lost device, and turn clears, StretchRect,
 * ColorFill and draws into successful no-ops until Reset succeeds.
 */
#include "d3d9/core/Device.h"

#include <algorithm>
#include <cstring>

#include "d3d9/core/Adapter.h"
#include "d3d9/core/Backend.h"
#include "d3d9/core/Objects.h"
#include "shader/ShaderIr.h"

namespace plat::d3d9 {

namespace {

// Largest side accepted for textures, plain and depth surfaces, and back buffers.
constexpr UINT kMaxSide = 4096;
// Largest length accepted for a vertex or index buffer: 256 MiB.
constexpr UINT kMaxBufferBytes = 256u << 20;
constexpr DWORD kMaxViewport = 1u << 14;  // GL's largest viewport on llvmpipe: larger sides are refused

// Counts mip levels down to 1x1, halving each side and holding it at 1 once reached. 256x64 gives
// 9 levels (256x64, 128x32, 64x16, 32x8, 16x4, 8x2, 4x1, 2x1, 1x1); 1x1 gives 1.
UINT FullChain(UINT width, UINT height) {
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

// Gives the vertices (or indices, for indexed draws) a primitive count needs; an unknown type sets
// ok false and returns 0. Strips and fans share vertices, so 10 triangles need 30 as a list but 12
// as a strip.
UINT VerticesOf(D3DPRIMITIVETYPE type, UINT primitives, bool* ok) {
    *ok = true;
    switch (type) {
        case D3DPT_POINTLIST: return primitives;
        case D3DPT_LINELIST: return primitives * 2;
        case D3DPT_LINESTRIP: return primitives + 1;
        case D3DPT_TRIANGLELIST: return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return primitives + 2;
        default: *ok = false; return 0;
    }
}

// True when the rectangle is non-empty and lies inside width x height, with right and bottom
// exclusive: {0,0,64,64} fits a 64x64 surface and {0,0,65,64} does not. The UINT casts are reached
// only after left >= 0 and left < right, so right and bottom are positive there.
bool RectInside(const RECT& r, UINT width, UINT height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && UINT(r.right) <= width &&
           UINT(r.bottom) <= height;
}

// The whole surface, used when a caller passes no rectangle.
RECT WholeOf(SurfaceCore& s) { return RECT{0, 0, LONG(s.Width()), LONG(s.Height())}; }

// Held by the caller, not only by device bindings (which Reset undoes).
bool CallerHolds(ObjectCore* o) {
    if (o->publicCount > 0) return true;
    // A texture whose own count is 0 still counts as held while any of its level surfaces has a
    // public count.
    if (o->kind == Kind::Texture || o->kind == Kind::CubeTexture) {
        for (SurfaceImpl* s : static_cast<TextureCore*>(o)->surfaces) {
            if (s != nullptr && s->publicCount > 0) return true;
        }
    }
    return false;
}

// Depth, blending, stencil, culling and colour writes become GL state read at each draw: they
// feed neither the program key nor a uniform, so changing one must not send every uniform again.
bool FixedStateOnly(D3DRENDERSTATETYPE type) {
    switch (type) {
        case D3DRS_ZENABLE: case D3DRS_ZWRITEENABLE: case D3DRS_ZFUNC: case D3DRS_ALPHABLENDENABLE:
        case D3DRS_SRCBLEND: case D3DRS_DESTBLEND: case D3DRS_BLENDOP: case D3DRS_CULLMODE:
        case D3DRS_STENCILENABLE: case D3DRS_STENCILFAIL: case D3DRS_STENCILZFAIL: case D3DRS_STENCILPASS:
        case D3DRS_STENCILFUNC: case D3DRS_STENCILREF: case D3DRS_STENCILMASK: case D3DRS_STENCILWRITEMASK:
        case D3DRS_COLORWRITEENABLE:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The interface pointer must be a DeviceImpl; the cast does not check this.
DeviceImpl* DeviceOf(IDirect3DDevice9* device) { return static_cast<DeviceImpl*>(device); }

// Cuts the stored viewport's size to the bound render target and keeps its origin. The sums are
// taken in 64 bits so a huge width cannot wrap. With an 800x600 target, X 700 and Width 200 give
// 100; an X of 800 or more, or no target at all, gives 0.
D3DVIEWPORT9 ViewportOnTarget(const DeviceState& state) {
    D3DVIEWPORT9 v = state.viewport;
    SurfaceCore* target = state.renderTarget;
    UINT width = target != nullptr ? target->Width() : 0, height = target != nullptr ? target->Height() : 0;
    v.Width = v.X < width ? DWORD(std::min<uint64_t>(uint64_t(v.X) + v.Width, width) - v.X) : 0;
    v.Height = v.Y < height ? DWORD(std::min<uint64_t>(uint64_t(v.Y) + v.Height, height) - v.Y) : 0;
    return v;
}

// ---- life

HRESULT DeviceImpl::ResolveParameters(const D3DPRESENT_PARAMETERS& given, D3DPRESENT_PARAMETERS* out,
                                      const char* where) {
    // Works on a copy: defaults are filled and checked, and out is written only when every check
    // passes, so a refused call leaves the caller's stored parameters as they were.
    D3DPRESENT_PARAMETERS p = given;
    // Falls back to the device's window, which Open sets before its first call here.
    if (p.hDeviceWindow == nullptr) p.hDeviceWindow = window;
    // Only a windowed device gets this default; a full-screen UNKNOWN format fails the next check.
    if (p.BackBufferFormat == D3DFMT_UNKNOWN && p.Windowed) p.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (!IsBackBufferFormat(p.BackBufferFormat)) return Fail(where, "back-buffer format not available", D3DERR_NOTAVAILABLE);
    if (p.BackBufferCount > 1) return Fail(where, "one back buffer only", D3DERR_INVALIDCALL);
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE) return Fail(where, "no multisampling", D3DERR_NOTAVAILABLE);
    if (p.EnableAutoDepthStencil && !IsServedDepthFormat(p.AutoDepthStencilFormat)) {
        return Fail(where, "depth format not available", D3DERR_NOTAVAILABLE);
    }
    // A windowed size of 0 follows the window's client area.
    if (p.Windowed && (p.BackBufferWidth == 0 || p.BackBufferHeight == 0)) {
        UINT w = 0, h = 0;
        if (!WindowClientSize(p.hDeviceWindow, &w, &h)) return Fail(where, "no window to take the size from");
        // A client area of 0, as a minimised window may report, still yields a 1-pixel side.
        if (p.BackBufferWidth == 0) p.BackBufferWidth = std::max(1u, w);
        if (p.BackBufferHeight == 0) p.BackBufferHeight = std::max(1u, h);
    }
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || p.BackBufferWidth > kMaxSide ||
        p.BackBufferHeight > kMaxSide) {
        return Fail(where, "back-buffer size out of range");
    }
    // A count of 0 means one; counts above one were refused earlier.
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    *out = p;
    return D3D_OK;
}

// Each step needs the one before. Caps and parameters are read before the back end opens, the
// device's own surfaces need the open back end, and RestoreDefaults binds those surfaces. Only a
// failure after the back end opens closes it again.
HRESULT DeviceImpl::Open(D3dImpl* owner, UINT adapterIndex, HWND focus, DWORD behaviour,
                         const D3DPRESENT_PARAMETERS& given) {
    const char* where = "IDirect3D9::CreateDevice";
    d3d = owner;
    backend = owner->backend;
    adapter = adapterIndex;
    // Set before ResolveParameters, which fills a null hDeviceWindow from it.
    window = given.hDeviceWindow != nullptr ? given.hDeviceWindow : focus;
    flags = behaviour;
    caps = DeviceCaps(backend, owner->Adapter(adapterIndex));
    HRESULT hr = ResolveParameters(given, &parameters, where);
    if (hr != D3D_OK) return hr;
    hr = backend->open(*this);
    if (hr != D3D_OK) return hr;
    hr = MakeOwnSurfaces();
    if (hr != D3D_OK) {
        backend->close(*this);
        return hr;
    }
    RestoreDefaults();
    return D3D_OK;
}

// Creates the back buffer and, when the parameters ask, the automatic depth surface, both at the
// back-buffer size. They start with no public count and one device reference in ownRefs, and are
// never added to objects, so they do not hold TryDestroy back. If either fails, DropOwnSurfaces
// frees what was made, so the two exist together or not at all.
HRESULT DeviceImpl::MakeOwnSurfaces() {
    auto make = [&](D3DFORMAT format, DWORD usage, SurfaceCore** out) -> HRESULT {
        auto* s = new SurfaceImpl();
        s->publicCount = 0;
        s->ownRefs = 1;
        s->ownedByDevice = true;
        s->device = this;
        s->pool = D3DPOOL_DEFAULT;
        s->usage = usage;
        s->format = format;
        s->backBuffer = usage == D3DUSAGE_RENDERTARGET;
        SizeLevel(s->own, format, parameters.BackBufferWidth, parameters.BackBufferHeight);
        HRESULT hr = backend->createResource(*this, *s);
        if (hr != D3D_OK) {
            // Cleared before the delete, as in CreateOnBackend, so the destructor leaves the
            // device alone.
            s->device = nullptr;
            delete s;
            return hr;
        }
        *out = s;
        return D3D_OK;
    };
    HRESULT hr = make(parameters.BackBufferFormat, D3DUSAGE_RENDERTARGET, &backBuffer);
    if (hr == D3D_OK && parameters.EnableAutoDepthStencil) {
        hr = make(parameters.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, &autoDepth);
    }
    if (hr != D3D_OK) DropOwnSurfaces();
    return hr;
}

// Gives up the device's own reference on its back buffer and automatic depth surface. Fields that
// are already null are skipped, so a second call does nothing.
void DeviceImpl::DropOwnSurfaces() {
    for (SurfaceCore** s : {&backBuffer, &autoDepth}) {
        if (*s != nullptr) {
            // The field is cleared before ownRefs drops, so the device keeps no pointer to a
            // surface that MaybeFree may free. Whether a surface the caller still counts is freed
            // is left to MaybeFree.
            SurfaceCore* own = *s;
            *s = nullptr;
            own->ownRefs = 0;
            own->MaybeFree();
        }
    }
}

// Clears every binding: textures, streams (with their offset and stride), indices, declaration,
// vertex shader, render target and depth surface. Release and Reset call it before the own
// surfaces are dropped, and RestoreDefaults calls it before rebinding.
void DeviceImpl::UnbindAll() {
    DeviceState& s = state;
    for (TextureCore*& t : s.textures) SetSlot(t, static_cast<TextureCore*>(nullptr));
    for (Stream& st : s.streams) {
        SetSlot(st.buffer, static_cast<BufferCore*>(nullptr));
        st.offset = st.stride = 0;
    }
    SetSlot(s.indices, static_cast<BufferCore*>(nullptr));
    SetSlot(s.declaration, static_cast<DeclarationCore*>(nullptr));
    SetSlot(s.vertexShader, static_cast<ShaderCore*>(nullptr));
    SetSlot(s.renderTarget, static_cast<SurfaceCore*>(nullptr));
    SetSlot(s.depthStencil, static_cast<SurfaceCore*>(nullptr));
}

void DeviceImpl::RestoreDefaults() {
    // Both serials rise first, so the next draw rebuilds its key and sends uniforms again.
    ++uniformSerial;
    ++keySerial;
    UnbindAll();
    DeviceState& s = state;
    // SetDefaultStates is told whether an automatic depth surface exists.
    SetDefaultStates(&s.states, parameters.EnableAutoDepthStencil != FALSE);
    s.world = s.view = s.projection = Identity();
    for (D3DMATRIX& m : s.textureMatrix) m = Identity();
    std::memset(&s.material, 0, sizeof(s.material));
    s.lights.clear();
    s.viewport = D3DVIEWPORT9{0, 0, parameters.BackBufferWidth, parameters.BackBufferHeight, 0.0f, 1.0f};
    s.fvf = 0;
    s.fvfActive = false;
    std::memset(s.constants, 0, sizeof(s.constants));
    s.palette = 0;
    // Binds the device's own surfaces, so MakeOwnSurfaces must already have run; autoDepth may be
    // null.
    SetSlot(s.renderTarget, backBuffer);
    SetSlot(s.depthStencil, autoDepth);
}

// Lists and counts an object made without CreateOnBackend (declarations, vertex shaders, swap
// chains), as CreateOnBackend does for resources.
void DeviceImpl::Adopt(ObjectCore* object) {
    object->device = this;
    objects.push_back(object);
    CountObject(1);
}

// Undoes Adopt or CreateOnBackend for one object. Every kind except declarations, vertex shaders
// and swap chains has its back-end side destroyed. The object count falls only when the object was
// found in the list. After the device pointer is cleared, TryDestroy ends the device if this was
// the last object after Release reached 0.
void ObjectGone(DeviceCore* core, ObjectCore* object) {
    auto* dev = static_cast<DeviceImpl*>(core);
    if (object->kind != Kind::Declaration && object->kind != Kind::VertexShader && object->kind != Kind::SwapChain) {
        dev->backend->destroyResource(*dev, *static_cast<ResourceCore*>(object));
    }
    auto it = std::find(dev->objects.begin(), dev->objects.end(), object);
    if (it != dev->objects.end()) {
        dev->objects.erase(it);
        CountObject(-1);
    }
    object->device = nullptr;
    dev->TryDestroy();
}

// Counts only the caller's references; the device's objects are tracked separately in objects.
ULONG DeviceImpl::AddRef() { return ++publicCount; }

ULONG DeviceImpl::Release() {
    // A Release past zero is logged and answers 0 without touching anything.
    if (publicCount == 0) {
        Log("IDirect3DDevice9::Release", "released past 0");
        return 0;
    }
    if (--publicCount > 0) return Traced("IDirect3DDevice9::Release", D3D_OK), publicCount;
    Traced("IDirect3DDevice9::Release", D3D_OK);
    // Held during teardown so that a TryDestroy reached from within these steps cannot delete the
    // device halfway.
    releasing = true;
    // Objects the caller still holds outlive the device's count: name each, so the leak is found.
    for (ObjectCore* o : objects) {
        if (CallerHolds(o)) Log("IDirect3DDevice9::Release", (std::string("alive: ") + KindName(o->kind)).c_str());
    }
    UnbindAll();
    DropOwnSurfaces();
    releasing = false;
    // The answer is 0 even when listed objects keep the device alive; the ObjectGone that empties
    // the list then ends it.
    TryDestroy();
    return 0;
}

void DeviceImpl::TryDestroy() {
    // Ends the device only when the caller holds none of it, no Release is under way and no object
    // is listed.
    if (publicCount > 0 || releasing || !objects.empty()) return;
    releasing = true;  // never twice
    DropOwnSurfaces();
    if (backBuffer != nullptr || autoDepth != nullptr) return;
    backend->close(*this);
    RegisterDevice(this, false);
    // The owner is read before delete this because members cannot be read afterwards. DeviceGone
    // is told last.
    D3dImpl* owner = static_cast<D3dImpl*>(d3d);
    delete this;
    owner->DeviceGone();
}

HRESULT DeviceImpl::TestCooperativeLevel() {
    const char* where = "IDirect3DDevice9::TestCooperativeLevel";
    // lostCalls is shared with Present and reports DEVICELOST once per call until it runs out.
    // After that a lost device answers DEVICENOTRESET until a Reset succeeds: with lostCalls 2 and
    // lost set, three calls give LOST, LOST, NOTRESET.
    if (lostCalls > 0) {
        --lostCalls;
        return Traced(where, D3DERR_DEVICELOST);
    }
    return Traced(where, lost ? D3DERR_DEVICENOTRESET : D3D_OK);
}

// A fixed 512 MiB, whatever has been created.
UINT DeviceImpl::GetAvailableTextureMem() { return 512u << 20; }

// Nothing is evicted; the call only succeeds.
HRESULT DeviceImpl::EvictManagedResources() { return Traced("IDirect3DDevice9::EvictManagedResources", D3D_OK); }

HRESULT DeviceImpl::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* given, IDirect3DSwapChain9** chain) {
    // The device and the new chain must both be windowed. The resolved parameters are written back
    // into given, as Reset does. The chain's back buffer carries one own reference and is held by
    // the chain, not listed among the device's objects; only the chain is adopted.
    const char* where = "IDirect3DDevice9::CreateAdditionalSwapChain";
    if (chain == nullptr || given == nullptr) return Traced(where, Fail(where, "no parameters or pointer to fill"));
    *chain = nullptr;
    if (!ServesSwapChains(backend)) {
        return Traced(where, Fail(where, "additional swap chains are not served", D3DERR_NOTAVAILABLE));
    }
    if (!parameters.Windowed || !given->Windowed) return Traced(where, Fail(where, "windowed devices only"));
    D3DPRESENT_PARAMETERS p;
    HRESULT hr = ResolveParameters(*given, &p, where);
    if (hr != D3D_OK) return Traced(where, hr);
    // Injected failures are checked only after every argument check has passed.
    if (HRESULT injected = InjectedCreateFailure(Kind::SwapChain); injected != D3D_OK) {
        return Traced(where, Fail(where, "injected failure", injected));
    }
    // The chain's back buffer is a render target of its own, presented into the chain's window.
    auto* s = new SurfaceImpl();
    s->publicCount = 0;
    s->ownRefs = 1;
    s->pool = D3DPOOL_DEFAULT;
    s->usage = D3DUSAGE_RENDERTARGET;
    s->format = p.BackBufferFormat;
    s->backBuffer = true;
    SizeLevel(s->own, s->format, p.BackBufferWidth, p.BackBufferHeight);
    s->device = this;
    hr = backend->createResource(*this, *s);
    // Nothing has been adopted yet, so the refused surface is just deleted without its device.
    if (hr != D3D_OK) {
        s->device = nullptr;
        delete s;
        return Traced(where, hr);
    }
    auto* c = new SwapChainImpl();
    c->parameters = p;
    c->backBuffer = s;
    Adopt(c);
    *given = p;
    *chain = c;
    return Traced(where, D3D_OK, p.BackBufferWidth, p.BackBufferHeight);
}

HRESULT DeviceImpl::Reset(D3DPRESENT_PARAMETERS* given) {
    // Refuses while the caller holds any default-pool object, or a device surface whose public
    // count GetRenderTarget or GetDepthStencilSurface raised. Parameters are resolved before
    // anything is torn down, so refused parameters leave the device as it was. A back-end failure
    // after teardown leaves the device lost with no own surfaces, and the caller may call Reset
    // again.
    const char* where = "IDirect3DDevice9::Reset";
    HRESULT injected;
    if (TakeResetFailure(&injected)) return Traced(where, Fail(where, "injected failure", injected));
    if (given == nullptr) return Traced(where, Fail(where, "no parameters"));
    // Default-pool objects would be left on dead back-end names: the caller must release them first.
    for (ObjectCore* o : objects) {
        // Declarations and vertex shaders have no pool and are not cast to ResourceCore.
        if (o->kind == Kind::Declaration || o->kind == Kind::VertexShader) continue;
        if (static_cast<ResourceCore*>(o)->DefaultPool() && CallerHolds(o)) {
            return Traced(where, Fail(where, (std::string("default-pool object alive: ") + KindName(o->kind)).c_str()));
        }
    }
    for (SurfaceCore* own : {backBuffer, autoDepth}) {
        if (own != nullptr && own->publicCount > 0) {
            return Traced(where, Fail(where, "a device surface obtained by the caller is alive"));
        }
    }
    D3DPRESENT_PARAMETERS next;
    HRESULT hr = ResolveParameters(*given, &next, where);
    if (hr != D3D_OK) return Traced(where, hr);
    // Order matters. Bindings go before the own surfaces are dropped, and parameters is replaced
    // before resize and MakeOwnSurfaces, which sizes the new surfaces from it.
    UnbindAll();
    DropOwnSurfaces();
    parameters = next;
    hr = backend->resize(*this);
    if (hr == D3D_OK) hr = MakeOwnSurfaces();
    if (hr != D3D_OK) {
        lost = true;  // stays not-reset: the caller may try again
        return Traced(where, hr);
    }
    // On success a pending lost count and any open scene are cleared along with lost.
    RestoreDefaults();
    lost = false;
    lostCalls = 0;
    inScene = false;
    *given = parameters;
    return Traced(where, D3D_OK);
}

HRESULT DeviceImpl::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    const char* where = "IDirect3DDevice9::Present";
    // The rectangles, window override and dirty region are ignored. Each call spends one lostCalls
    // first; lost alone reports DEVICELOST here, not DEVICENOTRESET.
    if (lostCalls > 0) {
        --lostCalls;
        return Traced(where, D3DERR_DEVICELOST);
    }
    if (lost) return Traced(where, D3DERR_DEVICELOST);
    if (inScene) return Traced(where, Fail(where, "inside a scene"));
    return Traced(where, backend->present(*this));
}

HRESULT DeviceImpl::BeginScene() {
    const char* where = "IDirect3DDevice9::BeginScene";
    // A scene is only a flag: Draw refuses outside one, Present refuses inside one, and nesting is
    // refused.
    if (inScene) return Traced(where, Fail(where, "scene already begun"));
    inScene = true;
    return Traced(where, D3D_OK);
}

HRESULT DeviceImpl::EndScene() {
    const char* where = "IDirect3DDevice9::EndScene";
    if (!inScene) return Traced(where, Fail(where, "no scene begun"));
    inScene = false;
    return Traced(where, D3D_OK);
}

HRESULT DeviceImpl::Clear(DWORD count, const D3DRECT* rects, DWORD clearFlags, D3DCOLOR colour, float z,
                          DWORD stencil) {
    const char* where = "IDirect3DDevice9::Clear";
    auto done = [&](HRESULT hr) { return Traced(where, hr, count, clearFlags, unsigned(colour), z, unsigned(stencil)); };
    // Flags and the depth surface are checked before the lost test, so a bad call fails even on a
    // lost device.
    if (clearFlags & ~DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return done(Fail(where, "unknown flags"));
    SurfaceCore* depth = state.depthStencil;
    if ((clearFlags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && depth == nullptr) return done(Fail(where, "no depth surface"));
    // depth is not null here, because the previous check already refused STENCIL without a depth
    // surface.
    if ((clearFlags & D3DCLEAR_STENCIL) && !FindFormat(depth->format)->stencil) return done(Fail(where, "no stencil"));
    if (lostCalls > 0 || lost) return done(D3D_OK);  // as in Direct3D 9: nothing happens
    // Only the viewport is cleared, as far as it lies on the target; rectangles are clipped to
    // it. No rectangles clears it all, whatever the count says; a count of 0 with rectangles
    // clears nothing.
    const D3DVIEWPORT9 v = ViewportOnTarget(state);
    if (v.Width == 0 || v.Height == 0) return done(D3D_OK);
    D3DRECT view = {LONG(v.X), LONG(v.Y), LONG(v.X + v.Width), LONG(v.Y + v.Height)};
    std::vector<D3DRECT> clipped;
    if (rects == nullptr) {
        clipped.push_back(view);
    } else {
        // Each rectangle is cut to the viewport on the target and dropped if nothing is left. With
        // viewport {0,0,640,480}, the rectangle {600,400,700,500} becomes {600,400,640,480}.
        for (DWORD i = 0; i < count; ++i) {
            D3DRECT r = {std::max(rects[i].x1, view.x1), std::max(rects[i].y1, view.y1), std::min(rects[i].x2, view.x2),
                         std::min(rects[i].y2, view.y2)};
            if (r.x1 < r.x2 && r.y1 < r.y2) clipped.push_back(r);
        }
        // When every rectangle was dropped, the call succeeds without reaching the back end.
        if (clipped.empty()) return done(D3D_OK);
    }
    return done(backend->clear(*this, DWORD(clipped.size()), clipped.data(), clearFlags, colour, z, stencil));
}

HRESULT DeviceImpl::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    const char* where = "IDirect3DDevice9::GetRenderTarget";
    if (surface == nullptr) return Traced(where, Fail(where, "no pointer to fill"), index);
    *surface = nullptr;
    // Only index 0 exists.
    if (index > 0) return Traced(where, D3DERR_NOTFOUND, index);
    if (state.renderTarget == nullptr) return Traced(where, D3DERR_NOTFOUND, index);
    // The public count rises before the surface is handed out. The caller must release it, and
    // Reset refuses while it is held.
    state.renderTarget->AddRefPublic();
    *surface = InterfaceOf(state.renderTarget);
    return Traced(where, D3D_OK, index);
}

HRESULT DeviceImpl::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    // Raised even when the call then fails.
    ++uniformSerial;
    const char* where = "IDirect3DDevice9::SetRenderTarget";
    SurfaceCore* s = CoreOf(surface);
    // Indices the caps do not offer accept only null, which succeeds as a no-op.
    if (index >= caps.NumSimultaneousRTs) {
        if (s == nullptr) return Traced(where, D3D_OK, index, surface);  // unbinding what cannot be bound
        return Traced(where, Fail(where, "one render target only"), index, surface);
    }
    if (s == nullptr) return Traced(where, Fail(where, "render target 0 cannot be null"), index, surface);
    if (!(s->usage & D3DUSAGE_RENDERTARGET)) return Traced(where, Fail(where, "not a render target"), index, surface);
    SetSlot(state.renderTarget, s);
    // A new target resets the viewport to cover it whole.
    state.viewport = D3DVIEWPORT9{0, 0, s->Width(), s->Height(), 0.0f, 1.0f};
    return Traced(where, D3D_OK, index, surface);
}

HRESULT DeviceImpl::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    const char* where = "IDirect3DDevice9::GetDepthStencilSurface";
    if (surface == nullptr) return Traced(where, Fail(where, "no pointer to fill"));
    *surface = nullptr;
    if (state.depthStencil == nullptr) return Traced(where, D3DERR_NOTFOUND);
    state.depthStencil->AddRefPublic();
    *surface = InterfaceOf(state.depthStencil);
    return Traced(where, D3D_OK);
}

HRESULT DeviceImpl::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    const char* where = "IDirect3DDevice9::SetDepthStencilSurface";
    SurfaceCore* s = CoreOf(surface);
    // Null is accepted and unbinds depth. The surface's size is not compared with the render
    // target's.
    if (s != nullptr && !(s->usage & D3DUSAGE_DEPTHSTENCIL)) return Traced(where, Fail(where, "not a depth surface"), surface);
    SetSlot(state.depthStencil, s);
    return Traced(where, D3D_OK, surface);
}

HRESULT DeviceImpl::SetViewport(const D3DVIEWPORT9* v) {
    ++uniformSerial;
    const char* where = "IDirect3DDevice9::SetViewport";
    // A viewport is refused when there is no render target, a side is zero, a side or origin
    // exceeds kMaxViewport, or the depth range leaves 0-1. The depth test is a negated
    // conjunction, so a NaN bound, false in every comparison, is refused too.
    if (v == nullptr) return Traced(where, Fail(where, "no viewport"));
    // A viewport may pass the render target's edges: it is drawn cut to the target, so clip space
    // spans only the part on it, and one wholly off the target draws nothing. GetViewport still
    // answers what was set.
    if (state.renderTarget == nullptr || v->Width == 0 || v->Height == 0 || v->Width > kMaxViewport ||
        v->Height > kMaxViewport || v->X > kMaxViewport || v->Y > kMaxViewport ||
        !(v->MinZ >= 0.0f && v->MaxZ <= 1.0f && v->MinZ <= v->MaxZ)) {
        return Traced(where, Fail(where, "empty viewport or depth range outside 0-1"), v->X, v->Y, v->Width, v->Height);
    }
    state.viewport = *v;
    return Traced(where, D3D_OK, v->X, v->Y, v->Width, v->Height, v->MinZ, v->MaxZ);
}

HRESULT DeviceImpl::GetViewport(D3DVIEWPORT9* v) {
    // Answers the stored viewport, not the one cut to the target, and is not traced.
    if (v == nullptr) return D3DERR_INVALIDCALL;
    *v = state.viewport;
    return D3D_OK;
}

HRESULT DeviceImpl::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    // Copies a rectangle from a default-pool colour surface into a different colour render target.
    // Null rectangles mean whole surfaces. Every check runs before the lost test, and a lost
    // device then succeeds without copying.
    const char* where = "IDirect3DDevice9::StretchRect";
    auto done = [&](HRESULT hr) { return Traced(where, hr, source, sourceRect, dest, destRect, unsigned(filter)); };
    SurfaceCore* s = CoreOf(source);
    SurfaceCore* d = CoreOf(dest);
    if (s == nullptr || d == nullptr || s == d) return done(Fail(where, "needs two different surfaces"));
    // NONE, POINT and LINEAR are the first three filter values, so anything above LINEAR is
    // refused.
    if (filter > D3DTEXF_LINEAR) return done(Fail(where, "filter not offered"));
    if (!(d->usage & D3DUSAGE_RENDERTARGET) || s->pool != D3DPOOL_DEFAULT) {
        return done(Fail(where, "copies between default-pool surfaces into a render target only"));
    }
    if (s->IsDepth() || d->IsDepth()) return done(Fail(where, "depth surfaces are not stretched"));
    RECT from = sourceRect != nullptr ? *sourceRect : WholeOf(*s);
    RECT to = destRect != nullptr ? *destRect : WholeOf(*d);
    if (!RectInside(from, s->Width(), s->Height()) || !RectInside(to, d->Width(), d->Height())) {
        return done(Fail(where, "rectangle outside the surface"));
    }
    if (lost || lostCalls > 0) return done(D3D_OK);
    return done(backend->stretchRect(*this, *s, from, *d, to, filter));
}

HRESULT DeviceImpl::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) {
    const char* where = "IDirect3DDevice9::ColorFill";
    auto done = [&](HRESULT hr) { return Traced(where, hr, surface, rect, unsigned(colour)); };
    SurfaceCore* s = CoreOf(surface);
    // Only default-pool colour surfaces are filled. A texture's level is filled only when its
    // texture is a render target.
    if (s == nullptr || s->pool != D3DPOOL_DEFAULT || s->IsDepth()) return done(Fail(where, "default-pool colour surfaces only"));
    if (s->container != nullptr && !(s->container->usage & D3DUSAGE_RENDERTARGET)) {
        return done(Fail(where, "a texture's level is filled only when it is a render target"));
    }
    RECT r = rect != nullptr ? *rect : WholeOf(*s);
    if (!RectInside(r, s->Width(), s->Height())) return done(Fail(where, "rectangle outside the surface"));
    // Validation comes first, so a lost device reports bad arguments but fills nothing.
    if (lost || lostCalls > 0) return done(D3D_OK);
    return done(backend->colourFill(*this, *s, r, colour));
}

HRESULT DeviceImpl::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                  const POINT* destPoint) {
    // Copies on the CPU: source rows go into the destination's Pixels copy, then that level or
    // surface is uploaded to the back end. The destination rectangle has the source's size at
    // destPoint, so from {8,8,24,16} at {100,50} gives {100,50,116,58}.
    const char* where = "IDirect3DDevice9::UpdateSurface";
    auto done = [&](HRESULT hr) { return Traced(where, hr, source, sourceRect, dest, destPoint); };
    SurfaceCore* s = CoreOf(source);
    SurfaceCore* d = CoreOf(dest);
    if (s == nullptr || d == nullptr) return done(Fail(where, "needs two surfaces"));
    if (s->pool != D3DPOOL_SYSTEMMEM || d->pool != D3DPOOL_DEFAULT) return done(Fail(where, "from SYSTEMMEM into DEFAULT only"));
    if (s->format != d->format || s->IsDepth()) return done(Fail(where, "formats differ"));
    RECT from = sourceRect != nullptr ? *sourceRect : WholeOf(*s);
    POINT at = destPoint != nullptr ? *destPoint : POINT{0, 0};
    if (!RectInside(from, s->Width(), s->Height())) return done(Fail(where, "rectangle outside the source"));
    RECT to = {at.x, at.y, at.x + (from.right - from.left), at.y + (from.bottom - from.top)};
    if (!RectInside(to, d->Width(), d->Height())) return done(Fail(where, "rectangle outside the destination"));
    const FormatInfo* info = FindFormat(s->format);
    // Block-compressed formats have no per-pixel rows for the copy below to use, so they are
    // refused.
    if (info->block) return done(Fail(where, "compressed surfaces are not copied", D3DERR_NOTAVAILABLE));
    if (d->usage & D3DUSAGE_RENDERTARGET) {
        // A render target's pixels live in the back end: fetch them so the copy lands among them.
        HRESULT hr = backend->readBack(*this, *d);
        if (hr != D3D_OK) return done(hr);
    }
    Level& sl = s->Pixels();
    Level& dl = d->Pixels();
    // Both surfaces share one format, so one bytesPerPixel serves both. Each row starts at y *
    // pitch + x * bytesPerPixel.
    size_t rowBytes = size_t(from.right - from.left) * info->bytesPerPixel;
    for (LONG y = 0; y < from.bottom - from.top; ++y) {
        std::memcpy(dl.bytes.data() + size_t(to.top + y) * dl.pitch + size_t(to.left) * info->bytesPerPixel,
                    sl.bytes.data() + size_t(from.top + y) * sl.pitch + size_t(from.left) * info->bytesPerPixel,
                    rowBytes);
    }
    if (d->container != nullptr) {
        // Texture levels are numbered face by face: face 2, level 1 of a 5-level cube is 2 * 5 + 1
        // = 11.
        backend->uploadLevel(*this, *d->container, d->face * d->container->levelCount + d->level);
    } else {
        backend->uploadSurface(*this, *d);
    }
    return done(D3D_OK);
}

HRESULT DeviceImpl::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) {
    // Fetches the render target's pixels from the back end into its CPU copy, then copies them row
    // by row into a system-memory surface of the same format and size.
    const char* where = "IDirect3DDevice9::GetRenderTargetData";
    auto done = [&](HRESULT hr) { return Traced(where, hr, renderTarget, dest); };
    SurfaceCore* s = CoreOf(renderTarget);
    SurfaceCore* d = CoreOf(dest);
    if (s == nullptr || d == nullptr) return done(Fail(where, "needs two surfaces"));
    if (!(s->usage & D3DUSAGE_RENDERTARGET) || d->pool != D3DPOOL_SYSTEMMEM) {
        return done(Fail(where, "from a render target into SYSTEMMEM only"));
    }
    if (s->format != d->format || s->Width() != d->Width() || s->Height() != d->Height()) {
        return done(Fail(where, "sizes or formats differ"));
    }
    HRESULT hr = backend->readBack(*this, *s);
    if (hr != D3D_OK) return done(hr);
    Level& sl = s->Pixels();
    Level& dl = d->Pixels();
    for (UINT y = 0; y < sl.rows; ++y) {
        std::memcpy(dl.bytes.data() + size_t(y) * dl.pitch, sl.bytes.data() + size_t(y) * sl.pitch, sl.pitch);
    }
    return done(D3D_OK);
}

// ---- resources

// Gives a new resource its back-end side, then its place among the device's objects. One the back
// end refuses is deleted without its device, so its destructor leaves the device alone.
static HRESULT CreateOnBackend(DeviceImpl& dev, ResourceCore* r) {
    r->device = &dev;
    HRESULT hr = dev.backend->createResource(dev, *r);
    r->device = nullptr;
    if (hr != D3D_OK) {
        // r is deleted on failure, so callers must not use it after a failed return.
        delete r;
        return hr;
    }
    r->device = &dev;
    dev.objects.push_back(r);
    CountObject(1);
    return D3D_OK;
}

HRESULT DeviceImpl::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE*) {
    // Checks run in a fixed order and the first failure is reported. Only the RENDERTARGET,
    // DEPTHSTENCIL and AUTOGENMIPMAP bits of usage reach the format check.
    const char* where = "IDirect3DDevice9::CreateTexture";
    auto done = [&](HRESULT hr) {
        return Traced(where, hr, width, height, levels, unsigned(usage), unsigned(format), unsigned(pool));
    };
    if (texture == nullptr) return done(Fail(where, "no pointer to fill"));
    *texture = nullptr;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return done(Fail(where, "size outside 1-4096"));
    HRESULT check = OwnFormatCheck(backend, usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_AUTOGENMIPMAP),
                                   D3DRTYPE_TEXTURE, format);
    if (FAILED(check)) return done(Fail(where, "format not available", D3DERR_NOTAVAILABLE));
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT) {
        return done(Fail(where, "render targets and depth textures live in the default pool"));
    }
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return done(Fail(where, "DYNAMIC in the managed pool"));
    if (pool > D3DPOOL_SCRATCH) return done(Fail(where, "no such pool"));
    // (width | height) & 3 is non-zero when either side is not a multiple of 4: 64x30 is refused
    // and 64x32 accepted.
    if (IsDxt(format) && ((width | height) & 3)) return done(Fail(where, "compressed sizes are whole blocks"));
    // AUTOGENMIPMAP takes the full chain and a depth texture takes 1 level. 0, or more than the
    // chain, gives the full chain: 256x64 asking for 12 levels gets 9.
    UINT chain = FullChain(width, height);
    if (usage & D3DUSAGE_AUTOGENMIPMAP) {
        if (levels > 1) return done(Fail(where, "generated mipmaps take levels 0 or 1"));
        levels = chain;
    }
    if (usage & D3DUSAGE_DEPTHSTENCIL) levels = 1;
    if (levels == 0 || levels > chain) levels = chain;
    if (HRESULT injected = InjectedCreateFailure(Kind::Texture); injected != D3D_OK) {
        return done(Fail(where, "injected failure", injected));
    }
    auto* t = new TextureImpl();
    t->pool = pool;
    t->usage = usage;
    t->format = format;
    t->levelCount = levels;
    // SizeTexture refusing the size is reported as out of video memory. t is deleted here because
    // CreateOnBackend, which would delete it, was not reached.
    if (!SizeTexture(*t, width, height, levels)) {
        delete t;
        return done(Fail(where, "too large", D3DERR_OUTOFVIDEOMEMORY));
    }
    HRESULT hr = CreateOnBackend(*this, t);
    if (hr != D3D_OK) return done(hr);
    *texture = t;
    return done(D3D_OK);
}

HRESULT DeviceImpl::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** texture, HANDLE*) {
    // Follows CreateTexture's order with one edge for both sides. Depth usage is refused outright,
    // and only RENDERTARGET and AUTOGENMIPMAP reach the format check.
    const char* where = "IDirect3DDevice9::CreateCubeTexture";
    auto done = [&](HRESULT hr) { return Traced(where, hr, edge, levels, unsigned(usage), unsigned(format), unsigned(pool)); };
    if (texture == nullptr) return done(Fail(where, "no pointer to fill"));
    *texture = nullptr;
    if (edge == 0 || edge > kMaxSide) return done(Fail(where, "size outside 1-4096"));
    HRESULT check = OwnFormatCheck(backend, usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP), D3DRTYPE_CUBETEXTURE, format);
    if (FAILED(check) || (usage & D3DUSAGE_DEPTHSTENCIL)) return done(Fail(where, "format not available", D3DERR_NOTAVAILABLE));
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return done(Fail(where, "render targets live in the default pool"));
    if (pool > D3DPOOL_SCRATCH) return done(Fail(where, "no such pool"));
    UINT chain = FullChain(edge, edge);
    if (usage & D3DUSAGE_AUTOGENMIPMAP) {
        if (levels > 1) return done(Fail(where, "generated mipmaps take levels 0 or 1"));
        levels = chain;
    }
    if (levels == 0 || levels > chain) levels = chain;
    if (HRESULT injected = InjectedCreateFailure(Kind::CubeTexture); injected != D3D_OK) {
        return done(Fail(where, "injected failure", injected));
    }
    auto* t = new CubeTextureImpl();
    t->cube = true;
    t->faces = 6;
    t->pool = pool;
    t->usage = usage;
    t->format = format;
    t->levelCount = levels;
    if (!SizeTexture(*t, edge, edge, levels)) {
        delete t;
        return done(Fail(where, "too large", D3DERR_OUTOFVIDEOMEMORY));
    }
    HRESULT hr = CreateOnBackend(*this, t);
    if (hr != D3D_OK) return done(hr);
    *texture = t;
    return done(D3D_OK);
}

static HRESULT MakeSurface(DeviceImpl& dev, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage,
                           IDirect3DSurface9** surface, const char* where) {
    // Used by both the depth and offscreen creators: size check, injected failure, CPU level
    // sizing, then the back end. The caller's pointer is written only on success.
    if (surface == nullptr) return Fail(where, "no pointer to fill");
    *surface = nullptr;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return Fail(where, "size outside 1-4096");
    if (HRESULT injected = InjectedCreateFailure(Kind::Surface); injected != D3D_OK) return Fail(where, "injected failure", injected);
    auto* s = new SurfaceImpl();
    s->pool = pool;
    s->usage = usage;
    s->format = format;
    if (!SizeLevel(s->own, format, width, height)) {
        delete s;
        return Fail(where, "too large", D3DERR_OUTOFVIDEOMEMORY);
    }
    HRESULT hr = CreateOnBackend(dev, s);
    if (hr != D3D_OK) return hr;
    *surface = s;
    return D3D_OK;
}

HRESULT DeviceImpl::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD, BOOL,
                                              IDirect3DSurface9** surface, HANDLE*) {
    const char* where = "IDirect3DDevice9::CreateDepthStencilSurface";
    HRESULT hr;
    // The discard and lockable arguments are ignored; depth surfaces always go to the default
    // pool.
    if (!IsServedDepthFormat(format)) {
        hr = Fail(where, "depth format not available", D3DERR_NOTAVAILABLE);
    } else if (multiSample != D3DMULTISAMPLE_NONE) {
        hr = Fail(where, "no multisampling", D3DERR_NOTAVAILABLE);
    } else {
        hr = MakeSurface(*this, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, surface, where);
    }
    return Traced(where, hr, width, height, unsigned(format));
}

HRESULT DeviceImpl::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE*) {
    const char* where = "IDirect3DDevice9::CreateOffscreenPlainSurface";
    HRESULT hr;
    // Depth formats are refused here and go through CreateDepthStencilSurface. MANAGED and unknown
    // pools are refused; DEFAULT, SYSTEMMEM and SCRATCH pass.
    if (FAILED(OwnFormatCheck(backend, 0, D3DRTYPE_SURFACE, format)) || IsDepthFormat(format)) {
        hr = Fail(where, "format not available", D3DERR_NOTAVAILABLE);
    } else if (pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH) {
        hr = Fail(where, "offscreen surfaces are not managed");
    } else {
        hr = MakeSurface(*this, width, height, format, pool, 0, surface, where);
    }
    return Traced(where, hr, width, height, unsigned(format), unsigned(pool));
}

static HRESULT MakeBuffer(DeviceImpl& dev, BufferCore* b, UINT length, DWORD usage, D3DPOOL pool, const char* where) {
    // Takes ownership of b: every failure, here or in CreateOnBackend, deletes it. The CPU copy
    // starts as length zero bytes.
    if (length == 0 || length > kMaxBufferBytes) {
        delete b;
        return Fail(where, "length outside 1 byte - 256 MB");
    }
    if (pool > D3DPOOL_SCRATCH || ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)) {
        delete b;
        return Fail(where, "pool and usage do not go together");
    }
    b->pool = pool;
    b->usage = usage;
    b->bytes.assign(length, 0);
    return CreateOnBackend(dev, b);
}

HRESULT DeviceImpl::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE*) {
    const char* where = "IDirect3DDevice9::CreateVertexBuffer";
    auto done = [&](HRESULT hr) { return Traced(where, hr, length, unsigned(usage), unsigned(fvf), unsigned(pool)); };
    if (buffer == nullptr) return done(Fail(where, "no pointer to fill"));
    *buffer = nullptr;
    if (HRESULT injected = InjectedCreateFailure(Kind::VertexBuffer); injected != D3D_OK) {
        return done(Fail(where, "injected failure", injected));
    }
    auto* b = new VertexBufferImpl();
    // The FVF code is stored on the buffer without being checked.
    b->fvf = fvf;
    HRESULT hr = MakeBuffer(*this, b, length, usage, pool, where);
    if (hr == D3D_OK) *buffer = b;
    return done(hr);
}

HRESULT DeviceImpl::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE*) {
    const char* where = "IDirect3DDevice9::CreateIndexBuffer";
    auto done = [&](HRESULT hr) { return Traced(where, hr, length, unsigned(usage), unsigned(format), unsigned(pool)); };
    if (buffer == nullptr) return done(Fail(where, "no pointer to fill"));
    *buffer = nullptr;
    // Only 16-bit indices are accepted, matching the 2-byte reads in Draw.
    if (format != D3DFMT_INDEX16) return done(Fail(where, "16-bit indices only", D3DERR_NOTAVAILABLE));
    if (HRESULT injected = InjectedCreateFailure(Kind::IndexBuffer); injected != D3D_OK) {
        return done(Fail(where, "injected failure", injected));
    }
    auto* b = new IndexBufferImpl();
    b->index = true;
    HRESULT hr = MakeBuffer(*this, b, length, usage, pool, where);
    if (hr == D3D_OK) *buffer = b;
    return done(hr);
}

HRESULT DeviceImpl::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) {
    const char* where = "IDirect3DDevice9::CreateVertexDeclaration";
    if (out == nullptr || elements == nullptr) return Traced(where, Fail(where, "no elements or pointer to fill"));
    *out = nullptr;
    if (HRESULT injected = InjectedCreateFailure(Kind::Declaration); injected != D3D_OK) {
        return Traced(where, Fail(where, "injected failure", injected));
    }
    auto* d = new DeclarationImpl();
    // DEC3N is accepted only when the back end serves it. ReadDeclaration logs why a declaration
    // is refused; the caller sees only INVALIDCALL.
    if (!ReadDeclaration(elements, ServesDec3n(backend), d)) {
        delete d;
        return Traced(where, D3DERR_INVALIDCALL);
    }
    // No back-end resource is made for a declaration, so it is adopted rather than passed to
    // CreateOnBackend.
    Adopt(d);
    *out = d;
    return Traced(where, D3D_OK, unsigned(d->inputs.size()));
}

HRESULT DeviceImpl::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) {
    const char* where = "IDirect3DDevice9::CreateVertexShader";
    if (out == nullptr || function == nullptr) return Traced(where, Fail(where, "no tokens or pointer to fill"));
    *out = nullptr;
    // The stream states its own length (the call has none): the reader reads nothing past it.
    plat::ShaderProgram program;
    std::string error;
    if (!plat::ReadShaderTokens(function, plat::kShaderUnknownSize, &program, &error)) {
        return Traced(where, Fail(where, ("the vertex program does not read: " + error).c_str()));
    }
    // Read only after ReadShaderTokens has accepted the stream; this many tokens are copied.
    DWORD length = function[1];
    if (HRESULT injected = InjectedCreateFailure(Kind::VertexShader); injected != D3D_OK) {
        return Traced(where, Fail(where, "injected failure", injected));
    }
    auto* s = new ShaderImpl();
    s->tokens.assign(function, function + length);
    s->program = std::move(program);
    // Each shader takes the next id from nextShaderId.
    s->id = nextShaderId++;
    s->device = this;
    // device is set only for createShader and then cleared, so a refused shader is deleted without
    // its device; Adopt sets it again.
    HRESULT hr = backend->createShader(*this, *s);
    s->device = nullptr;
    if (hr != D3D_OK) {
        delete s;
        return Traced(where, hr);
    }
    Adopt(s);
    *out = s;
    return Traced(where, D3D_OK, unsigned(length));
}

HRESULT DeviceImpl::SetPaletteEntries(UINT palette, const PALETTEENTRY* entries) {
    const char* where = "IDirect3DDevice9::SetPaletteEntries";
    if (!ServesPalettes(backend)) return Traced(where, Fail(where, "palettes are not served", D3DERR_NOTAVAILABLE), palette);
    if (entries == nullptr || palette > 0xFFFF) return Traced(where, Fail(where, "no entries or palette out of range"), palette);
    // Palettes 0-65535 live in a map, and operator[] creates one on its first use. A serial of 0
    // marks a palette never filled. paletteSerial rises only when the entries change.
    DevicePalette& p = palettes[palette];
    // The same entries again (the driver sends every palette after a Reset) keep their serial, so
    // nothing drawn through them is expanded again.
    if (p.serial == 0 || std::memcmp(p.entries, entries, sizeof(p.entries)) != 0) {
        std::memcpy(p.entries, entries, sizeof(p.entries));
        p.serial = ++paletteSerial;
    }
    return Traced(where, D3D_OK, palette);
}

HRESULT DeviceImpl::SetCurrentTexturePalette(UINT palette) {
    const char* where = "IDirect3DDevice9::SetCurrentTexturePalette";
    if (!ServesPalettes(backend)) return Traced(where, Fail(where, "palettes are not served", D3DERR_NOTAVAILABLE), palette);
    // Only a palette already filled by SetPaletteEntries can be made current.
    if (palettes.find(palette) == palettes.end()) return Traced(where, Fail(where, "palette not set"), palette);
    state.palette = palette;
    return Traced(where, D3D_OK, palette);
}

// ---- state

static D3DMATRIX* TransformSlot(DeviceState& s, D3DTRANSFORMSTATETYPE t) {
    // Keeps the view, the projection, the first world matrix and the eight texture matrices. Any
    // other type yields null and is refused by both SetTransform and GetTransform.
    if (t == D3DTS_VIEW) return &s.view;
    if (t == D3DTS_PROJECTION) return &s.projection;
    if (t == D3DTS_WORLD) return &s.world;
    if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) return &s.textureMatrix[t - D3DTS_TEXTURE0];
    return nullptr;
}

HRESULT DeviceImpl::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    // Transforms raise only uniformSerial, even when the call fails; keySerial is left alone.
    ++uniformSerial;
    const char* where = "IDirect3DDevice9::SetTransform";
    D3DMATRIX* slot = TransformSlot(state, type);
    if (slot == nullptr || matrix == nullptr) return Traced(where, Fail(where, "transform not served"), unsigned(type));
    *slot = *matrix;
    return Traced(where, D3D_OK, unsigned(type));
}

HRESULT DeviceImpl::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
    D3DMATRIX* slot = TransformSlot(state, type);
    // Answers without tracing.
    if (slot == nullptr || matrix == nullptr) return D3DERR_INVALIDCALL;
    *matrix = *slot;
    return D3D_OK;
}

HRESULT DeviceImpl::SetMaterial(const D3DMATERIAL9* material) {
    ++uniformSerial;
    const char* where = "IDirect3DDevice9::SetMaterial";
    if (material == nullptr) return Traced(where, Fail(where, "no material"));
    state.material = *material;
    return Traced(where, D3D_OK);
}

HRESULT DeviceImpl::SetLight(DWORD index, const D3DLIGHT9* light) {
    // Lights raise both serials, even on failure, because the state key and the uniforms both walk
    // the enabled lights. Setting a light keeps its enabled flag as it was.
    ++uniformSerial;
    ++keySerial;
    const char* where = "IDirect3DDevice9::SetLight";
    if (light == nullptr || index > 0xFFFF) return Traced(where, Fail(where, "no light or index above 0xFFFF"), unsigned(index));
    // Only the point, spot and directional types, which lie between POINT and DIRECTIONAL, are
    // accepted.
    if (light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) {
        return Traced(where, Fail(where, "no such light type"), unsigned(index));
    }
    state.lights[index].light = *light;
    return Traced(where, D3D_OK, unsigned(index), unsigned(light->Type));
}

HRESULT DeviceImpl::LightEnable(DWORD index, BOOL enable) {
    ++uniformSerial;
    ++keySerial;
    const char* where = "IDirect3DDevice9::LightEnable";
    if (index > 0xFFFF) return Traced(where, Fail(where, "index above 0xFFFF"), unsigned(index));
    auto it = state.lights.find(index);
    if (it == state.lights.end()) {
        // As in Direct3D 9: enabling a light never set gives the default white directional light.
        LightSlot slot;
        std::memset(&slot.light, 0, sizeof(slot.light));
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        slot.light.Direction = {0.0f, 0.0f, 1.0f};
        it = state.lights.emplace(index, slot).first;
    }
    // More lights than the caps offer may be on at once: a draw lights by the lowest enabled
    // indices the caps allow (the state key and the GL uniforms walk them in index order).
    it->second.enabled = enable != FALSE;
    return Traced(where, D3D_OK, unsigned(index), enable);
}

HRESULT DeviceImpl::SetRenderState(D3DRENDERSTATETYPE type, DWORD value) {
    // Serials rise before the range check, so even a refused state marks them.
    if (!FixedStateOnly(type)) {
        ++uniformSerial;
        ++keySerial;
    }
    const char* where = "IDirect3DDevice9::SetRenderState";
    if (DWORD(type) >= DWORD(kRenderStates)) return Traced(where, Fail(where, "no such render state"), unsigned(type), unsigned(value));
    state.states.render[type] = value;
    return Traced(where, D3D_OK, unsigned(type), unsigned(value));
}

HRESULT DeviceImpl::GetRenderState(D3DRENDERSTATETYPE type, DWORD* value) {
    if (DWORD(type) >= DWORD(kRenderStates) || value == nullptr) return D3DERR_INVALIDCALL;
    *value = state.states.render[type];
    return D3D_OK;
}

HRESULT DeviceImpl::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    const char* where = "IDirect3DDevice9::SetTexture";
    if (stage >= DWORD(kStages)) return Traced(where, Fail(where, "no such stage"), unsigned(stage), texture);
    TextureCore* t = CoreOf(texture);
    // SYSTEMMEM and SCRATCH textures are refused; only DEFAULT and MANAGED may be bound.
    if (t != nullptr && t->pool != D3DPOOL_DEFAULT && t->pool != D3DPOOL_MANAGED) {
        return Traced(where, Fail(where, "system-memory textures are not drawn"), unsigned(stage), texture);
    }
    TextureCore*& slot = state.textures[stage];
    // The key changes only when a stage moves between bound and empty, or between 2D and cube.
    // Swapping one 2D texture for another changes only the binding.
    if ((slot == nullptr) != (t == nullptr) || (slot != nullptr && t != nullptr && slot->cube != t->cube)) ++keySerial;
    SetSlot(slot, t);
    return Traced(where, D3D_OK, unsigned(stage), texture);
}

HRESULT DeviceImpl::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    // Every stage state raises keySerial, before the range check.
    ++keySerial;
    const char* where = "IDirect3DDevice9::SetTextureStageState";
    if (stage >= DWORD(kStages) || DWORD(type) >= DWORD(kStageStates)) {
        return Traced(where, Fail(where, "no such stage state"), unsigned(stage), unsigned(type), unsigned(value));
    }
    state.states.stage[stage][type] = value;
    return Traced(where, D3D_OK, unsigned(stage), unsigned(type), unsigned(value));
}

HRESULT DeviceImpl::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (stage >= DWORD(kStages) || DWORD(type) >= DWORD(kStageStates) || value == nullptr) return D3DERR_INVALIDCALL;
    *value = state.states.stage[stage][type];
    return D3D_OK;
}

HRESULT DeviceImpl::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    const char* where = "IDirect3DDevice9::SetSamplerState";
    // Type 0 is not a sampler state and is refused. Sampler states raise neither serial.
    if (sampler >= DWORD(kStages) || DWORD(type) == 0 || DWORD(type) >= DWORD(kSamplerStates)) {
        return Traced(where, Fail(where, "no such sampler state"), unsigned(sampler), unsigned(type), unsigned(value));
    }
    state.states.sampler[sampler][type] = value;
    return Traced(where, D3D_OK, unsigned(sampler), unsigned(type), unsigned(value));
}

HRESULT DeviceImpl::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (sampler >= DWORD(kStages) || DWORD(type) == 0 || DWORD(type) >= DWORD(kSamplerStates) || value == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *value = state.states.sampler[sampler][type];
    return D3D_OK;
}

HRESULT DeviceImpl::SetFVF(DWORD fvf) {
    // The code is converted here only to check it; Draw converts it again through FvfElements. A
    // non-zero code turns FVF input on and unbinds any declaration. 0 turns FVF input off, leaving
    // no input until a declaration is set.
    ++keySerial;
    const char* where = "IDirect3DDevice9::SetFVF";
    std::vector<D3DVERTEXELEMENT9> elements;
    if (fvf != 0 && !ElementsFromFvf(fvf, &elements)) return Traced(where, Fail(where, "FVF code not served"), unsigned(fvf));
    state.fvf = fvf;
    state.fvfActive = fvf != 0;
    SetSlot(state.declaration, static_cast<DeclarationCore*>(nullptr));
    return Traced(where, D3D_OK, unsigned(fvf));
}

HRESULT DeviceImpl::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    ++keySerial;
    const char* where = "IDirect3DDevice9::SetVertexDeclaration";
    // A declaration turns FVF input off. Null only unbinds and leaves fvfActive as it was.
    SetSlot(state.declaration, CoreOf(declaration));
    if (declaration != nullptr) state.fvfActive = false;
    return Traced(where, D3D_OK, declaration);
}

HRESULT DeviceImpl::SetVertexShader(IDirect3DVertexShader9* shader) {
    ++keySerial;
    ++uniformSerial;
    SetSlot(state.vertexShader, CoreOf(shader));
    return Traced("IDirect3DDevice9::SetVertexShader", D3D_OK, shader);
}

HRESULT DeviceImpl::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    ++uniformSerial;
    const char* where = "IDirect3DDevice9::SetVertexShaderConstantF";
    // Each register holds 4 floats, 16 bytes. The 64-bit sum keeps start + count from wrapping:
    // with 256 registers, start 250 and count 10 make 260 and are refused.
    if (data == nullptr || uint64_t(start) + count > uint64_t(caps.MaxVertexShaderConst)) {
        return Traced(where, Fail(where, "constants outside the registers"), start, count);
    }
    std::memcpy(state.constants[start], data, size_t(count) * 16);
    return Traced(where, D3D_OK, start, count);
}

HRESULT DeviceImpl::SetPixelShader(IDirect3DPixelShader9* shader) {
    const char* where = "IDirect3DDevice9::SetPixelShader";
    // No pixel shader is ever made: null, the fixed-function stages, is the only value.
    if (shader != nullptr) return Traced(where, Fail(where, "pixel shaders are not served", D3DERR_NOTAVAILABLE), shader);
    return Traced(where, D3D_OK, shader);
}

HRESULT DeviceImpl::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    const char* where = "IDirect3DDevice9::SetStreamSource";
    // The stream number is limited by both the state array and the caps.
    if (stream >= UINT(kStreams) || stream >= caps.MaxStreams) return Traced(where, Fail(where, "no such stream"), stream, buffer, offset, stride);
    if (offset > 0 && !(caps.DevCaps2 & D3DDEVCAPS2_STREAMOFFSET)) {
        return Traced(where, Fail(where, "stream offsets not offered"), stream, buffer, offset, stride);
    }
    if (stride > caps.MaxStreamStride) return Traced(where, Fail(where, "stride too large"), stream, buffer, offset, stride);
    Stream& s = state.streams[stream];
    SetSlot(s.buffer, CoreOf(buffer));
    // A null buffer stores offset and stride 0, whatever was passed.
    s.offset = buffer != nullptr ? offset : 0;
    s.stride = buffer != nullptr ? stride : 0;
    return Traced(where, D3D_OK, stream, buffer, offset, stride);
}

HRESULT DeviceImpl::SetIndices(IDirect3DIndexBuffer9* buffer) {
    // Nothing is checked here; a locked or short index buffer is refused at draw time.
    SetSlot(state.indices, CoreOf(buffer));
    return Traced("IDirect3DDevice9::SetIndices", D3D_OK, buffer);
}

// ---- drawing

HRESULT DeviceImpl::CheckStreams(const DrawCall& call, UINT first, UINT last, const char* where) {
    // Checks each element that has an input location, so that vertices first through last can be
    // fetched. User-pointer draws need only stream 0 and elements inside the stride; Draw checks
    // their byte total itself.
    for (const Element& e : *call.inputs) {
        // An element nothing reads needs no stream: a declaration may name more than the shader takes.
        if (InputLocation(*this, e.usage, e.usageIndex) < 0) continue;
        UINT end = e.offset + DeclTypeSize(e.type);
        if (call.userVertices != nullptr) {
            if (e.stream != 0) return Fail(where, "user-pointer draws read stream 0 only");
            if (end > call.userStride) return Fail(where, "element beyond the stride");
            continue;
        }
        const Stream& s = state.streams[e.stream];
        if (s.buffer == nullptr) return Fail(where, "a stream the input reads has no buffer");
        if (s.buffer->locked) return Fail(where, "a bound vertex buffer is locked");
        // The last vertex's element must end inside the buffer. With stride 32, offset 0 and last
        // 99, a FLOAT2 at 24 needs 99 * 32 + 32 = 3200 bytes. The second test also keeps the first
        // vertex's start inside the buffer.
        uint64_t need = uint64_t(s.offset) + uint64_t(last) * s.stride + end;
        if (need > s.buffer->bytes.size() || uint64_t(first) * s.stride + s.offset > s.buffer->bytes.size()) {
            return Fail(where, "vertex range passes the buffer");
        }
    }
    return D3D_OK;
}

HRESULT DeviceImpl::Draw(DrawCall& call, const char* where) {
    // Checks run in order: scene, primitive type, fog, then the input layout, with an active FVF
    // taking precedence over a declaration. A primitive count of 0 succeeds after these checks and
    // draws nothing.
    if (!inScene) return Fail(where, "outside a scene");
    bool known;
    // vertexCount comes from the primitive count, so for indexed draws it is the number of indices
    // read.
    call.vertexCount = VerticesOf(call.type, call.primitiveCount, &known);
    if (!known) return Fail(where, "no such primitive type");
    if (state.states.render[D3DRS_FOGENABLE]) return Fail(where, "fog is not served (the caps offer none)");
    if (state.fvfActive) {
        call.inputs = &FvfElements(state.fvf);
        call.positionT = (state.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    } else if (state.declaration != nullptr) {
        call.inputs = &state.declaration->inputs;
        call.positionT = state.declaration->positionT;
    } else {
        return Fail(where, "no vertex declaration or FVF");
    }
    if (call.primitiveCount == 0) return D3D_OK;

    UINT first, last;
    // Indexed draws find the lowest and highest index used, then add baseVertex to get the vertex
    // range.
    if (call.indexed) {
        const void* indexBytes;
        size_t indexCount;
        BufferCore* ib = state.indices;
        if (call.userIndices != nullptr) {
            indexBytes = call.userIndices;
            // User indices come with no length, so the count is set to make the range check below
            // pass.
            indexCount = size_t(call.startIndex) + call.vertexCount;
        } else {
            if (ib == nullptr) return Fail(where, "no index buffer");
            if (ib->locked) return Fail(where, "the bound index buffer is locked");
            indexBytes = ib->bytes.data();
            // Each 16-bit index takes two bytes.
            indexCount = ib->bytes.size() / 2;
        }
        if (uint64_t(call.startIndex) + call.vertexCount > indexCount) return Fail(where, "index range passes the buffer");
        std::pair<UINT, UINT> range;
        auto key = std::make_pair(call.startIndex, call.vertexCount);
        // The min/max for a buffer is cached on the buffer under the pair (startIndex, count);
        // user indices are scanned on every call.
        auto cached = ib != nullptr && call.userIndices == nullptr ? ib->rangeCache.find(key) : decltype(ib->rangeCache.end()){};
        if (ib != nullptr && call.userIndices == nullptr && cached != ib->rangeCache.end()) {
            range = cached->second;
        } else {
            const uint16_t* idx = static_cast<const uint16_t*>(indexBytes) + call.startIndex;
            UINT lo = 0xFFFF, hi = 0;
            for (UINT i = 0; i < call.vertexCount; ++i) {
                uint16_t x;
                // memcpy reads each index without needing 2-byte alignment.
                std::memcpy(&x, idx + i, 2);
                UINT v = x;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            range = {lo, hi};
            if (ib != nullptr && call.userIndices == nullptr) ib->rangeCache[key] = range;
        }
        // Indices 5, 2 and 9 with baseVertex 10 give first 12 and last 19. A negative baseVertex
        // that takes lo below 0 is refused.
        int64_t lo = int64_t(call.baseVertex) + range.first;
        int64_t hi = int64_t(call.baseVertex) + range.second;
        if (lo < 0 || hi > 0xFFFFFFFFll) return Fail(where, "vertex range passes the buffer");
        first = UINT(lo);
        last = UINT(hi);
        // For user vertices, last + 1 vertices of userStride bytes must fit within
        // userVertexBytes.
        if (call.userVertices != nullptr && uint64_t(last + 1) * call.userStride > call.userVertexBytes) {
            return Fail(where, "index beyond the vertices given");
        }
    } else {
        first = call.startVertex;
        // startVertex 10 with 30 vertices gives last 39; the sum is taken in 64 bits so it cannot
        // wrap.
        uint64_t end = uint64_t(call.startVertex) + call.vertexCount - 1;
        if (end > 0xFFFFFFFFull) return Fail(where, "vertex range passes the buffer");
        last = UINT(end);
    }
    HRESULT hr = CheckStreams(call, first, last, where);
    if (hr != D3D_OK) return hr;
    // The key is rebuilt only when keySerial moved, or the input list or POSITIONT differs. Lists
    // are compared by address, which stays fixed for a cached FVF list and for a declaration's
    // inputs.
    if (keySerial != lastKeySerial_ || call.inputs != lastInputs_ || call.positionT != lastPositionT_) {
        if (!BuildStateKey(*this, call, &lastKey_)) {
            // Zeroing the remembered serial makes the next draw rebuild instead of reusing a key
            // this call failed to build, once keySerial has been raised above 0.
            lastKeySerial_ = 0;
            return D3DERR_INVALIDCALL;
        }
        lastKeySerial_ = keySerial;
        lastInputs_ = call.inputs;
        lastPositionT_ = call.positionT;
    }
    // Validation and the key come before the lost test, so a lost device still reports errors but
    // draws nothing.
    if (lost || lostCalls > 0) return D3D_OK;  // as in Direct3D 9: a lost device draws nothing
    return backend->draw(*this, call, lastKey_);
}

HRESULT DeviceImpl::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    const char* where = "IDirect3DDevice9::DrawPrimitive";
    DrawCall call = {};
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.startVertex = startVertex;
    return Traced(where, Draw(call, where), unsigned(type), startVertex, primitiveCount);
}

HRESULT DeviceImpl::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                         UINT startIndex, UINT primitiveCount) {
    // minIndex is stored in the call and vertexCount is only traced; Draw takes the vertex range
    // from the indices themselves.
    const char* where = "IDirect3DDevice9::DrawIndexedPrimitive";
    DrawCall call = {};
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.baseVertex = baseVertex;
    call.minIndex = minIndex;
    call.startIndex = startIndex;
    call.indexed = true;
    return Traced(where, Draw(call, where), unsigned(type), baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
}

HRESULT DeviceImpl::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    const char* where = "IDirect3DDevice9::DrawPrimitiveUP";
    // A null pointer or a zero stride is refused before any draw state is built.
    if (vertices == nullptr || stride == 0) return Traced(where, Fail(where, "no vertices"), unsigned(type), primitiveCount);
    DrawCall call = {};
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.userVertices = vertices;
    call.userStride = stride;
    bool known;
    // The bytes allowed are exactly those the primitives need: a 10-triangle list at stride 24
    // allows 30 * 24 = 720. known is not checked here because Draw refuses an unknown type.
    call.userVertexBytes = VerticesOf(type, primitiveCount, &known) * stride;
    HRESULT hr = Draw(call, where);
    // Direct3D 9 unbinds stream 0 and the indices after a user-pointer draw.
    if (SUCCEEDED(hr) && primitiveCount > 0) {
        SetSlot(state.streams[0].buffer, static_cast<BufferCore*>(nullptr));
        state.streams[0].offset = state.streams[0].stride = 0;
    }
    return Traced(where, hr, unsigned(type), primitiveCount, stride);
}

HRESULT DeviceImpl::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                           UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                           const void* vertices, UINT stride) {
    const char* where = "IDirect3DDevice9::DrawIndexedPrimitiveUP";
    auto done = [&](HRESULT hr) { return Traced(where, hr, unsigned(type), minIndex, vertexCount, primitiveCount, stride); };
    if (vertices == nullptr || indices == nullptr || stride == 0) return done(Fail(where, "no vertices or indices"));
    if (indexFormat != D3DFMT_INDEX16) return done(Fail(where, "16-bit indices only", D3DERR_NOTAVAILABLE));
    DrawCall call = {};
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.indexed = true;
    call.minIndex = minIndex;
    call.userVertices = vertices;
    call.userStride = stride;
    // The bound is minIndex + vertexCount vertices, capped at 32 bits. minIndex 0, vertexCount 4
    // and stride 24 give 96 bytes, so an index of 4, which needs 120, is refused.
    call.userVertexBytes = UINT(std::min<uint64_t>(uint64_t(minIndex + vertexCount) * stride, 0xFFFFFFFFu));
    call.userIndices = indices;
    call.userIndexFormat = indexFormat;
    HRESULT hr = Draw(call, where);
    if (SUCCEEDED(hr) && primitiveCount > 0) {
        SetSlot(state.streams[0].buffer, static_cast<BufferCore*>(nullptr));
        state.streams[0].offset = state.streams[0].stride = 0;
        SetSlot(state.indices, static_cast<BufferCore*>(nullptr));
    }
    return done(hr);
}

}  // namespace plat::d3d9
