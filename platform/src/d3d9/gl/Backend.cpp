// The OpenGL 3.3 core back end: the context on the SDL window behind the device window, targets
// as frame-buffer attachments kept top-down, resources mirrored from the core's memory.
#include <png.h>

#include <cstring>
#include <vector>

#include "d3d9/core/Device.h"
#include "d3d9/gl/GlDevice.h"
#include "user/sdl/Sdl.h"

namespace plat::d3d9::gl {

namespace {

const char* kOpen = "IDirect3D9::CreateDevice";
bool g_captureWindow = false;
std::vector<uint32_t> g_window;
int g_windowWidth = 0, g_windowHeight = 0;
// Reset to 0 by D3d9GlCaptureWindow whichever way it switches.
size_t g_windowPictures = 0;  // presents captured since capture was switched on
// Close clears it when that device closes, so CapturePresent does not read a closed device.
DeviceCore* g_presented = nullptr;  // the device that presented last, for CapturePresent

// Starts from 1024x768 at 60 Hz in X8R8G8B8 and keeps that when SDL video is not initialised, the
// desktop query fails, or it reports a zero size.
void DesktopMode(D3DDISPLAYMODE* mode) {
    *mode = D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8};
    SDL_DisplayMode desktop;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
        mode->Width = UINT(desktop.w);
        mode->Height = UINT(desktop.h);
        mode->RefreshRate = desktop.refresh_rate > 0 ? UINT(desktop.refresh_rate) : 60;  // 0: SDL does not know
    }
}

// IMMEDIATE turns vsync off; every other interval becomes a swap interval of 1.
void SetSwapInterval(DeviceCore& dev) {
    SDL_GL_SetSwapInterval(dev.parameters.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
}

// Prefers the presentation parameters' device window over the device's own, then asks for a
// double-buffered 3.3 core context. dev.native is set only after the GL functions load, so a
// failed load leaves it null and deletes the context.
HRESULT Open(DeviceCore& dev) {
    SDL_Window* window = plat::SdlWindowOf(dev.parameters.hDeviceWindow);
    if (window == nullptr) window = plat::SdlWindowOf(dev.window);
    if (window == nullptr) return Fail(kOpen, "no SDL window behind the device window", D3DERR_NOTAVAILABLE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        Log(kOpen, SDL_GetError());
        return Fail(kOpen, "no OpenGL 3.3 core context opens", D3DERR_NOTAVAILABLE);
    }
    auto* g = new GlDevice();
    g->window = window;
    g->context = context;
    if (!LoadFunctions(&g->gl)) {
        SDL_GL_DeleteContext(context);
        delete g;
        return D3DERR_NOTAVAILABLE;
    }
    dev.native = g;
    SetSwapInterval(dev);
    Functions& gl = g->gl;
    // A core profile draws only with a vertex array bound, so one is made and left bound for the
    // device's life.
    gl.GenVertexArrays(1, &g->vao);
    gl.BindVertexArray(g->vao);
    gl.GenFramebuffers(1, &g->fbo);
    gl.GenFramebuffers(1, &g->readFbo);
    gl.GenBuffers(1, &g->streamVertices);
    gl.GenBuffers(1, &g->streamIndices);
    gl.GenSamplers(8, g->samplers);
    // One sampler object per stage stays bound to its texture unit for the device's life.
    for (int i = 0; i < 8; ++i) gl.BindSampler(GLuint(i), g->samplers[i]);
    gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);  // flat shading takes the first vertex's colour
    gl.FrontFace(GL_CCW);
    // Rows are uploaded and read back tightly packed, with no padding to 4 bytes.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    return D3D_OK;
}

// g_presented is cleared first, even for a device whose native part never opened. The context is
// made current so the deletes reach its objects, then released before it is deleted.
void Close(DeviceCore& dev) {
    if (&dev == g_presented) g_presented = nullptr;
    if (dev.native == nullptr) return;
    GlDevice& g = Gl(dev);
    SDL_GL_MakeCurrent(g.window, g.context);
    ForgetPrograms(g);
    Functions& gl = g.gl;
    gl.DeleteSamplers(8, g.samplers);
    gl.DeleteBuffers(1, &g.streamVertices);
    gl.DeleteBuffers(1, &g.streamIndices);
    if (g.captureBuffer != 0) gl.DeleteBuffers(1, &g.captureBuffer);
    gl.DeleteFramebuffers(1, &g.fbo);
    gl.DeleteFramebuffers(1, &g.readFbo);
    gl.DeleteVertexArrays(1, &g.vao);
    SDL_GL_MakeCurrent(g.window, nullptr);
    SDL_GL_DeleteContext(g.context);
    delete &g;
    dev.native = nullptr;
}

