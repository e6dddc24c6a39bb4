/*
 * Builds the GLSL source as one string in a fixed order: the version line, an input for each
 * declared register, the uniforms and outputs, the helper functions, and then main(). main()
 * declares the immediates as vec4 constants, the used temporaries, a0 and the output registers at
 * their defaults. Each instruction becomes a braced block that reads its sources into locals s0-s2
 * or matrix rows m0-m3, computes t from ValueText and stores it through WriteText's masked
 * statement. The helpers and per-operation formulas follow the interpreter's scalar rules, and
 * ValidateShader runs first, which keeps every register index the text names within its array.
 */
#include "shader/ShaderGlsl.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace plat {

namespace {

// The interpreter's scalar rules (ShaderRcp, ShaderRsq, ShaderRoundA0, ShaderFloorA0, log of 0,
// expp and logp of vs_1_1) and relative reads: the index is clamped so the array read stays
// inside c[], and the select gives zero past either end.
const char kHelpers[] =
    "const float kFltMax = 3.40282347e+38;\n"
    "float d3dRcp(float x) { return x == 1.0 ? 1.0 : (x == 0.0 ? kFltMax : 1.0 / x); }\n"
    "float d3dRsq(float x) {\n"
    "    float a = abs(x);\n"
    "    return a == 1.0 ? 1.0 : (a == 0.0 ? kFltMax : 1.0 / sqrt(a));\n"
    "}\n"
    "float d3dLog(float x) { float a = abs(x); return a == 0.0 ? -kFltMax : log2(a); }\n"
    "vec4 d3dExpp11(float x) { float f = floor(x); return vec4(exp2(f), x - f, exp2(x), 1.0); }\n"
    "vec4 d3dLogp11(float x) {\n"
    "    float a = abs(x);\n"
    "    if (a == 0.0) return vec4(-kFltMax, 1.0, -kFltMax, 1.0);\n"
    "    uint b = floatBitsToUint(a);\n"
    "    return vec4(float(int(b >> 23) - 127), uintBitsToFloat((b & 0x7FFFFFu) | 0x3F800000u),\n"
    "                log2(a), 1.0);\n"
    "}\n"
    "ivec4 d3dRoundA0(vec4 v) {\n"
    "    vec4 a = min(floor(abs(v) + 0.5), 65536.0);\n"
    "    return ivec4(mix(a, -a, lessThan(v, vec4(0.0))));\n"
    "}\n"
    "ivec4 d3dFloorA0(vec4 v) {\n"
    "    return ivec4(mix(clamp(floor(v), -65536.0, 65536.0), vec4(0.0), isnan(v)));\n"
    "}\n"
    "vec4 d3dC(int i) { return (i >= 0 && i < 256) ? c[clamp(i, 0, 255)] : vec4(0.0); }\n";

// Indexed by a component number 0-3, both for write masks and for the two-bit fields of a swizzle.
const char kLetters[] = "xyzw";

std::string Int(int i) { return std::to_string(i); }

// A float as GLSL reads it back to the same value: the shortest decimal form, with the bits
// where decimal has no spelling (infinities, NaN).
std::string FloatText(float f) {
    if (!std::isfinite(f)) {
        // The bit pattern is copied out with memcpy and printed in hexadecimal inside
        // uintBitsToFloat, so the shader rebuilds exactly the same infinity or NaN.
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        char hex[16];
        std::to_chars_result r = std::to_chars(hex, hex + sizeof hex, bits, 16);
        return "uintBitsToFloat(0x" + std::string(hex, r.ptr) + "u)";
    }
    char text[32];
    // With no precision given, to_chars writes the shortest text that reads back to the same
    // float.
    std::to_chars_result r = std::to_chars(text, text + sizeof text, f);
    std::string s(text, r.ptr);
    // A whole value such as 1.0f prints as "1", which GLSL would read as an int, so ".0" is added
    // to give "1.0"; "0.5" and "1e+20" already hold '.' or 'e' and stay as they are.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string Vec4Text(const ShaderVec4& v) {
    return "vec4(" + FloatText(v[0]) + ", " + FloatText(v[1]) + ", " + FloatText(v[2]) + ", " +
           FloatText(v[3]) + ")";
}

// Bit c of the mask selects component c, so a mask with bits 0 and 2 set gives "xz".
std::string MaskText(int mask) {
    std::string s;
    for (int c = 0; c < 4; ++c) {
        if (mask >> c & 1) s += kLetters[c];
    }
    return s;
}

// The register a source names, `row` registers on.
std::string RegisterText(const ShaderSource& s, int row) {
    // Matrix operations read consecutive registers, so a source of c10 with row 2 names c12.
    const int index = s.index + row;
    switch (s.kind) {
        case ShaderReg::Input: return "inV" + Int(index);
        case ShaderReg::Temp: return "r" + Int(index);
        case ShaderReg::Const:
            // A relative read becomes a call such as "d3dC(a0.x + 5)", so an address outside c[]
            // yields zero instead of indexing past the array.
            if (s.relative) {
                return std::string("d3dC(a0.") + kLetters[s.relativeComponent & 3] + " + " +
                       Int(index) + ")";
            }
            return "c[" + Int(index) + "]";
        case ShaderReg::Immediate: return "k" + Int(index);
        default: return "vec4(0.0)";
    }
}

std::string SourceText(const ShaderSource& s, int row = 0) {
    std::string t = RegisterText(s, row);
    // Each component takes two bits of the swizzle, so a swizzle whose fields are all 0 gives
    // ".xxxx". The identity swizzle is left off, and negation wraps the swizzled value, as the
    // interpreter's Read negates after swizzling.
    if (s.swizzle != kSwizzleIdentity) {
        t += '.';
        for (int c = 0; c < 4; ++c) t += kLetters[s.swizzle >> (2 * c) & 3];
    }
    return s.negate ? "(-" + t + ")" : t;
}

// The value of an instruction from its sources s0-s2 (and rows m0-m3), before the mask.
std::string ValueText(const ShaderInstruction& ins, bool vs11) {
    // The expressions use the locals s0-s2 and m0-m3 that the instruction's block declares before
    // t.
    switch (ins.op) {
        case ShaderOp::Mov:
        case ShaderOp::Mova: return "s0";
        case ShaderOp::Add: return "s0 + s1";
        case ShaderOp::Mul: return "s0 * s1";
        case ShaderOp::Mad: return "s0 * s1 + s2";
        case ShaderOp::Dp3: return "vec4(dot(s0.xyz, s1.xyz))";
        case ShaderOp::Dp4: return "vec4(dot(s0, s1))";
        // Direct3D's min and max choose by < and >=, as GLSL's do.
        case ShaderOp::Min: return "min(s0, s1)";
        case ShaderOp::Max: return "max(s0, s1)";
        case ShaderOp::Slt: return "vec4(lessThan(s0, s1))";
        case ShaderOp::Sge: return "vec4(greaterThanEqual(s0, s1))";
        // Scalar operations read the first component of the swizzled source.
        case ShaderOp::Rcp: return "vec4(d3dRcp(s0.x))";
        case ShaderOp::Rsq: return "vec4(d3dRsq(s0.x))";
        case ShaderOp::Exp: return "vec4(exp2(s0.x))";
        // Only vs_1_1 gives expp and logp a four-component result; later versions compute the same
        // splatted value as exp and log.
        case ShaderOp::Expp: return vs11 ? "d3dExpp11(s0.x)" : "vec4(exp2(s0.x))";
        case ShaderOp::Log: return "vec4(d3dLog(s0.x))";
        case ShaderOp::Logp: return vs11 ? "d3dLogp11(s0.x)" : "vec4(d3dLog(s0.x))";
        case ShaderOp::Frc: return "s0 - floor(s0)";
        case ShaderOp::Abs: return "abs(s0)";
        // s0 weights s1 against s2: for example, s0 = 0.25, s1 = 8 and s2 = 4 give 0.25 * 4 + 4 =
        // 5.
        case ShaderOp::Lrp: return "s0 * (s1 - s2) + s2";
        // All four components, w included, are scaled by the reciprocal length of xyz.
        case ShaderOp::Nrm: return "s0 * d3dRsq(dot(s0.xyz, s0.xyz))";
        case ShaderOp::Pow: return "vec4(pow(abs(s0.x), s1.x))";
        case ShaderOp::M4x4: return "vec4(dot(s0, m0), dot(s0, m1), dot(s0, m2), dot(s0, m3))";
        // The unused fourth component is 0, and WriteText's row mask keeps it from being stored.
        case ShaderOp::M4x3: return "vec4(dot(s0, m0), dot(s0, m1), dot(s0, m2), 0.0)";
        case ShaderOp::M3x3:
            return "vec4(dot(s0.xyz, m0.xyz), dot(s0.xyz, m1.xyz), dot(s0.xyz, m2.xyz), 0.0)";
        case ShaderOp::M3x4:
            return "vec4(dot(s0.xyz, m0.xyz), dot(s0.xyz, m1.xyz), dot(s0.xyz, m2.xyz), "
                   "dot(s0.xyz, m3.xyz))";
        case ShaderOp::M3x2: return "vec4(dot(s0.xyz, m0.xyz), dot(s0.xyz, m1.xyz), 0.0, 0.0)";
    }
    return "vec4(0.0)";
}

// The statement that stores t through the destination's mask, or "" where nothing is written.
std::string WriteText(const ShaderInstruction& ins) {
    // The mask is cut to the operation's row count. m3x2 with mask xyzw keeps 3 and writes "xy",
    // while m3x2 with only z gives 0, and the instruction is then left out of the text.
    int mask = ins.dst.mask & kMaskAll;
    if (const int rows = ShaderOpMatrixRows(ins.op)) mask &= (1 << rows) - 1;
    if (mask == 0) return "";
    const std::string m = MaskText(mask);
    const std::string index = Int(ins.dst.index);
    switch (ins.dst.kind) {
        case ShaderReg::Temp: return "r" + index + "." + m + " = t." + m + ";";
        case ShaderReg::Address:
            // mova rounds to the nearest and every other write (mov) takes the floor, matching
            // ShaderRoundA0 and ShaderFloorA0.
            return "a0." + m + " = " + (ins.op == ShaderOp::Mova ? "d3dRoundA0" : "d3dFloorA0") + "(t)." + m + ";";
        case ShaderReg::OutPos: return "oPos." + m + " = t." + m + ";";
        // The whole t is clamped to 0..1 before the mask, as the interpreter saturates each colour
        // component it writes.
        case ShaderReg::OutColour: return "oD" + index + "." + m + " = clamp(t, 0.0, 1.0)." + m + ";";
        case ShaderReg::OutTexCoord: return "oT" + index + "." + m + " = t." + m + ";";
        // Fog is a scalar, so only the x bit of the mask matters, and t.x is stored.
        case ShaderReg::OutFog: return (mask & 1) ? "oFog = t.x;" : "";
        default: return "";
    }
}

// Marks each temporary a source reads, one per row for a matrix source, and skips indices at or
// past kShaderTemps, so main() declares only registers the program uses.
void NoteTemp(const ShaderSource& s, int rows, bool used[kShaderTemps]) {
    if (s.kind != ShaderReg::Temp) return;
    for (int r = 0; r < (rows > 0 ? rows : 1); ++r) {
        if (s.index + r < kShaderTemps) used[s.index + r] = true;
    }
}

}  // namespace

