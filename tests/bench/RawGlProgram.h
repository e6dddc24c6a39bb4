// The plain GL program a benchmark's raw peer draws with, straight through the back end's GL
// function table: the peers time GL itself, beside what the layer makes of the same work.
#pragma once

#include "d3d9/gl/GlDevice.h"

namespace bench {

// The linked program of the two texts, or 0 when it does not link.
inline GLuint LinkRawGlProgram(plat::d3d9::gl::Functions& gl, const char* vertexText, const char* fragmentText) {
    auto compile = [&gl](GLenum type, const char* text) {
        GLuint shader = gl.CreateShader(type);
        gl.ShaderSource(shader, 1, &text, nullptr);
        gl.CompileShader(shader);
        return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, vertexText);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentText);
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    gl.LinkProgram(program);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        gl.DeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace bench
