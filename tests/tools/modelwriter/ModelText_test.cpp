/*
 * Tests the model text tools. ParseModelText reads materials, bones, parts and clips; BuildClump
 * turns the result into a clump with a bone hierarchy, and BuildClip or BuildMorphClip build its
 * animation. Most objects are written with the clumpwriter file functions, destroyed, and read
 * back with the fixture's loaders, so the checks apply to the stored file. The tests cover rigid
 * parts, hierarchy order and flags, skinning, delta morphs, texture coordinates with pre-lit
 * colours, and parse errors that report a line and leave the model unchanged.
 */
#include "tools/modelwriter/ModelText.h"

#include "tests/support/AnimationFixture.h"
#include "engine/world/RpDMorph.h"
#include "engine/world/RpSkin.h"
#include "tools/clumpwriter/AnimatedModels.h"
#include "tools/clumpwriter/ModelFixtures.h"
#include "engine/core/RwTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using ModelText = test::AnimationFixture;

// Two bones, two parts, one clip keyed on the child.
const char kSheep[] =
    "; a sheep of two boxes\n"
    "material wool 240 240 230\n"
    "material face 40 40 40   ; the face\n"
    "bone body - 0 0 0\n"
    "bone head body 20 10 0\n"
    "box wool body 0 10 0 30 20 20\n"
    "cylinder face head 5 0 0 6 10\n"
    "clip nod 1.0\n"
    "key head 0   0 0 0   20 10 0\n"
    "key head 0.5 0 0 30  20 10 0\n"
    "key head 1.0 0 0 0   20 10 0\n";

TEST_F(ModelText, AModelReadsBackWithItsPartsHierarchyAndKeyTimes) {
    modelwriter::ModelText model;
    modelwriter::TextError error;
    ASSERT_TRUE(modelwriter::ParseModelText(kSheep, model, error)) << error.line << ": " << error.reason;
    ASSERT_EQ(model.materials.size(), 2u);
    // Materials keep their text order, so face, the second, has red 40.
    EXPECT_EQ(model.materials[1].colour.red, 40);

    RpClump* clump = modelwriter::BuildClump(model);
    ASSERT_NE(clump, nullptr);
    // The clump is serialised with no morph animations and then destroyed; later checks use only
    // the file bytes.
    std::vector<RwUInt8> file = clumpwriter::ModelFileBytes({clump}, {});
    RpClumpDestroy(clump);
    test::LoadedModel loaded = test::LoadModelFile(file);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.tocClumps, 1u);
    ASSERT_EQ(loaded.clumps.size(), 1u);
    RpClump* read = loaded.clumps[0];
    // The model is not skinned, so each of its two parts becomes its own atomic.
    EXPECT_EQ(RpClumpGetNumAtomics(read), 2);
    RpHAnimHierarchy* hierarchy = RpHAnimFrameGetHierarchy(RpClumpGetFrame(read));
    ASSERT_NE(hierarchy, nullptr);
    ASSERT_EQ(hierarchy->numNodes, 2);
    // Node IDs follow the hierarchy order, here body then head.
    EXPECT_EQ(hierarchy->pNodeInfo[0].nodeID, 0);
    EXPECT_EQ(hierarchy->pNodeInfo[1].nodeID, 1);
    EXPECT_EQ(hierarchy->pNodeInfo[0].flags, 0) << "the root has a child and no sibling";
    EXPECT_EQ(hierarchy->pNodeInfo[1].flags, rpHANIMPOPPARENTMATRIX) << "the head is a leaf";
    loaded.Destroy();

    ASSERT_EQ(model.clips.size(), 1u);
    RtAnimAnimation* clip = modelwriter::BuildClip(model, model.clips[0]);
    ASSERT_NE(clip, nullptr);
    // The clip is written and destroyed before reading, so the read-back animation comes only from
    // the bytes.
    std::vector<RwUInt8> clipFile = clumpwriter::AnimationFileBytes(clip);
    RtAnimAnimationDestroy(clip);
    RtAnimAnimation* back = test::LoadAnimationFile(clipFile);
    ASSERT_NE(back, nullptr);
    // The duration comes from 'clip nod 1.0'.
    EXPECT_EQ(back->duration, 1.0f);
    ASSERT_EQ(back->numFrames, 5) << "the body at rest (2 keys) and the head's 3";
    std::vector<RwReal> times;
    for (RwInt32 i = 0; i < back->numFrames; ++i) {
        // Frames are read as RpHAnimKeyFrame, and their file order need not follow time, so the
        // times are sorted before comparing.
        times.push_back(static_cast<RpHAnimKeyFrame*>(back->pFrames)[i].time);
    }
    std::sort(times.begin(), times.end());
    // Body and head each have keys at 0 and 1.0, and the head adds its key at 0.5.
    EXPECT_EQ(times, (std::vector<RwReal>{0.0f, 0.0f, 0.5f, 1.0f, 1.0f}));
    RtAnimAnimationDestroy(back);
}