HRESULT Resize(DeviceCore& dev) {
    SetSwapInterval(dev);
    // A fresh Shadow drops everything recorded about GL's bound state.
    Gl(dev).shadow = Shadow();
    return D3D_OK;
}

// D24S8 and any other depth format fall to the packed depth-stencil format.
GLenum DepthInternal(D3DFORMAT f) {
    if (f == D3DFMT_D16) return GL_DEPTH_COMPONENT16;
    if (f == D3DFMT_D24X8) return GL_DEPTH_COMPONENT24;
    return GL_DEPTH24_STENCIL8;
}

// Formats without alpha are stored without it: what draws and clears write there reads back,
// blends and samples as alpha 1, as those formats do in Direct3D 9.
bool Opaque(D3DFORMAT f) {
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 || f == D3DFMT_L8;
}

void AllocateLevel(Functions& gl, GLenum target, GLint level, D3DFORMAT format, UINT width, UINT height,
                   bool backBuffer = false) {
    // Only D24S8 gets a stencil part; other depth formats are allocated as unsigned-int depth with
    // no data.
    if (IsDepthFormat(format)) {
        bool stencil = format == D3DFMT_D24S8;
        gl.TexImage2D(target, level, GLint(DepthInternal(format)), GLsizei(width), GLsizei(height), 0,
                      stencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT,
                      stencil ? GL_UNSIGNED_INT_24_8 : GL_UNSIGNED_INT, nullptr);
    } else if (backBuffer) {
        // Stored as window systems store theirs (GL keeps an unsized format given BGRA bytes in
        // that layout), so a present at the window's size is a copy and not a pass drawn over the
        // whole screen. An opaque format's alpha there is held at 1 (GlResource::alphaHeld).
        gl.TexImage2D(target, level, GL_RGBA, GLsizei(width), GLsizei(height), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    } else {
        gl.TexImage2D(target, level, Opaque(format) ? GL_RGB8 : GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_BGRA,
                      GL_UNSIGNED_BYTE, nullptr);
    }
}

// Uploads one level of core memory: A8R8G8B8 rows go straight, other formats through ARGB.
void UploadPixels(Functions& gl, GLenum target, GLint level, D3DFORMAT format, const Level& l) {
    // Depth levels have nothing to upload.
    if (IsDepthFormat(format)) return;
    if (format == D3DFMT_A8R8G8B8) {
        gl.TexSubImage2D(target, level, 0, 0, GLsizei(l.width), GLsizei(l.height), GL_BGRA, GL_UNSIGNED_BYTE,
                         l.bytes.data());
        return;
    }
    // Other formats are converted texel by texel, each row starting at y * pitch, so pitch padding
    // is skipped. A 3x2 level of 2-byte texels with pitch 8 reads bytes 0, 2, 4, then 8, 10, 12.
    const FormatInfo* info = FindFormat(format);
    std::vector<uint32_t> argb(size_t(l.width) * l.height);
    for (UINT y = 0; y < l.height; ++y) {
        const uint8_t* row = l.bytes.data() + size_t(y) * l.pitch;
        for (UINT x = 0; x < l.width; ++x) argb[size_t(y) * l.width + x] = TexelToArgb(format, row + x * info->bytesPerPixel);
    }
    gl.TexSubImage2D(target, level, 0, 0, GLsizei(l.width), GLsizei(l.height), GL_BGRA, GL_UNSIGNED_BYTE, argb.data());
}

// Faces 0-5 follow GL's order from POSITIVE_X; a 2D texture ignores face.
GLenum FaceTarget(const TextureCore& t, UINT face) {
    return t.cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GLenum(GL_TEXTURE_2D);
}

HRESULT CreateResource(DeviceCore& dev, ResourceCore& r) {
    GlDevice& g = Gl(dev);
    Functions& gl = g.gl;
    // P8 lives in textures only, where a draw expands it through its palette.
    if (IsDxt(r.format) || (r.format == D3DFMT_P8 && r.kind == Kind::Surface)) {
        return Fail("IDirect3DDevice9::Create", "format not served on GL", D3DERR_NOTAVAILABLE);
    }
    auto* res = new GlResource();
    // Vertex and index buffers are both filled through ARRAY_BUFFER; a GL buffer may be bound to
    // either target later.
    if (r.kind == Kind::VertexBuffer || r.kind == Kind::IndexBuffer) {
        auto& b = static_cast<BufferCore&>(r);
        gl.GenBuffers(1, &res->buffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, res->buffer);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.bytes.size()), b.bytes.data(),
                      (b.usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    } else if (r.kind == Kind::Texture || r.kind == Kind::CubeTexture) {
        auto& t = static_cast<TextureCore&>(r);
        res->target = t.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        res->depth = IsDepthFormat(t.format);
        gl.GenTextures(1, &res->texture);
        gl.BindTexture(res->target, res->texture);
        // MAX_LEVEL stops sampling at the levels actually allocated, so a texture with fewer
        // levels than a full chain is still complete.
        gl.TexParameteri(res->target, GL_TEXTURE_MAX_LEVEL, GLint(t.levelCount - 1));
        for (UINT f = 0; f < t.faces; ++f) {
            for (UINT l = 0; l < t.levelCount; ++l) {
                const Level& level = t.At(f, l);
                AllocateLevel(gl, FaceTarget(t, f), GLint(l), t.format, level.width, level.height);
                // Render targets have nothing to upload, and P8 indices are not colours;
                // ExpandPalette fills P8 levels later.
                if (!(t.usage & D3DUSAGE_RENDERTARGET) && t.format != D3DFMT_P8) {
                    UploadPixels(gl, FaceTarget(t, f), GLint(l), t.format, level);
                }
            }
        }
    } else {
        auto& s = static_cast<SurfaceCore&>(r);
        if (s.pool == D3DPOOL_DEFAULT) {  // system-memory surfaces live in the core's memory only
            res->target = GL_TEXTURE_2D;
            res->depth = s.IsDepth();
            gl.GenTextures(1, &res->texture);
            gl.BindTexture(GL_TEXTURE_2D, res->texture);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            AllocateLevel(gl, GL_TEXTURE_2D, 0, s.format, s.own.width, s.own.height, s.backBuffer);
            // Held only for a back buffer of an opaque format, since only back buffers are stored
            // as GL_RGBA.
            res->alphaHeld = s.backBuffer && Opaque(s.format);
            if (!(s.usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))) UploadPixels(gl, GL_TEXTURE_2D, 0, s.format, s.own);
        }
    }
    // Creation changed texture and buffer bindings without the shadow, so its record of bound
    // textures is dropped.
    g.shadow.ForgetTextures();
    // Only OUT_OF_MEMORY fails the creation. The names made so far are deleted so a failed create
    // leaves nothing behind.
    GLenum error = gl.GetError();
    if (error == GL_OUT_OF_MEMORY) {
        if (res->texture) gl.DeleteTextures(1, &res->texture);
        if (res->buffer) gl.DeleteBuffers(1, &res->buffer);
        delete res;
        return Fail("IDirect3DDevice9::Create", "GL is out of memory", D3DERR_OUTOFVIDEOMEMORY);
    }
    r.native = res;
    return D3D_OK;
}

