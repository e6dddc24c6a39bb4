// The Direct3D 9-shaped layer on GL (llvmpipe, SDL's offscreen driver), each beside its peer:
// - a draw whose state key finds its program in the cache, against the same draw generating and
//   linking its program again;
// - a frame of 1,000 lit, textured quads through IDirect3DDevice9 (a texture, a stream and a
//   DrawIndexedPrimitive each), against the same frame in raw GL with one prebuilt program.
// Each pair's pixels are checked equal before anything is timed.
#include <benchmark/benchmark.h>

#include <d3d9.h>
#include <plat/D3d9Test.h>
#include <plat/Test.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "d3d9/core/Device.h"
#include "d3d9/gl/GlDevice.h"
#include "tests/bench/RawGlProgram.h"
#include "tests/platform/d3d9/D3d9Fixture.h"

namespace {

// Back buffer width and height in pixels; the raw frame's viewport and uInv use it too.
constexpr int kSize = 256;
// 40 × 25 quads tile the whole clip square, one draw each.
constexpr int kColumns = 40, kRows = 25, kQuads = kColumns * kRows;
// Quads take textures by index modulo 4, so consecutive draws always change texture.
constexpr int kTextures = 4;

// Eight floats, 32 bytes: the normal starts at byte 12 and the UV at byte 24, the offsets the raw
// frame's attribute pointers use.
struct Vertex {  // XYZ | NORMAL | TEX1
    float x, y, z, nx, ny, nz, u, v;
};

// An opaque A8R8G8B8 texel: Texel(1, 2, 3) has red (64 + 60) & 255 = 124, green 96 and blue 64,
// giving 0xFF7C6040.
uint32_t Texel(int t, int x, int y) {
    return 0xFF000000u | uint32_t((x * 32 + t * 60) & 255) << 16 | uint32_t((y * 32) & 255) << 8 | uint32_t(t * 64);
}

// The light's direction as given to the device; the raw frame normalises and negates it.
const float kLight[3] = {0.3f, -0.2f, 0.93f};
const D3DCOLORVALUE kLightDiffuse = {0.9f, 0.8f, 0.7f, 1.0f};
const D3DCOLORVALUE kMatDiffuse = {1.0f, 0.9f, 0.8f, 1.0f};
const D3DCOLORVALUE kMatAmbient = {0.4f, 0.4f, 0.4f, 1.0f};
const D3DCOLOR kAmbient = 0xFF404040u;

// One device, its resources, and the raw-GL peer's objects on the same context.
struct Bench {
    IDirect3D9*                          d3d = nullptr;
    IDirect3DDevice9*                    dev = nullptr;
    std::vector<IDirect3DVertexBuffer9*> buffers;
    IDirect3DIndexBuffer9*               indices = nullptr;
    IDirect3DTexture9*                   textures[kTextures] = {};
    // raw GL
    GLuint program = 0, vao = 0, ibo = 0;
    std::vector<GLuint> vbos;
    GLuint glTextures[kTextures] = {};

