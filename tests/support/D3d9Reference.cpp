/*
 * Computes Direct3D 9 fixed-function lighting for one vertex in double precision, and provides the
 * row-vector matrix builders tests use to set up that state. RefLight transforms position and
 * normal by world times view. It takes each material colour from the material or from a vertex
 * colour. It then sums global ambient and each light's ambient, diffuse and optional specular
 * terms in view space, and weights those sums by the material colours. Translation sits in the
 * fourth row, so RefMultiply(a, b) applies a first.
 */
#include "tests/support/D3d9Reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace testsupport {

namespace {

struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(V3 a) { return std::sqrt(Dot(a, a)); }
// A zero-length vector comes back unchanged rather than dividing by zero, so a zero normal stays
// zero and gets no diffuse light.
V3 Normalised(V3 a) {
    double l = Length(a);
    return l > 0 ? a * (1.0 / l) : a;
}

// Row vector with w = 1, so the fourth row adds the translation. There is no divide by w, which
// suits affine world-view matrices.
V3 Point(const D3DMATRIX& m, D3DVECTOR p) {
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}
// Treated as w = 0: the fourth row's translation is ignored.
V3 Direction(const D3DMATRIX& m, V3 d) {
    return {d.x * m._11 + d.y * m._21 + d.z * m._31, d.x * m._12 + d.y * m._22 + d.z * m._32,
            d.x * m._13 + d.y * m._23 + d.z * m._33};
}

// Normals go through the inverse transpose of the world-view matrix's upper 3 x 3.
V3 Normal(const D3DMATRIX& m, D3DVECTOR n) {
    // The letters name the upper 3 x 3 row by row; the capitals are its cofactors.
    double a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
    double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    double D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    double G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    // The determinant, expanded along the first row.
    double det = a * A + b * B + c * C;
    // inverse = adjugate / det; its transpose applied to a row vector n gives n * inverse^T
    V3 r = {n.x * A + n.y * B + n.z * C, n.x * D + n.y * E + n.z * F, n.x * G + n.y * H + n.z * I};
    // For a uniform scale of 2, det = 8 and the cofactor diagonal is 4, so a unit normal comes out
    // with length 0.5.
    if (det != 0) return r * (1.0 / det);
    // A flattening matrix: the adjugate's direction, unit length.
    double length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // An all-zero product stays zero instead of dividing by zero.
    return length > 0 ? r * (1.0 / length) : r;
}

RefColour Of(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

D3DMATRIX RefIdentity() {
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

D3DMATRIX RefMultiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            // Sums in double and rounds to float once per element.
            for (int k = 0; k < 4; ++k) s += double(a.m[i][k]) * b.m[k][j];
            r.m[i][j] = float(s);
        }
    }
    return r;
}

D3DMATRIX RefScale(float s) {
    D3DMATRIX m = RefIdentity();
    m._11 = m._22 = m._33 = s;
    return m;
}

