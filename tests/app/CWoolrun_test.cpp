#include "app/CWoolrun.h"

#include "app/standin/StandInLog.h"
#include "app/states/CStateWoolrunIntro.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "app/states/CStateWoolrunLevelSelection.h"
#include "app/states/CStateWoolrunLevelLoading.h"
#include "app/states/CStateWoolrunLevelPaused.h"
#include "app/states/CStateWoolrunProfile.h"
#include "app/states/CStateWoolrunController.h"
#include "app/states/CStateWoolrunLevelIntro.h"
#include "app/states/CStateWoolrunLevelActive.h"
#include "app/states/CStateWoolrunLevelSummary.h"
#include "app/states/CStateWoolrunLevelEditorDoz2.h"
#include "app/states/CStateWoolrunOptions.h"
#include "app/states/CStateWoolrunCredits.h"
#include "app/states/CStateWoolrunCongrats.h"
#include "game/CLevel.h"
#include "game/CXInputController.h"
#include "gui/CGUIManager.h"
#include "gui/screens/CGUIIntro.h"
#include "present/CLevelCamera.h"
#include "tests/app/FrameworkFakes.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The engine runs under the application: its frames are real.
class Application : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(StartEngine());
        StandInReset();
    }
    void TearDown() override {
        CWoolrun::DestroyInstance();
        StandInReset();
        EngineFixture::TearDown();
    }
    CWoolrun* Make() { return CWoolrun::GetInstance(); }
    std::vector<std::string> Only(const std::vector<std::string>& names) {
        std::vector<std::string> kept;
        for (const std::string& call : StandInCalls()) {
            if (std::find(names.begin(), names.end(), call) != names.end()) {
                kept.push_back(call);
            }
        }
        return kept;
    }
};

const std::vector<std::string> kInitialiseOrder = {
    "RpWorldCreate",
    "CLevelCamera::Initialise",
    "CCamera::Initialise",
    "CCamera::SetViewWindow",
    "RpLightCreate",  // ambient
    "RpLightCreate",  // directional
    "RpLightCreate",  // point
    "CModelManager::Initialise",
    "CModelManager::LoadTextureDictionary",
    "LoadPNGTexture",
    "CSoundManager::Initialise",
    "CSoundManager::CreateTitleMusic",
    "CSoundManager::CreateIntroMusic",
    "CSoundManager::CreateOutroMusic",
    "CSoundManager::CreateFinishedMusic",
    "CXInputController::Initialise",
    "CPlayerInput::Initialise",
    "CGUIManager::Initialise",
    "CGUIIntro::Initialise",
    "CGUITitleScreen::Initialise",
    "CGUIProfile::Initialise",
    "CGUILevelLoading::Initialise",
    "CGUILevelSummaryScreen::Initialise",
    "CGUIOptions::Initialise",
    "CGUICredits::Initialise",
    "CGUICongrats::Initialise",
    "CGUILevelIntro::Initialise",
    "CGUIManager::SetCurrentFrame",
    "CLevel::Initialise",  // the Intro state's Enter loads the intro level
    "CLevel::ParseLevelFile",
    "CLevel::ParseDoz2LevelFile",
    "CLevel::CreateSkyBox",
    "CLevel::CreateLevel",
    "CLevelCamera::SetMenuView",
    "CGUIControllerHelp::Initialise",
    "CGUILevelSelection::Initialise",
};

TEST_F(Application, InitialiseRunsItsStepsInOrder) {
    CWoolrun* application = Make();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    EXPECT_EQ(Only(kInitialiseOrder), kInitialiseOrder);
    EXPECT_EQ(application->GetLevelFileName(), "intro/intro.wnl");
    EXPECT_TRUE(application->GetStateMachine()->IsInState<CStateWoolrunIntro>());
    EXPECT_TRUE(application->GetLevelCamera()->IsMenuView());
    EXPECT_FALSE(application->GetLevel()->IsHalted());
    EXPECT_EQ(application->GetGUIManager()->GetCurrentFrame(), CGUIIntro::PeekInstance());
    EXPECT_TRUE(application->IsCelShading());
    EXPECT_EQ(application->GetLevelCamera()->m_fFramingSize, 32 * 0.75f);
}

TEST_F(Application, AFailingStepStopsInitialise) {
    const char* steps[] = {"RpWorldCreate", "CLevelCamera::Initialise", "RpLightCreate", "CModelManager::Initialise",
                           "CModelManager::LoadTextureDictionary", "CSoundManager::Initialise",
                           "CSoundManager::CreateOutroMusic", "CGUIManager::Initialise"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        StandInReset();
        StandInFail(step);
        CWoolrun* application = Make();
        EXPECT_FALSE(application->Initialise(nullptr, 1024, 768));
        EXPECT_EQ(std::count(StandInCalls().begin(), StandInCalls().end(), std::string(step)), 1);
        application->Update();  // a frame over what was made must not crash
        application->Render();
        CWoolrun::DestroyInstance();  // deletes what was made
    }
}

TEST_F(Application, FirstUpdateLeavesIntroForLevelActiveAndSetsTheDebugLine) {
    CWoolrun* application = Make();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    application->Update();
    EXPECT_TRUE(application->GetStateMachine()->IsInState<CStateWoolrunLevelActive>());
    EXPECT_EQ(application->GetGUIManager()->GetDebugText(0), "WN State: Woolrun: Level Active");
    StandInReset();
    application->Update();
    EXPECT_EQ(std::count(StandInCalls().begin(), StandInCalls().end(), "CLevel::Update"), 1);
}

