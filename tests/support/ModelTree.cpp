/*
 * Builds the game's model, texture-dictionary and particle-effect files with the project's writer
 * tools, keeps one finished copy per build under test-data, and links a test's data folder to it.
 * WriteModelTree writes the characters, then each theme with a shade that grows by 30 per theme,
 * then the dictionaries and effects, and each writer stops at its first failed write.
 * SharedModelTree writes into a folder of its own process and renames it into place only after a
 * completion marker is written, so programs running at once share one tree. InstallModelTree and
 * the removal helpers turn links on a path into real folders of links before anything is removed
 * or written, so the change lands in the test's folder rather than in the shared tree.
 */
#include "tests/support/ModelTree.h"

#include "engine/core/RwEngine.h"
#include "engine/world/RpDMorph.h"
#include "engine/world/RpSkin.h"
#include "engine/world/RpWorld.h"
#include "tests/support/AnimationFixture.h"
#include "tests/support/StartedEngine.h"
#include "engine/world/RpGeometry.h"
#include "tools/clumpwriter/AnimatedModels.h"
#include "tools/imagewriter/ParticleTextures.h"
#include "tools/imagewriter/PngWriter.h"
#include "tools/imagewriter/TexDictionaryWriter.h"
#include "tools/modelwriter/ModelText.h"
#include "tools/particlewriter/GameEffects.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// Themes in the order the shade steps follow: farm gets 40, city 70, mountain 100, bush 130 and
// demo 160, both here and in WriteDictionaries.
const char* const kThemes[] = {"farmtheme", "citytheme", "mountaintheme", "bushtheme", "demotheme"};
// The per-theme folders that InstallModelTree links at models/<folder> to the farm theme's, for
// the theme-less paths the game asks for without a level.
const char* const kThemeFolders[] = {"tiles", "special", "tools", "abilities", "sky", "placeable_decoration_objects",
                                     "background_decoration_objects"};

// Parent folders are created first, and their errors are dropped here; a failed open shows up in
// the stream's state. An empty byte vector counts as failure even though the file was created, so
// a writer that produced nothing stops the tree.
bool Save(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return !bytes.empty() && static_cast<bool>(out);
}

