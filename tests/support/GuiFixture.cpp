/*
 * Generates GUI data for tests: a texture dictionary with one flat, bordered picture per GUI
 * texture name, a bitmap font with metrics, and a subtitle picture. Each is coloured from its
 * name, so rendered pixels show which one was drawn. SharedGuiData writes the full set once per
 * start folder and publishes it by renaming a finished folder into place. InstallGuiData links
 * those files into a test's data folder, writing a private dictionary only when textures are left
 * out. GuiTest restarts the application on that data and steps its GUI manager.
 */
#include "tests/support/GuiFixture.h"

#include "app/CWoolrun.h"
#include "gui/CGUIManager.h"
#include "tests/support/EventRecord.h"
#include "tools/fontwriter/MetricsWriter.h"
#include "tools/imagewriter/PngWriter.h"
#include "tools/imagewriter/TexDictionaryWriter.h"
#include "tools/modelwriter/SaveFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// The order here is the order of the textures in the dictionary.
std::vector<GuiTexture> MakeTextures() {
    std::vector<GuiTexture> textures;
    auto add = [&](const std::string& name, int width, int height) { textures.push_back({name, width, height}); };
    for (const char* b : {"back", "change", "controls", "credits", "music", "new", "next", "options", "play", "profiles",
                          "quit", "quitlevel", "restartlevel", "soundeffects"}) {
        // Each button has a b0_ and a b1_ picture.
        add(std::string("b0_") + b, 256, 64);
        add(std::string("b1_") + b, 256, 64);
    }
    for (const char* t : {"congrat", "controls", "credits", "introduction", "levelselection", "loading", "options",
                          "paused", "profiles", "summary", "woolrun"}) {
        add(std::string("title_") + t, 512, 128);
    }
    for (const char* b : {"farm", "city", "mountain", "bush", "controller"}) add(std::string("bg_") + b, 1024, 768);
    add("i_curtain", 128, 128);
    add("i_halfcurtain", 16, 12);
    for (const char* i : {"on", "off", "arrowup", "arrowdown"}) add(std::string("i_") + i, 64, 64);
    for (const char* i : {"oskel", "varne", "tolve", "brask"}) add(std::string("i_") + i, 128, 64);
    for (const char* i : {"besttime", "cash", "dead", "dez", "dirt", "drink", "ladder", "mine", "mplatform", "pen", "rock",
                          "time", "water", "wool"}) {
        add(std::string("icon_") + i, 128, 128);
    }
    for (const char* i : {"farm", "city", "mountain", "bush", "padlock"}) add(std::string("icon_") + i, 256, 192);
    for (const char* h : {"fence", "tnt", "haystack", "digvertical", "digdiagonal", "dighorizontal", "steps",
                          "sheeplauncher", "gate"}) {
        add(std::string("hud-") + h, 128, 128);
        add(std::string("empty-hud-") + h, 128, 128);
    }
    for (const char* h : {"sheepstatus", "blacksheepstatus", "goalstatus"}) add(std::string("hud-") + h, 128, 128);
    return textures;
}

// Xors in each byte, then multiplies, wrapping at 32 bits; the same name always gives the same
// colour.
uint32_t NameHash(const std::string& name) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash;
}

// A flat picture of the name's colour with a dark border, two colours on a palette.
imagewriter::StoredImage TextureImage(const GuiTexture& texture) {
    // Palette index 1 fills the picture and index 0 marks the border, matching the two colours
    // given below.
    std::vector<uint8_t> indices(static_cast<size_t>(texture.width) * texture.height, 1);
    for (int y = 0; y < texture.height; ++y) {
        for (int x = 0; x < texture.width; ++x) {
            // The border is kGuiBorderTexels wide on every side.
            const bool border = x < kGuiBorderTexels || y < kGuiBorderTexels || x >= texture.width - kGuiBorderTexels ||
                                y >= texture.height - kGuiBorderTexels;
            if (border) indices[static_cast<size_t>(y) * texture.width + x] = 0;
        }
    }
    const imagewriter::Picture picture = imagewriter::IndexedPicture(
        texture.width, texture.height, indices, {GuiBorderColour(texture.name), GuiTextureColour(texture.name)});
    return imagewriter::MakeStoredImage(picture, 8);
}

