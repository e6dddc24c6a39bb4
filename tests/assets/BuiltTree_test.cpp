// The data tree the build writes (<build>/data/, the target woolrun_data): the default profile
// reads back through the game's own reader over the pack's level count, and a first start from
// the tree leaves the intro for the main menu and finds that profile.
#include "app/CWoolrun.h"
#include "app/Framework.h"
#include "app/KeyboardMouseInput.h"
#include "app/states/CStateWoolrunLevelSelection.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "app/states/CStateWoolrunProfile.h"
#include "game/common/CClock.h"
#include "game/common/CTimer.h"
#include "game/input/CPlayerInput.h"
#include "game/input/CWNProfile.h"
#include "game/grid/CGridArea.h"
#include "game/tiles/CTerrain.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInfo.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIManager.h"
#include "gui/CGUISprite.h"
#include "gui/CGUIStatIcon.h"
#include "gui/CHUD.h"
#include "gui/screens/CGUICredits.h"
#include "gui/screens/CGUILevelLoading.h"
#include "gui/screens/CGUILevelSelection.h"
#include "engine/world/RpGeometry.h"
#include "engine/core/RwTexture.h"
#include "present/CModelManager.h"
#include "tests/support/AnimationFixture.h"
#include "tests/support/LevelFixture.h"
#include "tests/gui/GuiDrawn.h"
#include "tests/support/MenuScreenFixture.h"

#include <gtest/gtest.h>
#include <plat/Test.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace {

const std::filesystem::path kBuiltData = std::filesystem::path(WOOLRUN_BUILD_DIR) / "data";
const float kFrame = 1.0f / 64.0f;

// The pack's level count: its level texts.
uint32_t PackLevelCount() {
    uint32_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(WOOLRUN_SOURCE_DIR) / "assets/levels")) {
        count += entry.path().extension() == ".txt" ? 1 : 0;
    }
    return count;
}

// A fresh folder holding a copy of the built tree.
class BuiltTree : public testsupport::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        ASSERT_TRUE(std::filesystem::exists(kBuiltData / "profiles/P01.wnp")) << "build woolrun_data first";
        // The built tree alone: the fixture's links into the shared test model tree and GUI data go
        // first, or copying over them would write into that tree.
        for (const char* part : {"models", "texturedictionaries", "particleeffects", "gui", "textures"}) {
            std::filesystem::remove_all(m_directory / "data" / part);
        }
        std::filesystem::copy(kBuiltData, m_directory / "data", std::filesystem::copy_options::recursive |
                                                                     std::filesystem::copy_options::overwrite_existing);
        plat::UseVirtualClock(true);
    }
    void TearDown() override {
        CWoolrun::DestroyInstance();
        plat::UseVirtualClock(false);
        DataFolderTest::TearDown();
    }
    void Frame() {
        plat::AdvanceVirtualClock(static_cast<uint64_t>(kFrame * 1e9));
        m_app->GetClock()->Tick();
        m_app->Update();
    }
    // Frames until `done`, at most ten seconds; whether it came.
    bool Until(const std::function<bool()>& done) {
        for (int i = 0; i < 640 && !done(); ++i) {
            Frame();
        }
        return done();
    }
    bool Settled() const {
        const CGUIManager* gui = m_app->GetGUIManager();
        return !gui->IsCurtainHeld() && !gui->IsCurtainOpening() && !gui->IsCurtainClosing();
    }
    void Press(uint32_t code) {
        FrameworkKeyboardRecord record = {0, code};
        KeyboardEventHandler(kInputKeyDown, &record);
        KeyboardEventHandler(kInputKeyUp, &record);
    }
    template <class S>
    bool In() const { return m_app->GetStateMachine()->IsInState<S>(); }

    CWoolrun* m_app = nullptr;
};