TEST_F(Application, RenderDrawsTheInterfaceOnlyWhenTheLevelCameraBegins) {
    CWoolrun* application = Make();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    application->Update();  // Level Active: the level renders too
    const std::vector<std::string> frame = {"Rt2dDeviceBindCamera", "CLevelCamera::Clear", "CLevelCamera::BeginUpdate",
                                            "RpWorldRender", "CAtomic::RenderDeferred", "CLevel::Render",
                                            "CLevelCamera::EndUpdate", "CCamera::BeginUpdate", "Rt2dMatrixStackPush",
                                            "CGUIManager::Render", "Rt2dMatrixStackPop", "CCamera::EndUpdate",
                                            "CLevelCamera::ShowRaster"};
    StandInReset();
    application->Render();
    EXPECT_EQ(StandInCalls(), frame);

    StandInReset();
    StandInFail("CLevelCamera::BeginUpdate");
    application->Render();
    EXPECT_EQ(StandInCalls(), (std::vector<std::string>{"Rt2dDeviceBindCamera", "CLevelCamera::Clear",
                                                        "CLevelCamera::BeginUpdate", "CLevelCamera::ShowRaster"}));
}

TEST_F(Application, LoadLevel) {
    CWoolrun* application = Make();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    application->GetStateMachine()->ChangeState(CStateWoolrunMainMenu::GetInstance());
    CState<CWoolrun>* previous = application->GetStateMachine()->GetPreviousState();

    StandInFail("CLevel::ParseDoz2LevelFile");  // no decoration file: still loads
    EXPECT_TRUE(application->LoadLevel());
    StandInFail("CLevel::ParseLevelFile");
    EXPECT_FALSE(application->LoadLevel());
    EXPECT_TRUE(application->GetStateMachine()->IsInState<CStateWoolrunMainMenu>());

    StandInReset();
    application->SetEditorMode(true);
    EXPECT_TRUE(application->LoadLevel());
    EXPECT_TRUE(application->GetStateMachine()->IsInState<CStateWoolrunLevelEditorDoz2>());
    EXPECT_EQ(application->GetStateMachine()->GetPreviousState(), previous);  // no change: no Exit either
}

TEST_F(Application, MotorsKeepTheOtherSpeed) {
    CWoolrun* application = Make();
    application->SetLeftMotor(1.0f);  // no pad controller yet: nothing happens
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    application->SetRightMotor(0.5f);
    application->SetLeftMotor(1.0f);
    EXPECT_EQ(application->GetController()->GetLeftMotorSpeed(), 65535);
    EXPECT_EQ(application->GetController()->GetRightMotorSpeed(), 32767);
    application->StopVibration();
    EXPECT_EQ(application->GetController()->GetLeftMotorSpeed(), 0);
    EXPECT_EQ(application->GetController()->GetRightMotorSpeed(), 0);
}

TEST_F(Application, TitleMusicStartsOnceAndQuitSetsTheShellsFlag) {
    CWoolrun* application = Make();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    StandInReset();
    application->PlayTitleMusic();
    application->PlayTitleMusic();
    application->StopTitleMusic();
    application->StopTitleMusic();
    EXPECT_EQ(StandInCalls(), (std::vector<std::string>{"TitleMusic::PlayLoopedNoPosition", "TitleMusic::StopSound"}));
    Fakes().quit = false;
    application->Quit();
    EXPECT_TRUE(Fakes().quit);
}

TEST_F(Application, ReleaseFreesEverythingAndTheStates) {
    CWoolrun* application = Make();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    StandInReset();
    application->Release();
    EXPECT_EQ(application->GetLevel(), nullptr);
    EXPECT_EQ(application->GetStateMachine(), nullptr);
    EXPECT_EQ(CStateWoolrunIntro::PeekInstance(), nullptr);
    EXPECT_EQ(CGUIIntro::PeekInstance(), nullptr);
    EXPECT_EQ(std::count(StandInCalls().begin(), StandInCalls().end(), "RpLightDestroy"), 3);
    EXPECT_EQ(StandInCalls().back(), "RpWorldDestroy");
    application->Release();  // twice is harmless
}

TEST(ApplicationStates, DisplayNames) {
    struct Row {
        const CState<CWoolrun>* state;
        const char* name;
    };
    const Row rows[] = {
        {CStateWoolrunIntro::Instance(), "Woolrun: Intro"},
        {CStateWoolrunMainMenu::Instance(), "Woolrun: Main Menu"},
        {CStateWoolrunLevelSelection::Instance(), "Woolrun: Level Selection"},
        {CStateWoolrunLevelLoading::Instance(), "Woolrun: Level Loading"},
        {CStateWoolrunLevelPaused::Instance(), "Woolrun: Level Paused"},
        {CStateWoolrunProfile::Instance(), "Woolrun: Profile"},
        {CStateWoolrunController::Instance(), "Woolrun: Controller"},
        {CStateWoolrunLevelIntro::Instance(), "Woolrun: Level Intro"},
        {CStateWoolrunLevelActive::Instance(), "Woolrun: Level Active"},
        {CStateWoolrunLevelSummary::Instance(), "Woolrun: Level Summary"},
        {CStateWoolrunLevelEditorDoz2::Instance(), "Woolrun: Level Editor Doz2"},
        {CStateWoolrunOptions::Instance(), "Woolrun: Options"},
        {CStateWoolrunCredits::Instance(), "Woolrun: Credits"},
        {CStateWoolrunCongrats::Instance(), "Woolrun: Congrats"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.state->name, row.name);
    }
    CWoolrun::GetInstance()->DestroySingletons();
    EXPECT_EQ(CStateWoolrunCongrats::PeekInstance(), nullptr);
    CWoolrun::DestroyInstance();
}

}  // namespace
