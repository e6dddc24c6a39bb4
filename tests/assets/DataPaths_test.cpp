// Every file the game builds a path to in the built tree (<build>/data/), for the themes the
// levels use, loads through its reader; and, the other way round, every file in the tree's
// model, picture, dictionary and effect folders is one of those paths. The data never leans on
// a fallback: a model asked for is there with the clips the game plays and its ramps, every
// effect key is written. (The GUI names the running screens ask for are checked against the
// dictionary by BuiltTree, which asks the screens themselves.)
#include "engine/core/RtPNG.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexDictionaryStream.h"
#include "engine/core/RwTexture.h"
#include "engine/world/RpClump.h"
#include "engine/world/RpDMorph.h"
#include "present/CModel.h"
#include "present/CModelManager.h"
#include "tests/support/AnimationFixture.h"
#include "tests/support/LogCapture.h"
#include "tools/particlewriter/GameEffects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
const fs::path kData = fs::path(WOOLRUN_BUILD_DIR) / "data";
const char* const kThemes[] = {"farmtheme", "citytheme", "mountaintheme", "bushtheme", "demotheme"};
const char* const kEnemyThemes[] = {"farmtheme", "citytheme", "mountaintheme", "bushtheme"};

// A model the game asks for: its folder under data/models/, its number, the clips the game
// plays on it (it needs at least that many; exactly, where the count is part of the model's
// contract) and whether its category is shaded with ramps (abilities, characters, the fight
// cloud, special tiles, tools).
struct Wanted {
    std::string folder;
    int number;
    int clips;
    bool exactClips;
    bool ramps;
};

std::string Number(int n) {
    char text[8];
    std::snprintf(text, sizeof(text), "%03d", n);
    return text;
}

// The models the game's callers ask for (characters and their clip numbers, the ability models
// the level preloads and the launcher's ghosts of sloping ground, tools and their clips, the
// special tiles the grid and pens make, the sky, the decorations the levels place).
std::vector<Wanted> WantedModels() {
    std::vector<Wanted> wanted = {
        {"characters/farmerjoe", 1, 37, true, true},  // walk table 1-10 ... the title wave 36
        {"characters/farmerjoe", 2, 1, false, true},  // the death model
        {"characters/sheep", 1, 11, true, true},
        {"characters/blacksheep", 1, 11, true, true},
        {"characters/shep", 1, 1, false, true},
        {"characters/fightcloud", 1, 0, false, true},
        {"characters/fightcloud", 2, 1, false, true},  // the spin
        {"characters/fightcloud", 3, 0, false, true},
    };
    for (const char* theme : kEnemyThemes) {
        for (const char* kind : {"faller", "rebounder"}) {
            wanted.push_back({std::string("characters/") + theme + "/" + kind, 1, 6, false, true});  // fight 6
        }
    }
    const struct {
        const char* name;
        int count;
    } abilities[] = {{"fence", 3}, {"gate", 4}, {"haystack", 4}, {"sheeplauncher", 9}, {"steps", 6}, {"tnt", 3}};
    for (const char* theme : kThemes) {
        const std::string t = theme;
        for (const auto& ability : abilities) {
            for (int n = 1; n <= ability.count; ++n) {
                wanted.push_back({t + "/abilities/" + ability.name, n, 1, false, true});
            }
        }
        const int toolClips[4] = {3, 1, 3, 1};
        for (int n = 1; n <= 4; ++n) {
            wanted.push_back({t + "/tools", n, toolClips[n - 1], false, true});
        }
        for (int code : {242, 243, 244, 247, 249, 253}) {  // 248 is a code that makes nothing
            wanted.push_back({t + "/special", code, 1, false, true});
        }
        for (int n = 1; n <= 2; ++n) {
            wanted.push_back({t + "/sky", n, 0, false, false});
        }
        for (int n = 0; n <= 1; ++n) {
            wanted.push_back({t + "/placeable_decoration_objects", n, 0, false, false});
            wanted.push_back({t + "/background_decoration_objects", n, 0, false, false});
        }
    }
    return wanted;
}

std::vector<RwUInt8> Bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A path of the built tree as the engine's file system finds it: through the test folder's link
// "data" to the tree.
std::string EnginePath(const fs::path& path) { return (fs::path("data") / fs::relative(path, kData)).generic_string(); }

