// The level: one loaded level file and its decoration file, and every gameplay object in it (the
// grid with its tile objects, Redovu Rev, the pens with their sheep, the enemies, the decorations,
// the sky box, the cursor, the HUD, the time limit, the music). The application holds one level
// for its whole run and loads level after level into it: Initialise, ParseLevelFile,
// ParseDoz2LevelFile, CreateSkyBox, CreateLevel, play, Release.
#pragma once

#include "engine/core/RtFSManager.h"
#include "engine/core/RwCamera.h"
#include "game/common/CChunkReader.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

class CAbility;
class CBackgroundObject;
class CBlackSheep;
class CCursor;
class CDazedeDez;
class CDigManager;
class CDoz2;
class CEdgeObject;
class CEnemy;
class CGoal;
class CGridArea;
class CGridManager;
class CHUD;
class CLevelInfo;
class CModelManager;
class CPen;
class CPlaceableObject;
class CSheep;
class CSkyBox;
class CSoundReference;
class CTileObject;
class CTimer;
class CWater;
template <class T>
class CTemplateEntityManager;

class CLevel {
public:
    // Themes: 1 farm, 2 city, 3 mountain, 4 bush, 5 demo; 0 none (also a demo level).
    static const uint32_t kNumThemes = 6;

    // How a level ended (GetLevelResult); the summary screen shows the matching message.
    enum Result : uint32_t {
        kResultSuccess = 1,
        kResultBlackSheepDied = 2,
        kResultBlackSheepMissing = 3,  // not every black sheep was saved
        kResultNotEnoughSheep = 4,
        kResultTimeOut = 5,
        kResultDazedeDezDied = 6,
    };

    // A character this close to a blast centre in x and in y is caught by it (three tiles).
    static constexpr float kBlastRange = 120.0f;

    CLevel();
    virtual ~CLevel();
    // The running application's level; null without an application.
    static CLevel* GetCurrent();
    // Frees every object of the loaded level; harmless when nothing is loaded.
    virtual void Release();
    // Starts a new level (releasing a loaded one first).
    virtual bool Initialise(uint32_t levelIndex);
    virtual void Render();
    virtual void Update(float dt);
    virtual void UpdateCharacterStates(float dt);
    virtual void UpdateCharacterAnimations(float dt);

    // --- loading
    // "data/levels/" + fileName; false (after logging) on any fault. A level file must hold its
    // description, abilities and tile layout chunks.
    bool ParseLevelFile(const std::string& fileName);
    // The decoration file beside the level file (its last letter replaced by 'b'); decorations it
    // made before a fault are deleted again.
    bool ParseDoz2LevelFile(const std::string& fileName);
    // Writes every decoration to the decoration file beside the application's level file. The
    // file is written beside it under another name and renamed over it only when every write
    // succeeded, so a failed save keeps the old file whole and leaves nothing else behind.
    bool SaveDoz2LevelFile();
    bool SetupLevel();  // right after the description chunk
    bool CreateSkyBox();
    bool CreateLevel();  // the time limit
    void CreateEditor();  // replaces an existing editor
    CDoz2* GetEditor() const { return m_pDoz2; }

    // The level list's view of a level file: always a record (owned by the caller) with the file
    // name; the level name, theme, hint (the first text) and description when its description
    // chunk can be read.
    static CLevelInfo* ParseLevelNameFromFile(const std::string& fileName);
    // "data/levels/<fileName>": where a level of that name is read and written.
    static std::string GetLevelPath(const std::string& fileName);
    // The data file other than the level's own that stopped the last load (a theme's texture
    // dictionary or ambience), so the player is told of that file; empty when none did.
    const std::string& GetFailedFile() const { return m_failedFile; }

    // --- decorations
    void CreatePlaceableObject(uint8_t modelIndex);
    void CreateBackgroundObject(uint8_t modelIndex);
    void AddPlaceableObject(CPlaceableObject* object) { m_placeableObjects.push_back(object); }
    void AddBackgroundObject(CBackgroundObject* object) { m_backgroundObjects.push_back(object); }
    uint32_t GetNumPlaceableObjects() const { return static_cast<uint32_t>(m_placeableObjects.size()); }
    uint32_t GetNumBackgroundObjects() const { return static_cast<uint32_t>(m_backgroundObjects.size()); }
    CPlaceableObject* GetPlaceableObject(uint32_t i) const;    // null past the end
    CBackgroundObject* GetBackgroundObject(uint32_t i) const;  // null past the end
    void HidePlaceableObjects();  // the decorations and the sky box, for the overview camera
    void ShowPlaceableObjects();

    // --- state
    void SetPaused(bool paused) { m_uHalted = m_uTimeStopped = paused ? 1u : 0u; }
    bool IsHalted() const { return m_uHalted != 0; }
    bool IsReleased() const { return m_uReleased != 0; }
    bool IsInitialised() const { return m_uInitialised != 0; }
    bool IsDemoLevel() const { return m_uTheme == 0 || m_uTheme == 5; }
    bool HasStandardGridHeight() const;
    float GetDeltaTime() const { return m_fDeltaTime; }
    void SetTimeScale(float value) { m_fDeltaTime = value; }
    void SetFastForward(bool on) { m_uFastForward = on ? 1u : 0u; }
    bool IsFastForward() const { return m_uFastForward != 0; }

