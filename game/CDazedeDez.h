// Redovu Rev, the farmer the player steers. The level makes one at the floor of the start cell.
#pragma once

#include "app/standin/EngineStandIns.h"

#include <cstdint>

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
    bool IsDead() const { return m_bDead; }  // in his death state
    void Die();                              // his death state, unless already there

private:
    RwV3d m_position;
    bool  m_bDead;
};