// The dictionary file's textures by name (the names as stored), or false when it doesn't read.
bool DictionaryNames(const fs::path& path, std::set<std::string>& names) {
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, EnginePath(path).c_str());
    if (stream == nullptr) return false;
    bool ok = RwStreamFindChunk(stream, rwID_PITEXDICTIONARY, nullptr, nullptr) != 0;
    RwTexDictionary* dictionary = ok ? RwTexDictionaryStreamRead(stream) : nullptr;
    RwStreamClose(stream, nullptr);
    if (dictionary == nullptr) return false;
    RwTexDictionaryForAllTextures(dictionary, [](RwTexture* t, void* out) {
        static_cast<std::set<std::string>*>(out)->insert(RwTextureGetName(t));
        return t;
    }, &names);
    RwTexDictionaryDestroy(dictionary);
    return true;
}

bool PngReads(const fs::path& path) {
    RwImage* image = RtPNGImageRead(EnginePath(path).c_str());
    const bool ok = image != nullptr && image->width > 0;
    if (image != nullptr) RwImageDestroy(image);
    return ok;
}

// The engine with the animation plug-ins and its file system in a test folder that links to the
// built tree.
class DataPaths : public test::FileSystemFixture {
protected:
    void AttachPlugins() override { ASSERT_TRUE(test::AttachAnimationPlugins()); }
    void SetUp() override {
        FileSystemFixture::SetUp();
        ASSERT_TRUE(fs::exists(kData / "models")) << "build woolrun_data first";
        fs::create_directory_symlink(kData, m_directory / "data");
    }
    std::set<std::string> m_expected;  // paths relative to data/
    void Expect(const fs::path& path) { m_expected.insert(fs::relative(path, kData).generic_string()); }
};

TEST_F(DataPaths, EveryModelTheGameAsksForLoadsWithItsClipsAndRamps) {
    for (const Wanted& want : WantedModels()) {
        const fs::path folder = kData / "models" / want.folder;
        const std::string number = Number(want.number);
        SCOPED_TRACE(want.folder + "/" + number);
        std::vector<RwUInt8> bytes = Bytes(folder / (number + ".rws"));
        test::LoadedModel model = test::LoadModelFile(bytes);
        ASSERT_TRUE(model.ok);
        ASSERT_GE(model.clumps.size(), 1u);
        EXPECT_EQ(model.tocClumps, model.clumps.size()) << "the table of contents counts what the file holds";
        EXPECT_NE(RpHAnimFrameGetHierarchy(RpClumpGetFrame(model.clumps[0])), nullptr)
            << "a reference can't be made without a bone hierarchy";
        if (want.folder.find("/abilities/") != std::string::npos) {
            // The game plays an ability's animations as delta morphs: one animation for each
            // atomic, over the targets of that atomic's geometry.
            EXPECT_EQ(model.morphs.size(), static_cast<size_t>(RpClumpGetNumAtomics(model.clumps[0])));
            const RwUInt32 targets = model.morphs.empty() ? 0 : model.morphs[0]->numDMorphTargets;
            EXPECT_GE(targets, 2u);
            RpClumpForAllAtomics(model.clumps[0], [](RpAtomic* atomic, void* data) {
                EXPECT_EQ(RpDMorphGeometryGetNumTargets(atomic->geometry), *static_cast<RwUInt32*>(data));
                return atomic;
            }, const_cast<RwUInt32*>(&targets));
        }
        // And as the game reads it: the model, its clips and its ramps through CModel.
        CModel game;
        ASSERT_TRUE(game.Initialise());
        EXPECT_TRUE(game.LoadModel(EnginePath(folder / (number + ".rws")).c_str()));
        EXPECT_EQ(game.GetNumClumps(), model.clumps.size());
        EXPECT_EQ(game.GetNumDMorphs(), model.morphs.size());
        const std::string directory = EnginePath(folder) + "/";
        EXPECT_TRUE(game.LoadAnimations(directory.c_str(), number.c_str()));
        if (want.ramps) {
            testsupport::LogCapture log;
            EXPECT_TRUE(game.LoadCelShadingTextures(directory.c_str(), number.c_str()));
            EXPECT_TRUE(log.GetLines().empty()) << "no built-in ramp stands in: " << log.GetLines().front();
        }
        model.Destroy();
        int clips = 0;
        if (fs::exists(folder / (number + "_animations"))) {
            for (const auto& clip : fs::directory_iterator(folder / (number + "_animations"))) {
                std::vector<RwUInt8> clipBytes = Bytes(clip.path());
                RtAnimAnimation* animation = test::LoadAnimationFile(clipBytes);
                EXPECT_NE(animation, nullptr) << clip.path();
                if (animation != nullptr) RtAnimAnimationDestroy(animation);
                ++clips;
            }
        }
        EXPECT_EQ(game.GetNumAnimations(), static_cast<uint32_t>(clips));
        if (want.exactClips) {
            EXPECT_EQ(clips, want.clips);
        } else {
            EXPECT_GE(clips, want.clips);
        }
        for (const char* ramp : {"light", "border"}) {
            const fs::path png = folder / (number + "_cel") / (std::string(ramp) + ".png");
            EXPECT_EQ(fs::exists(png), want.ramps) << png;
            if (want.ramps) {
                EXPECT_TRUE(PngReads(png)) << png;
            }
        }
    }
}

