// The menu screens' tests: the application over the GUI fixture, with helpers to enter its
// states, write levels and profiles, and dump a screen with the parts it draws itself.
#pragma once

#include "app/CWoolrun.h"
#include "game/common/CState.h"
#include "tests/support/GuiFixture.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CGUIComponent;
class CGUIFrameRoot;
class CWNProfile;

namespace testsupport {

class MenuScreenTest : public GuiTest {
protected:
    // The application again, once the engine reads PNG and BMP images as the shell's start has
    // it do: the interface font's glyph picture is a PNG.
    void SetUp() override;
    void TearDown() override;
    std::string State() const;  // "Woolrun: Main Menu"
    void Enter(CState<CWoolrun>* state);
    // data/levels/levelNN.wnl for NN = 1 .. count (theme cycling farm, city, mountain, bush, and
    // the given one for the first), then the level list read again.
    void SaveLevels(int count, uint32_t firstTheme = 1);
    // A profile over the application's levels, made current (owned by the application).
    CWNProfile* GiveProfile(const std::string& name = "ABC");
    // data/profiles/<file> written as a saved profile of that name over `levels` levels.
    void SaveProfileFile(const std::string& file, const std::string& name, uint32_t levels);
    std::vector<uint8_t> FileBytes(const std::string& path) const;  // relative to the test folder
    bool FileExists(const std::string& path) const;
};

// Every texture name the running application's screens and parts ask the GUI dictionary for,
// read from the sprites they made: every screen's title, children and the parts it draws itself
// (the level list scrolled through every level, the loading screen's icon for a hint with each tag
// it knows and for one without, its title and next button), the GUI manager's curtain, half
// curtain and shared background, and the HUD of the application's level with its status icons,
// countdowns and tool belt, the belt's icons full and then used up to their empty pictures (the
// level's abilities are spent). The names of sprites whose texture was not found also go to
// `missing`.
std::set<std::string> AskScreenTextures(std::set<std::string>* missing);

// A component's dump line with its children's, for the parts a screen draws without the frame.
std::string DumpPart(const std::string& label, const CGUIComponent* component);

}  // namespace testsupport