void DestroyResource(DeviceCore& dev, ResourceCore& r) {
    GlResource* res = Res(r);
    if (res == nullptr) return;
    GlDevice& g = Gl(dev);
    if (res->texture != 0) {
        g.gl.DeleteTextures(1, &res->texture);
        // If the deleted texture is still attached, both recorded names become ~0, which no
        // attachment name matches, so the next BindTarget reattaches.
        if (g.shadow.colour == res->texture || g.shadow.depthTexture == res->texture) {
            g.shadow.colour = g.shadow.depthTexture = ~0u;  // a name GL may hand out again
        }
    }
    if (res->buffer != 0) {
        g.gl.DeleteBuffers(1, &res->buffer);
        g.shadow.elements = ~0u;  // GL may hand the name out again
    }
    g.shadow.ForgetTextures();
    delete res;
    r.native = nullptr;
}

// index counts levels face by face: with 4 levels, index 6 is face 1, level 2.
void UploadLevel(DeviceCore& dev, TextureCore& t, UINT index) {
    GlResource* res = Res(t);
    if (res == nullptr || res->depth) return;
    if (t.format == D3DFMT_P8) {
        res->expandedSerial = 0;  // the next draw expands the new indices through its palette
        return;
    }
    UINT face = index / t.levelCount, level = index % t.levelCount;
    Functions& gl = Gl(dev).gl;
    Gl(dev).shadow.ForgetTextures();
    gl.BindTexture(res->target, res->texture);
    UploadPixels(gl, FaceTarget(t, face), GLint(level), t.format, t.At(face, level));
}

