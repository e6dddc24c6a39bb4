/*
 * Covers the model manager's loading and caching. Folder paths are built from category, name and
 * theme, indices are named with three digits, and per-theme tile, special, character, tool, sky,
 * decoration, fight-cloud and ability models are cached by id. ReleaseLevelModels drops level ids
 * while characters and some others stay. Also checks CModel reading clumps under a table of
 * contents, clips from a folder and cel-shading ramps, texture dictionary naming, logged failures
 * that still load, and particle references and emitters.
 */
#include "present/CParticleEmitter.h"
#include "present/CModelManager.h"

#include "app/CWoolrun.h"
#include "engine/core/RwRaster.h"
#include "present/CModel.h"
#include "present/CModelReference.h"
#include "present/CParticleReference.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ModelTree.h"
#include "tests/support/SimulationHarness.h"
#include "tests/support/StreamBytes.h"
#include "tools/clumpwriter/AnimWriter.h"
#include "tools/clumpwriter/AnimatedModels.h"
#include "tools/clumpwriter/ClumpWriter.h"
#include "tools/modelwriter/ModelText.h"

#include <plat/Test.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ModelFolders, FolderTableByCategoryAndTheme) {
    const struct {
        int32_t category;
        const char* name;
        const char* theme;
        const char* folder;
    } rows[] = {
        {0, "gate", "farmtheme", "data/models/farmtheme/abilities/gate/"},
        {1, "", "citytheme", "data/models/citytheme/background_decoration_objects/"},
        {2, "sheep", "citytheme", "data/models/characters/sheep/"},
        {2, "faller", "citytheme", "data/models/characters/citytheme/faller/"},
        {2, "rebounder", "bushtheme", "data/models/characters/bushtheme/rebounder/"},
        {3, "", "mountaintheme", "data/models/characters/fightcloud/"},
        {4, "", "demotheme", "data/models/demotheme/placeable_decoration_objects/"},
        {5, "", "bushtheme", "data/models/bushtheme/special/"},
        {6, "", "mountaintheme", "data/models/mountaintheme/tiles/"},
        {7, "", "farmtheme", "data/models/farmtheme/tools/"},
        {8, "", "citytheme", "data/models/citytheme/sky/"},
        {9, "", "farmtheme", "data/models/farmtheme"},
    };
    // Category 2 puts a character under a theme folder only for some names: sheep gets none,
    // faller and rebounder do. Category 9 yields the theme folder itself, with no trailing slash.
    for (const auto& row : rows) {
        EXPECT_EQ(CModelManager::GetModelDirectory(row.category, row.name, row.theme), row.folder) << row.folder;
    }
    const struct {
        int32_t index;
        const char* text;
    } numbers[] = {{0, "000"}, {5, "005"}, {9, "009"}, {10, "010"}, {42, "042"}, {99, "099"}, {224, "224"}};
    // FormatIndex zero-pads to three digits, so 5 gives "005" while 224 stays "224".
    for (const auto& n : numbers) EXPECT_EQ(CModelManager::FormatIndex(n.index), n.text);
    // Bases are offsets per name: blacksheep gives 16 and tnt 60, while farmerjoe and fence give
    // 0.
    EXPECT_EQ(CModelManager::GetCharacterBase("blacksheep"), 16);
    EXPECT_EQ(CModelManager::GetCharacterBase("farmerjoe"), 0);
    EXPECT_EQ(CModelManager::GetAbilityBase("tnt"), 60);
    EXPECT_EQ(CModelManager::GetAbilityBase("fence"), 0);
}

class Models : public testsupport::SimulationTest {
protected:
    CModelManager* Manager() const { return m_pApplication->GetModelManager(); }
    bool LoadTheme(const char* theme) {
        return LoadScenario(std::string("theme: ") + theme + "\ntime: 1:00\nmap:\n....\nS...\n####\n");
    }
};

