/*
 * Compiles small HLSL sources with plat::CompileHlsl and runs them on the CPU interpreter through
 * d3dxtest::Machine, comparing outputs with values worked out by hand. The tests cover matrix
 * packing in mul, D3DCOLOR unpacking, loop unrolling and array indexing, branches, swizzled writes
 * and function calls, and literals held as immediates. A table of refused sources pins the exact
 * error text of each refusal. The last test goes through D3DXCompileShaderFromFileA, covering the
 * source size limit, case-insensitive backslash paths, FIFOs, missing files and the error buffer's
 * "path: reason" form.
 */
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "d3dx/hlsl/Compiler.h"
#include "tests/platform/d3dx/ShaderRun.h"
#include "tests/support/HeldFifo.h"

namespace {

using d3dxtest::Machine;
using d3dxtest::ShaderVec4;

// Expects the compile to fail and returns only the message, so callers can compare it whole.
std::string CompileError(const std::string& source, const char* entry = "Main", const char* profile = "vs_2_0") {
    plat::ShaderProgram program;
    std::string error;
    EXPECT_FALSE(plat::CompileHlsl(source.data(), source.size(), entry, profile, &program, &error));
    return error;
}

// Copies `base` so that each run starts from the same constants with only v0 replaced. A negative
// `output` selects oPos, and any other value selects that texture coordinate.
ShaderVec4 RunOneInput(const std::string& source, const char* entry, const ShaderVec4& v0, const Machine& base,
                       int output = 0) {
    const plat::ShaderProgram program = d3dxtest::CompileOrFail(source, entry);
    Machine m = base;
    m.v[0] = v0;
    const plat::ShaderOutputs out = m.Run(program);
    return output < 0 ? out.pos : out.texCoord[output];
}

// A column-major matrix keeps a column per register; a row-major one a row. mul(v, M) treats v
// as a row, mul(M, v) as a column.
TEST(HlslCompiler, MulFollowsPackingAndSide) {
    const std::string source =
        "float4x4 M : register(c0);\n"
        "row_major float4x4 R : register(c4);\n"
        "float4 RowTimesM(float4 p : POSITION) : TEXCOORD0 { return mul(p, M); }\n"
        "float4 MTimesColumn(float4 p : POSITION) : TEXCOORD0 { return mul(M, p); }\n"
        "float4 RowTimesR(float4 p : POSITION) : TEXCOORD0 { return mul(p, R); }\n"
        "float4 RTimesColumn(float4 p : POSITION) : TEXCOORD0 { return mul(R, p); }\n"
        "float3 RowTimes3(float4 p : POSITION) : TEXCOORD0 { return mul(p.xyz, (float3x3)0); }\n";
    Machine m;
    // c0 is (1, -1, 3, -2) and c1 is (5, -3, 7, -4). Every register differs, so reading a row
    // where a column is stored shows up as a wrong value.
    for (int r = 0; r < 8; ++r) {
        for (int i = 0; i < 4; ++i) m.c[r][i] = static_cast<float>(r * 4 + i + 1) * (i % 2 == 0 ? 1.0f : -0.5f);
    }
    const ShaderVec4 p = {1.0f, 2.0f, -3.0f, 0.5f};
    ShaderVec4 rowM, mColumn, rowR, rColumn;
    for (int k = 0; k < 4; ++k) {
        float a = 0, b = 0, c = 0, d = 0;
        for (int i = 0; i < 4; ++i) {
            // For a column-major M, register c[k] holds column k, so mul(p, M)[k] is dot(p, c[k]),
            // which is one dp4.
            a += p[i] * m.c[k][i];       // M[i][k] = c[k][i]
            b += m.c[i][k] * p[i];       // M[k][i] = c[i][k]
            // The row-major R keeps row i in c[4 + i], so mul(p, R) sums the rows weighted by p
            // instead.
            c += p[i] * m.c[4 + i][k];   // R[i][k] = c[4 + i][k]
            d += m.c[4 + k][i] * p[i];   // R[k][i]
        }
        rowM[k] = a;
        mColumn[k] = b;
        rowR[k] = c;
        rColumn[k] = d;
    }
    d3dxtest::ExpectNear(RunOneInput(source, "RowTimesM", p, m), rowM, 1e-6f, "mul(p, M)");
    d3dxtest::ExpectNear(RunOneInput(source, "MTimesColumn", p, m), mColumn, 1e-6f, "mul(M, p)");
    d3dxtest::ExpectNear(RunOneInput(source, "RowTimesR", p, m), rowR, 1e-6f, "mul(p, R)");
    d3dxtest::ExpectNear(RunOneInput(source, "RTimesColumn", p, m), rColumn, 1e-6f, "mul(R, p)");
    // The position of a column-major matrix is four dp4s against c0-c3, as the driver sends it.
    const plat::ShaderProgram program = d3dxtest::CompileOrFail(source, "RowTimesM");
    int dp4 = 0;
    // Counts the dp4 instructions in the compiled program. The comparison adds 1 for each
    // instruction whose op is Dp4.
    for (const plat::ShaderInstruction& ins : program.code) dp4 += ins.op == plat::ShaderOp::Dp4;
    EXPECT_EQ(dp4, 4);
    EXPECT_EQ(CompileError(source, "RowTimes3"), "line 7: only scalar and vector constructors are supported");
}

// Every byte of a D3DCOLOR comes back in memory order: the element reads (r, g, b, a) / 255 of the
// bytes b, g, r, a.
TEST(HlslCompiler, D3DColorToUByte4UndoesTheColourOrder) {
    const std::string source = "float4 Main(float4 c : COLOR0) : TEXCOORD0 { return D3DCOLORtoUBYTE4(c); }\n";
    const plat::ShaderProgram program = d3dxtest::CompileOrFail(source, "Main");
    for (int byte = 0; byte < 256; ++byte) {
        // For byte 10 the memory bytes are (10, 245, 70, 15). The element delivers (70, 245, 10,
        // 15) / 255, and the program must return exactly (10, 245, 70, 15).
        const int b0 = byte, b1 = 255 - byte, b2 = (byte * 7) % 256, b3 = 15;
        Machine m;
        m.v[0] = {b2 / 255.0f, b1 / 255.0f, b0 / 255.0f, b3 / 255.0f};
        const plat::ShaderOutputs out = m.Run(program);
        const ShaderVec4 want = {float(b0), float(b1), float(b2), float(b3)};
        // Exact equality: all 256 values must round back to the same whole byte.
        ASSERT_EQ(out.texCoord[0], want) << "byte " << byte;
    }
}

TEST(HlslCompiler, UnrollsLoopsAndIndexesConstantArrays) {
    const std::string source =
        "float4 K[4] : register(c10);\n"
        "static const float Scale[3] = {2.0, 3.0, 5.0};\n"
        "float4 Main(float4 p : POSITION) : TEXCOORD0 {\n"
        "    float4 sum = 0;\n"
        "    [unroll] for (int i = 0; i < 3; i++) { sum += K[i + 1] * Scale[i]; }\n"
        "    for (int j = 3; j > 0; --j) sum.x += j;\n"
        "    return sum * p.x;\n"
        "}\n";
    Machine m;
    // c10 is set to 100 so that reading K[0] instead of K[i + 1] would show up in the result.
    m.c[10] = {100, 100, 100, 100};
    m.c[11] = {1, 2, 3, 4};
    m.c[12] = {-1, 0, 1, 0};
    m.c[13] = {0.5f, 0.25f, 0, 1};
    const ShaderVec4 got = RunOneInput(source, "Main", {2, 0, 0, 1}, m);
    // For x: 2·1 + 3·(-1) + 5·0.5 = 1.5, plus 3 + 2 + 1 from the second loop gives 7.5, times p.x
    // = 2 gives 15. The other components get no loop term.
    const ShaderVec4 want = {2 * (2 * 1 - 3 * 1 + 5 * 0.5f + 6), 2 * (2 * 2 + 5 * 0.25f), 2 * (2 * 3 + 3 * 1),
                             2 * (2 * 4 + 5 * 1)};
    d3dxtest::ExpectNear(got, want, 1e-6f, "sum");
    // Run-time indices go through a0 and read the uniform array relative to its register.
    const std::string relative =
        "float4 K[4] : register(c10);\n"
        "float4 Main(float4 p : POSITION) : TEXCOORD0 { return K[p.x] + K[p.y + 1]; }\n";
    // p.x = 3 reads K[3] = c13, and p.y + 1 = 2 reads K[2] = c12. Their sum is (-0.5, 0.25, 1, 1).
    d3dxtest::ExpectNear(RunOneInput(relative, "Main", {3, 1, 0, 1}, m), {0.5f - 1, 0.25f, 1, 1}, 1e-6f, "K[3] + K[2]");
}

TEST(HlslCompiler, IfSelectsPerVertex) {
    const std::string source =
        "float4 A : register(c0);\n"
        "float4 B : register(c1);\n"
        "float4 Main(float4 p : POSITION) : TEXCOORD0 {\n"
        "    float4 o = B;\n"
        "    if (p.x > 0.5) { o = A; if (p.y <= 2) o.w = 7; } else o.x = p.y;\n"
        "    if (1 < 0) o = 0;\n"
        "    o.z = p.z == 3 ? 30 : o.z;\n"
        "    return o;\n"
        "}\n";
    Machine m;
    m.c[0] = {1, 2, 3, 4};
    m.c[1] = {5, 6, 7, 8};
    struct Case { ShaderVec4 p; ShaderVec4 want; };
    // The last case uses p.x = 0.5 to check that `>` is strict, so it takes the else branch: o = B
    // with x = p.y = 9. Its p.z of 3 still sets z to 30.
    const Case kCases[] = {
        {{1, 2, 0, 1}, {1, 2, 3, 7}},
        {{1, 3, 3, 1}, {1, 2, 30, 4}},
        {{0, 9, 0, 1}, {9, 6, 7, 8}},
        {{0.5f, 9, 3, 1}, {9, 6, 30, 8}},
    };
    // Tolerance 0: selection must copy values exactly.
    for (const Case& c : kCases) d3dxtest::ExpectNear(RunOneInput(source, "Main", c.p, m), c.want, 0, "if");
}

TEST(HlslCompiler, WritesThroughSwizzlesAndCallsFunctions) {
    const std::string source =
        "struct Out { float4 Pos : POSITION; float2 Uv : TEXCOORD1; };\n"
        "void Twice(inout float4 v, out float s) { v = v * 2; s = v.w; }\n"
        "Out Main(float4 p : POSITION) {\n"
        "    Out o;\n"
        "    float4 v = 0;\n"
        "    v.zx = p.xy;\n"
        "    v.w = 5;\n"
        "    v.y -= 1;\n"
        "    float s;\n"
        "    Twice(v, s);\n"
        "    o.Pos = v;\n"
        "    o.Uv = float2(s, length(float2(3, 4)));\n"
        "    return o;\n"
        "}\n";
    Machine m;
    m.v[0] = {3, 4, 0, 1};
    // v becomes (4, 0, 3, 5) after the swizzled writes, and (4, -1, 3, 5) after `v.y -= 1`. Twice
    // doubles it to (8, -2, 6, 10) and returns s = 10.
    const plat::ShaderOutputs out = m.Run(d3dxtest::CompileOrFail(source, "Main"));
    d3dxtest::ExpectNear(out.pos, {8, -2, 6, 10}, 0, "oPos");
    // Uv is (10, length(3, 4) = 5). The float2 leaves z and w, which are expected to be 0 and 1.
    d3dxtest::ExpectNear(out.texCoord[1], {10, 5, 0, 1}, 1e-6f, "oT1");
}

// Literals live in the program, never in constant registers, so no sent constant is overwritten.
TEST(HlslCompiler, LiteralsBecomeImmediates) {
    const std::string source = "float4 Main(float4 p : POSITION) : POSITION { return p * 2 + float4(1, 2, 3, 4); }\n";
    const plat::ShaderProgram program = d3dxtest::CompileOrFail(source, "Main");
    // The literals 2 and (1, 2, 3, 4) must appear in the program's immediates, and no instruction
    // may read a constant register.
    EXPECT_FALSE(program.immediates.empty());
    for (const plat::ShaderInstruction& ins : program.code) {
        for (const plat::ShaderSource& s : ins.src) EXPECT_NE(s.kind, plat::ShaderReg::Const);
    }
    Machine m;
    m.v[0] = {1, 1, 1, 1};
    // 1·2 + (1, 2, 3, 4) = (3, 4, 5, 6), exactly.
    d3dxtest::ExpectNear(m.Run(program).pos, {3, 4, 5, 6}, 0, "oPos");
}

TEST(HlslCompiler, RefusesWhatItCannotCompileNamingIt) {
    const std::string head = "float4 K[4] : register(c4);\nfloat4 Main(float4 p : POSITION) : POSITION {\n";
    struct Case { const char* why; std::string source; const char* entry; const char* profile; std::string error; };
    // 65 levels of parentheses go past the limit of 64, while 40 levels compile, as the check just
    // below shows.
    std::string deep = "float4 Main(float4 p : POSITION) : POSITION { return " + std::string(65, '(') + "p" +
                       std::string(65, ')') + "; }\n";
    std::string shallow = "float4 Main(float4 p : POSITION) : POSITION { return " + std::string(40, '(') + "p" +
                          std::string(40, ')') + "; }\n";
    // The 40-deep source must compile to at least one instruction.
    EXPECT_TRUE(d3dxtest::CompileOrFail(shallow, "Main").code.size() > 0);
    const Case kCases[] = {
        {"while", head + "  while (p.x > 0) p.x -= 1;\n  return p;\n}\n", "Main", "vs_2_0", "line 3: \"while\" is not supported"},
        {"do", head + "  do { p.x -= 1; } while (p.x > 0);\n  return p;\n}\n", "Main", "vs_2_0", "line 3: \"do\" is not supported"},
        {"texture sampling", "sampler2D S;\n" + head + "  return tex2D(S, p.xy);\n}\n", "Main", "vs_2_0",
         "line 4: \"tex2D\": texture sampling is not supported"},
        {"pixel profile", head + "  return p;\n}\n", "Main", "ps_2_0", "profile \"ps_2_0\": pixel programs are not compiled"},
        {"unknown profile", head + "  return p;\n}\n", "Main", "vs_3_0", "profile \"vs_3_0\" is not supported"},
        {"missing entry point", head + "  return p;\n}\n", "Other", "vs_2_0", "entry point \"Other\" not found"},
        {"non-constant loop bound", head + "  for (int i = 0; i < p.x; i++) p += 1;\n  return p;\n}\n", "Main", "vs_2_0",
         "line 3: \"for\": the loop bound is not a constant"},
        {"too many iterations", head + "  for (int i = 0; i < 4097; i++) p += 1;\n  return p;\n}\n", "Main", "vs_2_0",
         "line 3: \"for\": loops unroll to more than 4096 iterations"},
        {"constant index past the array", head + "  return K[4];\n}\n", "Main", "vs_2_0", "line 3: index 4 is outside \"K\" of 4"},
        {"negative constant index", head + "  return K[-1];\n}\n", "Main", "vs_2_0", "line 3: index -1 is outside \"K\" of 4"},
        {"huge constant index", head + "  return K[1e30];\n}\n", "Main", "vs_2_0", "line 3: index 1e+30 is outside \"K\" of 4"},
        {"fractional constant index", head + "  return K[1.5];\n}\n", "Main", "vs_2_0", "line 3: index 1.5 is outside \"K\" of 4"},
        {"infinite constant index", head + "  return K[1e999];\n}\n", "Main", "vs_2_0", "line 3: index inf is outside \"K\" of 4"},
        {"registers past c255", "float4 Bones[250] : register(c7);\nfloat4 Main(float4 p : POSITION) : POSITION { return p; }\n",
         "Main", "vs_2_0", "line 1: \"Bones\": register c7 and 250 registers pass c255"},
        {"nesting past 64", deep, "Main", "vs_2_0", "line 1: nested more than 64 deep"},
        {"preprocessor", "#define X 1\n" + head + "return p;\n}\n", "Main", "vs_2_0",
         "line 1: \"#\": preprocessor directives are not supported"},
        {"global without a register", "float4 G;\n" + head + "return G;\n}\n", "Main", "vs_2_0",
         "line 1: \"G\": a global needs register(cN)"},
        {"unknown function", head + "  return sin(p);\n}\n", "Main", "vs_2_0", "line 3: \"sin\": unknown function"},
        {"pow in vs_1_1", head + "  return pow(p, 2);\n}\n", "Main", "vs_1_1", "line 3: \"pow\" needs vs_2_0"},
        {"recursion", "float4 F(float4 p) { return F(p); }\n" + head + "  return F(p);\n}\n", "Main", "vs_2_0",
         "line 1: \"F\": calls nest too deep (recursion is not supported)"},
        {"syntax", head + "  return p\n}\n", "Main", "vs_2_0", "line 4: expected ';', found \"}\""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CompileError(c.source, c.entry, c.profile), c.error);
    }
}

TEST(HlslCompiler, CompilesFromAFileOfAtMostOneMebibyte) {
    // Files go into a fresh directory under the system temp directory, which is removed at the
    // end.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "woolrun_hlsl_test";
    std::filesystem::create_directories(dir / "Shaders");
    const std::string body = "float4 Main(float4 p : POSITION) : POSITION { return p; }\n";
    auto write = [&](const char* name, const std::string& text) {
        std::FILE* f = std::fopen((dir / "Shaders" / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    std::string atLimit = body;
    // Pads the file with spaces to exactly plat::kHlslMaxSource bytes. over.fx is one byte longer.
    atLimit += std::string(plat::kHlslMaxSource - atLimit.size(), ' ');
    write("atlimit.fx", atLimit);
    write("over.fx", atLimit + " ");

    // The platform's path rules: '\' separators, and names matched without regard to case.
    const std::string base = dir.string();
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The path uses backslashes and a different case from the files on disk (Shaders, atlimit.fx),
    // so the call only succeeds if the lookup applies the platform's rules.
    ASSERT_EQ(D3DXCompileShaderFromFileA((base + "\\SHADERS\\AtLimit.FX").c_str(), nullptr, nullptr, "Main", "vs_2_0", 0,
                                         &shader, &errors, nullptr),
              D3D_OK);
    ASSERT_NE(shader, nullptr);
    shader->Release();

    // A refused file: no shader (the sentinel cleared), and the reason after the file's name.
    auto expectRefused = [&](const std::string& path, const std::string& why) {
        // A non-null sentinel shows that the call itself writes nullptr on failure, rather than
        // leaving the pointer untouched.
        shader = reinterpret_cast<ID3DXBuffer*>(0x1);
        errors = nullptr;
        // Any failing HRESULT is negative, so the check requires failure without naming a code.
        EXPECT_LT(D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, "Main", "vs_2_0", 0, &shader, &errors, nullptr),
                  0);
        EXPECT_EQ(shader, nullptr);
        ASSERT_NE(errors, nullptr);
        // The error buffer is read as a C string of the path, ": ", and the reason.
        EXPECT_EQ(std::string(static_cast<const char*>(errors->GetBufferPointer())), path + ": " + why);
        errors->Release();
    };
    const std::string over = base + "/Shaders/over.fx";
    // The file at the limit compiled above, and this one is one byte over it.
    expectRefused(over, "larger than 1 MiB");

    // A refused construct: the file, the line and the construct.
    write("loop.fx", "float4 Main(float4 p : POSITION) : POSITION {\n  while (p.x > 0) p.x -= 1;\n  return p;\n}\n");
    expectRefused(base + "/Shaders/loop.fx", "line 2: \"while\" is not supported");

    // A FIFO in the file's place is refused at once, not waited on.
    {
        // HeldFifo places a FIFO at fifo.fx. Waited then reports whether the compile call waited
        // on it instead of refusing it at once.
        testsupport::HeldFifo fifo(dir / "Shaders" / "fifo.fx");
        ASSERT_TRUE(fifo.Made());
        expectRefused(base + "/Shaders/fifo.fx", "not a regular file");
        EXPECT_FALSE(fifo.Waited());
    }

    // A missing file with a null errors pointer must still fail and clear the sentinel.
    shader = reinterpret_cast<ID3DXBuffer*>(0x1);
    EXPECT_LT(D3DXCompileShaderFromFileA((base + "/missing.fx").c_str(), nullptr, nullptr, "Main", "vs_2_0", 0, &shader,
                                         nullptr, nullptr),
              0);
    EXPECT_EQ(shader, nullptr);
    // A null shader out pointer gives D3DERR_INVALIDCALL, even for a file that would otherwise be
    // refused for its size.
    EXPECT_EQ(D3DXCompileShaderFromFileA(over.c_str(), nullptr, nullptr, "Main", "vs_2_0", 0, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    std::filesystem::remove_all(dir);
}

}  // namespace
