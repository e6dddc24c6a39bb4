/*
 * Tests the particle effect writer against the game's own INI reader and the particle texture
 * dictionary. The first test writes every game effect, plus a default-built recipe, as INI text
 * and loads it with CINIParser. It then walks GameKeys, comparing each numeric key in turn with
 * Numbers, then checks the boolean and texture keys and counts the section headers. The second
 * test builds the particle texture dictionary chunk, reads it back with the engine's stream
 * reader, and looks up every listed texture and every effect's texture by name plus ".png".
 */
#include "tools/particlewriter/ParticleRecipe.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/core/RwTexDictionaryStream.h"
#include "engine/core/RwTexture.h"
#include "game/common/CINIParser.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/StreamBytes.h"
#include "tools/imagewriter/ParticleTextures.h"
#include "tools/particlewriter/GameEffects.h"

namespace {

using particlewriter::EmitterDescription;

// Section and key of every value, in the order the game reads them.
const std::vector<std::pair<std::string, std::string>>& GameKeys() {
    // 44 pairs over 11 distinct sections. Four of them (useTextureColour, emtAutoRotate,
    // themeDependant, texture) are not numbers, which leaves 40 to line up with the 40 values
    // Numbers returns.
    static const std::vector<std::pair<std::string, std::string>> keys = {
        {"PARTICLE_COLOUR", "useTextureColour"},
        {"MAX_PARTICLES", "maxPrt"},
        {"EMITTER_SIZE", "emtSizeX"},
        {"EMITTER_SIZE", "emtSizeY"},
        {"EMITTER_SIZE", "emtSizeZ"},
        {"PARTICLE_EMISSION", "emtPrtEmit"},
        {"PARTICLE_EMISSION", "emtPrtEmitBias"},
        {"PARTICLE_EMISSION", "emtEmitGap"},
        {"PARTICLE_EMISSION", "emtEmitGapBias"},
        {"PARTICLE_LIFE", "prtLife"},
        {"PARTICLE_LIFE", "prtLifeBias"},
        {"INITIAL_VELOCITY", "prtInitVel"},
        {"INITIAL_VELOCITY", "prtInitVelBias"},
        {"INITIAL_DIRECTION", "prtInitDirX"},
        {"INITIAL_DIRECTION", "prtInitDirY"},
        {"INITIAL_DIRECTION", "prtInitDirZ"},
        {"INITIAL_DIRECTION", "prtInitDirBiasX"},
        {"INITIAL_DIRECTION", "prtInitDirBiasY"},
        {"INITIAL_DIRECTION", "prtInitDirBiasZ"},
        {"FORCE", "forceX"},
        {"FORCE", "forceY"},
        {"FORCE", "forceZ"},
        {"PARTICLE_COLOUR", "prtStartColRed"},
        {"PARTICLE_COLOUR", "prtStartColGreen"},
        {"PARTICLE_COLOUR", "prtStartColBlue"},
        {"PARTICLE_COLOUR", "prtStartColAlpha"},
        {"PARTICLE_COLOUR", "prtEndColRed"},
        {"PARTICLE_COLOUR", "prtEndColGreen"},
        {"PARTICLE_COLOUR", "prtEndColBlue"},
        {"PARTICLE_COLOUR", "prtEndColAlpha"},
        {"PARTICLE_SIZE", "prtStartSizeX"},
        {"PARTICLE_SIZE", "prtStartSizeY"},
        {"PARTICLE_SIZE", "prtStartSizeBiasX"},
        {"PARTICLE_SIZE", "prtStartSizeBiasY"},
        {"PARTICLE_SIZE", "prtEndSizeX"},
        {"PARTICLE_SIZE", "prtEndSizeY"},
        {"PARTICLE_SIZE", "prtEndSizeBiasX"},
        {"PARTICLE_SIZE", "prtEndSizeBiasY"},
        {"EMITTER_ROTATE", "emtAutoRotate"},
        {"EMITTER_ROTATE", "emtRotateX"},
        {"EMITTER_ROTATE", "emtRotateY"},
        {"EMITTER_ROTATE", "emtRotateZ"},
        {"TEXTURE", "themeDependant"},
        {"TEXTURE", "texture"},
    };
    return keys;
}

// The values of the description in the order of GameKeys, as the game's reader gives them.
std::vector<float> Numbers(const EmitterDescription& d) {
    // Must stay in step with GameKeys minus its four non-numeric keys. Adding a key to one list
    // without the other shifts every later comparison.
    return {static_cast<float>(d.maxParticles), d.emitterSize.x, d.emitterSize.y, d.emitterSize.z,
            static_cast<float>(d.perEmission), static_cast<float>(d.perEmissionBias), d.gap, d.gapBias, d.life,
            d.lifeBias, d.speed, d.speedBias, d.direction.x, d.direction.y, d.direction.z, d.directionBias.x,
            d.directionBias.y, d.directionBias.z, d.force.x, d.force.y, d.force.z, d.startColour.red,
            d.startColour.green, d.startColour.blue, d.startColour.alpha, d.endColour.red, d.endColour.green,
            d.endColour.blue, d.endColour.alpha, d.startSize.x, d.startSize.y, d.startSizeBias.x, d.startSizeBias.y,
            d.endSize.x, d.endSize.y, d.endSizeBias.x, d.endSizeBias.y, d.rotate.x, d.rotate.y, d.rotate.z};
}

// The tests rely on WriteFile from this fixture, and on LoadINIFile finding the written file by
// the same relative name.
class EffectFiles : public test::FileSystemFixture {};

// Every effect file of the data set, the recipe among them, reads back through the game's INI
// reader to its description; the keys appear section by section in the game's order.
TEST_F(EffectFiles, ReadBackThroughTheGamesReader) {
    std::vector<particlewriter::NamedEffect> effects = particlewriter::GameEffects();
    // A default-constructed description is checked alongside the game's own effects.
    effects.push_back({"recipe", EmitterDescription()});
    for (const particlewriter::NamedEffect& effect : effects) {
        SCOPED_TRACE(effect.name);
        const std::string text = particlewriter::EffectFileText(effect.description);
        WriteFile(effect.name + ".ini", text);
        CINIParser ini;
        ASSERT_TRUE(ini.LoadINIFile((effect.name + ".ini").c_str()));
        const std::vector<float> numbers = Numbers(effect.description);
        size_t next = 0;
        for (const auto& [section, key] : GameKeys()) {
            SCOPED_TRACE(key);
            std::string value;
            // Reading each key as a string first means the four non-numeric keys must also be
            // present.
            ASSERT_TRUE(ini.GetString(section, key, &value));
            // These keys are checked after the loop. Since next only advances on numeric keys, the
            // index into Numbers stays aligned with GameKeys.
            if (key == "useTextureColour" || key == "emtAutoRotate" || key == "themeDependant" || key == "texture")
                continue;
            float number = 0.0f;
            ASSERT_TRUE(ini.GetFloat(section, key, &number));
            // Exact equality: the written text has to turn each float back into the very same
            // value.
            EXPECT_EQ(number, numbers[next++]);
        }
        // Starts at -1 so a value GetBool never set would not pass as false.
        int32_t textureColour = -1;
        ASSERT_TRUE(ini.GetBool("PARTICLE_COLOUR", "useTextureColour", &textureColour));
        EXPECT_EQ(textureColour != 0, effect.description.useTextureColour);
        std::string texture;
        ASSERT_TRUE(ini.GetString("TEXTURE", "texture", &texture));
        EXPECT_EQ(texture, effect.description.texture);
        // Sections appear once each, in the order of their first key.
        std::vector<std::string> sections;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            // A header is any line that begins with '['.
            if (!line.empty() && line[0] == '[') sections.push_back(line);
        }
        // PARTICLE_COLOUR appears twice in GameKeys but may be counted only once, so the writer
        // has to group all its keys under the first header.
        EXPECT_EQ(sections.size(), 11u);
        EXPECT_EQ(sections.front(), "[PARTICLE_COLOUR]");
        EXPECT_EQ(sections.back(), "[TEXTURE]");
    }
}

