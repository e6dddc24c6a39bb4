// A white sheep: a character that walks on its own, driven entirely by the sheep states. Pens
// make their sheep hidden when the level is read and let them out one by one; the enemies are
// sheep too.
//
// A sheep walks in one of two depth lanes, -60 or +60: the lane picks the gate leaf that blocks
// it and the launcher piece that fires, and turning round at an obstacle takes it across to the
// other lane.
//
// Made by a pen: Initialise(position, lane), Initialise(), InitialiseSounds(),
// CreateStateMachineInPen(); let out with SetFacing, AddToWorld and a change to the walking state.
#pragma once

#include "game/characters/CCharacter.h"

class CModelReference;
class CTileObject;

class CSheep : public CCharacter {
public:
    // Indices of the sheep's sound table.
    enum : int32_t {
        kSoundWalk = 0,
        kSoundFall = 1,
        kSoundLanding = 2,
        kSoundHayLand = 3,
        kSoundDeathEnemy = 4,
        kSoundDeathExplosion = 5,
        kSoundDeathFall = 6,
        kSoundDeathSheepLauncher = 7,
        kSoundLaunched = 8,
        kNumSounds = 9,
    };
    static const float kLaneDepth;  // 60.0

    CSheep();
    ~CSheep() override;
    // The sheep a sheep state runs for; null for any other character.
    static CSheep* Of(CCharacter* character) { return dynamic_cast<CSheep*>(character); }
    bool Release() override;  // the death cloud, the sheep's states, then the character
    void ReleaseStates() override;
    void Render() override;
    void Update(float dt) override;  // the character's step, then the depth clamp and the tilt
    int32_t GetFallSound() const override { return kSoundFall; }
    void Walk(float direction) override;  // sheep walk through their states
    float GetAnimationSpeed() const override { return 1.0f; }
    void UpdateGroundHeight() override;  // also the slope underfoot and the one ahead
    bool LoadModelReferences() override;
    int32_t GetStartFallAnimation() const override { return 10; }
    int32_t GetFallingAnimation() const override { return 2; }
    State* GetWalkingState() const override;
    State* GetHitGroundState() const override;
    State* GetEncounterWaterState() const override;
    State* GetHitHayStackState() const override;
    State* GetDeathState() const override;

    // At the position; lane 1 walks at depth -60 facing left, lane 2 at +60 facing right, any
    // other lane keeps depth and facing.
    virtual bool Initialise(RwV3d* position, int32_t lane);
    // The model (out of the world) at the position, and the cell it stands in.
    virtual bool Initialise();
    virtual bool InitialiseSounds();
    virtual int32_t GetExplosionDeathSound() const { return kSoundDeathExplosion; }
    virtual int32_t GetFallDeathSound() const { return kSoundDeathFall; }
    virtual int32_t GetHayLandSound() const { return kSoundHayLand; }
    virtual int32_t GetLandingSound() const { return kSoundLanding; }
    virtual int32_t GetLaunchedSound() const { return kSoundLaunched; }
    virtual int32_t GetWalkSound() const { return kSoundWalk; }
    virtual int32_t GetWaterDeathSound() const { return -1; }

    virtual const char* GetModelName() const { return "sheep"; }
    // A state machine waiting in the pen.
    void CreateStateMachineInPen();
    void SetSpeed(float tilesPerSecond) { m_fSpeed = tilesPerSecond; }
    void SetLane(int32_t negative);  // depth -60 (non-zero) or +60
    // The walking step: speed x the level's frame time x 40 along the facing.
    void Advance();
    // The cloud left where the sheep died.
    bool CreateDeathCloud(const RwV3d* position);
    // Sets off the mine in the cell above the sheep's cell: its explosion and blast.
    void TriggerMineAbove();
    bool IsInGoal() const;  // counted saved

    float GetTilt() const { return m_fTilt; }
    float GetTargetTilt() const { return m_fTargetTilt; }
    float GetSurfaceSlope() const { return m_fSurfaceSlope; }
    float GetGoalScale() const { return m_fGoalScale; }
    void SetGoalScale(float scale) { m_fGoalScale = scale; }
    int32_t GetTurnFlag() const { return m_iTurnFlag; }  // 0 toward +z, 1 toward -z
    void SetTurnFlag(int32_t flag) { m_iTurnFlag = flag; }
    // One frame's step of a turn across the lanes, in the turn's direction; true once the depth
    // (before this step) has reached `depth` on that side: 0 for the middle, 60 for the lane.
    bool StepAcross(float depth);
    CModelReference* GetDeathCloud() const { return m_pDeathCloud; }

protected:
    void ClampDepth();
    void UpdateTilt(float dt);

    float            m_fTilt;
    float            m_fGoalScale;
    int32_t          m_iTurnFlag;
    CModelReference* m_pDeathCloud;
    CTileObject*     m_pSheepSurfaceAhead;
    float            m_fSurfaceSlope;
    float            m_fTargetTilt;
};
