// A moving platform (tile code 253, a full terrain block): carries Redovu Rev and sheep between
// its start cell and its end cell in the same row or column, two tiles a second. It waits at one
// end until Redovu Rev boards, travels to the other end, lets its riders off there (him at once,
// the sheep one every two seconds, the last aboard first) and waits for the ride back. The cell
// it stands in owns it; moving on, it hands itself from cell to cell.
#pragma once

#include "game/tiles/CTerrain.h"

#include <cstdint>
#include <vector>

class CDazedeDez;
class CGridArea;
class CSheep;
template <class T>
class CStateMachine;

struct RtFile;

class CMovingPlatform : public CTerrain {
public:
    static const float kSpeed;          // 80 units a second
    static const float kArrivalRadius;  // 2.5 units from the target's reference position
    static const float kDropInterval;   // 2.0 seconds between sheep leaving

    CMovingPlatform();
    ~CMovingPlatform() override;
    // The machine and the cached cells go, and with the last platform the states (made again on
    // demand); outbound again.
    bool Release() override;
    virtual bool Initialise();  // code 253; not diggable; waiting at the start
    virtual void ReleaseStates();
    bool InitialiseSounds() override;
    void Update(float dt) override;  // the terrain's update, then the current state

    bool ParseRecord(RtFile* stream);  // u8 end column, u8 end row
    void SetStartCell(uint32_t column, uint32_t row);
    void SetEndCell(uint32_t column, uint32_t row);
    uint32_t GetStartColumn() const { return m_uStartColumn; }
    uint32_t GetStartRow() const { return m_uStartRow; }
    uint32_t GetEndColumn() const { return m_uEndColumn; }
    uint32_t GetEndRow() const { return m_uEndRow; }
    CGridArea* GetStartCell();  // looked up on first use; null off the grid
    CGridArea* GetEndCell();
    // Where the next trip starts and ends: start to end while outbound, else back.
    CGridArea* GetDepartureCell() { return m_uOutbound != 0 ? GetStartCell() : GetEndCell(); }
    CGridArea* GetTargetCell() { return m_uOutbound != 0 ? GetEndCell() : GetStartCell(); }

    // Redovu Rev boarding: the trip starts unless the way is blocked (then false, nothing moves).
    bool StartMoving();
    // Something stands between the ends or in the cell it would arrive in, or the ends share
    // neither row nor column (a trip that could never arrive).
    bool IsWayBlocked();
    // World directions of the next trip: -1, 0 or +1 (x falls as the column grows, y as the row).
    float GetDirectionX() const;
    float GetDirectionY() const;

    // Redovu Rev aboard (null: nobody); he stops following the ground while he rides.
    void SetRider(CDazedeDez* farmer);
    bool HasDazede() const { return m_pDazedeDez != nullptr; }
    // A sheep boarding: it rides along and stops following the ground.
    void AddRider(CSheep* sheep);
    uint32_t GetNumRiders() const { return static_cast<uint32_t>(m_riders.size()); }

    // --- the trip, run by the platform's states
    CStateMachine<CMovingPlatform>* GetStateMachine() const { return m_pStateMachine; }
    bool IsMoving() const;
    const RwV3d* GetPosition() const { return &m_position; }
    float GetFrameTime() const { return m_fFrameTime; }  // the time step of this update
    void Depart();  // at the departure cell's reference position
    // One frame's step toward the target, carrying the riders; answers whether it has arrived.
    bool Advance(float d);
    // At the end of a trip: Redovu Rev off at once, then one sheep each interval; answers whether
    // every rider is off.
    bool LetRidersOff(float d);
    void ResetDropTimer() { m_fDropTimer = 0.0f; }
    void Turn() { m_uOutbound = 1 - m_uOutbound; }

private:
    CGridArea* LookUp(CGridArea*& cached, uint32_t column, uint32_t row);
    bool IsCellTaken(int32_t column, int32_t row) const;
    void MoveInto(CGridArea* cell);

    static uint32_t s_uLive;  // platforms that exist: their machines share the states

    CStateMachine<CMovingPlatform>* m_pStateMachine;
    CGridArea*  m_pStartCell;
    uint32_t    m_uStartColumn;
    uint32_t    m_uStartRow;
    CGridArea*  m_pEndCell;
    uint32_t    m_uEndColumn;
    uint32_t    m_uEndRow;
    CDazedeDez* m_pDazedeDez;    // not owned
    CGridArea*  m_pCurrentCell;  // the cell under the platform's position
    std::vector<CSheep*> m_riders;  // not owned
    uint32_t    m_uOutbound;
    RwV3d       m_position;
    float       m_fDropTimer;
    float       m_fFrameTime;
};
