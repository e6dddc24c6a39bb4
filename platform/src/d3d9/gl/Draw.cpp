// One draw on GL: target, fixed state behind the shadow, the key's program with its uniforms,
// textures with their sampler states, vertex input, the call.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "d3d9/gl/GlDevice.h"

namespace plat::d3d9::gl {

namespace {

// Maps a Direct3D blend factor to GL's; any value outside the eleven listed, including the two
// BOTH modes that FixedState rewrites before calling, falls back to GL_ONE.
GLenum BlendFactor(DWORD b) {
    switch (b) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
        default: return GL_ONE;
    }
}

// Any op not listed, D3DBLENDOP_ADD among them, gives GL_FUNC_ADD.
GLenum BlendOp(DWORD op) {
    switch (op) {
        case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN: return GL_MIN;
        case D3DBLENDOP_MAX: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

// Both enums run in the same order, Direct3D from NEVER = 1 and GL from GL_NEVER upward, so one
// subtraction maps them: D3DCMP_LESSEQUAL (4) gives GL_NEVER + 3, which is GL_LEQUAL. Values
// outside 1..8, such as 0, give GL_ALWAYS.
GLenum CompareFunc(DWORD f) { return f >= D3DCMP_NEVER && f <= D3DCMP_ALWAYS ? GLenum(GL_NEVER + f - 1) : GL_ALWAYS; }

// Direct3D's saturating INCRSAT and DECRSAT clamp like GL_INCR and GL_DECR, while its plain INCR
// and DECR wrap, so they take the _WRAP ops; KEEP and unknown values give GL_KEEP.
GLenum StencilOp(DWORD op) {
    switch (op) {
        case D3DSTENCILOP_ZERO: return GL_ZERO;
        case D3DSTENCILOP_REPLACE: return GL_REPLACE;
        case D3DSTENCILOP_INCRSAT: return GL_INCR;
        case D3DSTENCILOP_DECRSAT: return GL_DECR;
        case D3DSTENCILOP_INVERT: return GL_INVERT;
        case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
        case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

// Every type not listed, D3DPT_TRIANGLEFAN among them, draws as a fan.
GLenum Mode(D3DPRIMITIVETYPE t) {
    switch (t) {
        case D3DPT_POINTLIST: return GL_POINTS;
        case D3DPT_LINELIST: return GL_LINES;
        case D3DPT_LINESTRIP: return GL_LINE_STRIP;
        case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
        case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
        default: return GL_TRIANGLE_FAN;
    }
}

// Wrap, and any mode not listed such as mirror-once, repeats.
GLenum Address(DWORD a) {
    switch (a) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        default: return GL_REPEAT;
    }
}

// Sends Enable or Disable only when the cached flag differs from the wanted one, then records it;
// this holds only while every change to that capability goes through the same shadow int, since a
// direct gl call would leave the cache stale and later toggles would be skipped.
void Toggle(Functions& gl, GLenum cap, int on, int& shadow) {
    if (shadow == on) return;
    shadow = on;
    if (on) {
        gl.Enable(cap);
    } else {
        gl.Disable(cap);
    }
}

// The general form of Toggle for one shadowed value: send runs, and the shadow takes value, only
// on a change.
template <typename F>
void Set(int& shadow, int value, F send) {
    if (shadow != value) {
        shadow = value;
        send();
    }
}

// Brings GL's fixed-function state in line with the device's render states: blend, depth, stencil,
// culling, colour mask and viewport, each checked against the shadow so that unchanged state costs
// no GL call. Blend, depth and stencil parameters are compared only while their test is on, so
// their shadows may lag until it is turned on again.
void FixedState(DeviceCore& dev, GlDevice& g) {
    Functions& gl = g.gl;
    Shadow& sh = g.shadow;
    const DWORD* rs = dev.state.states.render;
    bool blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    Toggle(gl, GL_BLEND, blend, sh.blend);
    if (blend) {
        DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
        // The BOTH modes set both factors from the source state alone; the stored DESTBLEND is not
        // used then.
        if (src == D3DBLEND_BOTHSRCALPHA) {
            src = D3DBLEND_SRCALPHA;
            dst = D3DBLEND_INVSRCALPHA;
        } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
            src = D3DBLEND_INVSRCALPHA;
            dst = D3DBLEND_SRCALPHA;
        }
        // The two factors are shadowed as a pair because one BlendFunc call sets both.
        if (sh.srcBlend != int(src) || sh.dstBlend != int(dst)) {
            sh.srcBlend = int(src);
            sh.dstBlend = int(dst);
            gl.BlendFunc(BlendFactor(src), BlendFactor(dst));
        }
        Set(sh.blendOp, int(rs[D3DRS_BLENDOP]), [&] { gl.BlendEquation(BlendOp(rs[D3DRS_BLENDOP])); });
    }
    // Depth testing needs a depth-stencil surface bound; with none it stays off whatever ZENABLE
    // says, and ZFUNC and ZWRITEENABLE are not read.
    bool depth = rs[D3DRS_ZENABLE] != D3DZB_FALSE && dev.state.depthStencil != nullptr;
    Toggle(gl, GL_DEPTH_TEST, depth, sh.depthTest);
    if (depth) {
        Set(sh.depthFunc, int(rs[D3DRS_ZFUNC]), [&] { gl.DepthFunc(CompareFunc(rs[D3DRS_ZFUNC])); });
        Set(sh.depthWrite, rs[D3DRS_ZWRITEENABLE] != 0, [&] { gl.DepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE); });
    }
    bool stencil = rs[D3DRS_STENCILENABLE] != 0 && dev.state.depthStencil != nullptr;
    Toggle(gl, GL_STENCIL_TEST, stencil, sh.stencil);
    if (stencil) {
        // Reference and read mask keep their low 8 bits, matching an 8-bit stencil: a ref of 0x1FF
        // is sent as 0xFF.
        int func = int(rs[D3DRS_STENCILFUNC]), ref = int(rs[D3DRS_STENCILREF] & 0xFF), mask = int(rs[D3DRS_STENCILMASK] & 0xFF);
        // Func, ref and mask share one GL call, so a change in any of the three resends all three.
        if (sh.stencilFunc != func || sh.stencilRef != ref || sh.stencilMask != mask) {
            sh.stencilFunc = func;
            sh.stencilRef = ref;
            sh.stencilMask = mask;
            gl.StencilFunc(CompareFunc(DWORD(func)), ref, GLuint(mask));
        }
        int fail = int(rs[D3DRS_STENCILFAIL]), zfail = int(rs[D3DRS_STENCILZFAIL]), pass = int(rs[D3DRS_STENCILPASS]);
        if (sh.stencilFail != fail || sh.stencilZFail != zfail || sh.stencilPass != pass) {
            sh.stencilFail = fail;
            sh.stencilZFail = zfail;
            sh.stencilPass = pass;
            gl.StencilOp(StencilOp(DWORD(fail)), StencilOp(DWORD(zfail)), StencilOp(DWORD(pass)));
        }
        Set(sh.stencilWrite, int(rs[D3DRS_STENCILWRITEMASK] & 0xFF), [&] { gl.StencilMask(rs[D3DRS_STENCILWRITEMASK] & 0xFF); });
    }
    // The y flip turns winding over: Direct3D's counter-clockwise faces are GL's clockwise ones.
    int cull = int(rs[D3DRS_CULLMODE]);
    if (sh.cull != cull) {
        sh.cull = cull;
        // D3DCULL_NONE and any other value turn culling off.
        if (cull == D3DCULL_CCW || cull == D3DCULL_CW) {
            gl.Enable(GL_CULL_FACE);
            gl.CullFace(cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
        } else {
            gl.Disable(GL_CULL_FACE);
        }
    }
    // Bits 0 to 3 are red, green, blue and alpha, as the ColorMask call below unpacks them.
    int mask = int(rs[D3DRS_COLORWRITEENABLE] & 0xF);
    if (sh.alphaHeld) mask &= 7;  // the target's alpha stays 1
    // With alphaHeld a full mask of 0xF becomes 7: red, green and blue are written and alpha is
    // not.
    Set(sh.colourMask, mask, [&] { gl.ColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1); });
    // The viewport is compared byte for byte as a whole, and any change resends both the rectangle
    // and the depth range.
    const D3DVIEWPORT9 v = ViewportOnTarget(dev.state);
    if (std::memcmp(&v, &sh.viewport, sizeof(v)) != 0) {
        sh.viewport = v;
        gl.Viewport(GLint(v.X), GLint(v.Y), GLsizei(v.Width), GLsizei(v.Height));
        gl.DepthRange(v.MinZ, v.MaxZ);
    }
}

// Row-vector product a * b of two Direct3D matrices.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Entry (i, j) is row i of a dotted with column j of b, so for a row vector v * (a *
            // b) applies a first: world, then view, in Uniforms.
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

// Uploads the per-draw uniforms of program p from device state; a location below 0 means the
// program does not use that uniform, and it is skipped. Draw calls this only when the device's
// uniform serial has moved on since this program's last upload, and only after ruling out a
// zero-sized viewport, which keeps the reciprocals below finite.
void Uniforms(DeviceCore& dev, const Program& p, const StateKey& key) {
    Functions& gl = Gl(dev).gl;
    const DeviceState& s = dev.state;
    const DWORD* rs = s.states.render;
    // Direct3D's row-major matrices read as GL's column-major ones are their transposes, which
    // turns v * M into M' * v.
    D3DMATRIX worldView = Multiply(s.world, s.view);
    if (p.worldView >= 0) gl.UniformMatrix4fv(p.worldView, 1, GL_FALSE, &worldView.m[0][0]);
    if (p.projection >= 0) gl.UniformMatrix4fv(p.projection, 1, GL_FALSE, &s.projection.m[0][0]);
    if (p.normalMatrix >= 0) {
        const float (*m)[4] = worldView.m;
        float c[9] = {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2],
                      m[0][1] * m[1][2] - m[0][2] * m[1][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
                      m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][2] * m[1][0] - m[0][0] * m[1][2],
                      m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
                      m[0][0] * m[1][1] - m[0][1] * m[1][0]};
        // Cofactor expansion along the first row: c[0], c[3] and c[6] hold the cofactors of
        // m[0][0], m[0][1] and m[0][2].
        float det = m[0][0] * c[0] + m[0][1] * c[3] + m[0][2] * c[6];
        // c is the adjugate, row-major; normals go through the inverse as n * inverse-transpose.
        // A flattening matrix has no inverse: its adjugate still gives the normals' direction,
        // and the program makes them unit length, where dividing by 0 would blacken them.
        if (det != 0.0f) {
            float inv = 1.0f / det;
            for (float& x : c) x *= inv;
        }
        // GL_TRUE transposes on upload, since c is laid out row-major.
        gl.UniformMatrix3fv(p.normalMatrix, 1, GL_TRUE, c);
        // The flag is 1 exactly when c was left unscaled, so the program can tell a flattening
        // matrix apart.
        if (p.normalUnit >= 0) gl.Uniform1i(p.normalUnit, det == 0.0f);
    }
    const D3DVIEWPORT9 v = ViewportOnTarget(s);  // transformed vertices map back through what GL is given
    if (p.viewport >= 0) gl.Uniform4f(p.viewport, float(v.X), float(v.Y), float(v.Width), float(v.Height));
    if (p.invViewport >= 0) gl.Uniform2f(p.invViewport, 1.0f / float(v.Width), 1.0f / float(v.Height));
    // Each uniform on its own: the compiler drops those a key's program never reads.
    if (p.matDiffuse >= 0) gl.Uniform4fv(p.matDiffuse, 1, &s.material.Diffuse.r);
    if (p.matAmbient >= 0) gl.Uniform4fv(p.matAmbient, 1, &s.material.Ambient.r);
    if (p.matSpecular >= 0) gl.Uniform4fv(p.matSpecular, 1, &s.material.Specular.r);
    if (p.matEmissive >= 0) gl.Uniform4fv(p.matEmissive, 1, &s.material.Emissive.r);
    if (p.matPower >= 0) gl.Uniform1f(p.matPower, s.material.Power);
    if (p.globalAmbient >= 0) {
        float ambient[4];
        Colour(rs[D3DRS_AMBIENT], ambient);
        gl.Uniform4fv(p.globalAmbient, 1, ambient);
    }
    // Light arrays are built and sent only when the key's first light slot is in use; otherwise
    // the program's light uniforms are left as they were.
    if (key.lightTypes[0] != 0) {
        // Slots past the last enabled light stay all zero, since every array is sent with 8
        // entries.
        float diffuse[8][4] = {}, specular[8][4] = {}, ambient[8][4] = {}, position[8][4] = {}, direction[8][4] = {};
        float attenuation[8][4] = {}, spot[8][4] = {};
        int n = 0;
        for (const auto& entry : s.lights) {
            // Only the first 8 enabled lights met while walking s.lights get slots; disabled ones
            // take none, and further enabled ones are dropped.
            if (!entry.second.enabled || n >= 8) continue;
            const D3DLIGHT9& l = entry.second.light;
            std::memcpy(diffuse[n], &l.Diffuse, 16);
            std::memcpy(specular[n], &l.Specular, 16);
            std::memcpy(ambient[n], &l.Ambient, 16);
            const float (*m)[4] = s.view.m;
            for (int j = 0; j < 3; ++j) {
                // Position is transformed as a point, adding the view's translation row m[3], and
                // direction as a vector without it; both end in view space, matching worldView
                // above.
                position[n][j] = l.Position.x * m[0][j] + l.Position.y * m[1][j] + l.Position.z * m[2][j] + m[3][j];
                direction[n][j] = l.Direction.x * m[0][j] + l.Direction.y * m[1][j] + l.Direction.z * m[2][j];
            }
            attenuation[n][0] = l.Attenuation0;
            attenuation[n][1] = l.Attenuation1;
            attenuation[n][2] = l.Attenuation2;
            // The range rides in the w component of the attenuation vector.
            attenuation[n][3] = l.Range;
            // The program gets cosines of the half cone angles: a Theta of pi/2 gives cos(pi/4),
            // about 0.707.
            spot[n][0] = std::cos(l.Theta * 0.5f);
            spot[n][1] = std::cos(l.Phi * 0.5f);
            spot[n][2] = l.Falloff;
            ++n;
        }
        // Pairs each array's location with its data so that one loop uploads all seven, 8 vec4s
        // each.
        const std::pair<GLint, float*> arrays[] = {
            {p.lightDiffuse, diffuse[0]},   {p.lightSpecular, specular[0]},       {p.lightAmbient, ambient[0]},
            {p.lightPosition, position[0]}, {p.lightDirection, direction[0]}, {p.lightAttenuation, attenuation[0]},
            {p.lightSpot, spot[0]}};
        for (const auto& a : arrays) {
            if (a.first >= 0) gl.Uniform4fv(a.first, 8, a.second);
        }
    }
    if (p.tfactor >= 0) {
        float tf[4];
        Colour(rs[D3DRS_TEXTUREFACTOR], tf);
        gl.Uniform4fv(p.tfactor, 1, tf);
    }
    // The reference stays on the 0..255 scale; it is not divided by 255.
    if (p.alphaRef >= 0) gl.Uniform1f(p.alphaRef, float(rs[D3DRS_ALPHAREF] & 0xFF));
    // Shader constants are sent only for keys with a shader, kConstants vec4s starting at the
    // first row.
    if (p.constants >= 0 && key.shader != 0) gl.Uniform4fv(p.constants, kConstants, s.constants[0]);
}

// Binds each stage's texture to its unit and brings that unit's sampler object up to date, walking
// stages in order until the first whose key colourOp is 0; a stage with no texture set is skipped.
// Active unit, bound texture and sampler states are each shadowed, and the base level is cached on
// the texture's resource.
void Textures(DeviceCore& dev, GlDevice& g, const StateKey& key) {
    Functions& gl = g.gl;
    for (int i = 0; i < 8 && key.stage[i].colourOp != 0; ++i) {
        TextureCore* t = dev.state.textures[i];
        if (t == nullptr) continue;
        GlResource* res = Res(*t);
        if (g.shadow.activeUnit != i) {
            gl.ActiveTexture(GLenum(GL_TEXTURE0 + i));
            g.shadow.activeUnit = i;
        }
        if (g.shadow.unitTexture[i] != res->texture) {
            gl.BindTexture(res->target, res->texture);
            g.shadow.unitTexture[i] = res->texture;
        }
        // Palettised textures are expanded before sampling, on every draw that uses them.
        if (t->format == D3DFMT_P8) ExpandPalette(dev, *t);
        const DWORD* want = dev.state.states.sampler[i];
        // The most detailed level a sampler may use is the texture's base level in GL (samplers
        // have no such state), set once any levels to make are made. Without a mip filter only
        // the top level is sampled, whatever that level says.
        bool mipped = want[D3DSAMP_MIPFILTER] == D3DTEXF_POINT || want[D3DSAMP_MIPFILTER] == D3DTEXF_LINEAR;
        // Example: MAXMIPLEVEL 5 on a texture of 3 levels gives base level min(5, 2) = 2; with no
        // mip filter the base is 0.
        GLint base = mipped ? GLint(std::min<DWORD>(want[D3DSAMP_MAXMIPLEVEL], t->levelCount - 1)) : 0;
        // Levels are made before the base level is set, as the comment above requires.
        if (res->mipsDirty) GenerateLevels(gl, *res);
        if (res->baseLevel != base) {
            gl.TexParameteri(res->target, GL_TEXTURE_BASE_LEVEL, base);
            res->baseLevel = base;
        }
        DWORD* have = g.shadow.sampler[i];
        // The whole sampler-state row is compared at once; any difference rewrites every parameter
        // below.
        if (g.shadow.samplerValid[i] && std::memcmp(want, have, sizeof(g.shadow.sampler[i])) == 0) continue;
        GLuint sampler = g.samplers[i];
        gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(Address(want[D3DSAMP_ADDRESSU])));
        gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(Address(want[D3DSAMP_ADDRESSV])));
        gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(Address(want[D3DSAMP_ADDRESSW])));
        float border[4];
        Colour(want[D3DSAMP_BORDERCOLOR], border);
        gl.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        // Only D3DTEXF_LINEAR counts as linear; every other filter value, for mag and min alike,
        // samples nearest.
        bool magLinear = want[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR;
        bool minLinear = want[D3DSAMP_MINFILTER] == D3DTEXF_LINEAR;
        GLint min;
        // Example: MINFILTER linear with MIPFILTER point gives GL_LINEAR_MIPMAP_NEAREST; without a
        // mip filter the min filter reads no mip levels.
        switch (want[D3DSAMP_MIPFILTER]) {
            case D3DTEXF_POINT: min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
            case D3DTEXF_LINEAR: min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
            default: min = minLinear ? GL_LINEAR : GL_NEAREST; break;
        }
        gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, min);
        std::memcpy(have, want, sizeof(g.shadow.sampler[i]));
        g.shadow.samplerValid[i] = true;
    }
}

