// The interface's test data, written into a test's data folder: the GUI texture dictionary with
// every name the manager, the components, the HUD and the screens ask for (each texture a flat
// colour made from its name inside a 2-texel dark border, names stored with their ".png"
// ending), the interface font "BlueStone18" (a fixed-pitch METRICS1 font: codes 32-126 in 8 x 16
// cells, so a line is 16 high and each character advances 8) and data/textures/subtitle.png. The
// GUI character models come from the model tree (tests/support/ModelTree.h).
//
// The full set is written once per build under test-data/ and linked; a set that leaves textures
// out is written into the test's own folder.
#pragma once

#include "tests/support/LevelFixture.h"
#include "tools/imagewriter/Picture.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

class CGUIManager;

namespace testsupport {

struct GuiTexture {
    std::string name;  // as the screens ask for it, without ".png"
    int width;
    int height;
};

// Every texture of the fixture dictionary.
const std::vector<GuiTexture>& GuiTextures();
// The size of a texture of the fixture (0 x 0 for a name it lacks).
GuiTexture FindGuiTexture(const std::string& name);
// The flat colour inside the border, and the border's.
imagewriter::Rgba GuiTextureColour(const std::string& name);
imagewriter::Rgba GuiBorderColour(const std::string& name);
constexpr int kGuiBorderTexels = 2;

constexpr float kGuiFontHeight = 16.0f;
constexpr float kGuiFontAdvance = 8.0f;
constexpr int kGuiSubtitleWidth = 512;
constexpr int kGuiSubtitleHeight = 64;

// Links (or, leaving names out, writes) data/texturedictionaries/guipitxd.rws, data/gui/font/
// and data/textures/subtitle.png under `dataFolder`. Never writes through a link.
void InstallGuiData(const std::filesystem::path& dataFolder, const std::set<std::string>& without = {});
// The font's files gone: the interface can't start.
void RemoveGuiFont(const std::filesystem::path& dataFolder);

// An initialised application over the GUI data: its manager has opened the 2D toolkit on the
// 1024 x 768 level camera, the intro screen is current and the curtain is closed and held.
class GuiTest : public LevelTest {
protected:
    CGUIManager* Gui() const;
    // The application made again over a dictionary without these textures; its Initialise result.
    bool RestartWithout(const std::set<std::string>& without);
    // `count` manager updates of dt.
    void Step(int count, float dt = 1.0f / 64.0f);
};

}  // namespace testsupport
