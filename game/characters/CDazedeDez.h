// Redovu Rev, the farmer the player steers: a character of kind 1 with two models (the second is
// his death figure), four hand-held tools, eight sounds and his own states. The level makes one
// at the floor of the start cell; the player input, the HUD tool belt and, on the demo level, the
// level itself drive him through the operations below, called before the level's frame: the
// states read the one-frame flags (steering, ladder climbing) and Update clears them.
#pragma once

#include "game/characters/CCharacter.h"

class CAbilityToolBelt;
class CTool;

class CDazedeDez : public CCharacter {
public:
    // Indices of his sound table.
    enum : int32_t {
        kSoundClimb = 0,
        kSoundClimbLadder = 1,
        kSoundDig = 2,
        kSoundExplosionDeath = 3,
        kSoundFallDeath = 4,
        kSoundHayLand = 5,
        kSoundLongFall = 6,
        kSoundStep = 7,
        kNumSounds = 8,
    };
    // Tools by kind (from 1): the building tool, the hay-stack tool, the digging tool and the
    // long-idle prop.
    enum : int32_t {
        kToolBuild = 1,
        kToolHayStack = 2,
        kToolDig = 3,
        kToolIdleProp = 4,
        kNumTools = 4,
    };
    static const float kDeadZone;  // steering values within +-0.25 do nothing

    CDazedeDez();
    ~CDazedeDez() override;
    // The farmer a farmer state runs for; null for any other character.
    static CDazedeDez* Of(CCharacter* character) { return dynamic_cast<CDazedeDez*>(character); }

    // Deletes the tools, clears his own fields, then his states and the character.
    bool Release() override;
    void ReleaseStates() override;
    void Update(float dt) override;  // the movement step, the tool in hand, then the flags cleared
    void UpdateAnimation(float dt) override;
    int32_t GetFallSound() const override { return kSoundLongFall; }
    void Walk(float v) override;  // v from -1 (left) to 1 (right), the walk or run clip by |v|
    float GetAnimationSpeed() const override { return 1.0f; }
    bool LoadModelReferences() override;
    int32_t GetStartFallAnimation() const override { return 19; }
    int32_t GetFallingAnimation() const override { return 16; }
    State* GetWalkingState() const override;
    State* GetHitGroundState() const override;
    State* GetEncounterWaterState() const override;
    State* GetHitHayStackState() const override;
    State* GetDeathState() const override;

    // Models, tools, sounds and the Spawn state, standing at the start point. False (after
    // logging) on the first failure; what was made goes with Release.
    virtual bool Initialise(const RwV3d& start);
    virtual bool InitialiseTools();
    virtual bool InitialiseSounds();  // none while the sound effects are switched off

    // --- steering and actions (player input, tool belt, demo level)
    void Steer(float value, int32_t left);  // only while idle or walking
    void SteerLeft(float value);
    void SteerRight(float value);
    bool CanWalk() const;  // idle or walking
    // From idle, a half or a full step ahead; answers whether he started to climb.
    bool ClimbObstacle();
    // Onto a ladder that runs up from above him, or off the ladder he is on.
    void ToggleLadder();
    bool CanAttachLadder() const;
    bool IsOnLadder() const;
    // Ladder values for this frame: ClimbDown rises while a ladder goes on two cells above, ClimbUp
    // descends while his cell has a ladder.
    void ClimbUp(float value);
    void ClimbDown(float value);
    bool EnterGoal();            // under the goal: into it; answers whether he went
    void BoardMovingPlatform();  // standing on a moving platform: aboard, and it starts
    // Swings the front (non-zero) or back leaf of the gate he faces; answers whether there was
    // one to swing.
    bool OperateGate(int32_t front);

    // --- tools
    // Shows tool `kind` playing its clip over `time` seconds; it hides itself when the clip ends.
    void SelectTool(int32_t kind, int32_t clip, float time);
    void ClearTool() { m_iCurrentTool = 0; }
    int32_t GetCurrentTool() const { return m_iCurrentTool; }
    CTool* GetTool(int32_t kind) const;  // null outside 1-4 or before the tools exist

    // --- building and digging (the build and dig states)
    // A build or dig state entered: unless he comes back from its approach walk, nothing is placed
    // yet and the state he came from is remembered.
    void BeginBuild();
    // BeginBuild for build state S, then, with ability `index` left, the walk to `fraction` of his
    // tile from its front edge, back into S on arrival. True once he stands there ready to place.
    template <class S>
    bool ReadyToBuild(uint32_t index, float fraction) {
        BeginBuild();
        return HasAbility(index) && !MoveTo(fraction, &StateOf<S>);
    }
    // A placement refused after the approach walk: back to the state he was in before the build
    // (Idle without one). Not back to the walk, which would lead into the build again every frame.
    void AbandonBuild();
    // The build and dig states' Exit: the ground followed again, and the next build walks up to
    // its place again.
    void EndBuild();
    // He has one or more of tool-belt ability `index` left (255: unlimited).
    bool HasAbility(uint32_t index) const;
    // Ability `index` placed (or the dig cut): one from its count (255 stays), the build marked as
    // placed, tool `tool` (0: none) playing its clip `toolClip`, and his clip `clip`, all over
    // `seconds`.
    void PlaceBuild(uint32_t index, int32_t tool, int32_t toolClip, int32_t clip, float seconds);
    bool HasPlacedBuild() const { return m_iBuildPlaced != 0; }
    // His clip `clip` is still the running one.
    bool IsPlayingClip(int32_t clip) const;
    // A build or dig state's Execute: Idle once neither of his clips `clip` and `otherClip`
    // plays (at once for anyone but him).
    static void IdleAfterClip(CCharacter* character, int32_t clip, int32_t otherClip = 0);
    // The pad's rumble motors, 0.0 to 1.0; nothing without a pad.
    static void SetLeftMotor(float value);
    static void SetRightMotor(float value);

    // --- idling
    void ResetIdleTime();  // and the cursor's highlights go
    void AddIdleTime();    // the level's time step
    float GetIdleTime() const { return m_fIdleTime; }
    int32_t GetIdleLongCount() const { return m_iIdleLongCount; }
    void AddIdleLong() { m_iIdleLongCount += 1; }
    void ClearIdleLongCount() { m_iIdleLongCount = 0; }

    // --- plain values
    CAbilityToolBelt* GetToolBelt() const { return m_pToolBelt; }
    bool IsSteeringLeft() const { return m_iSteerLeft != 0; }
    bool IsSteeringRight() const { return m_iSteerRight != 0; }
    bool IsSteering() const { return m_iSteerLeft != 0 || m_iSteerRight != 0; }
    float GetSteerValue() const { return m_fSteerValue; }
    float GetClimbValue() const { return m_fClimbValue; }
    // The states in which nothing but the level's end may happen: a fatal landing, water,
    // death, the goal and a platform ride.
    bool IsCommitted() const;

private:
    void DeleteTools();

    CAbilityToolBelt* m_pToolBelt;  // the level HUD's; not owned
    CTool**           m_ppTools;    // owned, kNumTools
    int32_t           m_iCurrentTool;
    float             m_fIdleTime;
    int32_t           m_iSteerLeft;
    int32_t           m_iSteerRight;
    float             m_fSteerValue;
    float             m_fClimbValue;
    int32_t           m_iIdleLongCount;
    State*            m_pStateBeforeBuild;  // where a refused build returns him
    int32_t           m_iBuildPlaced;       // the current build placed its ability
};