    bool Open();
    void DeviceFrame();
    void RawFrame();
    std::vector<uint32_t> Pixels();
    // The GL side of the device, whose function table, framebuffer, vertex array and state shadow
    // the raw frame borrows.
    plat::d3d9::gl::GlDevice& Gl() { return plat::d3d9::gl::Gl(*plat::d3d9::DeviceOf(dev)); }
};

bool Bench::Open() {
    // Both variables are set, overwriting any earlier value, before the window opens, so SDL
    // renders offscreen and Mesa uses its software rasteriser.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    plat::SelectD3d9Backend("gl");
    HWND window = d3d9test::OpenWindow("sdl2", kSize, kSize);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (window == nullptr || d3d == nullptr) return false;
    D3DPRESENT_PARAMETERS p = d3d9test::WindowedParameters(window);
    // Any failure returns false, which Shared turns into an exit of the whole program.
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev) != D3D_OK) return false;

    // A grid of quads, each in its own buffer, sharing one index buffer.
    const float w = 2.0f / kColumns, h = 2.0f / kRows;
    for (int i = 0; i < kQuads; ++i) {
        // Column i % 40 and row i / 40 place the quad: quad 41 starts at x0 = -0.95, y0 = 0.92 and
        // is 0.05 wide and 0.08 tall.
        float x0 = -1.0f + w * float(i % kColumns), y0 = 1.0f - h * float(i / kColumns);
        // nx takes seven values, so neighbouring quads are lit differently: quad 41 gets 0.3 × 6 /
        // 7 ≈ 0.257.
        float nz = -1.0f, nx = 0.3f * float(i % 7) / 7.0f;
        Vertex q[4] = {{x0, y0, 0.5f, nx, 0, nz, 0, 0}, {x0 + w, y0, 0.5f, nx, 0, nz, 1, 0},
                       {x0, y0 - h, 0.5f, nx, 0, nz, 0, 1}, {x0 + w, y0 - h, 0.5f, nx, 0, nz, 1, 1}};
        IDirect3DVertexBuffer9* vb = nullptr;
        // A buffer per quad means every draw has to change the stream source.
        if (dev->CreateVertexBuffer(sizeof(q), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr) != D3D_OK) return false;
        void* data = nullptr;
        // Offset and size 0 lock the whole buffer.
        vb->Lock(0, 0, &data, 0);
        std::memcpy(data, q, sizeof(q));
        vb->Unlock();
        buffers.push_back(vb);
    }
    // Two triangles over top-left, top-right, bottom-left and bottom-right, shared by every quad.
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    if (dev->CreateIndexBuffer(sizeof(quad), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr) != D3D_OK) return false;
    void* data = nullptr;
    indices->Lock(0, 0, &data, 0);
    std::memcpy(data, quad, sizeof(quad));
    indices->Unlock();
    for (int t = 0; t < kTextures; ++t) {
        if (dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[t], nullptr) != D3D_OK) return false;
        D3DLOCKED_RECT l;
        textures[t]->LockRect(0, &l, nullptr, 0);
        for (int y = 0; y < 8; ++y) {
            // Rows are addressed through the lock's pitch, which may exceed 8 texels of 4 bytes.
            for (int x = 0; x < 8; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(l.pBits) + y * l.Pitch)[x] = Texel(t, x, y);
        }
        textures[t]->UnlockRect(0);
    }
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = kLightDiffuse;
    light.Direction = {kLight[0], kLight[1], kLight[2]};
    dev->SetLight(0, &light);
    dev->LightEnable(0, TRUE);
    D3DMATERIAL9 m{};
    m.Diffuse = kMatDiffuse;
    m.Ambient = kMatAmbient;
    dev->SetMaterial(&m);
    dev->SetRenderState(D3DRS_AMBIENT, kAmbient);
    // Depth testing and culling are off, as the raw frame also disables them, so draw order and
    // winding don't matter.
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    dev->SetIndices(indices);

    // The raw-GL peer: one program with the same equations, the same data in its own objects.
    plat::d3d9::gl::Functions& gl = Gl().gl;
    // This shader has to match the device's picture to within one step per channel, or Shared
    // rejects the pair: ambient plus diffuse times N·L, clamped; y flipped; depth mapped from 0..1
    // to -1..1; and a shift of 1/256 in clip space, half a pixel at this width.
    const char* vs =
        "#version 330 core\n"
        "layout(location = 0) in vec3 pos; layout(location = 1) in vec3 nrm; layout(location = 2) in vec2 uv;\n"
        "uniform vec3 uLight; uniform vec4 uDiffuse; uniform vec4 uAmbient; uniform vec2 uInv;\n"
        "out vec4 colour; out vec2 coord;\n"
        "void main() {\n"
        "  colour = clamp(vec4(uAmbient.rgb + uDiffuse.rgb * max(dot(nrm, uLight), 0.0), uDiffuse.a), 0.0, 1.0);\n"
        "  coord = uv;\n"
        "  vec4 p = vec4(pos, 1.0);\n"
        "  gl_Position = vec4(p.x + p.w * uInv.x, -p.y + p.w * uInv.y, 2.0 * p.z - p.w, p.w);\n"
        "}\n";
    // Texture colour times the lit colour, keeping the texture's alpha.
    const char* fs =
        "#version 330 core\nin vec4 colour; in vec2 coord; uniform sampler2D uTex; out vec4 result;\n"
        "void main() { vec4 t = texture(uTex, coord); result = vec4(clamp(t.rgb * colour.rgb, 0.0, 1.0), t.a); }\n";
    program = bench::LinkRawGlProgram(gl, vs, fs);
    if (program == 0) return false;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &ibo);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    vbos.resize(kQuads);
    gl.GenBuffers(kQuads, vbos.data());
    for (int i = 0; i < kQuads; ++i) {
        void* bytes = nullptr;
        // Each raw buffer is filled from the device's own buffer through a read-only lock, so both
        // frames draw the same vertices.
        buffers[size_t(i)]->Lock(0, 0, &bytes, D3DLOCK_READONLY);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbos[size_t(i)]);
        gl.BufferData(GL_ARRAY_BUFFER, 4 * sizeof(Vertex), bytes, GL_STATIC_DRAW);
        buffers[size_t(i)]->Unlock();
    }
    gl.GenTextures(kTextures, glTextures);
    for (int t = 0; t < kTextures; ++t) {
        uint32_t texels[64];
        for (int i = 0; i < 64; ++i) texels[i] = Texel(t, i % 8, i / 8);
        gl.BindTexture(GL_TEXTURE_2D, glTextures[t]);
        // On a little-endian machine each 0xAARRGGBB word sits in memory as B, G, R, A, which
        // GL_BGRA with unsigned bytes reads as the same colour.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
        // With max level 0 the single level is complete without mipmaps, and nearest filtering
        // keeps the 8 × 8 texels sharp.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    // GL is handed back to the device, with its own vertex array bound and its state shadow reset,
    // as RawFrame also does after drawing.
    gl.BindVertexArray(Gl().vao);
    Gl().shadow = plat::d3d9::gl::Shadow();
    return true;
}

