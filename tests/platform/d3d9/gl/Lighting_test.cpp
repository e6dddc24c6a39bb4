// Lighting on GL against the CPU reference of Direct3D 9's equations: each case is a quad so
// small in the world (a telephoto projection makes it 12 pixels wide) that its four vertices
// light alike, so its centre pixel is the reference colour of its centre.
#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/d3d9/gl/GlFixture.h"
#include "tests/support/D3d9Reference.h"

namespace {

using testsupport::RefLighting;
using testsupport::RefVertex;

// Field order follows the FVF's vertex layout: position, normal, diffuse colour, specular colour.
struct LitVertex {  // D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR
    float    x, y, z;
    float    nx, ny, nz;
    D3DCOLOR diffuse, specular;
};

// Every light gets the same colours, attenuation and cone, so cases differ only by type, position
// and direction; at distance 2 the attenuation is 1 / (0.5 + 0.2 * 2 + 0.05 * 4) = 1 / 1.1.
D3DLIGHT9 Light(D3DLIGHTTYPE type, D3DVECTOR position, D3DVECTOR direction) {
    D3DLIGHT9 l{};
    l.Type = type;
    l.Diffuse = {0.9f, 0.8f, 0.7f, 1.0f};
    l.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    l.Ambient = {0.1f, 0.1f, 0.2f, 1.0f};
    l.Position = position;
    l.Direction = direction;
    l.Range = 100.0f;
    l.Attenuation0 = 0.5f;
    l.Attenuation1 = 0.2f;
    l.Attenuation2 = 0.05f;
    l.Theta = 0.4f;
    l.Phi = 0.9f;
    l.Falloff = 1.5f;
    return l;
}

// why labels the case in failure traces; withColours picks the vertex diffuse and specular under
// test instead of white and black.
struct Case {
    std::string why;
    RefLighting state;
    D3DVECTOR   normal;
    bool        withColours;
};

class D3d9LightingGl : public d3d9test::D3d9Gl {
protected:
    void SetUp() override { OpenGl(128, 128); }
};

TEST_F(D3d9LightingGl, MatchesTheReferenceEquations) {
    D3DMATERIAL9 material{};
    material.Diffuse = {0.8f, 0.6f, 0.4f, 0.75f};
    material.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    material.Specular = {0.6f, 0.6f, 0.6f, 1.0f};
    material.Emissive = {0.05f, 0.0f, 0.1f, 1.0f};
    material.Power = 8.0f;
    RefLighting base;
    base.world = testsupport::RefIdentity();
    base.view = testsupport::RefIdentity();
    base.material = material;
    base.ambient = 0xFF202020u;

    const D3DVECTOR facing = {0, 0, -1};
    std::vector<Case> cases;
    // The default normal faces the camera, which with an identity view looks along +z.
    auto add = [&](std::string why, RefLighting s, D3DVECTOR n = {0, 0, -1}, bool colours = false) {
        cases.push_back({std::move(why), std::move(s), n, colours});
    };
    {
        RefLighting s = base;
        // The light travels along +z onto a quad whose normal faces -z; reversed below it lights
        // only the back, leaving ambient and emissive.
        s.lights = {Light(D3DLIGHT_DIRECTIONAL, {}, {0, 0, 1})};
        add("directional, facing", s);
        add("directional, tilted normal", s, {0.6f, 0, -0.8f});
        s.lights[0].Direction = {0, 0, -1};
        add("directional, from behind: ambient only", s);
    }
    {
        RefLighting s = base;
        // About 2 units from the quads at z = 5, so inside the range of 100; a range of 1 puts
        // them beyond it.
        s.lights = {Light(D3DLIGHT_POINT, {0.3f, 0.2f, 3.0f}, {})};
        add("point, attenuated", s);
        s.lights[0].Range = 1.0f;
        add("point, beyond its range", s);
    }
    {
        RefLighting s = base;
        // Aimed along the view axis, the cone covers quads near that axis, well within Theta / 2 =
        // 0.2 radians.
        s.lights = {Light(D3DLIGHT_SPOT, {0, 0, 0}, {0, 0, 1})};
        add("spot, inside the cone", s);
        // Tilted by about 0.29 radians, between Theta / 2 = 0.2 and Phi / 2 = 0.45; a 45-degree
        // tilt lies beyond Phi / 2.
        s.lights[0].Direction = {0.3f, 0, 1};
        add("spot, in the penumbra", s);
        s.lights[0].Direction = {1, 0, 1};
        add("spot, outside", s);
    }
    {
        RefLighting s = base;
        s.lights = {Light(D3DLIGHT_DIRECTIONAL, {}, {0.2f, -0.3f, 1}), Light(D3DLIGHT_POINT, {-0.5f, 0, 4}, {})};
        s.diffuseSource = D3DMCS_COLOR1;
        s.ambientSource = D3DMCS_COLOR1;
        s.emissiveSource = D3DMCS_COLOR2;
        add("two lights, diffuse and ambient from COLOR1, emissive from COLOR2", s, facing, true);
        // With COLORVERTEX off the material sources are ignored and the material's own colours are
        // used.
        s.colourVertex = false;
        add("colour vertex off: the material", s, facing, true);
        s.colourVertex = true;
        s.diffuseSource = D3DMCS_MATERIAL;
        s.specular = true;
        s.specularSource = D3DMCS_COLOR2;
        // The tilted normal keeps the highlight below full so the specular term is measured, not
        // just saturated.
        add("specular from COLOR2, local viewer", s, {0.1f, 0.1f, -1}, true);
    }
    {
        RefLighting s = base;
        s.lights = {Light(D3DLIGHT_DIRECTIONAL, {}, {0.5f, 0, 1})};
        // The scale changes the transformed normals' length, so lighting differs from the
        // unit-length case unless NORMALIZENORMALS is set.
        s.world = testsupport::RefScale(0.4f);
        add("scaled world, normals not normalised", s);
        s.normalise = true;
        add("scaled world, NORMALIZENORMALS", s);
    }
    // The picture holds a 4 x 4 grid of cells, one per case.
    ASSERT_LE(cases.size(), 16u);

    // 128 x 128 pixels see 0.1 x 0.1 world units at z = 5: a 4 x 4 grid of 32-pixel cells.
    const float yScale = 100.0f, depth = 5.0f, cell = 0.025f, half = 0.005f;
    D3DMATRIX projection = testsupport::RefPerspective(yScale, 1.0f, 1.0f, 100.0f);
    dev_->SetTransform(D3DTS_PROJECTION, &projection);
    PlainStates();
    dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    const D3DCOLOR vertexDiffuse = 0xC0D08040u, vertexSpecular = 0xFF2040A0u;
    std::vector<D3DVECTOR> centres;
    for (size_t i = 0; i < cases.size(); ++i) {
        const RefLighting& s = cases[i].state;
        // The centre in world space: the grid cell's centre on screen, undone through the world.
        float cx = -0.05f + cell * (float(i % 4) + 0.5f), cy = 0.05f - cell * (float(i / 4) + 0.5f);
        // Only _11 is read, so the world is taken as a uniform scale; dividing by it lets the
        // world put the centre back at z = 5 in its cell, e.g. scale 0.4 places it at z = 12.5.
        float inv = 1.0f / s.world._11;
        D3DVECTOR c = {cx * inv, cy * inv, depth * inv};
        centres.push_back(c);
        dev_->SetTransform(D3DTS_WORLD, &s.world);
        dev_->SetTransform(D3DTS_VIEW, &s.view);
        dev_->SetMaterial(&s.material);
        dev_->SetRenderState(D3DRS_AMBIENT, s.ambient);
        dev_->SetRenderState(D3DRS_COLORVERTEX, s.colourVertex);
        dev_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, s.diffuseSource);
        dev_->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, s.ambientSource);
        dev_->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, s.specularSource);
        dev_->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, s.emissiveSource);
        dev_->SetRenderState(D3DRS_NORMALIZENORMALS, s.normalise);
        dev_->SetRenderState(D3DRS_SPECULARENABLE, s.specular);
        dev_->SetRenderState(D3DRS_LOCALVIEWER, s.localViewer);
        // Lights left on by an earlier case would still light this one; indices 0 to 7 cover each
        // index used here.
        for (DWORD l = 0; l < 8; ++l) dev_->LightEnable(l, FALSE);
        for (size_t l = 0; l < s.lights.size(); ++l) {
            // Lights go to indices 0 and 7, so an index gap must not change the result.
            ASSERT_EQ(dev_->SetLight(DWORD(l * 7), &s.lights[l]), D3D_OK);  // sparse indices
            ASSERT_EQ(dev_->LightEnable(DWORD(l * 7), TRUE), D3D_OK);
        }
        D3DVECTOR n = cases[i].normal;
        D3DCOLOR d = cases[i].withColours ? vertexDiffuse : 0xFFFFFFFFu;
        D3DCOLOR sp = cases[i].withColours ? vertexSpecular : 0u;
        float h = half * inv;
        // Top-left, top-right, bottom-left, bottom-right: the order a two-triangle strip needs.
        LitVertex quad[4] = {{c.x - h, c.y + h, c.z, n.x, n.y, n.z, d, sp}, {c.x + h, c.y + h, c.z, n.x, n.y, n.z, d, sp},
                             {c.x - h, c.y - h, c.z, n.x, n.y, n.z, d, sp}, {c.x + h, c.y - h, c.z, n.x, n.y, n.z, d, sp}};
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex)), D3D_OK);
    }
    dev_->EndScene();
    testsupport::ArgbPicture p = Read();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].why);
        RefVertex v;
        v.position = centres[i];
        v.normal = cases[i].normal;
        v.hasDiffuse = v.hasSpecular = true;  // the FVF carries both
        v.diffuse = cases[i].withColours ? vertexDiffuse : 0xFFFFFFFFu;
        v.specular = cases[i].withColours ? vertexSpecular : 0u;
        testsupport::RefColour specular;
        testsupport::RefColour lit = testsupport::RefLight(cases[i].state, v, &specular);
        // With specular on, the diffuse sum saturates at 1 per channel before the specular term is
        // added.
        if (cases[i].state.specular) {
            lit.r = std::min(lit.r, 1.0) + specular.r;
            lit.g = std::min(lit.g, 1.0) + specular.g;
            lit.b = std::min(lit.b, 1.0) + specular.b;
        }
        // The centre pixel of the case's 32-pixel cell.
        int x = int(i % 4) * 32 + 16, y = int(i / 4) * 32 + 16;
        uint32_t want = testsupport::RefToArgb(lit);
        // Up to 2 per channel allows for rounding differences between the GPU and the reference.
        EXPECT_LE(testsupport::ChannelDistance(p.At(x, y), want), 2) << std::hex << p.At(x, y) << " want " << want;
    }
}

