// The interface as text, for tests and golden dumps (tests/gui/golden/): the manager (curtain
// phase, timer and scale, current and pending screen, flags) and a screen (per child its class,
// texture, scaled top-left corner and size, colour bytes, text, selectable and highlighted
// flags, and the selected index). Numbers print with three decimals.
#pragma once

#include <gtest/gtest.h>

#include <string>

class CGUIComponent;
class CGUIFrameRoot;
class CGUIManager;

namespace testsupport {

// The component's class as declared ("CGUIButton").
std::string GuiClassName(const CGUIComponent& component);
// One line for a component.
std::string DumpGuiComponent(const CGUIComponent& component);
std::string DumpGuiManager(const CGUIManager& gui);
std::string DumpGuiFrame(const CGUIFrameRoot& frame);
// The manager, then its current frame when there is one.
std::string DumpGui(const CGUIManager& gui);

// The dump against the golden text file at `path`; WOOLRUN_UPDATE_GOLDEN=1 rewrites the file.
::testing::AssertionResult MatchesGuiGolden(const std::string& dump, const std::string& path);

#ifdef WOOLRUN_SOURCE_DIR
inline std::string GuiGoldenPath(const std::string& name) {
    return std::string(WOOLRUN_SOURCE_DIR) + "/tests/gui/golden/" + name + ".txt";
}
#endif

}  // namespace testsupport
