// The generated GLSL on a real GL 3.3 core context (llvmpipe on SDL's offscreen driver): it
// compiles and links, and transform feedback shows it computing what the interpreter computes.
// Suites whose names end in "Gl" open a GL context (see tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "d3d9/gl/Functions.h"
#include "shader/ShaderGlsl.h"
#include "shader/ShaderInterpreter.h"
#include "tests/platform/shader/ShaderBuild.h"

namespace {

using namespace shadertest;
using plat::ShaderVec4;

// The back end's own table of GL entry points (nothing links libGL).
using Gl = plat::d3d9::gl::Functions;

// What transform feedback captures of each vertex, in order: 45 floats.
std::vector<const char*> Varyings() {
    // gl_Position comes first, then the shader outputs in table order. The expected vector built
    // in the test follows the same order: position, colours, texture coordinates, fog.
    std::vector<const char*> names = {"gl_Position"};
    names.insert(names.end(), std::begin(plat::kShaderGlslOutputs), std::end(plat::kShaderGlslOutputs));
    return names;
}
// The total floats captured per vertex must match what the varyings add up to. The failure message
// assumes all but the last are four floats wide.
constexpr int kCaptured = 4 * 11 + 1;

class ShaderGlslGl : public testing::Test {
protected:
    // The environment is set before SDL's video subsystem starts so the offscreen driver and
    // software GL are picked up. Each step returns early on failure and leaves s_ready false, so
    // SetUp then fails every test with SDL's last error.
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        s_window = SDL_CreateWindow("shader", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (s_window == nullptr) return;
        s_context = SDL_GL_CreateContext(s_window);
        if (s_context == nullptr) return;
        // The tests can run only when the entry points load into s_gl after the context is
        // created.
        s_ready = plat::d3d9::gl::LoadFunctions(&s_gl);
    }

    // Null checks are needed because set-up may have stopped at any step. The pointers are reset
    // so a later suite does not reuse them.
    static void TearDownTestSuite() {
        if (s_context != nullptr) SDL_GL_DeleteContext(s_context);
        if (s_window != nullptr) SDL_DestroyWindow(s_window);
        s_context = nullptr;
        s_window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Never a skip: a missing context is a failure of the set-up the tests rely on.
    void SetUp() override { ASSERT_TRUE(s_ready) << "no GL 3.3 core context: " << SDL_GetError(); }

    // Compiles and links the text with the captured outputs; 0 with the logs on failure.
    static GLuint Build(const std::string& text, std::string* log) {
        // The varyings must be named before LinkProgram, because transform feedback capture is
        // fixed at link time. Interleaved capture puts each vertex's kCaptured floats next to each
        // other, which Capture's indexing relies on. Deleting the shader after linking is allowed
        // because GL keeps an attached shader until its program goes.
        const Gl& gl = s_gl;
        const GLuint shader = gl.CreateShader(GL_VERTEX_SHADER);
        const char* source = text.c_str();
        gl.ShaderSource(shader, 1, &source, nullptr);
        gl.CompileShader(shader);
        GLint ok = 0;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        char buffer[4096] = {};
        if (!ok) {
            gl.GetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
            *log = std::string("compile: ") + buffer;
            gl.DeleteShader(shader);
            return 0;
        }
        const GLuint program = gl.CreateProgram();
        gl.AttachShader(program, shader);
        const std::vector<const char*> varyings = Varyings();
        gl.TransformFeedbackVaryings(program, static_cast<GLsizei>(varyings.size()), varyings.data(),
                                     GL_INTERLEAVED_ATTRIBS);
        gl.LinkProgram(program);
        gl.DeleteShader(shader);
        gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            gl.GetProgramInfoLog(program, sizeof buffer, nullptr, buffer);
            *log = std::string("link: ") + buffer;
            gl.DeleteProgram(program);
            return 0;
        }
        return program;
    }