TEST_F(ModelText, HierarchyOrderIsDepthFirstAndFlagsPushBeforeALaterSibling) {
    modelwriter::ModelText model;
    modelwriter::TextError error;
    ASSERT_TRUE(modelwriter::ParseModelText("material m 1 2 3\n"
                                            "bone root - 0 0 0\n"
                                            "bone left root -1 0 0\n"
                                            "bone right root 1 0 0\n"
                                            "bone hand left -1 0 0\n"
                                            "box m hand 0 0 0 1 1 1\n",
                                            model, error))
        << error.reason;
    // Depth first, taking children in declaration order: root 0, left 1, then left's child hand
    // (declared fourth, so index 3), and only then left's later sibling right (index 2).
    EXPECT_EQ(modelwriter::HierarchyOrder(model), (std::vector<int>{0, 1, 3, 2}));
    RpClump* clump = modelwriter::BuildClump(model);
    ASSERT_NE(clump, nullptr);
    // Flags are read from the built clump directly, without a file round trip.
    const RpHAnimHierarchy* hierarchy = RpHAnimFrameGetHierarchy(RpClumpGetFrame(clump));
    ASSERT_NE(hierarchy, nullptr);
    // Per node in that order: root has a child and no sibling, so 0; left has a child and a later
    // sibling, so it pushes; hand and right are leaves, so they pop.
    const RwInt32 flags[] = {0, rpHANIMPUSHPARENTMATRIX, rpHANIMPOPPARENTMATRIX, rpHANIMPOPPARENTMATRIX};
    for (RwInt32 i = 0; i < 4; ++i) {
        EXPECT_EQ(hierarchy->pNodeInfo[i].flags, flags[i]) << i;
    }
    RpClumpDestroy(clump);
}