TEST_F(Models, EachThemeLoadsItsTilesAndSpecialsAndTheCharactersStay) {
    ASSERT_TRUE(LoadTheme("city"));
    CModelManager* models = Manager();
    CModel* tile = models->GetTileModel(5);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->GetNumClumps(), 1u);
    EXPECT_EQ(tile->GetNumAnimations(), 0u);  // tiles take no clips
    // 224 loads as a special rather than a plain tile: it carries kSpecialClips clips and a light
    // texture, where tile 5 carries no clips.
    CModel* special = models->GetTileModel(224);
    ASSERT_NE(special, nullptr);
    EXPECT_EQ(special->GetNumAnimations(), static_cast<uint32_t>(testsupport::kSpecialClips));
    EXPECT_NE(special->GetLightTexture(), nullptr);
    EXPECT_EQ(models->GetTileModel(5), tile);  // cached
    CModel* faller = models->GetCharacterModel(1, "faller");
    ASSERT_NE(faller, nullptr);
    EXPECT_EQ(faller->GetNumAnimations(), static_cast<uint32_t>(testsupport::kSmallClips));
    CModel* sheep = models->GetCharacterModel(1, "sheep");
    ASSERT_NE(sheep, nullptr);
    EXPECT_EQ(models->GetNumModels(767 + 8 + 1), 1u);
    models->GetTileModel(10);
    EXPECT_EQ(models->GetNumModels(10), 1u);
    // ReleaseLevelModels empties the tile and special ids but keeps the character model at the
    // same address. A later GetTileModel loads again from the theme the level uses.
    models->ReleaseLevelModels();
    EXPECT_EQ(models->GetNumModels(10), 0u);
    EXPECT_EQ(models->GetNumModels(224), 0u);
    EXPECT_EQ(models->GetCharacterModel(1, "sheep"), sheep);  // characters stay
    EXPECT_NE(models->GetTileModel(10), nullptr);           // reloaded from the level's theme
}

TEST_F(Models, CleanUpRangesKeepWhatOutlivesALevel) {
    ASSERT_TRUE(LoadTheme("farm"));
    CModelManager* models = Manager();
    ASSERT_NE(models->GetToolModel(1), nullptr);
    ASSERT_NE(models->GetSkyModel(2), nullptr);
    ASSERT_NE(models->GetPlaceableDecorationModel(3), nullptr);
    ASSERT_NE(models->GetBackgroundDecorationModel(4), nullptr);
    ASSERT_NE(models->GetFightCloudModel(2), nullptr);
    ASSERT_NE(models->GetAbilityModel("tnt", 2), nullptr);
    models->ReleaseLevelModels();
    // Sky 2 (id 961) goes too: a new theme must not keep the old one's sky.
    for (uint32_t id : {927u + 1, 959u + 2, 255u + 3, 511u + 4}) EXPECT_EQ(models->GetNumModels(id), 0u) << id;
    for (uint32_t id : {961u + 2, 799u + 60 + 2}) EXPECT_EQ(models->GetNumModels(id), 1u) << id;
}

TEST_F(Models, AMissingModelIsLoggedAndGivesNone) {
    ASSERT_TRUE(LoadTheme("bush"));
    testsupport::LogCapture log;
    // The logged path is the theme's tile folder plus the three-digit index and a *.rws pattern. A
    // miss returns nullptr and writes both lines below.
    EXPECT_EQ(Manager()->GetTileModel(14), nullptr);  // remainder 14: no shape, no file
    EXPECT_TRUE(log.Holds("CModelManager::CreatePath() - data/models/bushtheme/tiles/014*.rws"));
    EXPECT_TRUE(log.Holds("CModelManager::GetTerrainTileModel() - FAILED: Model File Does Not Exist!"));
}

// Three variants on a fixed clock: the mask never picks the second; every variant animates.
TEST_F(Models, VariantsAreMaskedAndEachGetsItsClips) {
    ASSERT_TRUE(LoadTheme("farm"));
    testsupport::RemoveModelTreeFile(m_directory / "data", "models/farmtheme/special/231.rws");  // a real folder
    const fs::path special = m_directory / "data" / "models/farmtheme/special";
    // read_symlink gives the link's target, so 230b and 230c are real copies of 230's file, placed
    // beside it.
    fs::copy_file(fs::read_symlink(special / "230.rws"), special / "230b.rws");
    fs::copy_file(fs::read_symlink(special / "230.rws"), special / "230c.rws");
    CModelManager* models = Manager();
    ASSERT_NE(models->GetTileModel(230), nullptr);
    // The lettered copies count as variants of the same id, so one GetTileModel brings in all
    // three.
    ASSERT_EQ(models->GetNumModels(230), 3u);
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(models->GetVariant(230, n)->GetNumAnimations(), static_cast<uint32_t>(testsupport::kSpecialClips));
    }
    std::set<CModel*> picked;
    plat::UseVirtualClock(true);
    // The virtual clock advances 7,000,000 per pick, so all 64 picks see fixed clock values. The
    // mask keeps variant 1 out of every one of them, which leaves variants 0 and 2.
    for (int i = 0; i < 64; ++i) {
        plat::AdvanceVirtualClock(7'000'000);
        picked.insert(models->GetModelById(230));
    }
    plat::UseVirtualClock(false);
    EXPECT_EQ(picked.count(models->GetVariant(230, 1)), 0u);
    EXPECT_EQ(picked.size(), 2u);
}

