// The vertex-shader generator: exact texts for known descriptors, the register layout it reports,
// and every descriptor family assembling, the longest ones included.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <string>

#include "engine/d3d9/RwD3D9VertexShaderGen.h"
#include "tests/support/ShaderTexts.h"

namespace {

// Holds one generator call: the text copied out, the register record the generator filled, and the
// length it returned, which is 0 when no program was produced.
struct Generated {
    std::string text;
    RwD3D9VertexShaderRecord record;
    RwUInt32 length;
};

// The register limit defaults to 256. Exactly `length` characters are copied from the pointer the
// generator sets, so the string does not depend on a terminator.
Generated Write(RwD3D9VertexShaderDescriptor descriptor, RwUInt32 level, bool wFog = false, RwUInt32 limit = 256) {
    Generated g;
    const char* text = nullptr;
    g.length = RwD3D9VertexShaderWriteText(descriptor, level, limit, wFog, &g.record, &text);
    g.text.assign(text, g.length);
    return g;
}

// Optimisation is skipped so the assembler checks the text as written. Any message in the error
// buffer fails the test and prints the full text, even when the result code is a success. Both
// buffers are released on every path, and the return value is the result code alone.
bool Assembles(const std::string& text) {
    LPD3DXBUFFER tokens = nullptr;
    LPD3DXBUFFER errors = nullptr;
    const HRESULT hr = D3DXAssembleShader(text.c_str(), static_cast<UINT>(text.size()), nullptr, nullptr,
                                          D3DXSHADER_SKIPOPTIMIZATION, &tokens, &errors);
    if (errors != nullptr) {
        ADD_FAILURE() << static_cast<const char*>(errors->GetBufferPointer()) << "\n" << text;
        errors->Release();
    }
    if (tokens != nullptr) tokens->Release();
    return SUCCEEDED(hr);
}

// Packs light counts into four-bit fields: directional in bits 0–3, point in 4–7, spot in 8–11.
// For example, Lights(1, 0, 0) is 0x1 and Lights(0, 5, 0) is 0x50.
RwD3D9VertexShaderDescriptor Lights(RwUInt32 d, RwUInt32 p, RwUInt32 s) { return d | p << 4 | s << 8; }
// The remaining helpers shift their count to its field: texture sets at bit 12, weights at bit 17,
// fog at bit 24 and effect at bit 26. For example, Weights(2) is 0x40000 and Fog(1) is 0x1000000.
RwD3D9VertexShaderDescriptor TexSets(RwUInt32 t) { return t << 12; }
RwD3D9VertexShaderDescriptor Weights(RwUInt32 w) { return w << 17; }
RwD3D9VertexShaderDescriptor Fog(RwUInt32 f) { return f << 24; }
RwD3D9VertexShaderDescriptor Effect(RwUInt32 e) { return e << 26; }

// Prints the eight byte-sized record slots as hex pairs, so a whole record compares as one string.
// FF marks a slot the descriptor gave no register.
std::string Record(const RwD3D9VertexShaderRecord& r) {
    char out[64];
    std::snprintf(out, sizeof(out), "%02X %02X %02X %02X %02X %02X %02X %02X", r.materialColor, r.fogConstants,
                  r.effect, r.morphWeights, r.bones, r.unused[0], r.unused[1], r.unused[2]);
    return out;
}

// Level 10 with an empty descriptor, and level 20 with a skinned one, must match the stored
// listings byte for byte and must also assemble.
TEST(VertexShaderGen, GivesTheExactTextsOfTheKnownDescriptors) {
    const Generated plain = Write(0, 10);
    EXPECT_EQ(plain.text, test::kPlainListing);
    EXPECT_EQ(Record(plain.record), "FF FF FF FF FF FF FF FF");

    const RwD3D9VertexShaderDescriptor skinned =
        Lights(1, 0, 0) | TexSets(1) | Weights(2) | rwD3D9VSDESC_NORMAL | rwD3D9VSDESC_RENORMALISE;
    const Generated listing = Write(skinned, 20);
    EXPECT_EQ(listing.text, test::kSkinnedListing);
    EXPECT_EQ(Record(listing.record), "FF FF FF FF 07 FF FF FF");
    EXPECT_TRUE(Assembles(plain.text));
    EXPECT_TRUE(Assembles(listing.text));
}

TEST(VertexShaderGen, PlacesRegistersAndLinesAsTheLayoutSays) {
    struct Case {
        const char* why;
        RwD3D9VertexShaderDescriptor descriptor;
        RwUInt32 level;
        bool wFog;
        const char* record;
        std::vector<std::string> lines;  // in this order, not necessarily adjacent
        std::vector<std::string> absent;
    };
    // Each case gives a descriptor, a level, the W-fog switch, the record expected, lines that
    // must appear in the given order, and substrings that must not appear anywhere.
    const Case cases[] = {
        {"W fog, unskinned: one line, no register", Fog(1), 20, true, "FF FF FF FF FF FF FF FF",
         {"dp4 oFog, v0, c[3]\n"}, {"r0.w"}},
        {"linear fog without W fog takes a register", Fog(1), 20, false, "FF 05 FF FF FF FF FF FF",
         {"dp4 r0.w, v0, c[3]\n", "mad oFog, r0.w, c[5].x, c[5].y\n"}, {}},
        {"two directional lights: the first accumulates, the second writes",
         Lights(2, 0, 0) | rwD3D9VSDESC_NORMAL, 20, false, "FF FF FF FF FF FF FF FF",
         {"max r6.xy, c[5].w, -r6.xy\n", "mad r11.xyz, c[6].xyz, r6.xxx, r11.xyz\n", "mad oD0, c[8], r6.y, r11\n"},
         {}},
        {"material colour after the lights", Lights(1, 0, 0) | rwD3D9VSDESC_NORMAL | rwD3D9VSDESC_MATERIALCOLOR, 20,
         false, "07 FF FF FF FF FF FF FF", {"mad r11.xyz, c[6].xyz, r6.xxx, r11.xyz\n", "mul oD0, r11, c[7]\n"}, {}},
        {"skinned effect 6 keeps its registers at the top", Weights(1) | TexSets(1) | Effect(6), 20, false,
         "FF FF FE FF 05 FF FF FF", {"mova a0.x, v2.x\n", "dp4 oT0.x, v5, c[254]\n", "dp4 oT0.y, v5, c[255]\n"}, {}},
        {"unskinned effect 10 sits after the lights", Lights(1, 0, 0) | rwD3D9VSDESC_NORMAL | Effect(10), 20, false,
         "FF FF 07 FF FF FF FF FF", {"add r7.xyz, c[7].xyz, -v0.xyz\n", "dp3 oT0.z, r7, c[10]\n"}, {}},
        {"five point lights: a group of four, then one", Lights(0, 5, 0) | rwD3D9VSDESC_NORMAL, 20, false,
         "FF FF FF FF FF FF FF FF",
         {"max r8.xyzw, c[5].xyzw, r1.xyzw\n", "mad r11.xyz, c[13].xyz, r6.www, r11.xyz\n",
          "max r8.x, c[14].x, r1.x\n", "mad oD0, c[16], r6.x, r11\n"},
         {}},
        {"a level-10 device moves each index into a0.x", Weights(3) | rwD3D9VSDESC_NORMAL | Lights(1, 0, 0), 10,
         false, "FF FF FF FF 07 FF FF FF",
         {"mov a0.x, v2.x\n", "mul r8, v1.x, c[a0.x + 7]\n", "mov a0.x, v2.z\n", "mad r10, v1.z, c[a0.x + 9], r10\n"},
         {"mova"}},
        {"morph then bones: weights and bones after fog", rwD3D9VSDESC_MORPH | Weights(1) | Fog(2), 20, false,
         "FF 05 FF 06 07 FF FF FF",
         {"mul r2, v0, c[6].x\n", "m4x3 r3.xyz, r2, c[a0.x + 7]\n", "mul r0.w, r0.w, c[5].x\n", "rcp oFog, r0.w\n"},
         {}},
        {"no normal: lights are ignored", Lights(2, 1, 1) | rwD3D9VSDESC_PRELIT, 25, false, "FF FF FF FF FF FF FF FF",
         {"vs_2_x\n", "dcl_color0 v4\n", "add oD0, v4, c[4]\n"}, {"dcl_normal0", "r11"}},
    };
    // The trace names the failing case, because every case runs through the same checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Generated g = Write(c.descriptor, c.level, c.wFog);
        ASSERT_GT(g.length, 0u);
        EXPECT_EQ(Record(g.record), c.record);
        // `at` moves just past each match, so each later line must come after the earlier ones. A
        // missing line leaves `at` where it was, so the lines after it are still searched.
        size_t at = 0;
        for (const std::string& line : c.lines) {
            const size_t found = g.text.find(line, at);
            EXPECT_NE(found, std::string::npos) << "missing in order: " << line << g.text;
            if (found != std::string::npos) at = found + line.size();
        }
        for (const std::string& text : c.absent) EXPECT_EQ(g.text.find(text), std::string::npos) << text;
        EXPECT_TRUE(Assembles(g.text));
    }
}

