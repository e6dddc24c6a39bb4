// What reached the recording device's trace, for tests that check that something was drawn.
#pragma once

#include <plat/D3d9Test.h>

#include <cstddef>

namespace test {

// Indexed draws since the trace was last cleared (plat::D3d9ClearCalls): what the pipelines draw
// from their records. The built-in logo each camera's end of update draws is not indexed.
inline size_t DrawCalls() { return plat::D3d9CallCount("DrawIndexedPrimitive"); }

}  // namespace test
