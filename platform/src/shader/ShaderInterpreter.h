// Runs a vertex program on the CPU, one vertex at a time, with Direct3D 9's vertex-shader
// arithmetic (the same the GLSL translation generates): the recording device runs draws through
// it, and tests compare it with the GPU.
#pragma once

#include "shader/ShaderIr.h"

namespace plat {

struct ShaderOutputs {
    ShaderVec4 pos;
    ShaderVec4 colour[kShaderColours];      // saturated as written
    ShaderVec4 texCoord[kShaderTexCoords];
    float      fog;
};

// One vertex: `inputs` holds the 16 decoded v registers (unfed ones as the caller decides,
// usually 0, 0, 0, 1), `constants` the 256 c registers. Temporaries and a0 start at zero; outputs
// at the defaults of ShaderIr.h. The program should have passed ValidateShader; a register it
// names out of range anyway reads zero and is not written, so no program reads outside these
// arrays.
void RunShader(const ShaderProgram& program, const ShaderVec4 inputs[kShaderInputs],
               const ShaderVec4 constants[kShaderConsts], ShaderOutputs* out);

// The scalar rules shared with the GLSL translation, for tests and references.
float ShaderRcp(float x);   // 1/x; exactly 1 for 1, FLT_MAX for 0
float ShaderRsq(float x);   // 1/sqrt(|x|); exactly 1 for 1, FLT_MAX for 0
// A float moved into a0, kept within +-65536, NaN giving 0: vs_1_1's mov takes the floor, mova
// (vs_2_0 on) rounds to the nearest, halves away from zero.
int   ShaderRoundA0(float x);
int   ShaderFloorA0(float x);

}  // namespace plat
