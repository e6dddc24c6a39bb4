/*
 * Keeps a player profile in four per-level arrays sized by Initialise, and moves it to and from
 * one binary file per name. Every getter and setter checks its level against m_uNumLevels, so an
 * uninitialised profile answers 0 or false everywhere. Load keeps only the first min(N, level
 * count) records, so the profile must be initialised to its level count before loading. Save
 * stages the whole file in a .tmp file and replaces the real one only after every write succeeded,
 * and Load checks the whole file in locals before any member changes. The best time doubles as the
 * beaten mark: 0 means not beaten, and a level's first time unlocks the lowest locked level.
 */
#include "game/input/CWNProfile.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "game/common/BinaryFile.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Save and Load both join this directly to a file name, so it must keep its trailing slash.
const char kFolder[] = "data/profiles/";
// Three name bytes plus three u32 fields: 3 + 4 + 4 + 4 = 15.
const uint32_t kHeaderSize = 15;
// One unlocked byte plus three 4-byte floats: 1 + 12 = 13.
const uint32_t kRecordSize = 13;
const uint32_t kFirstUnlocked = 5;  // a new profile may play this many levels

// A name that swaps the greeting for message; it is compared exactly, so case matters.
struct SpecialName {
    const char* name;
    const char* message;
};
// The last entry unlocks every level.
const SpecialName kSpecialNames[CWNProfile::kNumSpecialNames] = {
    {"DLM", "Hi Dulie!"}, {"VRN", "Hi Varne!"}, {"OKT", "Hi Oskel!"}, {"KQV", "All Levels Unlocked!"}};
// Index into kSpecialNames of the unlock-all entry that ApplySpecialName checks, the last of its
// four entries.
const uint32_t kUnlockAllName = 3;

// Compares character ranges directly, so only the 62 ASCII letters and digits pass, whatever the
// locale.
bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The whole size of an open file, or false when it cannot be told.
bool FileSize(RtFile* file, uint64_t* size) {
    // Seeks to the end so Tell gives the size, then back to the start so the reads begin at the
    // name.
    if (!BinaryFileSeek(file, 0, 2)) {
        return false;
    }
    *size = BinaryFileTell(file);
    return BinaryFileSeek(file, 0, 0);
}

// A time, wool or cash figure the game could have stored: none is negative, and a NaN best time
// shows as "nan:nan" and can never be beaten.
bool IsStoredFigure(float value) { return std::isfinite(value) && value >= 0.0f; }

}  // namespace

// Starts with no arrays and zero levels, so every level getter answers 0 until Initialise runs.
CWNProfile::CWNProfile()
    : m_uNumLevels(0), m_pUnlocked(nullptr), m_pBestTimes(nullptr), m_pWool(nullptr), m_pCash(nullptr),
      m_uTimePlayed(0), m_uDrinks(0) {}

CWNProfile::~CWNProfile() { Release(); }

// The arrays and the count are cleared together, so the bounds checks never reach a freed array;
// the name, time played and drinks are kept.
bool CWNProfile::Release() {
    delete[] m_pUnlocked;
    delete[] m_pBestTimes;
    delete[] m_pWool;
    delete[] m_pCash;
    m_pUnlocked = nullptr;
    m_pBestTimes = nullptr;
    m_pWool = nullptr;
    m_pCash = nullptr;
    m_uNumLevels = 0;
    return true;
}

bool CWNProfile::Initialise() {
    // With no application the profile gets zero levels and holds only its name and totals.
    CWoolrun* application = CWoolrun::PeekInstance();
    return Initialise(application != nullptr ? application->GetNumLevels() : 0);
}

