#include "game/level/CLevel.h"

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunLevelSummary.h"
#include "game/characters/CBlackSheep.h"
#include "game/characters/CDazedeDez.h"
#include "game/characters/CEnemy.h"
#include "game/characters/CSheep.h"
#include "game/common/CTemplateEntityManager.h"
#include "game/common/CTimer.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/level/CBackgroundObject.h"
#include "game/level/CLevelInfo.h"
#include "game/level/CPlaceableObject.h"
#include "game/level/CSkyBox.h"
#include "game/tiles/CGoal.h"
#include "game/tiles/CLadder.h"
#include "game/tiles/CMovingPlatform.h"
#include "game/tiles/CPen.h"
#include "game/tiles/CTerrain.h"
#include "game/tiles/CWater.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CGUIStatIcon.h"
#include "gui/CHUD.h"
#include "present/CModelManager.h"
#include "present/CModelReference.h"
#include "present/CSoundManager.h"
#include "game/common/BinaryFile.h"
#include "tests/support/EventRecord.h"
#include "tests/support/ModelTree.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SoundFiles.h"
#include "tools/levelwriter/DecorationFileWriter.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <gtest/gtest.h>
#include <plat/Test.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace levelwriter;

namespace {

// Every kind of object a level file makes. Pens at (5, 1) and (6, 0) put their roofs into the
// empty cell (5, 0) and the top border; the goal's markers go to (1, 2), (3, 2) and (2, 1); the
// water at (1, 4) spreads into the ramp at (0, 4); code 173 (H) is rock with a ladder.
const char kPaddock[] =
    "name: Green Paddock\n"
    "text: Lead them home.\n"
    "description: Mind the water\n"
    "hint: Dig down\n"
    "theme: city\n"
    "time: 2:05\n"
    "percent: 80\n"
    "abilities: fence=3\n"
    "ambient: 10 20 30\n"
    "legend: # = 12\n"
    "legend: 7 = 7\n"
    "legend: H = 173\n"
    "legend: N = 140\n"
    "map:\n"
    "......P.\n"
    ".S...P..\n"
    "..G.....\n"
    "N####H.=\n"
    "7W######\n"
    "########\n"
    "\n"
    "pen: col=5 row=1 white=3 time=0:10 black=1 black_at=1 facing=1 interval=1.5\n"
    "pen: col=6 row=0 white=2\n"
    "platform: col=7 row=3 end_col=7 end_row=1\n"
    "enemy: col=4 row=1 kind=faller speed=1.5 lane=1 facing=0\n"
    "enemy: col=6 row=1 kind=rebounder speed=0.5 lane=0 facing=1\n";

class Levels : public testsupport::LevelTest {
protected:
    ChunkedFile Paddock(uint16_t version = 6) { return BuildLevelFile(testsupport::ParseText(kPaddock).level, version); }

