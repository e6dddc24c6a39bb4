// The base of every placeable ability (fence, gate, hay stack, sheep launcher, steps, TNT), mixed in
// second after the base that puts the ability in the grid (CEdgeObject, CTileObject or CTerrain).
// It owns the ability's models ("slots", numbered per class), their animation managers and its
// sounds, and registers the ability with the level's ability manager, which keys and updates it by
// its serial.
//
// Every ability exists in two forms, both made by its class's static Place(bPreview): a real one,
// placed by Redovu Rev's build states, and a ghost shown on the cursor by the tool belt. A ghost
// leaves the ability manager again as soon as it is made, so the level never updates it.
//
// Life: constructed (cleared, next serial) -> Initialise -> building (build model shown, its clip
// playing once over the build time) -> built (built models shown, listed slots animate) ->
// Release (out of the ability manager, every model, manager and sound deleted).
#pragma once

#include "engine/core/RwCamera.h"
#include "game/common/SoundTable.h"

#include <cstdint>

class CAnimationManager;
class CGridArea;
class CGridPoint;
class CLevel;
class CModel;
class CModelReference;
class CSoundReference;
class CTerrain;
class CTileObject;

enum : int32_t {
    kAbilityFence = 1,
    kAbilityGate = 2,
    kAbilitySteps = 3,
    kAbilityHayStack = 4,
    kAbilitySheepLauncher = 5,
    kAbilityTNT = 6,
};

class CAbility {
public:
    static const uint8_t kGhostAlpha = 128;

    CAbility();
    virtual ~CAbility();
    // Out of the ability manager; every model, animation manager and sound deleted; all fields
    // back to their cleared values. Safe to run twice.
    virtual bool Release();
    virtual void Render();
    // A playing sound follows the ability's position.
    virtual void Update(float dt);
    virtual void UpdateState(float dt);
    // The listed slots once built, else the single slot while it builds.
    virtual void UpdateAnimations(float dt);
    // Stops the current sound, then starts sound `index` (a negative index or a missing sound
    // only stops).
    virtual void PlaySoundLooped(int32_t index);
    virtual void PlaySound(int32_t index);
    virtual void StopSound();
    // Each listed model shrinks from 1 to 0 over half a second of level time.
    virtual void UpdateBuild();
    virtual bool LoadModelReferences() = 0;
    virtual bool InitialiseSounds();

    // Into the level's ability manager, with its type. Not virtual: the edge objects' own
    // Initialise(bPreview) has the same signature and must not override it.
    bool Initialise(int32_t abilityType);

    uint32_t GetEntityId() const { return m_uSerial; }
    int32_t GetAbilityType() const { return m_iAbilityType; }
    bool IsHayStack() const { return m_iAbilityType == kAbilityHayStack; }
    bool IsSheepLauncher() const { return m_iAbilityType == kAbilitySheepLauncher; }
    bool IsBuilt() const { return m_iBuilt != 0; }
    bool IsPreview() const { return m_iPreview != 0; }
    float GetBuildTime() const { return m_fBuildTime; }
    float GetBuildScale() const { return m_fBuildScale; }
    const RwV3d* GetSoundPosition() const { return &m_position; }

    uint32_t GetModelCount() const { return m_uModelCount; }
    CModelReference* GetModelReference(int32_t slot) const;      // null past the slots
    CAnimationManager* GetAnimationManager(int32_t slot) const;  // null past the managers
    uint32_t GetSoundCount() const { return m_uSoundCount; }
    CSoundReference* GetSound(int32_t index) const;  // null for -1 or past the sounds
    int32_t GetCurrentSound() const { return m_iCurrentSound; }
    // The ghost's model out of the world (the cursor drops the ghost).
    void HideCurrentModel();

    // --- placement helpers (Redovu Rev is the level's farmer)
    // Model `index` (from 1) of the named ability from the model manager; null is logged.
    static CModel* LoadModels(int32_t index, const char* abilityName);
    // The cell one row above Redovu Rev's, then one column ahead of it; null at the top or the
    // side of the grid.
    static CGridArea* GetAreaAheadAbove();
    // The cell itself when it holds terrain, else the first cell below it that does; null when
    // the column runs out.
    static CGridArea* FindLandingArea(CGridArea* area);
    // Both cells exist and the landing one holds no ability and no object (mine, goal, pen).
    static bool CanPlaceOnTile(CGridArea* startArea, CGridArea* landingArea);
    // The terrain of a cell; null without a cell or terrain.
    static CTerrain* GetTerrain(const CGridArea* area);
    // Redovu Rev's cell and facing; null and facing left without him.
    static CGridArea* GetDazedeDezArea();
    static bool IsDazedeDezFacingLeft();
    static CLevel* GetLevel();

protected:
    // Deletes the models and managers held so far and makes `models` empty model slots and
    // `managers` empty animation-manager slots.
    void AllocateSlots(uint32_t models, uint32_t managers);
    // A new model reference of model `modelIndex` with cel shading, in the slot.
    bool LoadModelReference(int32_t modelIndex, int32_t slot, const char* abilityName);
    // A new delta-morph manager with the slot's model attached, in the slot.
    bool LoadAnimationManager(int32_t slot);
    bool LoadAnimationManagers(int32_t firstSlot, int32_t lastSlot);
    bool CreateSounds(const char* where, const char* const* names, uint32_t count, SoundCreator create);
    void SetListedSlots(const int32_t* slots, uint32_t count);

