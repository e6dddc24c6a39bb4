// The base of everything that fills a grid cell: terrain (and through it steps and moving
// platforms), water, ladders, mines, pens, the goal and its markers, hay stacks and sheep
// launchers. It owns the object's model reference, animation manager and sound references.
//
// Two-phase construction: the constructor clears the fields and takes the next serial; the creator
// then runs the subclass's Initialise, LoadModelReference, LoadAnimations, LoadCelShading and Show
// as the object needs, and deletes the object when a step fails.
#pragma once

#include "engine/core/RwCamera.h"
#include "game/common/SoundTable.h"

#include <cstdint>

class CAnimationManager;
class CGridArea;
class CModelReference;
class CSoundManager;
class CSoundReference;

// Model ids besides the terrain codes 0-223.
enum : int32_t {
    kModelIdWater = 242,
    kModelIdLadder = 243,
    kModelIdMine = 244,
    kModelIdPen = 247,
    kModelIdPenTurned = 248,
    kModelIdGoal = 249,
    kModelIdGoalTop = 250,    // marker in the cell above the goal
    kModelIdGoalLeft = 251,   // marker in the cell left of the goal
    kModelIdGoalRight = 252,  // marker in the cell right of the goal
    kModelIdMovingPlatform = 253,
};

class CTileObject {
public:
    CTileObject();
    virtual ~CTileObject();
    // Clears the model id, diggable flag, cell and serial and deletes the model, the animation
    // manager and the sounds. Safe to run twice.
    virtual bool Release();
    virtual bool SetModelId(int32_t id);
    // The model manager's model for the model id, placed at the position.
    virtual bool LoadModelReference(const RwV3d* position);
    virtual bool LoadAnimations();
    virtual bool LoadCelShading();
    virtual void Show();  // adds the model to the world
    virtual void Hide();
    virtual void PlaySoundLooped(int32_t index);  // -1 only stops the current sound
    virtual void PlaySound(int32_t index);
    virtual void StopSound();
    virtual void Render();
    virtual void Update(float dt);       // a playing 3D sound follows the model
    virtual void UpdateState(float dt);  // empty hook
    virtual void UpdateAnimation(float dt);
    virtual RwV3d ApplyGravity(float dt, RwV3d velocity);  // velocity.y -= 392 dt
    virtual bool InitialiseSounds();                       // no sounds in the base

    CGridArea* GetCell() const { return m_pCell; }
    void SetCell(CGridArea* cell) { m_pCell = cell; }
    int32_t GetModelId() const { return m_iModelId; }
    bool IsDiggable() const { return m_uDiggable != 0; }
    uint32_t GetSerial() const { return m_uSerial; }
    CModelReference* GetModelReference() const { return m_pModelReference; }
    CAnimationManager* GetAnimationManager() const { return m_pAnimationManager; }
    uint32_t GetSoundCount() const { return m_uSoundCount; }
    CSoundReference* GetSound(uint32_t index) const;
    int32_t GetCurrentSound() const { return m_iCurrentSound; }

    bool IsPen() const { return m_iModelId == kModelIdPen || m_iModelId == kModelIdPenTurned; }
    bool IsGoalTop() const { return m_iModelId == kModelIdGoalTop; }
    bool IsGoal() const { return m_iModelId == kModelIdGoal; }
    bool IsGoalLeft() const { return m_iModelId == kModelIdGoalLeft; }
    bool IsGoalRight() const { return m_iModelId == kModelIdGoalRight; }
    bool IsMine() const { return m_iModelId == kModelIdMine; }
    bool IsMovingPlatform() const { return m_iModelId == kModelIdMovingPlatform; }
    bool IsInDigRange() const;  // model id 64-109 or 160-222

protected:
    // Fills the sounds from a class's name table, one reference per name. A sound that can't be
    // made is logged under `where` and left null; without a sound manager none are made.
    bool CreateSounds(const char* where, const char* const* names, uint32_t count, SoundCreator create);
    void SetDiggable(bool diggable) { m_uDiggable = diggable ? 1 : 0; }
    void StartSound(int32_t index, bool looped);

    CAnimationManager* m_pAnimationManager;
    CModelReference*   m_pModelReference;
    int32_t            m_iModelId;
    uint32_t           m_uDiggable;
    CGridArea*         m_pCell;
    CSoundReference**  m_ppSounds;
    uint32_t           m_uSoundCount;
    int32_t            m_iCurrentSound;
    uint32_t           m_uSerial;

private:
    void DeleteSounds();

    static uint32_t s_uSerialCounter;
};