// The text is written as its raw characters, so an empty text fails just as empty bytes do.
bool SaveText(const fs::path& path, const std::string& text) {
    return Save(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A three-digit zero-padded file number: 5 gives "005" and 224 gives "224".
std::string Number(int index) {
    char text[16];
    std::snprintf(text, sizeof(text), "%03d", index);
    return text;
}

// A root, a body and a head; the body carries a box of the colour, the head a smaller one.
modelwriter::ModelText Rig(RwRGBA colour, bool head) {
    modelwriter::ModelText model;
    model.materials.push_back({"skin", colour, "", 0.0f});
    // Each bone names its parent by index, with -1 for the root, which forms the chain root, body,
    // head; the clips animate bone 2, the head.
    model.bones.push_back({"root", -1, {0, 0, 0}});
    model.bones.push_back({"body", 0, {0, 10, 0}});
    model.bones.push_back({"head", 1, {0, 15, 0}});
    modelwriter::Part body;
    body.material = 0;
    body.bone = 1;
    body.size = {20, 20, 20};
    model.parts.push_back(body);
    // The head box copies the body part's material, moves to bone 2 and is half the size.
    if (head) {
        modelwriter::Part top = body;
        top.bone = 2;
        top.size = {10, 10, 10};
        model.parts.push_back(top);
    }
    return model;
}

// Clip n turns the head about y by 10 n degrees and back, over kClipSeconds.
modelwriter::Clip ClipNumber(int n) {
    modelwriter::Clip clip;
    clip.name = Number(n);
    clip.duration = kClipSeconds;
    // The turn grows by 10 degrees per clip number: clip 3 peaks at 30 degrees at half the clip
    // (0.5 s with kClipSeconds 1) and is back at 0 at the end.
    const float turn = 10.0f * static_cast<float>(n);
    // All three keys are for bone 2 and keep the translation {0, 15, 0}, so only the turn changes
    // over the clip.
    clip.keys = {{2, 0.0f, {0, 0, 0}, {0, 15, 0}},
                 {2, kClipSeconds * 0.5f, {0, turn, 0}, {0, 15, 0}},
                 {2, kClipSeconds, {0, 0, 0}, {0, 15, 0}}};
    return clip;
}

// folder/NNN.rws and, with clips, folder/NNN_animations/01.rws ... (names sort into numbers).
bool WriteModel(const fs::path& folder, int index, const modelwriter::ModelText& model, int clips,
                const std::vector<const RpDMorphAnimation*>& morphs = {}, RpClump* prepared = nullptr) {
    // A prepared clump (WriteAbility's, with its morph targets already built) is used as given;
    // otherwise one is built from the model. In both cases the clump is destroyed here after it is
    // serialised, so the caller hands it over.
    RpClump* clump = prepared != nullptr ? prepared : modelwriter::BuildClump(model);
    if (clump == nullptr) return false;
    bool ok = Save(folder / (Number(index) + ".rws"), clumpwriter::ModelFileBytes({clump}, morphs));
    RpClumpDestroy(clump);
    // Clips are numbered from 1 with two digits, so index 7 and clip 3 give 007_animations/03.rws.
    // The loop stops at the first failure, and an animation that was built is destroyed even when
    // its save failed.
    for (int n = 1; ok && n <= clips; ++n) {
        RtAnimAnimation* animation = modelwriter::BuildClip(model, ClipNumber(n));
        char name[16];
        std::snprintf(name, sizeof(name), "%02d.rws", n);
        ok = animation != nullptr &&
             Save(folder / (Number(index) + "_animations") / name, clumpwriter::AnimationFileBytes(animation));
        if (animation != nullptr) RtAnimAnimationDestroy(animation);
    }
    return ok;
}

RpGeometry* FirstGeometry(RpClump* clump) {
    // Stays null for a clump without atomics; the callback keeps only the first geometry it meets.
    RpGeometry* found = nullptr;
    RpClumpForAllAtomics(
        clump,
        [](RpAtomic* atomic, void* data) -> RpAtomic* {
            RpGeometry** out = static_cast<RpGeometry**>(data);
            if (*out == nullptr) *out = RpAtomicGetGeometry(atomic);
            return atomic;
        },
        &found);
    return found;
}

// An ability model: one box whose vertices rise by 5 in one delta-morph target, and the build
// clip that raises it over 0.5 s and lowers it over 1.0 s.
bool WriteAbility(const fs::path& folder, int index, RwRGBA colour) {
    const modelwriter::ModelText model = Rig(colour, false);
    RpClump* clump = modelwriter::BuildClump(model);
    // An ability's rig has no head, so the clump holds only the body box. Without a geometry the
    // clump is destroyed and the ability fails.
    RpGeometry* geometry = clump != nullptr ? FirstGeometry(clump) : nullptr;
    if (geometry == nullptr) {
        if (clump != nullptr) RpClumpDestroy(clump);
        return false;
    }
    clumpwriter::MorphTargetSpec rise;
    rise.name = nullptr;
    rise.flags = rpDMORPHPOINTS;
    rise.lockFlags = 0;
    // The target moves every vertex: each one is flagged as carried and is given the offset (0, 5,
    // 0).
    rise.carries.assign(static_cast<size_t>(geometry->numVertices), true);
    rise.positions.assign(rise.carries.size(), RwV3d{0.0f, 5.0f, 0.0f});
    // The two keyframes' durations, 0.5 and 1.0, add up to kAbilityBuildSeconds.
    RpDMorphAnimation* build = clumpwriter::MakeDMorphAnimation({{{0.0f, 1.0f, 0.5f, 1}, {1.0f, 0.0f, 1.0f, 0}}});
    // Checked in order: the morph targets on the geometry, then the build animation, then
    // WriteModel with no clips and the prepared clump, which WriteModel destroys.
    const bool ok = clumpwriter::BuildMorphTargets(geometry, {rise}) != nullptr && build != nullptr &&
                    WriteModel(folder, index, model, 0, {build}, clump);
    // The animation is only needed while the file is serialised, so it is destroyed once written.
    if (build != nullptr) RpDMorphAnimationDestroy(build);
    return ok;
}

imagewriter::StoredTexture Texture(const std::string& name, imagewriter::Rgba colour) {
    // A 4 x 4 picture of one colour, stored as the texture's single level.
    imagewriter::Picture picture = imagewriter::ColourPicture(4, 4, std::vector<imagewriter::Rgba>(16, colour));
    imagewriter::StoredTexture texture;
    texture.name = name;
    texture.levels.push_back(imagewriter::MakeStoredImage(picture, 32));
    return texture;
}

bool WriteDictionary(const fs::path& path, const std::vector<imagewriter::StoredTexture>& textures) {
    imagewriter::StoredDictionary dictionary;
    dictionary.textures = textures;
    return Save(path, imagewriter::TexDictionaryChunk(dictionary));
}

// A ramp of grey levels, one texel high.
bool WriteRamp(const fs::path& path, const std::vector<uint8_t>& levels) {
    std::vector<imagewriter::Rgba> texels;
    // Each level becomes one opaque grey texel, so a list of 16 levels gives a 16 x 1 PNG.
    for (uint8_t level : levels) texels.push_back({level, level, level, 255});
    return Save(path, imagewriter::WritePngRgba(imagewriter::ColourPicture(static_cast<int>(levels.size()), 1, texels)));
}

// Writes one theme's folders. The shade goes into one colour channel so that themes differ, and
// each loop stops once ok turns false, which also skips every later group.
bool WriteTheme(const fs::path& models, const char* theme, RwUInt8 shade) {
    const fs::path root = models / theme;
    bool ok = true;
    for (int material = 0; material < 7 && ok; ++material) {
        for (int shape = 0; shape < 14 && ok; ++shape) {
            // File number is 32 per material plus the shape: material 2 with shape 5 is 069.
            // Shapes 14 to 31 of each block are not written, and the red channel runs from 100 to
            // 220.
            const RwRGBA colour = {static_cast<RwUInt8>(100 + 20 * material), shade, 60, 255};
            ok = WriteModel(root / "tiles", 32 * material + shape, Rig(colour, false), 0);
        }
    }
    for (int code = 224; code <= 254 && ok; ++code) {
        // The water tile's first material gives the splash and the water fronts their colour.
        const RwRGBA colour = code == 242 ? RwRGBA{40, 90, 200, 160} : RwRGBA{200, shade, 80, 255};
        ok = WriteModel(root / "special", code, Rig(colour, true), kSpecialClips);
    }
    for (int tool = 1; tool <= 4 && ok; ++tool) {
        // Tools 001 to 004, each with a head and kToolClips clips.
        ok = WriteModel(root / "tools", tool, Rig({90, 90, shade, 255}, true), kToolClips);
    }
    const struct {
        const char* name;
        int count;
    } abilities[] = {{"fence", 3}, {"gate", 4}, {"haystack", 4}, {"sheeplauncher", 9}, {"steps", 6}, {"tnt", 3}};
    for (const auto& ability : abilities) {
        for (int index = 1; index <= ability.count && ok; ++index) {
            ok = WriteAbility(root / "abilities" / ability.name, index, {180, 140, shade, 255});
        }
    }
    for (int sky = 1; sky <= 2 && ok; ++sky) {
        ok = WriteModel(root / "sky", sky, Rig({120, 160, 230, 255}, false), 0);
    }
    // Decorations 000 to 127, each written to both the placeable and the background folder.
    for (int index = 0; index < kDecorations && ok; ++index) {
        ok = WriteModel(root / "placeable_decoration_objects", index, Rig({60, 140, 60, 255}, false), 0) &&
             WriteModel(root / "background_decoration_objects", index, Rig({70, 120, 70, 255}, false), 0);
    }
    for (const char* enemy : {"faller", "rebounder"}) {
        // Enemies go under characters/<theme>/ rather than inside the theme's folder. This loop
        // has no ok check of its own, so `ok &&` keeps an earlier failure from being overwritten.
        const fs::path folder = models / "characters" / theme / enemy;
        ok = ok && WriteModel(folder, 1, Rig({160, 40, 40, 255}, true), kSmallClips) &&
             SaveText(folder / "enemy.ini", "[size_in_tiles]\nheight = 1.000000\nlength = 1.000000\n");
    }
    return ok;
}

bool WriteCharacters(const fs::path& models) {
    const fs::path characters = models / "characters";
    // The farmer's two models share the same clip count. light.png is a 16-texel ramp in three
    // steps (100, 180, 250), and border.png is 3 black texels followed by 5 at 255.
    bool ok = WriteModel(characters / "farmerjoe", 1, Rig({220, 180, 140, 255}, true), kFarmerClips) &&
              WriteModel(characters / "farmerjoe", 2, Rig({60, 60, 160, 255}, true), kFarmerClips) &&
              WriteRamp(characters / "farmerjoe" / "001_cel" / "light.png",
                        {100, 100, 100, 100, 180, 180, 180, 180, 250, 250, 250, 250, 250, 250, 250, 250}) &&
              WriteRamp(characters / "farmerjoe" / "001_cel" / "border.png", {0, 0, 0, 255, 255, 255, 255, 255});
    for (const char* name : {"sheep", "blacksheep", "shep"}) {
        ok = ok && WriteModel(characters / name, 1, Rig({240, 240, 230, 255}, true), kSheepClips);
    }
    for (int index = 1; index <= 3 && ok; ++index) {
        ok = WriteModel(characters / "fightcloud", index, Rig({230, 230, 230, 255}, true), kSmallClips);
    }
    return ok;
}

// One dictionary per theme, holding a ground texture whose red channel follows the same 40 + 30 n
// shade and a shared grass.png. After those come the particle dictionary from its writer and the
// GUI dictionary with the curtain and play-button pictures.
bool WriteDictionaries(const fs::path& folder) {
    bool ok = true;
    RwUInt8 shade = 40;
    for (const char* theme : kThemes) {
        ok = ok && WriteDictionary(folder / (std::string(theme) + "pitxd.rws"),
                                   {Texture(std::string(theme) + "_ground.png", {shade, 120, 60, 255}),
                                    Texture("grass.png", {60, 160, 60, 255})});
        shade = static_cast<RwUInt8>(shade + 30);
    }
    // Dictionary names carry a four-character ending, as the game stores them.
    ok = ok && Save(folder / "particleeffectspitxd.rws",
                    imagewriter::TexDictionaryChunk(imagewriter::ParticleTextureDictionary()));
    return ok && WriteDictionary(folder / "guipitxd.rws",
                                 {Texture("i_curtain.png", {20, 20, 20, 255}), Texture("b0_play.png", {200, 60, 60, 255}),
                                  Texture("b1_play.png", {250, 90, 90, 255})});
}

bool WriteEffects(const fs::path& folder) {
    bool ok = true;
    for (const particlewriter::NamedEffect& effect : particlewriter::GameEffects()) {
        ok = ok && SaveText(folder / ("particleeffects_" + effect.name + ".ini"),
                            particlewriter::EffectFileText(effect.description));
    }
    return ok;
}

// The folder tests start in (the build folder, where ctest runs them), taken before any test
// changes it.
const fs::path kStartFolder = fs::current_path();

// Links every entry of `source` into the real folder `target`.
void LinkEntries(const fs::path& source, const fs::path& target) {
    // Folders get directory links and everything else gets file links, each pointing at
    // source/<name>; the target folder is created when it is missing.
    fs::create_directories(target);
    for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
        const fs::path link = target / entry.path().filename();
        if (entry.is_directory()) {
            fs::create_directory_symlink(entry.path(), link);
        } else {
            fs::create_symlink(entry.path(), link);
        }
    }
}

// The link at `path` becomes a real folder of links to what it pointed to.
void Materialise(const fs::path& path) {
    // Does nothing unless path is a link, so it can be called on every step of a path, links or
    // not.
    if (!fs::is_symlink(path)) return;
    const fs::path source = fs::read_symlink(path);
    // The link is removed before the entries of its target are linked into a real folder of the
    // same name; the target itself is left untouched.
    fs::remove(path);
    LinkEntries(source, path);
}

}  // namespace

