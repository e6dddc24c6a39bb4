#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "d3dx/Assembler.h"
#include "shader/ShaderIr.h"
#include "tests/platform/d3dx/ShaderRun.h"
#include "tests/support/ShaderTexts.h"

namespace {

using d3dxtest::ShaderVec4;
using plat::ShaderReg;
using plat::ShaderSwizzle;

// A program of one version line, the inputs v0-v3 declared, and `line`.
std::string Program(const char* version, const std::string& line) {
    return std::string(version) +
           "\ndcl_position0 v0\ndcl_blendweight0 v1\ndcl_blendindices0 v2\ndcl_normal0 v3\n" + line + "\n";
}

// The outcome of one D3DXAssembleShader call. `shader` is left unreleased for the caller whenever
// it is non-null. `error` holds a copy of the error buffer's text, or stays empty when no buffer
// was returned.
struct Assembled {
    HRESULT                  result;
    ID3DXBuffer*             shader;
    std::string              error;
};

Assembled Assemble(const std::string& text) {
    Assembled a{};
    ID3DXBuffer* errors = reinterpret_cast<ID3DXBuffer*>(0x1);  // sentinels: both must be written
    a.shader = reinterpret_cast<ID3DXBuffer*>(0x1);
    // The length comes from size(), not from a terminating NUL, so the assembler is handed exactly
    // the text's bytes.
    a.result = D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), nullptr, nullptr,
                                  D3DXSHADER_SKIPOPTIMIZATION, &a.shader, &errors);
    // The error buffer is read only when it is neither null nor still the 0x1 sentinel, so a call
    // that never writes it is not dereferenced. The text is copied out before Release frees the
    // buffer.
    if (errors != nullptr && errors != reinterpret_cast<ID3DXBuffer*>(0x1)) {
        a.error = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    return a;
}

// Assembles directly into a plat::ShaderProgram, with no COM buffers involved. A failure is only a
// non-fatal expectation carrying the error text, and the program is returned as it then stands, so
// callers assert code is non-empty before indexing it.
plat::ShaderProgram Parse(const std::string& text) {
    plat::ShaderProgram program;
    std::string error;
    EXPECT_TRUE(plat::AssembleShaderText(text.data(), text.size(), &program, &error)) << error;
    return program;
}

// One operand case. `slot` picks which source of the last instruction to check, and `want` is
// compared whole with ==, so kind, index, swizzle, negation and relative fields must all match.
struct SourceCase {
    const char*       why;
    const char*       version;
    const char*       line;  // the last instruction's source 0 (or 1 for a matrix) is checked
    int               slot;
    plat::ShaderSource want;
};

// Builds an expected operand. A negative `relative` means no relative addressing. Otherwise it is
// the a0 component used, where 0 is x, 1 is y, 2 is z and 3 is w, and it sets both `relative` and
// `relativeComponent`.
plat::ShaderSource Src(ShaderReg kind, int index, uint8_t swizzle = plat::kSwizzleIdentity, bool negate = false,
                       int relative = -1) {
    plat::ShaderSource s;
    s.kind = kind;
    s.index = static_cast<uint16_t>(index);
    s.swizzle = swizzle;
    s.negate = negate;
    s.relative = relative >= 0;
    // relativeComponent is forced to 0 when the source is not relative, so the field has one fixed
    // value in every non-relative expectation.
    s.relativeComponent = static_cast<uint8_t>(relative >= 0 ? relative : 0);
    return s;
}