    // Runs the program over the vertices (inputs by v register) and returns what each wrote.
    static std::vector<float> Capture(GLuint program, const std::vector<std::vector<ShaderVec4>>& inputs,
                                      const ShaderVec4* constants, float invW, float invH) {
        // Uniforms are looked up by name, and a location of -1 (not declared or unused) is
        // skipped. constants must point at kShaderConsts vectors laid out as consecutive floats.
        const Gl& gl = s_gl;
        const size_t count = inputs.size();
        gl.UseProgram(program);
        const GLint c = gl.GetUniformLocation(program, "c");
        if (c >= 0) gl.Uniform4fv(c, plat::kShaderConsts, constants[0].data());
        const GLint viewport = gl.GetUniformLocation(program, "uInvViewport");
        if (viewport >= 0) gl.Uniform2f(viewport, invW, invH);

        // One array buffer per input register, plus a last one at index kShaderInputs for the
        // captured output.
        GLuint vao = 0, buffers[plat::kShaderInputs + 1] = {};
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.GenBuffers(plat::kShaderInputs + 1, buffers);
        for (int v = 0; v < plat::kShaderInputs; ++v) {
            // inputs are indexed vertex first, so each register's column is gathered across
            // vertices. Attribute index v carries register v.
            std::vector<ShaderVec4> column(count);
            for (size_t i = 0; i < count; ++i) column[i] = inputs[i][v];
            gl.BindBuffer(GL_ARRAY_BUFFER, buffers[v]);
            gl.BufferData(GL_ARRAY_BUFFER, count * sizeof(ShaderVec4), column.data(), GL_STATIC_DRAW);
            gl.VertexAttribPointer(v, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
            gl.EnableVertexAttribArray(v);
        }
        // The marker value fills the capture buffer, so any float the program never writes shows
        // as -12345 rather than a plausible 0.
        std::vector<float> out(count * kCaptured, -12345.0f);
        gl.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[plat::kShaderInputs]);
        gl.BufferData(GL_TRANSFORM_FEEDBACK_BUFFER, out.size() * sizeof(float), out.data(), GL_STATIC_READ);
        gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[plat::kShaderInputs]);
        // Only the vertex stage's output is wanted. Discarding rasterisation with one point per
        // vertex gives exactly count captured records.
        gl.Enable(GL_RASTERIZER_DISCARD);
        gl.BeginTransformFeedback(GL_POINTS);
        gl.DrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
        gl.EndTransformFeedback();
        gl.Disable(GL_RASTERIZER_DISCARD);
        // Finish waits for the draw before reading the captured floats back into out.
        gl.Finish();
        gl.GetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, out.size() * sizeof(float), out.data());
        // Unbinds and deletes everything, so the next case starts with no program, array or buffer
        // bound.
        gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
        gl.DeleteBuffers(plat::kShaderInputs + 1, buffers);
        gl.DeleteVertexArrays(1, &vao);
        gl.UseProgram(0);
        return out;
    }

    static inline SDL_Window* s_window = nullptr;
    static inline SDL_GLContext s_context = nullptr;
    static inline Gl s_gl;
    static inline bool s_ready = false;
};

// The inputs every program declares.
const std::vector<plat::ShaderInput> kInputs = {
    {plat::ShaderUsage::Position, 0, 0}, {plat::ShaderUsage::Normal, 0, 1},
    {plat::ShaderUsage::TexCoord, 0, 2}, {plat::ShaderUsage::BlendWeight, 0, 5}};

struct Case {
    const char* why;
    plat::ShaderVersion version;
    std::vector<plat::ShaderInstruction> code;
    std::vector<ShaderVec4> immediates;
    // For example, with 1e-5 a wanted value of 1000 may differ by 0.01, while values near 0 may
    // differ by 1e-5.
    float tolerance;  // relative, against max(1, |interpreter|)
};

const plat::ShaderDest T(int i, uint8_t mask = plat::kMaskAll) {
    return Dst(ShaderReg::OutTexCoord, static_cast<uint16_t>(i), mask);
}

