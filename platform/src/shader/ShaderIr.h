// The vertex-program form shared by the shader front ends (assembly text, the HLSL subset),
// the device layer (which translates it into GLSL) and the CPU interpreter (tests, recording).
//
// A program is held in memory as `ShaderProgram` and travels as a DWORD token stream: the buffer
// the shader front ends return and `CreateVertexShader(const DWORD*)` takes. That call has no
// length, so the stream states its own:
//
//   word 0           magic and version: 0xFFFE0000 | major << 8 | minor (vs_2_x is 2.1)
//   word 1           total length in words, both of these and the end token included
//   words 2..n-2     records, each opening with a header word: kind in bits 0-15, the record's
//                    own length in words (header included) in bits 16-31
//                      kind 0x0100  input declaration: 1 word, usage bits 0-7, usage index
//                                   bits 8-15, v register bits 16-23
//                      kind 0x0200  immediate: 4 words, the IEEE bits of x, y, z, w; immediates
//                                   are numbered in the order they appear
//                      kind 1..27   an instruction (ShaderOp + 1): a destination word, then
//                                   one word for each source the operation takes
//   word n-1         end token 0x0000FFFF, at exactly the stated length
//
//   destination word: index bits 0-15, write mask bits 16-19 (x = 1, y = 2, z = 4, w = 8),
//                     register kind bits 24-27
//   source word:      index bits 0-15, swizzle bits 16-23, register kind bits 24-27, negation
//                     bit 28, relative bit 29, the a0 component of a relative read bits 30-31
//
// The reader, the writer and the GLSL translation refuse a program that fails `ValidateShader`;
// the interpreter, run per vertex, does not check again but reads an out-of-range register as
// zero and never writes one, so a program built wrongly in memory cannot reach outside its arrays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

enum class ShaderVersion : uint8_t { Vs11, Vs20, Vs2x };

// The register files. Sources read Input, Temp, Const and Immediate; destinations are Temp,
// Address and the outputs.
enum class ShaderReg : uint8_t {
    Input,       // v0-v15
    Temp,        // r0-r31
    Const,       // c0-c255
    Address,     // a0 (index 0)
    Immediate,   // the program's own literals, by number
    OutPos,      // oPos (index 0)
    OutColour,   // oD0-oD1
    OutTexCoord, // oT0-oT7
    OutFog,      // oFog (index 0), a scalar: its x is what is kept
};

constexpr int kShaderInputs = 16;
constexpr int kShaderTemps = 32;
constexpr int kShaderConsts = 256;
constexpr int kShaderColours = 2;
constexpr int kShaderTexCoords = 8;
constexpr size_t kShaderMaxInstructions = 65535;
constexpr size_t kShaderMaxImmediates = 65535;

// The operations, in token order (the record kind is the value + 1).
enum class ShaderOp : uint8_t {
    Mov, Mova, Add, Mul, Mad, Dp3, Dp4, Min, Max, Slt, Sge, Rcp, Rsq, Exp, Expp, Log, Logp,
    Frc, Abs, Lrp, Nrm, Pow, M4x4, M4x3, M3x3, M3x4, M3x2,
};
constexpr int kShaderOpCount = 27;

// Sources an operation takes (1-3).
int ShaderOpSources(ShaderOp op);
// Rows a matrix operation reads from its second source (consecutive registers), 0 otherwise.
int ShaderOpMatrixRows(ShaderOp op);
// The assembly name ("mov", "m4x3").
const char* ShaderOpName(ShaderOp op);

// Swizzle: component i of the read takes source component (swizzle >> 2*i) & 3.
constexpr uint8_t kSwizzleIdentity = 0xE4;  // .xyzw
constexpr uint8_t ShaderSwizzle(int x, int y, int z, int w) {
    return static_cast<uint8_t>(x | y << 2 | z << 4 | w << 6);
}
constexpr uint8_t kMaskAll = 0xF;

struct ShaderSource {
    ShaderReg kind = ShaderReg::Temp;
    uint16_t  index = 0;              // for a relative read: the constant offset N of c[a0.? + N]
    uint8_t   swizzle = kSwizzleIdentity;
    bool      negate = false;
    bool      relative = false;       // Const only
    uint8_t   relativeComponent = 0;  // which a0 component: 0 x .. 3 w
    bool operator==(const ShaderSource&) const = default;
};

