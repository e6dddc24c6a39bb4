#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "d3dx/hlsl/Compiler.h"

namespace {


std::string CompileError(const std::string& source, const char* entry = "Main", const char* profile = "vs_2_0") {
    plat::ShaderProgram program;
    std::string error;
    EXPECT_FALSE(plat::CompileHlsl(source.data(), source.size(), entry, profile, &program, &error));
    return error;
}


// Literals live in the program, never in constant registers, so no sent constant is overwritten.
TEST(HlslCompiler, LiteralsBecomeImmediates) {
    const std::string source = "float4 Main(float4 p : POSITION) : POSITION { return p * 2 + float4(1, 2, 3, 4); }\n";
    plat::ShaderProgram program;
    std::string error;
    ASSERT_TRUE(plat::CompileHlsl(source.data(), source.size(), "Main", "vs_2_0", &program, &error)) << error;
    EXPECT_FALSE(program.immediates.empty());
    for (const plat::ShaderInstruction& ins : program.code) {
        for (const plat::ShaderSource& s : ins.src) EXPECT_NE(s.kind, plat::ShaderReg::Const);
    }
}

TEST(HlslCompiler, RefusesWhatItCannotCompileNamingIt) {
    const std::string head = "float4 K[4] : register(c4);\nfloat4 Main(float4 p : POSITION) : POSITION {\n";
    struct Case { const char* why; std::string source; const char* entry; const char* profile; std::string error; };
    std::string deep = "float4 Main(float4 p : POSITION) : POSITION { return " + std::string(65, '(') + "p" +
                       std::string(65, ')') + "; }\n";
    std::string shallow = "float4 Main(float4 p : POSITION) : POSITION { return " + std::string(40, '(') + "p" +
                          std::string(40, ')') + "; }\n";
    plat::ShaderProgram program;
    std::string error;
    EXPECT_TRUE(plat::CompileHlsl(shallow.data(), shallow.size(), "Main", "vs_2_0", &program, &error)) << error;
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
    atLimit += std::string(plat::kHlslMaxSource - atLimit.size(), ' ');
    write("atlimit.fx", atLimit);
    write("over.fx", atLimit + " ");

    // The platform's path rules: '\' separators, and names matched without regard to case.
    const std::string base = dir.string();
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    ASSERT_EQ(D3DXCompileShaderFromFileA((base + "\\SHADERS\\AtLimit.FX").c_str(), nullptr, nullptr, "Main", "vs_2_0", 0,
                                         &shader, &errors, nullptr),
              D3D_OK);
    ASSERT_NE(shader, nullptr);
    shader->Release();

    shader = reinterpret_cast<ID3DXBuffer*>(0x1);
    const std::string over = base + "/Shaders/over.fx";
    EXPECT_LT(D3DXCompileShaderFromFileA(over.c_str(), nullptr, nullptr, "Main", "vs_2_0", 0, &shader, &errors, nullptr), 0);
    EXPECT_EQ(shader, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(errors->GetBufferPointer())), over + ": larger than 1 MiB");
    errors->Release();

    shader = reinterpret_cast<ID3DXBuffer*>(0x1);
    EXPECT_LT(D3DXCompileShaderFromFileA((base + "/missing.fx").c_str(), nullptr, nullptr, "Main", "vs_2_0", 0, &shader,
                                         nullptr, nullptr),
              0);
    EXPECT_EQ(shader, nullptr);
    EXPECT_EQ(D3DXCompileShaderFromFileA(over.c_str(), nullptr, nullptr, "Main", "vs_2_0", 0, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    std::filesystem::remove_all(dir);
}

}  // namespace
