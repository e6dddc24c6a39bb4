/*
 * Checks the GLSL that TranslateShaderToGlsl makes from small vertex programs. Texts builds each
 * case as a program plus substrings that must and must not appear. The first test translates every
 * case and also requires the shared device interface declarations and an exact closing epilogue.
 * The second test gives a program that reads an undeclared input and expects refusal, with the
 * output string left as it was.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "shader/ShaderGlsl.h"
#include "tests/platform/shader/ShaderBuild.h"

namespace {

using namespace shadertest;

// Every translation must end with exactly this text. It copies oPos to gl_Position, shifts x and y
// by w times uInvViewport, negates y, and turns z into 2z - w, so a depth of 0..w becomes -w..w.
const char kEpilogue[] =
    "    vec4 p = oPos;\n"
    "    gl_Position = vec4(p.x + p.w*uInvViewport.x, -p.y + p.w*uInvViewport.y, 2.0*p.z - p.w, "
    "p.w);\n"
    "}\n";

// What the device layer binds by name, in every program.
const char* const kInterface[] = {
    "#version 330 core\n",
    "\nuniform vec4 c[256];\n",
    "\nuniform vec2 uInvViewport;\n",
    "\nout vec4 outD0, outD1;\n",
    "\nout vec4 outT0, outT1, outT2, outT3, outT4, outT5, outT6, outT7;\n",
    "\nout float outFog;\n",
};

// One translation case: why labels the trace, present lists substrings that must occur in the
// output, and absent lists ones that must not.
struct Text {
    const char* why;
    plat::ShaderProgram program;
    std::vector<const char*> present;
    std::vector<const char*> absent;
};

// Fills a program from its parts; immediates default to none, and every vector is moved in.
plat::ShaderProgram Program(plat::ShaderVersion version, std::vector<plat::ShaderInput> inputs,
                            std::vector<plat::ShaderInstruction> code,
                            std::vector<plat::ShaderVec4> immediates = {}) {
    plat::ShaderProgram p;
    p.version = version;
    p.inputs = std::move(inputs);
    p.code = std::move(code);
    p.immediates = std::move(immediates);
    return p;
}

// Input declarations; the last field is the register, so kNormalV3 puts a normal in v3 and its
// text must use location 3.
const plat::ShaderInput kPosition = {plat::ShaderUsage::Position, 0, 0};
const plat::ShaderInput kNormalV3 = {plat::ShaderUsage::Normal, 0, 3};

std::vector<Text> Texts() {
    // A NaN immediate has no decimal spelling, so the last case expects it written from its bits
    // through uintBitsToFloat.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only temporaries that are written get a declaration (r1 and r3 but not r0 or r4). A write
    // mask picks the assigned components: 0x2 gives r2.y and 0x9 gives a0.xw. Expp from vs_1_1
    // goes through d3dExpp11 while vs_2_0 uses exp2, and m4x3 loads just three rows, m0 to m2.
    return {
        {"inputs at their register's location, only those declared",
         Program(plat::ShaderVersion::Vs11, {kPosition, kNormalV3},
                 {Ins(ShaderOp::Dp3, Dst(ShaderReg::OutTexCoord, 0), {V(0), V(3)})}),
         {"layout(location = 0) in vec4 inV0;\n", "layout(location = 3) in vec4 inV3;\n",
          "oT0.xyzw = t.xyzw;", "outT0 = oT0;"},
         {"inV1", "inV2"}},
        {"scalar rules and versions",
         Program(plat::ShaderVersion::Vs11, {kPosition},
                 {Ins(ShaderOp::Rcp, Dst(ShaderReg::Temp, 1), {V(0, Rep(3))}),
                  Ins(ShaderOp::Rsq, Dst(ShaderReg::Temp, 2, 0x2), {R(1)}),
                  Ins(ShaderOp::Expp, Dst(ShaderReg::Temp, 3), {R(2, Rep(1))})}),
         {"vec4 s0 = inV0.wwww;", "d3dRcp(s0.x)", "d3dRsq(s0.x)", "r2.y = t.y;", "d3dExpp11(s0.x)",
          "vec4 r1 = vec4(0.0);", "vec4 r3 = vec4(0.0);"},
         {"vec4 r0 ", "vec4 r4 "}},
        {"expp from vs_2_0 is 2^x",
         Program(plat::ShaderVersion::Vs20, {kPosition},
                 {Ins(ShaderOp::Expp, Dst(ShaderReg::Temp, 0), {V(0)})}),
         {"vec4(exp2(s0.x))"},
         {"d3dExpp11(s0"}},
        {"a0 rounds, relative reads go through the bounded read",
         Program(plat::ShaderVersion::Vs20, {kPosition},
                 {Ins(ShaderOp::Mova, Dst(ShaderReg::Address, 0, 0x9), {V(0)}),
                  Ins(ShaderOp::M4x3, Dst(ShaderReg::OutPos, 0, 0x7), {V(0), Rel(250, 3)}),
                  Ins(ShaderOp::Add, Dst(ShaderReg::OutTexCoord, 7), {Neg(Rel(7, 0, Rep(2))), C(255)})}),
         {"a0.xw = d3dRoundA0(t).xw;", "vec4 m0 = d3dC(a0.w + 250);", "vec4 m2 = d3dC(a0.w + 252);",
          "vec4 s0 = (-d3dC(a0.x + 7).zzzz);", "vec4 s1 = c[255];",
          "vec4 d3dC(int i) { return (i >= 0 && i < 256) ? c[clamp(i, 0, 255)] : vec4(0.0); }"},
         {"vec4 m3"}},
        {"colours saturate, fog keeps x",
         Program(plat::ShaderVersion::Vs20, {kPosition},
                 {Ins(ShaderOp::Mov, Dst(ShaderReg::OutColour, 1, 0x3), {V(0)}),
                  Ins(ShaderOp::Mov, Dst(ShaderReg::OutFog, 0, 0x1), {V(0, Rep(2))})}),
         {"oD1.xy = clamp(t, 0.0, 1.0).xy;", "oFog = t.x;", "outD1 = oD1;", "outFog = oFog;",
          "vec4 oD0 = vec4(1.0, 1.0, 1.0, 1.0);"},
         {}},
        {"literals spelt exactly",
         Program(plat::ShaderVersion::Vs2x, {kPosition},
                 {Ins(ShaderOp::Mul, Dst(ShaderReg::OutPos, 0), {V(0), K(1)})},
                 {{0.1f, -2.0f, 1e-30f, 3.0e38f}, {nan, -0.0f, 16777216.0f, 0.5f}}),
         {"vec4 k0 = vec4(0.1, -2.0, 1e-30, 3e+38);",
          "vec4 k1 = vec4(uintBitsToFloat(0x7fc00000u), -0.0, 16777216.0, 0.5);"},
         {}},
    };
}

TEST(ShaderGlsl, TextCarriesTheDeviceInterface) {
    for (const Text& c : Texts()) {
        SCOPED_TRACE(c.why);
        std::string glsl, error;
        ASSERT_TRUE(plat::TranslateShaderToGlsl(c.program, &glsl, &error)) << error;
        for (const char* part : kInterface) EXPECT_NE(glsl.find(part), std::string::npos) << part;
        // Guards the suffix check: with output shorter than the epilogue, the subtraction would
        // wrap and substr would throw.
        ASSERT_GE(glsl.size(), sizeof kEpilogue - 1);
        EXPECT_EQ(glsl.substr(glsl.size() - (sizeof kEpilogue - 1)), kEpilogue);
        for (const char* part : c.present) EXPECT_NE(glsl.find(part), std::string::npos) << part;
        for (const char* part : c.absent) EXPECT_EQ(glsl.find(part), std::string::npos) << part;
        // HasFailure covers the whole test, so after the first failing case every later case also
        // prints its full text.
        if (HasFailure()) ADD_FAILURE() << glsl;
    }
}

// v0 is read but nothing is declared, so translation must fail, report it as not declared and
// leave the output string untouched.
TEST(ShaderGlsl, InvalidProgramIsRefused) {
    plat::ShaderProgram p = Program(plat::ShaderVersion::Vs20, {},
                                    {Ins(ShaderOp::Mov, Dst(ShaderReg::OutPos, 0), {V(0)})});
    std::string glsl = "untouched", error;
    EXPECT_FALSE(plat::TranslateShaderToGlsl(p, &glsl, &error));
    EXPECT_EQ(glsl, "untouched");
    EXPECT_NE(error.find("not declared"), std::string::npos) << error;
}

}  // namespace
