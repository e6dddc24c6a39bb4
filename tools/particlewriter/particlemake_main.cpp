// particlemake DIR: writes the data set's particle effects as readable effect files,
// DIR/data/particleeffects/particleeffects_<name>.ini, and their texture dictionary,
// DIR/data/texturedictionaries/particleeffectspitxd.rws.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/imagewriter/ParticleTextures.h"
#include "tools/levelwriter/ChunkedFile.h"
#include "tools/particlewriter/GameEffects.h"

// Takes one argument, the output folder, and returns 2 otherwise. For each entry of GameEffects,
// in list order, it writes EffectFileText's text as raw bytes to particleeffects_<name>.ini, then
// writes the particle texture dictionary chunk. The first failed save prints SaveBytes's error
// text and returns 1, leaving any files already written in place. The two create_directories calls
// take no error_code, so a failure there throws instead of returning 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: particlemake DIR\n");
        return 2;
    }
    const std::filesystem::path data = std::filesystem::path(argv[1]) / "data";
    std::filesystem::create_directories(data / "particleeffects");
    std::filesystem::create_directories(data / "texturedictionaries");
    std::string error;
    for (const particlewriter::NamedEffect& effect : particlewriter::GameEffects()) {
        const std::string text = particlewriter::EffectFileText(effect.description);
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        const std::filesystem::path file = data / "particleeffects" / ("particleeffects_" + effect.name + ".ini");
        if (!levelwriter::SaveBytes(file.string(), bytes, &error)) {
            std::fprintf(stderr, "particlemake: %s\n", error.c_str());
            return 1;
        }
    }
    const std::vector<uint8_t> dictionary = imagewriter::TexDictionaryChunk(imagewriter::ParticleTextureDictionary());
    if (!levelwriter::SaveBytes((data / "texturedictionaries" / "particleeffectspitxd.rws").string(), dictionary,
                                &error)) {
        std::fprintf(stderr, "particlemake: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
