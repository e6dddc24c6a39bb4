/*
 * Loads and runs one level. The level file builds, chunk by chunk in a fixed order, the grid, the
 * HUD with Redovu Rev, the pens with their sheep, moving platforms, ambient light and enemies; a
 * decoration file beside it holds the placeable and background decorations that the editor writes
 * back. Initialise resets the level, ParseLevelFile builds it, and CreateLevel then needs the HUD
 * from the abilities chunk for the time limit. Update runs each frame: states, then animations,
 * then movement, then enemy meetings. The level owns the HUD, timer, grid, managers, Redovu Rev,
 * enemies and decorations; grid cells own the pens, pens own their sheep, and the level's pen and
 * sheep arrays only name them.
 */
#include "game/level/CLevel.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "app/states/CStateWoolrunLevelSummary.h"
#include "game/abilities/CAbility.h"
#include "game/abilities/CDigManager.h"
#include "game/abilities/CEdgeObject.h"
#include "game/characters/CBlackSheep.h"
#include "game/characters/CDazedeDez.h"
#include "game/characters/CEnemy.h"
#include "game/characters/CEnemyFall.h"
#include "game/characters/CEnemyRebound.h"
#include "game/characters/CSheep.h"
#include "game/characters/CStateDazedeDezIdleLong.h"
#include "game/characters/CStateDazedeDezSpawn.h"
#include "game/characters/CStateEnemyFighting.h"
#include "game/characters/CStateSheepEncounterEnemy.h"
#include "game/characters/CStateSheepEncounteredTNTBlast.h"
#include "game/common/BinaryFile.h"
#include "game/common/CTemplateEntityManager.h"
#include "game/common/CTimer.h"
#include "game/editor/CDoz2.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/grid/CGridPoint.h"
#include "game/level/CBackgroundObject.h"
#include "game/level/CLevelInfo.h"
#include "game/level/CPlaceableObject.h"
#include "game/level/CSkyBox.h"
#include "game/tiles/CGoal.h"
#include "game/tiles/CMovingPlatform.h"
#include "game/tiles/CPen.h"
#include "game/tiles/CWater.h"
#include "gui/CGUIStatIcon.h"
#include "gui/CHUD.h"
#include "present/CAtomic.h"
#include "present/CCursor.h"
#include "present/CLevelCamera.h"
#include "present/CModelManager.h"
#include "present/CSoundManager.h"
#include "present/CSoundReference.h"
#include "present/LoadPNGTexture.h"

#include <cmath>
#include <set>

namespace {

// Both the level file and the decoration file are found here; GetLevelPath only prefixes it.
const char* const kLevelFolder = "data/levels/";
const uint16_t kLevelMagic = 0x6942;       // "iB"
const uint16_t kDecorationMagic = 0x6943;  // "iC"
// The required percent and a pen's release interval exist from this version on.
const uint16_t kVersionWithPercent = 6;

// Indexed by the description's theme byte; ParseLevelDescription refuses any byte of kNumThemes or
// more.
const char* const kThemeNames[CLevel::kNumThemes] = {"", "farmtheme", "citytheme", "mountaintheme", "bushtheme",
                                                     "demotheme"};
// The theme for which SetupLevel adds colour_xdstex.png to the level's textures.
const uint32_t kDemoTheme = 5;

// Chunk ids shared by both files; 7 and 8 are read only from the decoration file, and ParseChunk
// passes over 9 and 10.
enum : uint32_t {
    kChunkDescription = 1,
    kChunkAbilities = 2,
    kChunkTileLayout = 3,
    kChunkPens = 4,
    kChunkMovingPlatforms = 5,
    kChunkAmbientLight = 6,
    kChunkPlaceableObjects = 7,
    kChunkBackgroundObjects = 8,
    kChunkEnemies = 11,
};

// The tile layout (which holds the start cell) comes before the abilities (which put Redovu Rev
// there).
const uint32_t kChunkOrder[] = {1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11};

// Field widths of the description chunk.
const uint32_t kNameWidth = 32;
const uint32_t kTextWidth = 256;
const uint32_t kHintWidth = 32;
// 1 + 32 + 256 + 256 + 1 + 1 + 32 = 579 bytes: theme, name, text, description, minutes, seconds
// and hint; version 6 adds one percent byte.
const uint32_t kDescriptionSize = 1 + kNameWidth + kTextWidth + kTextWidth + 1 + 1 + kHintWidth;

// The abilities chunk must hold at least these nine bytes before the HUD is given the stream.
const uint32_t kNumAbilityCounts = 9;
// Record sizes after the count byte; a pen record grows by its release interval in version 6.
const uint32_t kPenRecordSize = 8;
// A version 6 pen record is 8 + 4 = 12 bytes, an older one 8.
const uint32_t kPenIntervalSize = 4;
// Column and row, then what the platform's ParseRecord reads: 4 bytes in all.
const uint32_t kPlatformRecordSize = 4;
// Column, row, kind, speed, lane and facing, one byte each.
const uint32_t kEnemyRecordSize = 6;
// Any other kind byte fails the whole enemies chunk.
const uint8_t kEnemyFaller = 1;
const uint8_t kEnemyRebounder = 2;
// Depth lanes (CGridPoint): lane 1 of the file is index 2 (-60), any other index 5 (+60).
const int32_t kEnemyNearLane = 2;
const int32_t kEnemyFarLane = 5;

// The time limit's icon sits this far above the bottom of the client area.
const float kTimerIconRise = 128.0f;
// A blast is measured from its grid point at this depth lane (z = -30).
const int32_t kBlastDepthLane = 3;
// HasStandardGridHeight compares the grid's row count with this.
const uint32_t kStandardGridHeight = 18;

// A decoration chunk's size counts its records only; the u32 count before them comes on top.
uint64_t DecorationBodyLength(uint32_t id, uint32_t size) {
    // A background chunk announcing 74 bytes (two records) spans 78; one announcing 0 spans 0,
    // since WriteDecorations writes no count then.
    const bool decorations = id == kChunkPlaceableObjects || id == kChunkBackgroundObjects;
    return decorations && size > 0 ? static_cast<uint64_t>(size) + 4 : size;
}

// n characters of a text field; the text ends at its first NUL.
bool ReadText(RtFile* file, uint32_t n, std::string* text) {
    // One byte longer than the field and zero-filled, so a field with no NUL still ends: a
    // 32-letter name keeps all 32.
    std::vector<char> buffer(n + 1, '\0');
    if (!ReadChars(file, buffer.data(), n)) {
        return false;
    }
    *text = buffer.data();
    return true;
}

// Nulls the pointer as it deletes, so Release can run again, as the destructor does after an
// explicit call, without deleting twice.
template <class T>
void DeleteAndClear(T*& object) {
    delete object;
    object = nullptr;
}

// Only the array goes, never what its entries point to.
template <class T>
void DeleteArray(T**& array) {
    delete[] array;
    array = nullptr;
}

CModelManager* Models() { return CWoolrun::GetInstance()->GetModelManager(); }

// A record chunk's u8 count, checked against the records of recordSize bytes it announces.
bool ReadRecordCount(CChunkReader& file, uint32_t recordSize, const char* where, uint8_t* count) {
    // Holds is asked before each read, so a count byte missing at the end of the chunk fails
    // instead of reading on.
    if (!file.Holds(1) || !ReadU8(file.GetFile(), count)) {
        return LogFailure(where, "FAILED: No record count");
    }
    // A 64-bit product: 255 pens of 12 bytes need 3060 bytes left in the chunk.
    if (!file.Holds(static_cast<uint64_t>(*count) * recordSize)) {
        return LogFailure(where, "FAILED: The records run past their chunk");
    }
    return true;
}

// A decoration chunk: u32 count, then exactly count records.
template <class T>
bool ParseDecorations(CChunkReader& file, uint32_t length, std::vector<T*>* list) {
    // The count must match the chunk's length exactly: length 78 with count 2 passes (2 × 37 = 78
    // − 4), count 3 fails.
    uint32_t count = 0;
    if (!file.Holds(4) || !ReadU32BE(file.GetFile(), &count) ||
        static_cast<uint64_t>(count) * CDecoration::kRecordSize != length - 4) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        T* decoration = new T();
        // The index 0 passed here is ignored, since with a stream the record gives its own.
        if (!decoration->Create(0, file.GetFile())) {
            delete decoration;
            // Decorations already pushed stay in the list; ParseDoz2LevelFile's fail handler
            // deletes them.
            return false;
        }
        list->push_back(decoration);
    }
    return true;
}

