// Direct3D 9's fixed-function vertex lighting on the CPU, written from its published equations
// and kept apart from the GL back end's programs, so pixels can be checked against it.
#pragma once

#include <d3d9types.h>

#include <cstdint>
#include <vector>

namespace testsupport {

struct RefColour {
    double r = 0, g = 0, b = 0, a = 0;
};

struct RefVertex {
    D3DVECTOR position = {0, 0, 0};
    D3DVECTOR normal = {0, 0, 0};
    bool      hasDiffuse = false;
    D3DCOLOR  diffuse = 0xFFFFFFFFu;
    bool      hasSpecular = false;
    D3DCOLOR  specular = 0;
};

struct RefLighting {
    D3DMATRIX              world;
    D3DMATRIX              view;
    D3DMATERIAL9           material;
    std::vector<D3DLIGHT9> lights;  // the enabled ones
    D3DCOLOR               ambient = 0;
    bool                   colourVertex = true;
    DWORD                  diffuseSource = D3DMCS_COLOR1;
    DWORD                  ambientSource = D3DMCS_MATERIAL;
    DWORD                  specularSource = D3DMCS_COLOR2;
    DWORD                  emissiveSource = D3DMCS_MATERIAL;
    bool                   normalise = false;
    bool                   specular = false;
    bool                   localViewer = true;
};

D3DMATRIX RefIdentity();
D3DMATRIX RefMultiply(const D3DMATRIX& a, const D3DMATRIX& b);  // a then b (row vectors)
D3DMATRIX RefScale(float s);
D3DMATRIX RefTranslate(float x, float y, float z);
D3DMATRIX RefRotateY(float radians);
D3DMATRIX RefPerspective(float yScale, float aspect, float zn, float zf);  // left-handed

// The lit diffuse colour (oD0) and, when asked, the specular colour (oD1) of one vertex.
RefColour RefLight(const RefLighting& state, const RefVertex& vertex, RefColour* specular = nullptr);
RefColour RefFromArgb(D3DCOLOR c);
uint32_t  RefToArgb(const RefColour& c);  // saturated, rounded

}  // namespace testsupport
