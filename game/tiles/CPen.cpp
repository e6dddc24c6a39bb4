/*
 * Runs a sheep pen tile. ParseRecord reads the counts, countdown and facing, and the Create calls
 * build the roof and the hidden sheep. Initialise sets up the HUD countdown. Each Update runs that
 * countdown. Once it has expired, the first frame opens the gate and lets a sheep out, and each
 * later release waits for the interval to run down to zero. A white sheep is taken from
 * m_ppWhiteSheep by m_uReleased, and the single black sheep is flagged by m_uBlackReleased.
 */
#include "game/tiles/CPen.h"

#include "app/Log.h"
#include "game/characters/CBlackSheep.h"
#include "game/characters/CSheep.h"
#include "game/common/BinaryFile.h"
#include "game/common/CTimer.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/level/CLevel.h"
#include "game/tiles/CTerrain.h"
#include "gui/CGUIStatIcon.h"
#include "gui/CHUD.h"
#include "present/CAnimationManager.h"
#include "present/CModelReference.h"
#include "present/CSoundManager.h"

namespace {

const char* const kPenSounds[] = {"sound_pen_open", "sound_pen_time"};
// Index into kPenSounds for the gate opening; the order of that array fixes it.
const int32_t kSoundOpen = 0;

const int32_t kRoofCode = 134;        // a ramp rising to the right, not diggable
const int32_t kTurnedRoofCode = 135;  // its mirror
const uint16_t kVersionWithInterval = 6;
const float kIconRowHeight = 30.0f;
const int32_t kOpenAnimation = 1;
// The pen's model (and its sound) is moved only while the gate swings open.
const float kOpeningDone = 0.9f;
// Sheep facing left walk at depth -60, sheep facing right at +60.
const int32_t kLaneLeft = 1;
const int32_t kLaneRight = 2;

// Null when there is no current level, so every HUD call below is skipped outside a level.
CHUD* LevelHUD() {
    CLevel* level = CLevel::GetCurrent();
    return level != nullptr ? level->GetHUD() : nullptr;
}

// A sheep as the pen makes it: standing on the floor, facing the pen's way, out of the world and
// waiting in the pen.
bool PrepareSheep(CSheep* sheep, RwV3d floor, uint32_t facing) {
    // The three initialisations run in order and the first failure stops the rest. Facing 1 picks
    // the left lane and any other value picks the right lane.
    if (!sheep->Initialise(&floor, facing == 1 ? kLaneLeft : kLaneRight) || !sheep->Initialise() ||
        !sheep->InitialiseSounds()) {
        return false;
    }
    sheep->CreateStateMachineInPen();
    return true;
}

}  // namespace

CPen::CPen()
    : m_uWhiteCount(0), m_uMinutes(0), m_uSeconds(0), m_uBlackSheep(0), m_uBlackReleaseIndex(0), m_uFacing(0),
      m_fReleaseInterval(0.0f), m_ppWhiteSheep(nullptr), m_pBlackSheep(nullptr), m_uReleased(0), m_fCountdown(0.0f),
      m_fIntervalLeft(0.0f), m_uOpen(0), m_pTimer(nullptr), m_uBlackReleased(0) {}

// Qualified so the destructor runs this class's Release and not an override.
CPen::~CPen() { CPen::Release(); }

// The icon is removed before the timer is deleted, because the HUD finds it through the timer's
// display. The counters are cleared so a later Initialise starts a fresh release sequence.
bool CPen::Release() {
    DeleteSheep();
    RemoveTimerIcon();
    delete m_pTimer;
    m_pTimer = nullptr;
    m_uReleased = 0;
    m_uBlackReleased = 0;
    m_uOpen = 0;
    m_fIntervalLeft = 0.0f;
    return CTileObject::Release();
}

// Works after a CreateSheep that failed part way, because unfilled slots are null and deleting
// null does nothing.
void CPen::DeleteSheep() {
    if (m_ppWhiteSheep != nullptr) {
        for (uint32_t i = 0; i < m_uWhiteCount; ++i) {
            delete m_ppWhiteSheep[i];
        }
        delete[] m_ppWhiteSheep;
        m_ppWhiteSheep = nullptr;
    }
    delete m_pBlackSheep;
    m_pBlackSheep = nullptr;
}

void CPen::RemoveTimerIcon() {
    // The HUD only names the icon; the timer owns it.
    CHUD* hud = LevelHUD();
    if (hud != nullptr && m_pTimer != nullptr) {
        hud->RemoveTimerIcon(m_pTimer->GetDisplay());
    }
}

