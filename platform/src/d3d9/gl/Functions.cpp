/*
 * Resolves each entry point in the WOOLRUN_GL_FUNCTIONS list, in list order, by asking SDL for
 * "gl" plus its name; the first null result is logged and stops loading, leaving that pointer and
 * every later one null.
 */
#include "d3d9/gl/Functions.h"

#include <SDL.h>

#include <string>

#include "d3d9/core/Core.h"

namespace plat::d3d9::gl {

bool LoadFunctions(Functions* f) {
#define WOOLRUN_GL_LOAD(type, name)                                                              \
    f->name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                         \
    if (f->name == nullptr) {                                                                     \
        Log("IDirect3D9::CreateDevice", (std::string("OpenGL entry point missing: gl") + #name).c_str()); \
        return false;                                                                             \
    }
    WOOLRUN_GL_FUNCTIONS(WOOLRUN_GL_LOAD)
#undef WOOLRUN_GL_LOAD
    return true;
}

}  // namespace plat::d3d9::gl