bool CWNProfile::Initialise(uint32_t levelCount) {
    // Releasing first lets Initialise run again with a new level count without leaking the old
    // arrays; every level's figures are lost.
    Release();
    m_uNumLevels = levelCount;
    if (levelCount == 0) {
        return true;
    }
    // The () zero-fills each array: every level locked, with no best time, wool or cash.
    m_pUnlocked = new uint32_t[levelCount]();
    m_pBestTimes = new float[levelCount]();
    m_pWool = new float[levelCount]();
    m_pCash = new float[levelCount]();
    // Unlocks min(levelCount, 5): 3 levels unlock all 3, 20 levels unlock the first 5.
    for (uint32_t i = 0; i < levelCount && i < kFirstUnlocked; ++i) {
        m_pUnlocked[i] = 1;
    }
    return true;
}

// The size check comes first, so name[1] and name[2] are never read past a shorter string.
bool CWNProfile::IsValidName(const std::string& name) {
    return name.size() == 3 && IsAsciiLetterOrDigit(name[0]) && IsAsciiLetterOrDigit(name[1]) &&
           IsAsciiLetterOrDigit(name[2]);
}

// The file name as listed: a valid name and ".wnp" in any case.
bool CWNProfile::IsProfileFileName(const std::string& fileName) {
    // Three name characters, a dot and three extension characters: "ab1.WNP" passes, while
    // "ab1.wnpx" and "a_1.wnp" fail.
    if (fileName.size() != 7 || !IsValidName(fileName.substr(0, 3)) || fileName[3] != '.') {
        return false;
    }
    static const char kExtension[] = "wnp";
    for (int i = 0; i < 3; ++i) {
        char c = fileName[4 + i];
        // Only ASCII capitals are lowered before the compare, so any mix of case in the extension
        // matches.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kExtension[i]) {
            return false;
        }
    }
    return true;
}

bool CWNProfile::Save() const {
    // The name becomes the file name, so only a three letter or digit name reaches the path built
    // below.
    if (!IsValidName(m_name)) {
        return LogFailure("CWNProfile::Save()", "FAILED: the profile's name makes no file name");
    }
    // The folder may have gone while the program ran (removed by hand): a save makes it again.
    BinaryFileMakeFolder(kFolder);
    // A profile named "ABC" goes to data/profiles/ABC.wnp, staged as data/profiles/ABC.wnp.tmp.
    const std::string path = kFolder + m_name + ".wnp";
    const std::string temporary = path + ".tmp";
    RtFile* file = BinaryFileOpen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return LogFailure("CWNProfile::Save()", "FAILED: Could not open the profile file");
    }
    // The && chain stops at the first failed write, and ok carries that failure into the record
    // loop, which then writes nothing more.
    bool ok = WriteU8(file, static_cast<uint8_t>(m_name[0])) && WriteU8(file, static_cast<uint8_t>(m_name[1])) &&
              WriteU8(file, static_cast<uint8_t>(m_name[2])) && WriteU32BE(file, m_uTimePlayed) &&
              WriteU32BE(file, m_uDrinks) && WriteU32BE(file, m_uNumLevels);
    for (uint32_t i = 0; ok && i < m_uNumLevels; ++i) {
        // Each record is the unlocked value narrowed to one byte, then the three floats: 20 levels
        // make a file of 15 + 20 × 13 = 275 bytes.
        ok = WriteU8(file, static_cast<uint8_t>(m_pUnlocked[i])) && Write32LE(file, m_pBestTimes[i]) &&
             Write32LE(file, m_pWool[i]) && Write32LE(file, m_pCash[i]);
    }
    // Closed whether or not the writes succeeded, before the temporary file is renamed or deleted.
    BinaryFileClose(file);
    // Only a whole new file replaces the old one, in one step.
    if (!ok || !BinaryFileReplace(temporary.c_str(), path.c_str())) {
        // On any failure the temporary file goes, so only the old profile file is left.
        BinaryFileDelete(temporary.c_str());
        return LogFailure("CWNProfile::Save()", "FAILED: Could not write the profile file");
    }
    return true;
}