const char* const kShaderGlslOutputs[kShaderGlslOutputCount] = {
    "outD0", "outD1", "outT0", "outT1", "outT2", "outT3", "outT4", "outT5", "outT6", "outT7",
    "outFog"};

bool TranslateShaderToGlsl(const ShaderProgram& program, std::string* glsl, std::string* error) {
    // Validation comes first, so every index below fits its array and `glsl` is left as it was on
    // failure.
    if (!ValidateShader(program, error)) return false;
    const bool vs11 = program.version == ShaderVersion::Vs11;
    std::string s;
    // The reservation is a rough size for the fixed text plus per-instruction blocks; the string
    // still grows past it if needed.
    s.reserve(4096 + program.code.size() * 160);
    s += "#version 330 core\n";
    bool declared[kShaderInputs] = {};
    // After validation each in.reg is below kShaderInputs, so it indexes declared safely, and each
    // register is declared once.
    for (const ShaderInput& in : program.inputs) declared[in.reg] = true;
    for (int v = 0; v < kShaderInputs; ++v) {
        if (declared[v]) s += "layout(location = " + Int(v) + ") in vec4 inV" + Int(v) + ";\n";
    }
    s += "uniform vec4 c[256];\n"
         "uniform vec2 uInvViewport;\n"
         "out vec4 outD0, outD1;\n"
         "out vec4 outT0, outT1, outT2, outT3, outT4, outT5, outT6, outT7;\n"
         "out float outFog;\n";
    s += kHelpers;
    s += "void main() {\n";
    for (size_t i = 0; i < program.immediates.size(); ++i) {
        s += "    vec4 k" + Int(static_cast<int>(i)) + " = " + Vec4Text(program.immediates[i]) + ";\n";
    }
    bool used[kShaderTemps] = {};
    for (const ShaderInstruction& ins : program.code) {
        if (ins.dst.kind == ShaderReg::Temp && ins.dst.index < kShaderTemps) used[ins.dst.index] = true;
        for (int i = 0; i < ShaderOpSources(ins.op); ++i) {
            // Only the second source of a matrix operation spans several rows; every other source
            // marks a single register.
            NoteTemp(ins.src[i], i == 1 ? ShaderOpMatrixRows(ins.op) : 0, used);
        }
    }
    // Temporaries start at zero, as in the interpreter.
    for (int r = 0; r < kShaderTemps; ++r) {
        if (used[r]) s += "    vec4 r" + Int(r) + " = vec4(0.0);\n";
    }
    // a0 is an integer vector because relative indexing adds it to an int offset in d3dC.
    s += "    ivec4 a0 = ivec4(0);\n";
    s += "    vec4 oPos = " + Vec4Text(kShaderDefaultPos) + ";\n";
    for (int i = 0; i < kShaderColours; ++i) {
        s += "    vec4 oD" + Int(i) + " = " + Vec4Text(kShaderDefaultColour[i]) + ";\n";
    }
    for (int i = 0; i < kShaderTexCoords; ++i) {
        s += "    vec4 oT" + Int(i) + " = " + Vec4Text(kShaderDefaultTexCoord) + ";\n";
    }
    s += "    float oFog = " + FloatText(kShaderDefaultFog) + ";\n";

    for (size_t at = 0; at < program.code.size(); ++at) {
        const ShaderInstruction& ins = program.code[at];
        const std::string write = WriteText(ins);
        // An instruction whose mask comes to nothing emits no block at all, so its sources are not
        // read either.
        if (write.empty()) continue;
        // Every source is read into a local before the write, so a destination that is also a
        // source is sound.
        s += "    { // " + Int(static_cast<int>(at)) + ": " + ShaderOpName(ins.op) + "\n";
        const int sources = ShaderOpSources(ins.op);
        const int rows = ShaderOpMatrixRows(ins.op);
        for (int i = 0; i < sources; ++i) {
            // The matrix source expands into m0 up to m(rows-1), read from consecutive registers
            // starting at src[1]'s index.
            if (i == 1 && rows > 0) {
                for (int r = 0; r < rows; ++r) {
                    s += "        vec4 m" + Int(r) + " = " + SourceText(ins.src[1], r) + ";\n";
                }
            } else {
                s += "        vec4 s" + Int(i) + " = " + SourceText(ins.src[i]) + ";\n";
            }
        }
        s += "        vec4 t = " + ValueText(ins, vs11) + ";\n";
        // Closing each block lets the next instruction declare its own s0, m0 and t without
        // clashing.
        s += "        " + write + "\n    }\n";
    }

    // The out variables are filled only here, from the o registers, so unwritten outputs carry
    // their defaults.
    s += "    outD0 = oD0;\n    outD1 = oD1;\n";
    for (int i = 0; i < kShaderTexCoords; ++i) s += "    outT" + Int(i) + " = oT" + Int(i) + ";\n";
    s += "    outFog = oFog;\n";
    s += "    vec4 p = oPos;\n";
    s += "    gl_Position = vec4(p.x + p.w*uInvViewport.x, -p.y + p.w*uInvViewport.y, "
         "2.0*p.z - p.w, p.w);\n";
    s += "}\n";
    *glsl = std::move(s);
    return true;
}

}  // namespace plat