void UploadSurface(DeviceCore& dev, SurfaceCore& s) {
    GlResource* res = Res(s);
    if (res == nullptr || res->texture == 0 || res->depth) return;
    Functions& gl = Gl(dev).gl;
    Gl(dev).shadow.ForgetTextures();
    gl.BindTexture(GL_TEXTURE_2D, res->texture);
    UploadPixels(gl, GL_TEXTURE_2D, 0, s.format, s.own);
}

// offset and size are byte counts into the buffer, whose new contents b.bytes already holds.
void UploadBuffer(DeviceCore& dev, BufferCore& b, UINT offset, UINT size, DWORD flags) {
    GlResource* res = Res(b);
    if (res == nullptr) return;
    Functions& gl = Gl(dev).gl;
    gl.BindBuffer(GL_ARRAY_BUFFER, res->buffer);
    if (flags & D3DLOCK_DISCARD) {
        // A fresh store: draws still reading the old one keep it.
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.bytes.size()), b.bytes.data(), GL_DYNAMIC_DRAW);
    } else {
        // Without DISCARD only the changed byte range is sent.
        gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(size), b.bytes.data() + offset);
    }
}

void GenerateMips(DeviceCore& dev, TextureCore& t) {
    GlResource* res = Res(t);
    if (res == nullptr) return;
    // Palette textures get their levels when they are expanded, not here.
    if (t.format == D3DFMT_P8) {
        res->expandedSerial = 0;  // levels are made from colours, after the expansion
        return;
    }
    Functions& gl = Gl(dev).gl;
    Gl(dev).shadow.ForgetTextures();
    gl.BindTexture(res->target, res->texture);
    GenerateLevels(gl, *res);
}

}  // namespace

// GenerateMipmap builds from the base level, so a base raised elsewhere is first put back to 0 and
// recorded. mipsDirty is cleared afterwards.
void GenerateLevels(Functions& gl, GlResource& res) {
    if (res.baseLevel != 0) {
        gl.TexParameteri(res.target, GL_TEXTURE_BASE_LEVEL, 0);
        res.baseLevel = 0;
    }
    gl.GenerateMipmap(res.target);
    res.mipsDirty = false;
}

