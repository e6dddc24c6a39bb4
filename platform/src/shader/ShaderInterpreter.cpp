/*
 * RunShader sets every output to its default, builds a Machine over the caller's input and
 * constant arrays with temporaries and a0 at zero, and then, for each instruction in order, calls
 * Evaluate for the full four-component value and Write to store it through the mask. Fetch and
 * Read resolve a source to a register, adding a0 for relative reads and returning a shared zero
 * vector for any index outside its file, and then apply swizzle and negation. The scalar rules
 * ShaderRcp, ShaderRsq and the two a0 conversions are exported so the GLSL helpers can be compared
 * with them.
 */
#include "shader/ShaderInterpreter.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

// Far beyond any constant offset, yet safe to add to one in an int.
constexpr float kA0Limit = 65536.0f;

// One Machine lives for one RunShader call; it refers to the caller's program, inputs and
// constants, and its r and a0 start zeroed.
struct Machine {
    const ShaderProgram& program;
    const ShaderVec4* inputs;
    const ShaderVec4* constants;
    ShaderVec4 r[kShaderTemps] = {};
    int a0[4] = {};
};

// Returned by reference for every read out of range, so it must have static storage rather than
// being a temporary.
const ShaderVec4 kZero = {0.0f, 0.0f, 0.0f, 0.0f};

// The register a source names, `row` registers on (a matrix operation's later rows).
const ShaderVec4& Fetch(const Machine& m, const ShaderSource& s, int row) {
    // A relative read adds the chosen a0 component: an offset of 4 with a0.y = -6 gives -2, which
    // reads zero.
    int index = s.index + row;
    if (s.relative) index += m.a0[s.relativeComponent & 3];
    if (index < 0) return kZero;
    switch (s.kind) {
        case ShaderReg::Input: return index < kShaderInputs ? m.inputs[index] : kZero;
        case ShaderReg::Temp: return index < kShaderTemps ? m.r[index] : kZero;
        // A relative read past c255 reads zero: never another program's constants.
        case ShaderReg::Const: return index < kShaderConsts ? m.constants[index] : kZero;
        case ShaderReg::Immediate:
            // The index is already known to be non-negative here, so comparing it as size_t
            // against the vector's size is exact.
            return size_t(index) < m.program.immediates.size() ? m.program.immediates[index] : kZero;
        default: return kZero;
    }
}

ShaderVec4 Read(const Machine& m, const ShaderSource& s, int row = 0) {
    const ShaderVec4& v = Fetch(m, s, row);
    ShaderVec4 out;
    for (int c = 0; c < 4; ++c) {
        // The swizzle picks a component for each output slot, and negation applies after it.
        const float f = v[s.swizzle >> (2 * c) & 3];
        out[c] = s.negate ? -f : f;
    }
    return out;
}

ShaderVec4 Splat(float f) { return {f, f, f, f}; }

float Dot3(const ShaderVec4& a, const ShaderVec4& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float Dot4(const ShaderVec4& a, const ShaderVec4& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

float Log2Abs(float x) {
    const float a = std::fabs(x);
    // Log of zero gives -FLT_MAX rather than -infinity, the same value as the GLSL helper d3dLog.
    return a == 0.0f ? -FLT_MAX : std::log2(a);
}

// vs_1_1's logp: the exponent and mantissa taken from the bits, the logarithm, and 1.
ShaderVec4 LogpVector(float x) {
    const float a = std::fabs(x);
    if (a == 0.0f) return {-FLT_MAX, 1.0f, -FLT_MAX, 1.0f};
    uint32_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    // The mantissa bits placed under the exponent of 1.0 give a value in [1, 2): 8.0 yields an
    // exponent of 3, a mantissa of 1.0 and a log2 of 3, so {3, 1, 3, 1}.
    const uint32_t mantissaBits = (bits & 0x7FFFFFu) | 0x3F800000u;
    float mantissa;
    std::memcpy(&mantissa, &mantissaBits, sizeof mantissa);
    return {static_cast<float>(static_cast<int>(bits >> 23) - 127), mantissa, std::log2(a), 1.0f};
}

template <typename F>
ShaderVec4 Each(const ShaderVec4& a, F f) {
    return {f(a[0]), f(a[1]), f(a[2]), f(a[3])};
}

template <typename F>
ShaderVec4 Each(const ShaderVec4& a, const ShaderVec4& b, F f) {
    return {f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])};
}

