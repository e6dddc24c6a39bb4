// The vertex-shader assembler: vs_1_1, vs_2_0 and vs_2_x text into the shader form.
#pragma once

#include <cstddef>
#include <string>

#include "shader/ShaderIr.h"

namespace plat {

constexpr size_t kAssemblyMaxLine = 1024;  // characters, the line feed not counted

// Assembles `length` characters of `text` (a NUL ends it early; nothing past either is read).
// On failure `out` is untouched and `error` names the line and the construct
// ("line 3: \"mova\" is not available in vs_1_1").
bool AssembleShaderText(const char* text, size_t length, ShaderProgram* out, std::string* error);

}  // namespace plat