// A skinned model is an atomic per material on the root (a cel-shaded atomic shows its first
// material's colour), each skin tying its parts' vertices wholly to their bones' nodes, in the
// rest pose: the head's sphere sits round the head bone's place.
TEST_F(ModelText, ASkinnedModelTiesEachPartToItsBoneInTheRestPose) {
    modelwriter::ModelText model;
    modelwriter::TextError error;
    ASSERT_TRUE(modelwriter::ParseModelText("skinned\n"
                                            "material wool 240 240 230\n"
                                            "material unused 1 2 3\n"
                                            "material face 40 40 40\n"
                                            "bone body - 0 0 0\n"
                                            "bone tail body -20 10 0\n"
                                            "bone head body 20 10 0\n"
                                            "box wool body 0 10 0 30 20 20\n"
                                            "sphere face head 0 0 0 6\n"
                                            "cone wool tail 0 0 0 2 6\n",
                                            model, error))
        << error.reason;
    RpClump* clump = modelwriter::BuildClump(model);
    ASSERT_NE(clump, nullptr);
    std::vector<RwUInt8> file = clumpwriter::ModelFileBytes({clump}, {});
    RpClumpDestroy(clump);
    test::LoadedModel loaded = test::LoadModelFile(file);
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.clumps.size(), 1u);
    ASSERT_EQ(RpClumpGetNumAtomics(loaded.clumps[0]), 2) << "no atomic for the unused material";
    std::vector<RpAtomic*> atomics;
    // The callback collects every atomic and returns it so the iteration goes on.
    RpClumpForAllAtomics(loaded.clumps[0], [](RpAtomic* a, void* out) {
        static_cast<std::vector<RpAtomic*>*>(out)->push_back(a);
        return a;
    }, &atomics);
    // Faces keep their own vertices: the box 6 quads (node 0), the cone 12 sides of 2 triangles
    // (node 1), the sphere 6 rings of 12 sides of 2 triangles less one at each pole (node 2).
    struct Want {
        RwUInt8 red;
        std::vector<std::pair<RwInt32, RwUInt32>> runs;  // vertex count, node
    };
    // Wool holds the box and then the cone: 24 vertices at node 0 and 12 x 2 x 3 = 72 at node 1.
    // Face holds the sphere at node 2: (6 x 12 x 2 - 2 x 12) triangles x 3 = 360 vertices.
    const Want wants[] = {{240, {{24, 0u}, {72, 1u}}}, {40, {{360, 2u}}}};
    for (const Want& want : wants) {
        SCOPED_TRACE(int(want.red));
        const RpGeometry* g = nullptr;
        for (RpAtomic* atomic : atomics) {
            const RpGeometry* candidate = atomic->geometry;
            // Picks the geometry by the red of its single material; every atomic is also checked
            // to hang on the clump's root frame.
            if (candidate->matList.numMaterials == 1 && candidate->matList.materials[0]->color.red == want.red) g = candidate;
            EXPECT_EQ(RpAtomicGetFrame(atomic), RpClumpGetFrame(loaded.clumps[0]));
        }
        ASSERT_NE(g, nullptr);
        const RpSkin* skin = RpSkinGeometryGetSkin(g);
        ASSERT_NE(skin, nullptr);
        // Each skin carries all three bones, even those its own parts do not use.
        EXPECT_EQ(RpSkinGetNumBones(skin), 3u);
        RwInt32 total = 0;
        for (const auto& run : want.runs) total += run.first;
        // The vertex total must equal the sum of the runs, so the walk below covers every vertex
        // exactly once.
        ASSERT_EQ(g->numVertices, total);
        const RwV3d* v = g->morphTarget[0].verts;
        RwInt32 i = 0;
        for (const auto& run : want.runs) {
            for (RwInt32 k = 0; k < run.first; ++k, ++i) {
                // The low byte of the packed indices is the first bone, and a w0 of 1 ties the
                // vertex to that bone alone.
                ASSERT_EQ(RpSkinGetVertexBoneIndices(skin)[i] & 0xFF, run.second) << i;
                ASSERT_EQ(RpSkinGetVertexBoneWeights(skin)[i].w0, 1.0f) << i;
                if (run.second == 2) {
                    const float dx = v[i].x - 20, dy = v[i].y - 10, dz = v[i].z;
                    // The sphere has radius 6 around the head bone at (20, 10, 0), so every vertex
                    // lies at a squared distance of 36.
                    ASSERT_NEAR(dx * dx + dy * dy + dz * dz, 36.0f, 1e-3f) << i;
                }
            }
        }
        // Each geometry has one material, so every triangle uses material index 0.
        for (RwInt32 t = 0; t < g->numTriangles; ++t) EXPECT_EQ(g->triangles[t].matIndex, 0) << t;
    }
    loaded.Destroy();
}

