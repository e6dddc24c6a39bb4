// A player profile: under a three-character name, which levels are unlocked and the best time,
// wool and cash of each, with the time played and the drinks taken. One file per profile,
// "data/profiles/<name>.wnp":
//   0  3       name, no terminator
//   3  4       time played (s), u32 big-endian
//   7  4       drinks, u32 big-endian
//   11 4       N, the number of level records, u32 big-endian
//   15 13 x N  records: u8 unlocked, then best time, wool, cash (f32, little-endian each)
#pragma once

#include <cstdint>
#include <string>

class CWNProfile {
public:
    CWNProfile();
    virtual ~CWNProfile();
    virtual bool Release();
    // As many levels as the application has; the first five unlocked, nothing beaten.
    virtual bool Initialise();
    bool Initialise(uint32_t levelCount);

    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }

    // Writes beside the file and renames over it: a failed save keeps the old file whole. The
    // folder is made again when it has gone.
    // False (logged) for a name that is not three letters or digits, or a failed write.
    bool Save() const;
    // fileName as listed in data/profiles/ ("ABC.wnp"). A file that cannot be read whole, or
    // that names no valid profile, leaves the profile as it was and answers false (logged).
    // Records past the profile's level count are ignored; levels past N keep their values.
    bool Load(const std::string& fileName);

    uint32_t GetLevelCount() const { return m_uNumLevels; }
    uint32_t IsLevelUnlocked(uint32_t level) const;  // 0 past the level count
    bool UnlockLevel(uint32_t level);
    bool UnlockNextLevel();
    // A first time is stored and unlocks the next level; later only a smaller one.
    bool SetBestTime(uint32_t level, float seconds);
    bool SetBestWool(uint32_t level, float value);  // stored only when larger
    bool SetBestCash(uint32_t level, float value);  // stored only when larger
    float GetBestTime(uint32_t level) const;        // 0 = not beaten (and past the count)
    float GetBestWool(uint32_t level) const;
    float GetBestCash(uint32_t level) const;
    float GetTotalWool() const;
    float GetTotalCash() const;
    uint32_t GetNumLevelsUnlocked() const;
    uint32_t GetNumLevelsBeaten() const;
    bool AreAllLevelsBeaten() const;

    uint32_t GetTimePlayed() const { return m_uTimePlayed; }
    void AddTimePlayed(uint32_t seconds) { m_uTimePlayed += seconds; }
    uint32_t GetDrinks() const { return m_uDrinks; }
    void AddDrinks(uint32_t count) { m_uDrinks += count; }

    static const uint32_t kNumSpecialNames = 4;
    bool IsSpecialName(uint32_t i) const;
    std::string GetSpecialNameMessage() const;  // empty for an ordinary name
    void ApplySpecialName();                    // the unlock-all name unlocks every level

    // Three ASCII letters or digits: the only names that make a safe file name.
    static bool IsValidName(const std::string& name);
    // A file name as listed: a valid name and ".wnp" in any case ("ABC.wnp").
    static bool IsProfileFileName(const std::string& fileName);

private:
    uint32_t    m_uNumLevels;
    std::string m_name;
    uint32_t*   m_pUnlocked;
    float*      m_pBestTimes;
    float*      m_pWool;
    float*      m_pCash;
    uint32_t    m_uTimePlayed;
    uint32_t    m_uDrinks;
};

// What the summary screen stores for the sheep saved.
float SheepToWool(uint32_t sheep);  // kg
float SheepToCash(uint32_t sheep);  // dollars
