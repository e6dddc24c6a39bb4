/*
 * Drives the level editor through the application's event manager, over a level loaded from text
 * in editor mode. The fixture pauses the level and steps it one frame at a time while sending key
 * and mouse events. Held keys move, turn and scale the selected background decoration, 'm' cycles
 * the selection, a left click picks by ray, 'd' toggles the free camera and 'l' saves. The path
 * helpers that read a dropped file's model number and kind are checked on their own. Later tests
 * follow the editor through level release, loading through the menus, and repeated load-edit-save
 * cycles under allocation counts.
 */
#include "game/editor/CDoz2.h"

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunLevelLoading.h"
#include "game/common/CEvent.h"
#include "game/common/CEventManager.h"
#include "game/common/CStateMachine.h"
#include "game/level/CBackgroundObject.h"
#include "game/level/CLevel.h"
#include "game/level/CPlaceableObject.h"
#include "game/level/CSkyBox.h"
#include "gui/CGUIManager.h"
#include "gui/screens/CGUILevelLoading.h"
#include "present/CLevelCamera.h"
#include "present/CModelReference.h"
#include "app/AppEvents.h"
#include "tests/support/EventRecord.h"
#include "tests/support/ModelTree.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/LevelFixture.h"
#include "tools/clumpwriter/ModelFixtures.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <filesystem>
#include <string>

namespace {

// --- what a dropped file names

TEST(DroppedPaths, NameTheModelAndTheKind) {
    // The number comes from the file name's leading digits, and only 0 to 255 is kept; the kind
    // comes from the folder the name sits in. So "7hill.dff" still gives 7, and a bare name has no
    // kind.
    const struct {
        const char* path;
        int32_t number;
        bool placeable;
        bool background;
    } rows[] = {
        {"C:\\d\\background_decoration_objects\\012_hill.rws", 12, false, true},
        {"C:\\d\\placeable_decoration_objects\\003_sign.rws", 3, true, false},
        {"C:\\d\\background_decoration_objects\\7hill.dff", 7, false, true},
        {"C:\\d\\background_decoration_objects\\255_top.rws", 255, false, true},
        {"012_hill.rws", 12, false, false},  // no folder: no kind
        {"C:\\d\\tiles\\003.rws", 3, false, false},
        // Not a model a byte can name: read into a byte, 300 would be model 44.
        {"C:\\d\\background_decoration_objects\\300_tree.rws", -1, false, true},
        {"C:\\d\\background_decoration_objects\\256.rws", -1, false, true},
        {"C:\\d\\background_decoration_objects\\-05.rws", -1, false, true},
        {"C:\\d\\background_decoration_objects\\hill.rws", -1, false, true},
        {"C:\\d\\background_decoration_objects\\", -1, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(CDoz2::GetModelNumberFromPath(row.path), row.number);
        EXPECT_EQ(CDoz2::IsPlaceablePath(row.path), row.placeable);
        EXPECT_EQ(CDoz2::IsBackgroundPath(row.path), row.background);
    }
}

// --- the editor over a loaded level, its camera at (0, 0, -1000) facing +z

const char kField[] =
    "time: 9:00\n"
    "legend: # = 12\n"
    "map:\n"
    "S.......\n"
    "########\n";

// One frame at 64 frames a second; 64 of them make the one second that the key rates below are
// given in.
const float kFrame = 1.0f / 64.0f;

class Editor : public testsupport::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        // Set before the load, since a level gets its editor only when it is loaded in editor
        // mode.
        m_pApplication->SetEditorMode(true);
        ASSERT_TRUE(LoadText("field.wnl", kField));
        ASSERT_NE(Doz2(), nullptr) << "a level loaded in editor mode has its editor";
        m_pApplication->GetLevelCamera()->SetPosition(0.0f, 0.0f, -1000.0f);
        // The level stands still; the editor still runs, with the level's time step.
        Level()->SetPaused(true);
        Level()->SetTimeScale(kFrame);
    }