TEST_F(BuiltTree, TheDefaultProfileIsNewOverThePacksLevels) {
    const uint32_t levels = PackLevelCount();
    ASSERT_GE(levels, 16u);
    CWNProfile profile;
    profile.Initialise(levels);
    ASSERT_TRUE(profile.Load("P01.wnp"));
    EXPECT_EQ(profile.GetName(), "P01");
    EXPECT_EQ(profile.GetNumLevelsUnlocked(), 5u);
    EXPECT_EQ(profile.GetNumLevelsBeaten(), 0u);
    for (uint32_t level = 0; level < levels; ++level) {
        EXPECT_EQ(profile.IsLevelUnlocked(level) != 0, level < 5) << level;
    }
    // The file holds exactly the pack's records: 15 bytes of header, 13 per level.
    EXPECT_EQ(std::filesystem::file_size(kBuiltData / "profiles/P01.wnp"), 15u + 13u * levels);
}

TEST_F(BuiltTree, AFirstStartLeavesTheIntroAndFindsTheDefaultProfile) {
    m_app = CWoolrun::GetInstance();
    ASSERT_TRUE(m_app->Initialise(nullptr, 1024, 768));
    EXPECT_EQ(m_app->GetNumLevels(), PackLevelCount());
    ASSERT_TRUE(Until([this] { return Settled(); }));
    Press(kKeyEnter);  // the intro's next
    ASSERT_TRUE(In<CStateWoolrunMainMenu>());
    ASSERT_TRUE(Until([this] { return Settled(); }));
    Press(kKeyEnter);  // play: the profile choice
    ASSERT_TRUE(In<CStateWoolrunProfile>());
    ASSERT_TRUE(Until([this] { return Settled(); }));
    Press(kKeyEnter);  // change: the list of profiles
    Press(kKeyEnter);  // the listed profile; the selection moves onto next
    ASSERT_NE(m_app->GetProfile(), nullptr);
    EXPECT_EQ(m_app->GetProfile()->GetName(), "P01");
    Press(kKeyEnter);  // next
    EXPECT_TRUE(In<CStateWoolrunLevelSelection>());
}

// Every texture the running screens and parts ask for (every screen, the level list through every
// level, the loading screen's hint icons, the GUI manager's own sprites, the HUD of a level that
// gives every ability) loads from the built GUI dictionary, and the dictionary holds nothing that
// none of them asks for. The manager chooses its shared background from the clock at start: the
// application starts again, a millisecond later each time, until each of its four has come.
TEST_F(BuiltTree, TheScreensFindEveryTextureTheyAsk) {
    m_app = CWoolrun::GetInstance();
    ASSERT_TRUE(m_app->Initialise(nullptr, 1024, 768));
    const CGUILevelSelection* levels = CGUILevelSelection::GetInstance();
    ASSERT_GT(levels->GetLevelCount(), 0u);
    m_app->SetLevelFileName(levels->GetLevelFileName(levels->GetLevelCount() - 1));  // the pack's last gives all nine
    ASSERT_TRUE(m_app->LoadLevel());
    ASSERT_NE(m_app->GetLevel()->GetHUD(), nullptr);
    for (uint32_t i = 0; i < CAbilityToolBelt::kNumAbilities; ++i) {
        ASSERT_GT(m_app->GetLevel()->GetHUD()->GetToolBelt()->GetAbilityCount(i), 0u) << "ability " << i;
    }
    std::set<std::string> missing;
    std::set<std::string> asked = testsupport::AskScreenTextures(&missing);
    EXPECT_EQ(asked.count("icon_padlock"), 1u) << "without a profile every level is locked";
    for (const char* theme : {"icon_farm", "icon_city", "icon_mountain", "icon_bush"}) {
        EXPECT_EQ(asked.count(theme), 1u) << theme;
    }
    std::set<std::string> backgrounds = {m_app->GetGUIManager()->GetSharedBackground()->GetTextureName()};
    for (int start = 0; start < 64 && backgrounds.size() < 4; ++start) {
        CWoolrun::DestroyInstance();
        plat::AdvanceVirtualClock(1000000);
        m_app = CWoolrun::GetInstance();
        ASSERT_TRUE(m_app->Initialise(nullptr, 1024, 768));
        const std::set<std::string> again = testsupport::AskScreenTextures(&missing);
        asked.insert(again.begin(), again.end());
        backgrounds.insert(m_app->GetGUIManager()->GetSharedBackground()->GetTextureName());
    }
    EXPECT_EQ(backgrounds.size(), 4u);
    for (const std::string& name : missing) ADD_FAILURE() << name << " is asked for but not in the dictionary";
    asked.erase("subtitle");  // a picture of its own, added to the dictionary at start
    std::set<std::string> held;
    RwTexDictionaryForAllTextures(m_app->GetModelManager()->GetGUITextureDictionary(), [](RwTexture* t, void* out) {
        static_cast<std::set<std::string>*>(out)->insert(RwTextureGetName(t));
        return t;
    }, &held);
    held.erase("subtitle");
    for (const std::string& name : asked) EXPECT_EQ(held.count(name), 1u) << name << " is asked for";
    for (const std::string& name : held) EXPECT_EQ(asked.count(name), 1u) << name << ": nothing asks for it";
}

