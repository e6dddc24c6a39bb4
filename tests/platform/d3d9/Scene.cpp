/*
 * Draws one fixed scene through a Direct3D 9 device and lists pixels whose colours that scene
 * should produce, worked out independently with the testsupport reference maths. DrawScene builds
 * four small managed textures and clears. Inside one scene it draws a lit textured cube, two lit
 * quads, and screen-space quads for alpha testing, blending and a second texture stage. It
 * releases the textures whatever happens and returns true only if every checked call answered
 * D3D_OK. ReferenceSamples shares the light, material and colour constants with the drawing, so
 * the expected values follow any change to them.
 */
#include "tests/platform/d3d9/Scene.h"

#include <cmath>
#include <cstring>

#include "tests/support/D3d9Reference.h"

namespace d3d9scene {

namespace {

// Field order matches the fixed FVF order of kLitFvf: position, normal, diffuse colour, then one
// 2D texture coordinate, 36 bytes in all.
struct LitVertex {  // XYZ | NORMAL | DIFFUSE | TEX1
    float    x, y, z, nx, ny, nz;
    D3DCOLOR colour;
    float    u, v;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Pre-transformed vertices: with XYZRHW the device takes x and y as pixel positions and skips
// transform and lighting.
struct ScreenVertex {  // XYZRHW | DIFFUSE | TEX1
    float    x, y, z, rhw;
    D3DCOLOR colour;
    float    u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The scene's fixed facts, shared by the drawing and the reference samples.
const float kYScale = 1.7320508f;  // 60 degrees
const D3DCOLOR kClear = 0xFF102040u;
const D3DCOLOR kCheckerA = 0xFFE0E0E0u, kCheckerB = 0xFF303030u;
const D3DCOLOR kBlended = 0x8000C0FFu;
const D3DCOLOR kSolidTexel = 0xFFC08040u, kFactor = 0xFF8080FFu;
const D3DCOLOR kPlain = 0xFFFF8000u;
const D3DCOLOR kQuadColour = 0xFF60C0A0u;
// Centre of the first lit quad; ReferenceSamples projects this same point to find the pixel it
// samples.
const D3DVECTOR kQuadCentre = {1.1f, 0.55f, 4.0f};

// Its direction points away from the camera and downward, so a quad whose normal (0, 0, -1) faces
// the camera gets a positive N·(-L) and is lit.
D3DLIGHT9 Directional() {
    D3DLIGHT9 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {0.9f, 0.85f, 0.8f, 1.0f};
    l.Ambient = {0.1f, 0.1f, 0.1f, 1.0f};
    l.Direction = {0.3f, -0.4f, 1.0f};
    return l;
}

// D3D9 attenuates this light by 1 / (0.2 + 0.3 d) at distance d; the range of 20 is far larger
// than any distance between the light and the objects drawn.
D3DLIGHT9 Point() {
    D3DLIGHT9 l{};
    l.Type = D3DLIGHT_POINT;
    l.Diffuse = {1.0f, 0.9f, 0.5f, 1.0f};
    l.Position = {2.6f, 0.9f, 3.0f};
    l.Range = 20.0f;
    l.Attenuation0 = 0.2f;
    l.Attenuation1 = 0.3f;
    return l;
}

// No specular or emissive terms. Its ambient 0.6 scales kAmbient, and its diffuse is replaced by
// the vertex colour wherever DIFFUSEMATERIALSOURCE is COLOR1.
D3DMATERIAL9 Material() {
    D3DMATERIAL9 m{};
    m.Diffuse = {0.9f, 0.7f, 0.5f, 1.0f};
    m.Ambient = {0.6f, 0.6f, 0.6f, 1.0f};
    return m;
}

const D3DCOLOR kAmbient = 0xFF303030u;

// Fills every texel of a one-level size x size texture from texel, stepping rows by Pitch rather
// than by width. Returns nullptr if creation or the lock fails, releasing the texture in the
// latter case, so the caller needs only a null check.
IDirect3DTexture9* MakeTexture(IDirect3DDevice9* dev, int size, D3DCOLOR (*texel)(int x, int y)) {
    IDirect3DTexture9* t = nullptr;
    if (dev->CreateTexture(UINT(size), UINT(size), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr) != D3D_OK) return nullptr;
    D3DLOCKED_RECT l;
    if (t->LockRect(0, &l, nullptr, 0) != D3D_OK) {
        t->Release();
        return nullptr;
    }
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(l.pBits) + y * l.Pitch);
        for (int x = 0; x < size; ++x) row[x] = texel(x, y);
    }
    t->UnlockRect(0);
    return t;
}

// Vertices go top-left, top-right, bottom-left, bottom-right, the order a two-triangle strip
// needs. Corners move by -0.5 because D3D9 puts pixel centres at integer coordinates, so the quad
// covers pixels x0 to x1 - 1 and y0 to y1 - 1 with texel centres on pixel centres. u1 and v1 let a
// texture repeat or crop.
void ScreenQuad(ScreenVertex q[4], float x0, float y0, float x1, float y1, D3DCOLOR c, float u1 = 1, float v1 = 1) {
    q[0] = {x0 - 0.5f, y0 - 0.5f, 0.0f, 1.0f, c, 0, 0};
    q[1] = {x1 - 0.5f, y0 - 0.5f, 0.0f, 1.0f, c, u1, 0};
    q[2] = {x0 - 0.5f, y1 - 0.5f, 0.0f, 1.0f, c, 0, v1};
    q[3] = {x1 - 0.5f, y1 - 0.5f, 0.0f, 1.0f, c, u1, v1};
}

// Sets the colour and alpha operations and both arguments of each for one texture stage, six
// states per call.
void Stage(IDirect3DDevice9* dev, DWORD stage, DWORD colourOp, DWORD c1, DWORD c2, DWORD alphaOp, DWORD a1, DWORD a2) {
    dev->SetTextureStageState(stage, D3DTSS_COLOROP, colourOp);
    dev->SetTextureStageState(stage, D3DTSS_COLORARG1, c1);
    dev->SetTextureStageState(stage, D3DTSS_COLORARG2, c2);
    dev->SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
    dev->SetTextureStageState(stage, D3DTSS_ALPHAARG1, a1);
    dev->SetTextureStageState(stage, D3DTSS_ALPHAARG2, a2);
}

// Each face row gives the outward normal, a right and an up direction; a corner is half the normal
// plus a along right and b along up. Six vertices per face make 36 vertices and 12 triangles, and
// their winding lets the D3DCULL_CCW set in DrawScene drop the inside faces.
bool Cube(IDirect3DDevice9* dev) {
    // Six faces of a unit cube, each with its own normal, clockwise seen from outside.
    static const float faces[6][3][3] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    LitVertex v[36];
    int n = 0;
    for (const auto& f : faces) {
        const float* nn = f[0];
        const float* r = f[1];
        const float* u = f[2];
        auto corner = [&](float a, float b, float tu, float tv) {
            return LitVertex{0.5f * nn[0] + a * r[0] + b * u[0], 0.5f * nn[1] + a * r[1] + b * u[1],
                             0.5f * nn[2] + a * r[2] + b * u[2], nn[0], nn[1], nn[2], 0xFFFFFFFFu, tu, tv};
        };
        LitVertex tl = corner(-0.5f, 0.5f, 0, 0), tr = corner(0.5f, 0.5f, 1, 0), bl = corner(-0.5f, -0.5f, 0, 1),
                  br = corner(0.5f, -0.5f, 1, 1);
        LitVertex tri[6] = {tl, tr, bl, bl, tr, br};
        for (const LitVertex& t : tri) v[n++] = t;
    }
    return dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 12, v, sizeof(LitVertex)) == D3D_OK;
}

}  // namespace

