// A fence Redovu Rev builds on the grid point in front of him. Characters take an edge object of
// this kind on their way as a full-tile obstacle, so sheep turn at it.
#pragma once

#include "game/abilities/CAbility.h"
#include "game/abilities/CEdgeObject.h"

class CFence : public CEdgeObject, public CAbility {
public:
    // Model slots.
    enum : int32_t { kSlotBuild = 0, kSlotBuilt = 1, kSlotGhost = 2, kSlotCount = 3 };

    CFence();
    ~CFence() override;
    bool Release() override;
    bool Initialise(int32_t bPreview) override;  // edge type 4, ability type 1
    void Render() override;
    // The build ends when the build clip has played: the built model replaces the build model.
    void Update(float dt) override;
    bool LoadModelReferences() override;
    bool InitialiseSounds() override;

    // Null when refused (no terrain under Redovu Rev, the point taken, a moving platform) or when
    // the fence could not be made.
    static CFence* Place(int32_t bPreview);
    static CFence* Build() { return Place(0); }
    static CFence* ShowPreview() { return Place(1); }

    // Positions the models on the point (turned when Redovu Rev faces right); a real fence joins
    // the point, a ghost goes to the cursor.
    bool PutOnPoint(CGridPoint* point, bool preview);
};