void Bench::DeviceFrame() {
    // Each frame clears to black, so nothing from an earlier device or raw frame survives into the
    // picture.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    dev->BeginScene();
    for (int i = 0; i < kQuads; ++i) {
        dev->SetTexture(0, textures[i % kTextures]);
        dev->SetStreamSource(0, buffers[size_t(i)], 0, sizeof(Vertex));
        dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    }
    dev->EndScene();
    // Waiting for GL puts llvmpipe's rasterising inside this frame's time rather than the next
    // call's.
    Gl().gl.Finish();
}

void Bench::RawFrame() {
    plat::d3d9::gl::GlDevice& g = Gl();
    plat::d3d9::gl::Functions& gl = g.gl;
    gl.BindFramebuffer(GL_FRAMEBUFFER, g.fbo);  // the device's back buffer is attached there
    gl.Viewport(0, 0, kSize, kSize);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_CULL_FACE);
    gl.UseProgram(program);
    float length = std::sqrt(kLight[0] * kLight[0] + kLight[1] * kLight[1] + kLight[2] * kLight[2]);
    // The light and material diffuse colours are multiplied here, once per frame.
    gl.Uniform4f(gl.GetUniformLocation(program, "uDiffuse"), kLightDiffuse.r * kMatDiffuse.r, kLightDiffuse.g * kMatDiffuse.g,
                 kLightDiffuse.b * kMatDiffuse.b, kMatDiffuse.a);
    // kAmbient's low byte, 0x40, gives 64 / 255 ≈ 0.251; all three channels are equal, so this one
    // factor scales the material ambient to about 0.1.
    float ga = float(kAmbient & 255) / 255.0f;
    gl.Uniform4f(gl.GetUniformLocation(program, "uAmbient"), kMatAmbient.r * ga, kMatAmbient.g * ga, kMatAmbient.b * ga, 1);
    gl.Uniform1i(gl.GetUniformLocation(program, "uTex"), 0);
    GLint lightAt = gl.GetUniformLocation(program, "uLight");
    // Normals are in view space already (identity transforms); the light points the other way.
    GLfloat l[3] = {-kLight[0] / length, -kLight[1] / length, -kLight[2] / length};
    // glUniform3fv is looked up through SDL on every frame, so that lookup, like the uniform
    // locations, is part of the raw frame's time.
    reinterpret_cast<PFNGLUNIFORM3FVPROC>(SDL_GL_GetProcAddress("glUniform3fv"))(lightAt, 1, l);
    gl.Uniform2f(gl.GetUniformLocation(program, "uInv"), 1.0f / kSize, 1.0f / kSize);
    gl.BindVertexArray(vao);
    gl.ActiveTexture(GL_TEXTURE0);
    for (int i = 0; i < kQuads; ++i) {
        gl.BindTexture(GL_TEXTURE_2D, glTextures[i % kTextures]);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbos[size_t(i)]);
        // Attribute pointers are given again for each quad, because each quad has its own buffer
        // bound to GL_ARRAY_BUFFER.
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
        gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(24));
        gl.EnableVertexAttribArray(0);
        gl.EnableVertexAttribArray(1);
        gl.EnableVertexAttribArray(2);
        // Six 16-bit indices from the shared index buffer at base vertex 0, the same draw as the
        // device's DrawIndexedPrimitive.
        gl.DrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, 0);
    }
    gl.Finish();
    gl.BindVertexArray(g.vao);
    g.shadow = plat::d3d9::gl::Shadow();  // the device's view of GL state is stale now
}