// The value an instruction produces, before its write mask.
ShaderVec4 Evaluate(const Machine& m, const ShaderInstruction& ins) {
    const ShaderVec4 a = Read(m, ins.src[0]);
    // Scalar operations take the first component of the swizzled source: the replicated one,
    // or x where no component was given.
    const float s = a[0];
    const bool vs11 = m.program.version == ShaderVersion::Vs11;
    switch (ins.op) {
        case ShaderOp::Mov:
        case ShaderOp::Mova: return a;
        case ShaderOp::Add: return Each(a, Read(m, ins.src[1]), [](float x, float y) { return x + y; });
        case ShaderOp::Mul: return Each(a, Read(m, ins.src[1]), [](float x, float y) { return x * y; });
        case ShaderOp::Mad: {
            const ShaderVec4 p = Each(a, Read(m, ins.src[1]), [](float x, float y) { return x * y; });
            return Each(p, Read(m, ins.src[2]), [](float x, float y) { return x + y; });
        }
        case ShaderOp::Dp3: return Splat(Dot3(a, Read(m, ins.src[1])));
        case ShaderOp::Dp4: return Splat(Dot4(a, Read(m, ins.src[1])));
        // Comparisons with NaN are false, so when either operand is NaN both min and max return
        // the second operand.
        case ShaderOp::Min: return Each(a, Read(m, ins.src[1]), [](float x, float y) { return x < y ? x : y; });
        case ShaderOp::Max: return Each(a, Read(m, ins.src[1]), [](float x, float y) { return x >= y ? x : y; });
        case ShaderOp::Slt:
            return Each(a, Read(m, ins.src[1]), [](float x, float y) { return x < y ? 1.0f : 0.0f; });
        case ShaderOp::Sge:
            return Each(a, Read(m, ins.src[1]), [](float x, float y) { return x >= y ? 1.0f : 0.0f; });
        case ShaderOp::Rcp: return Splat(ShaderRcp(s));
        case ShaderOp::Rsq: return Splat(ShaderRsq(s));
        case ShaderOp::Exp: return Splat(std::exp2(s));
        case ShaderOp::Expp:
            if (vs11) {
                // For example, 2.5 gives {4, 0.5, exp2(2.5), 1}: the power of the whole part, the
                // fraction, the full power, and 1.
                const float whole = std::floor(s);
                return {std::exp2(whole), s - whole, std::exp2(s), 1.0f};
            }
            return Splat(std::exp2(s));
        case ShaderOp::Log: return Splat(Log2Abs(s));
        case ShaderOp::Logp: return vs11 ? LogpVector(s) : Splat(Log2Abs(s));
        case ShaderOp::Frc: return Each(a, [](float x) { return x - std::floor(x); });
        case ShaderOp::Abs: return Each(a, [](float x) { return std::fabs(x); });
        case ShaderOp::Lrp: {
            const ShaderVec4 b = Read(m, ins.src[1]);
            const ShaderVec4 c = Read(m, ins.src[2]);
            ShaderVec4 out;
            for (int i = 0; i < 4; ++i) out[i] = a[i] * (b[i] - c[i]) + c[i];
            return out;
        }
        case ShaderOp::Nrm: {
            // dp3, rsq, mul: a zero vector stays zero through rsq's FLT_MAX.
            const float k = ShaderRsq(Dot3(a, a));
            return Each(a, [k](float x) { return x * k; });
        }
        // The base is taken as its absolute value, and the exponent is the x of the second
        // swizzled source.
        case ShaderOp::Pow: return Splat(std::pow(std::fabs(s), Read(m, ins.src[1])[0]));
        case ShaderOp::M4x4:
        case ShaderOp::M4x3:
        case ShaderOp::M3x3:
        case ShaderOp::M3x4:
        case ShaderOp::M3x2: {
            // m4x4 and m4x3 dot all four components and the 3-column forms dot xyz; unused rows
            // leave zero, which Write masks off.
            const bool four = ins.op == ShaderOp::M4x4 || ins.op == ShaderOp::M4x3;
            ShaderVec4 out = kZero;
            const int rows = ShaderOpMatrixRows(ins.op);
            for (int row = 0; row < rows; ++row) {
                const ShaderVec4 b = Read(m, ins.src[1], row);
                // Row r of the result is the dot with register src[1] + r, so m4x4 with src[1] =
                // c8 reads c8 to c11.
                out[row] = four ? Dot4(a, b) : Dot3(a, b);
            }
            return out;
        }
    }
    return kZero;
}

