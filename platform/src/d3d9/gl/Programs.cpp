// Fixed-function programs generated from the state key with Direct3D 9's equations: lighting in
// camera space, the material sources, the texture stages and the alpha test.
#include <cstdio>
#include <string>

#include "d3d9/gl/GlDevice.h"
#include "shader/ShaderGlsl.h"

namespace plat::d3d9::gl {

namespace {

// Bit attr of inputMask marks an attribute the draw supplies; the GLSL declares and reads only
// those.
bool Has(const StateKey& k, int attr) { return (k.inputMask >> attr) & 1; }

// An input as a vec4, read as c / 32767 where the type is signed-normalised (GL 3.3 reads those
// as (2c + 1) / 65535, which makes 0 read 1/65535).
std::string Input(const StateKey& k, int attr) {
    // Worked values for a signed-normalised input: 32767 reads 1.0, 0 reads 0.0, and -32768 gives
    // about -1.00003, which the max clamps to -1.0.
    std::string name = "inA" + std::to_string(attr);
    if ((k.signedNormMask >> attr) & 1) return "max(" + name + " * (1.0 / 32767.0), vec4(-1.0))";
    return name;
}

// Maps 1 to the vertex diffuse variable and 2 to the vertex specular one; 0 and any other value
// give null, which MaterialColour turns into the material uniform.
const char* Source(uint8_t source) {
    // D3DMCS: 0 material, 1 vertex diffuse, 2 vertex specular
    return source == 1 ? "vd" : source == 2 ? "vs" : nullptr;
}

// Returns the GLSL expression for one lighting colour. With colourVertex set and diffuseSource 1,
// a draw with a COLOR0 input gets "vd"; the same key without COLOR0, or with colourVertex off,
// gets the uniform name.
std::string MaterialColour(const StateKey& k, uint8_t source, const char* material) {
    const char* s = Source(source);
    if (!k.colourVertex || s == nullptr) return material;
    int attr = source == 1 ? kAttrColour0 : kAttrColour1;
    return Has(k, attr) ? s : material;  // a vertex without that colour falls back to the material
}

}  // namespace

// Emits, in order, the input declarations, the outputs, the uniforms and then main. Every varying
// is declared whatever the key is, so the names always match FragmentProgramText's inputs.
std::string VertexProgramText(const StateKey& k) {
    std::string s = "#version 330 core\n";
    for (int a = 0; a < kAttrCount; ++a) {
        // The location is the attribute index itself, so the key's inputMask and the vertex
        // attribute numbering agree.
        if (Has(k, a)) s += "layout(location = " + std::to_string(a) + ") in vec4 inA" + std::to_string(a) + ";\n";
    }
    // The same qualifier is written on the fragment side, where interpolation must agree for the
    // program to link.
    const char* flat = k.flat ? "flat " : "";
    s += std::string(flat) + "out vec4 outD0;\n" + flat + "out vec4 outD1;\n";
    for (int t = 0; t < 8; ++t) s += "out vec4 outT" + std::to_string(t) + ";\n";
    s += "out float outFog;\n"
         "uniform mat4 uWorldView;\nuniform mat4 uProjection;\nuniform mat3 uNormalMatrix;\nuniform bool uNormalUnit;\n"
         "uniform vec4 uViewport;\nuniform vec2 uInvViewport;\n";
    // Lights are counted up to the first zero type, so types {directional, 0, point} give one
    // light and the point light is ignored.
    int lights = 0;
    while (lights < 8 && k.lightTypes[lights] != 0) ++lights;
    if (k.lighting) {
        s += "uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;\nuniform float uMatPower;\n"
             "uniform vec4 uGlobalAmbient;\n";
        // The light arrays are declared only when a light is used; otherwise their uniform
        // locations come back as -1 in ProgramFor.
        if (lights > 0) {
            s += "uniform vec4 uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8], uLightPosition[8],"
                 " uLightDirection[8], uLightAttenuation[8], uLightSpot[8];\n";
        }
    }
    s += "void main() {\n";
    // A missing diffuse colour reads as opaque white and a missing specular colour as zero.
    s += std::string("    vec4 vd = ") + (Has(k, kAttrColour0) ? Input(k, kAttrColour0) : "vec4(1.0)") + ";\n";
    s += std::string("    vec4 vs = ") + (Has(k, kAttrColour1) ? Input(k, kAttrColour1) : "vec4(0.0)") + ";\n";
    s += "    vec4 p;\n";
    // Trace with a viewport at x 0 and width 640: a vertex at t.x = 320 gives 2 * 320 / 640 - 1 =
    // 0, the centre. Multiplying by w = 1 / RHW is undone by GL's divide.
    if (k.positionT) {
        // Render-target pixels to clip space through the inverse of the viewport; w from RHW
        // keeps interpolation perspective-correct.
        s += "    vec4 t = " + Input(k, kAttrPosition) + ";\n"
             "    float w = t.w != 0.0 ? 1.0 / t.w : 1.0;\n"
             "    p = vec4(2.0 * (t.x - uViewport.x) / uViewport.z - 1.0, 1.0 - 2.0 * (t.y - uViewport.y) / uViewport.w,"
             " t.z, 1.0) * w;\n"
             "    outD0 = vd;\n    outD1 = vs;\n";
    } else {
        // The position's own w is replaced with 1 before the world-view transform.
        s += "    vec4 pos = vec4(" + Input(k, kAttrPosition) + ".xyz, 1.0);\n"
             "    vec4 cam = uWorldView * pos;\n"
             "    p = uProjection * cam;\n";
        if (!k.lighting) {
            s += "    outD0 = vd;\n    outD1 = vs;\n";
        } else {
            // A draw without normals gets a zero normal, so dot(n, l) is 0 and only ambient and
            // emissive light it.
            s += std::string("    vec3 n = uNormalMatrix * ") + (Has(k, kAttrNormal) ? Input(k, kAttrNormal) + ".xyz" : "vec3(0.0)") + ";\n";
            // The length test keeps normalize away from a zero vector; uNormalUnit lets that
            // choice be made at draw time when the key does not force it.
            s += std::string("    if (") + (k.normalise ? "true" : "uNormalUnit") + " && length(n) > 0.0) n = normalize(n);\n";
            s += "    vec4 cd = " + MaterialColour(k, k.diffuseSource, "uMatDiffuse") + ";\n"
                 "    vec4 ca = " + MaterialColour(k, k.ambientSource, "uMatAmbient") + ";\n"
                 "    vec4 cs = " + MaterialColour(k, k.specularSource, "uMatSpecular") + ";\n"
                 "    vec4 ce = " + MaterialColour(k, k.emissiveSource, "uMatEmissive") + ";\n"
                 "    vec3 amb = uGlobalAmbient.rgb;\n    vec3 dif = vec3(0.0);\n    vec3 spe = vec3(0.0);\n";
            // Each light gets its own block, so l, att, d and the rest can be declared again for
            // the next light.
            for (int i = 0; i < lights; ++i) {
                std::string I = "[" + std::to_string(i) + "]";
                s += "    {\n        vec3 l;\n        float att = 1.0;\n";
                // l is the direction towards the light, the opposite of the light's direction, and
                // att stays 1.
                if (k.lightTypes[i] == D3DLIGHT_DIRECTIONAL) {
                    s += "        l = -normalize(uLightDirection" + I + ".xyz);\n";
                } else {
                    // a holds three attenuation factors and a range. With a = (1, 0.5, 0, 10) and
                    // dist 2, att is 1 / (1 + 1) = 0.5; any dist beyond 10 gives 0.
                    s += "        vec3 d = uLightPosition" + I + ".xyz - cam.xyz;\n"
                         "        float dist = length(d);\n"
                         "        l = dist > 0.0 ? d / dist : vec3(0.0);\n"
                         "        vec4 a = uLightAttenuation" + I + ";\n"
                         "        att = dist > a.w ? 0.0 : 1.0 / (a.x + a.y * dist + a.z * dist * dist);\n";
                    // sp.x is the full-strength threshold, sp.y the cut-off and sp.z the falloff
                    // exponent. With sp = (0.9, 0.7, 1) and rho 0.8, the factor is (0.8 - 0.7) /
                    // 0.2 = 0.5.
                    if (k.lightTypes[i] == D3DLIGHT_SPOT) {
                        s += "        vec4 sp = uLightSpot" + I + ";\n"
                             "        float rho = dot(normalize(uLightDirection" + I + ".xyz), -l);\n"
                             "        att *= rho > sp.x ? 1.0 : rho <= sp.y ? 0.0 : pow(max((rho - sp.y) / (sp.x - sp.y), 0.0), sp.z);\n";
                    }
                }
                // Ambient is added for each light whatever the surface faces, while diffuse uses
                // only positive n·l.
                s += "        float nl = dot(n, l);\n"
                     "        amb += uLightAmbient" + I + ".rgb * att;\n"
                     "        dif += uLightDiffuse" + I + ".rgb * max(nl, 0.0) * att;\n";
                // The half vector uses the true direction to the eye with a local viewer, or a
                // fixed view axis without one; highlights appear only on lit faces with a positive
                // power.
                if (k.specular) {
                    s += std::string("        vec3 h = normalize(") + (k.localViewer ? "normalize(-cam.xyz)" : "vec3(0.0, 0.0, -1.0)") + " + l);\n"
                         "        if (nl > 0.0 && uMatPower > 0.0) spe += uLightSpecular" + I + ".rgb * pow(max(dot(n, h), 0.0), uMatPower) * att;\n";
                }
                s += "    }\n";
            }
            // Alpha comes from the diffuse source alone and each channel is clamped to 0..1, so
            // bright light saturates instead of overflowing.
            s += "    outD0 = clamp(vec4(ca.rgb * amb + cd.rgb * dif + ce.rgb, cd.a), 0.0, 1.0);\n";
            // Without specular enabled the colour is zero, but the alpha of the vertex specular
            // colour still passes through.
            s += k.specular ? "    outD1 = clamp(vec4(cs.rgb * spe, vs.a), 0.0, 1.0);\n" : "    outD1 = vec4(0.0, 0.0, 0.0, vs.a);\n";
        }
    }
    for (int t = 0; t < 8; ++t) {
        int a = kAttrTex0 + t;
        std::string T = std::to_string(t);
        if (Has(k, a)) {
            s += "    outT" + T + " = " + Input(k, a) + ";\n";
        } else {
            // A missing coordinate set reads (0, 0, 0, 1), so a stage using it samples one texel.
            s += "    outT" + T + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
        }
    }
    // Fog is fixed at 1. Y is flipped, depth is remapped from 0..w to -w..w (z = 0 gives -w, z = w
    // gives w), and the uInvViewport term scaled by w shifts the vertex by uInvViewport after GL's
    // divide.
    s += "    outFog = 1.0;\n"
         "    gl_Position = vec4(p.x + p.w * uInvViewport.x, -p.y + p.w * uInvViewport.y, 2.0 * p.z - p.w, p.w);\n"
         "}\n";
    return s;
}

namespace {

// Builds the GLSL for one stage argument; any selector other than diffuse, current or texture
// reads uTFactor. Replicate is applied before complement: texture with both flags gives
// "(vec4(1.0) - vec4(t0.a)).rgb".
std::string Arg(uint8_t arg, bool alpha, const std::string& tex) {
    std::string v;
    switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: v = "outD0"; break;
        case D3DTA_CURRENT: v = "cur"; break;
        case D3DTA_TEXTURE: v = tex; break;
        default: v = "uTFactor"; break;
    }
    if (arg & D3DTA_ALPHAREPLICATE) v = "vec4(" + v + ".a)";
    if (arg & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
    return v + (alpha ? ".a" : ".rgb");
}

// half is typed by channel so ADDSIGNED subtracts a float from an alpha and a vec3 from a colour;
// unlisted ops pass arg2 through, and the caller clamps every result.
std::string Op(uint8_t op, const std::string& a1, const std::string& a2, bool alpha) {
    std::string half = alpha ? "0.5" : "vec3(0.5)";
    switch (op) {
        case D3DTOP_SELECTARG1: return a1;
        case D3DTOP_SELECTARG2: return a2;
        case D3DTOP_MODULATE: return a1 + " * " + a2;
        case D3DTOP_MODULATE2X: return a1 + " * " + a2 + " * 2.0";
        case D3DTOP_MODULATE4X: return a1 + " * " + a2 + " * 4.0";
        case D3DTOP_ADD: return a1 + " + " + a2;
        case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - " + half;
        case D3DTOP_SUBTRACT: return a1 + " - " + a2;
        default: return a2;
    }
}

// The comparison is written against a8, the 0..255 value; an unlisted function, ALWAYS included,
// passes every fragment.
const char* Compare(uint8_t func) {
    switch (func) {
        case D3DCMP_NEVER: return "false";
        case D3DCMP_LESS: return "a8 < uAlphaRef";
        case D3DCMP_EQUAL: return "a8 == uAlphaRef";
        case D3DCMP_LESSEQUAL: return "a8 <= uAlphaRef";
        case D3DCMP_GREATER: return "a8 > uAlphaRef";
        case D3DCMP_NOTEQUAL: return "a8 != uAlphaRef";
        case D3DCMP_GREATEREQUAL: return "a8 >= uAlphaRef";
        default: return "true";
    }
}

}  // namespace

// cur starts as the interpolated diffuse colour, so a stage's CURRENT argument reads the previous
// stage's result, or the diffuse colour at stage 0.
std::string FragmentProgramText(const StateKey& k) {
    std::string s = "#version 330 core\n";
    const char* flat = k.flat ? "flat " : "";
    s += std::string(flat) + "in vec4 outD0;\n" + flat + "in vec4 outD1;\n";
    for (int t = 0; t < 8; ++t) s += "in vec4 outT" + std::to_string(t) + ";\n";
    s += "uniform vec4 uTFactor;\nuniform float uAlphaRef;\n";
    for (int i = 0; i < 8; ++i) {
        // A sampler is declared only for stages with a 2D (1) or cube (2) texture; ProgramFor
        // points uTexN at texture unit N.
        if (k.stage[i].texture == 1) s += "uniform sampler2D uTex" + std::to_string(i) + ";\n";
        if (k.stage[i].texture == 2) s += "uniform samplerCube uTex" + std::to_string(i) + ";\n";
    }
    s += "out vec4 fragColour;\nvoid main() {\n    vec4 cur = outD0;\n";
    // Stages run until the first one with colourOp 0, so later stages are ignored even if they are
    // set.
    for (int i = 0; i < 8 && k.stage[i].colourOp != 0; ++i) {
        const StageKey& st = k.stage[i];
        std::string I = std::to_string(i);
        std::string tex = "t" + I;
        // The coordinate set comes from the stage's own texCoord index, so two stages may read the
        // same set.
        std::string coord = "outT" + std::to_string(st.texCoord);
        if (st.texture == 1) {
            s += "    vec4 " + tex + " = texture(uTex" + I + ", " + coord + ".xy);\n";
        } else if (st.texture == 2) {
            s += "    vec4 " + tex + " = texture(uTex" + I + ", " + coord + ".xyz);\n";
        } else {
            // Never read: the key turns a stage reading a texture it has not got into a pass.
            s += "    vec4 " + tex + " = vec4(1.0);\n";
        }
        // Colour and alpha are clamped before cur is updated, so the next stage never sees values
        // outside 0..1.
        s += "    {\n        vec3 c = clamp(" + Op(st.colourOp, Arg(st.colourArg1, false, tex), Arg(st.colourArg2, false, tex), false) +
             ", 0.0, 1.0);\n";
        s += "        float a = clamp(" + Op(st.alphaOp, Arg(st.alphaArg1, true, tex), Arg(st.alphaArg2, true, tex), true) +
             ", 0.0, 1.0);\n        cur = vec4(c, a);\n    }\n";
    }
    // Specular is added once, after all stages, and clamped.
    if (k.specular) s += "    cur.rgb = clamp(cur.rgb + outD1.rgb, 0.0, 1.0);\n";
    // Trace: cur.a = 0.5 gives floor(127.5 + 0.5) = 128, which is then compared with the integer
    // reference in uAlphaRef.
    if (k.alphaFunc != 0) {
        // Compared as the 8-bit value the reference is given in.
        s += "    float a8 = floor(cur.a * 255.0 + 0.5);\n    if (!(" + std::string(Compare(k.alphaFunc)) + ")) discard;\n";
    }
    s += "    fragColour = cur;\n}\n";
    return s;
}

// Translates the bound shader to GLSL and then patches the text in place; the rest of the
// translation is left untouched.
bool ShaderVertexText(const ShaderProgram& program, const StateKey& k, std::string* text, std::string* error) {
    std::string glsl;
    if (!TranslateShaderToGlsl(program, &glsl, error)) return false;
    for (int r = 0; r < kShaderInputs; ++r) {
        if (!((k.signedNormMask >> r) & 1)) continue;
        // Read as c / 32767: the raw input under another name, the register's name a macro.
        std::string name = "inV" + std::to_string(r);
        // Only an exact match of this declaration text is rewritten; if it is not found, that
        // register is left as it is.
        std::string declaration = "in vec4 " + name + ";";
        size_t at = glsl.find(declaration);
        if (at == std::string::npos) continue;
        glsl.replace(at, declaration.size(), "in vec4 raw" + name + ";\n#define " + name + " max(raw" + name +
                                                 " * (1.0 / 32767.0), vec4(-1.0))");
    }
    if (k.flat) {
        // Interpolation qualifiers must agree with the fragment program's.
        for (const char* colour : {"outD0", "outD1"}) {
            std::string from = std::string("out vec4 ") + colour;
            // After an insert, at moves onto the original text and the next search starts beyond
            // it, so each declaration gets "flat " once.
            for (size_t at = glsl.find(from); at != std::string::npos; at = glsl.find(from, at + 6)) {
                // Only a match at the start of a line, or of the text, is qualified.
                if (at == 0 || glsl[at - 1] == '\n') {
                    glsl.insert(at, "flat ");
                    at += 5;
                }
            }
        }
    }
    *text = std::move(glsl);
    return true;
}

namespace {

// Returns 0 after logging and deleting the shader when compilation fails; the log is cut to 2047
// characters.
GLuint Compile(Functions& gl, GLenum type, const std::string& text) {
    GLuint shader = gl.CreateShader(type);
    const char* source = text.c_str();
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = "";
        gl.GetShaderInfoLog(shader, sizeof(log), nullptr, log);
        Log("IDirect3DDevice9::Draw", (std::string("program does not compile: ") + log).c_str());
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

// Lookup goes through the last key used, then the cache, and builds the program only on a miss.
// Failures are cached with program 0, so a broken key is not compiled again on every draw.
Program* ProgramFor(DeviceCore& dev, const StateKey& key) {
    GlDevice& g = Gl(dev);
    // lastProgram points into the unordered_map, whose elements keep their addresses when other
    // keys are inserted.
    if (g.lastProgram != nullptr && g.lastKey == key) return g.lastProgram;
    auto found = g.programs.find(key);
    if (found != g.programs.end()) {
        if (found->second.program == 0) return nullptr;
        g.lastKey = key;
        g.lastProgram = &found->second;
        return g.lastProgram;
    }
    Functions& gl = g.gl;
    Program p;
    std::string vertexText;
    // A nonzero key.shader takes the vertex stage from the bound shader; the fragment stage is
    // always the fixed-function text.
    if (key.shader != 0) {
        std::string error;
        if (dev.state.vertexShader == nullptr || !ShaderVertexText(dev.state.vertexShader->program, key, &vertexText, &error)) {
            Log("IDirect3DDevice9::Draw", ("the vertex program does not translate: " + error).c_str());
            // A missing shader or a failed translation is cached as a failure, like a compile
            // error.
            g.programs.emplace(key, p);
            return nullptr;
        }
    } else {
        vertexText = VertexProgramText(key);
    }
    GLuint vs = Compile(gl, GL_VERTEX_SHADER, vertexText);
    GLuint fs = Compile(gl, GL_FRAGMENT_SHADER, FragmentProgramText(key));
    if (vs != 0 && fs != 0) {
        p.program = gl.CreateProgram();
        gl.AttachShader(p.program, vs);
        gl.AttachShader(p.program, fs);
        // Like the varyings below, this takes effect only at link time, so both are set before
        // LinkProgram.
        gl.BindFragDataLocation(p.program, 0, "fragColour");
        if (g.linkedForCapture) {
            // gl_Position, then every output in the translation's order (fixed-function programs
            // declare the same names).
            const char* captured[kShaderGlslOutputCount + 1] = {"gl_Position"};
            for (int i = 0; i < kShaderGlslOutputCount; ++i) captured[i + 1] = kShaderGlslOutputs[i];
            // Each captured vertex is gl_Position followed by every output in order, interleaved
            // into one buffer.
            gl.TransformFeedbackVaryings(p.program, kShaderGlslOutputCount + 1, captured, GL_INTERLEAVED_ATTRIBS);
        }
        gl.LinkProgram(p.program);
        GLint ok = 0;
        gl.GetProgramiv(p.program, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048] = "";
            gl.GetProgramInfoLog(p.program, sizeof(log), nullptr, log);
            Log("IDirect3DDevice9::Draw", (std::string("program does not link: ") + log).c_str());
            gl.DeleteProgram(p.program);
            p.program = 0;
        }
    }
    // The shaders are deleted once linking is done, whether the link succeeded or failed.
    if (vs != 0) gl.DeleteShader(vs);
    if (fs != 0) gl.DeleteShader(fs);
    if (p.program != 0) {
        // A name the program does not use gives -1, and GL ignores uniform calls made with -1.
        auto at = [&](const char* name) { return gl.GetUniformLocation(p.program, name); };
        p.worldView = at("uWorldView");
        p.projection = at("uProjection");
        p.normalMatrix = at("uNormalMatrix");
        p.normalUnit = at("uNormalUnit");
        p.viewport = at("uViewport");
        p.invViewport = at("uInvViewport");
        p.matDiffuse = at("uMatDiffuse");
        p.matAmbient = at("uMatAmbient");
        p.matSpecular = at("uMatSpecular");
        p.matEmissive = at("uMatEmissive");
        p.matPower = at("uMatPower");
        p.globalAmbient = at("uGlobalAmbient");
        p.lightDiffuse = at("uLightDiffuse");
        p.lightSpecular = at("uLightSpecular");
        p.lightAmbient = at("uLightAmbient");
        p.lightPosition = at("uLightPosition");
        p.lightDirection = at("uLightDirection");
        p.lightAttenuation = at("uLightAttenuation");
        p.lightSpot = at("uLightSpot");
        p.tfactor = at("uTFactor");
        p.alphaRef = at("uAlphaRef");
        p.constants = at("c");
        // Uniform1i needs the program bound; recording it in the shadow keeps the next draw from
        // binding it again.
        gl.UseProgram(p.program);
        g.shadow.program = p.program;
        for (int i = 0; i < 8; ++i) {
            char name[8];
            std::snprintf(name, sizeof(name), "uTex%d", i);
            p.samplers[i] = at(name);
            // The sampler-to-unit mapping is fixed once here, sampler N to unit N.
            if (p.samplers[i] >= 0) gl.Uniform1i(p.samplers[i], i);
        }
    }
    // Failed links are cached too; this point is reached only on a miss, so emplace always
    // inserts.
    auto inserted = g.programs.emplace(key, p).first;
    if (p.program == 0) return nullptr;
    g.lastKey = key;
    g.lastProgram = &inserted->second;
    return g.lastProgram;
}

// lastProgram and the shadowed binding are reset as well, since both could name a deleted program.
void ForgetPrograms(GlDevice& g) {
    for (auto& entry : g.programs) {
        if (entry.second.program != 0) g.gl.DeleteProgram(entry.second.program);
    }
    g.programs.clear();
    g.lastProgram = nullptr;
    g.shadow.program = 0;
}

}  // namespace plat::d3d9::gl