// A decoration of the model index made by the editor; null (logged under where) when it can't be.
template <class T>
T* CreateDecoration(uint8_t modelIndex, const char* where) {
    // A null stream makes Create place the decoration in front of the level camera.
    T* object = new T();
    if (!object->Create(modelIndex, nullptr)) {
        delete object;
        LogFailure(where, "FAILED: Could not create the decoration");
        return nullptr;
    }
    return object;
}

}  // namespace

// Starts released and halted, so Update runs no game logic until m_uHalted is cleared.
CLevel::CLevel()
    : m_uReleased(1), m_uFastForward(0), m_uTimeStopped(0), m_fDeltaTime(0.0f), m_uInitialised(0), m_uHalted(1),
      m_pHUD(nullptr), m_pTimer(nullptr), m_pDigManager(nullptr), m_uChunkCursor(0), m_uVersion(0), m_uTheme(0),
      m_uMinutes(0), m_uSeconds(0), m_uRequiredPercent(0), m_pGrid(nullptr), m_pDazedeDez(nullptr), m_uNumPens(0),
      m_uWhiteSheepDead(0), m_uWhiteSheepActive(0), m_uWhiteSheepTotal(0), m_ppWhiteSheep(nullptr),
      m_uBlackSheepDead(0), m_uBlackSheepActive(0), m_uBlackSheepTotal(0), m_ppBlackSheep(nullptr),
      m_uEnemiesActive(0), m_uNumEnemies(0), m_ppEnemies(nullptr), m_pDoz2(nullptr), m_pSkyBox(nullptr),
      m_pCursor(nullptr), m_pAbilityManager(nullptr), m_pWaterManager(nullptr), m_ppPens(nullptr),
      m_uWhiteSheepSaved(0), m_uBlackSheepSaved(0), m_pMusic(nullptr), m_uLevelIndex(0) {}

CLevel::~CLevel() { Release(); }

// Null when the application does not exist yet, or holds no level.
CLevel* CLevel::GetCurrent() {
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr ? application->GetLevel() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

bool CLevel::Initialise(uint32_t levelIndex) {
    // Loading over a loaded level would lose every object of the old one.
    Release();
    // Cleared again after Release set it, so the level counts as live while it loads.
    m_uReleased = 0;
    m_failedFile.clear();  // Release keeps it: a failed load releases the level before it is told
    m_uLevelIndex = levelIndex;
    // The only object made here; everything else comes from the level file.
    m_pDigManager = new CDigManager(this);
    if (!m_pDigManager->Initialise()) {
        DeleteAndClear(m_pDigManager);
        return LogFailure("CLevel::Initialise()", "if (!m_pDigManager->Initialise())");
    }
    // Set only on success; Release frees the model manager's level models and textures only while
    // this is set.
    m_uInitialised = 1;
    return true;
}

void CLevel::Release() {
    m_uReleased = 1;
    // The timers of pens and fuses own their icons; while the application goes they can no
    // longer reach this HUD to take them out of its column, so it lets go of them all first.
    if (m_pHUD != nullptr) {
        m_pHUD->RemoveAllTimerIcons();
    }
    m_uChunkCursor = 0;
    m_uVersion = 0;
    m_uMinutes = m_uSeconds = 0;
    m_uWhiteSheepDead = m_uWhiteSheepActive = m_uWhiteSheepTotal = m_uWhiteSheepSaved = 0;
    m_uBlackSheepDead = m_uBlackSheepActive = m_uBlackSheepTotal = m_uBlackSheepSaved = 0;
    m_uDrinksTaken = 0;
    m_uRequiredPercent = 0;
    m_uTheme = 0;
    m_uLevelIndex = 0;
    m_chunkOffsets.clear();
    m_name.clear();
    m_text.clear();
    m_description.clear();
    m_hint.clear();

    // Keeping zero of each deletes every decoration, each taking its model out of the world.
    DeleteDecorations(0, 0);
    DeleteAndClear(m_pCursor);
    DeleteAndClear(m_pSkyBox);
    DeleteAndClear(m_pDoz2);
    DeleteAndClear(m_pDigManager);

    // Deletes every ability still waiting in the queue from QueueForRemoval.
    while (!m_removalQueue.empty()) {
        delete m_removalQueue.back();
        m_removalQueue.pop_back();
    }

    // The cells delete their tile objects, the pens among them, and each pen its sheep; the
    // level's pen and sheep arrays only name them. Water leaves the water manager as it goes, so
    // the grid goes before the managers.
    DeleteAndClear(m_pGrid);
    DeleteAndClear(m_pAbilityManager);
    DeleteAndClear(m_pWaterManager);
    DeleteAndClear(m_pDazedeDez);
    DeleteArray(m_ppPens);
    m_uNumPens = 0;
    DeleteArray(m_ppWhiteSheep);
    DeleteArray(m_ppBlackSheep);
    // Enemies, unlike sheep, belong to the level; only the m_uEnemiesActive that AddEnemy took are
    // deleted, and the rest of the array is null.
    for (uint32_t i = 0; i < m_uEnemiesActive; ++i) {
        delete m_ppEnemies[i];
    }
    DeleteArray(m_ppEnemies);
    m_uEnemiesActive = m_uNumEnemies = 0;
    // The timer's icon leaves the HUD while both still exist; the timer then goes before its HUD.
    if (m_pTimer != nullptr && m_pHUD != nullptr) {
        m_pHUD->RemoveTimerIcon(m_pTimer->GetDisplay());
    }
    DeleteAndClear(m_pTimer);
    DeleteAndClear(m_pHUD);

    CWoolrun* application = CWoolrun::PeekInstance();
    // Only a level that finished Initialise releases the manager's emitters, level models, front
    // geometry and texture dictionary.
    if (application != nullptr && application->GetModelManager() != nullptr && m_uInitialised != 0) {
        CModelManager* models = application->GetModelManager();
        models->ReleaseParticleEmitters();
        models->ReleaseLevelModels();
        models->ReleaseFrontGeometries();
        models->DestroyLevelTextureDictionary();
    }
    if (application != nullptr && application->GetSoundManager() != nullptr) {
        // Their files lie in the theme's folder; a load that failed half-way may have made some.
        application->GetSoundManager()->ReleaseEnemySounds();
    }
    if (m_pMusic != nullptr) {
        m_pMusic->StopSound();
        DeleteAndClear(m_pMusic);
    }
    m_uInitialised = 0;
}

// ---------------------------------------------------------------------------------------------
// The level file

std::string CLevel::GetLevelPath(const std::string& fileName) { return kLevelFolder + fileName; }

bool CLevel::ParseLevelFile(const std::string& fileName) {
    const std::string path = GetLevelPath(fileName);
    // Checked apart from opening, so the log tells a missing file from one that will not open.
    if (!BinaryFileExists(path.c_str())) {
        return LogFailureText("FAILED: CLevel::ParseLevelFile() - Level file does not exist");
    }
    CChunkReader file;
    if (!file.Open(path)) {
        return LogFailureText("FAILED: CLevel::ParseLevelFile() - Could not open level file");
    }
    // Header, then the whole chunk map, then the chunks: nothing is built until the file's framing
    // has been walked to its end marker.
    if (!ParseHeader(file)) {
        return LogFailureText("FAILED: CLevel::ParseLevelFile() - Could not parse header");
    }
    if (!CreateChunkOffsetMap(file)) {
        return LogFailureText("FAILED: CLevel::ParseLevelFile() - Could not create chunk offset map");
    }
    if (!ParseChunks(file)) {
        return LogFailureText("FAILED: CLevel::ParseLevelFile() - Could not parse chunks");
    }
    return true;
}

// Stores the file's version in m_uVersion, which then sets the description and pen record sizes.
bool CLevel::ParseHeader(CChunkReader& file) { return file.ReadHeader(kLevelMagic, &m_uVersion); }

bool CLevel::CreateChunkOffsetMap(CChunkReader& file) {
    std::vector<CChunkReader::Chunk> chunks;
    // Any framing fault fails the level; only the level list accepts a file walked part-way.
    switch (file.ReadChunks(&chunks)) {
    case CChunkReader::kWalkComplete:
        break;
    case CChunkReader::kWalkBadCookie:
        return LogFailureText("FAILED: CLevel::CreateChunkOffsetMap() - Could not parse cookie");
    case CChunkReader::kWalkPastEnd:
        return LogFailureText("FAILED: CLevel::CreateChunkOffsetMap() - Could not skip chunk");
    case CChunkReader::kWalkNoEndMarker:
        return LogFailureText("FAILED: CLevel::CreateChunkOffsetMap() - No end marker: the file is cut short");
    }
    m_chunkOffsets.clear();
    for (const CChunkReader::Chunk& chunk : chunks) {
        // Chunks of id 0 are not mapped.
        if (chunk.id != 0) {
            m_chunkOffsets[chunk.id] = chunk;  // a later chunk of the same id wins
        }
    }
    return true;
}

bool CLevel::ParseChunks(CChunkReader& file) {
    // Without these the level has no grid, HUD or Redovu Rev, and everything after would reach
    // for them.
    const struct {
        uint32_t id;
        const char* what;
    } kRequired[] = {
        {kChunkDescription, "FAILED: CLevel::ParseChunks() - The level file has no level description"},
        {kChunkAbilities, "FAILED: CLevel::ParseChunks() - The level file has no abilities"},
        {kChunkTileLayout, "FAILED: CLevel::ParseChunks() - The level file has no tile layout"},
    };
    for (const auto& required : kRequired) {
        if (m_chunkOffsets.count(required.id) == 0) {
            return LogFailureText(required.what);
        }
    }

    // Starts as the ids the file holds; each id the walk tries is added, so its size grows once
    // the walk passes ids the file lacks.
    std::set<uint32_t> known;
    for (const auto& entry : m_chunkOffsets) {
        known.insert(entry.first);
    }
    const size_t count = sizeof(kChunkOrder) / sizeof(kChunkOrder[0]);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t id = kChunkOrder[i];
        // Set to the id being tried, whether or not the file holds it.
        m_uChunkCursor = static_cast<uint8_t>(id);
        auto found = m_chunkOffsets.find(id);
        if (found != m_chunkOffsets.end()) {
            // Places the reader at the chunk's body; a chunk that cannot be entered fails the
            // whole level.
            if (!file.EnterChunk(found->second)) {
                return LogFailureText("FAILED: CLevel::ParseChunks() - Could not skip chunk");
            }
            // ParseChunk has already logged the failure.
            if (!ParseChunk(id, file)) {
                return false;
            }
            // Right after the description, since SetupLevel needs its theme and makes the grid and
            // managers that every later chunk uses.
            if (id == kChunkDescription && !SetupLevel()) {
                return LogFailureText("FAILED: CLEVEL::ParseChunks() - Setting up Level");
            }
        }
        // The walk ends once the next id lies beyond every id the file holds.
        known.insert(id);
        // With chunks 1, 2 and 3 only, after id 2 the next id 4 exceeds the set's size of 3 and
        // the walk stops; with 1, 2, 3 and 11 each absent id added keeps the size one ahead, so
        // every id up to 11 is tried, while with 1, 2, 3 and 5 it stops after 5.
        if (i + 1 < count && kChunkOrder[i + 1] > known.size()) {
            break;
        }
    }
    return true;
}

