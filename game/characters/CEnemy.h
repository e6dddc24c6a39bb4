// An enemy: a sheep-like character that walks the grid and fights the sheep it meets.
#pragma once

#include "game/characters/CSheep.h"

#include <cstdint>

class CEnemy : public CSheep {
public:
    CEnemy();
    ~CEnemy() override;
    void Render() override;
    void ReleaseStates() override;  // the enemies' states, then the sheep's
    using CSheep::Initialise;
    // The sheep's initialise at the start point, keeping the facing and depth it was made with.
    virtual bool Initialise(const RwV3d& start);

    // The depth lane: position.z := that lane's depth offset.
    void SetDepthFromIndex(uint32_t lane);
    uint32_t GetDepthIndex() const { return m_uDepthIndex; }

protected:
    uint32_t m_uDepthIndex;
};
