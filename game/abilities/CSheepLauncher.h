// A sheep launcher Redovu Rev throws like a hay stack; once built it falls into the first cell
// that holds terrain and lies there as that cell's ability. A sheep that walks within 2.5 of the
// cell's centre fires the piece of its depth lane and is thrown up and ahead.
#pragma once

#include "game/abilities/CAbility.h"
#include "game/tiles/CTileObject.h"

class CSheepLauncher : public CTileObject, public CAbility {
public:
    // Model slots: the build model, the pieces of the lanes at -60 and +60, the ghost.
    enum : int32_t { kSlotBuild = 0, kSlotBack = 1, kSlotFront = 2, kSlotGhost = 3, kSlotCount = 4 };

    CSheepLauncher();
    ~CSheepLauncher() override;
    bool Release() override;  // both bases
    // Ability type 5, model id 225, diggable; the models of the landing terrain's variant.
    virtual bool Initialise(CGridArea* area, CGridArea* landing, int32_t bPreview);
    void Render() override;
    void Update(float dt) override;  // the build end, then the fall
    void UpdateState(float dt) override;
    bool LoadModelReferences() override;
    bool InitialiseSounds() override;
    // The ability's slots and sounds, beside the tile object's own.
    using CAbility::GetAnimationManager;
    using CAbility::GetModelReference;
    using CAbility::PlaySound;
    using CTileObject::GetAnimationManager;
    using CTileObject::GetModelReference;

    static CSheepLauncher* Place(int32_t bPreview);
    static CSheepLauncher* Build() { return Place(0); }
    static CSheepLauncher* ShowPreview() { return Place(1); }
    // Positions the pieces at the cell, lowered to the landing terrain's surface; a real one
    // becomes the cell's ability, a ghost goes to the cursor.
    bool PutInArea(CGridArea* area, const CGridArea* landing, bool preview);

    // Fires the piece of the lane at negative depth (non-zero) or the other one.
    void Launch(int32_t inNegativeLane);

    // The model variant for a landing terrain shape: 0 flat or hanging (0-5, 12, 13), 1 steep ramps
    // (6, 7), 2 low ramps (8, 9), 3 high ramps (10, 11), which use the low ramps' models.
    static int32_t SelectVariant(int32_t shape);
    int32_t GetVariant() const { return m_iVariant; }
    const RwV3d* GetPosition() const { return &m_position; }

protected:
    using CAbility::CreateSounds;
    using CAbility::LoadModelReference;

private:
    RwV3d   m_position;
    int32_t m_iVariant;
};