std::vector<uint8_t> DictionaryBytes(const std::set<std::string>& without) {
    imagewriter::StoredDictionary dictionary;
    for (const GuiTexture& texture : GuiTextures()) {
        // Names in without are left out entirely.
        if (without.count(texture.name) != 0) continue;
        imagewriter::StoredTexture stored;
        stored.name = texture.name + ".png";  // stored with the ending, as the data set stores them
        stored.levels.push_back(TextureImage(texture));
        dictionary.textures.push_back(std::move(stored));
    }
    return imagewriter::TexDictionaryChunk(dictionary);
}

// Glyph texels: blank for the space, otherwise a block whose holes spell the code's bits, so
// every character draws differently.
imagewriter::Picture FontPicture() {
    // 95 codes (32 to 126), each 8 texels wide in a strip 16 high: 760 texels wide.
    const int count = 126 - 32 + 1;
    const int width = 8 * count;
    std::vector<imagewriter::Rgba> texels(static_cast<size_t>(width) * 16, imagewriter::Rgba{0, 0, 0, 0});
    // The space is skipped and stays transparent.
    for (int code = 33; code <= 126; ++code) {
        const int left = 8 * (code - 32);
        for (int y = 3; y < 14; ++y) {
            for (int x = 1; x < 7; ++x) {
                // Holes sit only in column 3, where row y shows bit y - 5 of the code. '!' is 33,
                // with bits 0 and 5 set, so it has holes at rows 5 and 10.
                const bool hole = y >= 5 && y < 12 && x >= 2 && x < 6 && ((code >> ((y - 5) % 7)) & 1) != 0 && x == 3;
                if (!hole) texels[static_cast<size_t>(y) * width + left + x] = {255, 255, 255, 255};
            }
        }
    }
    return imagewriter::ColourPicture(width, 16, texels);
}

std::string FontMetrics() {
    std::vector<fontwriter::Metrics1Glyph> glyphs;
    for (int code = 32; code <= 126; ++code) {
        const int left = 8 * (code - 32);
        // Each cell spans its 8 x 16 slot in the strip.
        glyphs.push_back({code, left, 0, left + 8, 16});
    }
    return fontwriter::WriteMetrics1("bluestone18", "", 0, glyphs);  // cells rest on the pen line
}

bool Save(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    // The error is ignored here; SaveReplacing's result reports failure.
    fs::create_directories(path.parent_path(), error);
    // Renamed into place: a link at the path is replaced, never written through.
    return modelwriter::SaveReplacing(path, bytes);
}

bool WriteGuiData(const fs::path& folder, const std::set<std::string>& without) {
    const std::string metrics = FontMetrics();
    const imagewriter::Picture subtitle = imagewriter::ColourPicture(
        kGuiSubtitleWidth, kGuiSubtitleHeight,
        std::vector<imagewriter::Rgba>(static_cast<size_t>(kGuiSubtitleWidth) * kGuiSubtitleHeight,
                                       GuiTextureColour("subtitle")));
    // Stops at the first save that fails.
    return Save(folder / "texturedictionaries" / "guipitxd.rws", DictionaryBytes(without)) &&
           Save(folder / "gui" / "font" / "BlueStone18.met", std::vector<uint8_t>(metrics.begin(), metrics.end())) &&
           Save(folder / "gui" / "font" / "bluestone18.png", imagewriter::WritePngRgba(FontPicture())) &&
           Save(folder / "textures" / "subtitle.png", imagewriter::WritePngRgba(subtitle));
}

// The folder tests start in, taken before any test changes it.
const fs::path kStartFolder = fs::current_path();

const fs::path& SharedGuiData() {
    static fs::path folder;
    // Cached after the first call in a process.
    if (!folder.empty()) return folder;
    // Bump the number when the data changes: a build keeps what it wrote.
    const fs::path shared = kStartFolder / "test-data" / "guidata-3";
    // The "complete" marker is saved last, so a shared folder that has it is whole.
    if (!fs::exists(shared / "complete")) {
        // A folder per process id keeps concurrent writers apart.
        const fs::path mine = kStartFolder / "test-data" / ("guidata-writing-" + std::to_string(::getpid()));
        std::error_code error;
        fs::remove_all(mine, error);
        const bool written = WriteGuiData(mine, {}) && Save(mine / "complete", {'1', '\n'});
        EXPECT_TRUE(written);
        // A failed rename, for example when another process published first, is ignored. The
        // private folder is removed whether it moved or not.
        if (written) fs::rename(mine, shared, error);
        fs::remove_all(mine, error);
    }
    folder = shared;
    return folder;
}

