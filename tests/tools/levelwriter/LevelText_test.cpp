/*
 * Tests ParseLevelText, which reads a line-based level text into a LevelText holding a
 * LevelDescription plus decorations. The text has key: value lines, a map: block of character
 * rows, and attribute lines for pens, platforms, enemies and decorations. kGood uses every item at
 * once. The other tests cover defaults and the legend, one failure per row with its 1-based line
 * and reason, and that a parsed text writes the same file bytes as an equal hand-built
 * description.
 */
#include "tools/levelwriter/LevelText.h"

#include <gtest/gtest.h>

using namespace levelwriter;

namespace {

// In this text, ';' starts a comment only at the start of a line, since the text value keeps its
// ';'. Two abilities lines add up, comment lines may sit between map rows, and a legend line after
// the map still applies to '/'.
const char kGood[] =
    "; a small farm level\n"
    "name: Test\n"
    "text: Lead them home; mind the mine.\n"
    "description: A small test\n"
    "hint: Dig down\n"
    "theme: mountain\n"
    "time: 2:05\n"
    "percent: 80\n"
    "abilities: fence=3 gate=1 tnt=unlimited\n"
    "abilities: dig_horizontal=2 launcher=9\n"
    "ambient: 10 20 30\n"
    "legend: # = 12\n"
    "\n"
    "map:\n"
    "..........\n"
    "S....P..=G\n"
    "; comment rows are skipped\n"
    "##WLM###/#\n"
    "pen: col=5 row=1 white=3 time=10 black=1 black_at=1 facing=1 interval=1.5\n"
    "platform: col=8 row=1 end_col=8 end_row=0\n"
    "enemy: col=3 row=0 kind=rebounder speed=1.25 lane=1\n"
    "background: model=3 rotation=0,90,0 position=0,-40,-200\n"
    "legend: / = 6\n";

}  // namespace

TEST(LevelText, ReadsEveryItem)
{
    LevelText out;
    TextError error;
    ASSERT_TRUE(ParseLevelText(kGood, out, error)) << error.Message();
    const LevelDescription& level = out.level;
    EXPECT_EQ(level.name, "Test");
    EXPECT_EQ(level.text, "Lead them home; mind the mine.");
    EXPECT_EQ(level.description, "A small test");
    EXPECT_EQ(level.hint, "Dig down");
    EXPECT_EQ(level.theme, kThemeMountain);
    EXPECT_EQ(level.minutes, 2);
    EXPECT_EQ(level.seconds, 5);
    EXPECT_EQ(level.requiredPercent, 80);
    // Stored in belt order, not text order: fence=3 at index 0, tnt=unlimited as 255 at 1,
    // dig_horizontal=2 at 5, launcher=9 at 7 and gate=1 at 8. Abilities never named stay 0.
    const std::array<uint8_t, kBeltCount> abilities = {3, 255, 0, 0, 0, 2, 0, 9, 1};
    EXPECT_EQ(level.abilities, abilities);
    EXPECT_EQ(level.ambient.red, 10);
    EXPECT_EQ(level.ambient.blue, 30);

    ASSERT_EQ(level.width, 10);
    ASSERT_EQ(level.height, 3);
    // Row 1 'S....P..=G': S is 241, '.' is 240 (kTileEmpty), P is 247 at the pen's column 5, '='
    // is 253 and G is 249.
    const std::vector<uint8_t> row1 = {241, 240, 240, 240, 240, 247, 240, 240, 253, 249};
    // Row 2 '##WLM###/#': '#' is 12 from the legend, W, L and M are 242, 243 and 244, and '/' is 6
    // from the legend given after the map.
    const std::vector<uint8_t> row2 = {12, 12, 242, 243, 244, 12, 12, 12, 6, 12};
    EXPECT_EQ(level.Tile(0, 0), kTileEmpty);
    // Tiles are row-major with width 10, so row r starts at index r * 10.
    EXPECT_EQ(std::vector<uint8_t>(level.tiles.begin() + 10, level.tiles.begin() + 20), row1);
    EXPECT_EQ(std::vector<uint8_t>(level.tiles.begin() + 20, level.tiles.end()), row2);

    ASSERT_EQ(level.pens.size(), 1u);
    const PenRecord& pen = level.pens[0];
    EXPECT_EQ(pen.column, 5);
    EXPECT_EQ(pen.row, 1);
    EXPECT_EQ(pen.whiteSheep, 3);
    // time=10 with no colon is seconds alone: 0 minutes and 10 seconds.
    EXPECT_EQ(pen.minutes, 0);
    EXPECT_EQ(pen.seconds, 10);
    EXPECT_EQ(pen.blackSheep, 1);
    EXPECT_EQ(pen.blackReleaseIndex, 1);
    EXPECT_EQ(pen.facing, 1);
    EXPECT_EQ(pen.releaseInterval, 1.5f);
    ASSERT_EQ(level.platforms.size(), 1u);
    EXPECT_EQ(level.platforms[0].startColumn, 8);
    EXPECT_EQ(level.platforms[0].endRow, 0);
    ASSERT_EQ(level.enemies.size(), 1u);
    EXPECT_EQ(level.enemies[0].kind, kEnemyRebounder);
    // speed=1.25 is stored in hundredths.
    EXPECT_EQ(level.enemies[0].speed100, 125);
    EXPECT_EQ(level.enemies[0].lane, 1);
    // No facing attribute was given, so facing is 0.
    EXPECT_EQ(level.enemies[0].facing, 0);

    EXPECT_TRUE(out.hasDecorations);
    ASSERT_EQ(out.decorations.background.size(), 1u);
    EXPECT_EQ(out.decorations.background[0].modelIndex, 3);
    // scale was not given and defaults to 1 on each axis; rotation and position are read as
    // comma-separated triples.
    EXPECT_EQ(out.decorations.background[0].scale[2], 1.0f);
    EXPECT_EQ(out.decorations.background[0].rotation[1], 90.0f);
    EXPECT_EQ(out.decorations.background[0].position[2], -200.0f);
    EXPECT_TRUE(out.decorations.placeable.empty());
}

