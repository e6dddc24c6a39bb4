/*
 * Checks the level writer byte for byte against a hand-built file for a tiny 3 x 2 level in
 * formats 5 and 6, then probes single pieces: the belt-to-file ability order, fixed-width texts,
 * chunk-list edits that make malformed files, falsified headers, validation messages and saving to
 * disk. TinyLevel supplies the input and TinyExpected the bytes. ExpectSameFile decodes both with
 * the test decoder, so a mismatch is reported by chunk id and body byte before the whole files are
 * compared. Format 6 differs from 5 only by a trailing percent byte in the description chunk and a
 * trailing big-endian float in the pens chunk.
 */
#include "tools/levelwriter/LevelFileWriter.h"

#include "tests/support/ChunkDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace levelwriter;

namespace {

// A 3 x 2 level using every chunk:
//   row 0: empty, start, goal
//   row 1: terrain 0, terrain 12, moving platform
LevelDescription TinyLevel()
{
    LevelDescription level;
    level.theme = kThemeCity;
    level.name = "Tiny";
    level.text = "Go";
    level.description = "Desc";
    level.hint = "Hi";
    level.minutes = 1;
    level.seconds = 5;
    level.requiredPercent = 75;
    // The file stores these in another order: belt 0 (fence, 1) lands at file byte 4, and belt 8
    // (gate, kUnlimited) lands at byte 5 as 0xFF, as the abilities chunk in TinyExpected shows.
    level.abilities = {1, 2, 3, 4, 5, 6, 7, 8, kUnlimited};  // by belt index, fence .. gate
    level.Resize(3, 2);
    // Row-major with width 3, so the second row starts at index 3. The writer emits kTileEmpty,
    // kTileStart and kTileGoal as 0xF0, 0xF1 and 0xF9, and kTileMovingPlatform as 0xFD.
    level.tiles = {kTileEmpty, kTileStart, kTileGoal, 0, 12, kTileMovingPlatform};
    PenRecord pen;
    pen.column = 1;
    pen.row = 0;
    pen.whiteSheep = 3;
    pen.seconds = 10;
    pen.blackSheep = 1;
    pen.blackReleaseIndex = 1;
    pen.facing = 1;
    // Only format 6 stores the release interval, so this value appears only in the version 6
    // bytes.
    pen.releaseInterval = 1.5f;
    level.pens = {pen};
    // One platform from column 0, row 1 to column 2, row 1, written as the bytes 0 1 2 1 after a
    // count byte.
    level.platforms = {{0, 1, 2, 1}};
    level.ambient = {10, 20, 30};
    // Six one-byte fields in this order after a count byte; kEnemyRebounder is written as 2.
    level.enemies = {{2, 0, kEnemyRebounder, 150, 1, 0}};
    return level;
}

// The expected bytes, written out by hand from the file layout.
struct Expected {
    std::vector<uint8_t> bytes;

    // Appends raw bytes and returns itself, so one expression can build a whole chunk.
    Expected& Add(std::initializer_list<uint8_t> values)
    {
        bytes.insert(bytes.end(), values);
        return *this;
    }
    // Appends the text and then zeros up to width; width must be at least text.size(), because the
    // padding count is width - text.size().
    Expected& Text(const std::string& text, size_t width)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.insert(bytes.end(), width - text.size(), 0);
        return *this;
    }
};

