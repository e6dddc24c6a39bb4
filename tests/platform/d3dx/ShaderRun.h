// Running assembled or compiled programs on the CPU interpreter, for the D3DX tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "d3dx/Assembler.h"
#include "d3dx/hlsl/Compiler.h"
#include "shader/ShaderInterpreter.h"
#include "shader/ShaderIr.h"

namespace d3dxtest {

using plat::ShaderVec4;

// The 16 inputs (unfed ones 0, 0, 0, 1) and the 256 constants of one run.
struct Machine {
    ShaderVec4 v[plat::kShaderInputs];
    ShaderVec4 c[plat::kShaderConsts] = {};
    Machine() {
        for (ShaderVec4& in : v) in = {0.0f, 0.0f, 0.0f, 1.0f};
    }
    plat::ShaderOutputs Run(const plat::ShaderProgram& program) const {
        plat::ShaderOutputs out{};
        plat::RunShader(program, v, c, &out);
        return out;
    }
};

inline plat::ShaderProgram AssembleOrFail(const std::string& text) {
    plat::ShaderProgram program;
    std::string error;
    EXPECT_TRUE(plat::AssembleShaderText(text.data(), text.size(), &program, &error)) << error;
    return program;
}

inline plat::ShaderProgram CompileOrFail(const std::string& source, const char* entry, const char* profile = "vs_2_0") {
    plat::ShaderProgram program;
    std::string error;
    EXPECT_TRUE(plat::CompileHlsl(source.data(), source.size(), entry, profile, &program, &error)) << error;
    return program;
}

// |a - b| <= tolerance x max(1, |b|), component by component.
inline void ExpectNear(const ShaderVec4& got, const ShaderVec4& want, float tolerance, const char* what) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_LE(std::fabs(got[i] - want[i]), tolerance * std::fmax(1.0f, std::fabs(want[i])))
            << what << " component " << i << ": " << got[i] << " against " << want[i];
    }
}

}  // namespace d3dxtest
