// Reading the recording device's call trace: the arguments of the calls of one method, and the
// vertices the last draw from the driver's dynamic ring read.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/RwTypes.h"

namespace test {

// The arguments of every traced call of that method, by full name ("IDirect3DDevice9::DrawPrimitive")
// or by method name alone ("DrawPrimitive"), in order.
std::vector<std::string> CallArgs(const char* name);
// The arguments of the last such call, empty when there was none.
std::string LastCallArgs(const char* name);
// The method names of the calls, in order, of those whose method name is among names.
std::vector<std::string> CallsAmong(const std::vector<std::string>& names);

// The last ring lock's bytes as vertices of type T.
template <typename T>
std::vector<T> LastRingVertices();
std::vector<unsigned char> LastRingBytes();

template <typename T>
std::vector<T> LastRingVertices() {
    const std::vector<unsigned char> bytes = LastRingBytes();
    std::vector<T> out(bytes.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

}  // namespace test