// The test sweeps 3 levels, 4 flag sets, 6 light mixes, 5 weight counts (0 to 4) and 13 effects (0
// to 12), all with two texture sets.
TEST(VertexShaderGen, EveryFamilyAssemblesAndTheLongestFits) {
    const RwD3D9VertexShaderDescriptor flags[] = {
        0,
        rwD3D9VSDESC_NORMAL,
        rwD3D9VSDESC_NORMAL | rwD3D9VSDESC_RENORMALISE | rwD3D9VSDESC_PRELIT,
        rwD3D9VSDESC_NORMAL | rwD3D9VSDESC_MATERIALCOLOR | rwD3D9VSDESC_MORPH,
    };
    const RwD3D9VertexShaderDescriptor lights[] = {Lights(0, 0, 0), Lights(1, 0, 0), Lights(0, 1, 0),
                                                   Lights(0, 0, 1), Lights(4, 5, 3), Lights(15, 15, 15)};
    int assembled = 0;
    for (RwUInt32 level : {10u, 20u, 25u}) {
        for (RwD3D9VertexShaderDescriptor f : flags) {
            for (RwD3D9VertexShaderDescriptor l : lights) {
                for (RwUInt32 w = 0; w <= 4; ++w) {
                    for (RwUInt32 e = 0; e <= 12; ++e) {
                        // Effects reading the normal are only asked of vertices that have one.
                        const bool readsNormal = e == 1 || e == 2 || e == 3 || e == 10 || e == 11;
                        // Only the first flag set (0) lacks a normal. For it, effects 1, 2, 3, 10
                        // and 11 are skipped, leaving 8 of the 13.
                        if (readsNormal && (f & rwD3D9VSDESC_NORMAL) == 0) continue;
                        // Fog cycles through 0 to 3 as w + e changes, so every fog mode meets
                        // every weight count. W fog is on for even effects and off for odd ones.
                        const RwUInt32 fog = (w + e) % 4;
                        const RwD3D9VertexShaderDescriptor d = f | l | Weights(w) | Effect(e) | Fog(fog) | TexSets(2);
                        const Generated g = Write(d, level, e % 2 == 0);
                        SCOPED_TRACE(testing::Message() << std::hex << "descriptor 0x" << d << " level " << std::dec
                                                        << level);
                        ASSERT_GT(g.length, 0u) << "did not fit";
                        ASSERT_TRUE(Assembles(g.text));
                        ++assembled;
                    }
                }
            }
        }
    }
    // That gives 3 × 6 × 5 × (8 + 3 × 13) = 4230 programs.
    EXPECT_EQ(assembled, 3 * 6 * 5 * (8 + 3 * 13));

    // Everything at once: the longest text any descriptor gives still fits the buffer.
    const RwD3D9VertexShaderDescriptor longest =
        Lights(15, 15, 15) | TexSets(15) | Weights(4) | rwD3D9VSDESC_MORPH | rwD3D9VSDESC_PRELIT | rwD3D9VSDESC_NORMAL |
        rwD3D9VSDESC_RENORMALISE | rwD3D9VSDESC_MATERIALCOLOR | Fog(3) | Effect(11);
    // Every field is at its largest here, at level 10. The text must be longer than 4096
    // characters yet still shorter than rwD3D9VERTEXSHADERTEXTSIZE.
    const Generated g = Write(longest, 10);
    EXPECT_GT(g.length, 4096u) << "the old buffer size would have overflowed";
    EXPECT_LT(g.length, static_cast<RwUInt32>(rwD3D9VERTEXSHADERTEXTSIZE));
    EXPECT_TRUE(Assembles(g.text));
}

TEST(VertexShaderGen, WeightCountsPastFourGiveNoProgram) {
    // Five weights is past the generator's range. It returns length 0, but still writes 5 into the
    // record's bones slot.
    const Generated g = Write(Weights(5) | rwD3D9VSDESC_NORMAL, 20);
    EXPECT_EQ(g.length, 0u);
    EXPECT_EQ(g.record.bones, 5) << "the record is still filled";
}

}  // namespace
