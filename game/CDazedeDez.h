// Redovu Rev, the farmer the player steers. The level makes one at the floor of the start cell.
#pragma once

#include "app/standin/EngineStandIns.h"

#include <cstdint>

class CGridArea;

class CDazedeDez {
public:
    CDazedeDez();
    virtual ~CDazedeDez();
    virtual void Release();
    virtual bool Initialise(const RwV3d& start);
    virtual void Update(float dt);
    // The level's per-frame passes over its characters.
    virtual void UpdateState();
    virtual void UpdateAnimation(float dt);
    virtual void UpdateGroundHeight();

    const RwV3d* GetPosition() const { return &m_position; }
    void SetPosition(const RwV3d& position) { m_position = position; }
    // The cell he stands in: the one holding the ground under his feet.
    CGridArea* GetGridArea() const { return m_pGridArea; }
    void SetGridArea(CGridArea* area) { m_pGridArea = area; }
    void SetFacing(int32_t facingLeft) { m_iFacingLeft = facingLeft; }
    bool IsFacingLeft() const { return m_iFacingLeft != 0; }
    bool IsFacingRight() const { return m_iFacingLeft == 0; }
    bool IsDead() const { return m_bDead; }  // in his death state
    void Die();                              // his death state, unless already there

private:
    RwV3d      m_position;
    bool       m_bDead;
    CGridArea* m_pGridArea;
    int32_t    m_iFacingLeft;
};
