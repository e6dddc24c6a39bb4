// What the tests of the informational screens share: the application over the GUI fixture, a
// screen made current at once, the state the application is in, and golden dumps of a screen.
#pragma once

#include "app/CWoolrun.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUIManager.h"
#include "tests/support/GuiFixture.h"
#include "tests/support/GuiProbe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

// Positions that come from text sizes: the font's pixel steps are a hair off whole units.
constexpr float kTextSlack = 0.01f;

class InfoScreenTest : public GuiTest {
protected:
    // The application made again with one profile on disk (the intro screen offers its next
    // button only then).
    void RestartWithProfile() {
        std::filesystem::create_directories(m_directory / "data" / "profiles");
        std::ofstream(m_directory / "data" / "profiles" / "ABC.wnp", std::ios::binary)
            << std::string("ABC\0\0\0\0\0\0\0\0\0\0\0\1\1", 16) << std::string(12, '\0');
        ASSERT_TRUE(RestartWithout({}));
    }
    // The screen current at once (its OnShow runs), the curtain left as it is.
    void Show(CGUIFrameRoot* screen) { Gui()->SetCurrentFrame(screen); }
    // Into that application state, then through the curtain until its screen is current and the
    // curtain is open again.
    void Enter(CState<CWoolrun>* state) {
        m_pApplication->GetStateMachine()->ChangeState(state);
        Settle();
    }
    // Curtain steps until no screen is pending and the curtain is open.
    void Settle() {
        for (int i = 0; i < 256 && (Gui()->GetRequestedFrame() != nullptr || Gui()->IsCurtainHeld() ||
                                    Gui()->IsCurtainClosing() || Gui()->IsCurtainOpening());
             ++i) {
            Step(1);
        }
    }
    std::string State() const { return m_pApplication->GetStateMachine()->GetCurrentState()->GetName(); }

};

}  // namespace testsupport