    CGridArea* Cell(int32_t x, int32_t y) const { return Level()->GetGrid()->GetGridArea(x, y); }
    const CTerrain* TerrainAt(int32_t x, int32_t y) const {
        return dynamic_cast<const CTerrain*>(Cell(x, y)->GetTileObject());
    }
    // What a failed or released load must leave: nothing.
    void ExpectEmpty() const {
        CLevel* level = Level();
        EXPECT_TRUE(level->IsReleased());
        EXPECT_EQ(level->GetGrid(), nullptr);
        EXPECT_EQ(level->GetHUD(), nullptr);
        EXPECT_EQ(level->GetDazedeDez(), nullptr);
        EXPECT_EQ(level->GetCursor(), nullptr);
        EXPECT_EQ(level->GetNumPens(), 0u);
        EXPECT_EQ(level->GetNumEnemies(), 0u);
        EXPECT_EQ(level->GetNumWhiteSheep(), 0u);
        EXPECT_EQ(level->GetNumBackgroundObjects(), 0u);
        EXPECT_EQ(level->GetWaterManager(), nullptr);
        EXPECT_EQ(level->GetTheme(), 0u);
    }
};

TEST_F(Levels, AVersion6LevelBuildsEveryObject) {
    SaveLevel("paddock.wnl", Paddock());
    ASSERT_TRUE(Load("paddock.wnl"));
    CLevel* level = Level();
    EXPECT_FALSE(level->IsReleased());
    EXPECT_EQ(level->GetVersion(), 6);
    EXPECT_EQ(level->GetTheme(), 2u);
    EXPECT_STREQ(level->GetThemeName(), "citytheme");
    EXPECT_EQ(level->GetName(), "Green Paddock");
    EXPECT_EQ(level->GetText(), "Lead them home.");
    EXPECT_EQ(level->GetDescription(), "Mind the water");
    EXPECT_EQ(level->GetHint(), "Dig down");
    EXPECT_EQ(level->GetRequiredPercent(), 80);
    EXPECT_NE(level->GetMusic(), nullptr);  // not a demo level

    // The grid: per cell the terrain's shape, fill and diggable flag.
    const CGridManager* grid = level->GetGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetWidth(), 8);
    EXPECT_EQ(grid->GetHeight(), 6);
    EXPECT_EQ(level->GetGridWidth(), 8u);
    struct Terrain {
        int32_t x, y, shape;
        float fill;
        bool diggable;
    };
    const Terrain terrain[] = {
        {1, 3, 12, 1.0f, true}, {0, 3, 12, 1.0f, false},  // 140: rock
        {0, 4, 7, 0.5f, true},  {5, 3, 13, 1.0f, false},  // 173: rock with a ladder
        {7, 5, 12, 1.0f, true},
    };
    for (const Terrain& t : terrain) {
        SCOPED_TRACE(std::to_string(t.x) + "," + std::to_string(t.y));
        const CTerrain* tile = TerrainAt(t.x, t.y);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->GetShape(), t.shape);
        EXPECT_EQ(tile->GetFill(), t.fill);
        EXPECT_EQ(tile->IsDiggable(), t.diggable);
    }
    EXPECT_EQ(Cell(0, 0)->GetTileObject(), nullptr);
    ASSERT_NE(Cell(5, 3)->GetLadder(), nullptr);
    EXPECT_EQ(Cell(4, 3)->GetLadder(), nullptr);

    // Water, and the water it spreads into the ramp beside it (the ramp's complement, shape 0).
    ASSERT_NE(Cell(1, 4)->GetWater(), nullptr);
    const CWater* spread = Cell(0, 4)->GetWater();
    ASSERT_NE(spread, nullptr);
    CModelManager* models = m_pApplication->GetModelManager();
    EXPECT_EQ(spread->GetFillModel()->GetGeometry(), models->GetWaterFrontGeometry(0));
    EXPECT_EQ(Cell(2, 4)->GetWater(), nullptr);
    EXPECT_GE(level->GetWaterManager()->GetNumEntries(), 2u);

    // The goal, its markers and its private pieces.
    CGoal* goal = level->GetGoal();
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(Cell(2, 2)->GetObject(), goal);
    EXPECT_EQ(Cell(1, 2)->GetObject()->GetModelId(), 251);
    EXPECT_EQ(Cell(3, 2)->GetObject()->GetModelId(), 252);
    EXPECT_EQ(Cell(2, 1)->GetObject()->GetModelId(), 250);
    ASSERT_NE(goal->GetLeftPiece(), nullptr);
    EXPECT_EQ(goal->GetLeftPiece()->GetShape(), 6);
    EXPECT_EQ(goal->GetRightPiece()->GetShape(), 7);
    EXPECT_EQ(goal->GetMiddlePiece()->GetShape(), 12);
    EXPECT_EQ(Cell(1, 2)->GetTileObject(2), goal->GetLeftPiece());

    // Redovu Rev made at the floor of the start cell (1, 1): with nothing there for him (the goal's
    // ramp is the sheep's) he stands on the ground below, and the HUD.
    ASSERT_NE(level->GetDazedeDez(), nullptr);
    const RwV3d floor = grid->GetAreaPosition(1, 3);
    EXPECT_EQ(level->GetDazedeDez()->GetPosition()->x, floor.x);
    EXPECT_EQ(level->GetDazedeDez()->GetPosition()->y, floor.y);
    EXPECT_EQ(level->GetDazedeDez()->GetGridArea(), Cell(1, 3));
    ASSERT_NE(level->GetHUD(), nullptr);
    EXPECT_EQ(level->GetHUD()->GetToolBelt()->GetAbilityCount(0), 3);

    // Pens with their hidden sheep, and their roofs.
    ASSERT_EQ(level->GetNumPens(), 2u);
    CPen* pen = level->GetPen(0);
    EXPECT_EQ(Cell(5, 1)->GetObject(), pen);
    EXPECT_EQ(pen->GetNumWhiteSheep(), 3);
    EXPECT_TRUE(pen->HasBlackSheep());
    EXPECT_EQ(pen->GetBlackReleaseIndex(), 1);
    EXPECT_TRUE(pen->IsFacingTurned());
    EXPECT_EQ(pen->GetCountdown(), 10.0f);
    EXPECT_EQ(pen->GetReleaseInterval(), 1.5f);
    ASSERT_NE(pen->GetWhiteSheep(2), nullptr);
    ASSERT_NE(pen->GetWhiteSheep(2)->GetCurrentModel(), nullptr);
    EXPECT_FALSE(pen->GetWhiteSheep(2)->GetCurrentModel()->IsInWorld());
    EXPECT_TRUE(pen->GetWhiteSheep(2)->IsFacingLeft());
    EXPECT_EQ(pen->GetWhiteSheep(2)->GetPosition()->z, -60.0f);  // a pen facing left: the back lane
    // Made on the floor of the pen's cell; with nothing there the sheep stands on the ground below.
    EXPECT_EQ(pen->GetWhiteSheep(2)->GetPosition()->x, grid->GetAreaPosition(5, 2).x);
    EXPECT_EQ(pen->GetWhiteSheep(2)->GetPosition()->y, grid->GetAreaPosition(5, 3).y);
    ASSERT_NE(pen->GetBlackSheep(), nullptr);
    EXPECT_EQ(TerrainAt(5, 0)->GetModelId(), 135);  // the turned pen's roof
    EXPECT_EQ(TerrainAt(6, -1)->GetModelId(), 134);
    EXPECT_FALSE(level->GetPen(1)->HasBlackSheep());
    EXPECT_EQ(level->GetPen(1)->GetBlackSheep(), nullptr);
    EXPECT_EQ(level->GetNumWhiteSheep(), 5u);
    EXPECT_EQ(level->GetNumBlackSheep(), 1u);
    EXPECT_EQ(level->GetNumActiveWhiteSheep(), 0u);
    EXPECT_EQ(level->GetNumSheepRequired(), 4u);  // 6 x 0.8

    // The moving platform, the tile object of its start cell.
    const CMovingPlatform* platform = dynamic_cast<const CMovingPlatform*>(Cell(7, 3)->GetTileObject());
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->GetShape(), 12);
    EXPECT_FALSE(platform->IsDiggable());
    EXPECT_EQ(platform->GetStartColumn(), 7u);
    EXPECT_EQ(platform->GetEndRow(), 1u);

    // Enemies: kind, speed, depth lane and facing.
    ASSERT_EQ(level->GetNumEnemies(), 2u);
    EXPECT_EQ(level->GetEnemy(0)->GetKind(), 4);
    EXPECT_EQ(level->GetEnemy(0)->GetSpeed(), 1.5f);
    EXPECT_EQ(level->GetEnemy(0)->GetPosition()->z, -60.0f);
    EXPECT_TRUE(level->GetEnemy(0)->IsFacingRight());
    EXPECT_EQ(level->GetEnemy(1)->GetKind(), 5);
    EXPECT_EQ(level->GetEnemy(1)->GetPosition()->z, 60.0f);
    EXPECT_TRUE(level->GetEnemy(1)->IsFacingLeft());

    // The ambient light, and the time limit as minutes and seconds on the HUD.
    EXPECT_EQ(m_pApplication->GetAmbientColour().red, 10);
    EXPECT_EQ(m_pApplication->GetAmbientColour().blue, 30);
    EXPECT_EQ(level->GetMinutes(), 2);
    EXPECT_EQ(level->GetSeconds(), 5);
    ASSERT_NE(level->GetTimer(), nullptr);
    EXPECT_EQ(level->GetTimer()->GetTimeRemaining(), 125.0f);
    EXPECT_EQ(level->GetTimer()->GetDisplay()->GetValueText(), " 2:05");
    EXPECT_EQ(level->GetTimer()->GetDisplay()->GetSpriteName(), "icon_time");
    EXPECT_EQ(level->GetHUD()->GetTimerIcons().front(), level->GetTimer()->GetDisplay());
    EXPECT_EQ(level->GetTimer()->GetDisplay()->GetY(), 0.0f) << "the first row of the HUD's column";
    ASSERT_NE(level->GetSkyBox(), nullptr);
}

