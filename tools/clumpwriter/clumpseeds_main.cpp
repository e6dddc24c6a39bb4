// clumpseeds DIR: writes the starting corpus of the clump fuzz target, made with the writer
// kit: DIR/ClumpReader_fuzz holds the fixture clump in both geometry layouts and a small grid
// clump; the fixture with user data; grids with collision trees in both stored forms; a
// strip-flagged grid without its mesh chunk.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/RwEngine.h"
#include "engine/core/RwTexture.h"
#include "engine/world/RpCollision.h"
#include "engine/world/RpRandom.h"
#include "engine/world/RpUserData.h"
#include "engine/world/RpWorld.h"
#include "tools/clumpwriter/ClumpWriter.h"
#include "tools/clumpwriter/ModelFixtures.h"
#include "tools/clumpwriter/ModelExtras.h"
#include "tools/levelwriter/ChunkedFile.h"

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
    for (std::vector<uint8_t>& seed : clumpwriter::ModelExtraClumps(parts)) out.push_back(std::move(seed));
    for (RwTexture* texture : parts.textures) {
        if (texture != nullptr) RwTextureDestroy(texture);
    }
    if (parts.pipeline != nullptr) RwPipelineDestroy(parts.pipeline);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: clumpseeds DIR\n");
        return 2;
    }
    RwEngineOpenParams params = {reinterpret_cast<void*>(1)};
    if (!RwEngineInit(nullptr, 0, 0) || !RpWorldPluginAttach() || !RpRandomPluginAttach() ||
        !RpCollisionPluginAttach() || !RpUserDataPluginAttach() || !RwEngineOpen(&params) || !RwEngineStart()) {
        std::fprintf(stderr, "clumpseeds: the engine did not start\n");
        return 1;
    }
    const std::vector<std::vector<uint8_t>> seeds = Clumps();
    RwEngineStop();
    RwEngineClose();
    RwEngineTerm();
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "ClumpReader_fuzz";
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string error;
        if (seeds[i].empty() ||
            !levelwriter::SaveBytes((folder / ("seed_clump_" + std::to_string(i))).string(), seeds[i], &error)) {
            std::fprintf(stderr, "clumpseeds: %s\n", error.empty() ? "a clump could not be written" : error.c_str());
            return 1;
        }
    }
    return 0;
}