// Swizzles of fewer than four letters repeat their last letter, so ".xy" gives (0, 1, 1, 1) and
// ".w" gives (3, 3, 3, 3), and rgba letters map to xyzw. Numbers inside brackets are summed, so
// c[1 + 5] is c6 and c[a0.x + 2 + 5] is offset 7 relative to a0.x. In the matrix cases the rows
// are the second operand, so slot 1 is checked.
TEST(Assembler, ParsesSourceOperands) {
    const SourceCase kCases[] = {
        {"three letters repeat the last", "vs_2_0", "mov r0, r6.xxx", 0, Src(ShaderReg::Temp, 6, ShaderSwizzle(0, 0, 0, 0))},
        {"two letters repeat the last", "vs_2_0", "mov r0, r1.xy", 0, Src(ShaderReg::Temp, 1, ShaderSwizzle(0, 1, 1, 1))},
        {"one letter replicates", "vs_2_0", "mov r0, v1.w", 0, Src(ShaderReg::Input, 1, ShaderSwizzle(3, 3, 3, 3))},
        {"four letters in any order", "vs_2_0", "mov r0, r2.zxyw", 0, Src(ShaderReg::Temp, 2, ShaderSwizzle(2, 0, 1, 3))},
        {"colour letters", "vs_2_0", "mov r0, r2.bgra", 0, Src(ShaderReg::Temp, 2, ShaderSwizzle(2, 1, 0, 3))},
        {"negated constant", "vs_2_0", "mov r0, -c[5].xyz", 0, Src(ShaderReg::Const, 5, ShaderSwizzle(0, 1, 2, 2), true)},
        {"plain constant", "vs_2_0", "mov r0, c17", 0, Src(ShaderReg::Const, 17)},
        {"constant sum", "vs_2_0", "mov r0, c[1 + 5]", 0, Src(ShaderReg::Const, 6)},
        {"relative on a0.y", "vs_2_0", "mov r0, c[a0.y + 8]", 0, Src(ShaderReg::Const, 8, plat::kSwizzleIdentity, false, 1)},
        {"relative on a0.w, swizzled", "vs_2_0", "mov r0, c[a0.w + 7].zw", 0,
         Src(ShaderReg::Const, 7, ShaderSwizzle(2, 3, 3, 3), false, 3)},
        {"relative alone", "vs_1_1", "mov r0, c[a0.x]", 0, Src(ShaderReg::Const, 0, plat::kSwizzleIdentity, false, 0)},
        {"relative with a sum", "vs_1_1", "mov r0, c[a0.x + 2 + 5]", 0, Src(ShaderReg::Const, 7, plat::kSwizzleIdentity, false, 0)},
        {"temporaries as matrix rows", "vs_2_0", "m4x3 r3.xyz, v0, r8", 1, Src(ShaderReg::Temp, 8)},
        {"relative matrix rows", "vs_2_0", "m3x3 r5.xyz, v3, c[a0.z + 10]", 1,
         Src(ShaderReg::Const, 10, plat::kSwizzleIdentity, false, 2)},
        {"upper-case letters", "vs_2_0", "MOV R0, C[A0.X + 3].XY", 0, Src(ShaderReg::Const, 3, ShaderSwizzle(0, 1, 1, 1), false, 0)},
    };
    // SCOPED_TRACE tags any failure below with the case's `why`, since all cases share one loop.
    for (const SourceCase& c : kCases) {
        SCOPED_TRACE(c.why);
        const plat::ShaderProgram program = Parse(Program(c.version, c.line));
        ASSERT_FALSE(program.code.empty());
        // The instruction under test is always the last line of the text, so back() is it,
        // whatever the declarations add to `code`.
        EXPECT_EQ(program.code.back().src[c.slot], c.want);
    }
}

// Write masks are bit sets with x as bit 0. ".xz" is 1 + 4 = 0x5, ".ga" is 2 + 8 = 0xA, and no
// mask gives 0xF. The exception is m4x3, whose unmasked destination becomes 0x7 because it writes
// only xyz.
TEST(Assembler, ParsesDestinations) {
    struct Case { const char* why; const char* line; ShaderReg kind; int index; uint8_t mask; };
    const Case kCases[] = {
        {"no mask writes all", "mov r1, v0", ShaderReg::Temp, 1, 0xF},
        {"two components", "mov r1.xz, v0", ShaderReg::Temp, 1, 0x5},
        {"colour letters", "mov r1.ga, v0", ShaderReg::Temp, 1, 0xA},
        {"position", "m4x4 oPos.xyzw, v0, c0", ShaderReg::OutPos, 0, 0xF},
        {"m4x3 writes three", "m4x3 r3, v0, c7", ShaderReg::Temp, 3, 0x7},
        {"colour output", "mov oD1, v0", ShaderReg::OutColour, 1, 0xF},
        {"texture output", "mov oT7.xy, v0", ShaderReg::OutTexCoord, 7, 0x3},
        {"fog", "dp4 oFog, v0, c3", ShaderReg::OutFog, 0, 0xF},
        {"address", "mova a0.xyzw, v2", ShaderReg::Address, 0, 0xF},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        const plat::ShaderProgram program = Parse(Program("vs_2_0", c.line));
        ASSERT_FALSE(program.code.empty());
        const plat::ShaderDest& d = program.code.back().dst;
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.index, c.index);
        EXPECT_EQ(d.mask, c.mask);
    }
}