// `link` points at `target`, whatever was there before; a linked parent folder becomes real.
void Link(const fs::path& target, const fs::path& link) {
    std::error_code error;
    // A linked parent is replaced by a real folder, so the new link is not created inside the
    // folder it points to.
    if (fs::is_symlink(link.parent_path())) fs::remove(link.parent_path(), error);
    fs::create_directories(link.parent_path(), error);
    // Anything at the path goes, file or folder.
    fs::remove_all(link, error);
    fs::create_symlink(target, link);
}

}  // namespace

const std::vector<GuiTexture>& GuiTextures() {
    static const std::vector<GuiTexture> textures = MakeTextures();
    return textures;
}

GuiTexture FindGuiTexture(const std::string& name) {
    for (const GuiTexture& texture : GuiTextures()) {
        if (texture.name == name) return texture;
    }
    // An unknown name gives a zero size.
    return {name, 0, 0};
}

imagewriter::Rgba GuiTextureColour(const std::string& name) {
    // Each channel is 64 plus 7 hash bits, so 64 to 191. A low byte of 0x85 gives red 69.
    const uint32_t hash = NameHash(name);
    // Mid-range channels: neither the border's darkness nor white.
    return {static_cast<uint8_t>(64 + (hash & 0x7F)), static_cast<uint8_t>(64 + ((hash >> 8) & 0x7F)),
            static_cast<uint8_t>(64 + ((hash >> 16) & 0x7F)), 255};
}

// A quarter of the fill colour, so 16 to 47 per channel.
imagewriter::Rgba GuiBorderColour(const std::string& name) {
    const imagewriter::Rgba colour = GuiTextureColour(name);
    return {static_cast<uint8_t>(colour.r / 4), static_cast<uint8_t>(colour.g / 4), static_cast<uint8_t>(colour.b / 4),
            255};
}

void InstallGuiData(const fs::path& dataFolder, const std::set<std::string>& without) {
    const fs::path& shared = SharedGuiData();
    const fs::path dictionary = dataFolder / "texturedictionaries" / "guipitxd.rws";
    if (without.empty()) {
        Link(shared / "texturedictionaries" / "guipitxd.rws", dictionary);
    } else {
        std::error_code error;
        // A linked folder is made real first, so the trimmed dictionary is not written into the
        // shared set.
        if (fs::is_symlink(dictionary.parent_path())) fs::remove(dictionary.parent_path(), error);
        // A failed ASSERT returns from this function only.
        ASSERT_TRUE(Save(dictionary, DictionaryBytes(without)));
    }
    for (const char* file : {"BlueStone18.met", "bluestone18.png"}) {
        Link(shared / "gui" / "font" / file, dataFolder / "gui" / "font" / file);
    }
    Link(shared / "textures" / "subtitle.png", dataFolder / "textures" / "subtitle.png");
}

void RemoveGuiFont(const fs::path& dataFolder) {
    std::error_code error;
    // Errors are ignored; missing files are fine.
    fs::remove(dataFolder / "gui" / "font" / "BlueStone18.met", error);
    fs::remove(dataFolder / "gui" / "font" / "bluestone18.png", error);
}

CGUIManager* GuiTest::Gui() const { return m_pApplication != nullptr ? m_pApplication->GetGUIManager() : nullptr; }

bool GuiTest::RestartWithout(const std::set<std::string>& without) {
    // The old instance goes before the data changes, so the new one reads the new files.
    CWoolrun::DestroyInstance();
    InstallGuiData(m_directory / "data", without);
    // Clears the record, so it holds only this start's events.
    testsupport::ResetEventRecord();
    m_pApplication = CWoolrun::GetInstance();
    return m_pApplication->Initialise(nullptr, 1024, 768);
}

void GuiTest::Step(int count, float dt) {
    // Needs a started application: Gui() is null before Initialise has made one.
    for (int i = 0; i < count; ++i) Gui()->Update(dt);
}

}  // namespace testsupport
