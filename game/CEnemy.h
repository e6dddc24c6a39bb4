// An enemy: a sheep-like character that walks the grid and fights the sheep it meets.
#pragma once

#include "game/CSheep.h"

#include <cstdint>

class CEnemy : public CSheep {
public:
    CEnemy();
    ~CEnemy() override;
    virtual void Render();

    uint32_t GetKind() const { return m_uKind; }  // 4 faller, 5 rebounder
    void SetSpeed(float tilesPerSecond) { m_fSpeed = tilesPerSecond; }
    float GetSpeed() const { return m_fSpeed; }
    // The depth lane: position.z := that lane's depth offset.
    void SetDepthFromIndex(uint32_t lane);
    uint32_t GetDepthIndex() const { return m_uDepthIndex; }

protected:
    uint32_t m_uKind;
    float    m_fSpeed;
    uint32_t m_uDepthIndex;
};