// Each expected message is matched as an exact string. The matrix cases check every row a matrix
// operation reads. m4x4 from c[253] needs c253-c256, and c256 does not exist. m4x3 from r10 needs
// r10-r12, and r12 is refused in vs_2_0. The long line is 13 characters of "mov r0, v0 //" plus
// 1012 x's, which makes 1025.
TEST(Assembler, RefusesWhatTheVersionOrTheFormCannotRun) {
    struct Case { const char* why; const char* version; std::string line; const char* error; };
    const Case kCases[] = {
        {"mova in vs_1_1", "vs_1_1", "mova a0.x, v2", "line 6: \"mova\" is not available in vs_1_1"},
        {"a0.y read in vs_1_1", "vs_1_1", "mov r0, c[a0.y + 8]", "line 6: \"c[a0.y + 8]\": only a0.x in vs_1_1"},
        {"a0.w written in vs_1_1", "vs_1_1", "mov a0.w, v2.x", "line 6: \"a0.w\": only a0.x in vs_1_1"},
        {"r12 in vs_1_1", "vs_1_1", "mov r12, v0", "line 6: \"r12\": no such register in vs_1_1"},
        {"r12 in vs_2_0", "vs_2_0", "add r0, r12, v0", "line 6: \"r12\": no such register in vs_2_0"},
        {"mov into a0 from vs_2_0", "vs_2_0", "mov a0.x, v2", "line 6: \"a0.x\": a0 is written only by mova"},
        {"mova into a temporary", "vs_2_0", "mova r0.x, v2", "line 6: \"r0.x\": mova writes only a0"},
        {"unknown opcode", "vs_2_0", "frobnicate r0, v0", "line 6: \"frobnicate\": unknown instruction"},
        {"operation outside the form", "vs_2_0", "sincos r0.xy, v0.x", "line 6: \"sincos\": unknown instruction"},
        {"too few operands", "vs_2_0", "add r0, v0", "line 6: \"add\" takes 3 operands, found 2"},
        {"too many operands", "vs_2_0", "rcp r0, v0.x, v1", "line 6: \"rcp\" takes 2 operands, found 3"},
        {"output as a source", "vs_2_0", "mov r0, oPos", "line 6: \"oPos\": an output cannot be read"},
        {"texture output as a source", "vs_2_0", "add r0, v0, oT1", "line 6: \"oT1\": an output cannot be read"},
        {"input written", "vs_2_0", "mov v1, r0", "line 6: \"v1\": cannot be written"},
        {"constant written", "vs_2_0", "mov c4, r0", "line 6: \"c4\": cannot be written"},
        {"undeclared input", "vs_2_0", "mov r0, v9", "line 6: \"v9\": read but not declared"},
        {"loop", "vs_2_0", "loop aL, i0", "line 6: \"loop\": flow control is not supported"},
        {"if", "vs_2_x", "if b0", "line 6: \"if\": flow control is not supported"},
        {"rep", "vs_2_0", "rep i0", "line 6: \"rep\": flow control is not supported"},
        {"call", "vs_2_0", "call l0", "line 6: \"call\": flow control is not supported"},
        {"constant past c255", "vs_2_0", "mov r0, c256", "line 6: \"c256\": no such register"},
        {"matrix rows past c255", "vs_2_0", "m4x4 r0, v0, c[253]", "line 6: \"c[253]\": no such register"},
        {"matrix rows past r11", "vs_2_0", "m4x3 r0.xyz, v0, r10", "line 6: \"r10\": no such register in vs_2_0"},
        {"relative offset past c255", "vs_2_0", "mov r0, c[a0.x + 256]", "line 6: \"c[a0.x + 256]\": offset outside c0-c255"},
        {"a0 subtracted", "vs_2_0", "mov r0, c[10 - a0.x]", "line 6: \"c[10 - a0.x]\": a0 may be added once"},
        {"temporary in brackets", "vs_2_0", "mov r0, c[r1.x]", "line 6: \"c[r1.x]\": only a0 may address constants"},
        {"a0 read directly", "vs_2_0", "mov r0, a0", "line 6: \"a0\": a0 is read only as a relative address"},
        {"mask out of order", "vs_2_0", "mov r0.yx, v0", "line 6: \"r0.yx\": bad write mask"},
        {"bad swizzle letter", "vs_2_0", "mov r0, v0.xq", "line 6: \"v0.xq\": bad swizzle"},
        {"m4x3 with a wrong mask", "vs_2_0", "m4x3 r3.xy, v0, c7", "line 6: \"r3.xy\": m4x3 writes xyz"},
        {"negated destination", "vs_2_0", "mov -r0, v0", "line 6: \"-r0\": a destination is not negated"},
        {"unknown register", "vs_2_0", "mov r0, q4", "line 6: \"q4\": unknown register"},
        {"second version", "vs_2_0", "vs_1_1", "line 6: \"vs_1_1\": a second version line"},
        {"line of 1025 characters", "vs_2_0", "mov r0, v0 //" + std::string(1012, 'x'),
         "line 6: longer than 1024 characters"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // A refusal must give a negative HRESULT, overwrite the 0x1 sentinel in `shader` with
        // null, and fill the error buffer.
        const Assembled a = Assemble(Program(c.version, c.line));
        EXPECT_LT(a.result, 0);
        EXPECT_EQ(a.shader, nullptr);
        EXPECT_EQ(a.error, c.error);
    }
}

// A text assembles only under a vs_1_1, vs_2_0 or vs_2_x version line. A pixel version, no version
// line, a comment alone and vs_3_0 all fail, and the message names the three accepted versions.
TEST(Assembler, RefusesTextWithoutAVertexVersion) {
    const char* const kTexts[] = {"ps_2_0\nmov oC0, c0\n", "mov oPos, c0\n", "// only a comment\n", "vs_3_0\n"};
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        const Assembled a = Assemble(text);
        EXPECT_LT(a.result, 0);
        EXPECT_EQ(a.shader, nullptr);
        EXPECT_NE(a.error.find("vs_1_1, vs_2_0 or vs_2_x"), std::string::npos) << a.error;
    }
}