    // --- what the level file gave
    uint16_t GetVersion() const { return m_uVersion; }
    uint32_t GetTheme() const { return m_uTheme; }
    const char* GetThemeName() const;  // "farmtheme" ... "demotheme"; "" without a theme
    const std::string& GetName() const { return m_name; }
    const std::string& GetText() const { return m_text; }
    const std::string& GetDescription() const { return m_description; }
    const std::string& GetHint() const { return m_hint; }
    uint8_t GetMinutes() const { return m_uMinutes; }
    uint8_t GetSeconds() const { return m_uSeconds; }
    uint8_t GetRequiredPercent() const { return m_uRequiredPercent; }
    uint32_t GetLevelIndex() const { return m_uLevelIndex; }
    uint32_t GetGridWidth() const;  // in tiles; 0 without a grid

    // --- the objects
    CGridManager* GetGrid() const { return m_pGrid; }
    CHUD* GetHUD() const { return m_pHUD; }
    CTimer* GetTimer() const { return m_pTimer; }
    CDazedeDez* GetDazedeDez() const { return m_pDazedeDez; }
    CCursor* GetCursor() const { return m_pCursor; }
    CSkyBox* GetSkyBox() const { return m_pSkyBox; }
    CDigManager* GetDigManager() const { return m_pDigManager; }
    CSoundReference* GetMusic() const { return m_pMusic; }
    CGoal* GetGoal() const;  // the grid's; null without one
    CTemplateEntityManager<CAbility>* GetAbilityManager() const { return m_pAbilityManager; }
    CTemplateEntityManager<CWater>* GetWaterManager() const { return m_pWaterManager; }
    bool AddAbility(CAbility* ability);
    bool RemoveAbility(CAbility* ability);
    // Stores the water under its serial; false when the serial is taken. A level without a water
    // manager (none made yet, or released) stores nothing and answers true.
    bool AddWater(CWater* water);
    bool RemoveWater(CWater* water);  // true when it was stored

    // Objects that released themselves during play (a TNT after its explosion) and wait here to
    // be deleted with the level.
    void QueueForRemoval(CAbility* object);
    uint32_t GetNumQueuedForRemoval() const { return static_cast<uint32_t>(m_removalQueue.size()); }

    uint32_t GetNumPens() const { return m_uNumPens; }
    CPen* GetPen(uint32_t i) const { return i < m_uNumPens ? m_ppPens[i] : nullptr; }
    uint32_t GetNumEnemies() const { return m_uEnemiesActive; }
    CEnemy* GetEnemy(uint32_t i) const { return i < m_uEnemiesActive ? m_ppEnemies[i] : nullptr; }

    // --- sheep, counted by kind; totals include the sheep still in pens
    uint32_t GetNumWhiteSheep() const { return m_uWhiteSheepTotal; }
    uint32_t GetNumBlackSheep() const { return m_uBlackSheepTotal; }
    uint32_t GetNumActiveWhiteSheep() const { return m_uWhiteSheepActive; }
    uint32_t GetNumActiveBlackSheep() const { return m_uBlackSheepActive; }
    uint32_t GetNumSheepRequired() const;
    void AddWhiteSheepSaved();
    void AddBlackSheepSaved();
    uint32_t GetNumWhiteSheepSaved() const { return m_uWhiteSheepSaved; }
    uint32_t GetNumBlackSheepSaved() const { return m_uBlackSheepSaved; }
    void AddWhiteSheepDead() { m_uWhiteSheepDead += 1; }
    void AddBlackSheepDead() { m_uBlackSheepDead += 1; }
    uint32_t GetNumWhiteSheepDead() const { return m_uWhiteSheepDead; }
    uint32_t GetNumBlackSheepDead() const { return m_uBlackSheepDead; }
    // Drinks Redovu Rev took in this level; each costs the summary's cash 5 dollars.
    void AddDrinkTaken() { m_uDrinksTaken += 1; }
    uint32_t GetNumDrinksTaken() const { return m_uDrinksTaken; }
    // A pen letting a sheep out; false (the sheep not taken) when the array is full.
    bool AddWhiteSheep(CSheep* sheep);
    bool AddBlackSheep(CBlackSheep* sheep);
    bool AddEnemy(CEnemy* enemy);
    CSheep* GetWhiteSheep(uint32_t i) const;       // the i-th released white sheep; null past them
    CBlackSheep* GetBlackSheep(uint32_t i) const;  // the i-th released black sheep; null past them
    float GetTimeTaken() const;

    // --- the end of the level
    // The first that holds: time out, Redovu Rev dead, a black sheep dead, a black sheep not
    // saved, fewer sheep saved than required; otherwise success.
    uint32_t GetLevelResult() const;