TEST_F(Levels, AVersion5LevelHasNoPercentOrReleaseInterval) {
    SaveLevel("old.wnl", Paddock(5));
    ASSERT_TRUE(Load("old.wnl"));
    EXPECT_EQ(Level()->GetVersion(), 5);
    EXPECT_EQ(Level()->GetRequiredPercent(), 0);
    EXPECT_EQ(Level()->GetNumSheepRequired(), 0u);
    ASSERT_EQ(Level()->GetNumPens(), 2u);
    EXPECT_EQ(Level()->GetPen(0)->GetReleaseInterval(), 0.0f);
    EXPECT_EQ(Level()->GetPen(0)->GetNumWhiteSheep(), 3);
    EXPECT_EQ(Level()->GetNumEnemies(), 2u);
}

// The level list's record keeps the file's first text as the hint the loading screen shows,
// apart from the description, which the briefing shows.
TEST_F(Levels, TheListRecordKeepsTheFirstTextAsItsHint) {
    SaveLevel("paddock.wnl", Paddock());
    std::unique_ptr<CLevelInfo> record(CLevel::ParseLevelNameFromFile("paddock.wnl"));
    EXPECT_EQ(record->m_levelName, "Green Paddock");
    EXPECT_EQ(record->m_hint, "Lead them home.");
    EXPECT_EQ(record->m_description, "Mind the water");
}

TEST_F(Levels, TheAbilityBytesFollowTheToolBeltTable) {
    ChunkedFile file = Paddock();
    file.Find(kChunkAbilities)->body = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    SaveLevel("belt.wnl", file);
    ASSERT_TRUE(Load("belt.wnl"));
    const CAbilityToolBelt* belt = Level()->GetHUD()->GetToolBelt();
    const uint32_t beltIndexOfByte[] = {5, 3, 4, 6, 0, 8, 1, 2, 7};
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(belt->GetAbilityCount(beltIndexOfByte[i]), 10 + i) << "file byte " << i;
    }
}

// The trace of the chunk readers: the description (its set-up reads the texture dictionaries),
// the tile layout (tile models), the abilities (the HUD's first sound), pens, platforms and enemies (their
// "enemy.ini").
std::vector<std::string> ChunkTrace() {
    // An event in the test's record, a file opened through the engine ("file: <path>") or the sound
    // layer's event of opening a sound: the mark is the call itself, a part of the path or the
    // sound's file stem.
    const std::vector<std::pair<std::string, std::string>> marks = {
        {"texturedictionaries/", "1"}, {"/tiles/", "3"},
        {" sound_hud_minimap", "2"}, {" sound_pen_open", "4"},
        {" sound_movingplatform_moving", "5"}, {"/enemy.ini", "11"},
    };
    std::vector<std::string> trace;
    for (const std::string& call : testsupport::RecordedEvents()) {
        for (const auto& mark : marks) {
            const bool opened = call.rfind("sound: createSound ", 0) == 0 && call.size() > mark.first.size() &&
                                call.compare(call.size() - mark.first.size(), mark.first.size(), mark.first) == 0;
            const bool read = call.rfind("file: ", 0) == 0 && call.find(mark.first) != std::string::npos;
            if ((call == mark.first || opened || read) && (trace.empty() || trace.back() != mark.second)) {
                trace.push_back(mark.second);
            }
        }
    }
    return trace;
}

TEST_F(Levels, ChunksAreReadInTheirOwnOrderWhateverTheFileOrder) {
    const std::vector<std::string> order = {"1", "3", "2", "4", "5", "11"};
    ChunkedFile file = Paddock();
    SaveLevel("forward.wnl", file);
    std::reverse(file.chunks.begin(), file.chunks.end());
    SaveLevel("reversed.wnl", file);
    testsupport::CopySoundEventsToRecord();
    RecordFileOpens();
    for (const char* name : {"forward.wnl", "reversed.wnl"}) {
        SCOPED_TRACE(name);
        m_pApplication->GetSoundManager()->ReleaseSfx(0, 100);  // each load opens its sounds again
        testsupport::ResetEventRecord();
        ASSERT_TRUE(Load(name));
        std::vector<std::string> trace = ChunkTrace();
        trace.erase(std::unique(trace.begin(), trace.end()), trace.end());
        // Tile models are loaded again by the pens and the platform: keep the first sighting.
        std::vector<std::string> firsts;
        for (const std::string& id : trace) {
            if (std::find(firsts.begin(), firsts.end(), id) == firsts.end()) {
                firsts.push_back(id);
            }
        }
        EXPECT_EQ(firsts, order);
        EXPECT_EQ(m_pApplication->GetAmbientColour().green, 20);
    }
    plat::ResetSoundLayer();

    // Without chunk 11 the walk ends after 6; with only 1, 2, 3 and 11 it still reaches 11.
    ChunkedFile noEnemies = Paddock();
    noEnemies.Remove(kChunkEnemies);
    SaveLevel("noenemies.wnl", noEnemies);
    ASSERT_TRUE(Load("noenemies.wnl"));
    EXPECT_EQ(Level()->GetNumEnemies(), 0u);
    ChunkedFile sparse = Paddock();
    for (uint32_t id : {4u, 5u, 6u}) {
        sparse.Remove(id);
    }
    SaveLevel("sparse.wnl", sparse);
    ASSERT_TRUE(Load("sparse.wnl"));
    EXPECT_EQ(Level()->GetNumEnemies(), 2u);
    EXPECT_EQ(Level()->GetNumPens(), 0u);
}

