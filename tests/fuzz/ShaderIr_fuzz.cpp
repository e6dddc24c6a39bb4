// Feeds arbitrary words to the vertex-program reader, once with the buffer's size and once as
// CreateVertexShader does (a pointer only) where the stated length lies inside the buffer. A
// stream that reads must write back to the same program, translate to GLSL and run on the
// interpreter. The first byte chooses the stream: the bytes as they are, or the bytes framed by
// a valid version, length and end token, so that the records themselves are explored.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shader/ShaderGlsl.h"
#include "shader/ShaderInterpreter.h"
#include "shader/ShaderIr.h"
#include "tests/fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool framed = (data[0] & 1) != 0;
    const uint8_t version = data[0] >> 1 & 3;
    ++data;
    --size;
    std::vector<uint32_t> words;
    if (framed) {
        static const uint32_t kVersions[] = {0xFFFE0101, 0xFFFE0200, 0xFFFE0201, 0xFFFE0300};
        words.push_back(kVersions[version]);
        words.push_back(static_cast<uint32_t>(size / 4 + 3));
    }
    const size_t body = words.size();
    words.resize(body + size / 4);
    if (size >= 4) std::memcpy(words.data() + body, data, size / 4 * 4);
    if (framed) words.push_back(0x0000FFFF);
    // An exact-sized allocation, so AddressSanitizer sees any read past the buffer.
    words.shrink_to_fit();
    const uint32_t* begin = words.empty() ? nullptr : words.data();

    plat::ShaderProgram program;
    std::string error;
    const bool read = plat::ReadShaderTokens(begin, words.size(), &program, &error);
    if (words.size() >= 2 && words[1] <= words.size()) {
        plat::ShaderProgram unsized;
        if (plat::ReadShaderTokens(begin, plat::kShaderUnknownSize, &unsized, &error) != read) {
            std::abort();
        }
    }
    if (read) {
        fuzz::NoteRead();
        std::vector<uint32_t> again;
        plat::ShaderProgram back;
        if (!plat::WriteShaderTokens(program, &again, &error) ||
            !plat::ReadShaderTokens(again.data(), again.size(), &back, &error) || !(back == program)) {
            std::abort();
        }
        std::string glsl;
        if (!plat::TranslateShaderToGlsl(program, &glsl, &error)) std::abort();
        static plat::ShaderVec4 inputs[plat::kShaderInputs];
        static plat::ShaderVec4 constants[plat::kShaderConsts];
        plat::ShaderOutputs out;
        plat::RunShader(program, inputs, constants, &out);
    }
    return 0;
}