TEST_F(Models, DictionaryNamesLoseTheirEndingAndTheFirstOfAnameStays) {
    ASSERT_TRUE(LoadTheme("farm"));
    RwTexDictionary* gui = Manager()->GetGUITextureDictionary();
    ASSERT_NE(gui, nullptr);
    // Texture names drop their file ending, so the texture is found as "i_curtain" and not under
    // "i_curtain.png".
    RwTexture* curtain = RwTexDictionaryFindNamedTexture(gui, "i_curtain");
    ASSERT_NE(curtain, nullptr);
    EXPECT_EQ(RwTexDictionaryFindNamedTexture(gui, "i_curtain.png"), nullptr);
    // Loading a second dictionary that holds the same name returns true, but the lookup still
    // gives the earlier texture.
    EXPECT_EQ(Manager()->LoadTextureDictionary("data/texturedictionaries/guipitxd.rws", 1), true);
    EXPECT_EQ(RwTexDictionaryFindNamedTexture(gui, "i_curtain"), curtain);  // the first stays
    // Particle textures are named without an ending: four characters or fewer stay whole.
    RwTexDictionary* level = Manager()->GetLevelTextureDictionary();
    ASSERT_NE(level, nullptr);
    EXPECT_NE(RwTexDictionaryFindNamedTexture(level, "dust"), nullptr);
    EXPECT_NE(RwTexDictionaryFindNamedTexture(level, "farmtheme_ground"), nullptr);
    // A missing dictionary still reports success; the damage test below checks the failure line it
    // logs.
    EXPECT_TRUE(Manager()->LoadTextureDictionary("data/texturedictionaries/none.rws", 0));  // accepted
}

TEST_F(Models, MissingRampsAreBuiltIn) {
    ASSERT_TRUE(LoadTheme("farm"));
    CModel model;
    testsupport::LogCapture log;
    // 224's folder has no light texture file, so LoadCelShadingTextures logs the miss and still
    // succeeds with built-in ramps.
    ASSERT_TRUE(model.LoadCelShadingTextures("data/models/farmtheme/special/", "224"));
    EXPECT_TRUE(log.Holds("CModel::LoadCelShadingTextures() - FAILED: Light texture not found"));
    const struct {
        RwTexture* texture;
        std::vector<RwUInt8> levels;
    } ramps[] = {{model.GetLightTexture(), {127, 127, 127, 191, 191, 191, 191, 191, 255, 255, 255, 255, 255, 255, 255, 255}},
                 {model.GetBorderTexture(), {0, 0, 255, 255, 255, 255, 255, 255}}};
    for (const auto& ramp : ramps) {
        ASSERT_NE(ramp.texture, nullptr);
        RwRaster* raster = RwTextureGetRaster(ramp.texture);
        ASSERT_EQ(raster->width, static_cast<RwInt32>(ramp.levels.size()));
        // Texels are read four bytes apiece, and byte 1 of each must equal the ramp level. The
        // light ramp steps 127, 191 and 255 over 3, 5 and 8 texels; the border ramp is 0 over 2
        // texels, then 255 over 6.
        const RwUInt8* texels = RwRasterLock(raster, 0, rwRASTERLOCKREAD);
        ASSERT_NE(texels, nullptr);
        for (size_t x = 0; x < ramp.levels.size(); ++x) EXPECT_EQ(texels[4 * x + 1], ramp.levels[x]) << x;
        RwRasterUnlock(raster);
    }
    // The farmer's ramps are files.
    CModel farmer;
    log.Clear();
    ASSERT_TRUE(farmer.LoadCelShadingTextures("data/models/characters/farmerjoe/", "001"));
    EXPECT_FALSE(log.Holds("CModel::LoadCelShadingTextures() - FAILED: Light texture not found"));
    // The farmer's ramp from file is 16 texels wide, the same width as the built-in light ramp.
    EXPECT_EQ(RwTextureGetRaster(farmer.GetLightTexture())->width, 16);
}

