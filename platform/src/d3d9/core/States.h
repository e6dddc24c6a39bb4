// The stored states of a device with Direct3D 9's documented defaults: render states 0-209,
// 8 stages x 33 stage states, 8 samplers x 13 sampler states.
#pragma once

#include <d3d9types.h>

namespace plat::d3d9 {

constexpr int kRenderStates = 210;
constexpr int kStageStates = 33;
constexpr int kSamplerStates = 14;  // 1-13 used

struct States {
    DWORD render[kRenderStates];
    DWORD stage[8][kStageStates];
    DWORD sampler[8][kSamplerStates];
};

// The defaults; ZENABLE follows whether the device has an automatic depth buffer.
void SetDefaultStates(States* states, bool autoDepth);
D3DMATRIX Identity();

inline float AsFloat(DWORD v) {
    float f;
    __builtin_memcpy(&f, &v, 4);
    return f;
}
inline DWORD AsDword(float f) {
    DWORD v;
    __builtin_memcpy(&v, &f, 4);
    return v;
}

}  // namespace plat::d3d9