// A line of the built font draws within its band, one line height from where it is put: a line
// set one height above the bottom edge (the title's lower notice, the tool belt's counts) keeps
// its descent on the screen, and one set at the top loses nothing above it.
TEST_F(BuiltTree, TheFontsLinesDrawWithinTheirBands) {
    m_app = CWoolrun::GetInstance();
    ASSERT_TRUE(m_app->Initialise(nullptr, 1024, 768));
    CGUIFont* line = CreateGUIFont(kGUIFontName, "Jumpy sheep, 0/4 (g)", 0.0f, 0.0f);
    const float height = line->GetHeight();
    ASSERT_GT(height, 10.0f) << "the font did not load";
    for (const float top : {0.0f, 300.0f, 768.0f - height}) {
        SCOPED_TRACE(top);
        line->SetPosition(100.0f, top);
        const std::vector<test::Im3DBatch> batches = guitest::Drawn([line] { line->Render(); });
        ASSERT_FALSE(batches.empty());
        for (const test::Im3DBatch& batch : batches) {
            const guitest::Rect drawn = guitest::DeviceBounds(batch);
            EXPECT_NEAR(drawn.top, 768.0f - top, 0.01f);
            EXPECT_NEAR(drawn.bottom, 768.0f - top - height, 0.01f);
        }
    }
    delete line;
}

// The loading screen centres a level's hint with its icon under the next button's row: every
// hint of the pack, measured in the built font, ends left of the button, its icon on the screen.
TEST_F(BuiltTree, EveryHintEndsLeftOfTheLoadingScreensNextButton) {
    m_app = CWoolrun::GetInstance();
    ASSERT_TRUE(m_app->Initialise(nullptr, 1024, 768));
    const CGUILevelSelection* levels = CGUILevelSelection::GetInstance();
    ASSERT_EQ(levels->GetLevelCount(), PackLevelCount());
    CGUILevelLoading* loading = CGUILevelLoading::GetInstance();
    loading->ShowNextButton();
    const CGUIButton* next = loading->GetNextButton();
    ASSERT_NE(next, nullptr);
    ASSERT_GT(next->GetWidth(), 0.0f) << "the button has no picture";
    for (uint32_t i = 0; i < levels->GetLevelCount(); ++i) {
        const CLevelInfo* level = levels->GetLevelRecord(i);
        ASSERT_NE(level, nullptr);
        SCOPED_TRACE(level->m_fileName + ": " + level->m_hint);
        m_app->SetLevelHint(level->m_hint);
        loading->SetHintText();
        const CGUIFont* hint = loading->GetHintLine();
        ASSERT_GT(hint->GetTextWidth(), 100.0f) << "no hint, or no font";
        EXPECT_LE(hint->GetX() + hint->GetTextWidth(), next->GetX());
        EXPECT_GE(loading->GetHintIcon()->GetCentreX() - loading->GetHintIcon()->GetScaledWidth() / 2.0f, 0.0f);
    }
    loading->OnHide();
}

