/*
 * Tests the token format and the validator for vertex programs. EveryForm builds one program that
 * uses each operation and register kind; it must survive WriteShaderTokens then ReadShaderTokens
 * unchanged, with and without a known buffer size. Small gives an eight-word stream that the
 * bad-stream table corrupts in place, and the reader must refuse each corruption and leave its
 * output alone. The bad-program table breaks a valid program in ways ValidateShader must refuse,
 * and the writer must refuse the same programs without touching its vector.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "shader/ShaderIr.h"
#include "tests/platform/shader/ShaderBuild.h"

namespace {

using namespace shadertest;

// Builds an instruction from destination fields directly; sources fill src in order, and later
// slots keep their defaults.
plat::ShaderInstruction Ins(ShaderOp op, ShaderReg kind, uint16_t index, uint8_t mask,
                            std::vector<plat::ShaderSource> sources) {
    plat::ShaderInstruction ins;
    ins.op = op;
    ins.dst = {kind, index, mask};
    for (size_t i = 0; i < sources.size(); ++i) ins.src[i] = sources[i];
    return ins;
}

// Every operation, every register kind, swizzles, negation, relative reads by each a0
// component, declarations and literals (a NaN among them).
plat::ShaderProgram EveryForm() {
    plat::ShaderProgram p;
    p.version = plat::ShaderVersion::Vs2x;
    // v2 holds the values mova loads into a0, and v15 is the highest input register.
    p.inputs = {{plat::ShaderUsage::Position, 0, 0},
                {plat::ShaderUsage::Normal, 0, 3},
                {plat::ShaderUsage::BlendIndices, 0, 2},
                {plat::ShaderUsage::TexCoord, 7, 15}};
    // NaN, -0.0, a denormal and a large value, which the rewrite check below requires to come back
    // as the same words.
    p.immediates = {{1.0f, -2.5f, 0.0f, 3.0e38f},
                    {std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e-40f, 0.5f}};
    const ShaderReg T = ShaderReg::Temp;
    // Mova is written first and on its own because it must target a0. It fills all four
    // components, so the later relative reads can use any of them.
    p.code.push_back(Ins(ShaderOp::Mova, ShaderReg::Address, 0, 0xF,
                         {Src(ShaderReg::Input, 2, plat::ShaderSwizzle(2, 1, 0, 3))}));
    for (int op = 0; op < plat::kShaderOpCount; ++op) {
        const ShaderOp o = static_cast<ShaderOp>(op);
        if (o == ShaderOp::Mova) continue;
        // By default the sources are negated v0 with swizzle 0x00, r28, and k1 with swizzle 0xFF.
        // The resize below keeps only as many as the operation takes.
        std::vector<plat::ShaderSource> s = {Src(ShaderReg::Input, 0, 0x00, true), Src(T, 28),
                                             Src(ShaderReg::Immediate, 1, 0xFF)};
        // Matrix operations read consecutive rows from the second source, so starting at c252
        // keeps up to four rows within c255.
        if (plat::ShaderOpMatrixRows(o) != 0) s[1] = Src(ShaderReg::Const, 252);
        s.resize(plat::ShaderOpSources(o));
        // Each result goes to rN, with N the operation number, and the mask cycles through 1 to
        // 15, never the empty mask.
        p.code.push_back(Ins(o, T, static_cast<uint16_t>(op), static_cast<uint8_t>(op % 15 + 1), s));
    }
    // One add per a0 component, with offsets 7 to 10, writing xy of oT0 to oT3.
    for (uint8_t comp = 0; comp < 4; ++comp) {
        p.code.push_back(Ins(ShaderOp::Add, ShaderReg::OutTexCoord, comp, 0x3,
                             {Rel(7 + comp, comp), Src(ShaderReg::Const, 255, 0x1B, true)}));
    }
    // A matrix whose rows are read relative to a0.y, from c[a0.y + 200] onward.
    p.code.push_back(Ins(ShaderOp::M4x4, ShaderReg::OutPos, 0, 0xF,
                         {Src(ShaderReg::Input, 0), Rel(200, 1)}));
    p.code.push_back(Ins(ShaderOp::Mov, ShaderReg::OutColour, 1, 0x8, {Src(ShaderReg::Input, 15)}));
    p.code.push_back(Ins(ShaderOp::Mov, ShaderReg::OutFog, 0, 0x1, {Src(ShaderReg::Input, 3, 0xAA)}));
    return p;
}

TEST(ShaderIr, RoundTripKeepsEveryForm) {
    const plat::ShaderProgram p = EveryForm();
    std::string error;
    ASSERT_TRUE(plat::ValidateShader(p, &error)) << error;
    std::vector<uint32_t> words;
    ASSERT_TRUE(plat::WriteShaderTokens(p, &words, &error)) << error;
    // The header word for Vs2x, then the stream's total word count, with the end token last.
    EXPECT_EQ(words[0], 0xFFFE0201u);
    EXPECT_EQ(words[1], words.size());
    EXPECT_EQ(words.back(), 0x0000FFFFu);

    // Reads once with the exact size and once with kShaderUnknownSize, where only the length word
    // bounds the read.
    for (size_t available : {words.size(), plat::kShaderUnknownSize}) {
        plat::ShaderProgram back;
        ASSERT_TRUE(plat::ReadShaderTokens(words.data(), available, &back, &error)) << error;
        EXPECT_EQ(back, p);
        // A separate check that the NaN literal is still a NaN after reading.
        EXPECT_TRUE(std::isnan(back.immediates[1][0]));
        std::vector<uint32_t> again;
        // Writing the read program again must give the same words.
        ASSERT_TRUE(plat::WriteShaderTokens(back, &again, &error));
        EXPECT_EQ(again, words);
    }
}

TEST(ShaderIr, VersionsHaveTheirOwnWord) {
    const struct { plat::ShaderVersion version; uint32_t word; } kVersions[] = {
        {plat::ShaderVersion::Vs11, 0xFFFE0101u},
        {plat::ShaderVersion::Vs20, 0xFFFE0200u},
        {plat::ShaderVersion::Vs2x, 0xFFFE0201u},
    };
    for (const auto& v : kVersions) {
        plat::ShaderProgram p;
        p.version = v.version;
        std::vector<uint32_t> words;
        // A program with no inputs or code is three words: the version, length 3 and the end
        // token. A null error pointer is accepted.
        ASSERT_TRUE(plat::WriteShaderTokens(p, &words, nullptr));
        EXPECT_EQ(words, (std::vector<uint32_t>{v.word, 3, 0xFFFF}));
        plat::ShaderProgram back;
        // Starts from a different version so the check below shows that the reader set it.
        back.version = plat::ShaderVersion::Vs2x == v.version ? plat::ShaderVersion::Vs11
                                                               : plat::ShaderVersion::Vs2x;
        ASSERT_TRUE(plat::ReadShaderTokens(words.data(), words.size(), &back, nullptr));
        EXPECT_EQ(back.version, v.version);
    }
}

// A small valid stream: dcl_position v0; mov oPos, v0.
std::vector<uint32_t> Small() {
    plat::ShaderProgram p;
    p.inputs = {{plat::ShaderUsage::Position, 0, 0}};
    p.code = {Ins(ShaderOp::Mov, ShaderReg::OutPos, 0, 0xF, {Src(ShaderReg::Input, 0)})};
    std::vector<uint32_t> words;
    EXPECT_TRUE(plat::WriteShaderTokens(p, &words, nullptr));
    return words;  // version, length 7, dcl header, dcl, mov header, dest, source, end
}

// Each case copies Small, changes it with spoil, and offers available words to the reader.
struct BadStream {
    const char* why;
    std::function<void(std::vector<uint32_t>&)> spoil;
    size_t available;  // 0: the stream's own size
};

// Word positions refer to Small: 0 is the version, 1 the length, 2 and 3 the declaration, 4 the
// mov header, 5 its destination, 6 its source and 7 the end token.
const BadStream kBadStreams[] = {
    {"not a vertex program", [](auto& w) { w[0] = 0xFFFF0200; }, 0},
    {"unknown version", [](auto& w) { w[0] = 0xFFFE0300; }, 0},
    {"length too short", [](auto& w) { w[1] = 2; }, 0},
    {"length past the buffer", [](auto& w) { w[1] = 9; w.push_back(0xFFFF); }, 8},
    {"cut stream", [](auto& w) { w.pop_back(); }, 0},
    {"huge length", [](auto& w) { w[1] = 0xFFFFFFFF; }, plat::kShaderUnknownSize},
    {"end token moved early", [](auto& w) { w[1] = 6; w[5] = 0xFFFF; }, 0},
    {"no end token at the length", [](auto& w) { w.back() = 0; }, 0},
    {"record past the end token", [](auto& w) { w[4] = 1 | 4u << 16; }, 0},
    {"record of length 0", [](auto& w) { w[2] = 0x0100; }, 0},
    {"unknown record", [](auto& w) { w[4] = 0x50 | 3u << 16; }, 0},
    {"instruction of the wrong size", [](auto& w) { w[4] = 3 | 3u << 16; }, 0},
    {"unknown usage", [](auto& w) { w[3] = 14; }, 0},
    {"input register past v15", [](auto& w) { w[3] = 16u << 16; }, 0},
    {"stray declaration bits", [](auto& w) { w[3] |= 1u << 24; }, 0},
    {"undeclared input", [](auto& w) { w[6] |= 1; }, 0},
    {"register kind past oFog", [](auto& w) { w[6] |= 9u << 24; }, 0},
    {"empty write mask", [](auto& w) { w[5] &= ~0xF0000u; }, 0},
    {"write to a constant", [](auto& w) { w[5] = 2u << 24 | 0xF0000; }, 0},
    {"read of an output", [](auto& w) { w[6] = 5u << 24 | 0xE40000; }, 0},
    {"constant past c255", [](auto& w) { w[6] = 2u << 24 | 0xE40000 | 256; }, 0},
    {"missing immediate", [](auto& w) { w[6] = 4u << 24 | 0xE40000; }, 0},
    {"relative read of an input", [](auto& w) { w[6] |= 1u << 29; }, 0},
    {"a0 component on an absolute read", [](auto& w) { w[6] = 2u << 24 | 0xE40000 | 1u << 30; }, 0},
    {"mova into a temporary", [](auto& w) { w[4] = 2 | 3u << 16; w[5] = 1u << 24 | 0xF0000; }, 0},
    {"add into a0", [](auto& w) {
         // Turns the mov into an add that writes a0, which needs a second source word.
         w[4] = 3 | 4u << 16; w[5] = 3u << 24 | 0xF0000;
         // The source word is duplicated as that second source, and the length is raised to 9 to
         // match.
         w.insert(w.begin() + 7, w[6]); w[1] = 9; }, 0},
};

TEST(ShaderIr, ReaderRefusesBadStreams) {
    const std::vector<uint32_t> good = Small();
    ASSERT_EQ(good.size(), 8u);
    for (const BadStream& c : kBadStreams) {
        SCOPED_TRACE(c.why);
        std::vector<uint32_t> words = good;
        c.spoil(words);
        const size_t available = c.available == 0 ? words.size() : c.available;
        plat::ShaderProgram out;
        out.version = plat::ShaderVersion::Vs11;  // sentinel: a failed read leaves it alone
        std::string error;
        // Each spoiled stream must be refused with a message, leaving out's version and code as
        // they were.
        EXPECT_FALSE(plat::ReadShaderTokens(words.data(), available, &out, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(out.version, plat::ShaderVersion::Vs11);
        EXPECT_TRUE(out.code.empty());
    }
    plat::ShaderProgram out;
    // A null buffer, and a buffer too short to hold even the length word, are refused without an
    // error string.
    EXPECT_FALSE(plat::ReadShaderTokens(nullptr, 8, &out, nullptr));
    EXPECT_FALSE(plat::ReadShaderTokens(good.data(), 1, &out, nullptr));
}

// Without a size the reader reads only as far as the stream says, here to the very end of an
// allocation of exactly that size (AddressSanitizer would see one word more).
TEST(ShaderIr, PointerOnlyReadStopsAtTheStatedLength) {
    const std::vector<uint32_t> good = Small();
    std::vector<uint32_t> exact(good);
    // Requests capacity equal to the eight words, so any read past the stated length leaves the
    // allocation.
    exact.shrink_to_fit();
    plat::ShaderProgram out;
    std::string error;
    EXPECT_TRUE(plat::ReadShaderTokens(exact.data(), plat::kShaderUnknownSize, &out, &error)) << error;
    // Records in any order read to the same program.
    std::vector<uint32_t> lateDeclaration = {good[0], good[1], good[4], good[5], good[6],
                                             good[2], good[3], good[7]};
    plat::ShaderProgram reordered;
    EXPECT_TRUE(plat::ReadShaderTokens(lateDeclaration.data(), 8, &reordered, &error)) << error;
    EXPECT_EQ(reordered, out);
}

struct BadProgram {
    const char* why;
    std::function<void(plat::ShaderProgram&)> spoil;
};

// Row counts: m4x4 from c253 needs c253-c256, and m3x3 from r30 needs r30-r32. M3x2 from k1 needs
// k2, but only k0 and k1 exist, and m3x2 over v0 needs v1, which is not declared.
const BadProgram kBadPrograms[] = {
    {"matrix rows past c255", [](auto& p) {
         p.code = {Ins(ShaderOp::M4x4, ShaderReg::OutPos, 0, 0xF,
                       {Src(ShaderReg::Input, 0), Src(ShaderReg::Const, 253)})}; }},
    {"matrix rows past r31", [](auto& p) {
         p.code = {Ins(ShaderOp::M3x3, ShaderReg::Temp, 0, 0x7,
                       {Src(ShaderReg::Input, 0), Src(ShaderReg::Temp, 30)})}; }},
    {"matrix rows past the immediates", [](auto& p) {
         p.immediates.resize(2);
         p.code = {Ins(ShaderOp::M3x2, ShaderReg::Temp, 0, 0x3,
                       {Src(ShaderReg::Input, 0), Src(ShaderReg::Immediate, 1)})}; }},
    {"matrix rows over an undeclared input", [](auto& p) {
         p.code = {Ins(ShaderOp::M3x2, ShaderReg::Temp, 0, 0x3,
                       {Src(ShaderReg::Input, 0), Src(ShaderReg::Input, 0)})}; }},
    {"relative offset past c255", [](auto& p) {
         p.code = {Ins(ShaderOp::Mov, ShaderReg::Temp, 0, 0xF, {Rel(256, 0)})}; }},
    {"temporary past r31", [](auto& p) {
         p.code = {Ins(ShaderOp::Mov, ShaderReg::Temp, 32, 0xF, {Src(ShaderReg::Input, 0)})}; }},
    {"texture coordinate past oT7", [](auto& p) {
         p.code = {Ins(ShaderOp::Mov, ShaderReg::OutTexCoord, 8, 0xF, {Src(ShaderReg::Input, 0)})}; }},
    {"second colour past oD1", [](auto& p) {
         p.code = {Ins(ShaderOp::Mov, ShaderReg::OutColour, 2, 0xF, {Src(ShaderReg::Input, 0)})}; }},
    {"unused source set", [](auto& p) {
         p.code = {Ins(ShaderOp::Rcp, ShaderReg::Temp, 0, 0xF,
                       {Src(ShaderReg::Input, 0), Src(ShaderReg::Input, 0)})}; }},
    {"register declared twice", [](auto& p) {
         p.inputs.push_back({plat::ShaderUsage::Normal, 0, 0}); }},
    {"usage declared twice", [](auto& p) {
         p.inputs.push_back({plat::ShaderUsage::Position, 0, 1}); }},
    {"too many instructions", [](auto& p) {
         // One past the limit, filled with copies of the good mov.
         p.code.assign(plat::kShaderMaxInstructions + 1, p.code[0]); }},
};

TEST(ShaderIr, ValidationRefusesWhatCannotRun) {
    plat::ShaderProgram good;
    good.inputs = {{plat::ShaderUsage::Position, 0, 0}};
    good.code = {Ins(ShaderOp::Mov, ShaderReg::OutPos, 0, 0xF, {Src(ShaderReg::Input, 0)})};
    ASSERT_TRUE(plat::ValidateShader(good, nullptr));
    for (const BadProgram& c : kBadPrograms) {
        SCOPED_TRACE(c.why);
        plat::ShaderProgram p = good;
        c.spoil(p);
        std::string error;
        EXPECT_FALSE(plat::ValidateShader(p, &error));
        EXPECT_FALSE(error.empty());
        // Prefilled so the check below shows that a refused write leaves the vector unchanged.
        std::vector<uint32_t> words = {1, 2, 3};
        EXPECT_FALSE(plat::WriteShaderTokens(p, &words, nullptr));
        EXPECT_EQ(words, (std::vector<uint32_t>{1, 2, 3}));
    }
}

}  // namespace