std::vector<uint8_t> TinyExpected(int version)
{
    // Versions 6 and later add the percent byte and the release interval float.
    const bool v6 = version >= 6;
    Expected e;
    // The header is a big-endian 16-bit magic followed by the version as a big-endian 16-bit
    // number; versions here fit in its low byte.
    e.Add({0x69, 0x42, 0x00, static_cast<uint8_t>(version)});
    // 1 + 32 + 256 + 256 + 1 + 1 + 32 = 579 (0x243), one more for the percent
    e.Add({0, 0, 0, 1, 0, 0, 0x02, static_cast<uint8_t>(v6 ? 0x44 : 0x43)});
    // Description body order: theme (2 for kThemeCity), name, text, description, minutes and
    // seconds (1:05), then hint; each text is zero-padded to its field.
    e.Add({2}).Text("Tiny", 32).Text("Go", 256).Text("Desc", 256).Add({1, 5}).Text("Hi", 32);
    if (v6)
        e.Add({75});
    // dig horizontal, dig vertical, dig diagonal, steps, fence, gate, TNT, hay stack, launcher
    e.Add({0, 0, 0, 2, 0, 0, 0, 9}).Add({6, 4, 5, 7, 1, 0xFF, 2, 3, 8});
    // Chunk 3, 8 bytes: width 3, height 2, then the six tile codes row by row (0x0C is terrain
    // 12).
    e.Add({0, 0, 0, 3, 0, 0, 0, 8}).Add({3, 2, 0xF0, 0xF1, 0xF9, 0x00, 0x0C, 0xFD});
    // Chunk 4: a pen count, then column, row, white sheep, minutes, seconds, black sheep, black
    // release index and facing. That is 1 + 8 = 9 bytes in format 5 and 13 with the float in
    // format 6.
    e.Add({0, 0, 0, 4, 0, 0, 0, static_cast<uint8_t>(v6 ? 13 : 9)}).Add({1}).Add({1, 0, 3, 0, 10, 1, 1, 1});
    if (v6)
        e.Add({0x3F, 0xC0, 0x00, 0x00});  // 1.5f, big-endian
    // Chunk 5: a platform count, then start column, start row, end column and end row.
    e.Add({0, 0, 0, 5, 0, 0, 0, 5}).Add({1, 0, 1, 2, 1});
    // Chunk 6: ambient red, green and blue.
    e.Add({0, 0, 0, 6, 0, 0, 0, 3}).Add({10, 20, 30});
    // Chunk 11 directly follows chunk 6, so chunk ids need not be consecutive.
    e.Add({0, 0, 0, 11, 0, 0, 0, 7}).Add({1, 2, 0, 2, 150, 1, 0});
    // The four end-marker bytes close the file; they carry no id or size.
    e.Add({0xDE, 0xAD, 0xBE, 0xEF});
    return e.bytes;
}

// Compares chunk by chunk first, so that a fault names its chunk.
void ExpectSameFile(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
{
    testsupport::DecodedFile a;
    testsupport::DecodedFile e;
    // Expected is decoded first, so a broken hand-written table fails before the writer's output
    // is blamed. These ASSERTs return only from this helper, so the caller's loop goes on.
    ASSERT_TRUE(testsupport::DecodeChunks(expected, e));
    ASSERT_TRUE(testsupport::DecodeChunks(actual, a));
    EXPECT_EQ(a.magic, e.magic);
    EXPECT_EQ(a.version, e.version);
    EXPECT_TRUE(a.endMarker);
    ASSERT_EQ(a.chunks.size(), e.chunks.size());
    for (size_t i = 0; i < e.chunks.size(); ++i) {
        SCOPED_TRACE("chunk " + std::to_string(e.chunks[i].id));
        EXPECT_EQ(a.chunks[i].id, e.chunks[i].id);
        // Asserting the size first keeps the byte loop from reading past a shorter body.
        ASSERT_EQ(a.chunks[i].size, e.chunks[i].size);
        for (size_t b = 0; b < e.chunks[i].size; ++b)
            ASSERT_EQ(actual[a.chunks[i].bodyOffset + b], expected[e.chunks[i].bodyOffset + b]) << "body byte " << b;
    }
    // Catches any difference the chunk-wise checks cannot see, such as magic, version or marker
    // bytes.
    EXPECT_EQ(actual, expected);
}

std::vector<uint8_t> Body(const std::vector<uint8_t>& bytes, const testsupport::DecodedChunk& chunk)
{
    // Copies the chunk body at bodyOffset; this relies on offsets from a successful DecodeChunks
    // call.
    return {bytes.begin() + static_cast<std::ptrdiff_t>(chunk.bodyOffset),
            bytes.begin() + static_cast<std::ptrdiff_t>(chunk.bodyOffset + chunk.size)};
}

}  // namespace

TEST(LevelFileWriter, WritesEveryChunkOfBothVersions)
{
    // Each version gets a fresh TinyLevel, and the trace tags any failure from ExpectSameFile with
    // its version.
    for (int version : {5, 6}) {
        SCOPED_TRACE("version " + std::to_string(version));
        ExpectSameFile(WriteLevelFile(TinyLevel(), static_cast<uint16_t>(version)), TinyExpected(version));
    }
}