// Expansion is skipped when the same palette number and serial were expanded last. An
// expandedSerial of 0 forces a new one, which is how UploadLevel and GenerateMips ask for it.
void ExpandPalette(DeviceCore& dev, TextureCore& t) {
    GlResource* res = Res(t);
    const UINT number = dev.state.palette;
    auto found = dev.palettes.find(number);
    // A palette never set has a serial no set palette takes, so it too is expanded only once.
    const uint64_t serial = found != dev.palettes.end() ? found->second.serial : ~uint64_t(0);
    if (res->expandedSerial != 0 && res->expandedPalette == number && res->expandedSerial == serial) return;
    // With no palette of that number, every index expands to 0.
    uint32_t argbOf[256] = {};
    if (found != dev.palettes.end()) {
        for (int i = 0; i < 256; ++i) {
            const PALETTEENTRY& e = found->second.entries[i];
            // peFlags becomes the alpha byte.
            argbOf[i] = uint32_t(e.peFlags) << 24 | uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
        }
    }
    Functions& gl = Gl(dev).gl;
    // Generated levels are made from the expanded top level: filtering only ever sees colours.
    const bool generated = (t.usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
    // An autogenmipmap texture expands its top level only and generates the rest; otherwise each
    // level is expanded from its own indices.
    const UINT levels = generated ? 1 : t.levelCount;
    std::vector<uint32_t> argb;
    for (UINT f = 0; f < t.faces; ++f) {
        for (UINT l = 0; l < levels; ++l) {
            const Level& level = t.At(f, l);
            argb.resize(size_t(level.width) * level.height);
            for (UINT y = 0; y < level.height; ++y) {
                const uint8_t* row = level.bytes.data() + size_t(y) * level.pitch;
                uint32_t* out = argb.data() + size_t(y) * level.width;
                // Each byte of a P8 row is an index selecting its ARGB colour.
                for (UINT x = 0; x < level.width; ++x) out[x] = argbOf[row[x]];
            }
            gl.TexSubImage2D(FaceTarget(t, f), GLint(l), 0, 0, GLsizei(level.width), GLsizei(level.height), GL_BGRA,
                             GL_UNSIGNED_BYTE, argb.data());
        }
    }
    if (generated) GenerateLevels(gl, *res);
    res->expandedPalette = number;
    res->expandedSerial = serial;
}

// A level of a texture yields the texture's name, level and face target. A standalone surface is
// level 0 of GL_TEXTURE_2D, or name 0 when it has no GL texture.
GLuint TextureOf(SurfaceCore& s, GLenum* target, GLint* level, GLenum* face) {
    if (s.container != nullptr) {
        GlResource* res = Res(*s.container);
        *target = res->target;
        *level = GLint(s.level);
        *face = FaceTarget(*s.container, s.face);
        return res->texture;
    }
    GlResource* res = Res(s);
    *target = GL_TEXTURE_2D;
    *level = 0;
    *face = GL_TEXTURE_2D;
    return res != nullptr ? res->texture : 0;
}

static void Attach(Functions& gl, GLenum attachment, SurfaceCore* s) {
    // A null surface detaches by attaching name 0.
    if (s == nullptr) {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
        return;
    }
    GLenum target, face;
    GLint level;
    GLuint texture = TextureOf(*s, &target, &level, &face);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, face, texture, level);
}

// The shadow records what fbo has attached, so binding the same surfaces again issues no
// attachment calls.
void BindTarget(GlDevice& g, SurfaceCore* colour, SurfaceCore* depth) {
    Functions& gl = g.gl;
    gl.BindFramebuffer(GL_FRAMEBUFFER, g.fbo);
    GLenum t, f;
    GLint l;
    // The level is added into the top byte so two levels of one texture compare unequal: name 5 at
    // level 2 becomes 5 + (2 << 24).
    GLuint colourName = colour != nullptr ? TextureOf(*colour, &t, &l, &f) + (GLuint(l) << 24) : 0;
    GLuint depthName = depth != nullptr ? TextureOf(*depth, &t, &l, &f) : 0;
    GLenum depthAttachment = depth != nullptr && depth->format == D3DFMT_D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    // A null colour is always detached, since its name 0 could equal a recorded 0.
    if (colourName != g.shadow.colour || colour == nullptr) {
        Attach(gl, GL_COLOR_ATTACHMENT0, colour);
        g.shadow.colour = colourName;
        // Only a standalone surface can hold its alpha at 1; levels of textures never do.
        g.shadow.alphaHeld = colour != nullptr && colour->container == nullptr && Res(*colour) != nullptr &&
                             Res(*colour)->alphaHeld;
    }
    if (depthName != g.shadow.depthTexture || depthAttachment != g.shadow.depthAttachment) {
        // Both depth attachment points are cleared first, so switching between DEPTH and
        // DEPTH_STENCIL leaves no stale attachment.
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        Attach(gl, depthAttachment, depth);
        g.shadow.depthTexture = depthName;
        g.shadow.depthAttachment = depthAttachment;
    }
    // Drawing into a level of an autogenmipmap texture marks its other levels out of date.
    if (colour != nullptr && colour->container != nullptr && (colour->container->usage & D3DUSAGE_AUTOGENMIPMAP)) {
        Res(*colour->container)->mipsDirty = true;
    }
}