struct Malformed {
    const char* why;
    std::function<void(ChunkedFile&, LevelDescription&)> edit;
    bool loads;
    std::function<void(CLevel*)> check;
};

// A level's description rebuilt after an edit.
std::function<void(ChunkedFile&, LevelDescription&)> Rebuild(std::function<void(LevelDescription&)> edit) {
    return [edit](ChunkedFile& file, LevelDescription& level) {
        edit(level);
        file = BuildLevelFile(level);
    };
}

TEST_F(Levels, MalformedFilesFailAndLeaveNothing) {
    using File = ChunkedFile;
    using Text = LevelDescription;
    const Malformed rows[] = {
        {"wrong magic", [](File& f, Text&) { f.magic = 0x6943; }, false, nullptr},
        {"header only", [](File& f, Text&) { f.chunks.clear(); f.endMarker = false; }, false, nullptr},
        {"end marker only", [](File& f, Text&) { f.chunks.clear(); }, false, nullptr},
        {"no end marker", [](File& f, Text&) { f.endMarker = false; }, false, nullptr},
        {"no description", [](File& f, Text&) { f.Remove(kChunkDescription); }, false, nullptr},
        {"no abilities", [](File& f, Text&) { f.Remove(kChunkAbilities); }, false, nullptr},
        {"no tile layout", [](File& f, Text&) { f.Remove(kChunkTileLayout); }, false, nullptr},
        {"the description as chunk 0", [](File& f, Text&) { f.ChangeId(kChunkDescription, 0); }, false, nullptr},
        {"an extra chunk 0 is skipped",
         [](File& f, Text&) { f.chunks.insert(f.chunks.begin(), Chunk{0, {1, 2, 3}, {}}); }, true, nullptr},
        {"an unknown chunk 12 is skipped", [](File& f, Text&) { f.chunks.push_back(Chunk{12, {9}, {}}); }, true,
         nullptr},
        {"of two enemy chunks the later counts",
         [](File& f, Text&) {
             f.Duplicate(kChunkEnemies);
             f.chunks.back().body = {0};
         },
         true, [](CLevel* level) { EXPECT_EQ(level->GetNumEnemies(), 0u); }},
        {"a size past the end of the file", [](File& f, Text&) { f.Find(kChunkEnemies)->size = 4000; }, false,
         nullptr},
        {"a size short of its chunk's records", [](File& f, Text&) { f.Find(kChunkPens)->size = 9; }, false, nullptr},
        {"a pen count past its chunk", [](File& f, Text&) { f.Find(kChunkPens)->body[0] = 3; }, false, nullptr},
        {"version-5 records under a version-6 header",
         [](File& f, Text& level) {
             f = BuildLevelFile(level, 5);
             f.version = 6;
         },
         false, nullptr},
        {"version-6 records under a version-5 header: the extra bytes are left unread",
         [](File& f, Text& level) {
             level.pens.clear();
             f = BuildLevelFile(level, 6);
             f.version = 5;
         },
         true, [](CLevel* level) { EXPECT_EQ(level->GetRequiredPercent(), 0); }},
        {"an unknown theme", [](File& f, Text&) { f.Find(kChunkDescription)->body[0] = 6; }, false, nullptr},
        {"no start cell", Rebuild([](Text& level) { level.Tile(1, 1) = kTileEmpty; }), false, nullptr},
        {"a goal in the first column", Rebuild([](Text& level) { level.Tile(0, 2) = kTileGoal; }), false, nullptr},
        {"a goal in the last column", Rebuild([](Text& level) { level.Tile(7, 2) = kTileGoal; }), false, nullptr},
        {"a pen right of the grid", Rebuild([](Text& level) { level.pens[1].column = 8; }), false, nullptr},
        {"a pen below the grid", Rebuild([](Text& level) { level.pens[0].row = 6; }), false, nullptr},
        {"two pens in one cell", Rebuild([](Text& level) {
             level.pens[1].column = level.pens[0].column;
             level.pens[1].row = level.pens[0].row;
         }),
         false, nullptr},
        {"a platform outside the grid", Rebuild([](Text& level) { level.platforms[0].startColumn = 200; }), false,
         nullptr},
        {"a platform ending outside the grid", Rebuild([](Text& level) { level.platforms[0].endRow = 6; }), false,
         nullptr},
        {"an enemy outside the grid", Rebuild([](Text& level) { level.enemies[1].row = 255; }), false, nullptr},
        {"enemy kind 3", Rebuild([](Text& level) { level.enemies[1].kind = 3; }), false, nullptr},
    };
    const LevelDescription paddock = testsupport::ParseText(kPaddock).level;
    for (const Malformed& row : rows) {
        SCOPED_TRACE(row.why);
        LevelDescription level = paddock;
        ChunkedFile file = BuildLevelFile(level);
        row.edit(file, level);
        SaveLevel("bad.wnl", file);
        ASSERT_EQ(Load("bad.wnl"), row.loads);
        if (row.check) {
            row.check(Level());
        }
        if (!row.loads) {
            ExpectEmpty();
            Level()->Update(0.1f);  // a frame over an empty level reaches for nothing
            Level()->Render();
        }
    }
}