bool CLevel::ParseChunk(uint32_t id, CChunkReader& file) {
    switch (id) {
    case kChunkDescription:
        // Success skips the log; only a failing reader reaches LogFailureText.
        return ParseLevelDescription(file) ||
               LogFailureText("FAILED: CLevel::ParseChunks() - Could not parse level description");
    case kChunkAbilities:
        return ParseDazedeDezAbilities(file) ||
               LogFailureText("FAILED: CLevel::ParseChunks() - Could not parse divozo zez abilities");
    case kChunkTileLayout:
        return ParseLevelTileLayout(file) ||
               LogFailureText("FAILED: CLevel::ParseChunks() - Could not parse level tile layout");
    case kChunkPens:
        return ParsePens(file) || LogFailureText("FAILED: CLevel::ParseChunks() - Could not parse pens");
    case kChunkMovingPlatforms:
        return ParseMovingPlatforms(file) ||
               LogFailureText("FAILED: CLevel::ParseChunks() - Could not parse moving platforms");
    case kChunkAmbientLight:
        return ParseAmbientLight(file) ||
               LogFailureText("FAILED: CLevel::ParseChunks() - Could not parse ambient light");
    case kChunkEnemies:
        return ParseEnemies(file) || LogFailureText("FAILED: CLevel::ParseChunks() - Could not parse enemys");
    default:
        return true;  // the decoration chunks and 9 and 10 have no reader in a level file
    }
}

bool CLevel::ParseLevelDescription(CChunkReader& file) {
    // Version 6 and later carry the required percent after the hint; an older file leaves it 0, so
    // it requires no sheep.
    const bool withPercent = m_uVersion >= kVersionWithPercent;
    // Version 6 needs 580 bytes left in the chunk, version 5 needs 579.
    if (!file.Holds(kDescriptionSize + (withPercent ? 1 : 0))) {
        return LogFailure("CLevel::ParseLevelDescription()", "FAILED: The description runs past its chunk");
    }
    RtFile* stream = file.GetFile();
    uint8_t theme = 0, minutes = 0, seconds = 0, percent = 0;
    std::string name, text, description, hint;
    // Read into locals, so a short read or an unknown theme leaves the level's texts and time
    // limit as they were.
    if (!ReadU8(stream, &theme) || !ReadText(stream, kNameWidth, &name) || !ReadText(stream, kTextWidth, &text) ||
        !ReadText(stream, kTextWidth, &description) || !ReadU8(stream, &minutes) || !ReadU8(stream, &seconds) ||
        !ReadText(stream, kHintWidth, &hint) || (withPercent && !ReadU8(stream, &percent))) {
        return false;
    }
    // The theme indexes kThemeNames and picks the music, so it is checked before it is kept.
    if (theme >= kNumThemes) {
        return LogFailure("CLevel::ParseLevelDescription()", "FAILED: Unknown theme");
    }
    // A theme already set is kept: the file's applies only while m_uTheme is 0, as Release leaves
    // it.
    if (m_uTheme == 0) {
        m_uTheme = theme;
    }
    m_name = name;
    m_text = text;
    m_description = description;
    // The time limit: 2 minutes and 30 seconds give CreateLevel 150 s.
    m_uMinutes = minutes;
    m_uSeconds = seconds;
    m_hint = hint;
    m_uRequiredPercent = percent;
    return true;
}

bool CLevel::SetupLevel() {
    CModelManager* models = Models();
    // A missing model manager fails the level as a texture failure does.
    if (models == nullptr || !models->LoadTextureDictionaries(&m_failedFile)) {
        return false;
    }
    if (m_uTheme == kDemoTheme) {
        RwTexture* texture = LoadPNGTexture("./data/textures/colour_xdstex.png", "colour_xdstex.png");
        if (texture != nullptr) {
            models->AddTextureToLevelTextureDictionary(texture);
        } else {
            // The level plays on without it, but not silently.
            LogFailure("CLevel::SetupLevel()", "FAILED: ./data/textures/colour_xdstex.png could not be loaded");
        }
    }
    // Made here, right after the description, so every later chunk finds them; any made before a
    // failure are left for Release to delete.
    m_pAbilityManager = new CTemplateEntityManager<CAbility>();
    if (!m_pAbilityManager->Initialise()) {
        return LogFailureText("FAILED: CLevel::Initialise() - Could not initialise AbilityEntityManager");
    }
    m_pWaterManager = new CTemplateEntityManager<CWater>();
    if (!m_pWaterManager->Initialise()) {
        return LogFailureText("FAILED: CLevel::Initialise() - Could not initialise WaterEntityManager");
    }
    m_pCursor = new CCursor();
    if (!m_pCursor->Initialise()) {
        return LogFailureText("CLevel::CreateLevel() -> Failed to Init Cursor");
    }
    m_pGrid = new CGridManager();
    m_pGrid->Initialise();
    // The demo level plays without music, so only other levels fail when the music cannot be made.
    if (!IsDemoLevel() && !CreateBackgroundMusic()) {
        const int32_t music = CSoundManager::GetLevelMusicIndex(m_uTheme);
        if (music >= 0) m_failedFile = CSoundManager::GetMusicPath(music);  // a theme without one is the level's fault
        return LogFailureText("FAILED: CLevel::CreateLevel() - Could not create background music");
    }
    PreloadAbilityModels(models);
    return true;
}

