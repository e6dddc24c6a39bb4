// clumpseeds DIR: writes the starting corpus of the clump fuzz target, made with the writer
// kit: DIR/ClumpReader_fuzz holds the fixture clump in both geometry layouts, a small grid
// clump, the skinned and morphing clumps, an emitter atomic's clump in stream versions 3
// and 2, with and without its classes, the fixture with user data, grids with collision trees
// in both stored forms and a strip-flagged grid without its mesh chunk; DIR/AnimationReader_fuzz
// an animation, a delta-morph animation and a table of contents; DIR/NativeGeometry_fuzz grids
// written with their native data and that data's struct alone; DIR/ModelFile_fuzz, each behind
// the byte that picks the reader, model files (honest, and with tables of contents that promise
// fewer clumps or clips than follow, or more), an animations folder's clip and the game's
// particle-effect files.
#include <plat/Test.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/RwEngine.h"
#include "engine/core/RwTexture.h"
#include "engine/world/RpSkin.h"
#include "engine/world/RpPTank.h"
#include "engine/world/RpPrtStd.h"
#include "engine/world/RpCollision.h"
#include "engine/world/RpRandom.h"
#include "engine/world/RpUserData.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpWorld.h"
#include "tools/clumpwriter/AnimatedModels.h"
#include "tools/clumpwriter/ClumpWriter.h"
#include "tools/clumpwriter/ModelFixtures.h"
#include "tools/clumpwriter/ModelExtras.h"
#include "tools/levelwriter/ChunkedFile.h"
#include "tools/particlewriter/GameEffects.h"
#include "tools/particlewriter/ParticleRecipe.h"