// Model files made here: a table of contents that lies, clips that sort into their numbers.
class ModelFiles : public Models {
protected:
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }
    // Builds one small clump from a single material, bone and 5×5×5 part, writes it twice after
    // the given table of contents, and destroys the clump once the bytes are taken.
    std::vector<uint8_t> TwoClumps(const std::vector<RwUInt32>& table) {
        modelwriter::ModelText text;
        text.materials.push_back({"m", {200, 10, 10, 255}, "", 0.0f});
        text.bones.push_back({"root", -1, {0, 0, 0}});
        text.parts.push_back({});
        text.parts.back().size = {5, 5, 5};
        RpClump* clump = modelwriter::BuildClump(text);
        std::vector<uint8_t> bytes = test::WrittenBytes([&](RwStream* stream) {
            clumpwriter::WriteTableOfContents(stream, table);
            clumpwriter::WriteClump(stream, clump, clumpwriter::GeometryLayout::List);
            clumpwriter::WriteClump(stream, clump, clumpwriter::GeometryLayout::List);
        });
        RpClumpDestroy(clump);
        return bytes;
    }
};

TEST_F(ModelFiles, TheTableOfContentsCountsAndALyingOneFails) {
    ASSERT_TRUE(LoadTheme("farm"));
    Write("two.rws", TwoClumps({0x10, 0x10}));
    Write("short.rws", TwoClumps({0x10}));
    Write("lies.rws", TwoClumps({}));
    // none.rws holds only an empty table of contents and no clump.
    Write("none.rws", test::WrittenBytes([](RwStream* stream) { clumpwriter::WriteTableOfContents(stream, {}); }));
    CModel two;
    ASSERT_TRUE(two.LoadModel("two.rws"));
    EXPECT_EQ(two.GetNumClumps(), 2u);
    CModel lying;
    EXPECT_FALSE(lying.LoadModel("short.rws"));  // nothing read past the one slot
    // The short table names one clump while two follow, so loading fails with at most that one
    // clump kept.
    EXPECT_LE(lying.GetNumClumps(), 1u);
    CModel lies;
    EXPECT_FALSE(lies.LoadModel("lies.rws"));  // a table of nothing over two clumps
    EXPECT_EQ(lies.GetNumClumps(), 0u);
    CModel empty;
    // Zero entries and zero clumps agree, so the load passes, and GetClumpClone(0) then gives
    // nullptr for an index past the empty array.
    EXPECT_TRUE(empty.LoadModel("none.rws"));  // nothing at all: empty arrays, success
    EXPECT_EQ(empty.GetNumClumps(), 0u);
    EXPECT_EQ(empty.GetClumpClone(0), nullptr);
}