// An ability's build as the game plays it, as delta morphs: a target per key time for each part,
// the moved part's deltas where the clip puts it, the still part's none, and one animation that
// weighs each target up to its time and down by the next.
TEST_F(ModelText, MorphsPoseEachPartAtEveryKeyTimeOfTheFirstClip) {
    const char kRising[] =
        "material m 1 2 3\n"
        "bone base - 0 0 0\n"
        "bone lid base 0 10 0\n"
        "morphs\n"
        "box m base 0 0 0 2 2 2\n"
        "box m lid 0 0 0 2 2 2\n"
        "clip 01_build 1\n"
        "key lid 0    0 0 0    0 -20 0\n"
        "key lid 0.25 0 0 90   0 0 0\n"
        "key lid 1    0 0 0    0 10 0\n";
    modelwriter::ModelText model;
    modelwriter::TextError error;
    ASSERT_TRUE(modelwriter::ParseModelText(kRising, model, error)) << error.line << ": " << error.reason;
    // The distinct key times of the first clip, sorted; each time gets one morph target.
    EXPECT_EQ(modelwriter::MorphTimes(model), (std::vector<float>{0.0f, 0.25f, 1.0f}));
    RpClump* clump = modelwriter::BuildClump(model);
    ASSERT_NE(clump, nullptr);
    RpDMorphAnimation* morph = modelwriter::BuildMorphClip(model);
    ASSERT_NE(morph, nullptr);
    // The same morph animation is passed twice, so the file holds it twice and two come back.
    std::vector<RwUInt8> file = clumpwriter::ModelFileBytes({clump}, {morph, morph});
    RpClumpDestroy(clump);
    RpDMorphAnimationDestroy(morph);
    test::LoadedModel loaded = test::LoadModelFile(file);
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.morphs.size(), 2u);
    const RpDMorphAnimation* back = loaded.morphs[0];
    ASSERT_EQ(back->numDMorphTargets, 3u);
    // Target t is full at its own time and ramps to and from its neighbours. Target 0 falls from 1
    // to 0 over the first gap, target 1 rises and then falls, and target 2 rises over the second
    // gap. The gaps are 0.25 - 0 = 0.25 and 1 - 0.25 = 0.75.
    const float weights[3][2][2] = {{{1, 0}, {0, 0}}, {{0, 1}, {1, 0}}, {{0, 0}, {0, 1}}};
    for (RwUInt32 t = 0; t < 3; ++t) {
        // Each target has two frames, one per gap between the three times.
        ASSERT_EQ(back->targets[t].numFrames, 2u);
        for (RwUInt32 f = 0; f < 2; ++f) {
            const RpDMorphFrame& frame = back->targets[t].frames[f];
            EXPECT_EQ(frame.startValue, weights[t][f][0]) << t << " " << f;
            EXPECT_EQ(frame.endValue, weights[t][f][1]) << t << " " << f;
            EXPECT_FLOAT_EQ(frame.duration, f == 0 ? 0.25f : 0.75f);
            EXPECT_EQ(frame.nextFrame, f == 0 ? 1 : -1) << "played once";
        }
    }
    struct Seen {
        int moved = 0;
        int still = 0;
    } seen;
    RpClumpForAllAtomics(loaded.clumps[0], [](RpAtomic* atomic, void* data) {
        Seen* seen = static_cast<Seen*>(data);
        const RpGeometry* g = atomic->geometry;
        // Every atomic carries one target per key time, whether its part moves or not.
        EXPECT_EQ(RpDMorphGeometryGetNumTargets(g), 3u);
        const RpDMorphTarget* first = RpDMorphGeometryGetTarget(g, 0);
        const RpDMorphTarget* turned = RpDMorphGeometryGetTarget(g, 1);
        // Atomics without both targets, or with no deltas in the first, are skipped and counted as
        // neither.
        if (first == nullptr || turned == nullptr || first->numDeltas == 0) return atomic;
        // The base's first delta has y 0; the lid's does not, because its key at time 0 moves it.
        if (first->vertices[0].y == 0.0f) {
            ++seen->still;  // the base: no key moves it
            EXPECT_EQ(turned->vertices[0].x, 0.0f);
        } else {
            ++seen->moved;
            // The lid sits 10 up at rest: sunk to -20 it moved 30 down; at a quarter second it
            // is turned a quarter about z at its parent's origin (x to y).
            EXPECT_FLOAT_EQ(first->vertices[0].y, -30.0f);
            // rest is the undeformed vertex, so rest plus the delta gives the vertex at the
            // quarter-second pose.
            const RwV3d rest = g->morphTarget[0].verts[0];
            EXPECT_NEAR(rest.x + turned->vertices[0].x, -rest.y, 1e-4f);
            EXPECT_NEAR(rest.y + turned->vertices[0].y, rest.x - 10.0f, 1e-4f);
        }
        return atomic;
    }, &seen);
    EXPECT_EQ(seen.moved, 1);
    EXPECT_EQ(seen.still, 1);
    loaded.Destroy();
}

