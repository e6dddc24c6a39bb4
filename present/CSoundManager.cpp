/*
 * Owns the sound system, its three channel groups and two caches of loaded sounds: effects keyed
 * by global id and music keyed by index. Initialise must run first. It creates the system, loads
 * the codec plugins, sets channel counts, initialises, then creates the groups, and every Create
 * call returns null while there is no system. The family creators map a category and an index in
 * its table to a global id, load or reuse the sound under that id, and return a new reference to
 * it. Update moves the listener to the level camera each frame, and Release frees sounds before
 * the groups and the system.
 */
#include "present/CSoundManager.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "game/level/CLevel.h"
#include "present/CLevelCamera.h"
#include "present/CSound.h"
#include "present/CSoundReference.h"

#include <fmod.hpp>

namespace {

// A category's effects take the ids base to base + count - 1. For example, category 2 with index 1
// gives id 4, and category 9 covers ids 35 to 43.
struct Family {
    int32_t base;   // global id of the family's first effect
    int32_t count;  // names in the family's table
    bool twoDimensional;
};

// By category; category 15 has no family.
const Family kFamilies[] = {
    {0, 1, false},  {1, 2, false},  {3, 2, false},  {5, 2, false},  {7, 1, false},  {8, 3, false},
    {11, 6, false}, {19, 6, false}, {27, 8, false}, {35, 9, false}, {51, 3, true},  {59, 3, true},
    {67, 2, false}, {69, 1, false}, {70, 1, false}, {0, 0, false},  {76, 2, false},
};
// 17, one per table row.
const int32_t kNumCategories = static_cast<int32_t>(sizeof(kFamilies) / sizeof(kFamilies[0]));

const char* const kMusicNames[CSoundManager::kNumMusic] = {
    "sound_ambience_bush", "sound_ambience_city", "sound_ambience_farm",  "sound_ambience_mntn",
    "sound_music_intro",   "sound_music_outro",   "sound_music_title",    "sound_music_finished",
};

const char* ThemeName() {
    CWoolrun* application = CWoolrun::PeekInstance();
    CLevel* level = application != nullptr ? application->GetLevel() : nullptr;
    // Empty when there is no application or level, which makes a themed effect path read
    // characters//sound_faller_ followed by the name.
    return level != nullptr ? level->GetThemeName() : "";
}

}  // namespace

CSoundManager::CSoundManager()
    : m_pSystem(nullptr), m_pSfxGui(nullptr), m_pSfxLevel(nullptr), m_pMfx(nullptr), m_lastListener{0.0f, 0.0f, 0.0f},
      m_bMusicOn(true), m_bEffectsOn(true) {}

CSoundManager::~CSoundManager() { Release(); }

void CSoundManager::Release() {
    // Sounds are freed before the groups and the system that made them.
    for (auto& entry : m_effects) {
        delete entry.second;
    }
    m_effects.clear();
    for (auto& entry : m_music) {
        delete entry.second;
    }
    m_music.clear();
    for (FMOD::ChannelGroup** group : {&m_pSfxGui, &m_pSfxLevel, &m_pMfx}) {
        if (*group != nullptr) {
            (*group)->release();
            *group = nullptr;
        }
    }
    if (m_pSystem != nullptr) {
        m_pSystem->release();
        m_pSystem = nullptr;
    }
    m_lastListener = RwV3d{0.0f, 0.0f, 0.0f};
    // Effects are switched back on, while the music flag keeps its value.
    m_bEffectsOn = true;
}

