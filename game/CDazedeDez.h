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

    const RwV3d* GetPosition() const { return &m_position; }

private:
    RwV3d m_position;
};
