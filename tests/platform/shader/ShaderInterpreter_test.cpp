/*
 * Runs small programs through RunShader and compares the outputs with hand-worked values. Each
 * test builds a Vertex, whose fixed inputs and constants make every read traceable, and calls Run,
 * which declares v0 and v1, validates the program and executes it once. The tables cover scalar
 * and vector operations, then swizzles and masks, a0 rounding, relative reads, matrix rows, colour
 * saturation and the defaults of unwritten outputs.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "shader/ShaderInterpreter.h"
#include "tests/platform/shader/ShaderBuild.h"

namespace {

using namespace shadertest;
using plat::ShaderVec4;
using plat::ShaderVersion;

// A vertex to run: v0 = (2, 3, 5, 1), v1 = (0, 1, 0, 0); constants ck = (k, k + 0.25, k + 0.5,
// k + 0.75) unless a test sets them.
struct Vertex {
    // Every input but v0 and v1 stays zero.
    ShaderVec4 inputs[plat::kShaderInputs] = {};
    ShaderVec4 constants[plat::kShaderConsts];
    Vertex() {
        inputs[0] = {2.0f, 3.0f, 5.0f, 1.0f};
        inputs[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        // Each constant's x equals its index, so a read's x tells which register it reached: an x
        // of 7 means c7. An out-of-range read shows up as all zeros, which no ck gives.
        for (int k = 0; k < plat::kShaderConsts; ++k) {
            const float f = static_cast<float>(k);
            constants[k] = {f, f + 0.25f, f + 0.5f, f + 0.75f};
        }
    }
    // Takes the program by value and replaces its inputs with v0 as position and v1 as normal, so
    // every test program may read both; a validation failure is reported but the program still
    // runs.
    plat::ShaderOutputs Run(plat::ShaderProgram p) const {
        p.inputs = {{plat::ShaderUsage::Position, 0, 0}, {plat::ShaderUsage::Normal, 0, 1}};
        std::string error;
        EXPECT_TRUE(plat::ValidateShader(p, &error)) << error;
        plat::ShaderOutputs out;
        plat::RunShader(p, inputs, constants, &out);
        return out;
    }
};

// Inputs are left empty here because Run sets them.
plat::ShaderProgram Program(ShaderVersion version, std::vector<plat::ShaderInstruction> code,
                            std::vector<ShaderVec4> immediates = {}) {
    plat::ShaderProgram p;
    p.version = version;
    p.code = std::move(code);
    p.immediates = std::move(immediates);
    return p;
}

// A full write of oT0, the register most tests read back.
const plat::ShaderDest kOT0 = Dst(ShaderReg::OutTexCoord, 0);

// EXPECT_FLOAT_EQ allows a difference of up to four units in the last place, and the message names
// the failing component.
void ExpectVec(const ShaderVec4& got, const ShaderVec4& want) {
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(got[c], want[c]) << "component " << c;
    }
}

// The scalar operations read one component: the swizzle's first, which is x where the source
// names none.
struct Scalar {
    const char* why;
    ShaderVersion version;
    ShaderOp op;
    // Placed in c9 and read through swizzle; the operation's single component comes from there.
    ShaderVec4 value;
    uint8_t swizzle;
    // All four components of oT0, including those that vs_1_1 expp and logp fill differently.
    ShaderVec4 want;
};

// 2^2.5, the full-precision result that expp gives in every component from vs_2_0 onward.
const float k2p25 = std::exp2(2.5f);
const Scalar kScalars[] = {
    {"rsq 0", ShaderVersion::Vs20, ShaderOp::Rsq, {0, 0, 0, 0}, Rep(0), {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}},
    {"rsq 1", ShaderVersion::Vs20, ShaderOp::Rsq, {1, 0, 0, 0}, Rep(0), {1, 1, 1, 1}},
    {"rsq -4", ShaderVersion::Vs20, ShaderOp::Rsq, {-4, 0, 0, 0}, Rep(0), {0.5f, 0.5f, 0.5f, 0.5f}},
    {"rcp 0", ShaderVersion::Vs20, ShaderOp::Rcp, {0, 0, 0, 0}, Rep(0), {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}},
    {"rcp -0", ShaderVersion::Vs11, ShaderOp::Rcp, {-0.0f, 0, 0, 0}, Rep(0), {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}},
    {"rcp 1", ShaderVersion::Vs20, ShaderOp::Rcp, {1, 0, 0, 0}, Rep(0), {1, 1, 1, 1}},
    {"rcp -4", ShaderVersion::Vs20, ShaderOp::Rcp, {-4, 0, 0, 0}, Rep(0), {-0.25f, -0.25f, -0.25f, -0.25f}},
    {"no component reads x", ShaderVersion::Vs11, ShaderOp::Rcp, {2, 4, 8, 16}, plat::kSwizzleIdentity,
     {0.5f, 0.5f, 0.5f, 0.5f}},
    {"replicated w", ShaderVersion::Vs11, ShaderOp::Rcp, {2, 4, 8, 16}, Rep(3), {0.0625f, 0.0625f, 0.0625f, 0.0625f}},
    {"expp vs_1_1", ShaderVersion::Vs11, ShaderOp::Expp, {0, 2.5f, 0, 0}, Rep(1), {4, 0.5f, k2p25, 1}},
    {"expp vs_1_1 negative", ShaderVersion::Vs11, ShaderOp::Expp, {-1.5f, 0, 0, 0}, Rep(0),
     {0.25f, 0.5f, std::exp2(-1.5f), 1}},
    {"expp vs_2_0", ShaderVersion::Vs20, ShaderOp::Expp, {0, 2.5f, 0, 0}, Rep(1), {k2p25, k2p25, k2p25, k2p25}},
    {"expp vs_2_x", ShaderVersion::Vs2x, ShaderOp::Expp, {2.5f, 0, 0, 0}, Rep(0), {k2p25, k2p25, k2p25, k2p25}},
    {"exp", ShaderVersion::Vs11, ShaderOp::Exp, {3, 0, 0, 0}, Rep(0), {8, 8, 8, 8}},
    {"log of |x|", ShaderVersion::Vs20, ShaderOp::Log, {-8, 0, 0, 0}, Rep(0), {3, 3, 3, 3}},
    {"log 0", ShaderVersion::Vs20, ShaderOp::Log, {0, 0, 0, 0}, Rep(0), {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}},
    {"logp vs_1_1", ShaderVersion::Vs11, ShaderOp::Logp, {0, 0, 12, 0}, Rep(2), {3, 1.5f, std::log2(12.0f), 1}},
    {"logp vs_1_1 of 0", ShaderVersion::Vs11, ShaderOp::Logp, {0, 0, 0, 0}, Rep(0), {-FLT_MAX, 1, -FLT_MAX, 1}},
    {"logp vs_2_0", ShaderVersion::Vs20, ShaderOp::Logp, {12, 0, 0, 0}, Rep(0),
     {std::log2(12.0f), std::log2(12.0f), std::log2(12.0f), std::log2(12.0f)}},
};

TEST(ShaderInterpreter, ScalarOperations) {
    for (const Scalar& c : kScalars) {
        SCOPED_TRACE(c.why);
        Vertex v;
        v.constants[9] = c.value;
        // c9 is read with the case's swizzle and written to every component of oT0.
        const auto out = v.Run(Program(c.version, {Ins(c.op, kOT0, {C(9, c.swizzle)})}));
        ExpectVec(out.texCoord[0], c.want);
    }
}

struct Vector {
    const char* why;
    ShaderOp op;
    // Loaded into c20, c21 and c22; operations taking fewer sources have the extra ones cleared
    // below.
    ShaderVec4 a, b, c;
    ShaderVec4 want;
};

const ShaderVec4 kA = {1, -2, 3, 0.5f};
const ShaderVec4 kB = {4, 5, -6, 0.5f};
const ShaderVec4 kC = {0.5f, 0.25f, 2, -1.25f};
// Lrp is c + a(b - c), so x is 0.5 + 1 × 3.5 = 4; mad x is 1 × 4 + 0.5 = 4.5; dp4 is 4 - 10 - 18 +
// 0.25. Slt and sge give 0 and 1 for the equal w values. Frc of -1.25 is 0.75, x minus its floor.
// Nrm divides all four components by the xyz length, 5 here. Pow uses |x| of the x components,
// 2^3.
const Vector kVectors[] = {
    {"add", ShaderOp::Add, kA, kB, {}, {5, 3, -3, 1}},
    {"mul", ShaderOp::Mul, kA, kB, {}, {4, -10, -18, 0.25f}},
    {"mad", ShaderOp::Mad, kA, kB, kC, {4.5f, -9.75f, -16, -1}},
    {"dp3", ShaderOp::Dp3, kA, kB, {}, {-24, -24, -24, -24}},
    {"dp4", ShaderOp::Dp4, kA, kB, {}, {-23.75f, -23.75f, -23.75f, -23.75f}},
    {"min", ShaderOp::Min, kA, kB, {}, {1, -2, -6, 0.5f}},
    {"max", ShaderOp::Max, kA, kB, {}, {4, 5, 3, 0.5f}},
    {"slt, equal is 0", ShaderOp::Slt, kA, kB, {}, {1, 1, 0, 0}},
    {"sge, equal is 1", ShaderOp::Sge, kA, kB, {}, {0, 0, 1, 1}},
    {"frc", ShaderOp::Frc, kC, {}, {}, {0.5f, 0.25f, 0, 0.75f}},
    {"abs", ShaderOp::Abs, kA, {}, {}, {1, 2, 3, 0.5f}},
    {"lrp", ShaderOp::Lrp, kA, kB, kC, {4, -9.25f, -22, -0.375f}},
    {"nrm scales w too", ShaderOp::Nrm, {3, 0, -4, 2}, {}, {}, {0.6f, 0, -0.8f, 0.4f}},
    {"nrm of zero stays zero", ShaderOp::Nrm, {0, 0, 0, 0}, {}, {}, {0, 0, 0, 0}},
    {"pow of |x|", ShaderOp::Pow, {-2, 9, 9, 9}, {3, 9, 9, 9}, {}, {8, 8, 8, 8}},
};

TEST(ShaderInterpreter, VectorOperations) {
    for (const Vector& c : kVectors) {
        SCOPED_TRACE(c.why);
        Vertex v;
        v.constants[20] = c.a;
        v.constants[21] = c.b;
        v.constants[22] = c.c;
        plat::ShaderInstruction ins = Ins(c.op, kOT0, {C(20), C(21), C(22)});
        // Clears sources past the operation's count, since validation in Run refuses an
        // instruction with an unused source set.
        for (int s = plat::ShaderOpSources(c.op); s < 3; ++s) ins.src[s] = plat::ShaderSource{};
        ExpectVec(v.Run(Program(ShaderVersion::Vs20, {ins})).texCoord[0], c.want);
    }
}

TEST(ShaderInterpreter, SwizzleNegationAndMasks) {
    Vertex v;
    v.constants[0] = {1, 2, 3, 4};
    const auto out = v.Run(Program(ShaderVersion::Vs11, {
        Ins(ShaderOp::Mov, Dst(ShaderReg::Temp, 0), {Neg(C(0, plat::ShaderSwizzle(3, 2, 1, 0)))}),
        Ins(ShaderOp::Mov, kOT0, {R(0)}),
        // A partial write keeps the rest: here the output's default (0, 0, 0, 1).
        Ins(ShaderOp::Mov, Dst(ShaderReg::OutTexCoord, 1, 0x5), {C(0)}),
        // .xy as the assembler expands it (.xyyy), added to a negated negation.
        Ins(ShaderOp::Add, Dst(ShaderReg::OutTexCoord, 2), {C(0, plat::ShaderSwizzle(0, 1, 1, 1)),
                                                           Neg(R(0))}),
        // Sources read before the write: r0 = r0.yxzw * r0.
        Ins(ShaderOp::Mul, Dst(ShaderReg::Temp, 0), {R(0, plat::ShaderSwizzle(1, 0, 2, 3)), R(0)}),
        Ins(ShaderOp::Mov, Dst(ShaderReg::OutTexCoord, 3), {R(0)}),
    }));
    // r0 = -c0.wzyx.
    ExpectVec(out.texCoord[0], {-4, -3, -2, -1});
    // Mask 0x5 writes x and z only.
    ExpectVec(out.texCoord[1], {1, 0, 3, 1});
    // c0.xyyy = (1, 2, 2, 2) minus r0 gives (5, 5, 4, 3).
    ExpectVec(out.texCoord[2], {5, 5, 4, 3});
    // (-3, -4, -2, -1) × (-4, -3, -2, -1): both reads see r0 from before the write.
    ExpectVec(out.texCoord[3], {12, 12, 4, 1});
}

// A float into a0: vs_1_1 writes it with mov, which takes the floor; later versions with mova,
// which rounds to the nearest. The read c[a0.x + 5] shows which constant it picked.
struct Address {
    ShaderVersion version;
    ShaderOp op;
    float value;
    float wantConstant;  // x of the constant read
};

// Mov floors, so 2.6 gives c7 and -0.4 gives c4. Mova rounds to the nearest with halves away from
// zero, so 2.5 gives c8 and -2.5 gives c2.
const Address kAddresses[] = {
    {ShaderVersion::Vs11, ShaderOp::Mov, 2.4f, 7},   {ShaderVersion::Vs11, ShaderOp::Mov, 2.6f, 7},
    {ShaderVersion::Vs11, ShaderOp::Mov, -2.4f, 2},  {ShaderVersion::Vs11, ShaderOp::Mov, -1.6f, 3},
    {ShaderVersion::Vs11, ShaderOp::Mov, 1.6f, 6},   {ShaderVersion::Vs11, ShaderOp::Mov, -0.4f, 4},
    {ShaderVersion::Vs20, ShaderOp::Mova, 2.4f, 7},  {ShaderVersion::Vs20, ShaderOp::Mova, 2.6f, 8},
    {ShaderVersion::Vs2x, ShaderOp::Mova, -2.6f, 2}, {ShaderVersion::Vs20, ShaderOp::Mova, 2.5f, 8},
    {ShaderVersion::Vs20, ShaderOp::Mova, -2.5f, 2}, {ShaderVersion::Vs20, ShaderOp::Mova, -1.6f, 3},
};

TEST(ShaderInterpreter, AddressFloorsByMovAndRoundsByMova) {
    for (const Address& c : kAddresses) {
        SCOPED_TRACE(testing::Message() << plat::ShaderOpName(c.op) << " " << c.value);
        Vertex v;
        // The value comes from immediate k0 into a0.x; the second instruction reads c[a0.x + 5]
        // into oT0.
        const auto out = v.Run(Program(c.version, {
            Ins(c.op, Dst(ShaderReg::Address, 0, 0x1), {K(0)}),
            Ins(ShaderOp::Mov, kOT0, {Rel(5, 0)}),
        }, {{c.value, 0, 0, 0}}));
        EXPECT_EQ(out.texCoord[0][0], c.wantConstant);
    }
    // Out-of-range values clamp to ±65536 and NaN becomes 0, for both the rounding and the
    // flooring conversion.
    EXPECT_EQ(plat::ShaderRoundA0(1e30f), 65536);
    EXPECT_EQ(plat::ShaderRoundA0(-INFINITY), -65536);
    EXPECT_EQ(plat::ShaderRoundA0(NAN), 0);
    EXPECT_EQ(plat::ShaderFloorA0(1e30f), 65536);
    EXPECT_EQ(plat::ShaderFloorA0(-INFINITY), -65536);
    EXPECT_EQ(plat::ShaderFloorA0(NAN), 0);
}

// Relative reads by each a0 component; outside c0-c255 they read zero, never a wrapped or
// neighbouring register.
struct Relative {
    const char* why;
    ShaderVec4 a0;
    uint8_t component;
    uint16_t offset;
    ShaderVec4 want;
};

// The index is the a0 component plus the offset. 10 + 250 = 260 and -1 + 0 fall outside c0-c255
// and read zeros, 5 + 250 is exactly c255, and 1e30 lies far beyond even at the 65536 clamp.
const Relative kRelatives[] = {
    {"c[a0.x + 250], a0.x 10", {10, 0, 0, 0}, 0, 250, {0, 0, 0, 0}},
    {"c[a0.x + 250], a0.x 5", {5, 0, 0, 0}, 0, 250, {255, 255.25f, 255.5f, 255.75f}},
    {"below c0", {-1, 0, 0, 0}, 0, 0, {0, 0, 0, 0}},
    {"a0.y", {0, 3, 0, 0}, 1, 8, {11, 11.25f, 11.5f, 11.75f}},
    {"a0.z", {0, 0, 30, 0}, 2, 7, {37, 37.25f, 37.5f, 37.75f}},
    {"a0.w", {0, 0, 0, 240}, 3, 7, {247, 247.25f, 247.5f, 247.75f}},
    {"a0.w far beyond", {0, 0, 0, 1e30f}, 3, 7, {0, 0, 0, 0}},
};

TEST(ShaderInterpreter, RelativeReads) {
    for (const Relative& c : kRelatives) {
        SCOPED_TRACE(c.why);
        Vertex v;
        // Mova copies the case's a0 from k0 with a full mask, then the relative read of the chosen
        // component fills oT0.
        const auto out = v.Run(Program(ShaderVersion::Vs20, {
            Ins(ShaderOp::Mova, Dst(ShaderReg::Address, 0), {K(0)}),
            Ins(ShaderOp::Mov, kOT0, {Rel(c.offset, c.component)}),
        }, {c.a0}));
        ExpectVec(out.texCoord[0], c.want);
    }
}

TEST(ShaderInterpreter, MatricesReadConsecutiveRegisters) {
    Vertex v;
    // c10-c13: a transform whose rows pick and scale components of v0 = (2, 3, 5, 1).
    v.constants[10] = {1, 0, 0, 10};
    v.constants[11] = {0, 2, 0, 20};
    v.constants[12] = {0, 0, 3, 30};
    v.constants[13] = {0, 0, 0, 1};
    const auto out = v.Run(Program(ShaderVersion::Vs11, {
        Ins(ShaderOp::M4x4, Dst(ShaderReg::OutPos, 0), {V(0), C(10)}),
        Ins(ShaderOp::M4x3, Dst(ShaderReg::OutTexCoord, 0, 0x7), {V(0), C(10)}),
        // r8, r9, r10 as the rows of m3x3.
        Ins(ShaderOp::Mov, Dst(ShaderReg::Temp, 8), {C(12)}),
        Ins(ShaderOp::Mov, Dst(ShaderReg::Temp, 9), {C(11)}),
        Ins(ShaderOp::Mov, Dst(ShaderReg::Temp, 10), {C(10)}),
        Ins(ShaderOp::M3x3, Dst(ShaderReg::OutTexCoord, 1), {V(0), R(8)}),
        Ins(ShaderOp::M3x2, Dst(ShaderReg::OutTexCoord, 2), {V(0), R(8)}),
        Ins(ShaderOp::M3x4, Dst(ShaderReg::OutTexCoord, 3), {V(0, Rep(1)), C(10)}),
        // Rows through a0: c[a0.x + 9] with a0.x = 1 is c10.
        Ins(ShaderOp::Mova, Dst(ShaderReg::Address, 0, 0x1), {V(1, Rep(1))}),
        Ins(ShaderOp::M4x4, Dst(ShaderReg::OutTexCoord, 4), {V(0), Rel(9, 0)}),
        // The last row of c[a0.x + 253] is c256: it reads zero.
        Ins(ShaderOp::M4x4, Dst(ShaderReg::OutTexCoord, 5), {V(1), Rel(252, 0)}),
    }));
    // Each row dotted with (2, 3, 5, 1): 2 + 10 = 12, 6 + 20 = 26, 15 + 30 = 45, and 1.
    ExpectVec(out.pos, {12, 26, 45, 1});
    ExpectVec(out.texCoord[0], {12, 26, 45, 1});  // w keeps its default
    // Rows r8, r9 and r10 hold c12, c11 and c10: 3 × 5 = 15, 2 × 3 = 6, 1 × 2 = 2.
    ExpectVec(out.texCoord[1], {15, 6, 2, 1});    // m3x3 writes xyz only
    ExpectVec(out.texCoord[2], {15, 6, 0, 1});    // m3x2 writes xy only
    // v0.yyyy = 3 dotted with the xyz of c10 to c13 gives 3, 6, 9 and 0.
    ExpectVec(out.texCoord[3], {3, 6, 9, 0});
    ExpectVec(out.texCoord[4], {12, 26, 45, 1});
    // v1 = (0, 1, 0, 0) picks y of c253, c254 and c255; the fourth row lies past c255 and gives 0.
    ExpectVec(out.texCoord[5], {253.25f, 254.25f, 255.25f, 0});
}

TEST(ShaderInterpreter, ColoursSaturateAndOutputsDefault) {
    Vertex v;
    v.constants[0] = {1.5f, -0.5f, 0.25f, 1.0f};
    const auto out = v.Run(Program(ShaderVersion::Vs11, {
        Ins(ShaderOp::Mov, Dst(ShaderReg::OutColour, 0), {C(0)}),
        Ins(ShaderOp::Mov, Dst(ShaderReg::OutColour, 1, 0x3), {Neg(C(0))}),
        Ins(ShaderOp::Mov, kOT0, {C(0)}),
        Ins(ShaderOp::Mov, Dst(ShaderReg::OutFog, 0, 0x1), {C(0, Rep(2))}),
    }));
    // oD0 clamps each component to 0..1. oD1 writes only x and y of -c0, clamped to 0 and 0.5, and
    // keeps its defaults of 0 in z and w.
    ExpectVec(out.colour[0], {1, 0, 0.25f, 1});
    ExpectVec(out.colour[1], {0, 0.5f, 0, 0});
    ExpectVec(out.texCoord[0], {1.5f, -0.5f, 0.25f, 1});  // texture coordinates are not saturated
    // Fog takes x of c0.zzzz, 0.25.
    EXPECT_EQ(out.fog, 0.25f);

    // A program with no instructions leaves every output at its default.
    const auto empty = v.Run(Program(ShaderVersion::Vs20, {}));
    ExpectVec(empty.pos, plat::kShaderDefaultPos);
    ExpectVec(empty.colour[0], plat::kShaderDefaultColour[0]);
    ExpectVec(empty.colour[1], plat::kShaderDefaultColour[1]);
    ExpectVec(empty.texCoord[7], plat::kShaderDefaultTexCoord);
    EXPECT_EQ(empty.fog, plat::kShaderDefaultFog);
}

}  // namespace
