// A sheep pen (model id 247): holds white sheep and at most one black sheep, all made hidden when
// the level is read, and a countdown shown on the HUD. Once the countdown has run out the pen
// opens and lets its sheep out one at a time, one per release interval, each walking off in the
// pen's facing into the level's lists of sheep. The cell the pen stands in owns it; the pen owns
// every sheep it made (let out or not), its timer, and the roof it puts into the cell above.
#pragma once

#include "game/tiles/CTileObject.h"

#include <cstdint>

struct RtFile;
class CBlackSheep;
class CSheep;
class CTimer;

class CPen : public CTileObject {
public:
    CPen();
    ~CPen() override;
    bool Release() override;  // deletes every sheep the pen made and the timer
    // Model id 247, its sounds, and the countdown's HUD icon at row iconRow of the timer column.
    virtual bool Initialise(uint32_t iconRow);
    bool InitialiseSounds() override;
    // The countdown, then one release per interval (see the body).
    void Update(float dt) override;

    // The pen's record after its column and row: white sheep, countdown minutes and seconds,
    // black sheep, black release index, facing, and from version 6 the release interval. A
    // turned pen turns its model about Y.
    bool ParseRecord(RtFile* stream, uint16_t version);
    void SetCountdown(float seconds);  // the countdown and its timer
    // A ramp roof (code 135 when turned, else 134) made the tile object of the cell above; the
    // tile object that cell held is released. Needs the pen's cell.
    bool CreateRoof();
    // The sheep stand on the floor of the pen's cell, facing the pen's way, out of the world,
    // waiting in the pen.
    bool CreateSheep();
    bool CreateBlackSheep();  // nothing to make without a black sheep

    // Plays the opening once and takes the countdown off the HUD; later calls do nothing.
    void Open();
    // Lets the next sheep out: the black sheep when as many white sheep as its release index are
    // out, or when no white sheep is left; otherwise the next white sheep. Nothing once the pen
    // is empty.
    void ReleaseSheep();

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
    CTimer* GetTimer() const { return m_pTimer; }
    bool IsOpen() const { return m_uOpen != 0; }
    uint32_t GetNumWhiteReleased() const { return m_uReleased; }
    bool IsBlackReleased() const { return m_uBlackReleased != 0; }
    bool IsEmpty() const;  // every sheep it holds is out

private:
    void DeleteSheep();
    void RemoveTimerIcon();

    uint8_t      m_uWhiteCount;
    uint8_t      m_uMinutes;
    uint8_t      m_uSeconds;
    uint32_t     m_uBlackSheep;
    uint8_t      m_uBlackReleaseIndex;
    uint32_t     m_uFacing;
    float        m_fReleaseInterval;
    CSheep**     m_ppWhiteSheep;
    CBlackSheep* m_pBlackSheep;
    uint32_t     m_uReleased;
    float        m_fCountdown;
    float        m_fIntervalLeft;
    uint32_t     m_uOpen;
    CTimer*      m_pTimer;
    uint32_t     m_uBlackReleased;
};