// The first atomic's geometry of a clump.
RpGeometry* FirstGeometry(RpClump* clump) {
    // Keeps the first atomic the iteration reports and ignores the rest; with no atomics the
    // function returns null.
    RpAtomic* first = nullptr;
    RpClumpForAllAtomics(
        clump,
        [](RpAtomic* atomic, void* out) -> RpAtomic* {
            if (*static_cast<RpAtomic**>(out) == nullptr) *static_cast<RpAtomic**>(out) = atomic;
            return atomic;
        },
        &first);
    return first != nullptr ? RpAtomicGetGeometry(first) : nullptr;
}

// The clump a model text builds, or null after reporting the line that does not parse.
RpClump* BuildText(const char* text) {
    modelwriter::ModelText model;
    modelwriter::TextError error;
    if (!modelwriter::ParseModelText(text, model, error)) {
        // ADD_FAILURE does not stop the test; the null return lets the caller's ASSERT_NE do that.
        ADD_FAILURE() << error.line << ": " << error.reason;
        return nullptr;
    }
    return modelwriter::BuildClump(model);
}

// A terrain tile's cell texture: the tile 40 wide hanging from its top middle, with the texture
// once over 40 units. Each face is projected from the bone's origin along its main axis, so the
// tile's left and right edges fall on u = -0.5 and 0.5 (a repeat apart, the same texel column)
// and its top and bottom on v = 0 and 1, the top face reaching across its depth in whole
// repeats; unlit, the geometry carries white pre-lit colours instead of the lights. Read back,
// the material finds its texture by name in the dictionary, as the game's theme dictionary.
TEST_F(ModelText, ATexturedTileMapsItsCellFromTheBoneAndFindsItsTextureByName) {
    // Depth 160 spans z from -80 to 80, and the four points make a square with x from -20 to 20
    // and y from 0 down to -40.
    RpClump* clump = BuildText("unlit\n"
                               "material ground 120 80 50 cell 40\n"
                               "bone tile - 0 0 0\n"
                               "outline ground tile 160 20 0 -20 0 -20 -40 20 -40\n");
    ASSERT_NE(clump, nullptr);
    RpGeometry* geometry = FirstGeometry(clump);
    ASSERT_NE(geometry, nullptr);
    EXPECT_TRUE(geometry->flags & rpGEOMETRYTEXTURED);
    EXPECT_TRUE(geometry->flags & rpGEOMETRYPRELIT);
    EXPECT_FALSE(geometry->flags & rpGEOMETRYLIGHT) << "unlit: the scene's lights left out";
    ASSERT_NE(geometry->texCoords[0], nullptr);
    ASSERT_NE(geometry->preLitLum, nullptr);
    // With repeat 40, the front face maps x -20 to u -0.5 and y -40 to v 1. The top face maps z 80
    // to v -2 and z -80 to v 2, and the right side maps z -80 to u -2.
    const struct {
        const char* why;
        RwV3d at;
        RwV3d normal;
        RwTexCoords uv;
    } corners[] = {
        {"front, top left", {-20, 0, 80}, {0, 0, 1}, {-0.5f, 0.0f}},
        {"front, bottom right", {20, -40, 80}, {0, 0, 1}, {0.5f, 1.0f}},
        {"top, front right", {20, 0, 80}, {0, 1, 0}, {0.5f, -2.0f}},
        {"top, back left", {-20, 0, -80}, {0, 1, 0}, {-0.5f, 2.0f}},
        {"right side, bottom back", {20, -40, -80}, {1, 0, 0}, {-2.0f, 1.0f}},
    };
    for (const auto& corner : corners) {
        SCOPED_TRACE(corner.why);
        int found = 0;
        for (RwInt32 v = 0; v < geometry->numVertices; ++v) {
            const RwV3d& p = geometry->morphTarget[0].verts[v];
            const RwV3d& n = geometry->morphTarget[0].normals[v];
            // Matching is exact on both position and normal, so only vertices of the face with
            // that normal are checked; a corner shared by several triangles is checked once for
            // each.
            if (p.x != corner.at.x || p.y != corner.at.y || p.z != corner.at.z || n.x != corner.normal.x ||
                n.y != corner.normal.y || n.z != corner.normal.z) {
                continue;
            }
            ++found;
            EXPECT_FLOAT_EQ(geometry->texCoords[0][v].u, corner.uv.u);
            EXPECT_FLOAT_EQ(geometry->texCoords[0][v].v, corner.uv.v);
            const RwRGBA lit = geometry->preLitLum[v];
            EXPECT_EQ((std::vector<int>{lit.red, lit.green, lit.blue, lit.alpha}), (std::vector<int>{255, 255, 255, 255}));
        }
        EXPECT_GT(found, 0) << "the corner is a vertex of that face";
    }
    std::vector<RwUInt8> file = clumpwriter::ModelFileBytes({clump}, {});
    RpClumpDestroy(clump);

    // Loading looks the material's texture up by name in the current dictionary. A fresh
    // dictionary holding a texture named 'cell' is made current here, and the previous one is
    // restored at the end.
    RwTexDictionary* dictionary = RwTexDictionaryCreate();
    ASSERT_NE(dictionary, nullptr);
    RwTexDictionary* previous = RwTexDictionaryGetCurrent();
    RwTexDictionarySetCurrent(dictionary);
    RwTexture* cell = clumpwriter::MakeDictionaryTexture("cell");
    ASSERT_NE(cell, nullptr);
    test::LoadedModel loaded = test::LoadModelFile(file);
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.clumps.size(), 1u);
    RpGeometry* read = FirstGeometry(loaded.clumps[0]);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->matList.numMaterials, 1);
    // The material must point at the dictionary's own texture, and its colour must survive the
    // round trip.
    EXPECT_EQ(read->matList.materials[0]->texture, cell);
    EXPECT_EQ(read->matList.materials[0]->color.red, 120);
    EXPECT_TRUE(read->flags & rpGEOMETRYPRELIT);
    loaded.Destroy();
    RwTexDictionarySetCurrent(previous);
    RwTexDictionaryDestroy(dictionary);
}

