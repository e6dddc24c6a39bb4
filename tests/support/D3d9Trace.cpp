/*
 * Filters the recording back end's call trace by method name, and copies out the bytes of the
 * driver's last dynamic vertex-buffer lock. Traced names may carry an interface prefix; MethodOf
 * strips it so that a bare method name matches too.
 */
#include "tests/support/D3d9Trace.h"

#include <plat/D3d9Test.h>

#include <algorithm>

#include "engine/d3d9/RwD3D9VertexBuffer.h"

namespace test {

namespace {

// "IDirect3DDevice9::DrawPrimitive" becomes "DrawPrimitive"; a name without "::" comes back whole.
std::string MethodOf(const std::string& full) {
    const size_t at = full.rfind("::");
    return at == std::string::npos ? full : full.substr(at + 2);
}

}  // namespace

std::vector<std::string> CallArgs(const char* name) {
    std::vector<std::string> out;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        // A bare name matches that method on any interface.
        if (call.name == name || MethodOf(call.name) == name) out.push_back(call.args);
    }
    return out;
}

std::string LastCallArgs(const char* name) {
    const std::vector<std::string> all = CallArgs(name);
    return all.empty() ? std::string() : all.back();
}

std::vector<std::string> CallsAmong(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        const std::string method = MethodOf(call.name);
        // Collects the bare method names, never the full ones.
        if (std::find(names.begin(), names.end(), method) != names.end()) out.push_back(method);
    }
    return out;
}

std::vector<unsigned char> LastRingBytes() {
    const void* data = nullptr;
    RwUInt32 bytes = 0;
    RwD3D9DynamicVertexBufferLastLock(&data, &bytes);
    // Without a lock, the pointer stays null and the result is empty. Otherwise the bytes are
    // copied, so later locks leave the result alone.
    if (data == nullptr) return {};
    const unsigned char* at = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(at, at + bytes);
}

}  // namespace test