TEST(LevelText, DefaultsAndTheLegendForDot)
{
    LevelText out;
    TextError error;
    // '.' means kTileEmpty unless the legend redefines it, as here; 'x' is an ordinary legend
    // character, while S and G keep their fixed codes.
    ASSERT_TRUE(ParseLevelText("map:\nS.\nxG\nlegend: . = 0\nlegend: x = 229\n", out, error)) << error.Message();
    EXPECT_EQ(out.level.tiles, (std::vector<uint8_t>{241, 0, 229, 249}));
    // With no theme, ambient or abilities lines the level gets the farm theme, ambient green 127,
    // every ability count 0 and no decorations.
    EXPECT_EQ(out.level.theme, kThemeFarm);
    EXPECT_EQ(out.level.ambient.green, 127);
    EXPECT_EQ(out.level.abilities, (std::array<uint8_t, kBeltCount>{}));
    EXPECT_FALSE(out.hasDecorations);

    // An enemy line with only col and row gets kEnemyFaller and speed 100 hundredths.
    ASSERT_TRUE(ParseLevelText("map:\n.\nenemy: col=0 row=0\n", out, error)) << error.Message();
    EXPECT_EQ(out.level.enemies[0].kind, kEnemyFaller);
    EXPECT_EQ(out.level.enemies[0].speed100, 100);
}

