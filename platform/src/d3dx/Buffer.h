// The library's byte buffers, as the shader calls hand them out.
#pragma once
#include <d3dx9.h>

#include <cstddef>
#include <string>

namespace plat {

// A buffer holding a copy of `size` bytes, with one reference; null when the size does not fit
// a DWORD or memory runs out.
ID3DXBuffer* D3dxCreateBuffer(const void* data, size_t size);

// Hands an error text (NUL-terminated) to a caller that asked for one: *out stays null
// otherwise. Used by every failing shader call.
void D3dxSetErrorText(LPD3DXBUFFER* out, const std::string& text);

}  // namespace plat
