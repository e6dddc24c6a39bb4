// A readable text form of a model, turned into a clump with a bone hierarchy (written as a model
// file with its table of contents) and keyframe clips (written as animation files) by modelmake.
//
// One item per line, words separated by spaces; blank lines and lines starting with ';' are
// skipped, and a ';' ends a line. Names are single words. Example:
//
//   material wool 240 240 230          name, red green blue (0-255): a flat colour
//   material turf 255 255 255 cell 40  and a texture the game finds by name in the theme's
//                                        dictionary, one repeat of it over that many model units
//                                        (below), tinted by the colour
//   bone body - 0 0 0                  name, parent ('-' for the root, which comes first),
//   bone head body 0 20 0                the offset from the parent (x y z)
//   box wool body 0 10 0 30 20 20      material, bone, centre (x y z), size (x y z)
//   cylinder wool head 0 5 0 8 10      material, bone, centre (x y z), radius, height (along y)
//   cone wool head 0 5 0 8 10          material, bone, centre (x y z), radius, height (apex up y)
//   sphere wool head 0 5 0 8           material, bone, centre (x y z), radius
//   outline earth body 40 0 0 20 0 0 20   material, bone, depth (along z, centred on 0), then 3-16
//                                        points x y of a convex outline, counter-clockwise
//   skinned                            skinned atomics on the root, one per material: every
//                                        part's vertices follow their bone with weight 1 (characters)
//   inward                             every face turned inward, for a model seen from inside
//   unlit                              drawn in its own colours, the scene's lights left out (a
//                                        sky: lit from inside it would show grey)
//   morphs                             the first clip also as delta morphs (an ability's build,
//                                        which the game plays as delta morphs): each part gets a
//                                        morph target per key time of that clip, and the model
//                                        file one delta-morph animation per part
//   clip nod 1.0                       name, duration in seconds
//   key head 0   0 0 0   0 20 0        bone, time, rotation in degrees (x y z, applied x, y, z),
//   key head 0.5 20 0 0  0 20 0          translation (x y z): the bone's pose relative to its parent
//   key head 1.0 0 0 0   0 20 0
//
// A textured material's parts get texture coordinates. Boxes and outlines are projected along
// each face's main axis from the bone's origin: a face across z takes u from x and v from -y,
// one across y u from x and v from -z, one across x u from z and v from -y, each divided by the
// repeat, so neighbouring parts of a repeat that divides their spacing meet in step (terrain
// tiles 40 wide show one cell each). Cylinders, cones and spheres wrap it round: u once per
// repeat of their circumference, v from their top (0) to their bottom (1).
//
// Every part is bound to one bone and placed relative to it; every bone is one node of the
// hierarchy, in depth-first order from the root. Unskinned, each part is an atomic on its bone's
// frame; skinned, each material's parts make one geometry in the model's rest pose, its own
// atomic (a cel-shaded atomic shows one colour: its first material's). In a
// clip a bone with keys is keyed at 0 and at the duration, in rising time; a bone without keys
// holds its rest pose.
#pragma once

#include "engine/world/RpClump.h"
#include "engine/world/RpDMorph.h"
#include "engine/world/RtAnim.h"

#include <string>
#include <vector>

namespace modelwriter {

struct Material {
    std::string name;
    RwRGBA colour = {0, 0, 0, 255};
    std::string texture;  // empty for a flat colour
    float repeat = 0.0f;  // model units a repeat of the texture covers
};

struct Bone {
    std::string name;
    int parent = -1;  // -1 for the root
    RwV3d offset = {0.0f, 0.0f, 0.0f};
};

struct Part {
    enum Shape { kBox, kCylinder, kOutline, kCone, kSphere } shape = kBox;
    int material = 0;
    int bone = 0;
    RwV3d centre = {0.0f, 0.0f, 0.0f};
    RwV3d size = {0.0f, 0.0f, 0.0f};  // a cylinder or cone: radius in x, height in y; a sphere:
                                       // radius in x; an outline: depth in z
    std::vector<RwV2d> outline;        // an outline's points
};

struct Key {
    int bone = 0;
    float time = 0.0f;
    RwV3d degrees = {0.0f, 0.0f, 0.0f};
    RwV3d translation = {0.0f, 0.0f, 0.0f};
};

struct Clip {
    std::string name;
    float duration = 0.0f;
    std::vector<Key> keys;
};

struct ModelText {
    std::vector<Material> materials;
    std::vector<Bone> bones;
    std::vector<Part> parts;
    std::vector<Clip> clips;
    bool skinned = false;
    bool inward = false;  // faces turned to be seen from inside
    bool unlit = false;   // its own colours, not lit by the scene
    bool morphs = false;  // the first clip also as delta morphs
};

struct TextError {
    int line = 0;  // 1-based; the number of lines + 1 for what is missing at the end
    std::string reason;
};

// Fills `out` or answers false with the first problem (then `out` is left as it was).
bool ParseModelText(const std::string& text, ModelText& out, TextError& error);

// The bones in hierarchy order, depth-first from the root, children in the order given.
std::vector<int> HierarchyOrder(const ModelText& model);

// Engine objects (the engine started, with the world, hierarchy and animation plug-ins): the
// clump on its root frame, one frame per bone holding the hierarchy, one atomic per part (per
// material when skinned); and a clip as an animation of one key list per node in hierarchy
// order. Null on failure.
RpClump* BuildClump(const ModelText& model);
RtAnimAnimation* BuildClip(const ModelText& model, const Clip& clip);

// With `morphs`: the key times of the first clip, in rising order, which are the morph targets
// BuildClump gives each part (target i: the part as the clip poses it at time i, less its rest
// pose); and the delta-morph animation that weighs them over the clip (each target's weight rises
// to 1 at its time and falls to 0 by the next, the last frame ending the play). The animation
// weighs targets, not parts, so the one animation serves every part. Null on failure.
std::vector<float> MorphTimes(const ModelText& model);
RpDMorphAnimation* BuildMorphClip(const ModelText& model);

}  // namespace modelwriter