bool CSoundManager::Initialise() {
    if (!SoundCallSucceeded(FMOD::System_Create(&m_pSystem)) || m_pSystem == nullptr) {
        m_pSystem = nullptr;
        return LogFailureText("FAILED: CSoundManager::Initialise() - Could not create system");
    }
    if (!InitialisePlugins()) {
        return LogFailureText("FAILED: CSoundManager::Initialise() - Could not initialise plugins");
    }
    // If the larger hardware channel counts are refused, the smaller ones are tried, and that
    // second result is not checked.
    if (!SoundCallSucceeded(m_pSystem->setHardwareChannels(32, 64, 32, 64))) {
        m_pSystem->setHardwareChannels(16, 32, 16, 32);
    }
    m_pSystem->setSoftwareChannels(200);
    CWoolrun* application = CWoolrun::PeekInstance();
    void* window = application != nullptr ? static_cast<void*>(application->GetWindow()) : nullptr;
    // The window handle is null when no application exists.
    if (!SoundCallSucceeded(m_pSystem->init(400, FMOD_INIT_3D_RIGHTHANDED, window))) {
        return LogFailureText("FAILED: CSoundManager::Initialise() - Could not initialise system");
    }
    // Doppler scale, distance factor and rolloff scale are all set to 1.
    m_pSystem->set3DSettings(1.0f, 1.0f, 1.0f);
    if (!InitialiseChannelGroups()) {
        return LogFailure("CSoundManager::Initialise()", "FAILED: Could not initialise channel groups");
    }
    return true;
}

bool CSoundManager::InitialisePlugins() {
    m_pSystem->setPluginPath("data/plugins");
    if (!SoundCallSucceeded(m_pSystem->loadPlugin("codec_mpeg.dll"))) {
        return LogFailureText("FAILED: CSoundManager::InitialisePlugins() - Could not load mpeg plugin");
    }
    if (!SoundCallSucceeded(m_pSystem->loadPlugin("codec_wav.dll"))) {
        return LogFailureText("FAILED: CSoundManager::InitialisePlugins() - Could not load wav plugin");
    }
    return true;
}

bool CSoundManager::InitialiseChannelGroups() {
    const char* const where = "CSoundManager::InitialiseChannelGroups()";
    if (!SoundCallSucceeded(m_pSystem->createChannelGroup("sfxgui", &m_pSfxGui))) {
        // Nulled on failure so Release skips it; groups already made stay for Release to free.
        m_pSfxGui = nullptr;
        return LogFailure(where, "FAILED: Could not create sfxgui group");
    }
    if (!SoundCallSucceeded(m_pSystem->createChannelGroup("sfxlevel", &m_pSfxLevel))) {
        m_pSfxLevel = nullptr;
        return LogFailure(where, "FAILED: Could not create sfxlevel group");
    }
    if (!SoundCallSucceeded(m_pSystem->createChannelGroup("mfx", &m_pMfx))) {
        m_pMfx = nullptr;
        return LogFailure(where, "FAILED: Could not create mfx group");
    }
    return true;
}

bool CSoundManager::Update(float dt) {
    if (m_pSystem == nullptr) {
        return false;
    }
    CWoolrun* application = CWoolrun::PeekInstance();
    const CLevelCamera* camera = application != nullptr ? application->GetLevelCamera() : nullptr;
    // With no camera the listener stays at its last position, which gives zero velocity.
    const RwV3d position = camera != nullptr ? *camera->GetPosition() : m_lastListener;
    // Velocity feeds only Doppler, which is off; kept as the game has always computed it.
    const FMOD_VECTOR velocity = {(position.x - m_lastListener.x) * dt, (position.y - m_lastListener.y) * dt,
                                  (position.z - m_lastListener.z) * dt};
    // The velocity above is the displacement times dt, so moving 2 units with dt 0.5 gives 1.
    m_lastListener = position;
    const FMOD_VECTOR at = {position.x, position.y, position.z};
    // Forward and up are fixed to +z and +y, so only the camera's position reaches the listener
    // and its facing does not.
    const FMOD_VECTOR forward = {0.0f, 0.0f, 1.0f};
    const FMOD_VECTOR up = {0.0f, 1.0f, 0.0f};
    m_pSystem->set3DListenerAttributes(0, &at, &velocity, &forward, &up);
    return SoundCallSucceeded(m_pSystem->update());
}