    // The end of every class's Initialise, once its models and managers are loaded. A ghost
    // leaves the ability manager again and shows only its ghost slot. A real one gets its sounds,
    // shows build slot 0 playing clip 1 once over the build time, keeps the listed slots and plays
    // the build sound once. True for a real one.
    bool InitialiseForm(int32_t bPreview, int32_t ghostSlot, float buildSeconds, const int32_t* listed,
                        uint32_t listedCount, int32_t buildSound);
    // The build clip of the build slot has played to its end.
    bool IsBuildFinished() const;
    // From the build model to the listed ones: animate-list on, preview off, build slot 1.
    void FinishBuild();
    // The end of the build: FinishBuild, the `shown` slots into the world, the build model out of
    // it, built.
    void ShowBuiltModels(const int32_t* shown, uint32_t count);
    // While a real one builds and its build clip has played: ShowBuiltModels, and true.
    bool CompleteBuildWhenPlayed(const int32_t* shown, uint32_t count);

    void SetModelPosition(int32_t slot, const RwV3d& position);
    void TurnModel(int32_t slot, float degrees);  // about Y, absolute
    void AddModelToWorld(int32_t slot);
    void RemoveModelFromWorld(int32_t slot);
    void SetModelAlpha(int32_t slot, uint8_t alpha);
    void SetSoundPosition(const RwV3d& position) { m_position = position; }
    // A ghost to the cursor, which owns it from then on; false without a cursor.
    bool HandToCursor();
    // One frame of the fall of a thrown ability (hay stack, sheep launcher) that lies in `self`'s
    // cell as the cell's ability: nothing while the cell holds terrain; else the pieces in
    // `slots` drop at 392 units a second and the ability follows the piece of the first slot
    // into the cell below, its position becoming that of the `positionSlot` piece. An ability
    // that would drop out of the grid, or onto a cell that holds another ability, is taken out
    // of play: unlinked, released and queued for the level to delete. False then.
    bool UpdateFall(CTileObject* self, float dt, const int32_t* slots, uint32_t count, int32_t positionSlot,
                    RwV3d* position);

    int32_t m_iBuilt;
    int32_t m_iBuildAnimationSlot;
    int32_t m_iSingleAnimatedSlot;
    int32_t m_iPreviewSlot;
    int32_t m_iAnimateSingle;
    int32_t m_iAnimateList;
    int32_t m_iPreview;
    int32_t m_iAbilityType;

private:
    void DeleteSounds();

    CModelReference**   m_ppModelReferences;
    uint8_t             m_uModelCount;
    CAnimationManager** m_ppAnimationManagers;
    uint32_t            m_uAnimationManagerCount;
    uint32_t            m_uListedSlotCount;
    int32_t*            m_piListedSlots;
    CSoundReference**   m_ppSounds;
    uint32_t            m_uSoundCount;
    int32_t             m_iCurrentSound;
    RwV3d               m_position;
    uint32_t            m_uSerial;
    float               m_fBuildTime;
    float               m_fBuildScale;

    static uint32_t s_uSerialCounter;
};


// The placement the thrown abilities (hay stack, sheep launcher) share: the cell one row up and
// one column ahead of Redovu Rev, and the first cell with terrain below it; refused (null) unless
// CanPlaceOnTile passes. A real one starts in the upper cell, a ghost in the landing cell; T's
// Initialise(first, landing, bPreview) and PutInArea(first, landing, preview) make it, and
// whatever fails is freed again.
template <class T>
T* PlaceThrownAbility(int32_t bPreview) {
    CGridArea* start = CAbility::GetAreaAheadAbove();
    CGridArea* landing = CAbility::FindLandingArea(start);
    if (!CAbility::CanPlaceOnTile(start, landing)) {
        return nullptr;
    }
    T* object = new T();
    CGridArea* first = bPreview != 0 ? landing : start;
    if (!object->Initialise(first, landing, bPreview) || !object->PutInArea(first, landing, bPreview != 0)) {
        delete object;
        return nullptr;
    }
    return object;
}