// One lit quad facing the camera at the picture's centre, as each case sets the device up.
class D3d9LightRulesGl : public d3d9test::D3d9Gl {
protected:
    void SetUp() override {
        OpenGl(32, 32);
        PlainStates();
        dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
        dev_->SetRenderState(D3DRS_COLORVERTEX, FALSE);  // the material's blue, not the vertices' white
        // A y scale of 1 lets half the view at z = 5 span 5 units, so the 2-unit quad covers the
        // centre pixel.
        D3DMATRIX projection = testsupport::RefPerspective(1.0f, 1.0f, 1.0f, 100.0f);
        dev_->SetTransform(D3DTS_PROJECTION, &projection);
        D3DMATERIAL9 material{};
        material.Diffuse = {0.0f, 0.0f, 1.0f, 1.0f};
        dev_->SetMaterial(&material);
    }
    D3DLIGHT9 White() {
        D3DLIGHT9 l{};
        l.Type = D3DLIGHT_DIRECTIONAL;
        l.Diffuse = l.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
        l.Direction = {0.0f, 0.0f, 1.0f};  // along the view axis, onto the quad
        return l;
    }
    // The quad's centre pixel, its colour without alpha.
    uint32_t DrawQuad(float z = 5.0f) {
        // A 2 x 2 quad at depth z whose normals face the camera.
        const LitVertex quad[4] = {{-1, 1, z, 0, 0, -1, 0xFFFFFFFFu, 0}, {1, 1, z, 0, 0, -1, 0xFFFFFFFFu, 0},
                                   {-1, -1, z, 0, 0, -1, 0xFFFFFFFFu, 0}, {1, -1, z, 0, 0, -1, 0xFFFFFFFFu, 0}};
        dev_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
        // A grey clear differs from every expected colour, so a quad that failed to draw cannot
        // pass.
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
        EXPECT_EQ(dev_->BeginScene(), D3D_OK);
        EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(LitVertex)), D3D_OK);
        dev_->EndScene();
        // Reads the back buffer anew on each call; alpha is dropped so only colour is compared.
        return Read().At(16, 16) & 0xFFFFFFu;
    }
};

