// What reached the recording device's trace, for tests that check that something was drawn.
#pragma once

#include <plat/D3d9Test.h>

#include <cstddef>

namespace test {

// Draw calls since the trace was last cleared (plat::D3d9ClearCalls).
inline size_t DrawCalls() {
    return plat::D3d9CallCount("DrawIndexedPrimitive") + plat::D3d9CallCount("DrawPrimitive");
}

}  // namespace test