std::vector<uint32_t> Bench::Pixels() {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    // Width and height are discarded: both frames read the same back buffer, so the sizes match.
    plat::D3d9ReadBackBuffer(dev, &pixels, &w, &h);
    return pixels;
}

Bench& Shared() {
    static Bench bench;
    // A static local initialised from a lambda runs once, on the first benchmark to call Shared;
    // any failure there exits the program before a benchmark is timed.
    static bool opened = [] {
        if (!bench.Open()) {
            std::fprintf(stderr, "D3d9Gl_bench: no GL device\n");
            std::exit(1);
        }
        // Pixels first: the device's frame and the raw frame must be the same picture.
        bench.DeviceFrame();
        std::vector<uint32_t> device = bench.Pixels();
        bench.RawFrame();
        std::vector<uint32_t> raw = bench.Pixels();
        int off = 0;
        for (size_t i = 0; i < device.size(); ++i) {
            // Each of a pixel's four bytes counts as off when the two frames differ by more than 1
            // in it, which allows for rounding between the two programs.
            for (int s = 0; s < 32; s += 8) off += std::abs(int((device[i] >> s) & 255) - int((raw[i] >> s) & 255)) > 1;
        }
        // An empty read-back also fails, so a missing picture cannot pass as equal.
        if (device.empty() || off > 0) {
            std::fprintf(stderr, "D3d9Gl_bench: the device's frame and the raw frame differ (%d channels)\n", off);
            std::exit(1);
        }
        return true;
    }();
    (void)opened;
    return bench;
}

// One small lit, textured quad through the device. GL work is waited for every 64 draws, so
// llvmpipe's rasterising is paid for in both timings without a round trip per draw hiding what
// the draw itself costs.
void DrawOne(Bench& b, int* drawn) {
    b.dev->BeginScene();
    b.dev->SetTexture(0, b.textures[0]);
    b.dev->SetStreamSource(0, b.buffers[0], 0, sizeof(Vertex));
    b.dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    b.dev->EndScene();
    if (++*drawn % 64 == 0) b.Gl().gl.Finish();
}

void BM_DrawWithCachedProgram(benchmark::State& state) {
    Bench& b = Shared();
    int drawn = 0;
    // One untimed draw first, so the program for this state is in the cache before timing starts.
    DrawOne(b, &drawn);
    for (auto _ : state) DrawOne(b, &drawn);
    // Up to 63 draws may still be queued; finishing here keeps their work out of the next
    // benchmark.
    b.Gl().gl.Finish();
}
BENCHMARK(BM_DrawWithCachedProgram)->Unit(benchmark::kMicrosecond);

void BM_DrawRegeneratingItsProgram(benchmark::State& state) {
    Bench& b = Shared();
    int drawn = 0;
    for (auto _ : state) {
        // Dropping the device's programs before each draw makes that draw generate and link its
        // program again.
        plat::D3d9GlForgetPrograms(b.dev);
        DrawOne(b, &drawn);
    }
    b.Gl().gl.Finish();
}
BENCHMARK(BM_DrawRegeneratingItsProgram)->Unit(benchmark::kMicrosecond);

void BM_FrameOf1000QuadsThroughTheDevice(benchmark::State& state) {
    Bench& b = Shared();
    // Each device frame sets a texture and a stream and issues a draw for each of the 1,000 quads,
    // then waits for GL.
    for (auto _ : state) b.DeviceFrame();
}
BENCHMARK(BM_FrameOf1000QuadsThroughTheDevice)->Unit(benchmark::kMillisecond);

void BM_FrameOf1000QuadsInRawGl(benchmark::State& state) {
    Bench& b = Shared();
    // The same picture through one prebuilt program, with GL called directly rather than through
    // the device.
    for (auto _ : state) b.RawFrame();
}
BENCHMARK(BM_FrameOf1000QuadsInRawGl)->Unit(benchmark::kMillisecond);

}  // namespace
