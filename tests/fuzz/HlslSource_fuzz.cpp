// Feeds arbitrary source to the HLSL subset compiler. The first byte also picks the entry point
// and the profile (the whole input is the source, so a real shader file is a seed as it is). A
// program that compiles must be valid, survive its token stream and run on the interpreter; the
// compiler's own bounds (nesting, loop iterations, program size) keep every run short.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "d3dx/hlsl/Compiler.h"
#include "shader/ShaderInterpreter.h"
#include "shader/ShaderIr.h"
#include "tests/fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kEntries[] = {"main", "Main", "CelShadingVS", "CelShadingSkinVS"};
    static const char* const kProfiles[] = {"vs_2_0", "vs_1_1", "vs_2_x", "ps_2_0"};
    const char* entry = kEntries[data[0] % 4];
    const char* profile = kProfiles[(data[0] >> 4) % 4];
    std::vector<char> source(data, data + size);
    source.shrink_to_fit();
    plat::ShaderProgram program;
    std::string error;
    if (!plat::CompileHlsl(source.data(), source.size(), entry, profile, &program, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    fuzz::NoteRead();
    std::vector<uint32_t> words;
    plat::ShaderProgram back;
    if (!plat::WriteShaderTokens(program, &words, &error) ||
        !plat::ReadShaderTokens(words.data(), words.size(), &back, &error) || !(back == program)) {
        std::abort();
    }
    static plat::ShaderVec4 inputs[plat::kShaderInputs];
    static plat::ShaderVec4 constants[plat::kShaderConsts];
    plat::ShaderOutputs out;
    plat::RunShader(program, inputs, constants, &out);
    return 0;
}