namespace {

// Copies the GL contents of a surface back into its core memory, converting each texel to the
// surface's format.
HRESULT ReadBack(DeviceCore& dev, SurfaceCore& s) {
    GlDevice& g = Gl(dev);
    Functions& gl = g.gl;
    GLenum target, face;
    GLint level;
    GLuint texture = TextureOf(s, &target, &level, &face);
    if (texture == 0) return D3D_OK;  // only in the core's memory
    Level& l = s.Pixels();
    // The separate read framebuffer leaves fbo's attachments, and so the shadow, untouched.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, g.readFbo);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face, texture, level);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    std::vector<uint32_t> argb(size_t(l.width) * l.height);
    gl.ReadPixels(0, 0, GLsizei(l.width), GLsizei(l.height), GL_BGRA, GL_UNSIGNED_BYTE, argb.data());
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Rows come back in storage order, which is top-down: copied straight.
    const FormatInfo* info = FindFormat(s.format);
    // Each ARGB value is written with ArgbToTexel at y * pitch + x * bytesPerPixel.
    for (UINT y = 0; y < l.height; ++y) {
        for (UINT x = 0; x < l.width; ++x) {
            ArgbToTexel(s.format, argb[size_t(y) * l.width + x], l.bytes.data() + size_t(y) * l.pitch + x * info->bytesPerPixel);
        }
    }
    return D3D_OK;
}

// Each rectangle gets its own scissor and clear, and scissoring is off again afterwards; count 0
// clears nothing.
void ClearRects(GlDevice& g, DWORD count, const D3DRECT* rects, GLbitfield mask) {
    Functions& gl = g.gl;
    gl.Enable(GL_SCISSOR_TEST);
    for (DWORD i = 0; i < count; ++i) {
        // Width and height come from the corners: {10, 20, 110, 70} clears 100x50 at (10, 20).
        gl.Scissor(rects[i].x1, rects[i].y1, rects[i].x2 - rects[i].x1, rects[i].y2 - rects[i].y1);
        gl.Clear(mask);
    }
    gl.Disable(GL_SCISSOR_TEST);
}

HRESULT ClearTarget(DeviceCore& dev, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR c, float z,
                    DWORD stencil) {
    GlDevice& g = Gl(dev);
    Functions& gl = g.gl;
    // Clears act on whatever fbo has attached, so the device's current targets are bound first.
    BindTarget(g, dev.state.renderTarget, dev.state.depthStencil);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The shadow's mask is set to -1 rather than to the mask just written.
        g.shadow.colourMask = -1;
        float f[4];
        Colour(c, f);
        // A target whose alpha is held is cleared to alpha 1 whatever the colour's alpha.
        if (g.shadow.alphaHeld) f[3] = 1.0f;
        gl.ClearColor(f[0], f[1], f[2], f[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        gl.DepthMask(GL_TRUE);
        g.shadow.depthWrite = -1;
        gl.ClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        gl.StencilMask(0xFF);
        g.shadow.stencilWrite = -1;
        // Only the low 8 bits of the stencil value are used.
        gl.ClearStencil(GLint(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    ClearRects(g, count, rects, mask);
    return D3D_OK;
}

HRESULT StretchRect(DeviceCore& dev, SurfaceCore& source, const RECT& from, SurfaceCore& dest, const RECT& to,
                    D3DTEXTUREFILTERTYPE filter) {
    GlDevice& g = Gl(dev);
    Functions& gl = g.gl;
    GLenum t, f;
    GLint l;
    const GLuint texture = TextureOf(source, &t, &l, &f);
    // A system-memory source has no GL texture to copy from.
    if (texture == 0) return Fail("IDirect3DDevice9::StretchRect", "source has no GL texture");
    // dest is attached to fbo with no depth, and the source goes on the separate read framebuffer.
    BindTarget(g, &dest, nullptr);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, g.readFbo);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, f, texture, l);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    // Both are stored top-down: rectangles map straight.
    gl.BlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom,
                       GL_COLOR_BUFFER_BIT, filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (g.shadow.alphaHeld) {
        // The copy brought the source's alpha along: back to 1.
        gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        g.shadow.colourMask = -1;
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        D3DRECT rect = {to.left, to.top, to.right, to.bottom};
        ClearRects(g, 1, &rect, GL_COLOR_BUFFER_BIT);
    }
    return D3D_OK;
}

HRESULT ColourFill(DeviceCore& dev, SurfaceCore& s, const RECT& r, D3DCOLOR c) {
    GlDevice& g = Gl(dev);
    Functions& gl = g.gl;
    BindTarget(g, &s, nullptr);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g.shadow.colourMask = -1;
    float f[4];
    Colour(c, f);
    if (g.shadow.alphaHeld) f[3] = 1.0f;
    gl.ClearColor(f[0], f[1], f[2], f[3]);
    D3DRECT rect = {r.left, r.top, r.right, r.bottom};
    // Reuses the clear path, so the fill is limited to the rectangle by scissor.
    ClearRects(g, 1, &rect, GL_COLOR_BUFFER_BIT);
    return D3D_OK;
}

// Blits a back buffer onto the default frame buffer of the window whose drawable is current, and
// says the drawable's size. Storage is top-down, the window bottom-up: the blit turns it over.
void BlitToWindow(GlDevice& g, SurfaceCore& back, SDL_Window* window, int* w, int* h) {
    // The back buffer is read from level 0 of its own texture through readFbo, and drawn into
    // framebuffer 0.
    Functions& gl = g.gl;
    GLenum t, f;
    GLint l;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, g.readFbo);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, TextureOf(back, &t, &l, &f), 0);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    SDL_GL_GetDrawableSize(window, w, h);
    // At the window's own size the two filters pick the same texels, and the nearest one lets GL
    // copy the rows instead of drawing them.
    const bool sameSize = GLint(back.Width()) == *w && GLint(back.Height()) == *h;
    // Destination y runs from h down to 0, turning the picture over: source row 0 lands at the
    // window's top.
    gl.BlitFramebuffer(0, 0, GLint(back.Width()), GLint(back.Height()), 0, *h, *w, 0, GL_COLOR_BUFFER_BIT,
                       sameSize ? GL_NEAREST : GL_LINEAR);
}

// Detaches the back buffer from readFbo and rebinds fbo for both reading and drawing.
void EndBlit(GlDevice& g) {
    Functions& gl = g.gl;
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, g.fbo);
}

