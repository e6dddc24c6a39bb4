// The recording back end: no pixels beyond the core's own memory. Every call is already in the
// core's trace; here resources simply live in that memory, so locks, fills and copies are real.
#include <algorithm>
#include <cstring>

#include "d3d9/core/Backend.h"
#include "shader/ShaderInterpreter.h"

namespace plat::d3d9 {

namespace {

// Set by D3d9RecordVertexOutputs; while it is true, each draw with a vertex shader runs that
// shader on the CPU.
bool               g_run = false;
// Holds, for each vertex in draw order, the position, each colour and each texture coordinate as
// four floats, then the fog value.
std::vector<float> g_outputs;

// One element of vertex memory as the vN register Direct3D 9 gives it.
ShaderVec4 Decode(BYTE type, const uint8_t* p) {
    // Components a type does not supply keep these defaults, so FLOAT2 reads (x, y, 0, 1).
    float f[4] = {0, 0, 0, 1};
    auto s16 = [&](int i) { int16_t v; std::memcpy(&v, p + 2 * i, 2); return v; };
    auto u16 = [&](int i) { uint16_t v; std::memcpy(&v, p + 2 * i, 2); return v; };
    switch (type) {
        case D3DDECLTYPE_FLOAT1: case D3DDECLTYPE_FLOAT2: case D3DDECLTYPE_FLOAT3: case D3DDECLTYPE_FLOAT4:
            // FLOAT1 to FLOAT4 are types 0 to 3 in Direct3D 9, so type + 1 floats are copied;
            // FLOAT3 copies 12 bytes.
            std::memcpy(f, p, size_t(type + 1) * 4);
            break;
        case D3DDECLTYPE_D3DCOLOR:  // bytes B, G, R, A
            f[0] = p[2] / 255.0f; f[1] = p[1] / 255.0f; f[2] = p[0] / 255.0f; f[3] = p[3] / 255.0f;
            break;
        case D3DDECLTYPE_UBYTE4: for (int i = 0; i < 4; ++i) f[i] = p[i]; break;
        case D3DDECLTYPE_UBYTE4N: for (int i = 0; i < 4; ++i) f[i] = p[i] / 255.0f; break;
        case D3DDECLTYPE_SHORT2: f[0] = s16(0); f[1] = s16(1); break;
        case D3DDECLTYPE_SHORT4: for (int i = 0; i < 4; ++i) f[i] = s16(i); break;
        // -32768 / 32767 is just below -1, so the max clamps it, and 32767 reads 1.0.
        case D3DDECLTYPE_SHORT2N: for (int i = 0; i < 2; ++i) f[i] = std::max(s16(i) / 32767.0f, -1.0f); break;
        case D3DDECLTYPE_SHORT4N: for (int i = 0; i < 4; ++i) f[i] = std::max(s16(i) / 32767.0f, -1.0f); break;
        case D3DDECLTYPE_USHORT2N: f[0] = u16(0) / 65535.0f; f[1] = u16(1) / 65535.0f; break;
        case D3DDECLTYPE_USHORT4N: for (int i = 0; i < 4; ++i) f[i] = u16(i) / 65535.0f; break;
        case D3DDECLTYPE_DEC3N: {  // three signed 10-bit fields, low first
            uint32_t word;
            std::memcpy(&word, p, 4);
            for (int i = 0; i < 3; ++i) {
                // Shifting field i to the top bits and back sign-extends it: for i = 1, word << 12
                // puts bits 10..19 at the top. A field of 0x200 is -512, which clamps to -1.
                const int32_t v = int32_t(word << (22 - 10 * i)) >> 22;
                f[i] = std::max(v / 511.0f, -1.0f);
            }
            break;
        }
        default: break;
    }
    return {f[0], f[1], f[2], f[3]};
}

// Runs the bound vertex shader over every vertex the (validated) draw reads.
void RunShaderOverDraw(DeviceCore& dev, const DrawCall& draw) {
    const ShaderCore* vs = dev.state.vertexShader;
    ShaderVec4 constants[kShaderConsts];
    for (int i = 0; i < kShaderConsts; ++i) {
        constants[i] = {dev.state.constants[i][0], dev.state.constants[i][1], dev.state.constants[i][2], dev.state.constants[i][3]};
    }
    // A plain draw reads vertices from startVertex on. An indexed draw reads 16-bit indices from
    // the caller's memory or the bound index buffer and adds baseVertex.
    auto index = [&](UINT i) -> int64_t {
        if (!draw.indexed) return int64_t(draw.startVertex) + i;
        const uint8_t* bytes = draw.userIndices != nullptr ? static_cast<const uint8_t*>(draw.userIndices)
                                                            : dev.state.indices->bytes.data();
        uint16_t v;
        std::memcpy(&v, bytes + (size_t(draw.startIndex) + i) * 2, 2);
        return int64_t(draw.baseVertex) + v;
    };
    for (UINT i = 0; i < draw.vertexCount; ++i) {
        int64_t vertex = index(i);
        ShaderVec4 inputs[kShaderInputs];
        // Registers that no element feeds read (0, 0, 0, 1).
        for (ShaderVec4& in : inputs) in = {0, 0, 0, 1};
        for (const Element& e : *draw.inputs) {
            // Elements whose usage maps to no register in range are skipped.
            int reg = InputLocation(dev, e.usage, e.usageIndex);
            if (reg < 0 || reg >= kShaderInputs) continue;
            const uint8_t* base;
            size_t at;
            // Draws from caller memory use userStride from its start; bound streams add the
            // stream's offset and stride.
            if (draw.userVertices != nullptr) {
                base = static_cast<const uint8_t*>(draw.userVertices);
                at = size_t(vertex) * draw.userStride + e.offset;
            } else {
                const Stream& s = dev.state.streams[e.stream];
                base = s.buffer->bytes.data();
                at = s.offset + size_t(vertex) * s.stride + e.offset;
            }
            inputs[reg] = Decode(e.type, base + at);
        }
        ShaderOutputs out;
        RunShader(vs->program, inputs, constants, &out);
        // The append order fixes the layout of the outputs for each vertex.
        g_outputs.insert(g_outputs.end(), out.pos.begin(), out.pos.end());
        for (const ShaderVec4& c : out.colour) g_outputs.insert(g_outputs.end(), c.begin(), c.end());
        for (const ShaderVec4& t : out.texCoord) g_outputs.insert(g_outputs.end(), t.begin(), t.end());
        g_outputs.push_back(out.fog);
    }
}

// The desktop is always reported as 1024 by 768 at 60 Hz in X8R8G8B8.
void    DesktopMode(D3DDISPLAYMODE* mode) { *mode = D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8}; }
HRESULT Open(DeviceCore&) { return D3D_OK; }
void    Close(DeviceCore&) {}
HRESULT Resize(DeviceCore&) { return D3D_OK; }
HRESULT CreateResource(DeviceCore&, ResourceCore&) { return D3D_OK; }
void    DestroyResource(DeviceCore&, ResourceCore&) {}
void    UploadLevel(DeviceCore&, TextureCore&, UINT) {}
void    UploadSurface(DeviceCore&, SurfaceCore&) {}
void    UploadBuffer(DeviceCore&, BufferCore&, UINT, UINT, DWORD) {}
void    GenerateMips(DeviceCore&, TextureCore&) {}
HRESULT ReadBack(DeviceCore&, SurfaceCore&) { return D3D_OK; }

// Fills only the colour target, one CPU fill per rectangle; the depth and stencil values are
// ignored, and a count of 0 fills nothing.
HRESULT Clear(DeviceCore& dev, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float, DWORD) {
    if ((flags & D3DCLEAR_TARGET) && dev.state.renderTarget != nullptr) {
        for (DWORD i = 0; i < count; ++i) {
            CpuColourFill(*dev.state.renderTarget, RECT{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2}, colour);
        }
    }
    return D3D_OK;
}

HRESULT StretchRect(DeviceCore&, SurfaceCore& source, const RECT& from, SurfaceCore& dest, const RECT& to,
                    D3DTEXTUREFILTERTYPE) {
    CpuStretch(source, from, dest, to);
    return D3D_OK;
}

HRESULT ColourFill(DeviceCore&, SurfaceCore& surface, const RECT& rect, D3DCOLOR colour) {
    CpuColourFill(surface, rect, colour);
    return D3D_OK;
}

// With recording off, or no vertex shader bound, a draw changes nothing here.
HRESULT Draw(DeviceCore& dev, const DrawCall& draw, const StateKey&) {
    // The core has checked every vertex and index this reads against its buffers.
    if (g_run && dev.state.vertexShader != nullptr) RunShaderOverDraw(dev, draw);
    return D3D_OK;
}
HRESULT Present(DeviceCore&) { return D3D_OK; }
HRESULT PresentChain(DeviceCore&, SurfaceCore&, const D3DPRESENT_PARAMETERS&) { return D3D_OK; }
HRESULT CreateShader(DeviceCore&, ShaderCore&) { return D3D_OK; }

}  // namespace

const Backend g_d3d9Record = {
    "record", true, DesktopMode, Open, Close, Resize, CreateResource, DestroyResource, UploadLevel, UploadSurface, UploadBuffer,
    GenerateMips, ReadBack, Clear, StretchRect, ColourFill, Draw, Present, PresentChain, CreateShader,
};

}  // namespace plat::d3d9

namespace plat {

// Turning recording on or off also clears what was gathered, so each run starts empty.
void D3d9RecordVertexOutputs(bool on) {
    d3d9::g_run = on;
    d3d9::g_outputs.clear();
}

// The reference stays bound to the same vector, whose contents a later switch clears.
const std::vector<float>& D3d9RecordedVertexOutputs() { return d3d9::g_outputs; }

}  // namespace plat
