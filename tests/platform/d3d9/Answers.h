// Calls Direct3D 9 accepts or refuses in ways a stricter layer would not, asked of whichever back
// end a device was opened on: the core answers them, so both back ends must answer alike.
#pragma once

#include <gtest/gtest.h>

#include <d3d9.h>
#include <d3dx9.h>

#include <cstring>
#include <functional>

namespace d3d9test {

// Names the case for the failure trace, the HRESULT a conforming back end returns, and the call
// that produces it from the Direct3D object and device.
struct Answer {
    const char* why;
    HRESULT     want;
    std::function<HRESULT(IDirect3D9*, IDirect3DDevice9*)> ask;
};

// A vertex program reading only a position, and a declaration naming a texture coordinate in
// stream 1 besides it: the program never reads that stream, so it need not be bound.
inline HRESULT DrawWithAnUnreadStream(IDirect3DDevice9* dev) {
    // sizeof minus one leaves the terminating null out of the length passed to the assembler.
    const char text[] = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";
    LPD3DXBUFFER tokens = nullptr;
    // An assembly failure becomes E_FAIL, which never equals the D3D_OK this case expects.
    if (FAILED(D3DXAssembleShader(text, sizeof(text) - 1, nullptr, nullptr, 0, &tokens, nullptr))) return E_FAIL;
    IDirect3DVertexShader9* shader = nullptr;
    HRESULT hr = dev->CreateVertexShader(static_cast<const DWORD*>(tokens->GetBufferPointer()), &shader);
    tokens->Release();
    // On failure there is no shader, so the function returns before the final shader Release.
    if (FAILED(hr)) return hr;
    // The FLOAT4 position in stream 0 makes 16 bytes per vertex, which matches the stride of 16
    // and the buffer size of 3 * 16.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    hr = dev->CreateVertexDeclaration(elements, &declaration);
    // The buffer is created only if the declaration succeeded; hr then carries the first failure.
    if (SUCCEEDED(hr)) hr = dev->CreateVertexBuffer(3 * 16, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr);
    if (SUCCEEDED(hr)) {
        // Three vertices of x, y, z, w: (-1,-1,0.5,1), (0,1,0.5,1) and (1,-1,0.5,1), covering the
        // target's middle.
        const float triangle[12] = {-1, -1, 0.5f, 1, 0, 1, 0.5f, 1, 1, -1, 0.5f, 1};
        void* data = nullptr;
        hr = buffer->Lock(0, 0, &data, 0);
        if (SUCCEEDED(hr)) {
            std::memcpy(data, triangle, sizeof(triangle));
            buffer->Unlock();
            dev->SetVertexShader(shader);
            dev->SetVertexDeclaration(declaration);
            dev->SetStreamSource(0, buffer, 0, 16);
            // Stream 1 is left explicitly unbound, so the draw meets a declaration that names an
            // unbound stream.
            dev->SetStreamSource(1, nullptr, 0, 0);
            dev->BeginScene();
            // The result is the draw's own; the results of BeginScene and EndScene are ignored.
            hr = dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
            dev->EndScene();
            // Unbinding the stream, shader and declaration lets later answers start from a device
            // with none of them set.
            dev->SetStreamSource(0, nullptr, 0, 0);
            dev->SetVertexShader(nullptr);
            dev->SetVertexDeclaration(nullptr);
        }
    }
    // Each object is released only if it was created, whichever step failed.
    if (buffer != nullptr) buffer->Release();
    if (declaration != nullptr) declaration->Release();
    shader->Release();
    return hr;
}

// The table is built once and its length is returned through count.
inline const Answer* ReferenceAnswers(size_t* count) {
    static const Answer answers[] = {
        {"a viewport larger than the render target", D3D_OK,
         [](IDirect3D9*, IDirect3DDevice9* dev) {
             // 4096 by 4096 is larger than the target, and both setting it and clearing through it
             // are expected to succeed.
             D3DVIEWPORT9 v = {0, 0, 4096, 4096, 0.0f, 1.0f};
             HRESULT hr = dev->SetViewport(&v);
             if (SUCCEEDED(hr)) hr = dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);  // clipped to the target
             IDirect3DSurface9* back = nullptr;
             // GetRenderTarget adds a reference, which the Release below gives back.
             dev->GetRenderTarget(0, &back);
             dev->SetRenderTarget(0, back);  // back to the target's own viewport
             back->Release();
             return hr;
         }},
        {"an empty viewport", D3DERR_INVALIDCALL,
         [](IDirect3D9*, IDirect3DDevice9* dev) {
             // A width of zero makes the viewport empty.
             D3DVIEWPORT9 v = {0, 0, 0, 16, 0.0f, 1.0f};
             return dev->SetViewport(&v);
         }},
        {"DISCARD on a buffer without DYNAMIC is a plain lock: its bytes stay", D3D_OK,
         [](IDirect3D9*, IDirect3DDevice9* dev) {
             IDirect3DVertexBuffer9* b = nullptr;
             HRESULT hr = dev->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &b, nullptr);
             if (FAILED(hr)) return hr;
             void* data = nullptr;
             hr = b->Lock(0, 0, &data, D3DLOCK_DISCARD);
             if (SUCCEEDED(hr)) {
                 // Byte 5 is written under a DISCARD lock, then relocked with DISCARD; if the byte
                 // did not survive, the case reports E_FAIL.
                 static_cast<uint8_t*>(data)[5] = 0xAB;
                 b->Unlock();
                 hr = b->Lock(0, 0, &data, D3DLOCK_DISCARD);
                 if (SUCCEEDED(hr) && static_cast<uint8_t*>(data)[5] != 0xAB) hr = E_FAIL;
                 b->Unlock();
             }
             b->Release();
             return hr;
         }},
        {"NOOVERWRITE on a buffer without DYNAMIC", D3DERR_INVALIDCALL,
         [](IDirect3D9*, IDirect3DDevice9* dev) {
             IDirect3DIndexBuffer9* b = nullptr;
             // Usage 0 leaves the index buffer without DYNAMIC, which makes NOOVERWRITE refused.
             HRESULT hr = dev->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &b, nullptr);
             if (FAILED(hr)) return hr;
             void* data = nullptr;
             hr = b->Lock(0, 0, &data, D3DLOCK_NOOVERWRITE);
             if (SUCCEEDED(hr)) b->Unlock();
             b->Release();
             return hr;
         }},
        {"a ninth light enabled at once", D3D_OK,
         [](IDirect3D9*, IDirect3DDevice9* dev) {
             HRESULT hr = D3D_OK;
             // Enables lights 0, 3, ..., 24, nine of them at once, and stops at the first failure.
             for (DWORD i = 0; i < 9 && SUCCEEDED(hr); ++i) hr = dev->LightEnable(i * 3, TRUE);
             // All nine are disabled whether or not enabling failed, so later cases see no lights
             // on.
             for (DWORD i = 0; i < 9; ++i) dev->LightEnable(i * 3, FALSE);
             return hr;
         }},
        {"a declaration naming an unbound stream the shader never reads", D3D_OK,
         [](IDirect3D9*, IDirect3DDevice9* dev) { return DrawWithAnUnreadStream(dev); }},
        {"LockRect on a default-pool offscreen plain surface", D3D_OK,
         [](IDirect3D9*, IDirect3DDevice9* dev) {
             IDirect3DSurface9* s = nullptr;
             // An 8x8 surface in the default pool, which must still lock.
             HRESULT hr = dev->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &s, nullptr);
             if (FAILED(hr)) return hr;
             D3DLOCKED_RECT locked;
             hr = s->LockRect(&locked, nullptr, 0);
             if (SUCCEEDED(hr)) s->UnlockRect();
             s->Release();
             return hr;
         }},
        {"ColorFill on a default-pool texture that is not a render target", D3DERR_INVALIDCALL,
         [](IDirect3D9*, IDirect3DDevice9* dev) {
             IDirect3DTexture9* t = nullptr;
             // Usage is DYNAMIC without RENDERTARGET; a creation failure becomes E_FAIL so it
             // cannot pass for the expected D3DERR_INVALIDCALL.
             HRESULT hr = dev->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr);
             if (FAILED(hr)) return E_FAIL;
             IDirect3DSurface9* level = nullptr;
             t->GetSurfaceLevel(0, &level);
             hr = dev->ColorFill(level, nullptr, 0xFF00FF00u);
             level->Release();
             t->Release();
             return hr;
         }},
        {"ColorFill on a default-pool offscreen plain surface", D3D_OK,
         [](IDirect3D9*, IDirect3DDevice9* dev) {
             IDirect3DSurface9* s = nullptr;
             HRESULT hr = dev->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &s, nullptr);
             // A creation failure becomes E_FAIL, which cannot match the expected D3D_OK.
             if (FAILED(hr)) return E_FAIL;
             hr = dev->ColorFill(s, nullptr, 0xFF00FF00u);
             s->Release();
             return hr;
         }},
        {"Clear with a count and no rectangles", D3D_OK,
         [](IDirect3D9*, IDirect3DDevice9* dev) { return dev->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0); }},
        {"an sRGB write asked of CheckDeviceFormat", D3DERR_NOTAVAILABLE,
         [](IDirect3D9* d3d, IDirect3DDevice9*) {
             // Asks about sRGB writes on an A8R8G8B8 texture over an X8R8G8B8 display; the
             // expected answer is that it is not available.
             return d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE,
                                           D3DFMT_A8R8G8B8);
         }},
    };
    *count = sizeof(answers) / sizeof(answers[0]);
    return answers;
}

inline void ExpectReferenceAnswers(IDirect3D9* d3d, IDirect3DDevice9* dev) {
    size_t count = 0;
    const Answer* answers = ReferenceAnswers(&count);
    for (size_t i = 0; i < count; ++i) {
        // The trace tags any failure with the case's description, since all cases share one
        // EXPECT_EQ.
        SCOPED_TRACE(answers[i].why);
        EXPECT_EQ(answers[i].ask(d3d, dev), answers[i].want);
    }
}

}  // namespace d3d9test