// A sky cylinder's texture runs from its top (v 0) to its bottom (v 1) and round it as many times
// as the repeat goes into its circumference; within a face u never jumps, so no face smears the
// whole texture across itself where the angle turns over.
TEST_F(ModelText, ATexturedCylinderWrapsRoundFromTopToBottom) {
    // Centred at y 4.5 and 11 high, the cylinder runs from y -1 to 10. Radius 14 gives a
    // circumference of about 87.96, which the repeat 29.3215 goes into about 3 times.
    RpClump* clump = BuildText("inward\n"
                               "material sky 255 255 255 sky 29.3215\n"
                               "bone sky - 0 0 0\n"
                               "cylinder sky sky 0 4.5 0 14 11\n");
    ASSERT_NE(clump, nullptr);
    RpGeometry* geometry = FirstGeometry(clump);
    ASSERT_NE(geometry, nullptr);
    ASSERT_NE(geometry->texCoords[0], nullptr);
    EXPECT_TRUE(geometry->flags & rpGEOMETRYLIGHT) << "lit unless said otherwise";
    float low = 1e9f, high = -1e9f;
    for (RwInt32 t = 0; t < geometry->numTriangles; ++t) {
        float faceLow = 1e9f, faceHigh = -1e9f;
        // Vertices on the top rim must have v 0 and vertices on the bottom rim v 1.
        for (RwUInt16 i : geometry->triangles[t].vertIndex) {
            const RwV3d& p = geometry->morphTarget[0].verts[i];
            const RwTexCoords& uv = geometry->texCoords[0][i];
            if (p.y == 10.0f) {
                EXPECT_FLOAT_EQ(uv.v, 0.0f);
            }
            if (p.y == -1.0f) {
                EXPECT_FLOAT_EQ(uv.v, 1.0f);
            }
            faceLow = std::min(faceLow, uv.u);
            faceHigh = std::max(faceHigh, uv.u);
        }
        // Twelve sides share three repeats, so one side spans 3 / 12 = 0.25 in u; a wider span
        // means the face's u wrapped round.
        EXPECT_LE(faceHigh - faceLow, 3.0f / 12 + 1e-4f) << "triangle " << t << " spans one side at most";
        low = std::min(low, faceLow);
        high = std::max(high, faceHigh);
    }
    // Across all faces together, u covers the three repeats.
    EXPECT_NEAR(high - low, 3.0f, 1e-3f) << "three repeats round";
    RpClumpDestroy(clump);
}