bool CWNProfile::Load(const std::string& fileName) {
    // Only a name that passes as a listed profile file, never a path, is joined to the folder.
    if (!IsProfileFileName(fileName)) {
        return LogFailure("CWNProfile::Load()", "FAILED: not a profile file name");
    }
    RtFile* file = BinaryFileOpen((kFolder + fileName).c_str(), "rb");
    if (file == nullptr) {
        return LogFailure("CWNProfile::Load()", "FAILED: Could not open the profile file");
    }
    // Everything is read and checked before the profile changes: a bad file changes nothing.
    uint64_t size = 0;
    // Four zero-filled bytes, so the three name bytes read below end with a terminator for
    // IsValidName and the string assignment.
    char name[4] = {};
    uint32_t timePlayed = 0;
    uint32_t drinks = 0;
    uint32_t count = 0;
    // The size is checked before the header reads, so a file shorter than 15 bytes fails without
    // reading.
    bool ok = FileSize(file, &size) && size >= kHeaderSize && ReadChars(file, name, 3) &&
              ReadU32BE(file, &timePlayed) && ReadU32BE(file, &drinks) && ReadU32BE(file, &count);
    // Computed in 64 bits so a huge N cannot wrap: N = 4 needs at least 15 + 52 = 67 bytes. Bytes
    // past the announced records are allowed.
    ok = ok && size >= kHeaderSize + uint64_t(kRecordSize) * count;
    // Only records both the file and the profile hold are read: 30 records into a 20-level profile
    // keep 20, while 10 records leave levels 10 to 19 as they were.
    const uint32_t kept = ok ? (count < m_uNumLevels ? count : m_uNumLevels) : 0;
    std::vector<uint8_t> unlocked(kept);
    std::vector<float> times(kept), wool(kept), cash(kept);
    for (uint32_t i = 0; ok && i < kept; ++i) {
        ok = ReadU8(file, &unlocked[i]) && Read32LE(file, &times[i]) && Read32LE(file, &wool[i]) &&
             Read32LE(file, &cash[i]);
    }
    BinaryFileClose(file);
    if (!ok) {
        return LogFailure("CWNProfile::Load()", "FAILED: the profile file is cut short");
    }
    if (!IsValidName(name)) {  // it would become the path of the next save
        return LogFailure("CWNProfile::Load()", "FAILED: the profile file names no valid profile");
    }
    for (uint32_t i = 0; i < kept; ++i) {
        // Every kept figure is checked before any is stored, so one bad value rejects the whole
        // file.
        if (!IsStoredFigure(times[i]) || !IsStoredFigure(wool[i]) || !IsStoredFigure(cash[i])) {
            return LogFailure("CWNProfile::Load()", "FAILED: the profile file holds a negative or not finite figure");
        }
    }
    // Only here, with every check passed, does the profile change.
    m_name = name;
    m_uTimePlayed = timePlayed;
    m_uDrinks = drinks;
    for (uint32_t i = 0; i < kept; ++i) {
        // The file's unlocked byte is stored as it is, so any nonzero byte reads as unlocked.
        m_pUnlocked[i] = unlocked[i];
        m_pBestTimes[i] = times[i];
        m_pWool[i] = wool[i];
        m_pCash[i] = cash[i];
    }
    // A file saved under the unlock-all name opens every level on each load, including levels past
    // N.
    ApplySpecialName();
    return true;
}

// Returns the stored value itself, so a loaded byte other than 1 comes back as that byte.
uint32_t CWNProfile::IsLevelUnlocked(uint32_t level) const { return level < m_uNumLevels ? m_pUnlocked[level] : 0; }

bool CWNProfile::UnlockLevel(uint32_t level) {
    if (level >= m_uNumLevels) {
        return false;
    }
    m_pUnlocked[level] = 1;
    return true;
}

// Opens the lowest locked level, not necessarily the one after the level just played: with levels
// 0 to 4 and 7 unlocked it opens 5.
bool CWNProfile::UnlockNextLevel() {
    for (uint32_t i = 0; i < m_uNumLevels; ++i) {
        if (m_pUnlocked[i] == 0) {
            m_pUnlocked[i] = 1;
            return true;
        }
    }
    return false;
}

