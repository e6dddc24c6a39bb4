// Stand-in for the moving platform until it arrives: a full block that keeps its start and end
// cells, takes its riders aboard and stays where it was made.
#include "game/CMovingPlatform.h"

#include "app/Log.h"
#include "app/standin/StandInLog.h"
#include "game/BinaryFile.h"
#include "game/CSheep.h"

CMovingPlatform::CMovingPlatform() : m_uStartColumn(0), m_uStartRow(0), m_uEndColumn(0), m_uEndRow(0) {}

CMovingPlatform::~CMovingPlatform() {}

bool CMovingPlatform::Initialise() {
    if (!CTerrain::Initialise(kModelIdMovingPlatform)) {
        return LogFailureText("CMovingPlatform::CMovingPlatform() FAILED -> CTerrain::Initialise");
    }
    SetDiggable(false);
    return true;
}

bool CMovingPlatform::ParseRecord(RtFile* stream) {
    uint8_t column = 0, row = 0;
    if (!ReadU8(stream, &column) || !ReadU8(stream, &row)) {
        return false;
    }
    StandInCall("CMovingPlatform::ParseRecord");
    m_uEndColumn = column;
    m_uEndRow = row;
    return true;
}

void CMovingPlatform::SetStartCell(uint32_t column, uint32_t row) {
    m_uStartColumn = column;
    m_uStartRow = row;
}

void CMovingPlatform::AddRider(CSheep* sheep) {
    if (sheep != nullptr) {
        m_riders.push_back(sheep);
        sheep->SetFollowGround(0);
    }
}
