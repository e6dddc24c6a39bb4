/*
 * Turns a line-based model text into RenderWare-style data. ParseModelText checks the text and
 * fills a ModelText of materials, bones, parts and clips, and the builders read only that checked
 * result. BuildClump makes a frame per bone and a node hierarchy in the depth-first order from
 * HierarchyOrder. It then makes either one skinned atomic per used material or one atomic per part
 * on its bone's frame, each part turned into flat-faced triangles by ShapeOf, given texture
 * coordinates by MapTexture when its material names a texture, and flipped for inward models.
 * BuildClip turns a clip's keys into a bone animation in the same node order, while MorphTimes,
 * AddMorphTargets and BuildMorphClip bake the first clip into per-vertex delta targets and a morph
 * animation that steps through them.
 */
#include "tools/modelwriter/ModelText.h"

#include "engine/core/RwTexture.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpMaterial.h"
#include "engine/world/RpSkin.h"
#include "tools/clumpwriter/AnimWriter.h"
#include "tools/clumpwriter/AnimatedModels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace modelwriter {

namespace {

const float kPi = 3.14159265358979f;
// Sides round every cylinder, cone and sphere; the sphere code also uses it as its count of
// longitudes.
const int kCylinderSides = 12;
// Latitude bands of a sphere from pole to pole; with 12 sides a sphere makes 12 × (2 × 6 − 2) =
// 120 triangles, since the band at each pole has one triangle per side, not two.
const int kSphereRings = 6;
const size_t kMaxItems = 4096;  // of each kind: far past any model, a bound on a runaway text

// Fills error with the line and reason and returns false, so a parse branch can fail with a single
// return statement.
bool Fail(TextError& error, int line, std::string reason) {
    error = {line, std::move(reason)};
    return false;
}

// Accepts only text that strtof reads whole and whose value is finite: "1.5" passes, while "1.5x",
// "", "inf" and "nan" fail. On failure out is left untouched.
bool ParseFloat(const std::string& text, float& out) {
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

// Index of the first item whose name matches, found by a linear scan, or -1; the parser uses it
// both to reject duplicate names and to resolve references to items named on earlier lines.
template <class T>
int Find(const std::vector<T>& items, const std::string& name) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Reads `count` decimals from words[first...] into out.
bool Floats(const std::vector<std::string>& words, size_t first, size_t count, float* out) {
    // Callers check the word count with wants() first, so every index read here exists; parsing
    // stops at the first bad word, leaving the values before it already written.
    for (size_t i = 0; i < count; ++i) {
        if (!ParseFloat(words[first + i], out[i])) {
            return false;
        }
    }
    return true;
}

// Euler degrees to a unit quaternion built from half angles (degrees × π / 360). For 90 about y
// alone, hy = π/4, giving real ≈ 0.707 and imag = (0, 0.707, 0); all zeros give the identity (1,
// 0, 0, 0).
RtQuat Rotation(const RwV3d& degrees) {
    // x, then y, then z: q = qz * qy * qx.
    const float hx = degrees.x * kPi / 360.0f, hy = degrees.y * kPi / 360.0f, hz = degrees.z * kPi / 360.0f;
    const float cx = std::cos(hx), sx = std::sin(hx), cy = std::cos(hy), sy = std::sin(hy), cz = std::cos(hz),
                sz = std::sin(hz);
    RtQuat q;
    q.real = cz * cy * cx + sz * sy * sx;
    q.imag.x = cz * cy * sx - sz * sy * cx;
    q.imag.y = cz * sy * cx + sz * cy * sx;
    q.imag.z = sz * cy * cx - cz * sy * sx;
    return q;
}

// Triangles with their own vertices: no vertex is shared between faces. Every triangle gets
// material index 0, and its 16-bit indices start at the vertex count before it was added.
struct Mesh {
    std::vector<RwV3d> positions;
    std::vector<RwV3d> normals;
    std::vector<RpTriangle> triangles;
    std::vector<RwTexCoords> uvs;  // one a vertex when textured, else none

    // Three new vertices sharing one face normal, wound a, b, c as given.
    void Triangle(const RwV3d& a, const RwV3d& b, const RwV3d& c, const RwV3d& normal) {
        const RwUInt16 base = static_cast<RwUInt16>(positions.size());
        for (const RwV3d& p : {a, b, c}) {
            positions.push_back(p);
            normals.push_back(normal);
        }
        triangles.push_back({{base, static_cast<RwUInt16>(base + 1), static_cast<RwUInt16>(base + 2)}, 0});
    }

    // A triangle whose corners carry their own normals (a sphere's smooth faces).
    void Smooth(const RwV3d corners[3], const RwV3d normals3[3]) {
        const RwUInt16 base = static_cast<RwUInt16>(positions.size());
        for (int i = 0; i < 3; ++i) {
            positions.push_back(corners[i]);
            normals.push_back(normals3[i]);
        }
        triangles.push_back({{base, static_cast<RwUInt16>(base + 1), static_cast<RwUInt16>(base + 2)}, 0});
    }

    // Four corners in order, split along the 0–2 diagonal into triangles (0,1,2) and (0,2,3); a
    // box makes six of these, 24 vertices and 12 triangles.
    void Quad(const RwV3d corners[4], const RwV3d& normal) {
        const RwUInt16 base = static_cast<RwUInt16>(positions.size());
        for (int i = 0; i < 4; ++i) {
            positions.push_back(corners[i]);
            normals.push_back(normal);
        }
        triangles.push_back({{base, static_cast<RwUInt16>(base + 1), static_cast<RwUInt16>(base + 2)}, 0});
        triangles.push_back({{base, static_cast<RwUInt16>(base + 2), static_cast<RwUInt16>(base + 3)}, 0});
    }
};

// Flat-shaded faces, each with its own vertices, so normals stay sharp under the cel shader.
Mesh ShapeOf(const Part& part) {
    Mesh mesh;
    const RwV3d c = part.centre;
    if (part.shape == Part::kBox) {
        // Half extents, so the box spans centre ± size/2 on each axis.
        const float x = part.size.x / 2, y = part.size.y / 2, z = part.size.z / 2;
        auto at = [&](float dx, float dy, float dz) { return RwV3d{c.x + dx, c.y + dy, c.z + dz}; };
        // Each face's corners run counter-clockwise seen from outside, so both triangles Quad
        // makes from them face along that face's normal.
        const RwV3d faces[6][4] = {
            {at(x, -y, -z), at(x, y, -z), at(x, y, z), at(x, -y, z)},       // +x
            {at(-x, -y, z), at(-x, y, z), at(-x, y, -z), at(-x, -y, -z)},   // -x
            {at(-x, y, -z), at(-x, y, z), at(x, y, z), at(x, y, -z)},       // +y
            {at(-x, -y, z), at(-x, -y, -z), at(x, -y, -z), at(x, -y, z)},   // -y
            {at(-x, -y, z), at(x, -y, z), at(x, y, z), at(-x, y, z)},       // +z
            {at(x, -y, -z), at(-x, -y, -z), at(-x, y, -z), at(x, y, -z)},   // -z
        };
        const RwV3d normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int f = 0; f < 6; ++f) {
            mesh.Quad(faces[f], normals[f]);
        }
        return mesh;
    }
    if (part.shape == Part::kOutline) {
        // The outline lies in the bone's x–y plane and is extruded to ±depth/2 on z; part.centre
        // is not used for this shape.
        const float z = part.size.z / 2;
        const size_t n = part.outline.size();
        // A fan from point 0 covers the face because the parser accepts only convex
        // counter-clockwise outlines; the back face swaps b and d so it winds the other way under
        // its −z normal. n points give n − 2 triangles per face.
        for (size_t i = 1; i + 1 < n; ++i) {  // the faces: fans of the convex outline
            const RwV2d& a = part.outline[0];
            const RwV2d& b = part.outline[i];
            const RwV2d& d = part.outline[i + 1];
            mesh.Triangle({a.x, a.y, z}, {b.x, b.y, z}, {d.x, d.y, z}, {0, 0, 1});
            mesh.Triangle({a.x, a.y, -z}, {d.x, d.y, -z}, {b.x, b.y, -z}, {0, 0, -1});
        }
        for (size_t i = 0; i < n; ++i) {  // the sides, each facing out of its edge
            const RwV2d& a = part.outline[i];
            const RwV2d& b = part.outline[(i + 1) % n];
            // The outward normal of a counter-clockwise edge is its direction turned right, (dy,
            // −dx) over its length; for edge (0,0)→(1,0) that is (0, −1, 0). The length is never
            // zero, since the parser rejects two equal neighbouring points.
            const float dx = b.x - a.x, dy = b.y - a.y, length = std::sqrt(dx * dx + dy * dy);
            const RwV3d side[4] = {{a.x, a.y, -z}, {b.x, b.y, -z}, {b.x, b.y, z}, {a.x, a.y, z}};
            mesh.Quad(side, {dy / length, -dx / length, 0});
        }
        return mesh;
    }
    if (part.shape == Part::kSphere) {
        // Rings of latitude from pole to pole; normals point out of the centre, so the cel
        // shader's bands run smoothly round it.
        const float r = part.size.x;
        // lat runs from −π/2 at ring 0 to π/2 at ring kSphereRings; the unit normal is also the
        // direction from the centre, so the point is centre + r × normal. Side kCylinderSides maps
        // to lon 2π, the same point as side 0.
        auto point = [&](int ring, int side, RwV3d& normal) {
            const float lat = kPi * static_cast<float>(ring) / kSphereRings - kPi / 2;
            const float lon = 2 * kPi * static_cast<float>(side) / kCylinderSides;
            normal = {std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
            return RwV3d{c.x + r * normal.x, c.y + r * normal.y, c.z + r * normal.z};
        };
        for (int ring = 0; ring < kSphereRings; ++ring) {
            for (int s = 0; s < kCylinderSides; ++s) {
                RwV3d n[4];
                const RwV3d p[4] = {point(ring, s, n[0]), point(ring + 1, s, n[1]), point(ring + 1, s + 1, n[2]),
                                    point(ring, s + 1, n[3])};
                // In the top band ring + 1 is the north pole, where p[1] and p[2] coincide, so
                // this triangle would be degenerate and is skipped there.
                if (ring + 1 < kSphereRings) {
                    const RwV3d a[3] = {p[0], p[1], p[2]}, na[3] = {n[0], n[1], n[2]};
                    mesh.Smooth(a, na);
                }
                // Likewise at ring 0 both p[0] and p[3] are the south pole, so only the first
                // triangle is made in that band.
                if (ring > 0) {
                    const RwV3d b[3] = {p[0], p[2], p[3]}, nb[3] = {n[0], n[2], n[3]};
                    mesh.Smooth(b, nb);
                }
            }
        }
        return mesh;
    }
    // For cylinders and cones size.x is the radius and size.y the full height, centred on
    // part.centre.
    const float r = part.size.x, h = part.size.y / 2;
    if (part.shape == Part::kCone) {
        // For radius 1 and height 2, slope = 0.5 and length ≈ 1.118, so the side normal's y part
        // is about 0.447, tilted up from horizontal.
        const float slope = r / part.size.y;  // the sides' normals lean up by the cone's slope
        const float length = std::sqrt(1 + slope * slope);
        for (int s = 0; s < kCylinderSides; ++s) {
            const float a0 = 2 * kPi * s / kCylinderSides, a1 = 2 * kPi * (s + 1) / kCylinderSides;
            const float mid = (a0 + a1) / 2;
            const RwV3d apex = {c.x, c.y + h, c.z};
            const RwV3d b0 = {c.x + r * std::cos(a0), c.y - h, c.z + r * std::sin(a0)};
            const RwV3d b1 = {c.x + r * std::cos(a1), c.y - h, c.z + r * std::sin(a1)};
            // Each side triangle takes the normal at its mid-angle; the base triangle from the
            // axis point closes the bottom under a −y normal.
            mesh.Triangle(b0, apex, b1, {std::cos(mid) / length, slope / length, std::sin(mid) / length});
            mesh.Triangle({c.x, c.y - h, c.z}, b0, b1, {0, -1, 0});
        }
        return mesh;
    }
    // Any shape not handled above is made as a cylinder: per side one quad plus a top and a bottom
    // cap triangle, so 10 vertices and 4 triangles a side, 120 and 48 in all.
    for (int s = 0; s < kCylinderSides; ++s) {
        const float a0 = 2 * kPi * s / kCylinderSides, a1 = 2 * kPi * (s + 1) / kCylinderSides;
        const float mid = (a0 + a1) / 2;
        const RwV3d side[4] = {{c.x + r * std::cos(a0), c.y - h, c.z + r * std::sin(a0)},
                               {c.x + r * std::cos(a0), c.y + h, c.z + r * std::sin(a0)},
                               {c.x + r * std::cos(a1), c.y + h, c.z + r * std::sin(a1)},
                               {c.x + r * std::cos(a1), c.y - h, c.z + r * std::sin(a1)}};
        mesh.Quad(side, {std::cos(mid), 0, std::sin(mid)});
        // The caps: one triangle from the axis per side.
        mesh.Triangle({c.x, c.y + h, c.z}, side[2], side[1], {0, 1, 0});
        mesh.Triangle({c.x, c.y - h, c.z}, side[0], side[3], {0, -1, 0});
    }
    return mesh;
}

// The angle of p about the part's vertical axis, taken within half a turn of `near`, so that
// the corners of one face never straddle the seam.
float AngleNear(const RwV3d& p, const RwV3d& centre, float near) {
    // atan2 gives a value in (−π, π]; the loops move it into (near − π, near + π]. A corner at
    // −3.1 beside a face at 3.1 becomes about 3.18, so u does not jump across the seam.
    float angle = std::atan2(p.z - centre.z, p.x - centre.x);
    while (angle - near > kPi) angle -= 2 * kPi;
    while (angle - near < -kPi) angle += 2 * kPi;
    return angle;
}

// Texture coordinates for the mesh of a part whose material repeats its texture over `repeat`
// model units (the rule is at the top of ModelText.h).
void MapTexture(Mesh& mesh, const Part& part, float repeat) {
    // Every vertex starts at (0, 0); both branches below overwrite all of them.
    mesh.uvs.assign(mesh.positions.size(), RwTexCoords{0.0f, 0.0f});
    // Flat shapes use a planar projection chosen by the normal's largest axis, ties going to z,
    // then y, with v negated. With repeat 2, a point x = 3, y = 1 on a z-facing face gets (1.5,
    // −0.5).
    if (part.shape == Part::kBox || part.shape == Part::kOutline) {
        for (size_t v = 0; v < mesh.positions.size(); ++v) {
            const RwV3d& p = mesh.positions[v];
            const RwV3d n = {std::fabs(mesh.normals[v].x), std::fabs(mesh.normals[v].y), std::fabs(mesh.normals[v].z)};
            RwTexCoords& uv = mesh.uvs[v];
            if (n.z >= n.x && n.z >= n.y) {
                uv = {p.x / repeat, -p.y / repeat};
            } else if (n.y >= n.x) {
                uv = {p.x / repeat, -p.z / repeat};
            } else {
                uv = {p.z / repeat, -p.y / repeat};
            }
        }
        return;
    }
    const RwV3d& c = part.centre;
    const float radius = part.size.x;
    // A sphere spans centre ± radius in y, a cylinder or cone centre ± height/2, so v = (top − y)
    // / height runs from 0 at the top to 1 at the bottom.
    const float top = part.shape == Part::kSphere ? c.y + radius : c.y + part.size.y / 2;
    const float height = part.shape == Part::kSphere ? 2 * radius : part.size.y;
    // u = angle / 2π × turns comes to angle × radius / repeat, the arc length in repeats: with
    // radius 2 and repeat 1, one trip round spans about 12.57 copies.
    const float turns = 2 * kPi * radius / repeat;  // repeats once round
    for (const RpTriangle& t : mesh.triangles) {
        // The face's own direction from the axis; a corner on the axis (a cap's centre, an apex,
        // a pole) takes it, as it has none of its own.
        RwV3d middle = {0, 0, 0};
        for (RwUInt16 i : t.vertIndex) {
            // Only x and z are averaged, as only the face's horizontal direction is wanted; y
            // stays 0.
            middle = {middle.x + mesh.positions[i].x / 3, middle.y, middle.z + mesh.positions[i].z / 3};
        }
        const float face = std::atan2(middle.z - c.z, middle.x - c.x);
        for (RwUInt16 i : t.vertIndex) {
            const RwV3d& p = mesh.positions[i];
            // A corner within radius × 1e-4 of the vertical axis has no direction of its own.
            // Because ShapeOf gives each triangle its own vertices, such an apex or pole corner is
            // written for one face only.
            const bool onAxis = std::fabs(p.x - c.x) + std::fabs(p.z - c.z) < radius * 1e-4f;
            const float angle = onAxis ? face : AngleNear(p, c, face);
            mesh.uvs[i] = {angle / (2 * kPi) * turns, (top - p.y) / height};
        }
    }
}

// The part's faces, turned to face inward for a model seen from inside (a sky), with texture
// coordinates when its material is textured.
Mesh FacesOf(const ModelText& model, const Part& part) {
    Mesh mesh = ShapeOf(part);
    // The parser resolved part.material to an index into materials, so this lookup is in range for
    // a parsed model.
    const Material& material = model.materials[static_cast<size_t>(part.material)];
    if (!material.texture.empty()) {
        // UVs are made before any inward flip; the flat projection compares absolute normal parts,
        // so negating the normals would not change its choice.
        MapTexture(mesh, part, material.repeat);
    }
    if (model.inward) {
        // Swapping the second and third index reverses each triangle's winding, and negating the
        // normals matches it, so the faces are seen from inside.
        for (RpTriangle& t : mesh.triangles) std::swap(t.vertIndex[1], t.vertIndex[2]);
        for (RwV3d& n : mesh.normals) n = {-n.x, -n.y, -n.z};
    }
    return mesh;
}

// --- delta morphs

RwV3d Rotate(const RtQuat& q, const RwV3d& v) {
    // v + 2 w (u x v) + 2 u x (u x v), u the imaginary part.
    const RwV3d& u = q.imag;
    // t = 2 (u × v); the return adds real × t and u × t, which rotates v by a unit quaternion such
    // as Rotation makes.
    const RwV3d t = {2 * (u.y * v.z - u.z * v.y), 2 * (u.z * v.x - u.x * v.z), 2 * (u.x * v.y - u.y * v.x)};
    return {v.x + q.real * t.x + (u.y * t.z - u.z * t.y), v.y + q.real * t.y + (u.z * t.x - u.x * t.z),
            v.z + q.real * t.z + (u.x * t.y - u.y * t.x)};
}

// A bone's pose in its parent at `time` of the clip: its keys interpolated (degrees and
// translation linearly), or its rest offset when the clip does not key it.
void PoseAt(const ModelText& model, const Clip& clip, int bone, float time, RwV3d& degrees, RwV3d& translation) {
    // Defaults for a bone the clip never keys: no rotation, and its rest offset as translation.
    degrees = {0, 0, 0};
    translation = model.bones[static_cast<size_t>(bone)].offset;
    const Key* before = nullptr;
    // The parser keeps each bone's keys in rising time, so the last key at or before time is the
    // one before, and the first later key ends the search.
    for (const Key& key : clip.keys) {
        if (key.bone != bone) continue;
        if (key.time <= time) {
            before = &key;
            degrees = key.degrees;
            translation = key.translation;
        } else {
            if (before != nullptr) {
                // f is the fraction of the way between the two keys: keys at 0 and 2 with y
                // rotations 0 and 90 give f = 0.25 and 22.5 degrees at time 0.5. Euler angles are
                // mixed component by component, not as quaternions.
                const float f = (time - before->time) / (key.time - before->time);
                auto mix = [f](const RwV3d& a, const RwV3d& b) {
                    return RwV3d{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
                };
                degrees = mix(before->degrees, key.degrees);
                translation = mix(before->translation, key.translation);
            }
            break;
        }
    }
}

// A point of a bone's space where the clip puts it at `time`, in the space of that bone at rest
// (rest poses only translate, so that is the point moved by the pose's change).
RwV3d Posed(const ModelText& model, const Clip& clip, int bone, float time, RwV3d point) {
    // rest sums the rest offsets along the same chain that is posed.
    RwV3d rest = {0, 0, 0};
    // Walks from the bone up to the root, whose parent is negative, applying each bone's posed
    // rotation and translation in turn, so the point ends in the root's space.
    for (int b = bone; b >= 0; b = model.bones[static_cast<size_t>(b)].parent) {
        RwV3d degrees, translation;
        PoseAt(model, clip, b, time, degrees, translation);
        point = Rotate(Rotation(degrees), point);
        point = {point.x + translation.x, point.y + translation.y, point.z + translation.z};
        const RwV3d& offset = model.bones[static_cast<size_t>(b)].offset;
        rest = {rest.x + offset.x, rest.y + offset.y, rest.z + offset.z};
    }
    // Subtracting the chain's rest offsets gives the point relative to the bone's rest origin;
    // when neither the bone nor any ancestor is keyed, the result equals the input point.
    return {point.x - rest.x, point.y - rest.y, point.z - rest.z};
}

// The part's geometry given a morph target per key time of the first clip.
RpGeometry* AddMorphTargets(const ModelText& model, const Part& part, RpGeometry* geometry) {
    // Only the first clip is baked; the parser ensures a morph model has at least one clip and is
    // not skinned.
    const Clip& clip = model.clips.front();
    std::vector<clumpwriter::MorphTargetSpec> targets;
    // The first morph target holds the rest positions in the part's bone space, as GeometryOf
    // copied them.
    const RwV3d* rest = geometry->morphTarget[0].verts;
    for (const float time : MorphTimes(model)) {
        clumpwriter::MorphTargetSpec target;
        target.name = nullptr;
        target.flags = rpDMORPHPOINTS;
        target.lockFlags = 0;
        target.carries.assign(static_cast<size_t>(geometry->numVertices), true);
        for (RwInt32 v = 0; v < geometry->numVertices; ++v) {
            // Each target stores the offset from the rest vertex rather than a position, so a
            // vertex that does not move gets (0, 0, 0).
            const RwV3d moved = Posed(model, clip, part.bone, time, rest[v]);
            target.positions.push_back({moved.x - rest[v].x, moved.y - rest[v].y, moved.z - rest[v].z});
        }
        targets.push_back(std::move(target));
    }
    return clumpwriter::BuildMorphTargets(geometry, targets);
}

// A material's texture as the model file names it: the name alone, found in the theme's
// dictionary when the game reads the model. Null when none could be made.
RwTexture* NamedTexture(const std::string& name) {
    // The texture is made without a raster and carries only its name; wrap addressing in u and v
    // lets MapTexture's coordinates run past 1 and repeat.
    RwTexture* texture = RwTextureCreate(nullptr);
    if (texture != nullptr) {
        RwTextureSetName(texture, name.c_str());
        RwTextureSetFilterMode(texture, rwFILTERLINEAR);
        RwTextureSetAddressingU(texture, rwTEXTUREADDRESSWRAP);
        RwTextureSetAddressingV(texture, rwTEXTUREADDRESSWRAP);
    }
    return texture;
}

// One geometry of the mesh, its triangles' material indices into `materials`. Unlit, it carries
// white pre-lit colours instead of the lights (the driver draws an unlit geometry without them
// in black), so it shows its material's colour and texture as they are.
RpGeometry* GeometryOf(const Mesh& mesh, const std::vector<Material>& materials, bool unlit) {
    // Unlit geometries take pre-lit colours instead of lighting; the textured flag is set only
    // when the mesh carries UVs, which FacesOf adds for textured materials.
    const RwUInt32 flags = rpGEOMETRYNORMALS | rpGEOMETRYMODULATEMATERIALCOLOR |
                           (unlit ? static_cast<RwUInt32>(rpGEOMETRYPRELIT) : static_cast<RwUInt32>(rpGEOMETRYLIGHT)) |
                           (mesh.uvs.empty() ? 0u : static_cast<RwUInt32>(rpGEOMETRYTEXTURED));
    RpGeometry* g = RpGeometryCreate(static_cast<RwInt32>(mesh.positions.size()),
                                     static_cast<RwInt32>(mesh.triangles.size()), flags);
    if (g == nullptr) {
        return nullptr;
    }
    // Callers pass one material, so the triangles' index 0 names it. On any failure the material
    // made so far and the geometry are destroyed, and null is returned.
    for (const Material& material : materials) {
        RpMaterial* m = RpMaterialCreate();
        RwTexture* texture = m != nullptr && !material.texture.empty() ? NamedTexture(material.texture) : nullptr;
        if (m == nullptr || (texture == nullptr && !material.texture.empty())) {
            if (m != nullptr) RpMaterialDestroy(m);
            RpGeometryDestroy(g);
            return nullptr;
        }
        m->color = material.colour;
        if (texture != nullptr) {
            RpMaterialSetTexture(m, texture);
            RwTextureDestroy(texture);  // the material holds it
        }
        RpMaterialListAppendMaterial(&g->matList, m);
        // The material is released once appended, the same pattern as the texture above it.
        RpMaterialDestroy(m);
    }
    // The vertex and triangle counts given to RpGeometryCreate are the mesh's, so these copies
    // fill the arrays exactly; an untextured mesh has no UVs, so none are copied.
    std::copy(mesh.positions.begin(), mesh.positions.end(), g->morphTarget[0].verts);
    std::copy(mesh.normals.begin(), mesh.normals.end(), g->morphTarget[0].normals);
    std::copy(mesh.uvs.begin(), mesh.uvs.end(), g->texCoords[0]);
    if (unlit) {
        std::fill(g->preLitLum, g->preLitLum + mesh.positions.size(), RwRGBA{255, 255, 255, 255});
    }
    std::copy(mesh.triangles.begin(), mesh.triangles.end(), g->triangles);
    // The bounding sphere is computed from the copied positions before the geometry is unlocked.
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    if (RpGeometryUnlock(g) == nullptr) {
        RpGeometryDestroy(g);
        return nullptr;
    }
    return g;
}

// Where each bone rests relative to the root: its offsets added up the chain.
std::vector<RwV3d> RestPositions(const ModelText& model) {
    // The root's entry stays at the origin and its own offset is not added, matching BuildClump,
    // which leaves the root frame untranslated.
    std::vector<RwV3d> rest(model.bones.size(), RwV3d{0, 0, 0});
    // The parser accepts only a parent named on an earlier line, so rest[parent] is final before
    // each child is reached.
    for (size_t b = 1; b < model.bones.size(); ++b) {  // parents come before their children
        const RwV3d& up = rest[static_cast<size_t>(model.bones[b].parent)];
        const RwV3d& offset = model.bones[b].offset;
        rest[b] = {up.x + offset.x, up.y + offset.y, up.z + offset.z};
    }
    return rest;
}

// The skinned form of one material's parts: in the rest pose in one geometry, each vertex
// weighted 1 to its part's bone (its node index in hierarchy order), with the bones' rest
// matrices as bind pose. Null when no part has the material.
RpGeometry* SkinnedGeometryOf(const ModelText& model, const std::vector<int>& order, int material) {
    const std::vector<RwV3d> rest = RestPositions(model);
    // nodeOf maps a bone index to its position in hierarchy order, the node index the skin's
    // vertex indices use.
    std::vector<RwUInt32> nodeOf(model.bones.size(), 0);
    for (size_t node = 0; node < order.size(); ++node) {
        nodeOf[static_cast<size_t>(order[node])] = static_cast<RwUInt32>(node);
    }
    Mesh mesh;
    std::vector<RwUInt32> indices;
    for (const Part& part : model.parts) {
        if (part.material != material) continue;
        // A copy of the part is moved to its bone's rest position, so all parts of the material
        // share the root's space.
        Part placed = part;
        const RwV3d& at = rest[static_cast<size_t>(part.bone)];
        placed.centre = {part.centre.x + at.x, part.centre.y + at.y, part.centre.z + at.z};
        for (RwV2d& point : placed.outline) {
            point = {point.x + at.x, point.y + at.y};
        }
        Mesh one = FacesOf(model, placed);
        if (part.shape == Part::kOutline) {  // an outline's depth is centred on the bone's z
            for (RwV3d& p : one.positions) p.z += at.z;
        }
        // The part's indices are shifted by the vertices already gathered, and every triangle uses
        // material 0, the single material passed to GeometryOf.
        const RwUInt16 base = static_cast<RwUInt16>(mesh.positions.size());
        for (RpTriangle t : one.triangles) {
            for (RwUInt16& i : t.vertIndex) i = static_cast<RwUInt16>(i + base);
            t.matIndex = 0;
            mesh.triangles.push_back(t);
        }
        mesh.positions.insert(mesh.positions.end(), one.positions.begin(), one.positions.end());
        mesh.normals.insert(mesh.normals.end(), one.normals.begin(), one.normals.end());
        mesh.uvs.insert(mesh.uvs.end(), one.uvs.begin(), one.uvs.end());
        // Every vertex of the part is bound to its own bone's node.
        indices.insert(indices.end(), one.positions.size(), nodeOf[static_cast<size_t>(part.bone)]);
    }
    // A material with no parts returns null here, as does a mesh of more than 0xFFFF vertices,
    // past what 16-bit indices address.
    if (mesh.positions.empty() || mesh.positions.size() > 0xFFFF) {
        return nullptr;
    }
    RpGeometry* g = GeometryOf(mesh, {model.materials[static_cast<size_t>(material)]}, model.unlit);
    // Bind pose per node: a pure translation to that bone's rest position, in node order.
    std::vector<RwMatrix> bindPose(order.size());
    for (size_t node = 0; node < order.size(); ++node) {
        RwMatrixSetIdentity(&bindPose[node]);
        RwMatrixTranslate(&bindPose[node], &rest[static_cast<size_t>(order[node])], rwCOMBINEREPLACE);
    }
    // Full weight on the first index only: each vertex follows exactly one bone.
    const std::vector<RwMatrixWeights> weights(mesh.positions.size(), RwMatrixWeights{1.0f, 0.0f, 0.0f, 0.0f});
    // If GeometryOf failed, g is null and is returned as it is.
    if (g != nullptr && clumpwriter::BuildSkin(g, bindPose, weights, indices) == nullptr) {
        RpGeometryDestroy(g);
        return nullptr;
    }
    return g;
}

}  // namespace

// Text after ';' is dropped and the rest split on whitespace, so blank and comment-only lines are
// skipped. Items may refer only to ones named on earlier lines. The first failure fills error and
// returns false with out untouched; out is replaced only once every check has passed.
bool ParseModelText(const std::string& text, ModelText& out, TextError& error) {
    ModelText model;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const size_t comment = line.find(';');
        std::istringstream in(line.substr(0, comment));
        std::vector<std::string> words;
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
        if (words.empty()) {
            continue;
        }
        const std::string& keyword = words[0];
        // wants(n) is true when exactly n words follow the keyword.
        auto wants = [&](size_t count) { return words.size() == count + 1; };
        // The cap is checked before each non-empty line, so once any list holds 4096 items the
        // next line fails whatever its keyword.
        if (model.materials.size() >= kMaxItems || model.bones.size() >= kMaxItems || model.parts.size() >= kMaxItems ||
            model.clips.size() >= kMaxItems) {
            return Fail(error, number, "too many items");
        }
        if (keyword == "material") {
            if (!wants(4) && !wants(6)) {
                return Fail(error, number, "material: expected NAME RED GREEN BLUE, then TEXTURE REPEAT or nothing");
            }
            if (Find(model.materials, words[1]) >= 0) return Fail(error, number, "material '" + words[1] + "' given twice");
            Material material;
            material.name = words[1];
            RwUInt8* channels[3] = {&material.colour.red, &material.colour.green, &material.colour.blue};
            for (int i = 0; i < 3; ++i) {
                const std::string& w = words[2 + static_cast<size_t>(i)];
                // One to three digits only, at most 255: "255" passes, while "256", "-1", "1.0"
                // and "0255" fail.
                if (w.empty() || w.size() > 3 || w.find_first_not_of("0123456789") != std::string::npos ||
                    std::atoi(w.c_str()) > 255) {
                    return Fail(error, number, "bad colour '" + w + "' (0-255)");
                }
                *channels[i] = static_cast<RwUInt8>(std::atoi(w.c_str()));
            }
            // With six words a texture name and repeat follow; with four the material has no
            // texture, and MapTexture is never run for its parts.
            if (wants(6)) {
                material.texture = words[5];
                // The name must be shorter than rwTEXTUREBASENAMELENGTH, the size of RenderWare's
                // fixed texture-name field.
                if (material.texture.size() >= rwTEXTUREBASENAMELENGTH) {
                    return Fail(error, number, "texture name '" + material.texture + "' too long");
                }
                if (!ParseFloat(words[6], material.repeat) || material.repeat <= 0) {
                    return Fail(error, number, "bad repeat '" + words[6] + "' (above 0)");
                }
            }
            model.materials.push_back(material);
        } else if (keyword == "bone") {
            if (!wants(5)) return Fail(error, number, "bone: expected NAME PARENT X Y Z");
            if (Find(model.bones, words[1]) >= 0) return Fail(error, number, "bone '" + words[1] + "' given twice");
            Bone bone;
            bone.name = words[1];
            // Only the first bone may give "-" as its parent, and every other must name a bone
            // already given, so bones form one tree with index 0 as its root and parents before
            // children.
            if (words[2] == words[1]) return Fail(error, number, "bone cycle: '" + words[1] + "' is its own parent");
            if (words[2] == "-") {
                if (!model.bones.empty()) return Fail(error, number, "a second root '" + words[1] + "'");
            } else {
                bone.parent = Find(model.bones, words[2]);
                if (bone.parent < 0) {
                    return Fail(error, number, "bone cycle or unknown parent: '" + words[2] + "' is not a bone above");
                }
            }
            if (model.bones.empty() && bone.parent >= 0) return Fail(error, number, "the first bone is the root");
            // Floats writes through &bone.offset.x, relying on x, y and z lying in order.
            if (!Floats(words, 3, 3, &bone.offset.x)) return Fail(error, number, "bad offset");
            model.bones.push_back(bone);
        } else if (keyword == "box" || keyword == "cylinder" || keyword == "cone" || keyword == "sphere") {
            // The sizes each shape takes after its centre, and their names for the message.
            const struct {
                const char* keyword;
                Part::Shape shape;
                size_t sizes;
                const char* usage;
            } kShapes[] = {{"box", Part::kBox, 3, "X Y Z SX SY SZ"},
                           {"cylinder", Part::kCylinder, 2, "X Y Z RADIUS HEIGHT"},
                           {"cone", Part::kCone, 2, "X Y Z RADIUS HEIGHT"},
                           {"sphere", Part::kSphere, 1, "X Y Z RADIUS"}};
            // The last matching entry wins; the keyword is already one of the four, so kind always
            // ends on its own entry.
            const auto* kind = &kShapes[0];
            for (const auto& candidate : kShapes) {
                kind = keyword == candidate.keyword ? &candidate : kind;
            }
            // The words are MATERIAL, BONE, X Y Z and then the shape's sizes: 6 words after the
            // keyword for a sphere, 8 for a box.
            if (!wants(5 + kind->sizes)) {
                return Fail(error, number, keyword + ": expected MATERIAL BONE " + kind->usage);
            }
            Part part;
            part.shape = kind->shape;
            part.material = Find(model.materials, words[1]);
            if (part.material < 0) return Fail(error, number, "no material '" + words[1] + "'");
            part.bone = Find(model.bones, words[2]);
            if (part.bone < 0) return Fail(error, number, "part bound to no bone: '" + words[2] + "'");
            float size[3] = {0, 0, 0};
            if (!Floats(words, 3, 3, &part.centre.x) || !Floats(words, 6, kind->sizes, size)) {
                return Fail(error, number, "bad number");
            }
            // Sizes the shape does not take stay 0 and are not checked.
            part.size = {size[0], size[1], size[2]};
            for (size_t i = 0; i < kind->sizes; ++i) {
                if (size[i] <= 0) return Fail(error, number, "a size not above 0");
            }
            model.parts.push_back(part);
        } else if (keyword == "skinned" || keyword == "inward" || keyword == "morphs" || keyword == "unlit") {
            if (!wants(0)) return Fail(error, number, keyword + ": expected nothing after it");
            (keyword == "skinned" ? model.skinned
             : keyword == "inward" ? model.inward
             : keyword == "morphs" ? model.morphs
                                   : model.unlit) = true;
        } else if (keyword == "outline") {
            // The words are outline, MATERIAL, BONE, DEPTH, then X Y pairs, so 10 words make 3
            // points.
            const size_t points = words.size() >= 4 ? (words.size() - 4) / 2 : 0;
            if (words.size() < 4 || (words.size() - 4) % 2 != 0 || points < 3 || points > 16) {
                return Fail(error, number, "outline: expected MATERIAL BONE DEPTH and 3-16 points X Y");
            }
            Part part;
            part.shape = Part::kOutline;
            part.material = Find(model.materials, words[1]);
            if (part.material < 0) return Fail(error, number, "no material '" + words[1] + "'");
            part.bone = Find(model.bones, words[2]);
            if (part.bone < 0) return Fail(error, number, "part bound to no bone: '" + words[2] + "'");
            if (!ParseFloat(words[3], part.size.z) || part.size.z <= 0) return Fail(error, number, "bad depth");
            for (size_t i = 0; i < points; ++i) {
                RwV2d point;
                if (!ParseFloat(words[4 + 2 * i], point.x) || !ParseFloat(words[5 + 2 * i], point.y)) {
                    return Fail(error, number, "bad number");
                }
                part.outline.push_back(point);
            }
            // Neighbouring points, last and first included, must differ; this also keeps every
            // side's length, and so its normal, defined.
            for (size_t i = 0; i < points; ++i) {
                const RwV2d& a = part.outline[i];
                const RwV2d& b = part.outline[(i + 1) % points];
                if (a.x == b.x && a.y == b.y) return Fail(error, number, "two points of the outline meet");
            }
            // Convex and counter-clockwise: every turn is to the left (straight runs allowed).
            for (size_t i = 0; i < points; ++i) {
                const RwV2d& a = part.outline[i];
                const RwV2d& b = part.outline[(i + 1) % points];
                const RwV2d& c = part.outline[(i + 2) % points];
                // The cross product of each edge with the next must not be negative: for the
                // square (0,0) (1,0) (1,1) (0,1) each turn gives 1, while the same square listed
                // clockwise gives −1 and fails.
                if ((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) < 0) {
                    return Fail(error, number, "the outline is not convex and counter-clockwise");
                }
            }
            model.parts.push_back(part);
        } else if (keyword == "clip") {
            if (!wants(2)) return Fail(error, number, "clip: expected NAME DURATION");
            // A new clip may start only once the one before has a key; the last clip is checked
            // after the loop.
            if (!model.clips.empty() && model.clips.back().keys.empty()) {
                return Fail(error, number, "empty clip '" + model.clips.back().name + "'");
            }
            if (Find(model.clips, words[1]) >= 0) return Fail(error, number, "clip '" + words[1] + "' given twice");
            Clip clip;
            clip.name = words[1];
            if (!ParseFloat(words[2], clip.duration) || clip.duration <= 0) return Fail(error, number, "bad duration");
            model.clips.push_back(clip);
        } else if (keyword == "key") {
            if (!wants(8)) return Fail(error, number, "key: expected BONE TIME RX RY RZ TX TY TZ");
            if (model.clips.empty()) return Fail(error, number, "a key before any clip");
            // Keys belong to the most recent clip.
            Clip& clip = model.clips.back();
            Key key;
            key.bone = Find(model.bones, words[1]);
            if (key.bone < 0) return Fail(error, number, "no bone '" + words[1] + "'");
            if (!ParseFloat(words[2], key.time) || !Floats(words, 3, 3, &key.degrees.x) ||
                !Floats(words, 6, 3, &key.translation.x)) {
                return Fail(error, number, "bad number");
            }
            // Key times must lie within [0, duration] of that clip.
            if (key.time < 0 || key.time > clip.duration) return Fail(error, number, "a key outside its clip");
            // Each bone's keys must rise strictly in time; an equal time is rejected too.
            for (const Key& before : clip.keys) {
                if (before.bone == key.bone && before.time >= key.time) {
                    return Fail(error, number, "keys of bone '" + words[1] + "' not in rising time");
                }
            }
            clip.keys.push_back(key);
        } else {
            return Fail(error, number, "unknown keyword '" + keyword + "'");
        }
    }
    // Errors found at the end of the text report the line after the last one read.
    if (model.bones.empty()) return Fail(error, number + 1, "no bones");
    if (model.parts.empty()) return Fail(error, number + 1, "no parts");
    if (model.morphs && (model.skinned || model.clips.empty())) {
        return Fail(error, number + 1, "morphs: need a clip and separate parts (not skinned)");
    }
    if (!model.clips.empty() && model.clips.back().keys.empty()) {
        return Fail(error, number + 1, "empty clip '" + model.clips.back().name + "'");
    }
    // A bone keyed in a clip must have a key at exactly 0 and one at exactly the duration, so its
    // keys span the whole clip; a bone with no keys in a clip is allowed.
    for (const Clip& clip : model.clips) {
        for (size_t b = 0; b < model.bones.size(); ++b) {
            float first = -1, last = -1;
            for (const Key& key : clip.keys) {
                if (key.bone == static_cast<int>(b)) {
                    first = first < 0 ? key.time : first;
                    last = key.time;
                }
            }
            if (first >= 0 && (first != 0.0f || last != clip.duration)) {
                return Fail(error, number + 1,
                            "clip '" + clip.name + "': bone '" + model.bones[b].name + "' is not keyed at 0 and its end");
            }
        }
    }
    out = std::move(model);
    return true;
}

// Depth-first pre-order from bone 0. Only higher indices are scanned as children, which the
// parser's parents-first rule allows. Bones 0, 1 (of 0), 2 (of 1), 3 (of 0) give 0, 1, 2, 3.
std::vector<int> HierarchyOrder(const ModelText& model) {
    std::vector<int> order;
    std::vector<int> stack = {0};
    while (!stack.empty()) {
        const int bone = stack.back();
        stack.pop_back();
        order.push_back(bone);
        for (int child = static_cast<int>(model.bones.size()) - 1; child > bone; --child) {
            if (model.bones[static_cast<size_t>(child)].parent == bone) {
                stack.push_back(child);  // pushed last-first, so taken in the order given
            }
        }
    }
    return order;
}

RpClump* BuildClump(const ModelText& model) {
    RpClump* clump = RpClumpCreate();
    // A frame is made only if the clump was; if either fails, whatever was made is destroyed.
    RwFrame* root = clump != nullptr ? RwFrameCreate() : nullptr;
    if (root == nullptr) {
        if (clump != nullptr) RpClumpDestroy(clump);
        return nullptr;
    }
    RpClumpSetFrame(clump, root);
    // The root bone is the clump's frame; every other bone a frame below its parent's.
    std::vector<RwFrame*> frames(model.bones.size(), nullptr);
    frames[0] = root;
    bool ok = true;
    // Frames are made in bone order, so a parent's frame exists before its child is added; a
    // failure stops the loop with ok false.
    for (size_t b = 1; b < model.bones.size() && ok; ++b) {
        RwFrame* frame = RwFrameCreate();
        ok = frame != nullptr;
        if (ok) {
            RwFrameAddChild(frames[static_cast<size_t>(model.bones[b].parent)], frame);
            RwFrameTranslate(frame, &model.bones[b].offset, rwCOMBINEREPLACE);
            frames[b] = frame;
        }
    }
    // Node flags in depth-first order: a leaf pops its parent, a node with a later sibling pushes it.
    const std::vector<int> order = HierarchyOrder(model);
    std::vector<clumpwriter::HierarchyNode> nodes;
    for (size_t i = 0; ok && i < order.size(); ++i) {
        const int bone = order[i];
        bool leaf = true, laterSibling = false;
        for (size_t other = 0; other < model.bones.size(); ++other) {
            // A bone is a leaf when no bone names it as parent, and has a later sibling when a
            // higher-indexed bone shares its non-negative parent. In the example above, the root
            // gets neither flag, bone 1 gets push, and bones 2 and 3 get pop.
            leaf = leaf && model.bones[other].parent != bone;
            laterSibling = laterSibling || (static_cast<int>(other) > bone && model.bones[other].parent >= 0 &&
                                            model.bones[other].parent == model.bones[static_cast<size_t>(bone)].parent);
        }
        const RwUInt32 flags = (leaf ? static_cast<RwUInt32>(rpHANIMPOPPARENTMATRIX) : 0u) |
                               (laterSibling ? static_cast<RwUInt32>(rpHANIMPUSHPARENTMATRIX) : 0u);
        // Each node takes the bone index as its ID, listed in HierarchyOrder's order, which
        // SkinnedGeometryOf and BuildClip also use.
        nodes.push_back({bone, flags, frames[static_cast<size_t>(bone)]});
    }
    ok = ok && clumpwriter::BuildHierarchy(root, nodes, rpHANIMHIERARCHYUPDATEMODELLINGMATRICES |
                                                             rpHANIMHIERARCHYUPDATELTMS |
                                                             rpHANIMHIERARCHYLOCALSPACEMATRICES) != nullptr;
    // Skinned, a material's parts make one atomic: a cel-shaded atomic is drawn in its geometry's
    // first material's colour, so a geometry of several materials would show in one colour.
    for (size_t m = 0; m < model.materials.size() && ok && model.skinned; ++m) {
        const int material = static_cast<int>(m);
        bool used = false;
        for (const Part& part : model.parts) used = used || part.material == material;
        // A material no part uses makes no atomic.
        if (!used) continue;
        RpGeometry* geometry = SkinnedGeometryOf(model, order, material);
        RpAtomic* atomic = geometry != nullptr ? RpAtomicCreate() : nullptr;
        ok = atomic != nullptr;
        if (ok) {
            // Skinned atomics sit on the root frame, since their vertices are already in the
            // root's space and the skin moves them by bone.
            RpAtomicSetFrame(atomic, root);
            RpAtomicSetGeometry(atomic, geometry, 0);
            RpClumpAddAtomic(clump, atomic);
            RpSkinAtomicSetHAnimHierarchy(atomic, RpHAnimFrameGetHierarchy(root));
        }
        // The geometry is released once it is set on the atomic, or freed when no atomic was made.
        if (geometry != nullptr) RpGeometryDestroy(geometry);
    }
    // Unskinned, each part is its own atomic on its bone's frame, its vertices in that bone's
    // space.
    for (size_t p = 0; p < model.parts.size() && ok && !model.skinned; ++p) {
        const Part& part = model.parts[p];
        Mesh mesh = FacesOf(model, part);
        RpGeometry* geometry = GeometryOf(mesh, {model.materials[static_cast<size_t>(part.material)]}, model.unlit);
        // Morph targets are added before the geometry goes to an atomic; a failure there drops the
        // geometry and fails the build.
        if (geometry != nullptr && model.morphs && AddMorphTargets(model, part, geometry) == nullptr) {
            RpGeometryDestroy(geometry);
            geometry = nullptr;
        }
        RpAtomic* atomic = geometry != nullptr ? RpAtomicCreate() : nullptr;
        ok = atomic != nullptr;
        if (ok) {
            RpAtomicSetFrame(atomic, frames[static_cast<size_t>(part.bone)]);
            RpAtomicSetGeometry(atomic, geometry, 0);
            RpClumpAddAtomic(clump, atomic);
        }
        if (geometry != nullptr) RpGeometryDestroy(geometry);
    }
    // On any failure the whole clump, with the frames and atomics already attached, is destroyed
    // and null returned.
    if (!ok) {
        RpClumpDestroy(clump);
        return nullptr;
    }
    return clump;
}

RtAnimAnimation* BuildClip(const ModelText& model, const Clip& clip) {
    std::vector<std::vector<clumpwriter::Key>> keys;
    // One key list per node, in hierarchy order, so the tracks line up with BuildClump's nodes.
    for (const int bone : HierarchyOrder(model)) {
        std::vector<clumpwriter::Key> list;
        for (const Key& key : clip.keys) {
            if (key.bone == bone) {
                list.push_back({key.time, Rotation(key.degrees), key.translation});
            }
        }
        // An unkeyed bone still gets a track: two identity-rotation keys at 0 and at the duration,
        // both holding its rest offset, so it stays still.
        if (list.empty()) {
            const RwV3d rest = model.bones[static_cast<size_t>(bone)].offset;
            list = {{0.0f, Rotation({0, 0, 0}), rest}, {clip.duration, Rotation({0, 0, 0}), rest}};
        }
        keys.push_back(list);
    }
    return clumpwriter::MakeAnimation(keys, clip.duration);
}

std::vector<float> MorphTimes(const ModelText& model) {
    std::vector<float> times;
    if (!model.morphs || model.clips.empty()) return times;
    const Clip& clip = model.clips.front();
    // The clip's start and end are always included; sorting and then removing duplicates merges
    // them with key times. Duration 2 with keys at 0, 1 and 2 gives {0, 1, 2}.
    times = {0.0f, clip.duration};
    for (const Key& key : clip.keys) times.push_back(key.time);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

RpDMorphAnimation* BuildMorphClip(const ModelText& model) {
    const std::vector<float> times = MorphTimes(model);
    // Fewer than two times, meaning morphs off or no clip, gives no animation.
    if (times.size() < 2) return nullptr;
    const size_t segments = times.size() - 1;
    // One frame list per target, each with one frame per segment between consecutive times.
    std::vector<std::vector<clumpwriter::MorphFrame>> targets(times.size());
    for (size_t target = 0; target < times.size(); ++target) {
        for (size_t k = 0; k < segments; ++k) {
            // Each frame links to the next segment's index, and the last segment's frame to −1.
            const RwInt32 next = k + 1 < segments ? static_cast<RwInt32>(k + 1) : -1;
            // In segment k the first value is 1 only for target k and the second only for target k
            // + 1, over a span of times[k+1] − times[k]. For times {0, 1, 2}, target 1 gets (0, 1,
            // 1, 1) and then (1, 0, 1, −1).
            targets[target].push_back({target == k ? 1.0f : 0.0f, target == k + 1 ? 1.0f : 0.0f,
                                       times[k + 1] - times[k], next});
        }
    }
    return clumpwriter::MakeDMorphAnimation(targets);
}

}  // namespace modelwriter