// Damage the game plays on through is still named in one failure line each: an empty model, a
// texture dictionary missing or holding none, an effect file missing or lacking its keys.
TEST_F(ModelFiles, DamageThatLoadsAnywayIsNamedInTheLog) {
    ASSERT_TRUE(LoadTheme("farm"));
    Write("empty.rws", {});
    Write("eight.rws", {1, 2, 3, 4, 0, 0, 0, 0});
    Write("garbage.rws", {0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0});  // a chunk past the end
    Write("data/particleeffects/bare.ini", {'[', 'x', ']', '\n'});
    CModelManager* models = Manager();
    const struct {
        const char* why;
        std::function<bool()> load;
        std::string line;
    } rows[] = {
        {"an empty model", [] { return CModel().LoadModel("empty.rws"); },
         "CModel::LoadModel() - FAILED: empty.rws holds no clump and no delta morph"},
        {"an 8-byte model", [] { return CModel().LoadModel("eight.rws"); },
         "CModel::LoadModel() - FAILED: eight.rws holds no clump and no delta morph"},
        {"a missing dictionary", [models] { return models->LoadTextureDictionary("data/none.rws", 0); },
         "CModelManager::LoadTextureDictionary() - FAILED: data/none.rws could not be opened"},
        {"a dictionary holding none", [models] { return models->LoadTextureDictionary("garbage.rws", 0); },
         "CModelManager::LoadTextureDictionary() - FAILED: garbage.rws holds no texture dictionary"},
        {"a missing effect file", [] { return CParticleEmitter().Initialise("data/particleeffects/none.ini"); },
         "CParticleEmitter::Initialise() - FAILED: data/particleeffects/none.ini could not be read"},
        {"an effect file without keys", [] { return CParticleEmitter().Initialise("data/particleeffects/bare.ini"); },
         "CParticleEmitter::Initialise() - FAILED: data/particleeffects/bare.ini has no useTextureColour in "
         "[PARTICLE_COLOUR]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        testsupport::LogCapture log;
        // Each loader must still return true, and the capture must hold its failure line exactly
        // once, so a line logged twice fails as surely as a missing one.
        EXPECT_TRUE(row.load());
        EXPECT_EQ(std::count(log.GetLines().begin(), log.GetLines().end(), row.line), 1);
    }
}

TEST_F(ModelFiles, ClipsTakeTheFoldersSortedOrderAndABadFileDropsThemAll) {
    ASSERT_TRUE(LoadTheme("farm"));
    CModel farmer;
    ASSERT_TRUE(farmer.LoadModel("data/models/characters/farmerjoe/001.rws"));
    // Clips are taken from the folder in sorted order, and the first one's duration must equal
    // kClipSeconds.
    ASSERT_TRUE(farmer.LoadAnimations("data/models/characters/farmerjoe/", "001"));
    ASSERT_EQ(farmer.GetNumAnimations(), static_cast<uint32_t>(testsupport::kFarmerClips));
    EXPECT_FLOAT_EQ(farmer.GetAnimations()[0]->duration, testsupport::kClipSeconds);
    // A name with no clip folder returns true and empties the clip list left from the previous
    // load.
    EXPECT_TRUE(farmer.LoadAnimations("data/models/characters/farmerjoe/", "099"));  // no folder: none
    EXPECT_EQ(farmer.GetNumAnimations(), 0u);
    WriteFile("mine_animations/01.rws", "not a clip");
    testsupport::LogCapture log;
    // One unreadable file makes the load fail and leaves no clips at all, not even the ones read
    // before it.
    EXPECT_FALSE(farmer.LoadAnimations("", "mine"));
    EXPECT_EQ(farmer.GetNumAnimations(), 0u);
    EXPECT_TRUE(log.Holds(" - FAILED: CModel::LoadAnimations() - Load Animation Failed."));
}

TEST_F(Models, ParticleReferencesOfEveryEffectAndTheSplashColour) {
    ASSERT_TRUE(LoadTheme("city"));
    CModelManager* models = Manager();
    // An array of pointers to the six emitter getters, so every getter runs through the same loop.
    CParticleReference* (CModelManager::*getters[])() = {
        &CModelManager::GetDigParticleEmitter,        &CModelManager::GetFightCloudParticleEmitter,
        &CModelManager::GetFightMusicParticleEmitter, &CModelManager::GetFightStarParticleEmitter,
        &CModelManager::GetSplashParticleEmitter,     &CModelManager::GetTNTParticleEmitter};
    for (auto getter : getters) {
        CParticleReference* reference = (models->*getter)();
        ASSERT_NE(reference, nullptr);
        EXPECT_FALSE(reference->IsEmitting());
        // Each returned reference is deleted here, so the caller owns it.
        delete reference;
    }
    const RpPrtStdEmitterPrtColor* colour = models->GetParticleEmitter(7, 7)->GetColour();
    ASSERT_NE(colour, nullptr);
    EXPECT_FLOAT_EQ(colour->prtStartCol.blue, 200.0f);  // the water tile's first material
    EXPECT_FLOAT_EQ(colour->prtEndCol.alpha, 160.0f);
    // Asking twice for (0, 0) gives the same emitter, so emitters are cached, while effect 9 has
    // no path and gives an empty string.
    EXPECT_EQ(models->GetParticleEmitter(0, 0), models->GetParticleEmitter(0, 0));
    EXPECT_EQ(CModelManager::GetParticleEffectPath(9), "");
}

}  // namespace
