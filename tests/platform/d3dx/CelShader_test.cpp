// The game's cel shader file, compiled as the game compiles it.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <string>

#include "shader/ShaderIr.h"

namespace {

constexpr char kPath[] = ".\\data\\shaders\\CelVS.fx";

plat::ShaderProgram CompileEntry(const char* path, const char* entry) {
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCompileShaderFromFileA(path, nullptr, nullptr, entry, "vs_2_0", 0, &shader, &errors, nullptr);
    plat::ShaderProgram program;
    EXPECT_EQ(hr, D3D_OK) << (errors != nullptr ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    if (errors != nullptr) errors->Release();
    if (shader == nullptr) return program;
    std::string error;
    EXPECT_TRUE(plat::ReadShaderTokens(static_cast<const uint32_t*>(shader->GetBufferPointer()),
                                       shader->GetBufferSize() / 4, &program, &error))
        << error;
    shader->Release();
    return program;
}

TEST(CelShader, FindsTheFileWhateverTheCase) {
    EXPECT_FALSE(CompileEntry(kPath, "CelShadingSkinVS").code.empty());
    EXPECT_FALSE(CompileEntry(".\\DATA\\Shaders\\celvs.FX", "CelShadingVS").code.empty());
    ID3DXBuffer* shader = reinterpret_cast<ID3DXBuffer*>(0x1);
    EXPECT_LT(D3DXCompileShaderFromFileA(kPath, nullptr, nullptr, "CelShadingPS", "vs_2_0", 0, &shader, nullptr, nullptr), 0);
    EXPECT_EQ(shader, nullptr);
}

}  // namespace
