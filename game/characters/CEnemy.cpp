/*
 * Shared body of the enemy kinds. A subclass's Initialise(start) runs the sheep's setup and makes
 * the fight cloud, then InitialiseKind overwrites the sheep's name, kind, speed and size with the
 * kind's own values read from its INI. Update and Render drive the owned fight cloud before the
 * sheep's step, and Release deletes the cloud before the sheep's own release.
 */
#include "game/characters/CEnemy.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "game/characters/CFightCloud.h"
#include "game/characters/CStateEnemyFighting.h"
#include "game/common/CINIParser.h"
#include "game/grid/CGridPoint.h"
#include "game/level/CLevel.h"
#include "present/CSoundManager.h"

const char* const CEnemy::kSoundNames[CEnemy::kNumSounds] = {
    "explosiondeath", "falldeath", "hay_land", "longfall", "walk", "waterdeath",
};

namespace {

const char* const kCharacterFolder = "data/models/characters/";
const char* const kININame = "enemy.ini";
const char* const kSizeSection = "size_in_tiles";

}  // namespace

// ---------------------------------------------------------------------------------------------
// The enemy

CEnemy::CEnemy() : m_pFightCloud(nullptr), m_uDepthIndex(0) {}

// While this destructor runs, the object counts as a CEnemy, so the ReleaseStates reached through
// CSheep::Release is CEnemy's, even for a faller or rebounder whose own override is empty.
CEnemy::~CEnemy() { CEnemy::Release(); }

bool CEnemy::Release() {
    delete m_pFightCloud;
    m_pFightCloud = nullptr;
    return CSheep::Release();
}

void CEnemy::ReleaseStates() {
    CStateEnemyFighting::DestroyInstance();
    CSheep::ReleaseStates();
}

void CEnemy::Render() {
    if (m_pFightCloud != nullptr) {
        m_pFightCloud->Render();
    }
}

// The cloud first: it runs out by itself, also over a dead (frozen) enemy.
void CEnemy::Update(float dt) {
    if (m_pFightCloud != nullptr) {
        m_pFightCloud->Update(dt);
    }
    CSheep::Update(dt);
}

bool CEnemy::Initialise(const RwV3d& start) {
    // Copied because the sheep's Initialise takes a writable pointer; lane 0 leaves the depth and
    // the facing as they are.
    RwV3d position = start;
    if (!CSheep::Initialise(&position, 0)) {
        return false;
    }
    // An earlier cloud is replaced; a cloud that fails to initialise stays in the field for
    // Release to delete.
    delete m_pFightCloud;
    m_pFightCloud = new CFightCloud();
    if (!m_pFightCloud->Initialise()) {
        return LogFailure("CEnemy::Initialise()", "FAILED: Fight Cloud not initialised");
    }
    return true;
}

std::string CEnemy::GetINIFolder() const {
    const CLevel* level = GetLevel();
    // Without a level the theme part is empty, which gives two slashes in a row.
    return std::string(kCharacterFolder) + (level != nullptr ? level->GetThemeName() : "") + "/" + m_name + "/";
}

bool CEnemy::ParseINI(const std::string& folder) {
    const char* const where = "CEnemy::ParseINI";
    CINIParser parser;
    if (!parser.LoadINIFile((folder + kININame).c_str())) {
        return LogFailure(where, "Failed Parser Init");
    }
    float height = 0.0f, length = 0.0f;
    if (!parser.GetFloat(kSizeSection, "height", &height)) {
        return LogFailure(where, "Failed Parse CONST_ENEMY_INI_KEY_HEIGHT");
    }
    if (!parser.GetFloat(kSizeSection, "length", &length)) {
        return LogFailure(where, "Failed Parse CONST_ENEMY_INI_KEY_LENGTH");
    }
    // Both fields change only after both keys were read, so a failure keeps the size set before, 1
    // by 1 from the sheep's initialise.
    m_fHeight = height;
    m_fLength = length;
    return true;
}

bool CEnemy::CreateEnemySounds(const char* where, SoundCreator create) {
    CWoolrun* application = CWoolrun::PeekInstance();
    const CSoundManager* sounds = application != nullptr ? application->GetSoundManager() : nullptr;
    // Without an application or a sound manager the sounds are still created; only effects that
    // are switched off drop them.
    if (sounds != nullptr && !sounds->AreEffectsOn()) {
        DeleteSounds();
        return true;
    }
    return CreateSounds(where, kSoundNames, kNumSounds, create);
}

void CEnemy::SetDepthFromIndex(uint32_t lane) {
    m_uDepthIndex = lane;
    CGridPoint::SetDepthFromIndex(static_cast<int32_t>(lane), &m_position);
}

bool CEnemy::IsFighting() const { return IsInState(CStateEnemyFighting::PeekInstance()); }

bool CEnemy::InitialiseKind(const char* name, int32_t kind, const char* where, const char* soundFailure) {
    m_name = name;
    m_iKind = kind;
    m_fSpeed = 1.0f;
    if (!ParseINI(GetINIFolder())) {
        return false;
    }
    // ParseINI logs its own failures, so only a sound failure is logged here.
    if (!InitialiseSounds()) {
        return LogFailure(where, soundFailure);
    }
    return true;
}