// Characters come first, then each theme with shade 40, 70, 100, 130 and 160, then dictionaries
// and effects; && stops at the first group that fails.
bool WriteModelTree(const fs::path& folder) {
    const fs::path models = folder / "models";
    bool ok = WriteCharacters(models);
    RwUInt8 shade = 40;
    for (const char* theme : kThemes) {
        ok = ok && WriteTheme(models, theme, shade);
        shade = static_cast<RwUInt8>(shade + 30);
    }
    return ok && WriteDictionaries(folder / "texturedictionaries") && WriteEffects(folder / "particleeffects");
}

const fs::path& SharedModelTree() {
    // Kept for the program's lifetime: after the first call, every call returns the same path
    // without touching the disk.
    static fs::path folder;
    if (!folder.empty()) return folder;
    // Bump the number when the tree's content changes: a build keeps the tree it wrote.
    const fs::path shared = kStartFolder / "test-data" / "modeltree-3";
    // The marker is written last, so a tree without it counts as unfinished and is written again.
    if (!fs::exists(shared / "complete")) {
        // Programs run at once: each writes its own copy and the first rename wins.
        const fs::path mine = kStartFolder / "test-data" / ("modeltree-writing-" + std::to_string(::getpid()));
        // A folder left by an earlier process with the same id is cleared first.
        fs::remove_all(mine);
        bool written = false;
        // An engine the program has already started is used as it is; otherwise a StartedEngine
        // with the animation plug-ins lives only for the write.
        if (RwEngineInstance != nullptr && RwEngineInstance->engineStatus == rwENGINESTATUSSTARTED) {
            written = WriteModelTree(mine);
        } else {
            // Before the program's engine: one of its own for the writing.
            test::StartedEngine engine(test::AttachAnimationPlugins);
            written = engine.ok && WriteModelTree(mine);
        }
        // The marker goes into the private copy before the rename, so the shared name only ever
        // appears with it.
        written = written && SaveText(mine / "complete", "1\n");
        EXPECT_TRUE(written);
        std::error_code error;
        // A failed rename (another program renamed first) is absorbed through error. The private
        // copy is removed afterwards, and after a successful rename nothing is left there to
        // remove.
        if (written) fs::rename(mine, shared, error);
        fs::remove_all(mine, error);
    }
    // Set even when writing failed, after EXPECT_TRUE has recorded the failure.
    folder = shared;
    return folder;
}

