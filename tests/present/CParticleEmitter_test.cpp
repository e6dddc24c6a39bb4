/*
 * Tests of particle emitters read from effect files. A fixture loads a small scenario with a
 * chosen theme, and each test then writes or fetches an emitter and checks the engine blocks it
 * fills. The first two tests read an .ini written on the spot: one has every section and one is
 * nearly empty. The third takes an emitter from the model manager and makes a dig reference from
 * it. It runs that reference through start, update, stop and render, then checks that deleting the
 * reference gives back the texture references it took.
 */
#include "present/CParticleEmitter.h"

#include "app/CWoolrun.h"
#include "present/CModelManager.h"
#include "present/CParticleReference.h"
#include "tests/support/Im3DCapture.h"
#include "tests/support/SimulationHarness.h"

#include <gtest/gtest.h>

namespace {

class Emitters : public testsupport::SimulationTest {
protected:
    // Builds the scenario text with the given theme on its first line, a fixed time and a
    // three-row map holding the start cell S, and returns what LoadScenario reports.
    bool Load(const char* theme) {
        return LoadScenario(std::string("theme: ") + theme + "\ntime: 1:00\nmap:\n....\nS...\n####\n");
    }
};

TEST_F(Emitters, TheEffectFilesKeysLandInTheBlocks) {
    ASSERT_TRUE(Load("city"));
    WriteFile("full.ini",
              "[PARTICLE_COLOUR]\nuseTextureColour = false\nprtStartColRed = 10\nprtStartColGreen = 20\n"
              "prtStartColBlue = 30\nprtStartColAlpha = 40\nprtEndColRed = 50\nprtEndColGreen = 60\n"
              "prtEndColBlue = 70\nprtEndColAlpha = 80\n[MAX_PARTICLES]\nmaxPrt = 77\n[EMITTER_SIZE]\nemtSizeX = 1\n"
              "emtSizeY = 2\nemtSizeZ = 3\n[PARTICLE_EMISSION]\nemtPrtEmit = 5\nemtPrtEmitBias = 2\nemtEmitGap = 0.25\n"
              "emtEmitGapBias = 0.125\n[PARTICLE_LIFE]\nprtLife = 1.5\nprtLifeBias = 0.5\n[INITIAL_VELOCITY]\n"
              "prtInitVel = 12\nprtInitVelBias = 3\n[INITIAL_DIRECTION]\nprtInitDirX = 0\nprtInitDirY = 1\n"
              "prtInitDirZ = 0\nprtInitDirBiasX = 0.5\nprtInitDirBiasY = 0\nprtInitDirBiasZ = 0.25\n[FORCE]\n"
              "forceX = 0\nforceY = -9\nforceZ = 1\n[PARTICLE_SIZE]\nprtStartSizeX = 2\nprtStartSizeY = 3\n"
              "prtStartSizeBiasX = 0\nprtStartSizeBiasY = 0\nprtEndSizeX = 6\nprtEndSizeY = 7\nprtEndSizeBiasX = 1\n"
              "prtEndSizeBiasY = 1\n[EMITTER_ROTATE]\nemtAutoRotate = true\nemtRotateX = 90\nemtRotateY = 0\n"
              "emtRotateZ = 45\n[TEXTURE]\nthemeDependant = true\ntexture = dust\ncitytheme = star\n");
    CParticleEmitter emitter;
    ASSERT_TRUE(emitter.Initialise("full.ini"));
    // The standard block is checked against the values written above, one or two fields per
    // section.
    const RpPrtStdEmitterStandard* s = emitter.GetStandard();
    EXPECT_EQ(s->maxPrt, 77);
    EXPECT_EQ(s->emtPrtEmit, 5);
    EXPECT_FLOAT_EQ(s->emtEmitGapBias, 0.125f);
    EXPECT_FLOAT_EQ(s->prtLife, 1.5f);
    EXPECT_FLOAT_EQ(s->prtInitDirBias.z, 0.25f);
    EXPECT_FLOAT_EQ(s->force.y, -9.0f);
    EXPECT_EQ(s->prtColor.alpha, 128);
    EXPECT_FLOAT_EQ(emitter.GetColour()->prtEndCol.green, 60.0f);
    EXPECT_FLOAT_EQ(emitter.GetSize()->prtEndSize.y, 7.0f);
    EXPECT_TRUE(emitter.IsAutoRotate());
    EXPECT_FLOAT_EQ(emitter.GetRotate().z, 45.0f);
    // themeDependant on a city level: the key "citytheme" names the texture.
    ASSERT_NE(emitter.GetTexture(), nullptr);
    EXPECT_STREQ(emitter.GetTexture()->name, "star");
    // The standard block points at the same texture the emitter exposes.
    EXPECT_EQ(s->texture, emitter.GetTexture());
}

TEST_F(Emitters, MissingKeysReadAsZero) {
    ASSERT_TRUE(Load("farm"));
    WriteFile("bare.ini", "[MAX_PARTICLES]\nmaxPrt = 3\n");
    CParticleEmitter emitter;
    ASSERT_TRUE(emitter.Initialise("bare.ini"));  // no PARTICLE_COLOUR: texture colours off
    ASSERT_NE(emitter.GetColour(), nullptr);
    const RwRGBAReal4& start = emitter.GetColour()->prtStartCol;
    // The four channels are summed so that one comparison covers them; each is expected to read
    // zero.
    EXPECT_EQ(start.red + start.green + start.blue + start.alpha, 0.0f);
    // No TEXTURE section was written, so the emitter holds no texture.
    EXPECT_EQ(emitter.GetTexture(), nullptr);
    EXPECT_EQ(emitter.GetStandard()->maxPrt, 3);
}

TEST_F(Emitters, ReferencesStartStopDrawWithTheirStatesAndGiveTheTextureBack) {
    ASSERT_TRUE(Load("farm"));
    CModelManager* models = m_pApplication->GetModelManager();
    CParticleEmitter* emitter = models->GetParticleEmitter(0, 0);
    ASSERT_NE(emitter, nullptr);
    RwTexture* texture = emitter->GetTexture();
    ASSERT_NE(texture, nullptr);
    // The count is taken before the reference exists, so both the rise and the later return to
    // this value can be measured.
    const RwInt32 before = texture->refCount;
    CParticleReference* reference = models->GetDigParticleEmitter();
    ASSERT_NE(reference, nullptr);
    EXPECT_GT(texture->refCount, before);  // the clone's and its tank's
    reference->StartEmitting();
    EXPECT_TRUE(reference->IsEmitting());
    reference->Update(0.5f);
    reference->Update(-1.0f);  // a step of 0 or less changes nothing
    reference->StopEmitting();
    // Stopping leaves the reference's emitter with no active batch.
    EXPECT_EQ(reference->GetEmitter()->activeBatch, nullptr);
    {
        test::Im3DCapture capture;
        reference->Render();
        // Render is expected to set state 20 to 1 and state 8 to 0, then 20 to 2 and 8 to 1, in
        // that order. Only these two ids are kept from the capture, so other state changes don't
        // affect the comparison.
        const std::vector<std::pair<RwInt32, intptr_t>> states = {{20, 1}, {8, 0}, {20, 2}, {8, 1}};
        std::vector<std::pair<RwInt32, intptr_t>> seen;
        for (const auto& set : capture.renderStates) {
            if (set.first == 20 || set.first == 8) seen.push_back({set.first, reinterpret_cast<intptr_t>(set.second)});
        }
        EXPECT_EQ(seen, states);
    }
    delete reference;
    // Deleting the reference releases every texture reference that the clone and its tank took.
    EXPECT_EQ(texture->refCount, before);
}

}  // namespace