// A stat icon is drawn at half size in a row 64 high (the HUD's timers one every 64 down from the
// top edge, the summary's and the profile's statistics), its number starting 64 to the right of
// the row's left edge. Every picture the icons show (the timers' table names them all, the hint
// icons too) must fill that row, the number standing right beside it and within the row; the level's
// time limit, first in the column, keeps its number on the screen. The belt swaps an icon's picture
// for its "empty-" one in place, so both are the same size.
TEST_F(BuiltTree, StatIconsFillTheirRowsWithTheirNumbersBeside) {
    m_app = CWoolrun::GetInstance();
    ASSERT_TRUE(m_app->Initialise(nullptr, 1024, 768));
    const float row = 64.0f;
    for (uint32_t i = 0; i < kTimerIconCount; ++i) {
        SCOPED_TRACE(CTimer::GetIconSpriteName(i));
        CGUIStatIcon icon;
        ASSERT_TRUE(icon.Initialise(CTimer::GetIconSpriteName(i), 0.0f, row, "0:59"));
        const CGUISprite* sprite = icon.GetIcon();
        EXPECT_EQ(sprite->GetScaledWidth(), row);
        EXPECT_EQ(sprite->GetScaledHeight(), row);
        EXPECT_EQ(sprite->GetCentreY() - sprite->GetScaledHeight() / 2.0f, row);
        const CGUIFont* number = icon.GetText();
        ASSERT_GT(number->GetHeight(), 10.0f) << "the font did not load";
        EXPECT_EQ(number->GetX(), sprite->GetCentreX() + sprite->GetScaledWidth() / 2.0f);
        EXPECT_GE(number->GetY(), row);
        EXPECT_LE(number->GetY() + number->GetHeight(), 2.0f * row);
    }
    for (uint32_t i = 0; i < CAbilityToolBelt::kNumAbilities; ++i) {
        const std::string name = CAbilityToolBelt::GetIconName(i);
        SCOPED_TRACE(name);
        CGUISprite full;
        CGUISprite empty;
        ASSERT_TRUE(full.Initialise(name.c_str()));
        ASSERT_TRUE(empty.Initialise(("empty-" + name).c_str()));
        EXPECT_EQ(empty.GetScaledWidth(), full.GetScaledWidth());
        EXPECT_EQ(empty.GetScaledHeight(), full.GetScaledHeight());
    }
    const CGUILevelSelection* levels = CGUILevelSelection::GetInstance();
    ASSERT_GT(levels->GetLevelCount(), 0u);
    m_app->SetLevelFileName(levels->GetLevelFileName(0));
    ASSERT_TRUE(m_app->LoadLevel());
    ASSERT_FALSE(m_app->GetLevel()->GetHUD()->GetTimerIcons().empty());
    const CGUIStatIcon* limit = m_app->GetLevel()->GetHUD()->GetTimerIcons().front();
    EXPECT_EQ(limit->GetIcon()->GetCentreY() - limit->GetIcon()->GetScaledHeight() / 2.0f, 0.0f);
    EXPECT_GE(limit->GetText()->GetY(), 0.0f) << "the time limit's number is cut at the top edge";
}

