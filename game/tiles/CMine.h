// A mine (tile code 244): it blows up when the ground under it goes, or when a sheep walks over
// the cell below it, with the TNT's explosion and blast pattern; the grid deletes it once the
// explosion has ended.
#pragma once

#include "game/tiles/CTileObject.h"

class CTNTExplosion;

class CMine : public CTileObject {
public:
    CMine();
    ~CMine() override;
    bool Release() override;    // deletes the explosion
    virtual bool Initialise();  // model id 244; diggable; its explosion and sounds
    void Render() override;     // the explosion
    // While the explosion runs it is updated, and once it has ended the mine's cell is told to
    // remove the mine. Before that the mine explodes as soon as the cell below it holds no full
    // terrain; in the bottom row it rests on the floor of the grid and waits.
    void Update(float dt) override;
    bool InitialiseSounds() override;

    // Starts the explosion at the mine's cell and cuts the blast pattern around the cell's top
    // left corner point. A mine explodes once; later calls do nothing.
    void Explode();
    bool HasExploded() const { return m_uExploded != 0; }

    CTNTExplosion* GetExplosion() const { return m_pExplosion; }

private:
    bool IsSupported() const;  // full terrain below, or the floor of the grid

    CTNTExplosion* m_pExplosion;
    uint32_t       m_uExploded;
};