// Each call here gets D3DERR_INVALIDCALL: one with no shader out-pointer, one with null text, one
// with zero length, and one with a macro list holding one definition.
TEST(Assembler, RefusesBadArgumentsWithInvalidCall) {
    const char text[] = "vs_1_1\ndcl_position0 v0\nm4x4 oPos, v0, c0\n";
    const D3DXMACRO macros[] = {{"NAME", "1"}, {nullptr, nullptr}};
    ID3DXBuffer* shader = reinterpret_cast<ID3DXBuffer*>(0x1);
    EXPECT_EQ(D3DXAssembleShader(text, sizeof(text) - 1, nullptr, nullptr, 0, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXAssembleShader(nullptr, 10, nullptr, nullptr, 0, &shader, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(shader, nullptr);
    // The sentinel is set again before each call because the previous call already cleared
    // `shader` to null, and a null pointer would not show whether this call wrote it.
    shader = reinterpret_cast<ID3DXBuffer*>(0x1);
    EXPECT_EQ(D3DXAssembleShader(text, 0, nullptr, nullptr, 0, &shader, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(shader, nullptr);
    shader = reinterpret_cast<ID3DXBuffer*>(0x1);
    EXPECT_EQ(D3DXAssembleShader(text, sizeof(text) - 1, macros, nullptr, 0, &shader, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(shader, nullptr);
}

TEST(Assembler, ReadsOnlyTheGivenLengthAndStopsAtANul) {
    // Exactly sized heap copies: a read past the end is caught by the sanitizer run.
    const std::string whole = "vs_2_0\ndcl_position0 v0\nm4x4 oPos, v0, c0\nmov oD0, c4\n";
    // The vector holds the text's bytes with no NUL after them, so assembly succeeds only if
    // nothing past the given length is read.
    std::vector<char> exact(whole.begin(), whole.end());
    ID3DXBuffer* shader = nullptr;
    ASSERT_EQ(D3DXAssembleShader(exact.data(), static_cast<UINT>(exact.size()), nullptr, nullptr, 0, &shader, nullptr),
              D3D_OK);
    shader->Release();

    // Cut inside "mov oD0, c4": the last line reads "mov oD0, c" and fails.
    std::vector<char> cut(whole.begin(), whole.end() - 2);
    ID3DXBuffer* errors = nullptr;
    EXPECT_LT(D3DXAssembleShader(cut.data(), static_cast<UINT>(cut.size()), nullptr, nullptr, 0, &shader, &errors), 0);
    ASSERT_NE(errors, nullptr);
    EXPECT_STREQ(static_cast<const char*>(errors->GetBufferPointer()), "line 4: \"c\": unknown register");
    errors->Release();

    // A NUL ends the text even when the length goes on: what follows it is never read.
    std::string withNul = whole + std::string(1, '\0') + "garbage that would not assemble";
    ASSERT_EQ(D3DXAssembleShader(withNul.data(), static_cast<UINT>(withNul.size()), nullptr, nullptr, 0, &shader, nullptr),
              D3D_OK);
    shader->Release();
}

TEST(Assembler, HoldsAtMost65535Instructions) {
    std::string text = "vs_2_0\n";
    for (int i = 0; i < 65535; ++i) text += "mov r0, c0\n";
    plat::ShaderProgram program;
    std::string error;
    EXPECT_TRUE(plat::AssembleShaderText(text.data(), text.size(), &program, &error)) << error;
    text += "mov r1, c1\n";
    // The same program and error objects are reused, and this failure is checked through `error`
    // alone.
    EXPECT_FALSE(plat::AssembleShaderText(text.data(), text.size(), &program, &error));
    EXPECT_EQ(error, "line 65537: more than 65535 instructions");
}

// "def c10" turns every read of c10 into Immediate 0, keeping the read's swizzle, so c10.y becomes
// (1, 1, 1, 1). c9 stays an ordinary constant read. ".25" and "3e2" show the number forms that def
// accepts.
TEST(Assembler, DefinedConstantsBecomeImmediates) {
    const plat::ShaderProgram program = Parse(
        "vs_2_0\ndcl_position0 v0\ndef c10, 1, -2.5, 3e2, .25\nmov r0, c10.y\nadd oPos, c9, c10\n");
    ASSERT_EQ(program.immediates.size(), 1u);
    EXPECT_EQ(program.immediates[0], (plat::ShaderVec4{1.0f, -2.5f, 300.0f, 0.25f}));
    EXPECT_EQ(program.code[0].src[0], Src(ShaderReg::Immediate, 0, ShaderSwizzle(1, 1, 1, 1)));
    EXPECT_EQ(program.code[1].src[0], Src(ShaderReg::Const, 9));
    EXPECT_EQ(program.code[1].src[1], Src(ShaderReg::Immediate, 0));

    // When def and relative addressing appear in one program, the assembler refuses it, and this
    // message carries no line-number prefix, unlike the per-line errors above.
    const Assembled relative = Assemble("vs_2_0\ndcl_blendindices0 v2\ndef c10, 1, 2, 3, 4\nmova a0.x, v2\nmov oPos, c[a0.x]\n");
    EXPECT_EQ(relative.shader, nullptr);
    EXPECT_EQ(relative.error, "\"def\": not supported together with relative addressing");
}

// The generator's texts: each assembles, and its token stream reads back as the same program.
TEST(Assembler, TokenStreamsReadBackAsTheSameProgram) {
    for (const test::ShaderText& t : test::GeneratorCorpus()) {
        SCOPED_TRACE(t.name);
        const Assembled a = Assemble(t.text);
        ASSERT_EQ(a.result, D3D_OK) << a.error;
        ASSERT_NE(a.shader, nullptr);
        // The buffer is read as 32-bit tokens, so its size must be a multiple of 4 before it is
        // divided into size / 4 words.
        ASSERT_EQ(a.shader->GetBufferSize() % 4, 0u);
        plat::ShaderProgram read;
        std::string error;
        EXPECT_TRUE(plat::ReadShaderTokens(static_cast<const uint32_t*>(a.shader->GetBufferPointer()),
                                           a.shader->GetBufferSize() / 4, &read, &error))
            << error;
        // Comparing with Parse of the same text checks that nothing the text parser records is
        // lost between writing the tokens and reading them back.
        EXPECT_EQ(read, Parse(t.text));
        a.shader->Release();
    }
}

TEST(Assembler, TheGeneratorsListingsAssemble) {
    // The counts pin each listing's shape. The skinned one is vs_2_0 with 5 declared inputs and 19
    // instructions, and the plain one is vs_1_1 with 2 instructions, so editing either listing
    // means updating them here.
    const plat::ShaderProgram skinned = Parse(test::kSkinnedListing);
    EXPECT_EQ(skinned.version, plat::ShaderVersion::Vs20);
    EXPECT_EQ(skinned.inputs.size(), 5u);
    EXPECT_EQ(skinned.code.size(), 19u);
    const plat::ShaderProgram plain = Parse(test::kPlainListing);
    EXPECT_EQ(plain.version, plat::ShaderVersion::Vs11);
    EXPECT_EQ(plain.code.size(), 2u);
}

// Direct3D 9's arithmetic, through assembled text: each program writes its result to oT0 from c0.
TEST(Assembler, ProgramsRunWithDirect3DArithmetic) {
    // kMax is the largest finite float, which rsq and rcp give for 0 instead of infinity. rsq
    // takes the absolute value, so -4 gives 0.5. expp in vs_2_0 gives 2^2.5 = 5.656854 in every
    // component. In vs_1_1 it gives (2^floor = 4, fraction 0.5, 2^2.5, 1). For slt/sge with c0 =
    // (1, 2, 0, 0), the w component compares c0.y >= c0.x, giving 1.
    constexpr float kMax = 3.402823466e38f;
    struct Case {
        const char* why;
        std::string text;
        ShaderVec4  c0;
        ShaderVec4  want;
    };
    const std::string v20 = "vs_2_0\n";
    const std::string v11 = "vs_1_1\n";
    const Case kCases[] = {
        {"rsq of 0", v20 + "rsq oT0, c0.x\n", {0, 0, 0, 0}, {kMax, kMax, kMax, kMax}},
        {"rsq of 1", v20 + "rsq oT0, c0.x\n", {1, 0, 0, 0}, {1, 1, 1, 1}},
        {"rsq of -4", v20 + "rsq oT0, c0.x\n", {-4, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"rsq reads x without a component", v20 + "rsq oT0, c0\n", {4, 9, 16, 25}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"rcp of 0", v20 + "rcp oT0, c0.x\n", {0, 0, 0, 0}, {kMax, kMax, kMax, kMax}},
        {"rcp of 1", v20 + "rcp oT0, c0.y\n", {0, 1, 0, 0}, {1, 1, 1, 1}},
        {"expp in vs_2_0", v20 + "expp oT0, c0.x\n", {2.5f, 0, 0, 0}, {5.656854f, 5.656854f, 5.656854f, 5.656854f}},
        {"expp in vs_1_1", v11 + "expp oT0, c0.x\n", {2.5f, 0, 0, 0}, {4.0f, 0.5f, 5.656854f, 1.0f}},
        {"slt and sge", v20 + "slt r0.xy, c0.xy, c0.yx\nsge r0.zw, c0.xxxy, c0.xxyx\nmov oT0, r0\n", {1, 2, 0, 0}, {1, 0, 0, 1}},
        {"a0 from 2.4 by mov in vs_1_1", v11 + "mov a0.x, c0.x\nmov oT0, c[a0.x + 10]\n", {2.4f, 0, 0, 0}, {12, 0, 0, 0}},
        {"a0 from 2.6 by mov in vs_1_1: the floor", v11 + "mov a0.x, c0.x\nmov oT0, c[a0.x + 10]\n", {2.6f, 0, 0, 0}, {12, 0, 0, 0}},
        {"a0 from 2.4 by mova in vs_2_0", v20 + "mova a0.x, c0.x\nmov oT0, c[a0.x + 10]\n", {2.4f, 0, 0, 0}, {12, 0, 0, 0}},
        {"a0 from 2.6 by mova in vs_2_0", v20 + "mova a0.yw, c0\nmov oT0, c[a0.w + 10]\n", {0, 0, 0, 2.6f}, {13, 0, 0, 0}},
        {"relative read past c255", v20 + "mova a0.x, c0.x\nmov oT0, c[a0.x + 250]\n", {10, 0, 0, 0}, {0, 0, 0, 0}},
        {"relative read at c255", v20 + "mova a0.x, c0.x\nmov oT0, c[a0.x + 250]\n", {5, 0, 0, 0}, {255, 0, 0, 0}},
        {"oD0 saturated", v20 + "mov oD0, c0\nmov oT0, c0\n", {1.5f, -0.5f, 0.25f, 1}, {1.5f, -0.5f, 0.25f, 1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        d3dxtest::Machine m;
        m.c[0] = c.c0;
        // c1-c255 hold their own index in x, so the x that a relative read returns names the
        // register it reached.
        for (int i = 1; i < 256; ++i) m.c[i] = {static_cast<float>(i), 0, 0, 0};
        const plat::ShaderOutputs out = m.Run(d3dxtest::AssembleOrFail(c.text));
        d3dxtest::ExpectNear(out.texCoord[0], c.want, 1e-6f, "oT0");
    }
    // oD0 of 1.5 reads 1.
    d3dxtest::Machine m;
    m.c[0] = {1.5f, -0.5f, 0.25f, 1};
    const plat::ShaderOutputs out = m.Run(d3dxtest::AssembleOrFail("vs_2_0\nmov oD0, c0\n"));
    d3dxtest::ExpectNear(out.colour[0], {1, 0, 0.25f, 1}, 0, "oD0");
}

// The skinned listing against the same sums worked in C++: two bones blended by two weights,
// the normal renormalised, one directional light.
TEST(Assembler, SkinnedListingMatchesItsFormulas) {
    d3dxtest::Machine m;
    // c0-c3: columns of a perspective-like matrix; c4 ambient; c5 light direction; c6 its colour.
    const float wvp[4][4] = {{1.2f, 0.1f, 0.0f, 0.3f}, {-0.2f, 1.5f, 0.1f, 0.0f}, {0.0f, 0.2f, 1.01f, 1.0f}, {0.5f, -1.0f, 2.0f, 4.0f}};
    // Each of c0-c3 receives one column of wvp, so pos[j] below is the dot product of the position
    // with c[j], which is the row vector times wvp.
    for (int j = 0; j < 4; ++j) m.c[j] = {wvp[0][j], wvp[1][j], wvp[2][j], wvp[3][j]};
    m.c[4] = {0.1f, 0.15f, 0.2f, 1.0f};
    m.c[5] = {0.267261f, -0.534522f, -0.801784f, 0.0f};
    m.c[6] = {0.8f, 0.7f, 0.6f, 0.0f};
    // Bones 0-3 from c7: rotations about z by 10 degrees per bone, moved along x.
    for (int b = 0; b < 4; ++b) {
        // Bone b's three rows are c[7 + 3b] to c[9 + 3b]. They rotate by (b + 1) times 10 degrees
        // about z, offset x by 0.5b and y by 0.25, and scale z by 1.1 with an offset of -0.5.
        const float a = 0.1745329f * static_cast<float>(b + 1), cs = std::cos(a), sn = std::sin(a);
        m.c[7 + 3 * b] = {cs, -sn, 0.0f, 0.5f * static_cast<float>(b)};
        m.c[8 + 3 * b] = {sn, cs, 0.0f, 0.25f};
        m.c[9 + 3 * b] = {0.0f, 0.0f, 1.1f, -0.5f};
    }
    const plat::ShaderProgram program = d3dxtest::AssembleOrFail(test::kSkinnedListing);
    struct Vertex { ShaderVec4 pos, weights, indices, normal, uv; };
    const Vertex kVertices[] = {
        {{1.0f, 2.0f, 3.0f, 1.0f}, {0.7f, 0.3f, 0, 0}, {3, 9, 0, 0}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.25f, 0.75f, 0, 1}},
        {{-0.5f, 0.25f, 2.0f, 1.0f}, {1.0f, 0.0f, 0, 0}, {0, 6, 0, 0}, {0.6f, 0.8f, 0.0f, 0.0f}, {1.0f, 0.0f, 0, 1}},
        {{4.0f, -3.0f, 0.5f, 1.0f}, {0.5f, 0.5f, 0, 0}, {6, 6, 0, 0}, {-0.2f, 0.3f, -2.0f, 0.0f}, {0.5f, 0.5f, 0, 1}},
    };
    for (const Vertex& vx : kVertices) {
        m.v[0] = vx.pos;
        m.v[1] = vx.weights;
        m.v[2] = vx.indices;
        m.v[3] = vx.normal;
        m.v[5] = vx.uv;
        const plat::ShaderOutputs out = m.Run(program);

        double rows[3][4] = {};
        for (int k = 0; k < 2; ++k) {
            // The index values are register offsets, three per bone, so index 3 starts at c10,
            // which is bone 1. Only two bones are blended, matching the fixtures, whose third and
            // fourth weights are zero.
            const int base = 7 + static_cast<int>(vx.indices[k]);
            for (int r = 0; r < 3; ++r) {
                for (int i = 0; i < 4; ++i) rows[r][i] += vx.weights[k] * m.c[base + r][i];
            }
        }
        double p[4], n[3];
        for (int r = 0; r < 3; ++r) {
            p[r] = rows[r][0] * vx.pos[0] + rows[r][1] * vx.pos[1] + rows[r][2] * vx.pos[2] + rows[r][3] * vx.pos[3];
            n[r] = rows[r][0] * vx.normal[0] + rows[r][1] * vx.normal[1] + rows[r][2] * vx.normal[2];
        }
        // The skinned position keeps the input w, which is 1 in every fixture.
        p[3] = vx.pos[3];
        // The normal is blended by the same rows without translation. Dividing the dot product by
        // its length stands in for renormalising, and the result is clamped at 0 from below.
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        ShaderVec4 pos;
        for (int j = 0; j < 4; ++j) pos[j] = static_cast<float>(p[0] * m.c[j][0] + p[1] * m.c[j][1] + p[2] * m.c[j][2] + p[3] * m.c[j][3]);
        const double lambert = std::max(0.0, -(m.c[5][0] * n[0] + m.c[5][1] * n[1] + m.c[5][2] * n[2]) / len);
        ShaderVec4 colour;
        for (int i = 0; i < 4; ++i) {
            // Per component, the colour is ambient + light colour x lambert, clamped to 0-1. For
            // w, that is 1 + 0 x lambert = 1.
            colour[i] = static_cast<float>(std::clamp(m.c[4][i] + m.c[6][i] * lambert, 0.0, 1.0));
        }
        d3dxtest::ExpectNear(out.pos, pos, 1e-5f, "oPos");
        d3dxtest::ExpectNear(out.colour[0], colour, 1e-5f, "oD0");
        // The texture coordinate comes from v5 and must pass through unchanged, so exact equality
        // is used instead of a tolerance.
        EXPECT_EQ(out.texCoord[0][0], vx.uv[0]);
        EXPECT_EQ(out.texCoord[0][1], vx.uv[1]);
    }
}

}  // namespace
