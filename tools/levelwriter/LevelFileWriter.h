// Writes level files (.wnl) from a plain description of a level.
//
// Chunks, in the order written (ids 7 and 8 belong to the decoration file, 9 and 10 are unread):
//   1  description: u8 theme, char[32] name, char[256] text, char[256] description,
//      u8 time-limit minutes, u8 seconds, char[32] hint; version 6 on: u8 required percent
//   2  abilities: nine u8 counts (255 unlimited); file byte i holds tool-belt index
//      kAbilityFileOrder[i]
//   3  tile layout: u8 width, u8 height, width x height u8 codes, row 0 (top) first
//   4  pens: u8 count; per pen u8 column, row, white sheep, minutes, seconds, black sheep,
//      black release index, facing; version 6 on: f32 release interval (big-endian)
//   5  moving platforms: u8 count; per platform u8 start column, start row, end column, end row
//   6  ambient light: u8 red, green, blue
//   11 enemies: u8 count; per enemy u8 column, row, kind, speed x 100, depth lane, facing
//
// The writer stores what it is given: counts and sizes go into their bytes as they are (a width of
// 300 becomes 44), texts are cut to their fields. `ValidateLevel` says whether a description makes
// a sound file; the text front end (LevelText.h) runs it.
#pragma once

#include "tools/levelwriter/ChunkedFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace levelwriter {

enum LevelChunkId : uint32_t {
    kChunkDescription = 1,
    kChunkAbilities = 2,
    kChunkTileLayout = 3,
    kChunkPens = 4,
    kChunkMovingPlatforms = 5,
    kChunkAmbientLight = 6,
    kChunkPlaceableDecorations = 7,
    kChunkBackgroundDecorations = 8,
    kChunkEnemies = 11,
};

// Tile codes: 0-223 terrain (shape = code mod 32), 229-238 marker slots, the rest below.
enum TileCode : uint8_t {
    kTileEmpty = 240,  // what digging leaves: no object is made for it
    kTileStart = 241,
    kTileWater = 242,
    kTileLadder = 243,
    kTileMine = 244,
    kTilePen = 247,
    kTileGoal = 249,
    kTileMovingPlatform = 253,
};

// Tool-belt indices of the abilities.
enum BeltIndex : int {
    kBeltFence = 0,
    kBeltTnt = 1,
    kBeltHayStack = 2,
    kBeltDigVertical = 3,
    kBeltDigDiagonal = 4,
    kBeltDigHorizontal = 5,
    kBeltSteps = 6,
    kBeltSheepLauncher = 7,
    kBeltGate = 8,
    kBeltCount = 9,
};
constexpr uint8_t kUnlimited = 255;
// The tool belt's ability table reads the counts in this order: file byte i is belt index
// kAbilityFileOrder[i].
constexpr std::array<int, kBeltCount> kAbilityFileOrder = {5, 3, 4, 6, 0, 8, 1, 2, 7};

enum Theme : uint8_t { kThemeFarm = 1, kThemeCity = 2, kThemeMountain = 3, kThemeBush = 4, kThemeDemo = 5 };
enum EnemyKind : uint8_t { kEnemyFaller = 1, kEnemyRebounder = 2 };

constexpr size_t kNameWidth = 32;
constexpr size_t kTextWidth = 256;
constexpr size_t kDescriptionWidth = 256;
constexpr size_t kHintWidth = 32;

struct PenRecord {
    uint8_t column = 0;
    uint8_t row = 0;
    uint8_t whiteSheep = 0;
    uint8_t minutes = 0;  // countdown before the first release
    uint8_t seconds = 0;
    uint8_t blackSheep = 0;         // non-zero: one black sheep
    uint8_t blackReleaseIndex = 0;  // it leaves once this many white sheep are out
    uint8_t facing = 0;             // 1 turns the pen; its sheep face yaw 0
    float releaseInterval = 0.0f;   // seconds between releases; version 6 on
};

struct PlatformRecord {
    uint8_t startColumn = 0;
    uint8_t startRow = 0;
    uint8_t endColumn = 0;
    uint8_t endRow = 0;
};

struct EnemyRecord {
    uint8_t column = 0;
    uint8_t row = 0;
    uint8_t kind = kEnemyFaller;
    uint8_t speed100 = 100;  // speed in tiles per second x 100
    uint8_t lane = 0;        // 1: depth -60, otherwise +60
    uint8_t facing = 0;      // 1: yaw 0, otherwise yaw 180
};

struct AmbientColour {
    uint8_t red = 127;
    uint8_t green = 127;
    uint8_t blue = 127;
};

struct LevelDescription {
    uint8_t theme = kThemeFarm;
    std::string name;         // char[32]
    std::string text;         // char[256], the first text
    std::string description;  // char[256], shown in the level list
    std::string hint;         // char[32], the third text
    uint8_t minutes = 0;      // time limit
    uint8_t seconds = 0;
    uint8_t requiredPercent = 0;                // version 6 on
    std::array<uint8_t, kBeltCount> abilities{};  // by tool-belt index (BeltIndex)
    int width = 0;
    int height = 0;
    std::vector<uint8_t> tiles;  // width x height codes, index width x row + column
    std::vector<PenRecord> pens;
    std::vector<PlatformRecord> platforms;
    AmbientColour ambient;
    std::vector<EnemyRecord> enemies;

    void Resize(int columns, int rows, uint8_t fill = kTileEmpty);  // every cell := fill
    uint8_t& Tile(int column, int row) { return tiles[static_cast<size_t>(width * row + column)]; }
    uint8_t Tile(int column, int row) const { return tiles[static_cast<size_t>(width * row + column)]; }
};

// Every chunk of the given version (5 or 6; 6 and later carry the version-6 fields), in the
// order above, ready for editing. Chunk 11 is written even when there are no enemies.
ChunkedFile BuildLevelFile(const LevelDescription& level, uint16_t version = 6);
std::vector<uint8_t> WriteLevelFile(const LevelDescription& level, uint16_t version = 6);
bool SaveLevelFile(const std::string& path, const LevelDescription& level, uint16_t version,
                   std::string* error);

// The chunk bodies one by one, for tests that assemble a file by hand.
std::vector<uint8_t> DescriptionBody(const LevelDescription& level, uint16_t version);
std::vector<uint8_t> AbilitiesBody(const std::array<uint8_t, kBeltCount>& byBeltIndex);
std::vector<uint8_t> TileLayoutBody(const LevelDescription& level);
std::vector<uint8_t> PensBody(const std::vector<PenRecord>& pens, uint16_t version);
std::vector<uint8_t> PlatformsBody(const std::vector<PlatformRecord>& platforms);
std::vector<uint8_t> AmbientLightBody(const AmbientColour& colour);
std::vector<uint8_t> EnemiesBody(const std::vector<EnemyRecord>& enemies);

// Empty when the description makes a sound file; otherwise the first problem: grid size 1-255
// with one code per cell, texts that fit their fields, at most 255 pens, platforms and enemies,
// each on a cell of the grid, a required percent of at most 100.
std::string ValidateLevel(const LevelDescription& level);

}  // namespace levelwriter