// Every shorter body of every chunk, with its size and the framing kept true, fails: no reader
// reads past its chunk, and no field is optional.
TEST_F(Levels, EveryChunkCutShortFails) {
    const ChunkedFile paddock = Paddock();
    for (size_t i = 0; i < paddock.chunks.size(); ++i) {
        const Chunk& chunk = paddock.chunks[i];
        for (size_t length = 0; length < chunk.body.size(); ++length) {
            // Within the long text fields only their ends are worth cutting at.
            const bool textBoundary = length <= 34 || length == 288 || length == 289 || length == 544 ||
                                      length >= 545;
            if (chunk.id == kChunkDescription && !textBoundary) {
                continue;
            }
            SCOPED_TRACE("chunk " + std::to_string(chunk.id) + " cut to " + std::to_string(length));
            ChunkedFile file = paddock;
            file.chunks[i].body.resize(length);
            SaveLevel("cut.wnl", file);
            ASSERT_FALSE(Load("cut.wnl"));
            ExpectEmpty();
        }
    }
    // And the whole file cut at any byte.
    const std::vector<uint8_t> bytes = Serialise(paddock);
    for (size_t length = 0; length < bytes.size(); length += 7) {
        SCOPED_TRACE("file cut to " + std::to_string(length));
        SaveBytes("cut.wnl", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(length)));
        ASSERT_FALSE(Load("cut.wnl"));
    }
}

}  // namespace

namespace {

// --- the decoration file beside the level

DecorationRecord Record(uint8_t model, float turn, float x) {
    DecorationRecord record;
    record.modelIndex = model;
    record.scale = {2.0f, 3.0f, 4.0f};
    record.rotation = {0.0f, turn, 5.0f};
    record.position = {x, -40.0f, -200.0f};
    return record;
}

class Decorations : public Levels {
protected:
    void SetUp() override {
        Levels::SetUp();
        SaveLevel("paddock.wnl", Paddock());
        ASSERT_TRUE(Load("paddock.wnl"));
    }
    void SaveDecorations(const std::vector<uint8_t>& bytes) { SaveBytes("paddock.wnb", bytes); }
};

TEST_F(Decorations, AnEmptyFileOf24BytesHoldsNone) {
    const std::vector<uint8_t> bytes = WriteDecorationFile(DecorationDescription{}, 5);
    ASSERT_EQ(bytes.size(), 24u);
    SaveDecorations(bytes);
    EXPECT_TRUE(Level()->ParseDoz2LevelFile("paddock.wnl"));
    EXPECT_EQ(Level()->GetNumPlaceableObjects(), 0u);
    EXPECT_EQ(Level()->GetNumBackgroundObjects(), 0u);
    EXPECT_EQ(Level()->GetVersion(), 5);  // the decoration file's version replaces the level's
}

TEST_F(Decorations, BackgroundsOnly) {
    DecorationDescription decorations;
    decorations.background = {Record(3, 90.0f, 10.0f), Record(9, 45.0f, 20.0f)};
    SaveDecorations(WriteDecorationFile(decorations));
    ASSERT_TRUE(Level()->ParseDoz2LevelFile("paddock.wnl"));
    ASSERT_EQ(Level()->GetNumBackgroundObjects(), 2u);
    const CBackgroundObject* second = Level()->GetBackgroundObject(1);
    EXPECT_EQ(second->GetModelIndex(), 9);
    const CModelReference* model = second->GetModel();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->IsInWorld());
    EXPECT_EQ(model->GetPosition()->x, 20.0f);
    EXPECT_EQ(model->GetPosition()->z, -200.0f);
    EXPECT_EQ(model->GetRotationY(), 45.0f);
    EXPECT_EQ(model->GetRotationZ(), 5.0f);
    EXPECT_EQ(model->GetScale()->y, 3.0f);
    EXPECT_EQ(Level()->GetBackgroundObject(2), nullptr);
}

// The placeable chunk's size leaves out its count: a reader that skips by the size alone reads
// the placeable records as chunk headers and loses every background decoration after them.
TEST_F(Decorations, PlaceablesFollowedByBackgrounds) {
    DecorationDescription decorations;
    decorations.placeable = {Record(1, 10.0f, 1.0f), Record(2, 20.0f, 2.0f)};
    decorations.background = {Record(7, 30.0f, 3.0f), Record(8, 40.0f, 4.0f), Record(9, 50.0f, 5.0f)};
    SaveDecorations(WriteDecorationFile(decorations));
    ASSERT_TRUE(Level()->ParseDoz2LevelFile("paddock.wnl"));
    ASSERT_EQ(Level()->GetNumPlaceableObjects(), 2u);
    ASSERT_EQ(Level()->GetNumBackgroundObjects(), 3u);
    // Placeables come back as stored, as background decorations do.
    EXPECT_EQ(Level()->GetPlaceableObject(1)->GetModelIndex(), 2);
    EXPECT_EQ(Level()->GetPlaceableObject(1)->GetModel()->GetRotationY(), 20.0f);
    EXPECT_EQ(Level()->GetBackgroundObject(2)->GetModelIndex(), 9);
    EXPECT_EQ(Level()->GetBackgroundObject(2)->GetModel()->GetPosition()->x, 5.0f);

    // The overview camera hides them with the sky, and shows them again.
    Level()->HidePlaceableObjects();
    EXPECT_FALSE(Level()->GetBackgroundObject(0)->GetModel()->IsInWorld());
    EXPECT_FALSE(Level()->GetSkyBox()->GetWedge()->IsInWorld());
    Level()->ShowPlaceableObjects();
    EXPECT_TRUE(Level()->GetPlaceableObject(0)->GetModel()->IsInWorld());
}