bool DrawScene(IDirect3DDevice9* dev) {
    // Checker alternates on the parity of x ^ y, with texel (0, 0) being kCheckerB. Wood runs red
    // 128 + 2x up to 254 and green 64 + 2y up to 190, with blue 32 or 128 in 8x8 blocks. Fade's
    // alpha is 17x, from 0 at column 0 to 255 at column 15.
    IDirect3DTexture9* checker = MakeTexture(dev, 8, [](int x, int y) { return ((x ^ y) & 1) ? kCheckerA : kCheckerB; });
    IDirect3DTexture9* wood = MakeTexture(dev, 64, [](int x, int y) {
        return D3DCOLOR(0xFF000000u | uint32_t(128 + x * 2) << 16 | uint32_t(64 + y * 2) << 8 | uint32_t(((x / 8 + y / 8) & 1) * 96 + 32));
    });
    IDirect3DTexture9* fade = MakeTexture(dev, 16, [](int x, int) { return D3DCOLOR(uint32_t(x * 17) << 24 | 0xFF2040u); });
    IDirect3DTexture9* solid = MakeTexture(dev, 1, [](int, int) { return kSolidTexel; });
    // A failed texture makes ok false, so every later step is skipped while the release loop at
    // the end still runs.
    bool ok = checker && wood && fade && solid;
    if (ok) ok = dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0) == D3D_OK;
    if (ok) ok = dev->BeginScene() == D3D_OK;
    if (ok) {
        D3DMATRIX identity = testsupport::RefIdentity();
        D3DMATRIX projection = testsupport::RefPerspective(kYScale, float(kWidth) / float(kHeight), 0.5f, 50.0f);
        dev->SetTransform(D3DTS_VIEW, &identity);
        dev->SetTransform(D3DTS_PROJECTION, &projection);
        dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        dev->SetRenderState(D3DRS_AMBIENT, kAmbient);
        D3DLIGHT9 directional = Directional(), point = Point();
        dev->SetLight(0, &directional);
        dev->SetLight(1, &point);
        D3DMATERIAL9 material = Material();
        dev->SetMaterial(&material);

        // The cube: lit by the directional light, textured, z-buffered.
        dev->LightEnable(0, TRUE);
        dev->SetRenderState(D3DRS_LIGHTING, TRUE);
        dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        // World for the cube: a 0.6-radian Y rotation and a 0.5-radian X rotation built inline,
        // then a move to (-1.3, 0.5, 4.5), in front of the identity camera.
        D3DMATRIX world = testsupport::RefMultiply(
            testsupport::RefMultiply(testsupport::RefRotateY(0.6f),
                                     [] { D3DMATRIX m = testsupport::RefIdentity(); float c = std::cos(0.5f), s = std::sin(0.5f); m._22 = c; m._23 = s; m._32 = -s; m._33 = c; return m; }()),
            testsupport::RefTranslate(-1.3f, 0.5f, 4.5f));
        dev->SetTransform(D3DTS_WORLD, &world);
        dev->SetTexture(0, wood);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        // Texture times the lit diffuse colour; alpha comes from the diffuse alone.
        Stage(dev, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        dev->SetFVF(kLitFvf);
        ok = Cube(dev);

        // Quads: the directional light with the vertex colour as the diffuse material, then the
        // point light with the material itself.
        dev->SetTexture(0, nullptr);
        Stage(dev, 0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        dev->SetTransform(D3DTS_WORLD, &identity);
        auto quad = [&](D3DVECTOR c, D3DCOLOR colour) {
            LitVertex q[4] = {{c.x - 0.4f, c.y + 0.4f, c.z, 0, 0, -1, colour, 0, 0}, {c.x + 0.4f, c.y + 0.4f, c.z, 0, 0, -1, colour, 1, 0},
                              {c.x - 0.4f, c.y - 0.4f, c.z, 0, 0, -1, colour, 0, 1}, {c.x + 0.4f, c.y - 0.4f, c.z, 0, 0, -1, colour, 1, 1}};
            return dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(LitVertex)) == D3D_OK;
        };
        // COLOR1 makes the vertex colour kQuadColour the diffuse material, the case
        // ReferenceSamples reproduces.
        dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
        ok = ok && quad(kQuadCentre, kQuadColour);
        dev->LightEnable(0, FALSE);
        dev->LightEnable(1, TRUE);
        dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
        // The second quad sits near the point light at (2.6, 0.9, 3.0); it is lit by that light
        // alone and uses the material's own diffuse.
        ok = ok && quad({2.1f, 0.55f, 4.0f}, kQuadColour);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);

        // Screen-space work: a checker, then alpha-tested and blended quads over it.
        dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetFVF(kScreenFvf);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        ScreenVertex s[4];
        dev->SetTexture(0, checker);
        Stage(dev, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        // The 8x8 checker spans 448 x 320 pixels with u up to 1 and v up to 0.625. That gives 448
        // / 8 = 56 pixels per texel across, and 0.625 x 8 = 5 texels over 320 pixels, 64 each
        // down.
        ScreenQuad(s, 32, 416, 480, 736, 0xFFFFFFFFu, 1.0f, 0.625f);  // 56 x 64 pixel squares
        ok = ok && dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, s, sizeof(ScreenVertex)) == D3D_OK;

        dev->SetTexture(0, fade);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        Stage(dev, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        // The alpha test keeps texels with alpha >= 128. The fade quad is 384 pixels over 16
        // texels, 24 per column. Since 17 x 7 = 119 fails and 17 x 8 = 136 passes, the fade covers
        // the checker from x = 64 + 8 x 24 = 256 on.
        dev->SetRenderState(D3DRS_ALPHAREF, 128);
        dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        ScreenQuad(s, 64, 448, 448, 544, 0xFFFFFFFFu);
        ok = ok && dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, s, sizeof(ScreenVertex)) == D3D_OK;
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);

        dev->SetTexture(0, nullptr);
        Stage(dev, 0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        ScreenQuad(s, 64, 592, 448, 704, kBlended);
        ok = ok && dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, s, sizeof(ScreenVertex)) == D3D_OK;
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

        // Stage 1 modulates the texture by the texture factor.
        dev->SetTexture(0, solid);
        dev->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
        Stage(dev, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        // Stage 1 multiplies the texture factor by stage 0's result, the solid texel, and passes
        // stage 0's alpha on. Disabling stage 1 afterwards keeps it out of the plain quad.
        Stage(dev, 1, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG2, D3DTA_TFACTOR, D3DTA_CURRENT);
        ScreenQuad(s, 576, 448, 768, 640, 0xFFFFFFFFu);
        ok = ok && dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, s, sizeof(ScreenVertex)) == D3D_OK;
        dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

        // A plain transformed quad.
        dev->SetTexture(0, nullptr);
        Stage(dev, 0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        ScreenQuad(s, 800, 448, 992, 704, kPlain);
        ok = ok && dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, s, sizeof(ScreenVertex)) == D3D_OK;
        dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        // EndScene runs before ok is read, so the scene is closed even after a failed draw.
        ok = dev->EndScene() == D3D_OK && ok;
    }
    for (IDirect3DTexture9* t : {checker, wood, fade, solid}) {
        if (t != nullptr) t->Release();
    }
    return ok;
}