// An existing icon and timer are removed first, so a second Initialise leaves no stale icon on the
// HUD. For example, iconRow 2 puts the icon 60 units down.
bool CPen::Initialise(uint32_t iconRow) {
    if (!SetModelId(kModelIdPen)) {
        return LogFailureText("FAILED: CPen::Initialise() - Could not initialise tileobject");
    }
    SetDiggable(false);
    RemoveTimerIcon();
    delete m_pTimer;
    m_pTimer = new CTimer();
    if (!m_pTimer->Initialise(kTimerIconPen)) {
        return LogFailure("CPen::Initialise()", "FAILED: Could not initialise the countdown");
    }
    m_pTimer->GetDisplay()->SetPosition(0.0f, kIconRowHeight * static_cast<float>(iconRow));
    if (CHUD* hud = LevelHUD()) {
        hud->AddTimerIcon(m_pTimer->GetDisplay());
    }
    return InitialiseSounds();
}

bool CPen::InitialiseSounds() {
    return CreateSounds("CPen::InitialiseSounds()", kPenSounds, 2, &CSoundManager::CreatePenSound);
}

// Every field is read before any member is set, so a short record leaves the pen unchanged. Before
// version 6 the interval stays 0.
bool CPen::ParseRecord(RtFile* stream, uint16_t version) {
    uint8_t white = 0, minutes = 0, seconds = 0, black = 0, blackIndex = 0, facing = 0;
    float interval = 0.0f;
    if (!ReadU8(stream, &white) || !ReadU8(stream, &minutes) || !ReadU8(stream, &seconds) ||
        !ReadU8(stream, &black) || !ReadU8(stream, &blackIndex) || !ReadU8(stream, &facing) ||
        (version >= kVersionWithInterval && !ReadS32BE(stream, &interval))) {
        return false;
    }
    m_uWhiteCount = white;
    m_uMinutes = minutes;
    m_uSeconds = seconds;
    // Any nonzero byte means one black sheep, and any facing other than 1 becomes 0.
    m_uBlackSheep = black != 0 ? 1 : 0;
    m_uBlackReleaseIndex = blackIndex;
    m_uFacing = facing == 1 ? 1 : 0;
    m_fReleaseInterval = interval;
    if (IsFacingTurned() && m_pModelReference != nullptr) {
        m_pModelReference->AddRotationY(180.0f);
    }
    // For example, 1 minute and 30 seconds gives 90.
    SetCountdown(static_cast<float>(minutes * 60 + seconds));
    return true;
}

void CPen::SetCountdown(float seconds) {
    m_fCountdown = seconds;
    if (m_pTimer != nullptr) {
        m_pTimer->SetTime(seconds);
    }
}

// The roof goes in the row above (Y - 1).
bool CPen::CreateRoof() {
    CGridManager* grid = m_pCell != nullptr ? m_pCell->GetGrid() : nullptr;
    CGridArea* above = grid != nullptr ? grid->GetGridArea(m_pCell->GetX(), m_pCell->GetY() - 1) : nullptr;
    if (above == nullptr) {
        return LogFailure("CPen::CreateRoof()", "FAILED: No cell above the pen");
    }
    CTerrain* roof = new CTerrain();
    if (!roof->Initialise(IsFacingTurned() ? kTurnedRoofCode : kRoofCode) ||
        !roof->LoadModelReference(above->GetPosition())) {
        // Deleted here because no cell took it.
        delete roof;
        return LogFailure("CPen::CreateRoof()", "FAILED: Could not make the roof");
    }
    above->SetTileObject(roof);  // releases what the cell held there
    return true;
}

bool CPen::CreateSheep() {
    // Fails without a cell, and a second call is refused because the array already exists.
    if (m_pCell == nullptr || m_ppWhiteSheep != nullptr) {
        return false;
    }
    // The floor is the centre of the next row down (Y + 1).
    const RwV3d floor = CGridManager::GetGridAreaCentre(m_pCell->GetX(), m_pCell->GetY() + 1);
    // The value-initialised array leaves later slots null if the loop stops on a failure.
    m_ppWhiteSheep = new CSheep*[m_uWhiteCount]();
    for (uint32_t i = 0; i < m_uWhiteCount; ++i) {
        m_ppWhiteSheep[i] = new CSheep();  // the pen's from here on, made or not
        if (!PrepareSheep(m_ppWhiteSheep[i], floor, m_uFacing)) {
            return LogFailureText("FAILED: CPen::CreateSheep() - Could not initialise a sheep");
        }
    }
    return true;
}

