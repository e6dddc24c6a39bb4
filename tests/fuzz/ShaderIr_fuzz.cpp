// Feeds arbitrary words to the vertex-program reader, once with the buffer's size and once as
// CreateVertexShader does (a pointer only) where the stated length lies inside the buffer. A
// stream that reads must write back to the same program.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shader/ShaderIr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-sized copy, so AddressSanitizer sees any read past the buffer.
    std::vector<uint32_t> words(size / 4);
    if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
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
        std::vector<uint32_t> again;
        plat::ShaderProgram back;
        if (!plat::WriteShaderTokens(program, &again, &error) ||
            !plat::ReadShaderTokens(again.data(), again.size(), &back, &error) || !(back == program)) {
            std::abort();
        }
    }
    return 0;
}