    CDoz2* Doz2() const { return Level()->GetEditor(); }
    void Send(const CEvent& event) { m_pApplication->GetEventManager()->DispatchEvent(event); }
    void Hold(char key, float seconds) {
        Send(CKeyDownEvent(static_cast<uint32_t>(key)));
        // The frame count is rounded to the nearest whole: 1 second gives 64 frames, kFrame gives
        // 1.5, which truncates to 1, and 20 seconds gives 1280.
        for (int frame = 0; frame < static_cast<int>(seconds * 64.0f + 0.5f); ++frame) {
            Level()->Update(kFrame);
        }
        // The key goes up only after the frames, so the change covers exactly those frames.
        Send(CKeyUpEvent(static_cast<uint32_t>(key)));
    }
    void Press(char key) { Send(CKeyDownEvent(static_cast<uint32_t>(key))); }
    void Click(float x, float y) {
        Send(CMouseMoveEvent(x, y));
        Send(CMouseButtonDownEvent(kMouseButtonLeft));
    }
    // A background decoration of that model at the given place.
    CModelReference* Background(uint8_t model, float x, float y, float z) {
        Level()->CreateBackgroundObject(model);
        // A new object is appended, so the last index is the one just created.
        CModelReference* reference = Level()->GetBackgroundObject(Level()->GetNumBackgroundObjects() - 1)->GetModel();
        const RwV3d position = {x, y, z};
        reference->SetPosition(&position);
        return reference;
    }
    uint8_t Selected() const {
        // 0 stands for no selection, so these tests use models other than 0.
        return Doz2()->GetSelected() != nullptr ? Doz2()->GetSelected()->GetModelIndex() : 0;
    }
};

TEST_F(Editor, HeldKeysMoveTurnAndScaleTheSelection) {
    enum Field { kScale, kRotX, kRotY, kRotZ, kPosX, kPosY, kPosZ };
    const struct {
        char key;
        Field field;
        float change;  // after one second
    } rows[] = {
        {'s', kScale, 5.0f},   {'a', kScale, -5.0f},  {'i', kRotX, 90.0f},   {'u', kRotX, -90.0f},
        {'p', kRotY, 90.0f},   {'o', kRotY, -90.0f},  {'y', kRotZ, 90.0f},   {'t', kRotZ, -90.0f},
        {'x', kPosX, 250.0f},  {'z', kPosX, -250.0f}, {'v', kPosY, 250.0f},  {'c', kPosY, -250.0f},
        {'n', kPosZ, 250.0f},  {'b', kPosZ, -250.0f},
    };
    // Placed high so that the downward row is not stopped by the sky floor.
    CModelReference* model = Background(4, 10.0f, 1000.0f, 20.0f);
    Press('m');  // the only one
    ASSERT_EQ(Selected(), 4);
    // Reads the one quantity a row changes; scale is read on x and is checked on y and z below.
    auto value = [model](Field field) {
        switch (field) {
        case kScale: return model->GetScale()->x;
        case kRotX: return model->GetRotationX();
        case kRotY: return model->GetRotationY();
        case kRotZ: return model->GetRotationZ();
        case kPosX: return model->GetPosition()->x;
        case kPosY: return model->GetPosition()->y;
        case kPosZ: return model->GetPosition()->z;
        }
        return 0.0f;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(1, row.key));
        // Scale and turns go back to 10 and 180 for every row, so ±90 stays within one turn and no
        // wrap alters the sum; positions are not reset, so each row compares against its own
        // before value.
        model->SetScale(10.0f, 10.0f, 10.0f);
        model->SetRotationX(180.0f);
        model->SetRotationY(180.0f);
        model->SetRotationZ(180.0f);
        const float before = value(row.field);
        Hold(row.key, 1.0f);
        // For example, 'x' moves 250 a second: 64 frames of 1/64 second each add 250 to x in
        // total.
        EXPECT_FLOAT_EQ(value(row.field), before + row.change);
        if (row.field == kScale) {
            EXPECT_EQ(model->GetScale()->y, model->GetScale()->x);  // all three at once
            EXPECT_EQ(model->GetScale()->z, model->GetScale()->x);
        }
        Level()->Update(kFrame);  // released: nothing more
        EXPECT_FLOAT_EQ(value(row.field), before + row.change);
    }
    // Nothing selected: a held key changes nothing.
    Level()->Release();
    // The reload gives a new level and a new editor, which has selected nothing.
    ASSERT_TRUE(LoadText("field.wnl", kField));
    Level()->SetPaused(true);
    Level()->SetTimeScale(kFrame);
    CModelReference* other = Background(5, 0.0f, 0.0f, 0.0f);
    Hold('x', 1.0f);
    EXPECT_EQ(other->GetPosition()->x, 0.0f);
}

