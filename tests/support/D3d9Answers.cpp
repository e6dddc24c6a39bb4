/*
 * Builds a single test adapter for the recording back end from a D3d9Answers and installs it,
 * together with matching record options. The default caps are adjusted by the flags, and the
 * adapter gets one 1024 x 768 at 60 mode in the desktop format. Callbacks answer the device's
 * format queries from a copy of the answers. The adapter and the options are set in the same call,
 * so the format answers and the recorder's P8 and DXT handling always agree.
 */
#include "tests/support/D3d9Answers.h"

#include <plat/D3d9Test.h>

namespace test {

namespace {

// Uncompressed texture formats that are accepted without any flag, unless refuseTextures or the
// refused set turns them down.
bool Plain(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_L8:
            return true;
        default:
            return false;
    }
}

// These formats pass both the depth-stencil format check and the depth-stencil match.
bool Depth(D3DFORMAT f) { return f == D3DFMT_D24S8 || f == D3DFMT_D24X8 || f == D3DFMT_D16; }

// Both tests must hold: the value lies between DXT1 and DXT5, and its low 24 bits equal the shared
// constant.
bool Dxt(D3DFORMAT f) { return f >= D3DFMT_DXT1 && f <= D3DFMT_DXT5 && (f & 0xFFFFFF) == 0x545844; }

}  // namespace

void UseD3d9Answers(const D3d9Answers& answers) {
    plat::D3d9TestAdapter a;
    a.caps = plat::D3d9DefaultCaps();
    if (answers.pow2) a.caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    if (answers.squareOnly) a.caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    // With either size restriction, the conditional non-power-of-two bit is cleared, so the caps
    // never claim both.
    if (answers.pow2 || answers.squareOnly) a.caps.TextureCaps &= ~static_cast<DWORD>(D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
    if (answers.alphaPalette) a.caps.TextureCaps |= D3DPTEXTURECAPS_ALPHAPALETTE;
    if (!answers.autoMipmaps) a.caps.Caps2 &= ~static_cast<DWORD>(D3DCAPS2_CANAUTOGENMIPMAP);
    a.desktop = {1024, 768, 60, answers.desktop};
    a.modes = {{answers.desktop, {{1024, 768, 60, answers.desktop}}}};
    a.checkDeviceType = [](D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) { return D3D_OK; };
    // The callback captures its own copy, so it does not depend on the caller's object still
    // existing when the device layer queries formats.
    const D3d9Answers copy = answers;
    a.checkDeviceFormat = [copy](D3DFORMAT, DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) -> HRESULT {
        // Depth-stencil requests succeed only for Depth formats, and never on cube textures: D24S8
        // on a cube texture gives NOTAVAILABLE.
        if (usage & D3DUSAGE_DEPTHSTENCIL) return Depth(format) && type != D3DRTYPE_CUBETEXTURE ? D3D_OK : D3DERR_NOTAVAILABLE;
        // Render targets accept only these three formats; an accepted one still goes through the
        // automatic-mipmap check below.
        if (usage & D3DUSAGE_RENDERTARGET) {
            const bool target = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
            if (!target) return D3DERR_NOTAVAILABLE;
        } else {
            // Refusals are checked first, so a refused P8 fails even when palettes is on.
            if (copy.refuseTextures || copy.refused.count(format)) return D3DERR_NOTAVAILABLE;
            const bool special = (format == D3DFMT_P8 && copy.palettes) || (Dxt(format) && copy.dxt);
            if (!Plain(format) && !special) return D3DERR_NOTAVAILABLE;
            // A P8 or DXT texture that asks for automatic mip levels gets the NOAUTOGEN success
            // code whatever autoMipmaps says. For example, DXT1 with dxt on and AUTOGENMIPMAP
            // returns D3DOK_NOAUTOGEN.
            if (special && (usage & D3DUSAGE_AUTOGENMIPMAP)) return D3DOK_NOAUTOGEN;
        }
        if ((usage & D3DUSAGE_AUTOGENMIPMAP) && !copy.autoMipmaps) return D3DOK_NOAUTOGEN;
        return D3D_OK;
    };
    a.checkDepthStencilMatch = [](D3DFORMAT, D3DFORMAT, D3DFORMAT depth) {
        return Depth(depth) ? D3D_OK : D3DERR_NOTAVAILABLE;
    };
    // Replaces the adapter list with this single adapter.
    plat::D3d9SetTestAdapters({a});
    plat::D3d9RecordOptions options;
    options.palettes = answers.palettes;
    options.dxt = answers.dxt;
    plat::D3d9SetRecordOptions(options);
}

}  // namespace test
