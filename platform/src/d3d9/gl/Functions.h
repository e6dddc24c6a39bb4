// The OpenGL 3.3 core entry points the back end uses, fetched through SDL_GL_GetProcAddress into
// one table: nothing links libGL or libEGL.
#pragma once

#include <GL/glcorearb.h>

namespace plat::d3d9::gl {

// An X-macro listing each entry point as a pointer type and a name without its gl prefix; the
// table in Functions and the loader in LoadFunctions both expand it, so one X(type, Name) pair is
// enough to declare and load a new function. The list order is the load order, and since loading
// stops at the first missing entry point, the log names the earliest missing one here. Each name
// must be the GL name less its prefix, as the loader asks for "gl" plus the name.
#define WOOLRUN_GL_FUNCTIONS(X)                                                                           \
    X(PFNGLGETERRORPROC, GetError) X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETINTEGERVPROC, GetIntegerv)  \
    X(PFNGLENABLEPROC, Enable) X(PFNGLDISABLEPROC, Disable) X(PFNGLBLENDFUNCPROC, BlendFunc)              \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation) X(PFNGLDEPTHFUNCPROC, DepthFunc)                             \
    X(PFNGLDEPTHMASKPROC, DepthMask) X(PFNGLDEPTHRANGEPROC, DepthRange) X(PFNGLSTENCILFUNCPROC, StencilFunc) \
    X(PFNGLSTENCILOPPROC, StencilOp) X(PFNGLSTENCILMASKPROC, StencilMask) X(PFNGLCULLFACEPROC, CullFace)   \
    X(PFNGLFRONTFACEPROC, FrontFace) X(PFNGLCOLORMASKPROC, ColorMask) X(PFNGLVIEWPORTPROC, Viewport)        \
    X(PFNGLSCISSORPROC, Scissor) X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARDEPTHPROC, ClearDepth)     \
    X(PFNGLCLEARSTENCILPROC, ClearStencil) X(PFNGLCLEARPROC, Clear) X(PFNGLGENTEXTURESPROC, GenTextures)    \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures) X(PFNGLBINDTEXTUREPROC, BindTexture)                        \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D) X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                            \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri) X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                      \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap) X(PFNGLPIXELSTOREIPROC, PixelStorei)                        \
    X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                            \
    X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)                                  \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData) X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                  \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)        \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                          \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                                        \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)        \
    X(PFNGLDRAWARRAYSPROC, DrawArrays) X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)          \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)        \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)    \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                            \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer) X(PFNGLREADPIXELSPROC, ReadPixels)                       \
    X(PFNGLREADBUFFERPROC, ReadBuffer) X(PFNGLDRAWBUFFERPROC, DrawBuffer)                                 \
    X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)                          \
    X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv)                         \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader)                 \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader)                       \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation) X(PFNGLBINDFRAGDATALOCATIONPROC, BindFragDataLocation) \
    X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                           \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLDELETEPROGRAMPROC, DeleteProgram)             \
    X(PFNGLUSEPROGRAMPROC, UseProgram) X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                  \
    X(PFNGLUNIFORM1IPROC, Uniform1i) X(PFNGLUNIFORM1FPROC, Uniform1f) X(PFNGLUNIFORM2FPROC, Uniform2f)      \
    X(PFNGLUNIFORM4FPROC, Uniform4f) X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                   \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv) X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv)          \
    X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex) X(PFNGLGENSAMPLERSPROC, GenSamplers)                     \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers) X(PFNGLBINDSAMPLERPROC, BindSampler)                       \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri) X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)   \
    X(PFNGLFINISHPROC, Finish) X(PFNGLTRANSFORMFEEDBACKVARYINGSPROC, TransformFeedbackVaryings)           \
    X(PFNGLBEGINTRANSFORMFEEDBACKPROC, BeginTransformFeedback)                                           \
    X(PFNGLENDTRANSFORMFEEDBACKPROC, EndTransformFeedback) X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)     \
    X(PFNGLGETBUFFERSUBDATAPROC, GetBufferSubData)

// Holds one pointer per list entry, named as in the list, so calls read as gl.Enable(cap) through
// a reference to the table. Every pointer starts null and gets its value only from LoadFunctions;
// calling one before it is filled calls through null.
struct Functions {
// Expands each list entry to a member of that pointer type, initialised to nullptr; the macro is
// undefined right after so its name goes no further.
#define WOOLRUN_GL_MEMBER(type, name) type name = nullptr;
    WOOLRUN_GL_FUNCTIONS(WOOLRUN_GL_MEMBER)
#undef WOOLRUN_GL_MEMBER
};

// Fills the table from the current context; false (with a log line naming the first missing
// entry point) when one is missing.
bool LoadFunctions(Functions* fns);

}  // namespace plat::d3d9::gl