struct ShaderDest {
    ShaderReg kind = ShaderReg::Temp;
    uint16_t  index = 0;
    uint8_t   mask = kMaskAll;  // bit i writes component i; never 0
    bool operator==(const ShaderDest&) const = default;
};

struct ShaderInstruction {
    ShaderOp     op = ShaderOp::Mov;
    ShaderDest   dst;
    ShaderSource src[3];  // the first ShaderOpSources(op) are used; the rest stay default
    bool operator==(const ShaderInstruction&) const = default;
};

// Vertex-declaration usages, with the device's numbering.
enum class ShaderUsage : uint8_t {
    Position = 0, BlendWeight = 1, BlendIndices = 2, Normal = 3, PSize = 4, TexCoord = 5,
    Tangent = 6, Binormal = 7, TessFactor = 8, PositionT = 9, Color = 10, Fog = 11, Depth = 12,
    Sample = 13,
};

// One input: the vertex element of this usage and usage index feeds v<reg>.
struct ShaderInput {
    ShaderUsage usage = ShaderUsage::Position;
    uint8_t     usageIndex = 0;  // 0-15
    uint8_t     reg = 0;         // 0-15
    bool operator==(const ShaderInput&) const = default;
};

using ShaderVec4 = std::array<float, 4>;

// What an output holds where the program leaves it (or some of its components) unwritten; the
// interpreter and the GLSL translation start from the same values. The first colour is white,
// as a vertex without a colour is under the fixed function; fog 1 is no fog.
constexpr ShaderVec4 kShaderDefaultPos = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr ShaderVec4 kShaderDefaultColour[kShaderColours] = {{1.0f, 1.0f, 1.0f, 1.0f},
                                                             {0.0f, 0.0f, 0.0f, 0.0f}};
constexpr ShaderVec4 kShaderDefaultTexCoord = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kShaderDefaultFog = 1.0f;

struct ShaderProgram {
    ShaderVersion                  version = ShaderVersion::Vs20;
    std::vector<ShaderInput>       inputs;
    std::vector<ShaderVec4>        immediates;
    std::vector<ShaderInstruction> code;
    // Immediates compare by their bits, so a NaN literal survives a round trip as equal.
    bool operator==(const ShaderProgram& other) const;
};

// The version word of the token stream (0xFFFE0101, 0xFFFE0200, 0xFFFE0201).
uint32_t ShaderVersionToken(ShaderVersion version);

// Checks what the interpreter and the translation rely on: register indices inside their files
// (a matrix source's last row included, relative reads aside, which read zero out of range at
// run time), sources and destinations of the allowed kinds, relative reads on constants only,
// a0 written only by mov and mova and mova writing only a0, non-empty write masks, immediates
// that exist, every vN read declared, no register or usage declared twice, source slots past the
// operation's count left default (so equal programs have equal streams), and the size limits.
// Version rules of the assembly language (mova, a0.y-w and r12 and up only from vs_2_0) are the
// front ends' to enforce: the form runs them in any version.
// On failure `error` (if given) says what and where ("instruction 3: ...").
bool ValidateShader(const ShaderProgram& program, std::string* error);

// The token stream of a valid program; false (and `out` untouched) for an invalid one.
bool WriteShaderTokens(const ShaderProgram& program, std::vector<uint32_t>* out,
                       std::string* error);

// Reads a token stream. `availableWords` is the caller's buffer size in words, or
// kShaderUnknownSize where the caller has only a pointer (CreateVertexShader): then words 0 and
// 1 are read and nothing past the length word 1 states. The stream must end with the end token at
// exactly that length and hold a valid program. On failure `out` is left untouched and `error`
// says why.
constexpr size_t kShaderUnknownSize = static_cast<size_t>(-1);
// Largest stream accepted: every record of a maximal program fits well inside it.
constexpr uint32_t kShaderMaxWords = 1u << 22;
bool ReadShaderTokens(const uint32_t* words, size_t availableWords, ShaderProgram* out,
                      std::string* error);

}  // namespace plat
