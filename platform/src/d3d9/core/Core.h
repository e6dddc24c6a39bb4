// The back-end-independent core of the Direct3D 9-shaped layer: objects with their counts,
// resources with their memory, the device's states, validation and the lost-device rules. It
// reaches a back end only through the table of Backend.h.
#pragma once

#include <d3d9.h>

#include <plat/D3d9Test.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "d3d9/core/Formats.h"
#include "d3d9/core/States.h"
#include "shader/ShaderIr.h"

namespace plat::d3d9 {

struct Backend;
struct DeviceCore;
struct TextureCore;

using Kind = D3d9Kind;
const char* KindName(Kind kind);

// One log line of the layer ("where - what"); kept for tests.
void Log(const char* where, const char* what);
inline HRESULT Fail(const char* where, const char* what, HRESULT code = D3DERR_INVALIDCALL) {
    Log(where, what);
    return code;
}

// Every object: a public count (what AddRef/Release report) and the device's bindings. It is
// freed when both are 0; a child surface keeps its container alive instead of itself.
struct ObjectCore {
    Kind        kind;
    DeviceCore* device = nullptr;  // the device this object belongs to (it keeps the device alive)
    ULONG       publicCount = 1;
    ULONG       binds = 0;         // device state slots holding it
    ULONG       holds = 0;         // children in use (the surfaces of a texture)
    void*       native = nullptr;  // the back end's object
    bool        ownedByDevice = false;  // the device's own back buffer and depth surface

    explicit ObjectCore(Kind k);
    virtual ~ObjectCore();
    ObjectCore(const ObjectCore&) = delete;
    ObjectCore& operator=(const ObjectCore&) = delete;

