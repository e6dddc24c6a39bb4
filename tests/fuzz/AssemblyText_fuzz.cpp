// Feeds arbitrary text to the vertex-shader assembler, from an exact-sized buffer so that
// AddressSanitizer sees any read past it. A program that assembles must survive its token
// stream unchanged and run on the interpreter.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "d3dx/Assembler.h"
#include "shader/ShaderInterpreter.h"
#include "shader/ShaderIr.h"
#include "tests/fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.shrink_to_fit();
    plat::ShaderProgram program;
    std::string error;
    if (!plat::AssembleShaderText(text.data(), text.size(), &program, &error)) {
        if (error.empty()) std::abort();  // every refusal says why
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
