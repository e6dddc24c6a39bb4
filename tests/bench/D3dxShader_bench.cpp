// A shader-cache miss: the generator's 25-line listing assembled, its tokens read back as
// CreateVertexShader reads them and translated into GLSL, beside llvmpipe compiling and linking
// that GLSL (on SDL's offscreen driver). The GLSL is checked to compile and link first.
#include <d3dx9.h>
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <GL/glcorearb.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "d3d9/gl/Functions.h"
#include "shader/ShaderGlsl.h"
#include "shader/ShaderIr.h"
#include "tests/support/ShaderTexts.h"

namespace {

// The device layer's own GL function table, with whether it loaded.
struct Gl : plat::d3d9::gl::Functions {
    bool ready = false;
};

const Gl& Context() {
    static const Gl gl = [] {
        Gl g;
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        // A miss in our cache is text GL has never seen: Mesa's own shader cache would answer
        // every repetition after the first from memory.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return g;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window == nullptr || SDL_GL_CreateContext(window) == nullptr) return g;
        g.ready = plat::d3d9::gl::LoadFunctions(&g);
        return g;
    }();
    return gl;
}

// Assembled, read back and translated: what the device layer has in hand before GL.
bool Translate(std::string* glsl) {
    ID3DXBuffer* shader = nullptr;
    const UINT length = static_cast<UINT>(std::strlen(test::kSkinnedListing));
    if (FAILED(D3DXAssembleShader(test::kSkinnedListing, length, nullptr, nullptr, D3DXSHADER_SKIPOPTIMIZATION,
                                  &shader, nullptr))) {
        return false;
    }
    plat::ShaderProgram program;
    std::string error;
    const bool ok = plat::ReadShaderTokens(static_cast<const uint32_t*>(shader->GetBufferPointer()),
                                           plat::kShaderUnknownSize, &program, &error) &&
                    plat::TranslateShaderToGlsl(program, glsl, &error);
    shader->Release();
    return ok;
}

// Compiled and linked; false when either fails.
bool CompileAndLink(const Gl& gl, const std::string& glsl) {
    const GLuint shader = gl.CreateShader(GL_VERTEX_SHADER);
    const char* text = glsl.c_str();
    gl.ShaderSource(shader, 1, &text, nullptr);
    gl.CompileShader(shader);
    GLint compiled = 0, linked = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, shader);
    gl.LinkProgram(program);
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    gl.DeleteShader(shader);
    gl.DeleteProgram(program);
    return compiled != 0 && linked != 0;
}

bool Checked(benchmark::State& state, std::string* glsl) {
    const Gl& gl = Context();
    if (!gl.ready) {
        state.SkipWithError("no GL 3.3 core context");
        return false;
    }
    if (!Translate(glsl) || !CompileAndLink(gl, *glsl)) {
        state.SkipWithError("the listing's GLSL does not compile and link");
        return false;
    }
    return true;
}

void AssembleAndTranslate(benchmark::State& state) {
    std::string glsl;
    if (!Checked(state, &glsl)) return;
    for (auto _ : state) {
        std::string out;
        benchmark::DoNotOptimize(Translate(&out));
        benchmark::DoNotOptimize(out.data());
    }
}

void GlCompileAndLink(benchmark::State& state) {
    std::string glsl;
    if (!Checked(state, &glsl)) return;
    const Gl& gl = Context();
    for (auto _ : state) benchmark::DoNotOptimize(CompileAndLink(gl, glsl));
}

BENCHMARK(AssembleAndTranslate)->Unit(benchmark::kMicrosecond);
BENCHMARK(GlCompileAndLink)->Unit(benchmark::kMicrosecond);

}  // namespace