void InstallModelTree(const fs::path& dataFolder) {
    const fs::path& shared = SharedModelTree();
    fs::create_directories(dataFolder);
    for (const char* part : {"models", "particleeffects"}) {
        // Removed whole, whether link or folder, so each install starts again from the shared
        // tree.
        fs::remove_all(dataFolder / part);
    }
    // Entry by entry: a GUI dictionary the test put there first (tests/support/GuiFixture.h)
    // stays, and nothing is ever written through a link into the shared tree.
    const fs::path dictionaries = dataFolder / "texturedictionaries";
    // A dictionaries link from an earlier install is dropped so the entries are linked into a real
    // folder.
    if (fs::is_symlink(dictionaries)) fs::remove(dictionaries);
    fs::create_directories(dictionaries);
    for (const fs::directory_entry& entry : fs::directory_iterator(shared / "texturedictionaries")) {
        const fs::path link = dictionaries / entry.path().filename();
        // symlink_status also sees a link whose target is gone. Any existing entry other than
        // guipitxd.rws is replaced.
        const bool exists = fs::exists(fs::symlink_status(link));
        if (exists && entry.path().filename() == "guipitxd.rws") continue;
        if (exists) fs::remove_all(link);
        fs::create_symlink(entry.path(), link);
    }
    // Linked whole, since nothing under particleeffects is written per test.
    fs::create_directory_symlink(shared / "particleeffects", dataFolder / "particleeffects");
    // Real folders down to each enemy's, whose enemy.ini is a copy a test may overwrite.
    LinkEntries(shared / "models", dataFolder / "models");
    // characters becomes a real folder so that its theme and enemy subfolders can be made real
    // below.
    Materialise(dataFolder / "models" / "characters");
    // Without a level the theme name is empty: "data/models//tiles/" is the farm's.
    for (const char* folder : kThemeFolders) {
        fs::create_directory_symlink(shared / "models" / "farmtheme" / folder, dataFolder / "models" / folder);
    }
    // characters/faller and characters/rebounder are not in the shared tree. Here they are real
    // folders of links to the farm's, and enemy.ini is replaced by a copy.
    for (const char* enemy : {"faller", "rebounder"}) {
        LinkEntries(shared / "models" / "characters" / "farmtheme" / enemy, dataFolder / "models" / "characters" / enemy);
        fs::remove(dataFolder / "models" / "characters" / enemy / "enemy.ini");
        fs::copy_file(shared / "models" / "characters" / "farmtheme" / enemy / "enemy.ini",
                      dataFolder / "models" / "characters" / enemy / "enemy.ini");
    }
    // Each theme's enemy folders are made real the same way, with enemy.ini unlinked and copied
    // from the shared tree.
    for (const char* theme : kThemes) {
        const fs::path themeFolder = dataFolder / "models" / "characters" / theme;
        Materialise(themeFolder);
        for (const char* enemy : {"faller", "rebounder"}) {
            Materialise(themeFolder / enemy);
            fs::remove(themeFolder / enemy / "enemy.ini");
            fs::copy_file(shared / "models" / "characters" / theme / enemy / "enemy.ini", themeFolder / enemy / "enemy.ini");
        }
    }
}