HRESULT Present(DeviceCore& dev) {
    GlDevice& g = Gl(dev);
    Functions& gl = g.gl;
    int w = 0, h = 0;
    BlitToWindow(g, *dev.backBuffer, g.window, &w, &h);
    // While capture is on, each present reads the window back after the blit and before the swap.
    if (g_captureWindow) {
        // GL's rows run bottom-up: turned over, they read as the screen shows them.
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        std::vector<uint32_t> rows(size_t(w) * size_t(h));
        gl.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        g_window.assign(rows.size(), 0);
        for (int y = 0; y < h; ++y) {
            // Picture row y is GL row h - 1 - y: with h = 600, the top row comes from row 599.
            std::memcpy(&g_window[size_t(y) * size_t(w)], &rows[size_t(h - 1 - y) * size_t(w)], size_t(w) * 4);
        }
        g_windowWidth = w;
        ++g_windowPictures;
        g_windowHeight = h;
    }
    EndBlit(g);
    SDL_GL_SwapWindow(g.window);
    // Recorded for CapturePresent, which reads this device's back buffer.
    g_presented = &dev;
    return D3D_OK;
}

// The device's one context draws into the chain's window for the length of the present: every
// GL object is the context's, whichever window it draws into.
HRESULT PresentChain(DeviceCore& dev, SurfaceCore& back, const D3DPRESENT_PARAMETERS& chain) {
    const char* where = "IDirect3DSwapChain9::Present";
    GlDevice& g = Gl(dev);
    SDL_Window* window = plat::SdlWindowOf(chain.hDeviceWindow);
    if (window == nullptr) return Fail(where, "no SDL window behind the chain's window", D3DERR_INVALIDCALL);
    // The device's context must draw into the chain's window for this present.
    if (SDL_GL_MakeCurrent(window, g.context) != 0) {
        Log(where, SDL_GetError());
        // On failure the device window is made current again so later calls still find the
        // device's drawable.
        SDL_GL_MakeCurrent(g.window, g.context);
        return Fail(where, "the context does not draw into the chain's window", D3DERR_INVALIDCALL);
    }
    SDL_GL_SetSwapInterval(chain.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    int w = 0, h = 0;
    BlitToWindow(g, back, window, &w, &h);
    EndBlit(g);
    SDL_GL_SwapWindow(window);
    // The context goes back to the device window before the device's own interval is restored.
    SDL_GL_MakeCurrent(g.window, g.context);
    SetSwapInterval(dev);  // some drivers keep the interval per context, not per window
    return D3D_OK;
}

// Shaders need no GL work at creation.
HRESULT CreateShader(DeviceCore&, ShaderCore&) { return D3D_OK; }

}  // namespace

}  // namespace plat::d3d9::gl