// The decorations are read to the end of the file: the end marker may be left out after a last
// chunk that ends exactly there, but a chunk may still not run past it.
TEST_F(Decorations, AFileMayEndWithItsLastChunk) {
    DecorationDescription decorations;
    decorations.placeable = {Record(1, 0.0f, 0.0f)};
    decorations.background = {Record(7, 0.0f, 0.0f), Record(8, 0.0f, 0.0f)};
    ChunkedFile file = BuildDecorationFile(decorations, 5);
    file.endMarker = false;
    std::vector<uint8_t> bytes = Serialise(file);
    SaveDecorations(bytes);
    ASSERT_TRUE(Level()->ParseDoz2LevelFile("paddock.wnl"));
    EXPECT_EQ(Level()->GetNumPlaceableObjects(), 1u);
    ASSERT_EQ(Level()->GetNumBackgroundObjects(), 2u);
    EXPECT_EQ(Level()->GetBackgroundObject(1)->GetModelIndex(), 8);
    EXPECT_EQ(Level()->GetVersion(), 5);

    bytes.pop_back();  // the last record one byte short
    SaveDecorations(bytes);
    EXPECT_FALSE(Level()->ParseDoz2LevelFile("paddock.wnl"));
    EXPECT_EQ(Level()->GetNumPlaceableObjects(), 1u) << "what the good file made stays";
    EXPECT_EQ(Level()->GetNumBackgroundObjects(), 2u);
}

TEST_F(Decorations, ABadFileTakesBackWhatItMade) {
    DecorationDescription decorations;
    decorations.placeable = {Record(1, 0.0f, 0.0f)};
    decorations.background = {Record(7, 0.0f, 0.0f), Record(8, 0.0f, 0.0f)};
    const ChunkedFile good = BuildDecorationFile(decorations, 5);
    struct Row {
        const char* why;
        std::function<void(ChunkedFile&)> edit;
    };
    const Row rows[] = {
        {"the level file's magic", [](ChunkedFile& f) { f.magic = kLevelMagic; }},
        {"a count that disagrees with the size",
         [](ChunkedFile& f) { f.Find(kChunkBackgroundDecorations)->body[3] = 3; }},
        {"a size past the end of the file", [](ChunkedFile& f) { f.Find(kChunkBackgroundDecorations)->size = 370; }},
        {"a record cut short",
         [](ChunkedFile& f) {
             Chunk* chunk = f.Find(kChunkBackgroundDecorations);
             chunk->body.pop_back();
             chunk->size = static_cast<uint32_t>(chunk->body.size() - 4);
         }},
    };
    Level()->CreateBackgroundObject(4);  // made before: stays
    const uint16_t version = Level()->GetVersion();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ChunkedFile file = good;
        row.edit(file);
        SaveDecorations(Serialise(file));
        EXPECT_FALSE(Level()->ParseDoz2LevelFile("paddock.wnl"));
        EXPECT_EQ(Level()->GetNumPlaceableObjects(), 0u);
        EXPECT_EQ(Level()->GetNumBackgroundObjects(), 1u);
        EXPECT_EQ(Level()->GetVersion(), version);
    }
    // The same through a level load: the level still loads, without decorations.
    SaveDecorations(std::vector<uint8_t>{0x69, 0x43, 0x00});
    ASSERT_TRUE(Load("paddock.wnl"));
    EXPECT_EQ(Level()->GetNumBackgroundObjects(), 0u);
}

TEST_F(Decorations, TheEditorAddsADecorationOnlyWhenItsModelIsMade) {
    Level()->CreatePlaceableObject(2);
    Level()->CreateBackgroundObject(3);
    EXPECT_EQ(Level()->GetNumPlaceableObjects(), 1u);
    EXPECT_EQ(Level()->GetNumBackgroundObjects(), 1u);
    EXPECT_TRUE(Level()->GetPlaceableObject(0)->GetModel()->IsInWorld());
    testsupport::RemoveThemedModelFile(m_directory / "data", "placeable_decoration_objects/005.rws");
    testsupport::RemoveThemedModelFile(m_directory / "data", "background_decoration_objects/006.rws");
    Level()->CreatePlaceableObject(5);
    Level()->CreateBackgroundObject(6);
    EXPECT_EQ(Level()->GetNumPlaceableObjects(), 1u);
    EXPECT_EQ(Level()->GetNumBackgroundObjects(), 1u);
}

TEST_F(Decorations, OneModelIndexCanFailAlone) {
    testsupport::RemoveThemedModelFile(m_directory / "data", "background_decoration_objects/003.rws");
    Level()->CreateBackgroundObject(3);
    Level()->CreateBackgroundObject(4);
    ASSERT_EQ(Level()->GetNumBackgroundObjects(), 1u);
    EXPECT_EQ(Level()->GetBackgroundObject(0)->GetModelIndex(), 4);
}

// --- saving the decoration file