void CLevel::PreloadAbilityModels(CModelManager* models) {
    // Loaded once here, so placing an ability mid-level reads no file.
    static const struct {
        const char* name;
        int32_t count;
    } kAbilityModels[] = {{"fence", 3}, {"gate", 4}, {"haystack", 4}, {"sheeplauncher", 7}, {"steps", 6}, {"tnt", 3}};
    for (const auto& ability : kAbilityModels) {
        for (int32_t index = 1; index <= ability.count; ++index) {
            models->GetAbilityModel(ability.name, index);
        }
    }
}

bool CLevel::ParseDazedeDezAbilities(CChunkReader& file) {
    // The grid comes from SetupLevel; Redovu Rev is placed on its start cell, which the tile
    // layout chunk read earlier sets.
    if (m_pGrid == nullptr) {
        return LogFailure("CLevel::ParseDazedeDezAbilities()", "FAILED: No grid for Redovu Rev");
    }
    // Nine count bytes must remain in the chunk before the HUD is given the stream.
    if (!file.Holds(kNumAbilityCounts)) {
        return LogFailure("CLevel::ParseDazedeDezAbilities()", "FAILED: The abilities run past their chunk");
    }
    m_pHUD = new CHUD();
    if (!m_pHUD->Initialise(file.GetFile())) {
        // A failed HUD is deleted at once, so m_pHUD never names a half-made one.
        DeleteAndClear(m_pHUD);
        return LogFailureText("m_pHUD->Initialise()");
    }
    const RwV3d start = GetStartPoint();
    m_pDazedeDez = new CDazedeDez();
    if (!m_pDazedeDez->Initialise(start)) {
        DeleteAndClear(m_pDazedeDez);
        return LogFailure("CLevel::ParseDazedeDezAbilities()", "FAILED: Could not initialise Redovu Rev");
    }
    if (CLevelCamera* camera = CWoolrun::GetInstance()->GetLevelCamera()) {
        const RwV3d* at = m_pDazedeDez->GetPosition();
        // The camera aims 40 units up and 40 along z from Redovu Rev: at (100, 20, 0) it targets
        // (100, 60, 40).
        camera->SetTarget(at->x, at->y + 40.0f, at->z + 40.0f);
    }
    return true;
}

bool CLevel::ParseLevelTileLayout(CChunkReader& file) {
    const char* const where = "CLevel::ParseLevelTileLayout()";
    if (m_pGrid == nullptr) {
        return LogFailure(where, "FAILED: No grid");
    }
    RtFile* stream = file.GetFile();
    // The body's start is kept so the stream can go back there for the grid, which reads the
    // layout from the size bytes on.
    const uint32_t body = file.Tell();
    uint8_t width = 0, height = 0;
    if (!file.Holds(2) || !ReadU8(stream, &width) || !ReadU8(stream, &height)) {
        return LogFailure(where, "FAILED: The grid size runs past its chunk");
    }
    // At most 255 × 255 = 65025 codes; a 40 by 18 grid has 720.
    const uint32_t cells = static_cast<uint32_t>(width) * height;
    if (!file.Holds(cells)) {
        return LogFailure(where, "FAILED: The tile codes run past their chunk");
    }
    // Looked at before the grid is built: Redovu Rev needs a start cell, and the goal puts its
    // markers into the cells left and right of it, which must be playing cells.
    std::vector<char> codes(cells + 1, '\0');
    if (!ReadChars(stream, codes.data(), cells)) {
        return false;
    }
    bool start = false;
    for (uint32_t i = 0; i < cells; ++i) {
        const uint8_t code = static_cast<uint8_t>(codes[i]);
        // Codes run row by row: i = 41 in a 40-wide grid is column 1 of row 1.
        const uint32_t column = i % width;
        if (code == kTileCodeStart) {
            start = true;
        } else if (code == kTileCodeGoal && (column == 0 || column + 1 == width)) {
            return LogFailure(where, "FAILED: A goal in the first or last column");
        }
    }
    if (!start) {
        return LogFailure(where, "FAILED: No start cell");
    }
    // Back to the body's start, so the grid reads the width and height again itself.
    if (!BinaryFileSeek(stream, static_cast<int32_t>(body), 0)) {
        return false;
    }
    return m_pGrid->ParseLevelTileLayout(stream);
}

// Logs under what and answers null for a cell outside the grid, so a record cannot name a cell
// past its edges.
CGridArea* CLevel::GetPlayingArea(uint32_t column, uint32_t row, const char* what) const {
    if (m_pGrid == nullptr || column >= static_cast<uint32_t>(m_pGrid->GetWidth()) ||
        row >= static_cast<uint32_t>(m_pGrid->GetHeight())) {
        LogFailure(what, "FAILED: A cell outside the grid");
        return nullptr;
    }
    return m_pGrid->GetGridArea(static_cast<int32_t>(column), static_cast<int32_t>(row));
}

// A short read answers null without a log; only a cell outside the grid is logged.
CGridArea* CLevel::ReadPlayingArea(RtFile* stream, const char* what) const {
    uint8_t column = 0, row = 0;
    if (!ReadU8(stream, &column) || !ReadU8(stream, &row)) {
        return nullptr;
    }
    return GetPlayingArea(column, row, what);
}

bool CLevel::ParsePens(CChunkReader& file) {
    const char* const where = "CLevel::ParsePens()";
    RtFile* stream = file.GetFile();
    uint8_t count = 0;
    // 12-byte records from version 6, 8 before.
    const uint32_t recordSize = kPenRecordSize + (m_uVersion >= kVersionWithPercent ? kPenIntervalSize : 0);
    if (m_pGrid == nullptr || !ReadRecordCount(file, recordSize, where, &count)) {
        return false;
    }
    // Null-filled; m_uNumPens counts only finished pens, so a failure part-way leaves the rest of
    // the array unnamed.
    m_ppPens = new CPen*[count]();
    uint32_t whiteTotal = 0, blackTotal = 0;
    for (uint32_t i = 0; i < count; ++i) {
        CGridArea* area = ReadPlayingArea(stream, where);
        if (area == nullptr) {
            return false;
        }
        // A second pen would release the first, which the level still counts on.
        if (dynamic_cast<CPen*>(area->GetObject()) != nullptr) {
            return LogFailure(where, "FAILED: Two pens in one cell");
        }
        CPen* pen = new CPen();
        const RwV3d* position = area->GetPosition();
        // Each step needs the one before: the model at the cell's position, then the rest of the
        // record from the stream, then animations and cel shading.
        if (!pen->Initialise(0) || !pen->LoadModelReference(position) || !pen->ParseRecord(stream, m_uVersion) ||
            !pen->LoadAnimations() || !pen->LoadCelShading()) {
            // Deleted here because no cell owns it yet.
            delete pen;
            return LogFailure("CGridManager::ParsePens()", "FAILED:  Could not parse pen");
        }
        area->SetObject(pen);  // releases what the cell held there
        pen->Show();
        // The cell owns the pen from here, so a failed roof returns without deleting it; Release's
        // grid deletion takes it.
        if (!pen->CreateRoof()) {
            return false;
        }
        m_ppPens[i] = pen;
        // Counted one by one, so UpdateCharacterAnimations walks only finished pens.
        m_uNumPens = i + 1;
        // Each pen adds its white sheep and at most one black sheep: pens of 3, 4 and 0 white
        // sheep, one of them with a black sheep, make totals of 7 and 1.
        whiteTotal += pen->GetNumWhiteSheep();
        blackTotal += pen->HasBlackSheep() ? 1 : 0;
    }
    m_uWhiteSheepTotal = whiteTotal;
    m_uBlackSheepTotal = blackTotal;
    // Sized to the totals before any sheep exists; AddWhiteSheep and AddBlackSheep fill them in
    // order and refuse past the totals.
    m_ppWhiteSheep = new CSheep*[whiteTotal]();
    m_ppBlackSheep = new CBlackSheep*[blackTotal]();
    for (uint32_t i = 0; i < m_uNumPens; ++i) {
        // With no sheep of a colour anywhere in the level, no pen is asked to make that colour.
        if ((whiteTotal != 0 && !m_ppPens[i]->CreateSheep()) || (blackTotal != 0 && !m_ppPens[i]->CreateBlackSheep())) {
            return false;
        }
    }
    return true;
}

