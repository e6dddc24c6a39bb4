// The GL back end's own records: the context with its shadowed state, the program cache, and
// the GL names behind each resource.
#pragma once

#include <SDL.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "d3d9/core/Backend.h"
#include "d3d9/gl/Functions.h"

namespace plat::d3d9::gl {

// The GL names of one resource. Every colour texture is RGBA8 (what the core's formats expand
// to), or RGB8 for a format without alpha; a back buffer is BGRA (AllocateLevel); depth formats
// are depth textures; buffers are buffer objects.
struct GlResource {
    GLuint texture = 0;
    GLenum target = 0;        // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP
    GLuint buffer = 0;
    bool   depth = false;
    bool   mipsDirty = false;  // a generated-mipmap render target drawn into since its levels were made
    GLint  baseLevel = 0;      // the most detailed level sampled (D3DSAMP_MAXMIPLEVEL)
    // A back buffer of a format without alpha, stored with it: draws leave its alpha alone and
    // clears and copies write 1 there, so it blends and reads back as the format does.
    bool   alphaHeld = false;
    // A P8 texture holds the colours of its indices through one palette: which one, at which of
    // its serials (0: its levels have not been expanded since they last changed).
    UINT     expandedPalette = 0;
    uint64_t expandedSerial = 0;
};

struct Program {
    GLuint program = 0;
    // uniform locations
    GLint worldView = -1, projection = -1, normalMatrix = -1, normalUnit = -1, viewport = -1, invViewport = -1;
    GLint matDiffuse = -1, matAmbient = -1, matSpecular = -1, matEmissive = -1, matPower = -1, globalAmbient = -1;
    GLint lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1, lightPosition = -1, lightDirection = -1;
    GLint lightAttenuation = -1, lightSpot = -1;
    GLint tfactor = -1, alphaRef = -1, constants = -1;
    GLint samplers[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint64_t uploadedSerial = 0;  // the device's uniform serial when this program's uniforms were sent
};

// State last sent to GL, so unchanged state costs nothing.
struct Shadow {
    int blend = -1, srcBlend = -1, dstBlend = -1, blendOp = -1;
    int depthTest = -1, depthWrite = -1, depthFunc = -1, depthClamp = -1;
    int stencil = -1, stencilFunc = -1, stencilRef = -1, stencilMask = -1, stencilWrite = -1;
    int stencilFail = -1, stencilZFail = -1, stencilPass = -1;
    int cull = -1, colourMask = -1, scissor = -1;
    GLuint program = 0;
    GLuint colour = ~0u, depthTexture = ~0u;  // what the frame buffer holds
    bool   alphaHeld = false;                 // the colour target's GlResource::alphaHeld
    GLenum depthAttachment = 0;
    D3DVIEWPORT9 viewport = {~0u, ~0u, ~0u, ~0u, -1.0f, -1.0f};
    DWORD sampler[8][kSamplerStates];
    bool  samplerValid[8] = {};
    int   attribEnabled = 0;  // bit per location
    int    activeUnit = -1;
    GLuint unitTexture[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};  // ~0: not known
    GLuint elements = ~0u;  // the index buffer the vertex array holds

    // Texture bindings made outside a draw (uploads, deletions) leave the units unknown.
    void ForgetTextures() {
        for (GLuint& t : unitTexture) t = ~0u;
    }
};

struct GlDevice {
    SDL_Window*   window = nullptr;
    SDL_GLContext context = nullptr;
    Functions     gl;
    GLuint        vao = 0, fbo = 0, readFbo = 0, streamVertices = 0, streamIndices = 0;
    size_t        streamVertexBytes = 0, streamIndexBytes = 0;
    GLuint        samplers[8] = {};
    std::unordered_map<StateKey, Program, StateKeyHash> programs;
    Shadow        shadow;
    GLuint        captureBuffer = 0;
    bool          linkedForCapture = false;  // programs carry the transform-feedback outputs
    StateKey      lastKey = {};
    Program*      lastProgram = nullptr;  // the program of lastKey
};

inline GlDevice& Gl(DeviceCore& dev) { return *static_cast<GlDevice*>(dev.native); }
inline GlResource* Res(ResourceCore& r) { return static_cast<GlResource*>(r.native); }

// A Direct3D colour (ARGB bytes) as GL's red, green, blue, alpha in 0..1.
inline void Colour(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

// Points the frame buffer at a colour surface and a depth surface (either may be null).
void BindTarget(GlDevice& g, SurfaceCore* colour, SurfaceCore* depth);
// The GL texture behind a surface (its texture's, or its own).
GLuint TextureOf(SurfaceCore& s, GLenum* target, GLint* level, GLenum* face);

// Programs: the cached program of a key, generated and linked on a miss; null when it fails.
Program* ProgramFor(DeviceCore& dev, const StateKey& key);
// The GLSL texts of a key (for tests and for failure logs).
std::string VertexProgramText(const StateKey& key);
std::string FragmentProgramText(const StateKey& key);
// A vertex program's GLSL for the key (signed-normalised inputs, flat colours); false with `error`.
bool ShaderVertexText(const ShaderProgram& program, const StateKey& key, std::string* text, std::string* error);
void ForgetPrograms(GlDevice& g);

HRESULT Draw(DeviceCore& dev, const DrawCall& draw, const StateKey& key);

// Makes the levels of the texture bound on the active unit from its level 0: its base level goes
// back there first (a draw then sets the one its sampler asks for).
void GenerateLevels(Functions& gl, GlResource& res);

// Brings a P8 texture, bound on the active unit, to the device's current palette: its indices are
// expanded again only when that palette, or its entries, differ from the last expansion's.
void ExpandPalette(DeviceCore& dev, TextureCore& texture);

// The capture hook's switch and what it has gathered.
extern bool               g_capture;
extern std::vector<float> g_captured;

}  // namespace plat::d3d9::gl