// A pen without a black sheep succeeds with nothing made, and a second call fails.
bool CPen::CreateBlackSheep() {
    if (m_uBlackSheep == 0) {
        return true;
    }
    if (m_pCell == nullptr || m_pBlackSheep != nullptr) {
        return false;
    }
    m_pBlackSheep = new CBlackSheep();
    const RwV3d floor = CGridManager::GetGridAreaCentre(m_pCell->GetX(), m_pCell->GetY() + 1);
    if (!PrepareSheep(m_pBlackSheep, floor, m_uFacing)) {
        return LogFailureText("FAILED: CPen::CreateBlackSheep() - Could not initialise a black sheep");
    }
    return true;
}

CSheep* CPen::GetWhiteSheep(uint32_t i) const {
    return m_ppWhiteSheep != nullptr && i < m_uWhiteCount ? m_ppWhiteSheep[i] : nullptr;
}

// Without an array the white sheep count as out, and without a black sheep the black sheep counts
// as out.
bool CPen::IsEmpty() const {
    const bool whiteOut = m_uReleased >= m_uWhiteCount || m_ppWhiteSheep == nullptr;
    const bool blackOut = m_pBlackSheep == nullptr || m_uBlackReleased != 0;
    return whiteOut && blackOut;
}

void CPen::Open() {
    if (m_uOpen != 0) {
        return;
    }
    if (m_pAnimationManager != nullptr) {
        m_pAnimationManager->PlayOnce(kOpenAnimation, 1.0f);
    }
    m_uOpen = 1;
    PlaySound(kSoundOpen);
    RemoveTimerIcon();
}

void CPen::Update(float dt) {
    if (m_uOpen != 0 && m_pAnimationManager != nullptr) {
        const float length = m_pAnimationManager->GetClipLength();
        // A zero clip length skips the model update rather than dividing by it.
        if (length > 0.0f && m_pAnimationManager->m_fTime / length < kOpeningDone) {
            CTileObject::Update(dt);
        }
    }
    if (m_pTimer == nullptr) {
        return;
    }
    // The countdown starts on the pen's first update.
    if (!m_pTimer->IsRunning()) {
        m_pTimer->Start();
    }
    m_pTimer->Update(dt);
    if (!m_pTimer->IsExpired() || IsEmpty()) {
        return;
    }
    // The interval starts at 0, so the first expired frame releases at once. After a release, the
    // next one comes on the frame after the interval reaches zero. With interval 2.0 and dt 0.5
    // the value falls 2.0, 1.5, 1.0, 0.5, 0.0, and the release follows 2.5 seconds later. With
    // interval 0, one sheep leaves each frame.
    if (m_fIntervalLeft <= 0.0f) {
        // Only the first call opens the gate.
        Open();
        ReleaseSheep();
    } else {
        m_fIntervalLeft -= dt;
    }
}

void CPen::ReleaseSheep() {
    if (IsEmpty()) {
        return;
    }
    // A black sheep whose turn lies past the last white sheep (or a pen of no white sheep) goes
    // after them: kept in the pen, it could never be saved and the level could not be won.
    const bool whiteLeft = m_ppWhiteSheep != nullptr && m_uReleased < m_uWhiteCount;
    // For example, with 3 white sheep and index 1: white 0 leaves, then the black sheep, then
    // whites 1 and 2.
    const bool blackTurn = m_pBlackSheep != nullptr && m_uBlackReleased == 0 &&
                           (m_uReleased == m_uBlackReleaseIndex || !whiteLeft);
    CLevel* level = CLevel::GetCurrent();
    CSheep* sheep = nullptr;
    if (blackTurn) {
        m_uBlackReleased = 1;
        sheep = m_pBlackSheep;
        sheep->AddToWorld();
        if (level != nullptr) {
            level->AddBlackSheep(m_pBlackSheep);
        }
    } else {
        // Reached only while a white sheep is left, because a non-empty pen with none left always
        // takes the black branch.
        sheep = m_ppWhiteSheep[m_uReleased++];
        sheep->AddToWorld();
        if (level != nullptr) {
            level->AddWhiteSheep(sheep);
        }
    }
    sheep->SetFacing(IsFacingTurned() ? 1 : 0);
    sheep->ChangeState(sheep->GetWalkingState());
    m_fIntervalLeft = m_fReleaseInterval;
}