bool CWNProfile::SetBestTime(uint32_t level, float seconds) {
    if (level >= m_uNumLevels) {
        return false;
    }
    // Zero marks an unbeaten level, so the first time stored, of any value, counts as beating it.
    if (m_pBestTimes[level] == 0.0f) {
        m_pBestTimes[level] = seconds;
        // Runs once for each newly beaten level; a better time later unlocks nothing.
        UnlockNextLevel();
        return true;
    }
    // An equal or slower time changes nothing and answers false.
    if (seconds < m_pBestTimes[level]) {
        m_pBestTimes[level] = seconds;
        return true;
    }
    return false;
}

bool CWNProfile::SetBestWool(uint32_t level, float value) {
    // Written as !(value > …) so a NaN, which compares false with everything, is also refused.
    if (level >= m_uNumLevels || !(value > m_pWool[level])) {
        return false;
    }
    m_pWool[level] = value;
    return true;
}

bool CWNProfile::SetBestCash(uint32_t level, float value) {
    if (level >= m_uNumLevels || !(value > m_pCash[level])) {
        return false;
    }
    m_pCash[level] = value;
    return true;
}

// A level past the count reads 0, the same as an unbeaten level or one with no wool or cash.
float CWNProfile::GetBestTime(uint32_t level) const { return level < m_uNumLevels ? m_pBestTimes[level] : 0.0f; }
float CWNProfile::GetBestWool(uint32_t level) const { return level < m_uNumLevels ? m_pWool[level] : 0.0f; }
float CWNProfile::GetBestCash(uint32_t level) const { return level < m_uNumLevels ? m_pCash[level] : 0.0f; }

// Sums as floats from level 0 up; with zero levels the total is 0.
float CWNProfile::GetTotalWool() const {
    float total = 0.0f;
    for (uint32_t i = 0; i < m_uNumLevels; ++i) {
        total += m_pWool[i];
    }
    return total;
}

float CWNProfile::GetTotalCash() const {
    float total = 0.0f;
    for (uint32_t i = 0; i < m_uNumLevels; ++i) {
        total += m_pCash[i];
    }
    return total;
}

uint32_t CWNProfile::GetNumLevelsUnlocked() const {
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_uNumLevels; ++i) {
        count += m_pUnlocked[i] != 0 ? 1 : 0;
    }
    return count;
}

// Counts the levels with a nonzero best time, the mark SetBestTime leaves.
uint32_t CWNProfile::GetNumLevelsBeaten() const {
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_uNumLevels; ++i) {
        count += m_pBestTimes[i] != 0.0f ? 1 : 0;
    }
    return count;
}

// Also true for a profile with zero levels, since 0 beaten equals 0 levels.
bool CWNProfile::AreAllLevelsBeaten() const { return GetNumLevelsBeaten() == m_uNumLevels; }

// An exact, case-sensitive compare; an index of 4 or more is never special.
bool CWNProfile::IsSpecialName(uint32_t i) const { return i < kNumSpecialNames && m_name == kSpecialNames[i].name; }

// The four special names differ from one another, so at most one can match.
std::string CWNProfile::GetSpecialNameMessage() const {
    for (uint32_t i = 0; i < kNumSpecialNames; ++i) {
        if (IsSpecialName(i)) {
            return kSpecialNames[i].message;
        }
    }
    return std::string();
}

void CWNProfile::ApplySpecialName() {
    // Only the unlock-all entry acts here; the other special names change nothing but the
    // greeting.
    if (IsSpecialName(kUnlockAllName)) {
        for (uint32_t i = 0; i < m_uNumLevels; ++i) {
            m_pUnlocked[i] = 1;
        }
    }
}

// Six per sheep: 5 sheep give 30.
float SheepToWool(uint32_t sheep) { return static_cast<float>(sheep) * 6.0f; }
// Three per unit of wool, so 18 per sheep: 5 sheep give 90.
float SheepToCash(uint32_t sheep) { return SheepToWool(sheep) * 3.0f; }
