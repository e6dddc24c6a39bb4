// The demo scene of the Direct3D 9-shaped layer: a lit, textured, z-buffered cube in
// perspective; quads lit by a directional and a point light (material from COLOR1 and from the
// material); alpha-tested and blended quads over a checker; a TFACTOR modulate on stage 1; a
// transformed quad. Drawn by the pixel tests and shown by tools/d3d9scene.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

namespace d3d9scene {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Draws one frame into the device's render target (its own BeginScene/EndScene); false when a
// call fails. Makes and releases its own resources.
bool DrawScene(IDirect3DDevice9* device);

// Pixels whose colour follows from Direct3D 9's equations alone, worked out on the CPU.
struct Sample {
    const char* what;
    int         x, y;
    uint32_t    expected;  // A8R8G8B8
};
std::vector<Sample> ReferenceSamples();

}  // namespace d3d9scene
