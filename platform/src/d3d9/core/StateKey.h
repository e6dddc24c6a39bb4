// What a draw's programs depend on, folded into one fixed-size key: equal keys draw with the
// same generated program, so the GL back end caches one linked program per key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plat::d3d9 {

struct DeviceCore;
struct DrawCall;

// Fixed-function input slots (also the GL attribute locations of generated programs).
enum Attr : int {
    kAttrPosition = 0,
    kAttrBlendWeight = 1,
    kAttrBlendIndices = 2,
    kAttrNormal = 3,
    kAttrColour0 = 4,
    kAttrColour1 = 5,
    kAttrTex0 = 6,  // 6-13
    kAttrTangent = 14,
    kAttrCount = 16,
};
// The slot of a declaration usage, or -1 when fixed function reads no such input.
int AttrOf(int usage, int usageIndex);
// Where an element feeds the draw: its fixed-function slot, or with a vertex shader bound the
// vN register the shader declares for that usage (-1: not read).
int InputLocation(const DeviceCore& device, int usage, int usageIndex);

struct StageKey {
    uint8_t colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2, texCoord, texture;
};

struct StateKey {
    uint16_t inputMask;       // bit per Attr present
    uint16_t signedNormMask;  // bit per Attr read as c / 32767 (GL 3.3 normalises otherwise)
    uint8_t  texSize[8];      // components of each texture-coordinate input
    uint8_t  positionT;
    uint8_t  lighting;
    uint8_t  lightTypes[8];   // enabled lights in index order; 0 ends the list
    uint8_t  colourVertex, diffuseSource, ambientSource, specularSource, emissiveSource;
    uint8_t  normalise, specular, localViewer;
    uint8_t  alphaFunc;       // 0: no alpha test
    uint8_t  flat;
    uint8_t  pad[2];
    uint32_t shader;          // vertex shader id; 0: fixed function
    StageKey stage[8];        // up to the first DISABLE; the rest zero

    bool operator==(const StateKey& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};

struct StateKeyHash {
    size_t operator()(const StateKey& k) const {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(&k);
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < sizeof(k); ++i) h = (h ^ p[i]) * 1099511628211ull;
        return size_t(h);
    }
};

// Builds the key of the draw about to be made; false with a log line (once per refused key)
// when the state asks for what the layer does not serve.
bool BuildStateKey(const DeviceCore& device, const DrawCall& draw, StateKey* key);

}  // namespace plat::d3d9
