// A mine (tile code 244): it blows up when the ground under it goes, with the TNT's explosion and
// blast pattern, and the grid deletes it once the explosion has ended.
#pragma once

#include "game/CTileObject.h"

class CTNTExplosion;

class CMine : public CTileObject {
public:
    CMine();
    ~CMine() override;
    bool Release() override;    // deletes the explosion
    virtual bool Initialise();  // model id 244; diggable; its explosion and sounds
    void Render() override;     // the explosion
    bool InitialiseSounds() override;

    CTNTExplosion* GetExplosion() const { return m_pExplosion; }

private:
    CTNTExplosion* m_pExplosion;
};
