// A sheep pen (model id 247): holds white sheep and at most one black sheep, all made hidden when
// the level is read, and lets them out one by one once its countdown has run out. The cell the
// pen stands in owns it; the pen owns its sheep and the roof it puts into the cell above.
#pragma once

#include "game/CTileObject.h"

#include <cstdint>

struct RtFile;
class CBlackSheep;
class CSheep;

class CPen : public CTileObject {
public:
    CPen();
    ~CPen() override;
    bool Release() override;  // deletes every sheep the pen made
    virtual bool Initialise(uint32_t iconRow);

    // The pen's record after its column and row: white sheep, countdown minutes and seconds,
    // black sheep, black release index, facing, and from version 6 the release interval.
    bool ParseRecord(RtFile* stream, uint16_t version);
    // A ramp roof (code 135 when turned, else 134) made the tile object of the cell above; the
    // tile object that cell held is released. Needs the pen's cell.
    bool CreateRoof();
    // The sheep stand on the floor of the pen's cell, facing the pen's way, out of the world.
    bool CreateSheep();
    bool CreateBlackSheep();  // nothing to make without a black sheep

    uint8_t GetNumWhiteSheep() const { return m_uWhiteCount; }
    bool HasBlackSheep() const { return m_uBlackSheep != 0; }
    uint8_t GetMinutes() const { return m_uMinutes; }
    uint8_t GetSeconds() const { return m_uSeconds; }
    uint8_t GetBlackReleaseIndex() const { return m_uBlackReleaseIndex; }
    bool IsFacingTurned() const { return m_uFacing == 1; }
    float GetReleaseInterval() const { return m_fReleaseInterval; }
    float GetCountdown() const { return m_fCountdown; }
    CSheep* GetWhiteSheep(uint32_t i) const;  // null past the pen's white sheep
    CBlackSheep* GetBlackSheep() const { return m_pBlackSheep; }

private:
    void DeleteSheep();

    uint8_t      m_uWhiteCount;
    uint8_t      m_uMinutes;
    uint8_t      m_uSeconds;
    uint32_t     m_uBlackSheep;
    uint8_t      m_uBlackReleaseIndex;
    uint32_t     m_uFacing;
    float        m_fReleaseInterval;
    CSheep**     m_ppWhiteSheep;
    CBlackSheep* m_pBlackSheep;
    float        m_fCountdown;
};
