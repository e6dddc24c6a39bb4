// What reached the recording device's trace, for tests that check that something was drawn.
#pragma once

#include <plat/D3d9Test.h>

#include <cstddef>

namespace test {

// Draw calls since the trace was last cleared (plat::D3d9ClearCalls), but for the engine's own
// logo, the one triangle fan a camera's end update draws over every frame.
inline size_t DrawCalls() {
    size_t draws = 0;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        const bool indexed = call.name == "IDirect3DDevice9::DrawIndexedPrimitive";
        const bool plain = call.name == "IDirect3DDevice9::DrawPrimitive";
        const bool fan = call.args.rfind("6,", 0) == 0;  // D3DPT_TRIANGLEFAN
        if (indexed || (plain && !fan)) ++draws;
    }
    return draws;
}

}  // namespace test