namespace {

std::vector<std::vector<uint8_t>> Clumps() {
    std::vector<std::vector<uint8_t>> out;
    clumpwriter::FixtureParts parts;
    parts.textures[0] = clumpwriter::MakeDictionaryTexture("grass");
    parts.textures[1] = clumpwriter::MakeDictionaryTexture("wool");
    parts.pipeline = RwPipelineCreate();
    if (parts.pipeline != nullptr) parts.pipeline->pluginId = 0xF0D;
    if (RpClump* clump = clumpwriter::MakeFixtureClump(parts)) {
        out.push_back(clumpwriter::ClumpBytes(clump, clumpwriter::GeometryLayout::List));
        out.push_back(clumpwriter::ClumpBytes(clump, clumpwriter::GeometryLayout::Embedded));
        RpClumpDestroy(clump);
    }
    if (RpClump* grid = clumpwriter::MakeGridClump(2, 3)) {
        out.push_back(clumpwriter::ClumpBytes(grid, clumpwriter::GeometryLayout::List));
        RpClumpDestroy(grid);
    }
    for (RpClump* animated : {clumpwriter::MakeSkinnedClump(), clumpwriter::MakeMorphingClump()}) {
        if (animated == nullptr) continue;
        out.push_back(clumpwriter::ClumpBytes(animated, clumpwriter::GeometryLayout::List));
        RpClumpDestroy(animated);
    }
    // A skinned clump whose skinned geometry is written natively: its skin travels as the bone
    // count of the platform chunk.
    if (RpClump* skinned = clumpwriter::MakeSkinnedClump()) {
        bool native = false;
        RpClumpForAllAtomics(
            skinned,
            [](RpAtomic* a, void* data) {
                if (RpSkinGeometryGetSkin(a->geometry) != nullptr && clumpwriter::MakeGeometryNative(a->geometry)) {
                    *static_cast<bool*>(data) = true;
                }
                return a;
            },
            &native);
        if (native) out.push_back(clumpwriter::ClumpBytes(skinned, clumpwriter::GeometryLayout::List));
        RpClumpDestroy(skinned);
    }
    particlewriter::ParticleEmitter classes;
    if (RpClump* emitter = particlewriter::MakeEmitterClump(particlewriter::EmitterDescription(), parts.textures[0],
                                                           &classes)) {
        for (RwUInt32 version : {3u, 2u}) {
            for (bool withClasses : {true, false}) {
                particlewriter::ScopedEmitterStreamFormat format(version, withClasses);
                out.push_back(clumpwriter::ClumpBytes(emitter, clumpwriter::GeometryLayout::Embedded));
            }
        }
        RpClumpDestroy(emitter);
        particlewriter::ReleaseEmitter(&classes);
    }
    for (std::vector<uint8_t>& seed : clumpwriter::ModelExtraClumps(parts)) out.push_back(std::move(seed));
    for (RwTexture* texture : parts.textures) {
        if (texture != nullptr) RwTextureDestroy(texture);
    }
    if (parts.pipeline != nullptr) RwPipelineDestroy(parts.pipeline);
    return out;
}

std::vector<std::vector<uint8_t>> AnimationChunks() {
    std::vector<std::vector<uint8_t>> out;
    if (RtAnimAnimation* walk = clumpwriter::MakeAnimation(clumpwriter::SkinnedWalkKeys(), 2.0f)) {
        out.push_back(clumpwriter::AnimationBytes(walk));
        RtAnimAnimationDestroy(walk);
    }
    if (RpDMorphAnimation* pingPong = clumpwriter::MakeMorphPingPong()) {
        out.push_back(clumpwriter::StreamBytes(
            [pingPong](RwStream* stream) { return clumpwriter::WriteDMorphAnimation(stream, pingPong); }));
        RpDMorphAnimationDestroy(pingPong);
    }
    out.push_back(clumpwriter::StreamBytes(
        [](RwStream* stream) { return clumpwriter::WriteTableOfContents(stream, {0x10, 0x1E}); }));
    return out;
}

// Grids instanced natively and written (geometry chunks), and the native struct of the first
// alone, the form a world sector's native data takes.
std::vector<std::vector<uint8_t>> NativeChunks() {
    std::vector<std::vector<uint8_t>> out;
    for (RwInt32 side : {2, 4}) {
        RpGeometry* grid = clumpwriter::MakeGridGeometry(side);
        if (grid == nullptr) continue;
        if (clumpwriter::MakeGeometryNative(grid)) {
            out.push_back(clumpwriter::StreamBytes([grid](RwStream* s) { return clumpwriter::WriteGeometry(s, grid); }));
        }
        RpGeometryDestroy(grid);
    }
    if (!out.empty()) {
        const std::vector<uint8_t>& first = out[0];
        for (size_t at = 0; at + 24 <= first.size(); at += 4) {
            RwUInt32 type = 0, length = 0;
            std::memcpy(&type, first.data() + at, 4);
            std::memcpy(&length, first.data() + at + 4, 4);
            if (type == rwID_NATIVEDATAPLUGIN && at + 12 + length <= first.size()) {
                out.emplace_back(first.begin() + static_cast<long>(at) + 12,
                                 first.begin() + static_cast<long>(at + 12 + length));
                break;
            }
        }
    }
    return out;
}

// The presentation layer's readers: the first byte picks one (0 model file, 1 animation file,
// 2 particle-effect file), as the fuzz target reads it.
std::vector<std::vector<uint8_t>> ModelFiles() {
    std::vector<std::vector<uint8_t>> out;
    auto add = [&out](uint8_t kind, const std::vector<uint8_t>& bytes) {
        if (bytes.empty()) return;
        std::vector<uint8_t> seed(1, kind);
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        out.push_back(std::move(seed));
    };
    RpClump* skinned = clumpwriter::MakeSkinnedClump();
    RpClump* morphing = clumpwriter::MakeMorphingClump();
    RpDMorphAnimation* pingPong = clumpwriter::MakeMorphPingPong();
    if (skinned != nullptr && morphing != nullptr && pingPong != nullptr) {
        add(0, clumpwriter::ModelFileBytes({skinned, morphing}, {pingPong}));
        add(0, clumpwriter::ModelFileBytes({skinned}, {}));
        // Tables that lie: one clump promised and two follow; three promised and one follows.
        for (const std::vector<RwUInt32>& table : {std::vector<RwUInt32>{0x10}, std::vector<RwUInt32>{0x10, 0x10, 0x10, 0x1E}}) {
            std::vector<uint8_t> bytes = clumpwriter::StreamBytes(
                [&table](RwStream* stream) { return clumpwriter::WriteTableOfContents(stream, table); });
            const std::vector<uint8_t> clump = clumpwriter::ClumpBytes(skinned, clumpwriter::GeometryLayout::List);
            for (int copies = table.size() == 1 ? 2 : 1; copies > 0; --copies) bytes.insert(bytes.end(), clump.begin(), clump.end());
            add(0, bytes);
        }
    }
    if (skinned != nullptr) RpClumpDestroy(skinned);
    if (morphing != nullptr) RpClumpDestroy(morphing);
    if (pingPong != nullptr) RpDMorphAnimationDestroy(pingPong);
    if (RtAnimAnimation* walk = clumpwriter::MakeAnimation(clumpwriter::SkinnedWalkKeys(), 2.0f)) {
        add(1, clumpwriter::AnimationFileBytes(walk));
        RtAnimAnimationDestroy(walk);
    }
    for (const particlewriter::NamedEffect& effect : particlewriter::GameEffects()) {
        const std::string text = particlewriter::EffectFileText(effect.description);
        add(2, std::vector<uint8_t>(text.begin(), text.end()));
    }
    return out;
}

bool SaveAll(const std::filesystem::path& folder, const char* prefix, const std::vector<std::vector<uint8_t>>& seeds) {
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string error;
        if (seeds[i].empty() ||
            !levelwriter::SaveBytes((folder / (prefix + std::to_string(i))).string(), seeds[i], &error)) {
            std::fprintf(stderr, "clumpseeds: %s\n", error.empty() ? "a seed could not be written" : error.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: clumpseeds DIR\n");
        return 2;
    }
    // The engine draws nothing here: the recording device over a headless window is enough.
    HWND window = plat::OpenHeadlessWindow(1024, 768);
    RwEngineOpenParams params = {&window};
    if (!RwEngineInit(nullptr, 0, 0) || !RpWorldPluginAttach() || !RpRandomPluginAttach() ||
        !RpCollisionPluginAttach() || !RpUserDataPluginAttach() || !RpPTankPluginAttach() ||
        !RpPrtStdPluginAttach() || !RpSkinPluginAttach() || !RtAnimPluginAttach() ||
        !RpHAnimPluginAttach() || !RpDMorphPluginAttach() || !RwEngineOpen(&params) || !RwEngineStart()) {
        std::fprintf(stderr, "clumpseeds: the engine did not start\n");
        return 1;
    }
    const std::vector<std::vector<uint8_t>> seeds = Clumps();
    const std::vector<std::vector<uint8_t>> animations = AnimationChunks();
    const std::vector<std::vector<uint8_t>> natives = NativeChunks();
    const std::vector<std::vector<uint8_t>> models = ModelFiles();
    RwEngineStop();
    RwEngineClose();
    RwEngineTerm();
    if (!SaveAll(std::filesystem::path(argv[1]) / "ClumpReader_fuzz", "seed_clump_", seeds) ||
        !SaveAll(std::filesystem::path(argv[1]) / "AnimationReader_fuzz", "seed_animation_", animations) ||
        !SaveAll(std::filesystem::path(argv[1]) / "NativeGeometry_fuzz", "seed_native_", natives) ||
        !SaveAll(std::filesystem::path(argv[1]) / "ModelFile_fuzz", "seed_model_", models)) {
        return 1;
    }
    return 0;
}
