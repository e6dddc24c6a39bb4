/*
 * Builds a mine as a diggable tile object with model id kModelIdMine, owning one CTNTExplosion
 * that it renders and deletes on Release, plus a one-entry sound table made through the sound
 * manager's mine-sound creator.
 */
#include "game/CMine.h"

#include "app/Log.h"
#include "game/CTNTExplosion.h"
#include "present/CSoundManager.h"

namespace {

const char* const kMineSounds[] = {"sound_mine_explosion"};

}  // namespace

CMine::CMine() : m_pExplosion(nullptr) {}

CMine::~CMine() { CMine::Release(); }

bool CMine::Release() {
    delete m_pExplosion;
    m_pExplosion = nullptr;
    return CTileObject::Release();
}

bool CMine::Initialise() {
    if (!SetModelId(kModelIdMine)) {
        return LogFailureText("FAILED: CMine::Initialise() - Could not initialise tile object");
    }
    SetDiggable(true);
    // Deleting first lets Initialise run again without losing the earlier explosion.
    delete m_pExplosion;
    m_pExplosion = new CTNTExplosion();
    if (!m_pExplosion->Initialise()) {
        return LogFailureText("FAILED: CMine::Initialise() - Could not initialise explosion");
    }
    return InitialiseSounds();
}

bool CMine::InitialiseSounds() {
    return CreateSounds("CMine::InitialiseSounds()", kMineSounds, 1, &CSoundManager::CreateMineSound);
}

void CMine::Render() {
    if (m_pExplosion != nullptr) {
        m_pExplosion->Render();
    }
}