void CSoundManager::SetMusicOn(bool on) {
    m_bMusicOn = on;
    if (m_pMfx != nullptr) {
        // Without a music group only the flag is stored, and Initialise does not apply it later.
        m_pMfx->setVolume(on ? 1.0f : 0.0f);
    }
}

void CSoundManager::StopLevelSounds() {
    if (m_pSfxLevel != nullptr) {
        m_pSfxLevel->stop();
    }
}

void CSoundManager::ReleaseSfx(int32_t first, int32_t count) {
    // Releases ids first through first + count - 1 and skips any id that is not cached.
    for (int32_t id = first; id < first + count; ++id) {
        auto found = m_effects.find(id);
        if (found != m_effects.end()) {
            delete found->second;  // its voices end first: enemy effects may still loop
            m_effects.erase(found);
        }
    }
}

void CSoundManager::ReleaseEnemySounds() {
    // Sixteen consecutive ids from kFirstEnemyId, in two runs of eight.
    ReleaseSfx(kFirstEnemyId, 8);
    ReleaseSfx(kFirstEnemyId + 8, 8);
}

std::string CSoundManager::GetSfxPath(int32_t category, const char* name) {
    std::string folder;
    // For example, kGUI with the name click gives data/audio/soundfx/gui/click.wav, and a category
    // that matches no branch gets no folder.
    if (category >= kFence && category <= kTNT) {
        folder = "abilities/";
    } else if (category == kEnemyFall) {
        folder = std::string("characters/") + ThemeName() + "/sound_faller_";
    } else if (category == kEnemyRebound) {
        folder = std::string("characters/") + ThemeName() + "/sound_rebounder_";
    } else if (category == kDazedeDez || category == kSheep) {
        folder = "characters/";
    } else if (category == kGUI) {
        folder = "gui/";
    } else if (category == kHUD) {
        folder = "hud/";
    } else if (category >= kGoal && category <= kPen) {
        folder = "special/";
    }
    return "data/audio/soundfx/" + folder + (name != nullptr ? name : "") + ".wav";
}

std::string CSoundManager::GetMusicPath(int32_t index) {
    const char* name = index >= 0 && index < kNumMusic ? kMusicNames[index] : "";
    return std::string("data/audio/musicfx/") + name + ".mp3";
}

CSound* CSoundManager::CreateSfx(int32_t category, int32_t id, const char* name, bool twoDimensional) {
    auto found = m_effects.find(id);
    // A hit returns the cached sound whatever category and name are passed, so a theme-dependent
    // path is read again only after its id is released.
    if (found != m_effects.end()) {
        return found->second;
    }
    if (m_pSystem == nullptr) {
        return nullptr;
    }
    // The category only chooses the folder, and the id alone keys the cache.
    const std::string path = GetSfxPath(category, name);
    CSound* sound = new CSound();
    // A failed load is not cached, so the next request tries the file again.
    if (!sound->InitialiseSfx(m_pSystem, path.c_str(), twoDimensional)) {
        LogFailure("CSoundManager::CreateSfx()", ("FAILED: Could not Initialise SFX - " + path).c_str());
        delete sound;
        return nullptr;
    }
    m_effects[id] = sound;
    return sound;
}

CSound* CSoundManager::CreateMfx(int32_t index) {
    auto found = m_music.find(index);
    if (found != m_music.end()) {
        return found->second;
    }
    if (m_pSystem == nullptr) {
        return nullptr;
    }
    const std::string path = GetMusicPath(index);
    CSound* sound = new CSound();
    if (!sound->InitialiseMfx(m_pSystem, path.c_str())) {
        LogFailure("CSoundManager::CreateMfx()", ("FAILED: Could not Initialise MFX - " + path).c_str());
        delete sound;
        return nullptr;
    }
    m_music[index] = sound;
    return sound;
}

