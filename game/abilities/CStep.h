// Steps: a ramp of two sloped terrain pieces Redovu Rev builds in front of him, a near piece one
// column ahead and a far piece two columns ahead, each replacing the terrain of its cell. Being
// terrain, they are walked like any other. The far piece shows nothing until the near one has
// finished building.
#pragma once

#include "game/abilities/CAbility.h"
#include "game/tiles/CTerrain.h"

class CStep : public CTerrain, public CAbility {
public:
    // Model slots.
    enum : int32_t { kSlotBuild = 0, kSlotBuilt = 1, kSlotGhost = 2, kSlotCount = 3 };

    CStep();
    ~CStep() override;
    // Lets go of the partner (either way round), then both bases.
    bool Release() override;
    // Ability type 3; terrain of that ramp shape (8-11), diggable. A near step is given the far
    // step as partner and builds over 3 s; the far step waits for it.
    virtual bool Initialise(int32_t shape, CStep* partner, int32_t bPreview);
    void Render() override;
    // When the near step's build clip has played, both pieces show their built models (the near
    // one alone when the far one was cut away meanwhile).
    void Update(float dt) override;
    void UpdateState(float dt) override;
    bool LoadModelReferences() override;
    bool InitialiseSounds() override;
    // The ability's slots, beside the terrain's own model.
    using CAbility::GetModelReference;
    using CTileObject::GetModelReference;

    // The near step, or null when refused: Redovu Rev stands on no terrain, or the far cell lies
    // outside the playing field. Nothing is changed then.
    static CStep* Place(int32_t bPreview);
    static CStep* Build() { return Place(0); }
    static CStep* ShowPreview() { return Place(1); }

    // A real step takes the cell's place as its terrain (the old terrain is deleted); a ghost goes
    // to the cursor. Raised: the build model or ghost stands 20 higher. False for a missing cell or
    // a ghost no cursor took.
    bool PlaceInCell(int32_t column, int32_t row, int32_t bPreview, int32_t raised);

    CStep* GetPartner() const { return m_pPartner; }

protected:
    using CAbility::CreateSounds;
    using CAbility::LoadModelReference;

private:
    // Shows the far step built and lets go of it; nothing without one.
    void FinishFarStep();

    CStep* m_pPartner;  // the far step while this near step builds
    CStep* m_pNear;     // on the far step: the near step that will finish it
};