// The level list makes a row's icon centred on the row, then glides it by its corner, half of a
// 256 x 192 picture left of and above the row's centre; the padlock over it the same. The pictures
// the game ships are that size, so the selected row's icon and padlock stay where they were made,
// at full size, once the list has laid its rows out.
TEST_F(BuiltTree, TheLevelListsPicturesStayCentredOnTheirRows) {
    m_app = CWoolrun::GetInstance();
    ASSERT_TRUE(m_app->Initialise(nullptr, 1024, 768));
    for (const char* name : {"icon_farm", "icon_city", "icon_mountain", "icon_bush", "icon_padlock"}) {
        SCOPED_TRACE(name);
        CGUISprite picture;
        ASSERT_TRUE(picture.Initialise(name));
        EXPECT_EQ(picture.GetWidth(), CLSItem::kIconWidth);
        EXPECT_EQ(picture.GetHeight(), CLSItem::kIconHeight);
    }
    CGUILevelSelection* levels = CGUILevelSelection::GetInstance();
    ASSERT_GT(levels->GetLevelCount(), 0u);
    const CLSItem* selected = levels->GetRow(CGUILevelSelection::kSelectedRow);
    ASSERT_NE(selected, nullptr);
    ASSERT_NE(selected->GetPadlock(), nullptr) << "without a profile every level is locked";
    const float x = selected->GetX();
    const float y = CGUILevelSelection::RowY(CGUILevelSelection::kSelectedRow);
    for (const char* when : {"made", "laid out"}) {
        SCOPED_TRACE(when);
        for (const CGUISprite* picture : {selected->GetIcon(), selected->GetPadlock()}) {
            SCOPED_TRACE(picture->GetTextureName());
            EXPECT_EQ(picture->GetCentreX(), x);
            EXPECT_EQ(picture->GetCentreY(), y);
        }
        for (int frame = 0; frame < 32; ++frame) levels->Update(1.0f / 64.0f);
    }
    EXPECT_EQ(selected->GetIcon()->GetScaledWidth(), CLSItem::kIconWidth);
    EXPECT_FALSE(selected->IsAnimating());
}

// On the credits each portrait ends above the role text under it.
TEST_F(BuiltTree, TheCreditsPortraitsEndAboveTheirRoles) {
    m_app = CWoolrun::GetInstance();
    ASSERT_TRUE(m_app->Initialise(nullptr, 1024, 768));
    const std::vector<CGUIComponent*>& children = CGUICredits::GetInstance()->GetChildren();
    int portraits = 0;
    for (size_t i = 0; i + 1 < children.size(); ++i) {
        const auto* portrait = dynamic_cast<const CGUISprite*>(children[i]);
        const auto* role = dynamic_cast<const CGUIFont*>(children[i + 1]);
        if (portrait == nullptr || role == nullptr || portrait->GetTextureName().rfind("i_", 0) != 0) {
            continue;
        }
        ++portraits;
        SCOPED_TRACE(portrait->GetTextureName() + " over \"" + role->GetText() + "\"");
        ASSERT_GT(portrait->GetScaledHeight(), 0.0f) << "not in the dictionary";
        EXPECT_LE(portrait->GetCentreY() + portrait->GetScaledHeight() / 2.0f, role->GetY());
    }
    EXPECT_EQ(portraits, 4);
}

// The corner points (x, y from the cell's position) between the shape's walked surface and its
// underside.
std::set<std::pair<int, int>> PlayOutline(int32_t shape) {
    std::set<std::pair<int, int>> points;
    const RwV3d origin = {0.0f, 0.0f, 0.0f};
    for (const int32_t corner : {CTerrain::GetSurfaceCorner(shape, 1), CTerrain::GetSurfaceCorner(shape, 0),
                                 CTerrain::GetUndersideCorner(shape, 1), CTerrain::GetUndersideCorner(shape, 0)}) {
        const RwV3d p = CGridArea::GetCornerPosition(corner, &origin);
        points.insert({static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))});
    }
    return points;
}