// Programs that together use every operation, register kind and operand form, and the cases
// where Direct3D 9's arithmetic differs from GLSL's own.
std::vector<Case> Cases() {
    // Each case runs on all five vertices. The masks 0x1, 0x2, 0x4 and 0x8 write single lanes, so
    // several scalar results share one output.
    const plat::ShaderDest pos = Dst(ShaderReg::OutPos, 0);
    return {
        {"arithmetic", plat::ShaderVersion::Vs20, {
             Ins(ShaderOp::M4x4, pos, {V(0), C(10)}),
             Ins(ShaderOp::Add, T(0), {V(0), C(1)}),
             Ins(ShaderOp::Mul, T(1), {V(0), Neg(C(2, plat::ShaderSwizzle(3, 2, 1, 0)))}),
             Ins(ShaderOp::Mad, T(2), {V(0), C(1), V(1)}),
             Ins(ShaderOp::Dp3, T(3, 0x3), {V(0), V(1)}),
             Ins(ShaderOp::Dp4, T(3, 0xC), {V(0), C(3)}),
             Ins(ShaderOp::Min, T(4), {V(0), V(1)}),
             Ins(ShaderOp::Max, T(5), {V(0), V(1, plat::ShaderSwizzle(0, 1, 1, 1))}),
             Ins(ShaderOp::Slt, T(6, 0x3), {V(0), V(1)}),
             Ins(ShaderOp::Sge, T(6, 0xC), {V(0), V(1)}),
             Ins(ShaderOp::Lrp, T(7), {C(0, Rep(0)), V(0), V(1)}),
             Ins(ShaderOp::Mov, Dst(ShaderReg::OutColour, 0), {V(1)}),
             Ins(ShaderOp::Abs, Dst(ShaderReg::Temp, 4), {V(0)}),
             Ins(ShaderOp::Add, Dst(ShaderReg::Temp, 4), {R(4), R(4, Rep(1))}),
             Ins(ShaderOp::Frc, Dst(ShaderReg::OutColour, 1), {R(4)}),
             Ins(ShaderOp::Mov, Dst(ShaderReg::OutFog, 0, 0x1), {V(2, Rep(1))}),
         }, {}, 1e-5f},
        {"scalar rules", plat::ShaderVersion::Vs20, {
             Ins(ShaderOp::Rcp, T(0, 0x1), {V(0, Rep(0))}),
             Ins(ShaderOp::Rcp, T(0, 0x2), {V(0, Rep(2))}),
             Ins(ShaderOp::Rsq, T(0, 0x4), {V(0, Rep(1))}),
             Ins(ShaderOp::Rsq, T(0, 0x8), {V(1)}),
             Ins(ShaderOp::Exp, T(1, 0x1), {V(1, Rep(2))}),
             Ins(ShaderOp::Expp, T(1, 0x2), {V(0, Rep(1))}),
             Ins(ShaderOp::Log, T(1, 0x4), {V(0, Rep(2))}),
             Ins(ShaderOp::Logp, T(1, 0x8), {V(0, Rep(0))}),
             Ins(ShaderOp::Nrm, T(2), {V(1)}),
             Ins(ShaderOp::Pow, T(3), {V(1, Rep(1)), K(0, Rep(1))}),
             Ins(ShaderOp::Mov, pos, {V(0)}),
         }, {{0.5f, 3.0f, -1.0f, 2.0f}}, 1e-3f},
        {"vs_1_1: expp and logp vectors, a0 by mov, matrices", plat::ShaderVersion::Vs11, {
             Ins(ShaderOp::Expp, T(0), {V(1, Rep(1))}),
             Ins(ShaderOp::Logp, T(1), {V(0, Rep(2))}),
             Ins(ShaderOp::Mov, Dst(ShaderReg::Address, 0, 0x1), {V(2, Rep(0))}),
             Ins(ShaderOp::Mov, T(2), {Rel(10, 0)}),
             Ins(ShaderOp::Mov, Dst(ShaderReg::Temp, 8), {C(12)}),
             Ins(ShaderOp::Mov, Dst(ShaderReg::Temp, 9), {V(1)}),
             Ins(ShaderOp::Mov, Dst(ShaderReg::Temp, 10), {C(10)}),
             Ins(ShaderOp::M3x3, T(3), {V(0), R(8)}),
             Ins(ShaderOp::M3x2, T(4), {V(0), R(8)}),
             Ins(ShaderOp::M3x4, T(5), {V(0), C(10)}),
             Ins(ShaderOp::M4x3, T(6), {V(0), Rel(11, 0)}),
             Ins(ShaderOp::M4x4, pos, {V(0), C(10)}),
         }, {}, 1e-3f},
        {"mova by each component, reads past either end", plat::ShaderVersion::Vs2x, {
             Ins(ShaderOp::Mova, Dst(ShaderReg::Address, 0), {V(2)}),
             Ins(ShaderOp::Mov, T(0), {Rel(0, 0)}),
             Ins(ShaderOp::Mov, T(1), {Rel(250, 1)}),
             Ins(ShaderOp::Mov, T(2), {Neg(Rel(7, 2, plat::ShaderSwizzle(1, 2, 3, 0)))}),
             Ins(ShaderOp::Add, T(3), {Rel(5, 3), K(0)}),
             Ins(ShaderOp::M4x4, T(4), {V(0), Rel(252, 0)}),
             Ins(ShaderOp::Mova, Dst(ShaderReg::Address, 0, 0x2), {V(5, Rep(0))}),
             Ins(ShaderOp::Mov, T(5), {Rel(100, 1)}),
             Ins(ShaderOp::Mov, Dst(ShaderReg::OutColour, 0, 0x7), {Rel(0, 2)}),
             Ins(ShaderOp::M4x4, pos, {V(0), C(10)}),
         }, {{0.25f, -0.5f, 1e-3f, 1024.0f}}, 1e-5f},
    };
}

