// What the recording device answers about textures, for tests of the driver's format choices:
// caps bits (power-of-two and square-only sizes, alpha palettes, automatic mip levels), the
// formats it accepts (P8 with palettes, DXT1-5, or nothing at all) and the desktop format. Takes
// effect at the next engine open (the adapter is read when the device layer is created).
#pragma once

#include <d3d9.h>

#include <set>

namespace test {

struct D3d9Answers {
    bool pow2 = false;
    bool squareOnly = false;
    bool alphaPalette = false;
    bool autoMipmaps = true;      // D3DCAPS2_CANAUTOGENMIPMAP
    bool palettes = false;        // P8 accepted
    bool dxt = false;             // DXT1-5 accepted
    bool refuseTextures = false;  // no texture format at all
    std::set<D3DFORMAT> refused;  // these formats refused for textures
    D3DFORMAT desktop = D3DFMT_X8R8G8B8;
};

// Installs the answers (and the record options P8 and DXT need) on the recording back end.
void UseD3d9Answers(const D3d9Answers& answers);

}  // namespace test
