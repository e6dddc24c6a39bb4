// The HLSL subset our own shader files use, compiled into the shader form.
#pragma once

#include <cstddef>
#include <string>

#include "shader/ShaderIr.h"

namespace plat {

constexpr size_t kHlslMaxSource = 1u << 20;       // bytes
constexpr int    kHlslMaxLoopIterations = 4096;   // unrolled, over the whole compile

// Compiles `entry` of `source` for a vertex profile ("vs_1_1", "vs_2_0", "vs_2_x"). The entry
// point is compiled with the functions it calls; literals become immediates, never constant
// registers. On failure `out` is untouched and `error` names the line and the construct.
bool CompileHlsl(const char* source, size_t length, const char* entry, const char* profile, ShaderProgram* out,
                 std::string* error);

}  // namespace plat