// A placeable and two background decorations whose every field differs from every other.
DecorationDescription Distinct() {
    DecorationDescription decorations;
    DecorationRecord placeable;
    placeable.modelIndex = 3;
    placeable.scale = {1.5f, 2.5f, 3.5f};
    placeable.rotation = {10.0f, 20.0f, 30.0f};
    placeable.position = {-1.0f, -2.0f, -3.0f};
    DecorationRecord hill;
    hill.modelIndex = 12;
    hill.scale = {4.0f, 5.0f, 6.0f};
    hill.rotation = {40.0f, 50.0f, 60.0f};
    hill.position = {100.0f, -200.0f, 300.0f};
    DecorationRecord barn = hill;
    barn.modelIndex = 7;
    barn.scale = {7.0f, 8.0f, 9.0f};
    barn.rotation = {70.0f, 80.0f, 90.0f};
    barn.position = {-400.0f, 500.0f, -600.0f};
    decorations.placeable = {placeable};
    decorations.background = {barn, hill};
    return decorations;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

class SavedDecorations : public Decorations {
protected:
    std::vector<uint8_t> Saved() { return Bytes(ReadFile("data/levels/paddock.wnb")); }
    bool TemporaryLeft() { return std::filesystem::exists(m_directory / "data/levels/paddock.wnb.tmp"); }
    // The records as the editor would leave them: made by the editor, then adjusted.
    void Make(const DecorationDescription& decorations) {
        for (const DecorationRecord& record : decorations.placeable) {
            Level()->CreatePlaceableObject(record.modelIndex);
            Adjust(Level()->GetPlaceableObject(Level()->GetNumPlaceableObjects() - 1)->GetModel(), record);
        }
        for (const DecorationRecord& record : decorations.background) {
            Level()->CreateBackgroundObject(record.modelIndex);
            Adjust(Level()->GetBackgroundObject(Level()->GetNumBackgroundObjects() - 1)->GetModel(), record);
        }
    }
    static void Adjust(CModelReference* model, const DecorationRecord& record) {
        model->SetScale(record.scale[0], record.scale[1], record.scale[2]);
        model->SetRotationX(record.rotation[0]);
        model->SetRotationY(record.rotation[1]);
        model->SetRotationZ(record.rotation[2]);
        const RwV3d position = {record.position[0], record.position[1], record.position[2]};
        model->SetPosition(&position);
    }
};

TEST_F(SavedDecorations, TheFileIsTheWritersByteForByte) {
    ASSERT_TRUE(Level()->SaveDoz2LevelFile());
    EXPECT_EQ(Saved(), WriteDecorationFile(DecorationDescription{}, Level()->GetVersion()));
    EXPECT_EQ(Saved().size(), 24u);

    Make(Distinct());
    ASSERT_TRUE(Level()->SaveDoz2LevelFile());
    EXPECT_EQ(Saved(), WriteDecorationFile(Distinct(), Level()->GetVersion()));
    EXPECT_FALSE(TemporaryLeft());
}

TEST_F(SavedDecorations, WhatIsSavedLoadsBackAndSavesTheSameBytes) {
    Make(Distinct());
    ASSERT_TRUE(Level()->SaveDoz2LevelFile());
    const std::vector<uint8_t> first = Saved();
    ASSERT_TRUE(Load("paddock.wnl"));
    ASSERT_EQ(Level()->GetNumPlaceableObjects(), 1u);
    ASSERT_EQ(Level()->GetNumBackgroundObjects(), 2u);
    EXPECT_EQ(Level()->GetBackgroundObject(0)->GetModelIndex(), 7);
    EXPECT_EQ(Level()->GetPlaceableObject(0)->GetModel()->GetRotationZ(), 30.0f);
    WriteFile("data/levels/paddock.wnb", "");  // the second save must write it all again
    ASSERT_TRUE(Level()->SaveDoz2LevelFile());
    EXPECT_EQ(Saved(), first);
}

// The file layer's writes, failing from the nth on; and the rename, failing when asked.
struct FailingFiles {
    static RtFSFileWriteFn& Write() {
        static RtFSFileWriteFn write = nullptr;
        return write;
    }
    static int& Countdown() {
        static int countdown = 0;
        return countdown;
    }
    static RwUInt32 FailingWrite(RtFile* file, const void* buffer, RwUInt32 bytes) {
        if (--Countdown() == 0) {
            return bytes / 2;  // a short write, as on a full disk
        }
        return Write()(file, buffer, bytes);
    }
    static bool FailingReplace(const char*, const char*) { return false; }
};

TEST_F(SavedDecorations, AFailedSaveKeepsTheOldFileAndLeavesNothingElse) {
    Make(Distinct());
    const std::vector<uint8_t> old = WriteDecorationFile(DecorationDescription{}, 6);
    SaveDecorations(old);
    RtFileSystem* fs = RtFSManagerGetDefaultFileSystem();
    FailingFiles::Write() = fs->ops.write;
    // Count the writes of a good save, then fail each in turn.
    FailingFiles::Countdown() = 1 << 30;
    fs->ops.write = FailingFiles::FailingWrite;
    ASSERT_TRUE(Level()->SaveDoz2LevelFile());
    const int writes = (1 << 30) - FailingFiles::Countdown();
    EXPECT_GE(writes, 4);  // header, cookies, records, end marker: each one checked
    for (int n = 1; n <= writes + 1; ++n) {
        SCOPED_TRACE(n <= writes ? "write " + std::to_string(n) : std::string("the rename"));
        SaveDecorations(old);
        testsupport::LogCapture log;
        FailingFiles::Countdown() = n;
        BinaryFileReplaceCall system = nullptr;
        if (n > writes) {
            system = BinaryFileSetReplaceCall(FailingFiles::FailingReplace);
        }
        EXPECT_FALSE(Level()->SaveDoz2LevelFile());
        if (n > writes) {
            BinaryFileSetReplaceCall(system);
        }
        EXPECT_EQ(Saved(), old);
        EXPECT_FALSE(TemporaryLeft());
        EXPECT_TRUE(log.Holds("CLevel::Initialise() - FAILED: Could not Write Doz2 Level .WNB File"));
    }
    fs->ops.write = FailingFiles::Write();
    ASSERT_TRUE(Level()->SaveDoz2LevelFile());
    EXPECT_EQ(Saved(), WriteDecorationFile(Distinct(), 6));
}

// The demo theme's colour texture is not needed to play, but a level set up without it says so.
TEST_F(Levels, ADemoLevelWithoutItsColourTextureSaysSo) {
    std::string text = kPaddock;
    text.replace(text.find("theme: city"), 11, "theme: demo");
    std::filesystem::remove(m_directory / "data/textures/colour_xdstex.png");
    testsupport::LogCapture log;
    ASSERT_TRUE(LoadText("demo.wnl", text));
    EXPECT_EQ(std::count(log.GetLines().begin(), log.GetLines().end(),
                         "CLevel::SetupLevel() - FAILED: ./data/textures/colour_xdstex.png could not be loaded"),
              1);
}

// The finished temporary is flushed to the disk before it takes the saved name; a flush that fails
// ends the save there, with the old file kept.
TEST_F(SavedDecorations, TheSaveReachesTheDiskBeforeItsName) {
    Make(Distinct());
    const std::vector<uint8_t> old = WriteDecorationFile(DecorationDescription{}, 6);
    SaveDecorations(old);
    testsupport::ResetEventRecord();
    {
        testsupport::LogCapture log;
        testsupport::RecordSaveCalls calls(true);
        EXPECT_FALSE(Level()->SaveDoz2LevelFile());
    }
    EXPECT_EQ(Saved(), old);
    EXPECT_FALSE(TemporaryLeft());
    {
        testsupport::RecordSaveCalls calls;
        ASSERT_TRUE(Level()->SaveDoz2LevelFile());
    }
    const std::vector<std::string> want = {"flush: data/levels/paddock.wnb.tmp", "flush: data/levels/paddock.wnb.tmp",
                                           "rename: data/levels/paddock.wnb.tmp -> data/levels/paddock.wnb"};
    EXPECT_EQ(testsupport::RecordedEvents(), want);
    EXPECT_EQ(Saved(), WriteDecorationFile(Distinct(), 6));
}

// --- many loads and releases: run under the leak checker, nothing made may outlive its level

TEST_F(Levels, LoadAndReleaseTwoHundredTimes) {
    ChunkedFile paddock = Paddock();
    SaveLevel("paddock.wnl", paddock);
    SaveLevel("old.wnl", Paddock(5));
    DecorationDescription decorations;
    decorations.placeable = {Record(1, 0.0f, 0.0f)};
    decorations.background = {Record(7, 0.0f, 0.0f), Record(8, 0.0f, 0.0f)};
    SaveBytes("old.wnb", WriteDecorationFile(decorations));
    ChunkedFile badEnemy = paddock;
    badEnemy.Find(kChunkEnemies)->body[3 + 6] = 3;  // the second enemy's kind
    SaveLevel("badenemy.wnl", badEnemy);
    ChunkedFile cutPens = paddock;
    cutPens.Find(kChunkPens)->body.resize(20);
    SaveLevel("cutpens.wnl", cutPens);
    const struct {
        const char* name;
        bool loads;
    } fixtures[] = {{"paddock.wnl", true}, {"badenemy.wnl", false}, {"old.wnl", true},
                    {"cutpens.wnl", false}, {"missing.wnl", false}};
    for (int cycle = 0; cycle < 200; ++cycle) {
        const auto& fixture = fixtures[cycle % 5];
        SCOPED_TRACE(fixture.name);
        ASSERT_EQ(Load(fixture.name), fixture.loads);
        if (fixture.loads) {
            Level()->Update(0.1f);
            Level()->Render();
        }
        // Every other loaded level is released by the next load.
        if (cycle % 2 == 0) {
            Level()->Release();
            ExpectEmpty();
        }
    }
    Level()->Release();
    ExpectEmpty();
}

// --- objects placed over objects: what a cell held is released, not lost

TEST_F(Levels, PensAndRoofsReplaceWhatTheCellsHeld) {
    LevelDescription level = testsupport::ParseText(kPaddock).level;
    level.pens[0].row = 4;      // under full terrain at (5, 3): the roof replaces that terrain
    level.pens[1] = {2, 2, 1};  // on the goal itself
    level.pens.push_back({3, 2, 1});  // on the goal's right marker
    SaveLevel("crowded.wnl", BuildLevelFile(level));
    ASSERT_TRUE(Load("crowded.wnl"));
    EXPECT_EQ(TerrainAt(5, 3)->GetModelId(), 135);
    EXPECT_NE(Cell(5, 3)->GetLadder(), nullptr);  // the ladder keeps its own slot
    EXPECT_EQ(Cell(2, 2)->GetObject(), Level()->GetPen(1));
    EXPECT_EQ(Level()->GetGoal(), nullptr);  // no dangling goal
    EXPECT_EQ(Cell(3, 2)->GetObject(), Level()->GetPen(2));
    Level()->Update(0.1f);
}

}  // namespace

