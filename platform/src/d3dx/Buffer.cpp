#include "d3dx/Buffer.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace plat {
namespace {

class Buffer final : public ID3DXBuffer {
public:
    Buffer(unsigned char* bytes, DWORD size) : m_bytes(bytes), m_size(size) {}
    ULONG AddRef() override { return ++m_count; }
    // A Release past zero would free twice: the buffer is gone after the count reaches 0, so a
    // further call is the caller's use after free, as with any reference-counted object.
    ULONG Release() override {
        const ULONG left = --m_count;
        if (left == 0) delete this;
        return left;
    }
    LPVOID GetBufferPointer() override { return m_bytes; }
    DWORD  GetBufferSize() override { return m_size; }

private:
    ~Buffer() { delete[] m_bytes; }
    unsigned char* m_bytes;
    DWORD          m_size;
    ULONG          m_count = 1;
};

}  // namespace

ID3DXBuffer* D3dxCreateBuffer(const void* data, size_t size) {
    if (size > UINT32_MAX) return nullptr;
    // Never a zero-length allocation: GetBufferPointer of an empty buffer still points somewhere.
    unsigned char* bytes = new (std::nothrow) unsigned char[size == 0 ? 1 : size];
    if (bytes == nullptr) return nullptr;
    if (size != 0) std::memcpy(bytes, data, size);
    Buffer* buffer = new (std::nothrow) Buffer(bytes, static_cast<DWORD>(size));
    if (buffer == nullptr) delete[] bytes;
    return buffer;
}

void D3dxSetErrorText(LPD3DXBUFFER* out, const std::string& text) {
    if (out == nullptr) return;
    *out = D3dxCreateBuffer(text.c_str(), text.size() + 1);
}

}  // namespace plat