// Each sample names a pixel of DrawScene's image and the colour expected there.
std::vector<Sample> ReferenceSamples() {
    std::vector<Sample> samples;
    // The quad lit by the directional light, diffuse from COLOR1: one colour over the whole quad.
    testsupport::RefLighting s;
    s.world = s.view = testsupport::RefIdentity();
    s.material = Material();
    s.lights = {Directional()};
    s.ambient = kAmbient;
    s.diffuseSource = D3DMCS_COLOR1;
    testsupport::RefVertex v;
    v.position = kQuadCentre;
    v.normal = {0, 0, -1};
    v.hasDiffuse = true;
    v.diffuse = kQuadColour;
    float aspect = float(kWidth) / float(kHeight);
    // With identity world and view, the quad centre projects to x/z x kYScale / aspect and y/z x
    // kYScale in -1..1, which map to pixels with y flipped. A flat quad with one normal under a
    // directional light is lit evenly, so the centre's colour is the whole quad's.
    int qx = int(std::lround((kQuadCentre.x / kQuadCentre.z * kYScale / aspect + 1.0f) * 0.5f * kWidth));
    int qy = int(std::lround((1.0f - kQuadCentre.y / kQuadCentre.z * kYScale) * 0.5f * kHeight));
    samples.push_back({"directional light, COLOR1", qx, qy, testsupport::RefToArgb(testsupport::RefLight(s, v))});

    // Blended over the checker: source alpha, one minus source alpha.
    auto blend = [](D3DCOLOR src, D3DCOLOR dst) {
        testsupport::RefColour a = testsupport::RefFromArgb(src), b = testsupport::RefFromArgb(dst);
        return testsupport::RefToArgb({a.r * a.a + b.r * (1 - a.a), a.g * a.a + b.g * (1 - a.a), a.b * a.a + b.b * (1 - a.a),
                                       a.a * a.a + b.a * (1 - a.a)});
    };
    // The checker under a pixel: squares of 56 x 64 pixels from (32, 416).
    auto checker = [](int x, int y) { return (((x - 32) / 56 ^ (y - 416) / 64) & 1) ? kCheckerA : kCheckerB; };
    // (100, 650) falls in square (1, 3), parity of 1 ^ 3 is 0, so kCheckerB; (150, 650) falls in
    // (2, 3), parity 1, so kCheckerA. The two samples check blending over both colours.
    samples.push_back({"blended over one square", 100, 650, blend(kBlended, checker(100, 650))});
    samples.push_back({"blended over the other", 150, 650, blend(kBlended, checker(150, 650))});
    // Alpha test: the fade texture's alpha is 17 x column, 24 pixels a column from x = 64.
    samples.push_back({"alpha-tested away", 80, 500, checker(80, 500)});
    samples.push_back({"alpha-tested kept", 440, 500, 0xFFFF2040u});
    testsupport::RefColour t = testsupport::RefFromArgb(kSolidTexel), f = testsupport::RefFromArgb(kFactor);
    // Stage 1 multiplies the colour channels only; alpha is the solid texel's, passed on
    // unchanged.
    samples.push_back({"TFACTOR modulate on stage 1", 670, 540, testsupport::RefToArgb({t.r * f.r, t.g * f.g, t.b * f.b, t.a})});
    // With no texture, stage 0 passes the vertex colour, so the quad reads kPlain itself.
    samples.push_back({"transformed quad", 900, 600, kPlain});
    return samples;
}

}  // namespace d3d9scene