namespace {

// The level's pace: fast forward doubles it, a paused level stands still, and a time limit that
// runs out ends the level.
TEST_F(Levels, UpdateRunsTheTimeLimitAtTheLevelsPace) {
    LevelDescription level = testsupport::ParseText(kPaddock).level;
    level.minutes = 0;
    level.seconds = 2;
    SaveLevel("short.wnl", BuildLevelFile(level));
    ASSERT_TRUE(Load("short.wnl"));
    CLevel* paddock = Level();
    paddock->SetPaused(false);
    paddock->Update(0.5f);  // the first frame starts the clock
    EXPECT_TRUE(paddock->GetTimer()->IsRunning());
    EXPECT_EQ(paddock->GetTimer()->GetTimeRemaining(), 2.0f);
    paddock->SetFastForward(true);
    paddock->Update(0.25f);
    EXPECT_EQ(paddock->GetDeltaTime(), 0.5f);
    EXPECT_EQ(paddock->GetTimer()->GetTimeRemaining(), 1.5f);
    paddock->SetPaused(true);
    paddock->Update(1.0f);
    EXPECT_EQ(paddock->GetDeltaTime(), 0.5f);  // kept while time stands still
    EXPECT_EQ(paddock->GetTimer()->GetTimeRemaining(), 1.5f);
    EXPECT_EQ(paddock->GetTimeTaken(), 0.5f);
    paddock->SetPaused(false);
    paddock->Update(1.0f);
    EXPECT_TRUE(paddock->GetTimer()->IsExpired());
    EXPECT_TRUE(m_pApplication->GetStateMachine()->IsInState<CStateWoolrunLevelSummary>());
}

}  // namespace

namespace {

// Ending the program with a level loaded must not make a new application on the way out.
TEST_F(Levels, TheApplicationGoesWithItsLevel) {
    SaveLevel("paddock.wnl", Paddock());
    ASSERT_TRUE(Load("paddock.wnl"));
    CWoolrun::DestroyInstance();
    EXPECT_EQ(CWoolrun::PeekInstance(), nullptr);
}

}  // namespace