TEST_F(ModelText, BadTextNamesItsLineAndLeavesTheModelAlone) {
    const std::string head = "material m 1 2 3\nbone root - 0 0 0\n";
    const struct {
        std::string text;
        int line;
        std::string reason;
    } rows[] = {
        {head + "torus m root 0 0 0 1\n", 3, "unknown keyword 'torus'"},
        {head + "sphere m root 0 0 0 0\n", 3, "a size not above 0"},
        {head + "cone m root 0 0 0 1\n", 3, "cone: expected MATERIAL BONE X Y Z RADIUS HEIGHT"},
        {head + "skinned 1\n", 3, "skinned: expected nothing after it"},
        {head + "bone arm arm 0 0 0\n", 3, "bone cycle: 'arm' is its own parent"},
        {head + "bone arm hand 0 0 0\nbone hand arm 0 0 0\n", 3,
         "bone cycle or unknown parent: 'hand' is not a bone above"},
        {head + "box m arm 0 0 0 1 1 1\n", 3, "part bound to no bone: 'arm'"},
        {head + "box paint root 0 0 0 1 1 1\n", 3, "no material 'paint'"},
        {head + "box m root 0 0 0 1 1 1\nclip walk 1\nclip run 1\n", 5, "empty clip 'walk'"},
        {head + "box m root 0 0 0 1 1 1\nclip walk 1\n", 5, "empty clip 'walk'"},
        {head + "box m root 0 0 0 1 1 1\nclip walk 1\nkey root 0 0 0 0 0 0 0\n", 6,
         "clip 'walk': bone 'root' is not keyed at 0 and its end"},
        {head + "box m root 0 0 0 1 1 1\nclip walk 1\nkey root 2 0 0 0 0 0 0\n", 5, "a key outside its clip"},
        {head + "box m root 0 0 0 1 1 x\n", 3, "bad number"},
        {head + "morphs\nbox m root 0 0 0 1 1 1\n", 5, "morphs: need a clip and separate parts (not skinned)"},
        {head + "outline m root 10 0 0 1 0\n", 3, "outline: expected MATERIAL BONE DEPTH and 3-16 points X Y"},
        {head + "outline m root 10 0 0 0 1 1 0\n", 3, "the outline is not convex and counter-clockwise"},
        {head + "outline m root 10 0 0 1 0 1 0\n", 3, "two points of the outline meet"},
        {head + "outline m root 0 0 0 1 0 0 1\n", 3, "bad depth"},
        {"material m 1 2 256\n", 1, "bad colour '256' (0-255)"},
        {"material m 1 2 3 cell\n", 1, "material: expected NAME RED GREEN BLUE, then TEXTURE REPEAT or nothing"},
        {"material m 1 2 3 cell 0\n", 1, "bad repeat '0' (above 0)"},
        {"material m 1 2 3 " + std::string(32, 'c') + " 40\n", 1, "texture name '" + std::string(32, 'c') + "' too long"},
        {head + "unlit please\n", 3, "unlit: expected nothing after it"},
        {"material m 1 2 3\n", 2, "no bones"},
        {head, 3, "no parts"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        modelwriter::ModelText model;
        // Seven materials act as a sentinel: a failed parse must leave the vector's size as it
        // was.
        model.materials.resize(7);
        modelwriter::TextError error;
        EXPECT_FALSE(modelwriter::ParseModelText(row.text, model, error));
        EXPECT_EQ(error.line, row.line);
        EXPECT_EQ(error.reason, row.reason);
        EXPECT_EQ(model.materials.size(), 7u);
    }
}

}  // namespace
