// Digging: the cuts that Redovu Rev's digging and TNT make through the terrain, run over time.
// Owned by the level.
#pragma once

#include <cstdint>

class CGridArea;
class CLevel;

class CDigManager {
public:
    explicit CDigManager(CLevel* level);
    virtual ~CDigManager();
    virtual bool Initialise();
    virtual void Update(float dt);
    virtual void Render();

    // Cuts cutShape (12: the whole cell) out of the cell's terrain; nothing unless the cell holds
    // diggable terrain. fromTNT makes the removed piece vanish at once.
    void CutArea(CGridArea* area, int32_t cutShape, int32_t fromTNT);

private:
    CLevel* m_pLevel;
};
