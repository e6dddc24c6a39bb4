// Translates a vertex program into a complete GLSL 3.30 core vertex shader with the interpreter's
// arithmetic, for the device layer's GL back end. The text's interface:
//   inputs    layout(location = N) in vec4 inV<N>;  for each declared vN (location = register)
//   uniforms  uniform vec4 c[256];  uniform vec2 uInvViewport;  (1/viewport width and height)
//   outputs   out vec4 outD0, outD1;  out vec4 outT0, ..., outT7;  out float outFog;
//             all declared always, unwritten ones holding the defaults of ShaderIr.h
//   last line of main():
//     gl_Position = vec4(p.x + p.w*uInvViewport.x, -p.y + p.w*uInvViewport.y, 2.0*p.z - p.w, p.w);
//   with p the program's oPos: the y flip of top-down targets, Direct3D 9's half-pixel offset,
//   and its clip z of 0..w taken to GL's -w..w.
#pragma once

#include <string>

#include "shader/ShaderIr.h"

namespace plat {

// The outputs' names in the order oD0, oD1, oT0-oT7, oFog: what fragment programs read as `in`
// and what transform feedback captures.
constexpr int kShaderGlslOutputCount = kShaderColours + kShaderTexCoords + 1;
extern const char* const kShaderGlslOutputs[kShaderGlslOutputCount];

// The GLSL text of a program; false (and `glsl` untouched) where the program fails
// ValidateShader, with `error` saying why.
bool TranslateShaderToGlsl(const ShaderProgram& program, std::string* glsl, std::string* error);

}  // namespace plat