TEST(LevelText, ReportsLineAndReason)
{
    struct Row {
        const char* why;
        const char* text;
        int line;
        const char* reason;  // part of the reason
    };
    const Row rows[] = {
        {"unknown character", "name: a\nmap:\n...\n.x.\n", 4, "unknown map character 'x' in column 1"},
        {"leading space in a row", "map:\n ..\n", 2, "unknown map character ' '"},
        {"ragged rows", "map:\n...\n..\n", 3, "map row of 2 cells; the first row has 3"},
        {"missing map", "name: a\ntime: 10\n", 3, "no 'map:' section"},
        {"map without rows", "map:\n\n", 1, "the map has no rows"},
        {"value after map", "map: ...\n", 1, "takes no value"},
        {"second map", "map:\n.\n\nmap:\n.\n", 4, "second map"},
        {"bad time", "time: 2:5\nmap:\n.\n", 1, "bad time '2:5'"},
        {"seconds past 59", "time: 1:60\nmap:\n.\n", 1, "bad time"},
        {"time too long", "time: 15420\nmap:\n.\n", 1, "bad time"},
        {"negative percent", "percent: -1\nmap:\n.\n", 1, "bad percent"},
        {"percent above 100", "percent: 101\nmap:\n.\n", 1, "bad percent"},
        {"unknown theme", "theme: 6\nmap:\n.\n", 1, "unknown theme '6'"},
        {"ability count", "abilities: fence=256\nmap:\n.\n", 1, "bad count '256' for fence"},
        {"unknown ability", "abilities: rope=1\nmap:\n.\n", 1, "unknown ability 'rope'"},
        {"ability twice", "abilities: fence=1\nabilities: fence=2\nmap:\n.\n", 2, "ability 'fence' given twice"},
        {"ambient count", "ambient: 1 2\nmap:\n.\n", 1, "bad ambient light"},
        {"ambient hex", "ambient: 1 2 0x3\nmap:\n.\n", 1, "bad ambient light"},
        {"legend fixed", "legend: S = 3\nmap:\n.\n", 1, "'S' is a fixed map character"},
        {"legend code", "legend: # = 300\nmap:\n.\n", 1, "bad tile code '300'"},
        {"legend twice", "legend: # = 1\nlegend: # = 2\nmap:\n.\n", 2, "already in the legend (line 1)"},
        {"legend colon", "legend: : = 1\nmap:\n.\n", 1, "cannot use the character ':'"},
        {"name twice", "name: a\nname: b\nmap:\n.\n", 2, "'name' given twice"},
        {"name too long", "name: 123456789012345678901234567890123\nmap:\n.\n", 1, "text of 33 bytes; at most 32"},
        {"unknown key", "colour: red\nmap:\n.\n", 1, "unknown key 'colour'"},
        {"not key value", "map:\n.\n\nhello\n", 4, "expected 'key: value'"},
        {"pen without row", "map:\n.\npen: col=0\n", 3, "missing attribute 'row'"},
        {"pen bad number", "map:\n.\npen: col=0 row=x\n", 3, "bad number 'x' for row"},
        {"pen bad interval", "map:\n.\npen: col=0 row=0 interval=-1\n", 3, "bad interval"},
        {"pen attribute twice", "map:\n.\npen: col=0 col=0 row=0\n", 3, "attribute 'col' given twice"},
        {"pen unknown attribute", "map:\n.\npen: col=0 row=0 sheep=2\n", 3, "unknown attribute 'sheep'"},
        {"pen off the map", "pen: col=1 row=0\nmap:\n.\n", 1, "pen at column 1, row 0 lies outside the 1 x 1 map"},
        {"platform end off the map", "map:\n..\nplatform: col=0 row=0 end_col=0 end_row=1\n", 3, "platform end"},
        {"enemy kind", "map:\n.\nenemy: col=0 row=0 kind=3\n", 3, "unknown enemy kind '3'"},
        {"enemy speed", "map:\n.\nenemy: col=0 row=0 speed=2.56\n", 3, "bad speed"},
        {"decoration triple", "map:\n.\nbackground: model=1 scale=1,2\n", 3, "three decimals"},
        {"decoration model", "map:\n.\nplaceable: scale=1,1,1\n", 3, "missing attribute 'model'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        LevelText out;
        // The sentinel name shows that a failed parse writes nothing into out.
        out.level.name = "sentinel";
        TextError error;
        EXPECT_FALSE(ParseLevelText(row.text, out, error));
        EXPECT_EQ(error.line, row.line) << error.Message();
        EXPECT_NE(error.reason.find(row.reason), std::string::npos) << error.Message();
        EXPECT_EQ(out.level.name, "sentinel");  // a failed parse leaves the output alone
    }
}

TEST(LevelText, GivesTheSameFileAsTheDescription)
{
    LevelText out;
    TextError error;
    // 'time: 65' becomes 1:05 and 'time=0:03' gives the pen 3 seconds. '=' in the map is the
    // moving-platform code, and attributes left out take the same defaults as the hand-built
    // PenRecord and level.
    ASSERT_TRUE(ParseLevelText("name: Two\ntime: 65\npercent: 50\nabilities: steps=4\n"
                               "map:\nS.G\n#=#\nlegend: # = 140\n"
                               "pen: col=1 row=0 white=2 time=0:03 interval=0.5\n"
                               "platform: col=1 row=1 end_col=1 end_row=1\n",
                               out, error))
        << error.Message();
    LevelDescription level;
    level.name = "Two";
    level.minutes = 1;
    level.seconds = 5;
    level.requiredPercent = 50;
    level.abilities[kBeltSteps] = 4;
    level.Resize(3, 2);
    level.tiles = {kTileStart, kTileEmpty, kTileGoal, 140, kTileMovingPlatform, 140};
    PenRecord pen;
    pen.column = 1;
    pen.whiteSheep = 2;
    pen.seconds = 3;
    pen.releaseInterval = 0.5f;
    level.pens = {pen};
    level.platforms = {{1, 1, 1, 1}};
    // Comparing the written bytes for both versions covers every stored field, including the
    // format 6 percent and interval.
    for (uint16_t version : {5, 6})
        EXPECT_EQ(WriteLevelFile(out.level, version), WriteLevelFile(level, version)) << "version " << version;
}