// Every vertex of a built model, in its own space.
std::vector<RwV3d> ModelVertices(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<RwUInt8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    test::LoadedModel model = test::LoadModelFile(bytes);
    std::vector<RwV3d> vertices;
    EXPECT_TRUE(model.ok) << path;
    for (RpClump* clump : model.clumps) {
        RpClumpForAllAtomics(clump, [](RpAtomic* atomic, void* out) {
            const RpGeometry* g = atomic->geometry;
            auto* list = static_cast<std::vector<RwV3d>*>(out);
            list->insert(list->end(), g->morphTarget[0].verts, g->morphTarget[0].verts + g->numVertices);
            return atomic;
        }, &vertices);
    }
    model.Destroy();
    return vertices;
}

// Every theme's terrain tiles load as the game walks a model file: one clump with its bone
// hierarchy and one atomic, whose front face covers what the shape fills of its 40 x 40 cell.
class BuiltTiles : public test::AnimationFixture {};

TEST_F(BuiltTiles, EveryShapeOfEveryMaterialLoadsAndFillsWhatPlayFills) {
    for (const char* theme : {"farmtheme", "citytheme", "mountaintheme", "bushtheme", "demotheme"}) {
        for (int32_t code = 0; code < 224; ++code) {
            const int32_t shape = CTerrain::GetShapeFromCode(code);
            if (shape < 0) {
                continue;
            }
            char name[16];
            std::snprintf(name, sizeof(name), "%03d.rws", code);
            const std::filesystem::path path = kBuiltData / "models" / theme / "tiles" / name;
            SCOPED_TRACE(path.string());
            std::ifstream file(path, std::ios::binary);
            std::vector<RwUInt8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            test::LoadedModel model = test::LoadModelFile(bytes);
            ASSERT_TRUE(model.ok);
            ASSERT_EQ(model.clumps.size(), 1u);
            RpClump* clump = model.clumps[0];
            EXPECT_NE(RpHAnimFrameGetHierarchy(RpClumpGetFrame(clump)), nullptr);
            ASSERT_EQ(RpClumpGetNumAtomics(clump), 1);
            float front = 0.0f;
            RpClumpForAllAtomics(clump, [](RpAtomic* atomic, void* data) {
                const RpGeometry* g = atomic->geometry;
                const RwV3d* v = g->morphTarget[0].verts;
                for (RwInt32 t = 0; t < g->numTriangles; ++t) {
                    const RwUInt16* i = g->triangles[t].vertIndex;
                    const float cross = (v[i[1]].x - v[i[0]].x) * (v[i[2]].y - v[i[0]].y) -
                                        (v[i[1]].y - v[i[0]].y) * (v[i[2]].x - v[i[0]].x);
                    if (v[i[0]].z > 0 && v[i[1]].z > 0 && v[i[2]].z > 0) {
                        *static_cast<float*>(data) += cross / 2;
                    }
                }
                return atomic;
            }, &front);
            EXPECT_NEAR(front / 1600.0f, CTerrain::GetFillFraction(shape), 1e-4f);
            // Drawn where it is walked: inside the cell that hangs from its position (the middle of
            // its top edge), not half a cell above it.
            const RpGeometry* g = nullptr;
            RpClumpForAllAtomics(clump, [](RpAtomic* atomic, void* out) {
                *static_cast<const RpGeometry**>(out) = atomic->geometry;
                return atomic;
            }, &g);
            const RwV3d* v = g->morphTarget[0].verts;
            std::set<std::pair<int, int>> face;
            for (RwInt32 i = 0; i < g->numVertices; ++i) {
                ASSERT_TRUE(v[i].x >= -20 && v[i].x <= 20 && v[i].y >= -40 && v[i].y <= 0) << i;
                if (v[i].z > 0) face.insert({static_cast<int>(std::lround(v[i].x)), static_cast<int>(std::lround(v[i].y))});
            }
            // Its outline runs along the surface play walks and the underside play drops onto:
            // a ramp rises the way its walkers climb, not mirrored.
            EXPECT_EQ(face, PlayOutline(shape)) << "shape " << shape;
            model.Destroy();
        }
    }
}