void InstallCelShader(const fs::path& dataFolder) {
    fs::create_directories(dataFolder / "shaders");
    // Any earlier copy is overwritten; the source path comes from the WOOLRUN_CEL_SHADER_SOURCE
    // definition.
    fs::copy_file(WOOLRUN_CEL_SHADER_SOURCE, dataFolder / "shaders" / "CelVS.fx", fs::copy_options::overwrite_existing);
}

void RemoveModelTreeFile(const fs::path& dataFolder, const std::string& relative) {
    fs::path path = dataFolder;
    const fs::path parts = relative;
    // Each prefix is materialised before the next step: for "models/farmtheme/tiles/005.rws" that
    // is data, data/models, data/models/farmtheme and data/models/farmtheme/tiles, so the final
    // remove deletes a link inside a real folder.
    for (auto part = parts.begin(); part != parts.end(); ++part) {
        Materialise(path);
        path /= *part;
    }
    // A path that is neither an entry nor a link fails the test and stops here.
    ASSERT_TRUE(fs::exists(fs::symlink_status(path))) << relative;
    fs::remove_all(path);
}

void CutModelTreeFileInHalf(const fs::path& dataFolder, const std::string& relative) {
    // Read through the links before they are replaced. The ASSERT below ends the call for files of
    // 0 or 1 byte.
    std::ifstream in(dataFolder / relative, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ASSERT_GT(bytes.size(), 1u) << relative;
    RemoveModelTreeFile(dataFolder, relative);  // the links, not the shared file
    // Writes a new file holding bytes.size() / 2 bytes: a 101-byte file keeps its first 50.
    std::ofstream(dataFolder / relative, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
}

void RemoveThemedModelFile(const fs::path& dataFolder, const std::string& relative) {
    RemoveModelTreeFile(dataFolder, "models/" + relative);
    // The theme-less path is removed first, then the path under each of the five themes; each
    // removal asserts that its path exists.
    for (const char* theme : kThemes) RemoveModelTreeFile(dataFolder, std::string("models/") + theme + "/" + relative);
}

}  // namespace testsupport
