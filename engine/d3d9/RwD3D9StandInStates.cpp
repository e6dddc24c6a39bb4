// Stand-in, replaced by the render-state cache (engine/d3d9/, the driver's cached render,
// texture-stage and sampler states with the material set-up).
#include "engine/d3d9/RwD3D9StandInStates.h"

#include <d3d9.h>

#include "engine/core/RwRaster.h"
#include "engine/core/RwTexture.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9Lights.h"
#include "engine/d3d9/RwD3D9StandIn.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMaterial.h"

// With no device the value is 0, because word starts at 0.
void RwD3D9GetRenderState(RwUInt32 state, RwUInt32* value) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    DWORD word = 0;
    if (device != nullptr) device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &word);
    *value = word;
}

// With no device the state is dropped and nothing reports it.
void RwD3D9SetTextureStageState(RwUInt32 stage, RwUInt32 type, RwUInt32 value) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device != nullptr) device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value);
}

// FALSE only when there is no device.
RwBool RwD3D9SetTexture(RwTexture* texture, RwUInt32 stage) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return FALSE;
    void* object = nullptr;
    if (texture != nullptr && texture->raster != nullptr) object = RwD3D9RasterExtGet(texture->raster)->object;
    device->SetTexture(stage, static_cast<IDirect3DBaseTexture9*>(object));
    return TRUE;
}

// Sets only the blend enable, not the blend factors.
void RwD3D9SetVertexAlpha(RwBool on) { RwD3D9SetRenderState(D3DRS_ALPHABLENDENABLE, on ? TRUE : FALSE); }

RwBool RwD3D9SetMaterialLighting(const RpMaterialSurfaceProperties* surface, const RwRGBA* colour, RwUInt32 flags) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return FALSE;
    // The ambient sum of the lights; it scales the material ambient in every branch.
    const RwRGBAReal& l = *RwD3D9LightsGetAmbient();
    const RwReal a = surface->ambient, d = surface->diffuse;
    const bool prelit = (flags & 0x08) != 0;
    const bool white = colour->red == 255 && colour->green == 255 && colour->blue == 255 && colour->alpha == 255;
    D3DMATERIAL9 m = {};
    // This branch runs when the colour does not modulate or is opaque white, and its diffuse is
    // plain grey: d = 0.5 gives (0.5, 0.5, 0.5, 1).
    if ((flags & 0x40) == 0 || white) {
        m.Diffuse = {d, d, d, 1.0f};
        RwD3D9SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
        RwD3D9SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
        // For pre-lit meshes the vertex colour becomes emissive, so the baked lighting adds on top
        // of the lit result.
        RwD3D9SetRenderState(D3DRS_COLORVERTEX, prelit ? TRUE : FALSE);
        RwD3D9SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, prelit ? D3DMCS_COLOR1 : D3DMCS_MATERIAL);
        if (a == 1.0f) {
            m.Ambient = {l.red, l.green, l.blue, 1.0f};
        } else {
            m.Ambient = {l.red * a, l.green * a, l.blue * a, 1.0f};
        }
    } else {
        // Colour bytes run from 0 to 255, so they are scaled to 0..1: red 128 with d = 1 gives
        // about 0.502.
        const RwReal s = d / 255.0f, k = a / 255.0f;
        m.Diffuse = {colour->red * s, colour->green * s, colour->blue * s, colour->alpha / 255.0f};
        // Colour times light ambient times the ambient coefficient: red 255, light 0.5 and a = 1
        // give 0.5.
        const D3DCOLORVALUE lit = {colour->red * l.red * k, colour->green * l.green * k, colour->blue * l.blue * k, 1.0f};
        if (prelit) {
            // The global ambient becomes the material colour as ARGB and ambient comes from vertex
            // colour 1; the material ambient is zeroed, and lit moves to emissive.
            RwD3D9SetRenderState(D3DRS_AMBIENT, static_cast<RwUInt32>(colour->alpha) << 24 |
                                                    static_cast<RwUInt32>(colour->red) << 16 |
                                                    static_cast<RwUInt32>(colour->green) << 8 | colour->blue);
            RwD3D9SetRenderState(D3DRS_COLORVERTEX, TRUE);
            RwD3D9SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
            RwD3D9SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
            m.Ambient = {0.0f, 0.0f, 0.0f, 1.0f};
            m.Emissive = lit;
        } else {
            RwD3D9SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
            RwD3D9SetRenderState(D3DRS_COLORVERTEX, FALSE);
            RwD3D9SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
            RwD3D9SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
            m.Ambient = lit;
        }
    }
    // Alpha is forced to 1 in every branch; the emissive alpha too, since it stays zero from the
    // initialiser in two of the branches.
    m.Ambient.a = 1.0f;
    m.Specular = {0.0f, 0.0f, 0.0f, 1.0f};
    m.Emissive.a = 1.0f;
    m.Power = 0.0f;
    // TRUE only when the device accepts the material.
    return SUCCEEDED(device->SetMaterial(&m)) ? TRUE : FALSE;
}

// Every state goes straight to the device, so nothing is left to flush.
void RwD3D9RenderStateFlush(void) {}
