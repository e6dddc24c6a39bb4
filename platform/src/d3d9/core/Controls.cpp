// The layer's process-wide bookkeeping: the call trace, its log lines, live counts and the
// test controls of plat/D3d9Test.h.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3d9/core/Backend.h"
#include "d3d9/core/Device.h"
#include "d3d9/core/Objects.h"
#include "user/Core.h"

namespace plat::d3d9 {

namespace {

// A scheduled create failure for one kind: nth counts down on each create, and only the create
// that brings it to 0 gets code. With nth 3, the first two creates succeed and the third fails;
// nth then stays 0, so later creates succeed again.
struct Injection {
    int     nth = 0;
    HRESULT code = D3D_OK;
};

// All of the layer's process-wide test state. D3d9ResetTestControls clears most of it but leaves
// liveObjects and devices alone, since those follow objects that still exist.
struct Globals {
    std::vector<D3d9Call>        calls;
    std::vector<std::string>     log;
    size_t                       liveObjects = 0;
    std::vector<DeviceCore*>     devices;
    int                          resetFailures = 0;
    HRESULT                      resetCode = D3D_OK;
    Injection                    creates[9];
    std::vector<D3d9TestAdapter> adapters;
    D3d9RecordOptions            options;
    bool                         limited = false;
    D3DCAPS9                     caps;
};

// A function-local static is built on first use, so any file may call this during static
// initialisation without depending on the order files are initialised.
Globals& G() {
    static Globals g;
    return g;
}

}  // namespace

void Log(const char* where, const char* what) {
    std::string line = std::string(where) + " - " + what;
    std::vector<std::string>& log = G().log;
    // Once the log reaches 4096 lines the oldest 2048 are dropped, so a full log holds between
    // 2048 and 4096 of the most recent lines.
    if (log.size() >= 4096) log.erase(log.begin(), log.begin() + 2048);  // a long run keeps the recent lines
    log.push_back(line);
    plat::LogUser(where, what);
}

bool g_tracing = false;

namespace {
bool g_traceAsked = false;
bool g_recordingActive = false;
}  // namespace

// Both this and D3d9TraceCalls recompute g_tracing from the two flags, so a trace starts only when
// a test asked for one and the recording back end is active, whichever is set first.
void SetRecordingBackendActive(bool active) {
    g_recordingActive = active;
    g_tracing = g_recordingActive && g_traceAsked;
}

bool Tracing() { return g_tracing; }

void Record(const char* name, std::string args, HRESULT result) {
    std::vector<D3d9Call>& calls = G().calls;
    // The whole trace is dropped, not just its oldest part, so counts from D3d9CallCount start
    // again from zero after this.
    if (calls.size() >= 1000000) calls.clear();  // a trace is for tests, never a memory sink
    calls.push_back(D3d9Call{name, std::move(args), result});
}

// Pointers are recorded only as null or not, so traces do not depend on addresses.
std::string ArgText(const void* p) { return p == nullptr ? "null" : "ptr"; }

std::string ArgText(float v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(v));
    return text;
}

HRESULT InjectedCreateFailure(Kind kind) {
    Injection& i = G().creates[int(kind)];
    if (i.nth <= 0) return D3D_OK;
    if (--i.nth > 0) return D3D_OK;
    return i.code;
}

// Each call uses up one of the failures set by D3d9InjectResetFailure; code is written only when
// this returns true.
bool TakeResetFailure(HRESULT* code) {
    if (G().resetFailures <= 0) return false;
    --G().resetFailures;
    *code = G().resetCode;
    return true;
}

void RegisterDevice(DeviceCore* device, bool alive) {
    std::vector<DeviceCore*>& d = G().devices;
    if (alive) {
        d.push_back(device);
    } else {
        // Removes every entry for the device, so registering it twice and unregistering once
        // leaves none.
        d.erase(std::remove(d.begin(), d.end(), device), d.end());
    }
}

// A negative delta wraps when converted to size_t, and the unsigned sum still comes out lower by
// that amount.
void CountObject(int delta) { G().liveObjects += size_t(delta); }

std::vector<D3d9TestAdapter> TestAdapters() { return G().adapters; }

const D3d9RecordOptions& RecordOptions() { return G().options; }

// Without limits the caps are rebuilt from DefaultCaps on every call; after a successful
// D3d9LimitCaps the stored caps stand until D3d9ResetTestControls clears the flag.
const D3DCAPS9& EffectiveCaps() {
    if (!G().limited) {
        G().caps = DefaultCaps();
    }
    return G().caps;
}

}  // namespace plat::d3d9