D3DMATRIX RefTranslate(float x, float y, float z) {
    D3DMATRIX m = RefIdentity();
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

// For row vectors, the x axis maps to (cos a, 0, -sin a): at a = pi/2, the point (1, 0, 0) goes to
// (0, 0, -1).
D3DMATRIX RefRotateY(float a) {
    D3DMATRIX m = RefIdentity();
    m._11 = std::cos(a);
    m._13 = -std::sin(a);
    m._31 = std::sin(a);
    m._33 = std::cos(a);
    return m;
}

// w takes the view z through _34, and z maps zn to 0 and zf to 1. With zn = 1 and zf = 10, z = 1
// gives 0 and z = 10 gives 10, which is 1 after the divide by w.
D3DMATRIX RefPerspective(float yScale, float aspect, float zn, float zf) {
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    m._11 = yScale / aspect;
    m._22 = yScale;
    m._33 = zf / (zf - zn);
    m._34 = 1;
    m._43 = -zn * zf / (zf - zn);
    return m;
}

RefColour RefFromArgb(D3DCOLOR c) {
    // Alpha is the top byte: 0x80FF0000 gives r = 1, g = b = 0 and a of about 0.502.
    return {((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0, (c >> 24) / 255.0};
}

uint32_t RefToArgb(const RefColour& c) {
    // Clamps, then rounds to nearest: 0.5 becomes 128 and 1.3 becomes 255.
    auto q = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return q(c.a) << 24 | q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}

RefColour RefLight(const RefLighting& s, const RefVertex& v, RefColour* specularOut) {
    D3DMATRIX worldView = RefMultiply(s.world, s.view);
    V3 p = Point(worldView, v.position);
    V3 n = Normal(worldView, v.normal);
    // Without normalising, the transformed length scales the light. Under a world scale of 2, a
    // unit normal shrinks to 0.5 and diffuse is halved.
    if (s.normalise) n = Normalised(n);

    // The material's colours, each from the material or a vertex colour (when it has one).
    auto source = [&](DWORD from, const D3DCOLORVALUE& material) {
        // A vertex colour replaces the material only when colour-vertex is on and the vertex
        // carries that colour; otherwise the material value is used.
        if (s.colourVertex && from == D3DMCS_COLOR1 && v.hasDiffuse) return RefFromArgb(v.diffuse);
        if (s.colourVertex && from == D3DMCS_COLOR2 && v.hasSpecular) return RefFromArgb(v.specular);
        return Of(material);
    };
    RefColour cd = source(s.diffuseSource, s.material.Diffuse);
    RefColour ca = source(s.ambientSource, s.material.Ambient);
    RefColour cs = source(s.specularSource, s.material.Specular);
    RefColour ce = source(s.emissiveSource, s.material.Emissive);

    // Global ambient starts the ambient sum before any light adds to it.
    RefColour global = RefFromArgb(s.ambient);
    V3 ambient = {global.r, global.g, global.b}, diffuse = {0, 0, 0}, specular = {0, 0, 0};
    for (const D3DLIGHT9& l : s.lights) {
        V3 toLight;
        double attenuation = 1, spot = 1;
        // Light direction and position go through the view matrix only, so lights are given in
        // world space.
        V3 direction = Normalised(Direction(s.view, {l.Direction.x, l.Direction.y, l.Direction.z}));
        if (l.Type == D3DLIGHT_DIRECTIONAL) {
            // Directional lights keep attenuation and spot at 1.
            toLight = direction * -1.0;
        } else {
            V3 lp = Point(s.view, l.Position);
            V3 d = lp - p;
            double distance = Length(d);
            toLight = Normalised(d);
            // Beyond Range the light gives nothing. With Attenuation0 = 0, Attenuation2 = 1 and
            // distance 2, the factor is 0.25.
            attenuation = distance > l.Range ? 0.0
                                             : 1.0 / (l.Attenuation0 + l.Attenuation1 * distance +
                                                      l.Attenuation2 * distance * distance);
            if (l.Type == D3DLIGHT_SPOT) {
                double rho = Dot(direction, toLight * -1.0);
                double inner = std::cos(l.Theta / 2.0), outer = std::cos(l.Phi / 2.0);
                // rho is the cosine between the spot direction and the light-to-vertex direction.
                // It gives 1 inside the inner cone and 0 outside the outer cone. Halfway between
                // the two cosines with Falloff 1 it gives 0.5.
                spot = rho > inner ? 1.0 : rho <= outer ? 0.0 : std::pow((rho - outer) / (inner - outer), l.Falloff);
            }
        }
        double nl = Dot(n, toLight);
        double k = attenuation * spot;
        // A light's ambient is also scaled by attenuation and spot.
        ambient = ambient + V3{l.Ambient.r, l.Ambient.g, l.Ambient.b} * k;
        diffuse = diffuse + V3{l.Diffuse.r, l.Diffuse.g, l.Diffuse.b} * (std::max(nl, 0.0) * k);
        // Specular needs the flag on, a surface facing the light, and a positive Power.
        if (s.specular && nl > 0 && s.material.Power > 0) {
            // The half vector uses the direction to the view-space origin for a local viewer, and
            // the constant (0, 0, -1) otherwise.
            V3 h = Normalised((s.localViewer ? Normalised(p * -1.0) : V3{0, 0, -1}) + toLight);
            double sp = std::pow(std::max(Dot(n, h), 0.0), s.material.Power) * k;
            specular = specular + V3{l.Specular.r, l.Specular.g, l.Specular.b} * sp;
        }
    }
    // Alpha comes from the diffuse source alone.
    RefColour out = {ca.r * ambient.x + cd.r * diffuse.x + ce.r, ca.g * ambient.y + cd.g * diffuse.y + ce.g,
                     ca.b * ambient.z + cd.b * diffuse.z + ce.b, cd.a};
    // Specular alpha is always 0.
    if (specularOut != nullptr) *specularOut = {cs.r * specular.x, cs.g * specular.y, cs.b * specular.z, 0};
    return out;
}

}  // namespace testsupport