TEST(LevelFileWriter, VersionsDifferOnlyInPercentAndReleaseInterval)
{
    const std::vector<uint8_t> v5 = WriteLevelFile(TinyLevel(), 5);
    const std::vector<uint8_t> v6 = WriteLevelFile(TinyLevel(), 6);
    testsupport::DecodedFile f5;
    testsupport::DecodedFile f6;
    ASSERT_TRUE(testsupport::DecodeChunks(v5, f5));
    ASSERT_TRUE(testsupport::DecodeChunks(v6, f6));
    // Seven chunks: ids 1 to 6 and 11.
    ASSERT_EQ(f5.chunks.size(), 7u);
    ASSERT_EQ(f6.chunks.size(), 7u);
    for (size_t i = 0; i < f6.chunks.size(); ++i) {
        SCOPED_TRACE("chunk " + std::to_string(f6.chunks[i].id));
        std::vector<uint8_t> body5 = Body(v5, f5.chunks[i]);
        std::vector<uint8_t> body6 = Body(v6, f6.chunks[i]);
        // Strips the two format 6 additions from the ends of their chunks; every other body must
        // then match format 5 exactly.
        if (f6.chunks[i].id == kChunkDescription) {
            EXPECT_EQ(body6.back(), 75);  // the percent closes the chunk
            body6.pop_back();
        } else if (f6.chunks[i].id == kChunkPens) {
            // The interval is the last four body bytes of the pens chunk, read as a big-endian
            // float.
            EXPECT_FLOAT_EQ(testsupport::F32BE(body6, body6.size() - 4), 1.5f);
            body6.resize(body6.size() - 4);
        }
        EXPECT_EQ(body5, body6);
    }
}

