// The screen stand-ins' buttons lead where the application's flow needs them to.
#include "app/CWoolrun.h"
#include "app/standin/StandInLog.h"
#include "app/states/CStateWoolrunController.h"
#include "app/states/CStateWoolrunCredits.h"
#include "app/states/CStateWoolrunLevelLoading.h"
#include "gui/screens/CGUICongrats.h"
#include "gui/screens/CGUIControllerHelp.h"
#include "gui/screens/CGUILevelLoading.h"
#include "tests/support/LevelFixture.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

const char kLevel[] =
    "time: 5:00\n"
    "legend: # = 12\n"
    "map:\n"
    "S...G.\n"
    "######\n";

class Screens : public testsupport::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        for (int i = 1; i <= 6; ++i) {
            SaveBytes("farm0" + std::to_string(i) + ".wnl",
                      levelwriter::WriteLevelFile(testsupport::ParseText(kLevel).level));
        }
        std::filesystem::create_directories(m_directory / "data/profiles");
        m_app = CWoolrun::GetInstance();
        ASSERT_TRUE(m_app->Initialise(nullptr, 1024, 768));
    }
    void TearDown() override {
        CWoolrun::DestroyInstance();
        StandInReset();
        DataFolderTest::TearDown();
    }
    std::string State() const { return m_app->GetStateMachine()->GetCurrentState()->name; }
    void In(CState<CWoolrun>* state) { m_app->GetStateMachine()->ChangeState(state); }
    CWoolrun* m_app = nullptr;
};

TEST_F(Screens, ButtonsLeadOn) {
    struct Row {
        const char* why;
        std::function<void(CWoolrun*)> from;
        std::function<void()> press;
        const char* to;
    };
    const Row rows[] = {
        {"controls back: options", [](CWoolrun* a) { a->GetStateMachine()->ChangeState(CStateWoolrunController::GetInstance()); },
         [] { CGUIControllerHelp::GetInstance()->Back(); }, "Woolrun: Options"},
        {"congratulations next: credits", [](CWoolrun*) {}, [] { CGUICongrats::GetInstance()->PressSelected(); },
         "Woolrun: Credits"},
        {"congratulations back: credits too", [](CWoolrun*) {}, [] { CGUICongrats::GetInstance()->Back(); },
         "Woolrun: Credits"},
        {"loading: no next before a load", [](CWoolrun* a) {
             a->GetStateMachine()->ChangeState(CStateWoolrunLevelLoading::GetInstance());
         },
         [] { CGUILevelLoading::GetInstance()->PressSelected(); }, "Woolrun: Level Loading"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        row.from(m_app);
        row.press();
        EXPECT_EQ(State(), row.to);
    }
}

}  // namespace
