// Placeholder until the GL back end lands: it opens nothing.
#include "d3d9/core/Backend.h"

namespace plat::d3d9 {

namespace {
HRESULT Open(DeviceCore&) { return Fail("IDirect3D9::CreateDevice", "no OpenGL context", D3DERR_NOTAVAILABLE); }
}  // namespace

const Backend g_d3d9Gl = {
    "gl", false, Open, g_d3d9Record.close, g_d3d9Record.resize, g_d3d9Record.createResource,
    g_d3d9Record.destroyResource, g_d3d9Record.uploadLevel, g_d3d9Record.uploadSurface, g_d3d9Record.uploadBuffer,
    g_d3d9Record.generateMips, g_d3d9Record.readBack, g_d3d9Record.clear, g_d3d9Record.stretchRect,
    g_d3d9Record.colourFill, g_d3d9Record.draw, g_d3d9Record.present, g_d3d9Record.createShader,
};

}  // namespace plat::d3d9