TEST_F(EffectFiles, TheirTexturesAreInTheParticleDictionary) {
    std::vector<uint8_t> bytes = imagewriter::TexDictionaryChunk(imagewriter::ParticleTextureDictionary());
    // The chunk's bytes are read back through the same stream reader the engine uses, under the
    // particle dictionary's chunk id.
    RwTexDictionary* dictionary =
        test::ReadChunk<RwTexDictionary>(bytes, rwID_PITEXDICTIONARY, RwTexDictionaryStreamRead);
    ASSERT_NE(dictionary, nullptr);
    // Stored with the ending the game cuts off, so an effect's texture is its name + ".png".
    for (const std::string& name : imagewriter::ParticleTextureNames()) {
        // Each stored name carries ".png", so a lookup by bare name would find nothing.
        const RwTexture* texture = RwTexDictionaryFindNamedTexture(dictionary, (name + ".png").c_str());
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_EQ(RwTextureGetAddressingU(texture), 3) << "clamped";
    }
    for (const particlewriter::NamedEffect& effect : particlewriter::GameEffects()) {
        // Every effect's texture name, plus ".png", must match a texture in the dictionary.
        EXPECT_NE(RwTexDictionaryFindNamedTexture(dictionary, (effect.description.texture + ".png").c_str()), nullptr)
            << effect.name;
    }
    RwTexDictionaryDestroy(dictionary);
}

}  // namespace