// Vertices with zeros, ones, negatives and a0 sources on each side of a half and of the
// constant file's ends.
std::vector<std::vector<ShaderVec4>> Vertices() {
    // Registers other than v0, v1, v2 and v5 hold (0, 0, 0, 1) in every vertex.
    struct Row { ShaderVec4 v0, v1, v2, v5; };
    const Row rows[] = {
        {{1, 2, 3, 1}, {0.5f, -0.25f, 2, 0}, {2.4f, 2.6f, -2.5f, 5}, {7.5f, 0, 0, 0}},
        {{0, 1, 0, 1}, {-1, 1, 0, 4}, {10, -1, 248.4f, 251}, {-100.5f, 0, 0, 0}},
        {{-4, 0.25f, -8, 2}, {3, 0, -4, 1}, {-0.4f, 5.5f, 0.5f, -6}, {155.6f, 0, 0, 0}},
        {{1, 1, 1, 1}, {0, 0, 0, 0}, {255, 6, 1, 250}, {1e30f, 0, 0, 0}},
        {{0.125f, -3, 12, 0.5f}, {1.5f, 4, 1, -2}, {-300, 3, 249.5f, 1}, {3, 0, 0, 0}},
    };
    std::vector<std::vector<ShaderVec4>> out;
    for (const Row& r : rows) {
        std::vector<ShaderVec4> v(plat::kShaderInputs, ShaderVec4{0, 0, 0, 1});
        v[0] = r.v0;
        v[1] = r.v1;
        v[2] = r.v2;
        v[5] = r.v5;
        out.push_back(v);
    }
    return out;
}

TEST_F(ShaderGlslGl, GpuComputesWhatTheInterpreterComputes) {
    // Each constant differs by index, so a wrong relative address shows as a wrong value. For
    // example, k = 3 gives (3, -1.5, 1.75, 0.25).
    ShaderVec4 constants[plat::kShaderConsts];
    for (int k = 0; k < plat::kShaderConsts; ++k) {
        const float f = static_cast<float>(k);
        constants[k] = {f, -f * 0.5f, 0.25f * f + 1.0f, 1.0f / (f + 1.0f)};
    }
    // c0.x = 0.25 is the lrp factor, and c10 to c13 are overwritten to serve as the matrix rows
    // the cases read.
    constants[0] = {0.25f, 0, 0, 0};
    constants[10] = {0.5f, 0, 0, 1};
    constants[11] = {0, -1, 0, 2};
    constants[12] = {0.25f, 0, 1, 3};
    constants[13] = {0, 0, 0.5f, 1};
    // The same viewport reciprocals go to the GL uniform and into the expected position, so the
    // two sides stay comparable.
    const float invW = 1.0f / 640.0f, invH = 1.0f / 480.0f;
    const auto vertices = Vertices();

    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.why);
        bool mismatched = false;
        plat::ShaderProgram program;
        program.version = c.version;
        program.inputs = kInputs;
        program.code = c.code;
        program.immediates = c.immediates;
        std::string glsl, error;
        // A failed translation or build ends the whole test, not just this case, and prints the
        // log with the GLSL text.
        ASSERT_TRUE(plat::TranslateShaderToGlsl(program, &glsl, &error)) << error;
        const GLuint gl = Build(glsl, &error);
        ASSERT_NE(gl, 0u) << error << "\n" << glsl;
        const std::vector<float> got = Capture(gl, vertices, constants, invW, invH);
        s_gl.DeleteProgram(gl);
        // Catches any GL error raised while building, running or deleting the program.
        ASSERT_EQ(s_gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));

        for (size_t i = 0; i < vertices.size(); ++i) {
            plat::ShaderOutputs out;
            // The CPU interpreter computes the reference for one vertex at a time from the same
            // constants.
            plat::RunShader(program, vertices[i].data(), constants, &out);
            // The interpreter's oPos through the epilogue the GLSL ends with.
            const ShaderVec4& p = out.pos;
            // For example, oPos = (1, 2, 0.5, 1) is expected as (1 + 1/640, -2 + 1/480, 0, 1).
            std::vector<float> want = {p[0] + p[3] * invW, -p[1] + p[3] * invH, 2.0f * p[2] - p[3], p[3]};
            for (const ShaderVec4& d : out.colour) want.insert(want.end(), d.begin(), d.end());
            for (const ShaderVec4& t : out.texCoord) want.insert(want.end(), t.begin(), t.end());
            want.push_back(out.fog);
            for (int k = 0; k < kCaptured; ++k) {
                const float a = got[i * kCaptured + k];
                const float b = want[k];
                // Two NaNs count as equal. Otherwise the difference is compared against the case's
                // tolerance scaled by the wanted magnitude, but never less than the tolerance
                // itself.
                const bool same = (std::isnan(a) && std::isnan(b)) ||
                                  std::fabs(a - b) <= c.tolerance * std::fmax(1.0f, std::fabs(b));
                mismatched = mismatched || !same;
                // k / 4 names the varying and k % 4 its lane. For example, k = 44 is the fog
                // value, reported as the twelfth name's x.
                EXPECT_TRUE(same) << "vertex " << i << " "
                                  << Varyings()[k / 4] << "." << "xyzw"[k % 4]
                                  << ": GL " << a << ", interpreter " << b;
            }
        }
        // The GLSL text is printed once per failing case rather than once per differing float.
        if (mismatched) ADD_FAILURE() << glsl;
    }
}

}  // namespace