TEST_F(DataPaths, EveryDictionaryHoldsWhatIsAskedOfItAndThePicturesRead) {
    std::set<std::string> gui;
    ASSERT_TRUE(DictionaryNames(kData / "texturedictionaries/guipitxd.rws", gui));
    EXPECT_FALSE(gui.empty());
    for (const char* theme : kThemes) {
        std::set<std::string> names;
        EXPECT_TRUE(DictionaryNames(kData / "texturedictionaries" / (std::string(theme) + "pitxd.rws"), names)) << theme;
        EXPECT_FALSE(names.empty()) << theme;
    }
    std::set<std::string> particles;
    EXPECT_TRUE(DictionaryNames(kData / "texturedictionaries/particleeffectspitxd.rws", particles));
    for (const char* picture : {"subtitle.png", "colour_xdstex.png"}) {
        EXPECT_TRUE(PngReads(kData / "textures" / picture)) << picture;
    }
}

// Every dictionary the tree holds stores its names with the four-character ending the model
// manager cuts off, no two alike once cut (the manager keeps the first of a name), and the
// manager then finds what is asked by the cut name: the effects' textures among the particles,
// every picture of the GUI dictionary in its own.
TEST_F(DataPaths, DictionaryNamesCarryTheEndingTheModelManagerCutsOff) {
    std::vector<std::string> files = {"guipitxd.rws", "particleeffectspitxd.rws"};
    for (const char* theme : kThemes) files.push_back(std::string(theme) + "pitxd.rws");
    std::set<std::string> gui;  // the GUI dictionary's names, cut
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::set<std::string> names;
        ASSERT_TRUE(DictionaryNames(kData / "texturedictionaries" / file, names));
        std::set<std::string> cut;
        for (const std::string& name : names) {
            EXPECT_TRUE(name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) << name;
            cut.insert(name.substr(0, name.size() - 4));
        }
        EXPECT_EQ(cut.size(), names.size());
        if (file == "guipitxd.rws") gui = cut;
    }
    EXPECT_FALSE(gui.empty());
    CModelManager manager;
    ASSERT_TRUE(manager.Initialise());
    ASSERT_TRUE(manager.LoadTextureDictionary("data/texturedictionaries/particleeffectspitxd.rws", 0));
    ASSERT_TRUE(manager.LoadTextureDictionary("data/texturedictionaries/guipitxd.rws", 1));
    for (const particlewriter::NamedEffect& effect : particlewriter::GameEffects()) {
        EXPECT_NE(RwTexDictionaryFindNamedTexture(manager.GetLevelTextureDictionary(),
                                                  effect.description.texture.c_str()),
                  nullptr)
            << effect.name << ": " << effect.description.texture;
    }
    for (const std::string& name : gui) {
        EXPECT_NE(RwTexDictionaryFindNamedTexture(manager.GetGUITextureDictionary(), name.c_str()), nullptr) << name;
    }
    manager.Release();
}