// The size, type and normalisation arguments VertexAttribPointer takes for one declaration type.
struct AttribFormat {
    GLint     size;
    GLenum    type;
    GLboolean normalised;
};

AttribFormat FormatOf(BYTE type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: return {1, GL_FLOAT, GL_FALSE};
        case D3DDECLTYPE_FLOAT2: return {2, GL_FLOAT, GL_FALSE};
        case D3DDECLTYPE_FLOAT3: return {3, GL_FLOAT, GL_FALSE};
        case D3DDECLTYPE_FLOAT4: return {4, GL_FLOAT, GL_FALSE};
        // GL_BGRA as the size tells GL to read the four bytes as B, G, R, A and pass them to the
        // program as R, G, B, A, normalised to 0..1.
        case D3DDECLTYPE_D3DCOLOR: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};  // bytes B, G, R, A
        case D3DDECLTYPE_UBYTE4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
        case D3DDECLTYPE_SHORT2: return {2, GL_SHORT, GL_FALSE};
        case D3DDECLTYPE_SHORT4: return {4, GL_SHORT, GL_FALSE};
        case D3DDECLTYPE_UBYTE4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
        // Scaled in the program (c / 32767), not by GL 3.3's rule.
        case D3DDECLTYPE_SHORT2N: return {2, GL_SHORT, GL_FALSE};
        case D3DDECLTYPE_SHORT4N: return {4, GL_SHORT, GL_FALSE};
        case D3DDECLTYPE_USHORT2N: return {2, GL_UNSIGNED_SHORT, GL_TRUE};
        // USHORT4N and every type not listed read as four normalised unsigned shorts.
        default: return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    }
}

