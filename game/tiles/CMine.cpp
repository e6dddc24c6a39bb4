/*
 * Makes a mine tile that owns an explosion effect and goes off once, either when Explode is called
 * or when Update finds no full terrain beneath it. Explode starts the effect at the mine's cell,
 * plays the sound and marks the blast around the cell's first corner; Update then drives the
 * effect and, once it has stopped, asks the cell to remove the mine. m_uExploded is the one-way
 * latch joining these steps.
 */
#include "game/tiles/CMine.h"

#include "app/Log.h"
#include "game/abilities/CTNT.h"
#include "game/abilities/CTNTExplosion.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/tiles/CTerrain.h"
#include "present/CSoundManager.h"

namespace {

const char* const kMineSounds[] = {"sound_mine_explosion"};
// Index into kMineSounds passed to PlaySound.
const int32_t kSoundExplosion = 0;

}  // namespace

CMine::CMine() : m_pExplosion(nullptr), m_uExploded(0) {}

CMine::~CMine() { CMine::Release(); }

bool CMine::Release() {
    delete m_pExplosion;
    m_pExplosion = nullptr;
    m_uExploded = 0;
    return CTileObject::Release();
}

bool CMine::Initialise() {
    if (!SetModelId(kModelIdMine)) {
        return LogFailureText("FAILED: CMine::Initialise() - Could not initialise tile object");
    }
    SetDiggable(true);
    // An earlier explosion is deleted first, so a repeated Initialise replaces it instead of
    // leaking it.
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

bool CMine::IsSupported() const {
    const CGridManager* grid = m_pCell != nullptr ? m_pCell->GetGrid() : nullptr;
    if (grid == nullptr) {
        return true;
    }
    // The bottom row has no cell below: in a grid 10 high, row 9 gives 10 >= 10 and counts as
    // supported.
    if (m_pCell->GetY() + 1 >= grid->GetHeight()) {
        return true;
    }
    const CGridArea* below = grid->GetGridArea(m_pCell->GetX(), m_pCell->GetY() + 1);
    const CTerrain* terrain = below != nullptr ? dynamic_cast<const CTerrain*>(below->GetTileObject()) : nullptr;
    // An empty cell, a non-terrain object or terrain of partial shape below all leave the mine
    // unsupported.
    return terrain != nullptr && terrain->IsFullShape();
}

void CMine::Update(float dt) {
    if (m_pExplosion != nullptr && m_pExplosion->IsActive()) {
        m_uExploded = 1;
        m_pExplosion->Update(dt);
        if (!m_pExplosion->IsActive() && m_pCell != nullptr) {
            m_pCell->SetRemoveMine(true);  // the grid deletes the mine on its next pass
        }
    } else if (m_uExploded != 0) {
        if (m_pCell != nullptr) {
            m_pCell->SetRemoveMine(true);
        }
    } else if (!IsSupported()) {
        Explode();
    }
    CTileObject::Update(dt);
}

void CMine::Explode() {
    // Without a cell the latch stays clear, so a later call can still set the mine off.
    if (m_uExploded != 0 || m_pCell == nullptr) {
        return;
    }
    m_uExploded = 1;
    if (m_pExplosion != nullptr) {
        m_pExplosion->Start(m_pCell->GetPosition());
    }
    PlaySound(kSoundExplosion);
    CTNT::MarkBlastArea(m_pCell->GetCorner(0));
}