namespace plat {

using namespace d3d9;

void D3d9TraceCalls(bool on) {
    g_traceAsked = on;
    g_tracing = g_recordingActive && g_traceAsked;
    if (!on) G().calls.clear();
}

const std::vector<D3d9Call>& D3d9Calls() { return G().calls; }

// Counts exact names and names ending in "::" plus name. For "Clear", both "Clear" and
// "Device::Clear" count, but "Device::XClear" does not, and neither does a bare "::Clear", which
// needs a prefix before the "::".
size_t D3d9CallCount(const char* name) {
    size_t n = 0;
    size_t length = std::strlen(name);
    for (const D3d9Call& c : G().calls) {
        if (c.name == name) {
            ++n;
        } else if (c.name.size() > length + 2 && c.name.compare(c.name.size() - length, length, name) == 0 &&
                   c.name.compare(c.name.size() - length - 2, 2, "::") == 0) {
            ++n;
        }
    }
    return n;
}

void D3d9ClearCalls() { G().calls.clear(); }

const std::vector<std::string>& D3d9LogLines() { return G().log; }

bool D3d9LogHolds(const std::string& fragment) {
    for (const std::string& line : G().log) {
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

size_t D3d9LiveObjects() { return G().liveObjects; }

// Marks every registered device lost, each with the same number of DEVICELOST answers left.
void D3d9InjectLost(int lostCalls) {
    for (DeviceCore* d : G().devices) {
        d->lostCalls = lostCalls;
        d->lost = true;  // a scene begun stays begun: its EndScene still succeeds
    }
}

void D3d9InjectResetFailure(int times, HRESULT code) {
    G().resetFailures = times;
    G().resetCode = code;
}

void D3d9InjectCreateFailure(D3d9Kind kind, int nth, HRESULT code) { G().creates[int(kind)] = {nth, code}; }

void D3d9SetTestAdapters(std::vector<D3d9TestAdapter> adapters) { G().adapters = std::move(adapters); }

void D3d9SetRecordOptions(const D3d9RecordOptions& options) { G().options = options; }

// Accepts only caps that lie within DefaultCaps. Each shader version's high word must equal the
// value tested here, and its low word must not exceed the device's, so 0x0200 passes against
// 0x0300. On any failure nothing is stored and an earlier limit stays in force.
bool D3d9LimitCaps(const D3DCAPS9& caps) {
    D3DCAPS9 real = DefaultCaps();
    // Bit fields may only lose bits, counts and versions only shrink.
    const DWORD D3DCAPS9::*bits[] = {&D3DCAPS9::Caps2, &D3DCAPS9::DevCaps, &D3DCAPS9::DevCaps2, &D3DCAPS9::TextureCaps,
                                     &D3DCAPS9::RasterCaps, &D3DCAPS9::TextureFilterCaps, &D3DCAPS9::DeclTypes,
                                     &D3DCAPS9::TextureOpCaps, &D3DCAPS9::PrimitiveMiscCaps,
                                     &D3DCAPS9::VertexProcessingCaps, &D3DCAPS9::StretchRectFilterCaps};
    for (auto field : bits) {
        if ((caps.*field & ~(real.*field)) != 0) {
            Log("D3d9LimitCaps", "a capability bit the device does not have");
            return false;
        }
    }
    const DWORD D3DCAPS9::*counts[] = {&D3DCAPS9::MaxActiveLights, &D3DCAPS9::MaxVertexShaderConst,
                                       &D3DCAPS9::MaxTextureWidth, &D3DCAPS9::MaxTextureHeight,
                                       &D3DCAPS9::MaxStreams, &D3DCAPS9::MaxTextureBlendStages,
                                       &D3DCAPS9::MaxSimultaneousTextures, &D3DCAPS9::NumSimultaneousRTs};
    for (auto field : counts) {
        if (caps.*field > real.*field) {
            Log("D3d9LimitCaps", "a count above the device's");
            return false;
        }
    }
    bool vsOk = (caps.VertexShaderVersion & 0xFFFF0000u) == 0xFFFE0000u &&
                (caps.VertexShaderVersion & 0xFFFF) <= (real.VertexShaderVersion & 0xFFFF);
    bool psOk = (caps.PixelShaderVersion & 0xFFFF0000u) == 0xFFFF0000u &&
                (caps.PixelShaderVersion & 0xFFFF) <= (real.PixelShaderVersion & 0xFFFF);
    if (!vsOk || !psOk || caps.MaxPointSize > real.MaxPointSize) {
        Log("D3d9LimitCaps", "a shader version or point size above the device's");
        return false;
    }
    G().caps = caps;
    G().limited = true;
    return true;
}

// resetCode is kept, but with resetFailures at 0 TakeResetFailure never hands it out.
void D3d9ResetTestControls() {
    Globals& g = G();
    g.calls.clear();
    g.log.clear();
    g.resetFailures = 0;
    for (auto& i : g.creates) i = {};
    g.adapters.clear();
    g.options = {};
    g.limited = false;
}

// Reads the current render target into the core's memory and converts it to ARGB, one value per
// texel, in rows of exactly width with the pitch padding dropped. On any false return pixels,
// width and height are left untouched.
bool D3d9ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>* pixels, int* width, int* height) {
    DeviceImpl* dev = DeviceOf(device);
    if (dev == nullptr || dev->state.renderTarget == nullptr) return false;
    SurfaceCore& rt = *dev->state.renderTarget;
    if (dev->backend->readBack(*dev, rt) != D3D_OK) return false;
    Level& l = rt.Pixels();
    const FormatInfo* info = FindFormat(rt.format);
    pixels->resize(size_t(l.width) * l.height);
    for (UINT y = 0; y < l.height; ++y) {
        for (UINT x = 0; x < l.width; ++x) {
            (*pixels)[size_t(y) * l.width + x] = TexelToArgb(rt.format, l.bytes.data() + size_t(y) * l.pitch + x * info->bytesPerPixel);
        }
    }
    *width = int(l.width);
    *height = int(l.height);
    return true;
}

}  // namespace plat