// Uploads client memory into a stream buffer and leaves it bound to target. capacity only grows:
// after a 600-byte draw, a 400-byte one still allocates 600 bytes and writes its 400 at offset 0,
// so offsets into the data match offsets into the buffer.
void Stream(GlDevice& g, GLuint buffer, size_t* capacity, GLenum target, const void* data, size_t bytes) {
    Functions& gl = g.gl;
    gl.BindBuffer(target, buffer);
    if (bytes > *capacity) *capacity = bytes;
    gl.BufferData(target, GLsizeiptr(*capacity), nullptr, GL_STREAM_DRAW);  // a fresh store each draw
    gl.BufferSubData(target, 0, GLsizeiptr(bytes), data);
}

}  // namespace

// While true, each Draw records the program's captured outputs through transform feedback and
// appends them to g_captured, kD3d9CapturedFloats floats per captured vertex.
bool               g_capture = false;
// Grows across draws; nothing in Draw clears it.
std::vector<float> g_captured;

// Runs one draw: picks the key's program, binds the target, applies fixed state, uploads uniforms
// and textures, sets the vertex attributes, then issues the call, wrapped in transform feedback
// while capturing. Returns D3DERR_INVALIDCALL when no program is available and D3D_OK otherwise,
// including when an empty viewport leaves nothing to draw.
HRESULT Draw(DeviceCore& dev, const DrawCall& draw, const StateKey& key) {
    GlDevice& g = Gl(dev);
    Functions& gl = g.gl;
    if (g.linkedForCapture != g_capture) {
        // Programs link with or without the captured outputs: those made the other way go.
        ForgetPrograms(g);
        g.linkedForCapture = g_capture;
    }
    Program* p = ProgramFor(dev, key);
    if (p == nullptr) return D3DERR_INVALIDCALL;  // logged where it failed
    const D3DVIEWPORT9 view = ViewportOnTarget(dev.state);
    if (view.Width == 0 || view.Height == 0) return D3D_OK;  // the viewport lies off the target
    BindTarget(g, dev.state.renderTarget, dev.state.depthStencil);
    FixedState(dev, g);
    // Transformed vertices are not clipped by depth (the caps claim no D3DPMISCCAPS_CLIPTLVERTS):
    // a z outside 0..1 is drawn at the nearest end of the range.
    Toggle(gl, GL_DEPTH_CLAMP, draw.positionT, g.shadow.depthClamp);
    if (g.shadow.program != p->program) {
        gl.UseProgram(p->program);
        g.shadow.program = p->program;
    }
    // Each program keeps the serial it last uploaded at, so after a state change every program
    // catches up the first time it is used, not all at once.
    if (p->uploadedSerial != dev.uniformSerial) {
        Uniforms(dev, *p, key);
        p->uploadedSerial = dev.uniformSerial;
    }
    Textures(dev, g, key);

    // Vertex input.
    int enabled = 0;
    // User vertices are copied into the one stream buffer, which stays bound to GL_ARRAY_BUFFER
    // for every element below, so their offsets count from the start of that copy.
    if (draw.userVertices != nullptr) {
        Stream(g, g.streamVertices, &g.streamVertexBytes, GL_ARRAY_BUFFER, draw.userVertices, draw.userVertexBytes);
    }
    for (const Element& e : *draw.inputs) {
        // Elements the program has no input for are skipped and so stay disabled.
        int location = InputLocation(dev, e.usage, e.usageIndex);
        if (location < 0) continue;
        GLsizei stride;
        size_t offset = e.offset;
        if (draw.userVertices != nullptr) {
            stride = GLsizei(draw.userStride);
        } else {
            const plat::d3d9::Stream& s = dev.state.streams[e.stream];
            // Each element binds its own stream's buffer, since VertexAttribPointer takes whatever
            // buffer is bound to GL_ARRAY_BUFFER at the call.
            gl.BindBuffer(GL_ARRAY_BUFFER, Res(*s.buffer)->buffer);
            stride = GLsizei(s.stride);
            offset += s.offset;
        }
        AttribFormat f = FormatOf(e.type);
        gl.VertexAttribPointer(GLuint(location), f.size, f.type, f.normalised, stride, reinterpret_cast<const void*>(offset));
        // Only locations below 16 are seen by the enable loop below.
        enabled |= 1 << location;
    }
    // Only attributes whose state differs from the last draw are switched: before 0b0111 and now
    // 0b0101 gives changed 0b0010, so only location 1 is disabled.
    int changed = enabled ^ g.shadow.attribEnabled;
    for (int l = 0; l < 16; ++l) {
        if (!((changed >> l) & 1)) continue;
        if ((enabled >> l) & 1) {
            gl.EnableVertexAttribArray(GLuint(l));
        } else {
            gl.DisableVertexAttribArray(GLuint(l));
        }
    }
    g.shadow.attribEnabled = enabled;

    GLenum mode = Mode(draw.type);
    size_t captured = 0;
    if (g_capture) {
        // Transform feedback takes only points, lines or triangles, so strips and fans are
        // captured as separate primitives: a strip of 10 triangles records 30 vertices.
        GLenum primitive = mode == GL_POINTS ? GL_POINTS : (mode == GL_LINES || mode == GL_LINE_STRIP) ? GL_LINES : GL_TRIANGLES;
        size_t per = primitive == GL_POINTS ? 1 : primitive == GL_LINES ? 2 : 3;
        captured = size_t(draw.primitiveCount) * per;
        if (g.captureBuffer == 0) gl.GenBuffers(1, &g.captureBuffer);
        gl.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, g.captureBuffer);
        // The capture buffer is reallocated at this draw's size each time: kD3d9CapturedFloats
        // floats for every captured vertex.
        gl.BufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(captured * kD3d9CapturedFloats * sizeof(float)), nullptr, GL_STREAM_READ);
        gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, g.captureBuffer);
        gl.BeginTransformFeedback(primitive);
    }
    if (!draw.indexed) {
        // User vertices were copied from their first vertex, so they start at 0 in the stream
        // buffer and startVertex is not applied.
        gl.DrawArrays(mode, draw.userVertices != nullptr ? 0 : GLint(draw.startVertex), GLsizei(draw.vertexCount));
    } else if (draw.userIndices != nullptr) {
        // User indices are 16-bit, vertexCount of them, so vertexCount * 2 bytes are copied;
        // Stream left that buffer bound, which the shadow now records.
        Stream(g, g.streamIndices, &g.streamIndexBytes, GL_ELEMENT_ARRAY_BUFFER, draw.userIndices, size_t(draw.vertexCount) * 2);
        g.shadow.elements = g.streamIndices;
        gl.DrawElementsBaseVertex(mode, GLsizei(draw.vertexCount), GL_UNSIGNED_SHORT, nullptr, 0);
    } else {
        GLuint elements = Res(*dev.state.indices)->buffer;
        if (g.shadow.elements != elements) {
            gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
            g.shadow.elements = elements;
        }
        // The offset is in bytes: startIndex 30 of 16-bit indices starts at byte 60, and
        // baseVertex is added to each index read.
        gl.DrawElementsBaseVertex(mode, GLsizei(draw.vertexCount), GL_UNSIGNED_SHORT,
                                  reinterpret_cast<const void*>(size_t(draw.startIndex) * 2), draw.baseVertex);
    }
    if (g_capture) {
        gl.EndTransformFeedback();
        size_t start = g_captured.size();
        g_captured.resize(start + captured * kD3d9CapturedFloats);
        // Reads this draw's outputs back into the tail of g_captured, just after what earlier
        // draws left there.
        gl.GetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(captured * kD3d9CapturedFloats * sizeof(float)),
                            g_captured.data() + start);
    }
    return D3D_OK;
}

}  // namespace plat::d3d9::gl