    // --- what the characters meet
    // Every character's ground height again, after the terrain changed under them.
    void UpdateGroundHeights();
    static bool IsWithinBlastRange(const RwV3d* position, const RwV3d* centre);
    // A TNT going off on its grid point (nothing when it stands on none): Redovu Rev dies, and
    // every released sheep and enemy within range meets the blast, except those already dead or
    // in the goal.
    void ApplyTNTBlast(const CEdgeObject* tnt);
    // An enemy and a sheep in the same cell and the same depth half fight: the sheep meets the
    // enemy and the enemy starts fighting, unless either is dead, the enemy is fighting already
    // or the sheep is in the goal.
    void UpdateEnemySheepEncounters();

    // --- music (nothing in the demo level)
    bool CreateBackgroundMusic();
    void PlayBackgroundMusic();
    void StopBackgroundMusic();

private:
    bool ParseHeader(CChunkReader& file);
    bool CreateChunkOffsetMap(CChunkReader& file);
    bool ParseChunks(CChunkReader& file);
    bool ParseChunk(uint32_t id, CChunkReader& file);
    bool ParseLevelDescription(CChunkReader& file);
    bool ParseDazedeDezAbilities(CChunkReader& file);
    static void PreloadAbilityModels(CModelManager* models);
    bool ParseLevelTileLayout(CChunkReader& file);
    bool ParsePens(CChunkReader& file);
    bool ParseMovingPlatforms(CChunkReader& file);
    bool ParseAmbientLight(CChunkReader& file);
    bool ParseEnemies(CChunkReader& file);
    bool ParseDoz2Header(CChunkReader& file);
    bool WriteLevelFile();
    bool WriteDoz2Header(RtFile* file);
    bool WritePlaceableObjects(RtFile* file);   // chunk 7
    bool WriteBackgroundObjects(RtFile* file);  // chunk 8
    bool ParsePlaceableObjects(CChunkReader& file, uint32_t length);
    bool ParseBackgroundObjects(CChunkReader& file, uint32_t length);
    // The playing cell (column, row), or null (after logging what) when it lies outside the grid.
    CGridArea* GetPlayingArea(uint32_t column, uint32_t row, const char* what) const;
    CGridArea* ReadPlayingArea(RtFile* stream, const char* what) const;  // u8 column, u8 row
    RwV3d GetStartPoint() const;  // the floor of the start cell
    void DeleteDecorations(size_t keepPlaceable, size_t keepBackground);
    // Each released white sheep, then each released black sheep.
    template <class Operation>
    void ForEachSheep(Operation operation);
    // Each released white sheep, each released black sheep, each enemy, in that order.
    template <class Operation>
    void ForEachSheepAndEnemy(Operation operation);
    void FlashStatusIconIfEnoughSaved();  // once the saved sheep reach the required number
    void ShowDecorations(bool shown);  // the decorations and the sky box in or out of the world

    uint32_t m_uReleased;
    uint32_t m_uFastForward;
    uint32_t m_uTimeStopped;
    float    m_fDeltaTime;
    uint32_t m_uInitialised;
    uint32_t m_uHalted;
    CHUD*        m_pHUD;
    CTimer*      m_pTimer;
    CDigManager* m_pDigManager;
    uint8_t      m_uChunkCursor;
    uint16_t     m_uVersion;
    uint32_t     m_uTheme;
    std::string  m_name;
    std::string  m_text;
    std::string  m_description;
    uint8_t      m_uMinutes;
    uint8_t      m_uSeconds;
    std::string  m_hint;
    std::string  m_failedFile;
    uint8_t      m_uRequiredPercent;
    CGridManager* m_pGrid;
    CDazedeDez*   m_pDazedeDez;
    uint32_t      m_uNumPens;
    uint32_t      m_uWhiteSheepDead;
    uint32_t      m_uWhiteSheepActive;
    uint32_t      m_uWhiteSheepTotal;
    CSheep**      m_ppWhiteSheep;  // names the pens' sheep; the pens own them
    uint32_t      m_uBlackSheepDead;
    uint32_t      m_uBlackSheepActive;
    uint32_t      m_uBlackSheepTotal;
    CBlackSheep** m_ppBlackSheep;  // names the pens' sheep; the pens own them
    uint32_t      m_uEnemiesActive;
    uint32_t      m_uNumEnemies;   // room in the enemy array
    CEnemy**      m_ppEnemies;     // owned
    std::map<uint32_t, CChunkReader::Chunk> m_chunkOffsets;
    std::vector<CPlaceableObject*>  m_placeableObjects;   // owned
    std::vector<CBackgroundObject*> m_backgroundObjects;  // owned
    CDoz2*    m_pDoz2;
    CSkyBox*  m_pSkyBox;
    CCursor*  m_pCursor;
    CTemplateEntityManager<CAbility>* m_pAbilityManager;
    CTemplateEntityManager<CWater>*   m_pWaterManager;
    std::deque<CAbility*> m_removalQueue;  // owned
    CPen**    m_ppPens;  // names the pens; their cells own them
    uint32_t  m_uWhiteSheepSaved;
    uint32_t  m_uBlackSheepSaved;
    CSoundReference* m_pMusic;
    uint32_t  m_uLevelIndex;
    uint32_t  m_uDrinksTaken = 0;
};
