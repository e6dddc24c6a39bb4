// A hay stack Redovu Rev throws one row up and one column ahead: three pieces across the two depth
// lanes that fall straight down (once built) into the first cell that holds terrain; from then on
// that cell's ability is the hay stack, and a character landing there lands softly.
#pragma once

#include "game/abilities/CAbility.h"
#include "game/tiles/CTileObject.h"

class CHayStack : public CTileObject, public CAbility {
public:
    // Model slots: the build model, the pieces at depth -60, 0 and +60, the ghost.
    enum : int32_t { kSlotBuild = 0, kSlotBack = 1, kSlotMiddle = 2, kSlotFront = 3, kSlotGhost = 4, kSlotCount = 5 };

    CHayStack();
    ~CHayStack() override;
    bool Release() override;  // both bases
    // Ability type 4, model id 245, diggable. `area` is the cell it starts in, `landing` the
    // cell with terrain below it; a ghost starts in its landing cell.
    virtual bool Initialise(CGridArea* area, CGridArea* landing, int32_t bPreview);
    void Render() override;
    // The build end (the three pieces replace the build model), then the fall.
    void Update(float dt) override;
    void UpdateState(float dt) override;
    bool LoadModelReferences() override;
    bool InitialiseSounds() override;
    // The ability's slots, beside the tile object's own model.
    using CAbility::GetModelReference;
    using CTileObject::GetModelReference;

    // Null when refused: no cell ahead and above (top row, edge column), no terrain below it, an
    // ability on the way down or in the landing cell, an object (mine, goal, pen) there.
    static CHayStack* Place(int32_t bPreview);
    static CHayStack* Build() { return Place(0); }
    static CHayStack* ShowPreview() { return Place(1); }

    const RwV3d* GetPosition() const { return &m_position; }
    int32_t GetVariant() const { return m_iVariant; }

    // Positions the pieces at the cell (turned when Redovu Rev faces right, tilted by the landing
    // terrain's slope); a real one becomes the cell's ability, a ghost goes to the cursor.
    bool PutInArea(CGridArea* area, const CGridArea* landing, bool preview);

protected:
    using CAbility::CreateSounds;
    using CAbility::LoadModelReference;

private:
    RwV3d   m_position;
    int32_t m_iVariant;
};
