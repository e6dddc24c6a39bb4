// A white sheep. Pens make their sheep hidden when the level is read and let them out one by one.
#pragma once

#include "app/standin/EngineStandIns.h"

#include <cstdint>

class CSheep {
public:
    CSheep();
    virtual ~CSheep();
    virtual void Release();
    virtual bool Initialise(const RwV3d& start);
    virtual void Update(float dt);

    // Facing flag 1 looks left (yaw 0), 0 right (yaw 180).
    void SetFacing(uint32_t facing) { m_uFacing = facing; }
    uint32_t GetFacing() const { return m_uFacing; }
    const RwV3d* GetPosition() const { return &m_position; }
    bool IsInWorld() const { return m_bInWorld; }

protected:
    RwV3d    m_position;
    uint32_t m_uFacing;
    bool     m_bInWorld;
};