namespace plat {

// Switching either way restarts the picture count; switching off also drops the last picture.
void D3d9GlCaptureWindow(bool on) {
    d3d9::gl::g_captureWindow = on;
    d3d9::gl::g_windowPictures = 0;
    if (!on) d3d9::gl::g_window.clear();
}

// What was captured is cleared whichever way capture switches.
void D3d9GlCaptureVertexOutputs(bool on) {
    d3d9::gl::g_capture = on;
    d3d9::gl::g_captured.clear();
}

const std::vector<float>& D3d9GlCapturedOutputs() { return d3d9::gl::g_captured; }

// Only a device on this back end with an open GL part has programs to forget.
void D3d9GlForgetPrograms(IDirect3DDevice9* device) {
    auto* dev = static_cast<d3d9::DeviceCore*>(d3d9::DeviceOf(device));
    if (dev != nullptr && dev->backend == &d3d9::g_d3d9Gl && dev->native != nullptr) d3d9::gl::ForgetPrograms(d3d9::gl::Gl(*dev));
}

size_t D3d9GlWindowPictures() { return d3d9::gl::g_windowPictures; }

// Writes the last presenting device's back buffer to path as an RGB PNG. False when path is null,
// nothing has presented, the device is closed, or the back buffer has no GL texture.
bool CapturePresent(const char* path) {
    d3d9::DeviceCore* dev = d3d9::gl::g_presented;
    if (path == nullptr || dev == nullptr || dev->native == nullptr || dev->backBuffer == nullptr) return false;
    d3d9::gl::GlDevice& g = d3d9::gl::Gl(*dev);
    d3d9::gl::Functions& gl = g.gl;
    d3d9::SurfaceCore& back = *dev->backBuffer;
    GLenum target, face;
    GLint level;
    const GLuint texture = d3d9::gl::TextureOf(back, &target, &level, &face);
    if (texture == 0) return false;
    const int w = int(back.Width()), h = int(back.Height());
    // Present leaves the back buffer as it showed it until the next frame draws: storage rows run
    // top-down, as the picture does, so they need no turning over.
    std::vector<uint8_t> bgra(size_t(w) * size_t(h) * 4);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, g.readFbo);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face, texture, level);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The back buffer's alpha means nothing on screen: the picture is opaque RGB.
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    // Bytes B, G, R, A = 10, 20, 30, 255 become R, G, B = 30, 20, 10; alpha is dropped.
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) {
        rgb[i * 3 + 0] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4 + 0];
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGB;
    // The row stride is w * 3 because rgb is tightly packed; on failure libpng's message is
    // logged.
    if (png_image_write_to_file(&image, path, 0, rgb.data(), w * 3, nullptr) == 0) {
        d3d9::Log("CapturePresent", image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

bool D3d9GlWindowPicture(std::vector<uint32_t>* pixels, int* width, int* height) {
    // Empty when capture is off or nothing has been presented since it was switched on.
    if (d3d9::gl::g_window.empty()) return false;
    *pixels = d3d9::gl::g_window;
    *width = d3d9::gl::g_windowWidth;
    *height = d3d9::gl::g_windowHeight;
    return true;
}

}  // namespace plat

namespace plat::d3d9 {

// The core reaches this back end's functions only through this table, whose entries follow the
// Backend field order.
const Backend g_d3d9Gl = {
    "gl", false, gl::DesktopMode, gl::Open, gl::Close, gl::Resize, gl::CreateResource, gl::DestroyResource, gl::UploadLevel,
    gl::UploadSurface, gl::UploadBuffer, gl::GenerateMips, gl::ReadBack, gl::ClearTarget, gl::StretchRect,
    gl::ColourFill, gl::Draw, gl::Present, gl::PresentChain, gl::CreateShader,
};

}  // namespace plat::d3d9