bool CLevel::ParseMovingPlatforms(CChunkReader& file) {
    const char* const where = "CLevel::ParseMovingPlatforms()";
    RtFile* stream = file.GetFile();
    uint8_t count = 0;
    if (m_pGrid == nullptr || !ReadRecordCount(file, kPlatformRecordSize, where, &count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        CGridArea* area = ReadPlayingArea(stream, where);
        if (area == nullptr) {
            return false;
        }
        CMovingPlatform* platform = new CMovingPlatform();
        if (!platform->Initialise() || !platform->LoadModelReference(area->GetPosition()) ||
            !platform->ParseRecord(stream)) {
            delete platform;
            return LogFailure("CGridManager::ParseMovingPlatforms()", "FAILED:  Could not parse moving platform");
        }
        // The end cell read by ParseRecord must also lie inside the grid.
        if (GetPlayingArea(platform->GetEndColumn(), platform->GetEndRow(), where) == nullptr) {
            delete platform;
            return false;
        }
        // The start cell is the one the record named, set once both ends are known to be in the
        // grid.
        platform->SetStartCell(static_cast<uint32_t>(area->GetX()), static_cast<uint32_t>(area->GetY()));
        area->SetTileObject(platform);  // releases what the cell held there
        platform->Show();
    }
    // Redovu Rev was placed before the platforms: one made under his start is where he stands.
    if (count > 0 && m_pDazedeDez != nullptr) {
        m_pDazedeDez->SetPosition(GetStartPoint());
        m_pDazedeDez->RefreshGridArea();
        m_pDazedeDez->UpdateGroundHeight();
    }
    return true;
}

// Redovu Rev stands on the floor of the start cell: the top of the cell below it.
RwV3d CLevel::GetStartPoint() const {
    // Row + 1 is the cell below: a start at column 4, row 10 gives the position of cell (4, 11).
    return m_pGrid->GetAreaPosition(static_cast<int32_t>(m_pGrid->GetStartColumn()),
                                    static_cast<int32_t>(m_pGrid->GetStartRow()) + 1);
}

bool CLevel::ParseAmbientLight(CChunkReader& file) {
    uint8_t red = 0, green = 0, blue = 0;
    RtFile* stream = file.GetFile();
    // Three colour bytes, 0 to 255 each; a short chunk fails without changing the light.
    if (!file.Holds(3) || !ReadU8(stream, &red) || !ReadU8(stream, &green) || !ReadU8(stream, &blue)) {
        return false;
    }
    CWoolrun::GetInstance()->SetAmbientLight(red, green, blue);
    return true;
}

bool CLevel::ParseEnemies(CChunkReader& file) {
    const char* const where = "CLevel::ParseEnemies()";
    RtFile* stream = file.GetFile();
    uint8_t count = 0;
    if (m_pGrid == nullptr || !ReadRecordCount(file, kEnemyRecordSize, where, &count)) {
        return false;
    }
    // Null-filled and sized ahead; AddEnemy fills it in order, so m_uEnemiesActive counts the
    // enemies taken so far.
    m_ppEnemies = new CEnemy*[count]();
    m_uNumEnemies = count;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t kind = 0, speed = 0, lane = 0, facing = 0;
        const CGridArea* area = ReadPlayingArea(stream, where);
        if (area == nullptr || !ReadU8(stream, &kind)) {
            return false;
        }
        if (kind != kEnemyFaller && kind != kEnemyRebounder) {
            return LogFailure(where, "FAILED: Unknown enemy kind");
        }
        // An enemy is made only once its kind is known to be 1 or 2.
        CEnemy* enemy = kind == kEnemyFaller ? static_cast<CEnemy*>(new CEnemyFall()) : new CEnemyRebound();
        // Placed at the cell's position; a failure here deletes it, since the level does not own
        // it yet.
        if (!enemy->Initialise(*area->GetPosition())) {
            delete enemy;
            return LogFailure(where, "FAILED: Could not initialise an enemy");
        }
        // The level owns it from here: later failures return without deleting it, and Release
        // deletes it with the others.
        AddEnemy(enemy);
        if (!ReadU8(stream, &speed) || !ReadU8(stream, &lane) || !ReadU8(stream, &facing)) {
            return false;
        }
        // Speed is stored in hundredths: a byte of 150 gives 1.5.
        enemy->SetSpeed(speed / 100.0f);
        // Only a lane byte of 1 gives the near lane; 0, 2 or any other byte gives the far one.
        enemy->SetDepthFromIndex(lane == 1 ? kEnemyNearLane : kEnemyFarLane);
        // Only a facing byte of 1 gives 1; every other byte gives 0.
        enemy->SetFacing(facing == 1 ? 1 : 0);
        // A second Initialise, without arguments, once speed, depth and facing are set.
        if (!enemy->Initialise()) {
            return LogFailure(where, "FAILED: Could not initialise an enemy");
        }
        enemy->CreateStateMachine();
        enemy->AddToWorld();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The level list

CLevelInfo* CLevel::ParseLevelNameFromFile(const std::string& fileName) {
    // Made first and always returned: a file that cannot be read gives an entry holding only what
    // the constructor gave it.
    CLevelInfo* info = new CLevelInfo(fileName);
    const std::string path = GetLevelPath(fileName);
    if (!BinaryFileExists(path.c_str())) {
        LogFailureText("FAILED: CLevel::ParseLevelNameFromFile() - Level file does not exist");
        return info;
    }
    CChunkReader file;
    if (!file.Open(path)) {
        LogFailureText("FAILED: CLevel::ParseLevelNameFromFile() - Could not open level file");
        return info;
    }
    uint16_t version = 0;
    if (!file.ReadHeader(kLevelMagic, &version)) {
        LogFailureText("FAILED: CLevel::ParseLevelNameFromFile() - Could not parse header");
        return info;
    }
    // The list takes what it can: the chunks before a fault in the framing still count.
    std::vector<CChunkReader::Chunk> chunks;
    // The walk's result is ignored: the chunks found before any fault are still looked at.
    file.ReadChunks(&chunks);
    for (const CChunkReader::Chunk& chunk : chunks) {
        // Only description chunks with room for theme, name, text and description (1 + 32 + 256 +
        // 256 = 545 bytes) are read; the time, hint and percent after them are not needed.
        if (chunk.id != kChunkDescription || chunk.length == 0 || !file.EnterChunk(chunk) ||
            !file.Holds(1 + kNameWidth + kTextWidth + kTextWidth)) {
            continue;
        }
        RtFile* stream = file.GetFile();
        uint8_t theme = 0;
        std::string name, text, description;
        if (ReadU8(stream, &theme) && ReadText(stream, kNameWidth, &name) && ReadText(stream, kTextWidth, &text) &&
            ReadText(stream, kTextWidth, &description)) {
            // A later description chunk overwrites an earlier one.
            info->m_uTheme = theme;
            info->m_levelName = name;
            // The info's m_hint takes the description's text field, not the hint at its end.
            info->m_hint = text;
            info->m_description = description;
        }
    }
    return info;
}

// ---------------------------------------------------------------------------------------------
// The decoration file

bool CLevel::ParseDoz2LevelFile(const std::string& fileName) {
    if (fileName.empty()) {
        return LogFailureText("FAILED: CLevel::ParseDoz2LevelFile() - Level file does not exist");
    }
    std::string path = GetLevelPath(fileName);
    // The decoration file is the level file's path with its last character made 'b':
    // data/levels/one.xyz becomes data/levels/one.xyb.
    path.back() = 'b';
    if (!BinaryFileExists(path.c_str())) {
        return LogFailureText("FAILED: CLevel::ParseDoz2LevelFile() - Level file does not exist");
    }
    CChunkReader file;
    if (!file.Open(path)) {
        return LogFailureText("FAILED: CLevel::ParseDoz2LevelFile() - Could not open level file");
    }
    // ParseDoz2Header replaces m_uVersion with the decoration file's version; the level file's is
    // kept here to put back on failure, while on success the decoration file's stays.
    const uint16_t levelVersion = m_uVersion;
    if (!ParseDoz2Header(file)) {
        // A bad header fails before m_uVersion is touched.
        return false;
    }
    // A bad file leaves the level as it was: the decorations read from it go again.
    const size_t placeable = m_placeableObjects.size();
    const size_t background = m_backgroundObjects.size();
    auto fail = [&](const char* what) {
        DeleteDecorations(placeable, background);
        m_uVersion = levelVersion;
        return LogFailureText(what);
    };
    std::vector<CChunkReader::Chunk> chunks;
    // DecorationBodyLength makes the walk step over a decoration chunk's count as well as its
    // records.
    switch (file.ReadChunks(&chunks, DecorationBodyLength)) {
    case CChunkReader::kWalkComplete:
    // The decorations are read to the end of the file: a last chunk that ends exactly there needs
    // no marker after it.
    case CChunkReader::kWalkNoEndMarker:
        break;
    case CChunkReader::kWalkPastEnd:
        return fail("FAILED: CLevel::ParseDoz2LevelFile() - A chunk runs past the end of the file");
    case CChunkReader::kWalkBadCookie:
        return fail("FAILED: CLevel::ParseDoz2LevelFile() - Could not parse cookie");
    }
    for (const CChunkReader::Chunk& chunk : chunks) {
        // An empty chunk holds no count, so it is skipped rather than read.
        if (chunk.length == 0 || !file.EnterChunk(chunk)) {
            continue;
        }
        // Chunks other than 7 and 8 are entered and ignored.
        if (chunk.id == kChunkPlaceableObjects && !ParsePlaceableObjects(file, chunk.length)) {
            return fail("FAILED: CLevel::ParseDoz2LevelFile() - Could not parse placeable objects");
        }
        if (chunk.id == kChunkBackgroundObjects && !ParseBackgroundObjects(file, chunk.length)) {
            return fail("FAILED: CLevel::ParseDoz2LevelFile() - Could not parse background objects");
        }
    }
    return true;
}

bool CLevel::SaveDoz2LevelFile() {
    if (!WriteLevelFile()) {
        return LogFailure("CLevel::Initialise()", "FAILED: Could not Write Doz2 Level .WNB File");
    }
    return true;
}

bool CLevel::WriteLevelFile() {
    // The path comes from the application's level file name, with the last character made 'b' as
    // when reading.
    const std::string& fileName = CWoolrun::GetInstance()->GetLevelFileName();
    if (fileName.empty()) {
        return LogFailure("CLevel::WriteLevelFile()", "FAILED: No level file name.");
    }
    std::string path = GetLevelPath(fileName);
    path.back() = 'b';
    // Everything is written to a .tmp file first; the real file is replaced only after every write
    // and the end marker succeed.
    const std::string temporary = path + ".tmp";
    RtFile* file = BinaryFileOpen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return LogFailure("CLevel::WriteLevelFile()", "FAILED: Could not open level file.");
    }
    // Header, placeable chunk, background chunk, then the end marker the chunk walk looks for.
    const bool written = WriteDoz2Header(file) && WritePlaceableObjects(file) && WriteBackgroundObjects(file) &&
                         WriteU32BE(file, CChunkReader::kEndMarker);
    BinaryFileClose(file);
    if (!written) {
        BinaryFileDelete(temporary.c_str());
        return LogFailure("CLevel::WriteLevelFile()", "FAILED: Could not write level file.");
    }
    // A failed replace leaves the old decoration file as it was and removes the temporary one.
    if (!BinaryFileReplace(temporary.c_str(), path.c_str())) {
        BinaryFileDelete(temporary.c_str());
        return LogFailure("CLevel::WriteLevelFile()", "FAILED: Could not replace level file.");
    }
    return true;
}

bool CLevel::WriteDoz2Header(RtFile* file) {
    // Writes m_uVersion, which after a successful ParseDoz2LevelFile is the decoration file's own
    // version.
    return WriteU16BE(file, kDecorationMagic) && WriteU16BE(file, m_uVersion);
}

namespace {

// A decoration chunk: its cookie with size count x 37 and, only when there are any, the count and
// the records.
template <class T>
bool WriteDecorations(RtFile* file, uint32_t id, const std::vector<T*>& list) {
    const uint32_t count = static_cast<uint32_t>(list.size());
    // The size field counts the records only: 3 records write 111, and the u32 count that follows
    // is not counted.
    if (!WriteU32BE(file, id) || !WriteU32BE(file, count * CDecoration::kRecordSize)) {
        return false;
    }
    // An empty list writes only the id and a size of 0, which DecorationBodyLength reads back as
    // an empty chunk.
    if (count == 0) {
        return true;
    }
    if (!WriteU32BE(file, count)) {
        return false;
    }
    for (const T* decoration : list) {
        if (!decoration->WriteRecord(file)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool CLevel::WritePlaceableObjects(RtFile* file) {
    return WriteDecorations(file, kChunkPlaceableObjects, m_placeableObjects);
}

bool CLevel::WriteBackgroundObjects(RtFile* file) {
    return WriteDecorations(file, kChunkBackgroundObjects, m_backgroundObjects);
}

bool CLevel::ParseDoz2Header(CChunkReader& file) {
    uint16_t version = 0;
    if (!file.ReadHeader(kDecorationMagic, &version)) {
        return LogFailureText("FAILED: CLevel::ParseDoz2LevelFile() - Could not parse header");
    }
    m_uVersion = version;
    return true;
}

bool CLevel::ParsePlaceableObjects(CChunkReader& file, uint32_t length) {
    return ParseDecorations(file, length, &m_placeableObjects);
}

bool CLevel::ParseBackgroundObjects(CChunkReader& file, uint32_t length) {
    return ParseDecorations(file, length, &m_backgroundObjects);
}

// Deletes from the back down to the kept sizes, so the decorations held before a failed file stay.
void CLevel::DeleteDecorations(size_t keepPlaceable, size_t keepBackground) {
    while (m_placeableObjects.size() > keepPlaceable) {
        delete m_placeableObjects.back();
        m_placeableObjects.pop_back();
    }
    while (m_backgroundObjects.size() > keepBackground) {
        delete m_backgroundObjects.back();
        m_backgroundObjects.pop_back();
    }
}

void CLevel::CreatePlaceableObject(uint8_t modelIndex) {
    // A decoration that cannot be created is logged by CreateDecoration and never added.
    if (CPlaceableObject* object = CreateDecoration<CPlaceableObject>(modelIndex, "CLevel::CreatePlaceableObject()")) {
        AddPlaceableObject(object);
    }
}

void CLevel::CreateBackgroundObject(uint8_t modelIndex) {
    if (CBackgroundObject* object =
            CreateDecoration<CBackgroundObject>(modelIndex, "CLevel::CreateBackgroundObject()")) {
        AddBackgroundObject(object);
    }
}

CPlaceableObject* CLevel::GetPlaceableObject(uint32_t i) const {
    // Null past the end instead of reading out of range.
    return i < m_placeableObjects.size() ? m_placeableObjects[i] : nullptr;
}

CBackgroundObject* CLevel::GetBackgroundObject(uint32_t i) const {
    return i < m_backgroundObjects.size() ? m_backgroundObjects[i] : nullptr;
}

// Hides the background decorations and the sky box too, not only the placeable ones.
void CLevel::HidePlaceableObjects() { ShowDecorations(false); }

void CLevel::ShowPlaceableObjects() { ShowDecorations(true); }

void CLevel::ShowDecorations(bool shown) {
    for (CPlaceableObject* object : m_placeableObjects) {
        shown ? object->Show() : object->Hide();
    }
    for (CBackgroundObject* object : m_backgroundObjects) {
        shown ? object->Show() : object->Hide();
    }
    if (m_pSkyBox != nullptr) {
        shown ? m_pSkyBox->Show() : m_pSkyBox->Hide();
    }
}

// ---------------------------------------------------------------------------------------------
// After the files

bool CLevel::CreateSkyBox() {
    // Any old sky box goes first, and a failed new one is deleted, so m_pSkyBox is never
    // half-made.
    DeleteAndClear(m_pSkyBox);
    m_pSkyBox = new CSkyBox();
    if (!m_pSkyBox->Initialise()) {
        DeleteAndClear(m_pSkyBox);
        return LogFailureText("Failed CreateSkyBox()");
    }
    return true;
}

bool CLevel::CreateLevel() {
    // Needs the HUD made by the abilities chunk, so it runs after ParseLevelFile.
    if (m_pHUD == nullptr) {
        return LogFailure("CLevel::CreateLevel()", "FAILED: No HUD for the time limit");
    }
    // Called again, it takes the old timer's icon out of the HUD before deleting that timer.
    if (m_pTimer != nullptr) {
        m_pHUD->RemoveTimerIcon(m_pTimer->GetDisplay());
        DeleteAndClear(m_pTimer);
    }
    m_pTimer = new CTimer();
    if (!m_pTimer->Initialise(kTimerIconTime)) {
        DeleteAndClear(m_pTimer);
        return LogFailureText("FAILED: CLevel::CreateLevel() - !m_pTimer->Initialise()");
    }
    // The limit in seconds: 2 minutes 30 gives 150.
    m_pTimer->SetTime(static_cast<float>(m_uMinutes * 60 + m_uSeconds));
    const float height = static_cast<float>(CWoolrun::GetInstance()->GetHeight());
    // The icon sits 128 above the client area's bottom: at y = 640 in a 768-high window.
    m_pTimer->GetDisplay()->SetPosition(0.0f, height - kTimerIconRise);
    m_pHUD->AddTimerIconFront(m_pTimer->GetDisplay());
    return true;
}

void CLevel::CreateEditor() {
    DeleteAndClear(m_pDoz2);
    // Any earlier editor is deleted first.
    m_pDoz2 = new CDoz2(this);
    m_pDoz2->Initialise();
}

// ---------------------------------------------------------------------------------------------
// Each frame

void CLevel::Update(float dt) {
    // On the demo level Redovu Rev walks by himself: out of Spawn into the long idle facing
    // right, then steered right, climbing whatever blocks him.
    if (IsDemoLevel() && m_pDazedeDez != nullptr) {
        if (m_pDazedeDez->IsInState(CStateDazedeDezSpawn::PeekInstance())) {
            m_pDazedeDez->SetFacing(0);
            m_pDazedeDez->ChangeState(CStateDazedeDezIdleLong::GetInstance());
        }
        m_pDazedeDez->SteerRight(1.0f);
        if (m_pDazedeDez->IsBlockedAhead()) {
            m_pDazedeDez->ClimbObstacle();
        }
    }
    // While time is stopped the last step is reused; fast-forward doubles it, so 0.016 s becomes
    // 0.032 s.
    if (m_uTimeStopped == 0) {
        m_fDeltaTime = m_uFastForward != 0 ? 2.0f * dt : dt;
    }
    const float d = m_fDeltaTime;
    // A halted level updates none of its game objects; only the editor below still runs.
    if (m_uHalted == 0) {
        CWoolrun* application = CWoolrun::GetInstance();
        if (CLevelCamera* camera = application->GetLevelCamera()) {
            camera->Update(dt);  // the camera keeps real time
        }
        if (m_pSkyBox != nullptr) {
            m_pSkyBox->Update(d);
        }
        if (m_pTimer != nullptr) {
            m_pTimer->Update(d);
            // Started whenever it is found not running, so it counts from the first unhalted
            // frame.
            if (!m_pTimer->IsRunning()) {
                m_pTimer->Start();
            }
            // An expired timer asks for the summary screen on every frame until the state changes.
            if (m_pTimer->IsExpired() && application->GetStateMachine() != nullptr) {
                application->GetStateMachine()->ChangeState(CStateWoolrunLevelSummary::GetInstance());
            }
        }
        if (m_pCursor != nullptr) {
            m_pCursor->Update(d);
        }
        // Every state changes first, then every animation, then every movement, so all characters
        // move on this frame's states.
        UpdateCharacterStates(d);
        UpdateCharacterAnimations(d);
        if (m_pDazedeDez != nullptr) {
            m_pDazedeDez->Update(d);
        }
        ForEachSheepAndEnemy([d](CSheep* character) { character->Update(d); });
        if (CGoal* goal = GetGoal()) {
            goal->Update(d);  // its cell updates it too
        }
        if (m_pDigManager != nullptr) {
            m_pDigManager->Update(d);
        }
        if (m_pAbilityManager != nullptr) {
            m_pAbilityManager->Update(d);
        }
        if (m_pWaterManager != nullptr) {
            m_pWaterManager->Update(d);
        }
        if (m_pGrid != nullptr) {
            m_pGrid->Update(d);
        }
        // Run last, after every character has moved, so meetings use this frame's cells.
        UpdateEnemySheepEncounters();
    }
    // The editor keeps running while the level is halted.
    if (m_pDoz2 != nullptr) {
        m_pDoz2->Update(d);
    }
}

void CLevel::UpdateCharacterStates(float dt) {
    if (m_pDazedeDez != nullptr) {
        m_pDazedeDez->UpdateState();
    }
    ForEachSheepAndEnemy([](CSheep* character) { character->UpdateState(); });
    if (m_pAbilityManager != nullptr) {
        m_pAbilityManager->UpdateStates(dt);
    }
}

void CLevel::UpdateCharacterAnimations(float dt) {
    if (m_pDazedeDez != nullptr) {
        m_pDazedeDez->UpdateAnimation(dt);
    }
    ForEachSheepAndEnemy([dt](CSheep* character) { character->UpdateAnimation(dt); });
    if (m_pAbilityManager != nullptr) {
        m_pAbilityManager->UpdateAnimations(dt);
    }
    if (m_pWaterManager != nullptr) {
        m_pWaterManager->UpdateAnimations(dt);
    }
    // Enemies animate twice a frame.
    for (uint32_t i = 0; i < m_uEnemiesActive; ++i) {
        m_ppEnemies[i]->UpdateAnimation(dt);
    }
    // Null entries, pens never finished, are skipped.
    for (uint32_t i = 0; i < m_uNumPens; ++i) {
        if (m_ppPens[i] != nullptr) {
            m_ppPens[i]->UpdateAnimation(dt);
        }
    }
    if (CGoal* goal = GetGoal()) {
        goal->UpdateAnimation(dt);
    }
}

template <class Operation>
void CLevel::ForEachSheep(Operation operation) {
    // Only the sheep added so far are visited, white before black.
    for (uint32_t i = 0; i < m_uWhiteSheepActive; ++i) {
        operation(m_ppWhiteSheep[i]);
    }
    for (uint32_t i = 0; i < m_uBlackSheepActive; ++i) {
        operation(m_ppBlackSheep[i]);
    }
}

template <class Operation>
void CLevel::ForEachSheepAndEnemy(Operation operation) {
    // Enemies pass through the same operation as CSheep*, after every sheep.
    ForEachSheep(operation);
    for (uint32_t i = 0; i < m_uEnemiesActive; ++i) {
        operation(m_ppEnemies[i]);
    }
}

void CLevel::UpdateGroundHeights() {
    if (m_pDazedeDez != nullptr) {
        m_pDazedeDez->UpdateGroundHeight();
    }
    ForEachSheepAndEnemy([](CSheep* character) { character->UpdateGroundHeight(); });
}

void CLevel::ApplyTNTBlast(const CEdgeObject* tnt) {
    // No TNT or no grid point: nothing happens.
    const CGridPoint* point = tnt != nullptr ? tnt->GetGridPoint() : nullptr;
    if (point == nullptr) {
        return;
    }
    const RwV3d centre = point->ApplyDepthIndex(kBlastDepthLane);
    // Redovu Rev dies inside the range whatever state he is in.
    if (m_pDazedeDez != nullptr && IsWithinBlastRange(m_pDazedeDez->GetPosition(), &centre)) {
        m_pDazedeDez->Die();
    }
    // A sheep already in the shearing shed is counted saved, and a dead one dead: neither may be
    // counted again.
    ForEachSheepAndEnemy([&centre](CSheep* character) {
        if (IsWithinBlastRange(character->GetPosition(), &centre) && !character->IsDead() && !character->IsInGoal()) {
            character->ChangeState(CStateSheepEncounteredTNTBlast::GetInstance());
        }
    });
}

void CLevel::UpdateEnemySheepEncounters() {
    // Each enemy is checked against every active sheep, white and black; enemies never meet one
    // another.
    for (uint32_t e = 0; e < m_uEnemiesActive; ++e) {
        CEnemy* enemy = m_ppEnemies[e];
        auto meet = [enemy](CSheep* sheep) {
            // Only the same cell counts, and two characters outside every cell never meet.
            if (sheep->GetGridArea() != enemy->GetGridArea() || sheep->GetGridArea() == nullptr) {
                return;
            }
            // Two characters in one cell meet only on the same side: one at the back and one at
            // the front pass each other.
            const bool sameHalf = (sheep->IsOnBackSide() && enemy->IsOnBackSide()) ||
                                  (sheep->IsOnFrontSide() && enemy->IsOnFrontSide());
            const CCharacter::State* fighting = CStateEnemyFighting::PeekInstance();
            // An enemy already in the fighting state takes on no other sheep.
            const bool enemyFighting = fighting != nullptr && enemy->IsInState(fighting);
            if (!sameHalf || sheep->IsDead() || sheep->IsInGoal() || enemyFighting || enemy->IsDead()) {
                return;
            }
            sheep->ChangeState(CStateSheepEncounterEnemy::GetInstance());
            enemy->ChangeState(CStateEnemyFighting::GetInstance());
        };
        ForEachSheep(meet);
    }
}

// Checked in order and the first match wins: running out of time outranks every other result, even
// with enough sheep saved.
uint32_t CLevel::GetLevelResult() const {
    if (m_pTimer != nullptr && m_pTimer->IsExpired()) {
        return kResultTimeOut;
    }
    if (m_pDazedeDez != nullptr && m_pDazedeDez->IsDead()) {
        return kResultDazedeDezDied;
    }
    for (uint32_t i = 0; i < m_uBlackSheepActive; ++i) {
        if (m_ppBlackSheep[i]->IsDead()) {
            return kResultBlackSheepDied;
        }
    }
    // Every black sheep must be saved, whatever the required percent.
    if (m_uBlackSheepTotal > m_uBlackSheepSaved) {
        return kResultBlackSheepMissing;
    }
    // 10 sheep at 70 % need 7 saved, white and black together.
    if (m_uWhiteSheepSaved + m_uBlackSheepSaved < GetNumSheepRequired()) {
        return kResultNotEnoughSheep;
    }
    return kResultSuccess;
}

void CLevel::Render() {
    if (m_pGrid != nullptr) {
        m_pGrid->Render();
    }
    if (m_pDigManager != nullptr) {
        m_pDigManager->Render();
    }
    if (m_pAbilityManager != nullptr) {
        m_pAbilityManager->Render();
    }
    if (m_pDoz2 != nullptr) {
        m_pDoz2->Render();
    }
    // Deferred atomics are drawn after the grid, managers and editor, before the enemies.
    CAtomic::RenderDeferred();
    for (uint32_t i = 0; i < m_uEnemiesActive; ++i) {
        m_ppEnemies[i]->Render();
    }
}

// ---------------------------------------------------------------------------------------------
// Queries and counters

CGoal* CLevel::GetGoal() const { return m_pGrid != nullptr ? m_pGrid->GetGoal() : nullptr; }

// A theme outside the table gives an empty name instead of an out-of-range read.
const char* CLevel::GetThemeName() const { return m_uTheme < kNumThemes ? kThemeNames[m_uTheme] : ""; }

uint32_t CLevel::GetGridWidth() const { return m_pGrid != nullptr ? static_cast<uint32_t>(m_pGrid->GetWidth()) : 0; }

bool CLevel::HasStandardGridHeight() const {
    return m_pGrid != nullptr && static_cast<uint32_t>(m_pGrid->GetHeight()) == kStandardGridHeight;
}

uint32_t CLevel::GetNumSheepRequired() const {
    // The product is truncated: 7 sheep at 50 % give 3.5 and require 3.
    const float factor = static_cast<float>(m_uRequiredPercent / 100.0);
    return static_cast<uint32_t>(static_cast<float>(m_uWhiteSheepTotal + m_uBlackSheepTotal) * factor);
}

void CLevel::AddWhiteSheepSaved() {
    m_uWhiteSheepSaved += 1;
    FlashStatusIconIfEnoughSaved();
}

void CLevel::AddBlackSheepSaved() {
    m_uBlackSheepSaved += 1;
    FlashStatusIconIfEnoughSaved();
}

void CLevel::FlashStatusIconIfEnoughSaved() {
    // Flashes once the saved count reaches the requirement, and again on every later save.
    if (m_pHUD != nullptr && m_uWhiteSheepSaved + m_uBlackSheepSaved >= GetNumSheepRequired()) {
        m_pHUD->SetStatusIconFlashing(true);
    }
}

bool CLevel::AddWhiteSheep(CSheep* sheep) {
    // Refuses null and anything past the total ParsePens sized the array with.
    if (sheep == nullptr || m_uWhiteSheepActive >= m_uWhiteSheepTotal) {
        return false;
    }
    m_ppWhiteSheep[m_uWhiteSheepActive++] = sheep;
    return true;
}

bool CLevel::AddBlackSheep(CBlackSheep* sheep) {
    if (sheep == nullptr || m_uBlackSheepActive >= m_uBlackSheepTotal) {
        return false;
    }
    m_ppBlackSheep[m_uBlackSheepActive++] = sheep;
    return true;
}

bool CLevel::AddEnemy(CEnemy* enemy) {
    if (enemy == nullptr || m_uEnemiesActive >= m_uNumEnemies) {
        return false;
    }
    m_ppEnemies[m_uEnemiesActive++] = enemy;
    return true;
}

CSheep* CLevel::GetWhiteSheep(uint32_t i) const { return i < m_uWhiteSheepActive ? m_ppWhiteSheep[i] : nullptr; }

CBlackSheep* CLevel::GetBlackSheep(uint32_t i) const {
    return i < m_uBlackSheepActive ? m_ppBlackSheep[i] : nullptr;
}

// Null is ignored; Release deletes whatever is still queued.
void CLevel::QueueForRemoval(CAbility* object) {
    if (object != nullptr) {
        m_removalQueue.push_back(object);
    }
}

bool CLevel::IsWithinBlastRange(const RwV3d* position, const RwV3d* centre) {
    // A square test in x and y only; z is ignored, so a character in any depth lane is hit.
    return std::fabs(position->x - centre->x) < kBlastRange && std::fabs(position->y - centre->y) < kBlastRange;
}

float CLevel::GetTimeTaken() const {
    // Limit minus time left: a 150 s limit with 40 s left gives 110 s; 0 before CreateLevel makes
    // a timer.
    const float limit = static_cast<float>(m_uMinutes * 60 + m_uSeconds);
    return m_pTimer != nullptr ? limit - m_pTimer->GetTimeRemaining() : 0.0f;
}

bool CLevel::AddAbility(CAbility* ability) {
    return m_pAbilityManager != nullptr && m_pAbilityManager->Add(ability);
}

bool CLevel::RemoveAbility(CAbility* ability) {
    return m_pAbilityManager != nullptr && m_pAbilityManager->RemoveEntity(ability);
}

bool CLevel::AddWater(CWater* water) { return m_pWaterManager == nullptr || m_pWaterManager->Add(water); }

bool CLevel::RemoveWater(CWater* water) {
    return m_pWaterManager != nullptr && m_pWaterManager->RemoveEntity(water);
}

bool CLevel::CreateBackgroundMusic() {
    // Any old music object is deleted first; no sound manager, or a null answer from it, gives
    // false.
    DeleteAndClear(m_pMusic);
    CSoundManager* sounds = CWoolrun::GetInstance()->GetSoundManager();
    m_pMusic = sounds != nullptr ? sounds->CreateLevelMusic(m_uTheme) : nullptr;
    return m_pMusic != nullptr;
}

void CLevel::PlayBackgroundMusic() {
    // The demo level's music is never played or stopped, as SetupLevel never makes it for that
    // level.
    if (!IsDemoLevel() && m_pMusic != nullptr) {
        m_pMusic->PlayLoopedNoPosition();
    }
}

void CLevel::StopBackgroundMusic() {
    if (!IsDemoLevel() && m_pMusic != nullptr) {
        m_pMusic->StopSound();
    }
}