TEST_F(Editor, TurnsWrapAndTheSkyFloorStopsVerticalMoves) {
    CModelReference* model = Background(4, 0.0f, 0.0f, 0.0f);
    Press('m');
    // The sky box gives the lowest height a vertical move may reach.
    const float floor = Level()->GetSkyBox()->GetFloorHeight();
    const struct {
        char key;
        float from;
        float seconds;
        float to;
    } rows[] = {
        {'p', 300.0f, 1.0f, 30.0f},   // 390 wraps
        {'t', 0.0f, 1.0f, 270.0f},    // -90 wraps
        {'c', 0.0f, 20.0f, floor},    // never below the floor
        {'v', floor - 100.0f, kFrame, floor},  // below it already: one step takes it up to it
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(1, row.key));
        // Every row sets both turns and the height to its from value; only the one its key changes
        // is read back.
        model->SetRotationY(row.from);
        model->SetRotationZ(row.from);
        const RwV3d start = {0.0f, row.from, 0.0f};
        model->SetPosition(&start);
        Hold(row.key, row.seconds);
        const float result = row.key == 'p' ? model->GetRotationY()
                             : row.key == 't' ? model->GetRotationZ()
                                              : model->GetPosition()->y;
        // 'p' gives 300 + 90 = 390, kept as 30, and 't' gives 0 - 90, kept as 270. 'c' held for 20
        // seconds would go 5000 down but stops at the floor, and 'v' for one frame would add about
        // 3.9 but lands on the floor itself.
        EXPECT_NEAR(result, row.to, 1e-3f);
    }
}

TEST_F(Editor, ALevelWithoutASkyBoxMovesWithoutAFloor) {
    // Without the sky model file, the loaded level has no sky box.
    testsupport::RemoveThemedModelFile(m_directory / "data", "sky");
    ASSERT_TRUE(LoadText("field.wnl", kField));
    ASSERT_EQ(Level()->GetSkyBox(), nullptr);
    Level()->SetPaused(true);
    Level()->SetTimeScale(kFrame);
    CModelReference* model = Background(4, 0.0f, 0.0f, 0.0f);
    Press('m');
    Hold('c', 4.0f);
    // 4 seconds at 250 a second, down from 0, gives -1000, with no floor to stop it.
    EXPECT_FLOAT_EQ(model->GetPosition()->y, -1000.0f);
}

TEST_F(Editor, MCyclesThroughTheBackgroundDecorations) {
    Press('m');
    EXPECT_EQ(Doz2()->GetSelected(), nullptr) << "none to select";
    Background(1, 0.0f, 0.0f, 0.0f);
    Background(2, 0.0f, 0.0f, 0.0f);
    Background(3, 0.0f, 0.0f, 0.0f);
    // The first press after the three are added gives model 2, not 1; after the last, 3, the cycle
    // wraps to 1.
    const uint8_t expected[] = {2, 3, 1, 2};
    for (uint8_t model : expected) {
        Press('m');
        EXPECT_EQ(Selected(), model);
    }
}

TEST_F(Editor, TheSelectionShowsItsDebugLines) {
    CModelReference* model = Background(12, 250.0f, -360.0f, -950.0f);
    model->SetRotationY(90.0f);
    Press('m');
    // One frame lets the editor write its debug lines for the selection.
    Level()->Update(kFrame);
    CGUIManager* gui = m_pApplication->GetGUIManager();
    // The selection fills debug slots 4 to 8, and its values show as whole numbers.
    EXPECT_EQ(gui->GetDebugText(4), "Decoration Selected: 12");
    EXPECT_EQ(gui->GetDebugText(5), "pX: 250");
    EXPECT_EQ(gui->GetDebugText(6), "pY: -360");
    EXPECT_EQ(gui->GetDebugText(7), "pZ: -950");
    EXPECT_EQ(gui->GetDebugText(8), "rY: 90");
}