// Without a local viewer the eye lies along the view axis: a light from the eye's side on a
// quad facing it gives the full highlight.
TEST_F(D3d9LightRulesGl, SpecularWithoutALocalViewer) {
    D3DMATERIAL9 material{};
    material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    material.Power = 20.0f;
    // This material has no diffuse colour, replacing the blue one, so only specular can light the
    // quad.
    dev_->SetMaterial(&material);
    D3DLIGHT9 light = White();
    light.Diffuse = {0.0f, 0.0f, 0.0f, 0.0f};
    dev_->SetLight(0, &light);
    dev_->LightEnable(0, TRUE);
    dev_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    dev_->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    dev_->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    // Light and eye both lie along -z from the surface, so the halfway vector equals the normal,
    // N.H = 1, and 1 raised to 20 gives full white.
    EXPECT_EQ(DrawQuad(), 0x00FFFFFFu) << std::hex << DrawQuad();
}

// A world matrix flattening z has no inverse; its normals keep the adjugate's direction.
TEST_F(D3d9LightRulesGl, ASingularWorldKeepsItsNormals) {
    D3DMATRIX world = testsupport::RefIdentity();
    // Zero in _33 flattens z and _43 moves the flattened quad to z = 5, so a quad drawn at z = 0
    // lands where the camera sees it.
    world._33 = 0.0f;
    world._43 = 5.0f;
    dev_->SetTransform(D3DTS_WORLD, &world);
    D3DLIGHT9 light = White();
    dev_->SetLight(0, &light);
    dev_->LightEnable(0, TRUE);
    // The adjugate of the world keeps the normal along -z, so N.L = 1 and the blue material
    // diffuse shows in full.
    EXPECT_EQ(DrawQuad(0.0f), 0x000000FFu) << std::hex << DrawQuad(0.0f);
}

// Nine lights on: a draw lights by the eight lowest indices.
TEST_F(D3d9LightRulesGl, TheEightLowestEnabledLightsLight) {
    D3DLIGHT9 dark = White();
    dark.Diffuse = {0.0f, 0.0f, 0.0f, 0.0f};
    // Indices 0 to 7 hold dark lights, taking every one of the eight places before index 8.
    for (DWORD i = 0; i < 8; ++i) {
        dev_->SetLight(i, &dark);
        ASSERT_EQ(dev_->LightEnable(i, TRUE), D3D_OK);
    }
    D3DLIGHT9 light = White();
    dev_->SetLight(8, &light);
    ASSERT_EQ(dev_->LightEnable(8, TRUE), D3D_OK);
    EXPECT_EQ(DrawQuad(), 0x00000000u) << "the ninth light left out";
    dev_->LightEnable(3, FALSE);
    // With index 3 off, index 8 is among the eight lowest enabled, and its white light shows the
    // blue material.
    EXPECT_EQ(DrawQuad(), 0x000000FFu) << "the ninth light among the eight lowest";
}

}  // namespace
