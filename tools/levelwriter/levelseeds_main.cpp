// levelseeds DIR: writes the starting corpus of the level fuzz target, made with the level
// writer: DIR/LevelFile_fuzz holds level files of both versions (one with every record kind)
// and decoration files, since the target reads each input both ways. DIR/INIFile_fuzz holds the
// INI texts a level's data holds beside it (an enemy's size) and the reader's awkward lines;
// DIR/Profile_fuzz holds two player profiles.
#include "tools/levelwriter/ChunkedFile.h"
#include "tools/levelwriter/LevelText.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Small levels: the fuzzer finds its way from a few chunks of each kind faster than from many.
const char* const kLevels[] = {
    // every record kind and every fixed tile, with decorations
    "name: Seed\n"
    "text: Lead them home.\n"
    "description: Every kind of record\n"
    "hint: Mind the water\n"
    "theme: city\n"
    "time: 1:30\n"
    "percent: 50\n"
    "abilities: fence=2 gate=1 tnt=unlimited haystack=1 steps=1 launcher=1 dig_vertical=1\n"
    "ambient: 100 110 120\n"
    "legend: # = 12\n"
    "legend: / = 3\n"
    "map:\n"
    ".............\n"
    ".S.P..L=..MG.\n"
    "###/W########\n"
    "#############\n"
    "\n"
    "pen: col=3 row=1 white=2 black=1 black_at=1 time=0:05 interval=1.5\n"
    "platform: col=7 row=1 end_col=8 end_row=1\n"
    "enemy: col=5 row=1 kind=rebounder speed=1.5 lane=1 facing=1\n"
    "placeable: model=0 scale=1,1,1 rotation=0,45,0 position=5,5,-10\n"
    "background: model=3 scale=2,2,2 rotation=0,90,0 position=0,-40,-200\n",
    // the least a level holds
    "name: Least\n"
    "legend: # = 12\n"
    "map:\n"
    ".S.G.\n"
    "#####\n",
};

// INI files: an enemy's size as the data has it, and lines that try the reader's edges.
const char* const kINIFiles[] = {
    "[size_in_tiles]\nheight = 1.5\nlength = 0.5\n",
    "[size_in_tiles]\r\nheight=1\r\n",
    "; enemy\r\n[size_in_tiles]\r\nheight = 2\r\n\tsp ace\t= 1\nname = \"Redovu Rev\"\nbare = Redovu Rev\n"
    "comment = 1 ; x\nbefore = ab\"cd ef\"gh\nempty =\nblanks = \"   \"\nnovalue\n[open\nk = v\n"
    "on = TRUE\ncount = -12\nopen = \"never closed\nlast = end",
};

// A profile: three name bytes, time played, drinks and the record count (big-endian), then per
// level an unlocked byte and best time, wool and cash (little-endian floats).
std::vector<uint8_t> Profile(const char* name, uint32_t levels, float bestTime) {
    std::vector<uint8_t> bytes(name, name + 3);
    for (uint32_t value : {3661u, 2u, levels}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    for (uint32_t i = 0; i < levels; ++i) {
        bytes.push_back(i < 5 ? 1 : 0);
        for (float value : {i == 0 ? bestTime : 0.0f, i == 0 ? 30.0f : 0.0f, i == 0 ? 90.0f : 0.0f}) {
            uint8_t le[4];
            std::memcpy(le, &value, 4);  // the machine's order: little-endian here
            bytes.insert(bytes.end(), le, le + 4);
        }
    }
    return bytes;
}

bool Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    if (!levelwriter::SaveBytes(path.string(), bytes, &error)) {
        std::fprintf(stderr, "levelseeds: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: levelseeds DIR\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "LevelFile_fuzz";
    std::filesystem::create_directories(folder);
    int index = 0;
    for (const char* text : kLevels) {
        levelwriter::LevelText level;
        levelwriter::TextError error;
        if (!levelwriter::ParseLevelText(text, level, error)) {
            std::fprintf(stderr, "levelseeds: seed %d: %s\n", index, error.Message().c_str());
            return 1;
        }
        for (uint16_t version : {uint16_t{5}, uint16_t{6}}) {
            const std::string stem = "seed_level_" + std::to_string(index) + "_v" + std::to_string(version);
            if (!Save(folder / (stem + ".wnl"), levelwriter::Serialise(levelwriter::BuildLevelFile(level.level, version))) ||
                !Save(folder / (stem + ".wnb"),
                      levelwriter::Serialise(levelwriter::BuildDecorationFile(level.decorations, version)))) {
                return 1;
            }
        }
        ++index;
    }
    const std::filesystem::path iniFolder = std::filesystem::path(argv[1]) / "INIFile_fuzz";
    std::filesystem::create_directories(iniFolder);
    index = 0;
    for (const char* text : kINIFiles) {
        const std::string bytes(text);
        if (!Save(iniFolder / ("seed_" + std::to_string(index++) + ".ini"),
                  std::vector<uint8_t>(bytes.begin(), bytes.end()))) {
            return 1;
        }
    }
    const std::filesystem::path profiles = std::filesystem::path(argv[1]) / "Profile_fuzz";
    std::filesystem::create_directories(profiles);
    if (!Save(profiles / "seed_profile_abc", Profile("ABC", 6, 42.5f)) ||
        !Save(profiles / "seed_profile_kqv", Profile("KQV", 2, 0.0f))) {
        return 1;
    }
    return 0;
}