// When one operand is NaN, fmax returns the other, so a NaN colour becomes 0.
float Saturate(float x) { return std::fmin(std::fmax(x, 0.0f), 1.0f); }

void Write(Machine& m, const ShaderInstruction& ins, const ShaderVec4& v, ShaderOutputs* out) {
    const ShaderDest& d = ins.dst;
    int mask = d.mask;
    // A matrix operation writes only the components it has rows for.
    if (const int rows = ShaderOpMatrixRows(ins.op)) mask &= (1 << rows) - 1;
    ShaderVec4* target = nullptr;
    switch (d.kind) {
        // An index past its file leaves target null, and the write is dropped without touching
        // anything.
        case ShaderReg::Temp: if (d.index < kShaderTemps) target = &m.r[d.index]; break;
        case ShaderReg::OutPos: if (d.index == 0) target = &out->pos; break;
        case ShaderReg::OutTexCoord:
            if (d.index < kShaderTexCoords) target = &out->texCoord[d.index];
            break;
        case ShaderReg::OutColour:
            if (d.index < kShaderColours) {
                for (int c = 0; c < 4; ++c) {
                    if (mask >> c & 1) out->colour[d.index][c] = Saturate(v[c]);
                }
            }
            return;
        case ShaderReg::Address:
            if (d.index == 0) {
                for (int c = 0; c < 4; ++c) {
                    // For example, with mova, -2.5 becomes -3; with mov, it becomes -3 by floor as
                    // well, while 1.5 becomes 2 with mova and 1 with mov.
                    if (mask >> c & 1) m.a0[c] = ins.op == ShaderOp::Mova ? ShaderRoundA0(v[c]) : ShaderFloorA0(v[c]);
                }
            }
            return;
        case ShaderReg::OutFog:
            // Fog stores only x, and only when the mask includes it.
            if (d.index == 0 && (mask & 1)) out->fog = v[0];
            return;
        default: return;
    }
    if (target == nullptr) return;
    for (int c = 0; c < 4; ++c) {
        if (mask >> c & 1) (*target)[c] = v[c];
    }
}

}  // namespace

float ShaderRcp(float x) {
    // Exactly 1 for an input of 1, so repeated reciprocals of 1 never drift.
    if (x == 1.0f) return 1.0f;
    if (x == 0.0f) return FLT_MAX;
    return 1.0f / x;
}

float ShaderRsq(float x) {
    const float a = std::fabs(x);
    if (a == 1.0f) return 1.0f;
    if (a == 0.0f) return FLT_MAX;
    return 1.0f / std::sqrt(a);
}

int ShaderRoundA0(float x) {
    if (std::isnan(x)) return 0;
    // Rounds halves away from zero and caps the size: -2.5 gives 3 before the sign and so -3, and
    // 70000 is capped at 65536.
    const float a = std::fmin(std::floor(std::fabs(x) + 0.5f), kA0Limit);
    return static_cast<int>(x < 0.0f ? -a : a);
}

int ShaderFloorA0(float x) {
    if (std::isnan(x)) return 0;
    // Floors and then clamps to plus or minus kA0Limit: -1.5 gives -2 and -1e9 gives -65536.
    return static_cast<int>(std::fmax(std::fmin(std::floor(x), kA0Limit), -kA0Limit));
}

void RunShader(const ShaderProgram& program, const ShaderVec4 inputs[kShaderInputs],
               const ShaderVec4 constants[kShaderConsts], ShaderOutputs* out) {
    // Outputs are reset on every call, so values from a previous vertex never carry over into a
    // channel this program does not write.
    out->pos = kShaderDefaultPos;
    for (int i = 0; i < kShaderColours; ++i) out->colour[i] = kShaderDefaultColour[i];
    for (ShaderVec4& t : out->texCoord) t = kShaderDefaultTexCoord;
    out->fog = kShaderDefaultFog;
    Machine m{program, inputs, constants};
    for (const ShaderInstruction& ins : program.code) {
        // Every source is read before the destination changes, so `add r0, r0, r0` is sound.
        Write(m, ins, Evaluate(m, ins), out);
    }
}

}  // namespace plat