// The theme's models that name a texture find it in the theme's dictionary, as the level loads
// them: the terrain tiles their cell (the grid a player counts) and the sky its picture, held at
// its top and bottom edges so the sky overhead never takes the horizon's haze.
TEST_F(DataPaths, TexturedModelsFindTheirTexturesInTheThemesDictionary) {
    for (const char* theme : kThemes) {
        SCOPED_TRACE(theme);
        CModelManager manager;
        ASSERT_TRUE(manager.Initialise());
        const std::string dictionary = std::string("data/texturedictionaries/") + theme + "pitxd.rws";
        ASSERT_TRUE(manager.LoadTextureDictionary(dictionary.c_str(), 0));
        const struct {
            std::string model;
            const char* texture;
            RwTextureAddressMode v;
        } textured[] = {
            {"tiles/000.rws", "cell", rwTEXTUREADDRESSWRAP},
            {"tiles/" + Number(32 * 6 + 13) + ".rws", "cell", rwTEXTUREADDRESSWRAP},
            {"sky/001.rws", "sky", rwTEXTUREADDRESSCLAMP},
        };
        for (const auto& want : textured) {
            SCOPED_TRACE(want.model);
            CModel model;
            ASSERT_TRUE(model.Initialise());
            ASSERT_TRUE(model.LoadModel(EnginePath(kData / "models" / theme / want.model).c_str()));
            ASSERT_EQ(model.GetNumClumps(), 1u);
            std::vector<RpMaterial*> materials;
            RpClumpForAllAtomics(model.GetClump(0), [](RpAtomic* atomic, void* out) {
                const RpGeometry* geometry = RpAtomicGetGeometry(atomic);
                for (RwInt32 m = 0; m < geometry->matList.numMaterials; ++m) {
                    static_cast<std::vector<RpMaterial*>*>(out)->push_back(geometry->matList.materials[m]);
                }
                return atomic;
            }, &materials);
            ASSERT_FALSE(materials.empty());
            for (RpMaterial* material : materials) {
                ASSERT_NE(material->texture, nullptr) << "the material's texture was not found";
                EXPECT_EQ(material->texture,
                          RwTexDictionaryFindNamedTexture(manager.GetLevelTextureDictionary(), want.texture));
                EXPECT_EQ(RwTextureGetAddressingV(material->texture), want.v);
            }
        }
        manager.Release();
    }
}

// The six effects the model manager's getters read, each the written form of its description,
// whose every key the effect tests read back through the game's reader (tests/tools/
// particlewriter): no key is left to read as 0.
TEST_F(DataPaths, EveryEffectTheGettersReadIsItsFullDescription) {
    std::set<std::string> made;
    for (const particlewriter::NamedEffect& effect : particlewriter::GameEffects()) {
        made.insert(effect.name);
        const fs::path path = kData / "particleeffects" / ("particleeffects_" + effect.name + ".ini");
        std::ifstream file(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, particlewriter::EffectFileText(effect.description)) << path;
    }
    EXPECT_EQ(made, (std::set<std::string>{"dig", "fight_cloud", "fight_music", "fight_star", "splash", "tnt"}));
}

// The other way round: nothing in the model, picture, dictionary and effect folders is left
// that nobody opens (a stray clip would even change a model's clip numbers).
TEST_F(DataPaths, EveryFileInTheTreesModelAndArtFoldersIsAsked) {
    for (const Wanted& want : WantedModels()) {
        const fs::path folder = kData / "models" / want.folder;
        const std::string number = Number(want.number);
        Expect(folder / (number + ".rws"));
        if (fs::exists(folder / (number + "_animations"))) {
            for (const auto& clip : fs::directory_iterator(folder / (number + "_animations"))) Expect(clip.path());
        }
        if (want.ramps) {
            Expect(folder / (number + "_cel/light.png"));
            Expect(folder / (number + "_cel/border.png"));
        }
    }
    for (const char* theme : kThemes) {
        for (int code = 0; code < 224; ++code) {
            if (fs::exists(kData / "models" / theme / "tiles" / (Number(code) + ".rws"))) {
                Expect(kData / "models" / theme / "tiles" / (Number(code) + ".rws"));  // BuiltTiles loads them
            }
        }
        Expect(kData / "texturedictionaries" / (std::string(theme) + "pitxd.rws"));
    }
    for (const char* theme : kEnemyThemes) {
        for (const char* kind : {"faller", "rebounder"}) {
            Expect(kData / "models/characters" / theme / kind / "enemy.ini");
        }
    }
    Expect(kData / "texturedictionaries/guipitxd.rws");
    Expect(kData / "texturedictionaries/particleeffectspitxd.rws");
    Expect(kData / "textures/subtitle.png");
    Expect(kData / "textures/colour_xdstex.png");
    for (const char* effect : {"dig", "fight_cloud", "fight_music", "fight_star", "splash", "tnt"}) {
        Expect(kData / "particleeffects" / (std::string("particleeffects_") + effect + ".ini"));
    }
    for (const char* folder : {"models", "textures", "texturedictionaries", "particleeffects"}) {
        for (const auto& entry : fs::recursive_directory_iterator(kData / folder)) {
            if (entry.is_regular_file()) {
                const std::string path = fs::relative(entry.path(), kData).generic_string();
                EXPECT_EQ(m_expected.count(path), 1u) << path << " is opened by nothing";
            }
        }
    }
}

}  // namespace