TEST(LevelFileWriter, AbilityCountsFollowTheToolBeltTable)
{
    struct Row { const char* why; int beltIndex; size_t fileByte; };
    const Row rows[] = {
        {"dig horizontal first", kBeltDigHorizontal, 0}, {"dig vertical", kBeltDigVertical, 1},
        {"dig diagonal", kBeltDigDiagonal, 2},           {"steps", kBeltSteps, 3},
        {"fence", kBeltFence, 4},                        {"gate", kBeltGate, 5},
        {"TNT", kBeltTnt, 6},                            {"hay stack", kBeltHayStack, 7},
        {"sheep launcher last", kBeltSheepLauncher, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Exactly one belt slot holds 42 and all others hold 0, so the single nonzero byte of
        // AbilitiesBody shows where that slot goes in the file.
        std::array<uint8_t, kBeltCount> counts{};
        counts[static_cast<size_t>(row.beltIndex)] = 42;
        std::vector<uint8_t> expected(kBeltCount, 0);
        expected[row.fileByte] = 42;
        EXPECT_EQ(AbilitiesBody(counts), expected);
    }
}

TEST(LevelFileWriter, TextsAreCutToTheirFieldsAndPaddedWithZeros)
{
    LevelDescription level = TinyLevel();
    level.name = std::string(32, 'n');   // exactly the field: no NUL stored
    level.hint = std::string(40, 'h');   // cut to 32
    level.text.clear();
    // Version 6 body of 579 + 1 = 580 bytes: name at 1-32, text at 33-288, description at 289-544,
    // minutes at 545, seconds at 546, hint at 547-578 and percent at 579.
    const std::vector<uint8_t> body = DescriptionBody(level, 6);
    ASSERT_EQ(body.size(), 580u);
    EXPECT_EQ(std::string(body.begin() + 1, body.begin() + 33), std::string(32, 'n'));
    EXPECT_EQ(body[33], 0);  // the first text is empty
    EXPECT_EQ(std::string(body.begin() + 547, body.begin() + 579), std::string(32, 'h'));
    EXPECT_EQ(body[579], 75);
}

TEST(LevelFileWriter, ChunkListMakesBadFiles)
{
    struct Row {
        const char* why;
        void (*edit)(ChunkedFile&);
        std::vector<uint32_t> ids;
    };
    // Duplicate places the copy right after the original (3, 3), ChangeId keeps the chunk in
    // place, and Remove of an absent id returns false and leaves the list as built.
    const Row rows[] = {
        {"omitted", [](ChunkedFile& f) { EXPECT_TRUE(f.Remove(kChunkEnemies)); }, {1, 2, 3, 4, 5, 6}},
        {"duplicated", [](ChunkedFile& f) { EXPECT_TRUE(f.Duplicate(kChunkTileLayout)); }, {1, 2, 3, 3, 4, 5, 6, 11}},
        {"id changed", [](ChunkedFile& f) { EXPECT_TRUE(f.ChangeId(kChunkAmbientLight, 0)); }, {1, 2, 3, 4, 5, 0, 11}},
        {"missing id", [](ChunkedFile& f) { EXPECT_FALSE(f.Remove(9)); }, {1, 2, 3, 4, 5, 6, 11}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Each row starts from a freshly built list with ids 1-6 and 11, so edits never
        // accumulate.
        ChunkedFile file = BuildLevelFile(TinyLevel());
        row.edit(file);
        testsupport::DecodedFile decoded;
        // The chunk framing stays well formed, so DecodeChunks succeeds whatever ids the list
        // holds.
        ASSERT_TRUE(testsupport::DecodeChunks(Serialise(file), decoded));
        std::vector<uint32_t> ids;
        for (const testsupport::DecodedChunk& chunk : decoded.chunks)
            ids.push_back(chunk.id);
        EXPECT_EQ(ids, row.ids);
        EXPECT_TRUE(decoded.endMarker);
    }
}

TEST(LevelFileWriter, HeaderSizeAndEndMarkerCanBeFalsified)
{
    ChunkedFile file = BuildLevelFile(TinyLevel());
    // Serialise writes these header fields as given, so a wrong magic and version reach the bytes.
    file.magic = 0x6943;
    file.version = 99;
    // Find returns a pointer into the list, so the recorded size changes while the body stays as
    // it was.
    file.Find(kChunkAmbientLight)->size = 1000;  // runs past the end of the file
    file.endMarker = false;
    const std::vector<uint8_t> bytes = Serialise(file);
    EXPECT_EQ(testsupport::U16BE(bytes, 0), 0x6943);
    EXPECT_EQ(testsupport::U16BE(bytes, 2), 99);
    EXPECT_NE(testsupport::U32BE(bytes, bytes.size() - 4), kEndMarker);
    testsupport::DecodedFile decoded;
    // The oversized chunk, the missing marker or both make decoding fail.
    EXPECT_FALSE(testsupport::DecodeChunks(bytes, decoded));

    // Written with the default version; cutting 2 bytes leaves half of the four-byte marker.
    std::vector<uint8_t> cut = WriteLevelFile(TinyLevel());
    cut.resize(cut.size() - 2);  // inside the end marker
    EXPECT_FALSE(testsupport::DecodeChunks(cut, decoded));
}

TEST(LevelFileWriter, ValidateNamesTheFirstProblem)
{
    struct Row {
        const char* why;
        void (*edit)(LevelDescription&);
        const char* problem;  // part of the answer; empty: sound
    };
    const Row rows[] = {
        {"sound", [](LevelDescription&) {}, ""},
        {"no grid", [](LevelDescription& l) { l.Resize(0, 0); }, "width and height must be 1-255"},
        {"too wide", [](LevelDescription& l) { l.Resize(256, 1); }, "width and height must be 1-255"},
        {"codes missing", [](LevelDescription& l) { l.tiles.pop_back(); }, "5 codes for 6 cells"},
        {"long name", [](LevelDescription& l) { l.name = std::string(33, 'x'); }, "name is 33 bytes"},
        {"percent", [](LevelDescription& l) { l.requiredPercent = 101; }, "above 100"},
        {"pen off grid", [](LevelDescription& l) { l.pens[0].row = 2; }, "pen 1 lies outside"},
        {"platform end off grid", [](LevelDescription& l) { l.platforms[0].endColumn = 3; }, "moving platform 1"},
        {"enemy off grid", [](LevelDescription& l) { l.enemies[0].column = 200; }, "enemy 1 lies outside"},
        {"too many enemies", [](LevelDescription& l) { l.enemies.resize(256); }, "more than 255 enemies"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        LevelDescription level = TinyLevel();
        row.edit(level);
        // ValidateLevel returns an empty string for a sound level and otherwise a message; only a
        // substring is checked. Pens and enemies are numbered from 1, a pen row of 2 is outside
        // the rows 0-1, and 256 enemies exceed what the one-byte enemy count can hold.
        const std::string problem = ValidateLevel(level);
        // An empty expected message means the level must validate cleanly.
        if (*row.problem == 0)
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(row.problem), std::string::npos) << problem;
    }
}

TEST(LevelFileWriter, SavesTheBytesAndReportsAnUnwritablePath)
{
    const std::string path = testing::TempDir() + "levelwriter_save.wnl";
    std::string error;
    // The file saved as version 5 must read back equal to TinyExpected(5).
    ASSERT_TRUE(SaveLevelFile(path, TinyLevel(), 5, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(stored, TinyExpected(5));
    std::remove(path.c_str());

    // A folder that does not exist makes the save fail, and the error text names the path.
    EXPECT_FALSE(SaveLevelFile(testing::TempDir() + "no/such/folder/x.wnl", TinyLevel(), 6, &error));
    EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;

    // Whole or not at all: a write that cannot take the file's place (a folder stands there)
    // fails and leaves no temporary beside it.
    const std::string blocked = testing::TempDir() + "levelwriter_blocked.wnl";
    // A directory at the target name must survive the failed save, and no blocked + ".tmp" file
    // may remain.
    ASSERT_TRUE(std::filesystem::create_directories(blocked));
    EXPECT_FALSE(SaveLevelFile(blocked, TinyLevel(), 6, &error));
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    EXPECT_FALSE(std::filesystem::exists(blocked + ".tmp"));
    std::filesystem::remove_all(blocked);
}