TEST_F(Editor, DTogglesTheFreeCameraAndLSaves) {
    Press('d');
    EXPECT_TRUE(m_pApplication->GetLevelCamera()->IsFreeCamera());
    Press('d');
    EXPECT_FALSE(m_pApplication->GetLevelCamera()->IsFreeCamera());
    Background(9, 1.0f, 2.0f, 3.0f);
    Press('l');
    // 'l' writes data/levels/field.wnb, named after the loaded field.wnl; with one background
    // decoration the file holds 24 + 4 + 37 bytes.
    EXPECT_EQ(ReadFile("data/levels/field.wnb").size(), 24u + 4u + 37u);
    EXPECT_EQ(Level()->GetEditor(), Doz2()) << "the editor stays";
}

// Every press picks anew from the mouse position; a miss deselects, a release keeps the selection.
TEST_F(Editor, PickingTakesTheNearestBackgroundDecorationUnderTheMouse) {
    struct Place {
        uint8_t model;
        float x, z;
        float scale;
        float turn;
    };
    const struct {
        const char* why;
        std::vector<Place> places;
        bool placeableInFront;
        uint8_t selected;  // 0: none
    } rows[] = {
        {"a hit", {{7, 0.0f, -950.0f, 1.0f, 0.0f}}, false, 7},
        {"the nearer of two", {{5, 0.0f, -900.0f, 1.0f, 0.0f}, {7, 0.0f, -950.0f, 1.0f, 0.0f}}, false, 7},
        {"beside the ray", {{7, 40.0f, -950.0f, 1.0f, 0.0f}}, false, 0},
        {"behind the camera", {{7, 0.0f, -1100.0f, 1.0f, 0.0f}}, false, 0},
        {"beside it but scaled and turned onto it", {{7, 40.0f, -950.0f, 4.0f, 45.0f}}, false, 7},
        {"another clump in front", {{7, 0.0f, -950.0f, 1.0f, 0.0f}}, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // Each row loads the level afresh, so decorations from earlier rows play no part.
        ASSERT_TRUE(LoadText("field.wnl", kField));
        // From here, the click at (512, 384) picks what lies on x = 0 in front of the camera; a
        // row at x = 40 misses unless scale and turn reach across.
        m_pApplication->GetLevelCamera()->SetPosition(0.0f, 0.0f, -1000.0f);
        Background(99, 500.0f, 0.0f, 0.0f);  // selected first, so that a miss shows as a deselection
        Press('m');
        for (const Place& place : row.places) {
            CModelReference* model = Background(place.model, place.x, 0.0f, place.z);
            model->SetScale(place.scale, place.scale, place.scale);
            model->SetRotationY(place.turn);
        }
        if (row.placeableInFront) {
            // The placeable at z = -980 stands between the camera at -1000 and the decoration at
            // -950, so it takes the hit and the press deselects.
            Level()->CreatePlaceableObject(1);
            CModelReference* sign = Level()->GetPlaceableObject(0)->GetModel();
            sign->SetScale(1.0f, 1.0f, 1.0f);
            const RwV3d position = {0.0f, 0.0f, -980.0f};
            sign->SetPosition(&position);
        }
        // In the two-object row, model 7 at -950 is 50 from the camera and model 5 at -900 is 100
        // away, so 7 is the nearer.
        Click(512.0f, 384.0f);
        EXPECT_EQ(Selected(), row.selected);
        Send(CMouseButtonUpEvent(kMouseButtonLeft));
        EXPECT_EQ(Selected(), row.selected) << "a release keeps it";
    }
}

TEST_F(Editor, ItStopsListeningWithItsLevel) {
    CEventManager* events = m_pApplication->GetEventManager();
    Background(4, 0.0f, 0.0f, 0.0f);
    // Releasing the level deletes its editor, and the editor must also stop listening to the event
    // manager.
    Level()->Release();
    EXPECT_EQ(Level()->GetEditor(), nullptr);
    events->DispatchEvent(CKeyDownEvent('m'));  // would reach a deleted editor
    events->DispatchEvent(CKeyDownEvent('l'));
    // The test passes by reaching this point without touching the deleted editor.
    SUCCEED();
}

// Started with "--Mtb0" alone: the level chosen later loads through the loading screen, which
// releases the old level (and its editor) first; the new level has an editor of its own.
TEST_F(Editor, ALevelChosenThroughTheMenusHasItsEditor) {
    // Writes meadow.wnl from the same level text, so the loading state has a file to read.
    SaveLevel("meadow.wnl", levelwriter::BuildLevelFile(testsupport::ParseText(kField).level));
    m_pApplication->SetLevelFileName("meadow.wnl");
    Level()->Release();  // what the loading screen does behind its curtain
    ASSERT_EQ(Doz2(), nullptr);
    m_pApplication->GetStateMachine()->ChangeState(CStateWoolrunLevelLoading::GetInstance());
    // The game clock stands still here, so the curtain is moved by the frame step itself.
    for (int frame = 0; frame < 600 && !CGUILevelLoading::GetInstance()->GetLoadResult(); ++frame) {
        // Each GUI update moves the curtain by one frame step; the loop stops at the first
        // successful load or after 600 frames.
        m_pApplication->GetGUIManager()->Update(kFrame);
        m_pApplication->Update();
    }
    ASSERT_TRUE(CGUILevelLoading::GetInstance()->GetLoadResult());
    ASSERT_NE(Doz2(), nullptr);
    // The new editor takes the chosen level's file name, so 'l' below saves meadow.wnb.
    EXPECT_EQ(Doz2()->GetLevelFileName(), "meadow.wnl");
    Background(9, 1.0f, 2.0f, 3.0f);
    Press('l');
    EXPECT_EQ(ReadFile("data/levels/meadow.wnb").size(), 24u + 4u + 37u);
}

// Run under the leak checker too: every cycle gives back all it took, in the game and the engine.
TEST_F(Editor, LoadDropEditSaveAndReleaseCyclesLeaveNothingBehind) {
    // Writable buffers for the dropped paths; every pass hands the same buffers to
    // AppHandleFileLoad.
    char hill[] = "C:\\d\\background_decoration_objects\\012_hill.rws";
    char barn[] = "C:\\d\\background_decoration_objects\\007_barn.rws";
    char sign[] = "C:\\d\\placeable_decoration_objects\\003_sign.rws";
    // Counts taken after passes 1 and 2; equal pairs show that a whole cycle took nothing it did
    // not give back.
    long live[2] = {0, 0};
    RwInt32 atomics[2] = {0, 0};
    for (int pass = 0; pass < 3; ++pass) {  // the first pass makes what lives on
        ASSERT_TRUE(LoadText("field.wnl", kField));
        Level()->SetPaused(true);
        Level()->SetTimeScale(kFrame);
        AppHandleFileLoad(hill);
        AppHandleFileLoad(barn);
        AppHandleFileLoad(sign);
        // The sign goes to the placeable objects, so only the hill and the barn count here.
        ASSERT_EQ(Level()->GetNumBackgroundObjects(), 2u);
        Press('m');
        // Each pass also selects, moves, picks and saves, so those paths must give back what they
        // allocate too.
        Hold('x', 0.5f);
        Click(512.0f, 384.0f);
        Send(CMouseButtonUpEvent(kMouseButtonLeft));
        Press('l');
        Level()->Release();
        testsupport::ResetEventRecord();
        if (pass != 0) {
            plat::D3d9ClearCalls();  // the recording device's trace grows with every call
            // Pass 1 fills slot 0 and pass 2 fills slot 1.
            live[pass - 1] = testsupport::LiveAllocations();
            atomics[pass - 1] = clumpwriter::CountUsedAtomics();
        }
        // The removal also shows that 'l' wrote the file, and the next pass saves into a place
        // where nothing is left.
        ASSERT_TRUE(std::filesystem::remove(m_directory / "data/levels/field.wnb"));
    }
    EXPECT_GT(live[0], 0) << "counted";
    EXPECT_EQ(live[1], live[0]);
    EXPECT_EQ(atomics[1], atomics[0]);
}

}  // namespace