    ULONG AddRefPublic();
    ULONG ReleasePublic(const char* where);
    void  Bind();
    void  Unbind();
    bool  InUse() const { return publicCount + binds + holds > 0; }
    // Called when the object goes from unused to used or back (child surfaces hold their texture).
    virtual void UseChanged(bool inUse);
    void MaybeFree();
    void Settle();  // frees the object, or lets go of its container, once nothing uses it
    ULONG ownRefs = 0;  // the device's own reference (back buffer, depth surface)
};

// Counts a bound slot: Set swaps the object held, taking and dropping bindings.
template <typename T>
void SetSlot(T*& slot, T* value) {
    if (slot == value) return;
    if (value != nullptr) value->Bind();
    T* old = slot;
    slot = value;
    if (old != nullptr) old->Unbind();
}

// One level (or face level) of pixels, kept by the core for every pool: locks hand out this
// memory and the back end mirrors it.
struct Level {
    UINT                 width = 0;
    UINT                 height = 0;
    UINT                 pitch = 0;
    UINT                 rows = 0;  // block rows for DXT
    std::vector<uint8_t> bytes;
    bool                 locked = false;
    DWORD                lockFlags = 0;
    RECT                 lockRect = {0, 0, 0, 0};
};

struct ResourceCore : ObjectCore {
    D3DPOOL   pool = D3DPOOL_MANAGED;
    DWORD     usage = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    using ObjectCore::ObjectCore;
    bool DefaultPool() const { return pool == D3DPOOL_DEFAULT; }
};

struct SurfaceImpl;

struct TextureCore : ResourceCore {
    bool                      cube = false;
    UINT                      levelCount = 0;
    UINT                      faces = 1;
    std::vector<Level>        levels;    // face * levelCount + level
    std::vector<SurfaceImpl*> surfaces;  // made on first request, same order
    UINT                      paletteNumber = 0;
    using ResourceCore::ResourceCore;
    Level& At(UINT face, UINT level) { return levels[face * levelCount + level]; }
};

struct SurfaceCore : ResourceCore {
    TextureCore* container = nullptr;  // null for a surface of its own
    UINT         face = 0;
    UINT         level = 0;
    Level        own;                  // the pixels of a surface of its own
    bool         backBuffer = false;
    using ResourceCore::ResourceCore;
    Level&       Pixels() { return container != nullptr ? container->At(face, level) : own; }
    UINT         Width() { return Pixels().width; }
    UINT         Height() { return Pixels().height; }
    bool         IsDepth() const { return IsDepthFormat(format); }
};

struct BufferCore : ResourceCore {
    bool                 index = false;
    DWORD                fvf = 0;
    std::vector<uint8_t> bytes;
    bool                 locked = false;
    DWORD                lockFlags = 0;
    UINT                 lockOffset = 0;
    UINT                 lockSize = 0;
    // Minimum and maximum of an index range, kept until the next lock.
    std::map<std::pair<UINT, UINT>, std::pair<UINT, UINT>> rangeCache;
    using ResourceCore::ResourceCore;
};

struct Element {
    BYTE stream;
    WORD offset;
    BYTE type;
    BYTE usage;
    BYTE usageIndex;
};

struct DeclarationCore : ObjectCore {
    std::vector<D3DVERTEXELEMENT9> elements;  // as given, with the end marker
    std::vector<Element>           inputs;
    bool                           positionT = false;
    using ObjectCore::ObjectCore;
};

struct ShaderCore : ObjectCore {
    std::vector<DWORD> tokens;
    ShaderProgram      program;  // read and validated at creation
    uint32_t           id = 0;  // for the state key
    using ObjectCore::ObjectCore;
};

struct LightSlot {
    D3DLIGHT9 light;
    bool      enabled = false;
};

struct Stream {
    BufferCore* buffer = nullptr;
    UINT        offset = 0;
    UINT        stride = 0;
};

constexpr int kStages = 8;
constexpr int kStreams = 16;
constexpr int kConstants = 256;

// Everything a draw reads; Reset returns it to Direct3D 9's defaults.
struct DeviceState {
    States                      states;
    D3DMATRIX                   world, view, projection;
    D3DMATRIX                   textureMatrix[kStages];
    D3DMATERIAL9                material;
    std::map<DWORD, LightSlot>  lights;  // sparse: indices up to 0xFFFF
    D3DVIEWPORT9                viewport;
    TextureCore*                textures[kStages] = {};
    Stream                      streams[kStreams];
    BufferCore*                 indices = nullptr;
    DeclarationCore*            declaration = nullptr;
    DWORD                       fvf = 0;
    bool                        fvfActive = false;  // SetFVF was the last input call
    ShaderCore*                 vertexShader = nullptr;
    float                       constants[kConstants][4] = {};
    SurfaceCore*                renderTarget = nullptr;
    SurfaceCore*                depthStencil = nullptr;
    UINT                        palette = 0;
};

// What one draw hands the back end, after validation.
struct DrawCall {
    D3DPRIMITIVETYPE            type;
    UINT                        primitiveCount;
    UINT                        vertexCount;   // vertices the primitives use
    UINT                        startVertex;   // non-indexed
    INT                         baseVertex;    // indexed
    UINT                        minIndex;
    UINT                        startIndex;
    bool                        indexed;
    const std::vector<Element>* inputs;
    bool                        positionT;
    // User-pointer draws: the vertex and index memory.
    const void*                 userVertices = nullptr;
    UINT                        userStride = 0;
    UINT                        userVertexBytes = 0;
    const void*                 userIndices = nullptr;
    D3DFORMAT                   userIndexFormat = D3DFMT_INDEX16;
};

struct AdapterInfo;

// A palette set by SetPaletteEntries. Its serial changes whenever its entries do, so a back end
// that expands indices through it can tell its expansion is still good.
struct DevicePalette {
    PALETTEENTRY entries[256];
    uint64_t     serial = 0;
};

struct DeviceCore {
    const Backend*        backend = nullptr;
    struct D3dImpl*       d3d = nullptr;
    UINT                  adapter = 0;
    HWND                  window = nullptr;
    DWORD                 flags = 0;
    D3DPRESENT_PARAMETERS parameters = {};
    D3DCAPS9              caps = {};
    DeviceState           state;
    SurfaceCore*          backBuffer = nullptr;   // owned by the device
    SurfaceCore*          autoDepth = nullptr;    // owned by the device, may be null
    std::vector<ObjectCore*> objects;             // every object made on this device
    bool                  inScene = false;
    int                   lostCalls = 0;          // injected: DEVICELOST answers left
    bool                  lost = false;           // lost until Reset
    std::map<UINT, DevicePalette> palettes;
    uint64_t              paletteSerial = 0;  // the last serial a palette's entries took
    void*                 native = nullptr;       // the back end's device
    uint32_t              nextShaderId = 1;
    // Bumped by every call that may change what programs read (uniforms) or which program a
    // draw needs (its key): unchanged serials let draws skip that work.
    uint64_t              uniformSerial = 1;
    uint64_t              keySerial = 1;
};

// Internal helpers shared by the core's files.
const std::vector<Element>& FvfElements(DWORD fvf);  // cached per code
bool ElementsFromFvf(DWORD fvf, std::vector<D3DVERTEXELEMENT9>* out);
// Validates a declaration; fills the inputs. False with a log line.
// dec3n: DEC3N elements are offered (only the recording back end does, on request).
bool ReadDeclaration(const D3DVERTEXELEMENT9* elements, bool dec3n, DeclarationCore* out);
UINT DeclTypeSize(BYTE type);
// The viewport cut to the render target: what clip space maps onto and what clears fill, while
// the device keeps the viewport as set. Width or height 0 when none of it lies on the target.
D3DVIEWPORT9 ViewportOnTarget(const DeviceState& state);

// The recording back end keeps a trace when a test has asked for one (plat::D3d9TraceCalls);
// GL, and a headless game run, draw without the cost.
extern bool g_tracing;
void SetRecordingBackendActive(bool active);
bool Tracing();
void Record(const char* name, std::string args, HRESULT result);
std::string ArgText(const void* p);
inline std::string ArgText(unsigned v) { return std::to_string(v); }
inline std::string ArgText(int v) { return std::to_string(v); }
inline std::string ArgText(unsigned long v) { return std::to_string(v); }
std::string ArgText(float v);

template <typename... A>
HRESULT Traced(const char* name, HRESULT result, const A&... args) {
    if (Tracing()) {
        std::string text;
        ((text += (text.empty() ? "" : ", ") + ArgText(args)), ...);
        Record(name, std::move(text), result);
    }
    return result;
}

// Injection counters shared by both back ends.
HRESULT InjectedCreateFailure(Kind kind);
bool    TakeResetFailure(HRESULT* code);
void    RegisterDevice(DeviceCore* device, bool alive);
void    CountObject(int delta);

D3DCAPS9 DefaultCaps();
std::vector<D3d9TestAdapter> TestAdapters();
const D3DCAPS9& EffectiveCaps();  // the default caps with the test limits applied
const D3d9RecordOptions& RecordOptions();

}  // namespace plat::d3d9