// The water's front face (the body drawn over a pool's cell) is made in the first material of
// the water model's first atomic as the game walks it: that is the pool's water, not the foam on
// its surface, or every pond shows a white front.
TEST_F(BuiltTiles, TheWaterFrontTakesThePoolsColour) {
    for (const char* theme : {"farmtheme", "citytheme", "mountaintheme", "bushtheme", "demotheme"}) {
        const std::filesystem::path path = kBuiltData / "models" / theme / "special" / "242.rws";
        SCOPED_TRACE(path.string());
        std::ifstream file(path, std::ios::binary);
        std::vector<RwUInt8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        test::LoadedModel model = test::LoadModelFile(bytes);
        ASSERT_TRUE(model.ok);
        ASSERT_FALSE(model.clumps.empty());
        RpAtomic* first = nullptr;
        RpClumpForAllAtomics(model.clumps[0], [](RpAtomic* atomic, void* out) {
            RpAtomic*& found = *static_cast<RpAtomic**>(out);
            if (found == nullptr) found = atomic;
            return atomic;
        }, &first);
        ASSERT_NE(first, nullptr);
        const RpGeometry* g = first->geometry;
        ASSERT_GE(g->matList.numMaterials, 1);
        const RwRGBA colour = g->matList.materials[0]->color;
        EXPECT_EQ((std::vector<int>{colour.red, colour.green, colour.blue}), (std::vector<int>{64, 128, 200}));
        model.Destroy();
    }
}

// The steps are terrain too: each built piece stands in its cell (placed at its position, the
// middle of the top edge) with its highest tread at the high end of the surface its shape is
// walked on, and the steps being built, like their ghost, rise unturned to the farmer's left
// (+x) over the near and the far cell, up to the far cell's top.
TEST_F(BuiltTiles, TheStepsRiseTheWayTheirPiecesAreWalked) {
    const struct {
        int32_t shape;
        const char* model;
    } kBuilt[] = {{8, "002.rws"}, {9, "004.rws"}, {10, "003.rws"}, {11, "005.rws"}};
    const RwV3d origin = {0.0f, 0.0f, 0.0f};
    for (const char* theme : {"farmtheme", "citytheme", "mountaintheme", "bushtheme", "demotheme"}) {
        const std::filesystem::path folder = kBuiltData / "models" / theme / "abilities/steps";
        for (const auto& piece : kBuilt) {
            SCOPED_TRACE(std::string(theme) + " steps " + piece.model);
            const std::vector<RwV3d> vertices = ModelVertices(folder / piece.model);
            ASSERT_FALSE(vertices.empty());
            const RwV3d left = CGridArea::GetCornerPosition(CTerrain::GetSurfaceCorner(piece.shape, 1), &origin);
            const RwV3d right = CGridArea::GetCornerPosition(CTerrain::GetSurfaceCorner(piece.shape, 0), &origin);
            const RwV3d high = left.y > right.y ? left : right;
            float top = -1e9f;
            for (const RwV3d& v : vertices) {
                EXPECT_TRUE(v.x >= -20 && v.x <= 20 && v.y >= -40) << v.x << " " << v.y;
                top = std::max(top, v.y);
            }
            EXPECT_NEAR(top, high.y, 1.0f);
            for (const RwV3d& v : vertices) {
                if (v.y > top - 1.0f) {
                    EXPECT_GE(v.x * high.x, 0.0f) << "the top tread is at the high end";
                }
            }
        }
        for (const char* whole : {"001.rws", "006.rws"}) {
            SCOPED_TRACE(std::string(theme) + " steps " + whole);
            float top = -1e9f;
            float topX = 0.0f;
            for (const RwV3d& v : ModelVertices(folder / whole)) {
                if (v.y > top) {
                    top = v.y;
                    topX = v.x;
                }
            }
            EXPECT_NEAR(top, 0.0f, 1.0f);
            EXPECT_GT(topX, 20.0f) << "highest over the far cell, to the left";
        }
    }
}

}  // namespace