CSoundReference* CSoundManager::CreateFamilySound(int32_t category, int32_t index, const char* name) {
    if (category < 0 || category >= kNumCategories || name == nullptr) {
        return nullptr;
    }
    // Category 15 has a count of 0, so the index check below rejects every request for it.
    const Family& family = kFamilies[category];
    // An index past the family's table would take another family's id.
    if (index < 0 || index >= family.count) {
        return nullptr;
    }
    CSound* sound = CreateSfx(category, family.base + index, name, family.twoDimensional);
    if (sound == nullptr) {
        return nullptr;  // the caller logs and keeps an empty entry
    }
    CSoundReference* reference = new CSoundReference(name);
    reference->m_pManager = this;
    // The reference gets true for families not marked two-dimensional.
    reference->Initialise(sound, !family.twoDimensional);
    return reference;
}

CSoundReference* CSoundManager::CreateMusic(int32_t index, float volume) {
    // Each call builds a new reference, while the stream itself is shared through the music cache.
    CSound* sound = CreateMfx(index);
    if (sound == nullptr) {
        return nullptr;
    }
    CSoundReference* reference = new CSoundReference(kMusicNames[index]);
    reference->m_pManager = this;
    reference->Initialise(sound, false);
    reference->SetVolume(volume);  // kept until the first play gives it a channel
    return reference;
}

CSoundReference* CSoundManager::CreateTitleMusic() { return CreateMusic(kTitleMusic, 0.5f); }
CSoundReference* CSoundManager::CreateIntroMusic() { return CreateMusic(kIntroMusic, 0.5f); }
CSoundReference* CSoundManager::CreateOutroMusic() { return CreateMusic(kOutroMusic, 0.25f); }
CSoundReference* CSoundManager::CreateFinishedMusic() { return CreateMusic(kFinishedMusic, 0.5f); }

int32_t CSoundManager::GetLevelMusicIndex(uint32_t theme) {
    // For example, theme 3 gives index 3, which CreateLevelMusic loads from
    // data/audio/musicfx/sound_ambience_mntn.mp3 at volume 0.25; theme 0, or any theme above 4,
    // gives -1.
    switch (theme) {
    case 1: return 2;  // farm
    case 2: return 1;  // city
    case 3: return 3;  // mountain
    case 4: return 0;  // bush
    default: return -1;
    }
}

CSoundReference* CSoundManager::CreateLevelMusic(uint32_t theme) {
    const int32_t index = GetLevelMusicIndex(theme);
    // An unknown theme gives null without touching the cache.
    return index >= 0 ? CreateMusic(index, 0.25f) : nullptr;
}

// Each expansion defines CreateKindSound(index, name) as a call to CreateFamilySound with the
// given category, so every public creator shares its range checks.
#define WOOLRUN_SOUND_FAMILY(Kind, category)                                                 \
    CSoundReference* CSoundManager::Create##Kind##Sound(int32_t index, const char* name) { \
        return CreateFamilySound(category, index, name);                                   \
    }
WOOLRUN_SOUND_FAMILY(Fence, kFence)
WOOLRUN_SOUND_FAMILY(Gate, kGate)
WOOLRUN_SOUND_FAMILY(HayStack, kHayStack)
WOOLRUN_SOUND_FAMILY(SheepLauncher, kSheepLauncher)
WOOLRUN_SOUND_FAMILY(Step, kStep)
WOOLRUN_SOUND_FAMILY(TNT, kTNT)
WOOLRUN_SOUND_FAMILY(EnemyFall, kEnemyFall)
WOOLRUN_SOUND_FAMILY(EnemyRebound, kEnemyRebound)
WOOLRUN_SOUND_FAMILY(DazedeDez, kDazedeDez)
WOOLRUN_SOUND_FAMILY(Sheep, kSheep)
WOOLRUN_SOUND_FAMILY(GUI, kGUI)
WOOLRUN_SOUND_FAMILY(HUD, kHUD)
WOOLRUN_SOUND_FAMILY(Goal, kGoal)
WOOLRUN_SOUND_FAMILY(Mine, kMine)
WOOLRUN_SOUND_FAMILY(MovingPlatform, kMovingPlatform)
WOOLRUN_SOUND_FAMILY(Pen, kPen)
#undef WOOLRUN_SOUND_FAMILY
