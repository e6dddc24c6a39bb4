// Stand-in for the sheep pen until it arrives: the pen keeps its record, makes its roof and its
// hidden sheep, and owns them; it neither counts down nor lets sheep out.
#include "game/CPen.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "app/standin/StandInLog.h"
#include "game/BinaryFile.h"
#include "game/CBlackSheep.h"
#include "game/CGridArea.h"
#include "game/CGridManager.h"
#include "game/CSheep.h"
#include "game/CTerrain.h"

namespace {

const int32_t kRoofCode = 134;        // a ramp rising to the right, not diggable
const int32_t kTurnedRoofCode = 135;  // its mirror
// Records of version 6 or later carry a release interval after the six byte fields; older ones
// leave it at 0.
const uint16_t kVersionWithInterval = 6;

}  // namespace

CPen::CPen()
    : m_uWhiteCount(0), m_uMinutes(0), m_uSeconds(0), m_uBlackSheep(0), m_uBlackReleaseIndex(0), m_uFacing(0),
      m_fReleaseInterval(0.0f), m_ppWhiteSheep(nullptr), m_pBlackSheep(nullptr), m_fCountdown(0.0f) {}

CPen::~CPen() { CPen::Release(); }

bool CPen::Release() {
    DeleteSheep();
    return CTileObject::Release();
}

// Deletes each white sheep, then the array, then the black sheep, and nulls both pointers so a
// second call does nothing. m_uWhiteCount must still equal the array's length when this runs.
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

bool CPen::Initialise(uint32_t iconRow) {
    (void)iconRow;  // the countdown icon comes with the pen
    if (!SetModelId(kModelIdPen)) {
        return LogFailureText("FAILED: CPen::Initialise() - Could not initialise tileobject");
    }
    SetDiggable(false);
    return true;
}

// Every field is read before any member changes, so a short or failed read returns false and
// leaves the pen as it was.
bool CPen::ParseRecord(RtFile* stream, uint16_t version) {
    uint8_t white = 0, minutes = 0, seconds = 0, black = 0, blackIndex = 0, facing = 0;
    float interval = 0.0f;
    if (!ReadU8(stream, &white) || !ReadU8(stream, &minutes) || !ReadU8(stream, &seconds) ||
        !ReadU8(stream, &black) || !ReadU8(stream, &blackIndex) || !ReadU8(stream, &facing) ||
        (version >= kVersionWithInterval && !ReadS32BE(stream, &interval))) {
        return false;
    }
    StandInCall("CPen::ParseRecord");
    m_uWhiteCount = white;
    m_uMinutes = minutes;
    m_uSeconds = seconds;
    // Any nonzero byte means one black sheep; a facing byte of exactly 1 turns the pen, any other
    // value is 0.
    m_uBlackSheep = black != 0 ? 1 : 0;
    m_uBlackReleaseIndex = blackIndex;
    m_uFacing = facing == 1 ? 1 : 0;
    m_fReleaseInterval = interval;
    // Countdown in seconds: 2 minutes and 30 seconds give 150.0.
    m_fCountdown = static_cast<float>(minutes * 60 + seconds);
    return true;
}

// Puts a roof piece in the cell one row above the pen, its ramp direction following the pen's
// facing.
bool CPen::CreateRoof() {
    CGridManager* grid = m_pCell != nullptr ? m_pCell->GetGrid() : nullptr;
    CGridArea* above = grid != nullptr ? grid->GetGridArea(m_pCell->GetX(), m_pCell->GetY() - 1) : nullptr;
    // A pen with no cell, no grid or no cell above fails here with a log and changes nothing.
    if (above == nullptr) {
        return LogFailure("CPen::CreateRoof()", "FAILED: No cell above the pen");
    }
    CTerrain* roof = new CTerrain();
    if (!roof->Initialise(IsFacingTurned() ? kTurnedRoofCode : kRoofCode) ||
        !roof->LoadModelReference(above->GetPosition())) {
        // A roof that cannot be made is deleted before touching the cell, so the cell above keeps
        // what it held.
        delete roof;
        return LogFailure("CPen::CreateRoof()", "FAILED: Could not make the roof");
    }
    above->SetTileObject(roof);  // releases what the cell held there
    return true;
}

bool CPen::CreateSheep() {
    // Fails without logging when the pen has no cell or its sheep already exist, so a second call
    // cannot replace the array.
    if (m_pCell == nullptr || m_ppWhiteSheep != nullptr) {
        return false;
    }
    // All white sheep start at the same point, the centre of the cell one row below the pen.
    const RwV3d floor = CGridManager::GetGridAreaCentre(m_pCell->GetX(), m_pCell->GetY() + 1);
    // The trailing () value-initialises the array, so slots after a failed sheep stay null and
    // DeleteSheep's delete on them does nothing.
    m_ppWhiteSheep = new CSheep*[m_uWhiteCount]();
    for (uint32_t i = 0; i < m_uWhiteCount; ++i) {
        m_ppWhiteSheep[i] = new CSheep();
        if (!m_ppWhiteSheep[i]->Initialise(floor)) {
            // Returns with the array partly filled; the sheep made so far stay owned by the pen
            // and DeleteSheep frees them.
            return LogFailureText("FAILED: CPen::CreateSheep() - Could not initialise a sheep");
        }
        m_ppWhiteSheep[i]->SetFacing(m_uFacing);
    }
    return true;
}

bool CPen::CreateBlackSheep() {
    if (m_uBlackSheep == 0) {
        // A record with no black sheep counts as success.
        return true;
    }
    if (m_pCell == nullptr || m_pBlackSheep != nullptr) {
        return false;
    }
    m_pBlackSheep = new CBlackSheep();
    if (!m_pBlackSheep->Initialise(CGridManager::GetGridAreaCentre(m_pCell->GetX(), m_pCell->GetY() + 1))) {
        return LogFailureText("FAILED: CPen::CreateBlackSheep() - Could not initialise a black sheep");
    }
    m_pBlackSheep->SetFacing(m_uFacing);
    return true;
}

CSheep* CPen::GetWhiteSheep(uint32_t i) const {
    // An index past the count, or no array yet, gives null instead of reading past the end.
    return m_ppWhiteSheep != nullptr && i < m_uWhiteCount ? m_ppWhiteSheep[i] : nullptr;
}
