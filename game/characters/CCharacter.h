// The base of everything that walks the tile grid: Redovu Rev, the white and black sheep and the
// enemies. A character owns its models, animation managers and sounds, its position and facing,
// the cell it stands in, the per-frame movement step, the blocking tests against terrain, fences
// and gates, and a state machine whose states decide what it does.
//
// Each level frame runs, for every character, UpdateState, then UpdateAnimation, then Update.
// Lengths are world units (40 a tile); a body's height and length are in tiles; angles degrees.
// Facing left is yaw 0 and steps to column - 1 (world +x); facing right is yaw 180.
//
// Two-phase construction: the constructor only clears; the subclass's Initialise loads models,
// animations, sounds and the state machine. States are singletons that keep no per-character
// data: everything they need lives here.
#pragma once

#include "engine/core/RwCamera.h"
#include "game/common/CState.h"
#include "game/common/SoundTable.h"

#include <cstdint>
#include <string>

class CAnimationManager;
class CEdgeObject;
class CGridArea;
class CGridManager;
class CGridPoint;
class CLevel;
class CModelReference;
class CSoundReference;
class CTileObject;
template <class T>
class CStateMachine;

enum : int32_t {
    kCharacterDazedeDez = 1,
    kCharacterWhiteSheep = 2,
    kCharacterBlackSheep = 3,
    kCharacterFaller = 4,
    kCharacterRebounder = 5,
};

class CCharacter {
public:
    typedef CState<CCharacter> State;
    // Answers the state MoveTo enters on arrival; StateOf<S> makes one from a state class.
    typedef State* (*StateGetter)();
    template <class S>
    static State* StateOf() {
        return S::GetInstance();
    }

    static const float kTileSize;       // 40.0
    static const float kFallSpeed;      // 392.0 units a second, constant
    static const float kFatalFall;      // 220.0: a longer fall kills

    CCharacter();
    virtual ~CCharacter();

    // --- virtual operations
    // Clears the body, facing, kind and cell and deletes the sounds, the state machine, the models
    // and the animation managers. Safe to run twice.
    virtual bool Release();
    virtual bool Reset();  // position and delta := 0
    // Deletes the subclass's state singletons, then the shared ones.
    virtual void ReleaseStates() = 0;
    virtual void Render();
    virtual void Update(float dt);  // the movement step (see the comment at its body)
    virtual void UpdateState();     // the current state's Execute, unless frozen
    virtual void UpdateAnimation(float dt);
    virtual int32_t GetFallSound() const = 0;
    // Stops the current sound and starts sound `index` at the character (a negative index or a
    // missing sound only stops); the started sound follows the character.
    virtual void PlaySoundLooped(int32_t index);
    virtual void PlaySound(int32_t index);
    virtual void StopSound();
    virtual void Walk(float direction) = 0;
    virtual float GetAnimationSpeed() const = 0;
    // Moves the character into a cell (null kills it). Unless moving freely, a blocked side
    // refuses a cell in that direction.
    virtual void SetGridArea(CGridArea* area);
    // Follows the surface of the cell's tile object and recomputes the blocked flags.
    virtual void UpdateGroundHeight();
    virtual bool LoadModelReferences() = 0;
    virtual int32_t GetStartFallAnimation() const = 0;
    virtual int32_t GetFallingAnimation() const = 0;
    virtual State* GetWalkingState() const = 0;
    virtual State* GetHitGroundState() const = 0;
    virtual State* GetEncounterWaterState() const = 0;
    virtual State* GetHitHayStackState() const = 0;
    virtual State* GetDeathState() const = 0;

    // --- models and animation
    // The model and animation-manager arrays, modelCount entries each, then LoadModelReferences.
    bool LoadAllModelReferences();
    // Character model modelIndex of this character's name into models[slot], with its
    // animations and cel shading.
    bool LoadModelReference(uint32_t modelIndex, int32_t slot);
    bool LoadAnimations(uint32_t modelIndex, int32_t slot);
    bool LoadCelShading(int32_t slot);
    // Takes the current model out of the world and puts model `index` (from 1) in.
    void SetCurrentModel(uint32_t index);
    CModelReference* GetCurrentModel() const;               // null without models
    CAnimationManager* GetCurrentAnimationManager() const;  // null without one
    CModelReference* GetModel(uint32_t slot) const;         // null past the models
    void AddToWorld();       // the current model
    void RemoveFromWorld();

    // --- facing and turning
    void TurnTo(float angle);  // over yawDuration, the short way round
    void UpdateYaw(float dt);
    void FaceLeft();   // facing flag and a turn to 0
    void FaceRight();  // facing flag and a turn to 180
    // Faces at once, without a turn: 1 left (yaw 0), 0 right (yaw 180). Pens let their sheep out
    // this way and the level's enemy records set it.
    void SetFacing(int32_t facingLeft);
    bool IsFacingLeft() const { return m_iFacingLeft != 0; }
    bool IsFacingRight() const { return m_iFacingLeft == 0; }
    float GetYaw() const { return m_fYaw; }
    static int32_t GetColumnStep(int32_t facingLeft) { return facingLeft != 0 ? -1 : 1; }

    // --- position and movement
    const RwV3d* GetPosition() const { return &m_position; }
    void SetPosition(const RwV3d& position) { m_position = position; }
    const RwV3d* GetDelta() const { return &m_delta; }
    void SetDelta(const RwV3d& delta) { m_delta = delta; }
    void AddDeltaX(float x) { m_delta.x += x; }
    void AddDeltaZ(float z) { m_delta.z += z; }
    void ClearDelta();
    // One frame that applies the whole delta and skips the grid rules (moving platforms).
    void SetFreeMove(int32_t on) { m_iFreeMove = on; }
    void SetHorizontalMoveAllowed(int32_t allowed) { m_iMoveHorizontally = allowed; }
    bool IsHorizontalMoveAllowed() const { return m_iMoveHorizontally != 0; }
    void SetFollowGround(int32_t on) { m_iFollowGround = on; }
    bool IsFollowingGround() const { return m_iFollowGround != 0; }
    // Negative lane: -120 < z < 0; front lane: 0 <= z < 120.
    bool IsOnBackSide() const { return m_position.z > -120.0f && m_position.z < 0.0f; }
    bool IsOnFrontSide() const { return m_position.z >= 0.0f && m_position.z < 120.0f; }

    // --- the grid
    CGridArea* GetGridArea() const { return m_pGridArea; }
    // The grid the character walks: its cell's, else the level's, else the grid built last.
    CGridManager* GetGrid() const;
    // The cell at the position, or the one below when that holds nothing to stand on.
    void RefreshGridArea();
    void UpdateGridAreaFromPosition();
    CTileObject* GetStandingObject() const;  // the cell's tile object for this kind
    static int32_t GetSurfaceClass(const CTileObject* object);  // 0-5, see the body
    int32_t GetStandingSurfaceClass() const { return GetSurfaceClass(GetStandingObject()); }
    bool IsOnMovingPlatform() const;
    bool IsAtGoal() const;  // the cell above holds a goal piece (249, 250)
    bool IsOnMine() const;  // the cell above holds a mine
    // His cell holds water over no ground or over a ramp: he drowns there.
    bool IsInDeepWater() const;
    bool IsBlockedAhead() const;
    bool IsBlockedLeft() const { return m_iBlockedLeft != 0; }
    bool IsBlockedRight() const { return m_iBlockedRight != 0; }
    bool IsBlockedDown() const { return m_iBlockedDown != 0; }
    float GetCellFraction() const { return m_fCellFraction; }
    CTileObject* GetSurfaceAhead() const { return m_pSurfaceAhead; }

    // --- blocking tables
    // What an edge object at the point adds to an obstacle: 40 for a fence; for a gate 40 for
    // Redovu Rev and, for sheep and enemies, 40 when the leaf on their side is closed; else 0.
    float GetEdgeBlockHeight(const CGridPoint* point) const;
    // Whether the way out of the object's cell on that side (left 1, right 0) is closed.
    bool IsSideBlocked(const CTileObject* object, int32_t left) const;
    // The tile object that continues the walking surface one column ahead on that side, or null.
    CTileObject* FindSurfaceAhead(const CTileObject* object, int32_t left) const;
    // The height of the obstacle ahead of the object in the facing direction: 20 a half step, 40
    // a full one (or a fence or closed gate), more for a wall, 1.0 under an overhang, 0 nothing.
    float GetClimbHeightAhead(const CTileObject* object) const;
    // The head room above the character, up to the first solid top or the top of the grid.
    float GetDropHeight() const;
    // Moves the character along the surface of the object; answers the place across it (0 at its
    // left edge, 1 at its right), 0.5 without an object.
    float FollowSurface(const CTileObject* object);

    // --- states
    CStateMachine<CCharacter>* GetStateMachine() const { return m_pStateMachine; }
    // A new state machine that starts in the walking state (enemies).
    void CreateStateMachine();
    void ChangeState(State* state);  // nothing without a state machine
    State* GetCurrentState() const;
    bool IsInState(const State* state) const;
    bool IsFalling() const;  // start fall or falling
    bool IsDead() const;     // in the death state
    void Die();              // the death state, unless already there
    // Walks to the point at `fraction` of the standing tile from its front edge, then enters
    // next(); refused while moveDone is set.
    bool MoveTo(float fraction, StateGetter next);
    float GetMoveFraction() const { return m_fMoveFraction; }
    StateGetter GetMoveNextState() const { return m_pMoveNextState; }
    float GetMoveTarget() const { return m_fMoveTarget; }
    void SetMoveTarget(float x) { m_fMoveTarget = x; }
    bool IsMoveDone() const { return m_iMoveDone != 0; }
    void SetMoveDone(int32_t done) { m_iMoveDone = done; }
    void ReleaseSharedStates();

    // --- falling and flying
    // 392 units a second down, unless standing on something.
    void ApplyFall();
    // Marks where a fall starts: the fall distance is measured from here.
    void StartFallMeasure();
    // The fall distance up to where the character is now (it has just landed).
    void MeasureFall();
    float GetFallDistance() const { return m_fFallDistance; }
    bool IsFallFatal() const { return m_fFallDistance > kFatalFall; }  // the landing kills
    // One frame of a sheep launcher flight from the launch origin.
    void UpdateFlight();
    void SetLaunchOrigin(float x, float y);
    float GetLaunchOriginX() const { return m_fLaunchOriginX; }
    float GetLaunchOriginY() const { return m_fLaunchOriginY; }

    // --- plain values
    int32_t GetKind() const { return m_iKind; }
    const std::string& GetName() const { return m_name; }
    bool IsFrozen() const { return m_iFrozen != 0; }
    void SetFrozen(int32_t frozen) { m_iFrozen = frozen; }
    float GetHeight() const { return m_fHeight; }
    float GetLength() const { return m_fLength; }
    float GetSpeed() const { return m_fSpeed; }
    uint32_t GetSoundCount() const { return m_uSoundCount; }
    CSoundReference* GetSound(int32_t index) const;  // null for -1 or past the sounds
    int32_t GetCurrentSound() const { return m_iCurrentSound; }

    // The level the character plays in; null outside a running application.
    static CLevel* GetLevel();
    static float GetLevelDeltaTime();  // 0 without a level

protected:
    // The character's sounds from a name table, one reference each from the sound manager; a
    // sound that can't be made is logged under `where` and left empty. Without a sound manager
    // the character is silent.
    bool CreateSounds(const char* where, const char* const* names, uint32_t count, SoundCreator create);
    void DeleteSounds();
    void StartSound(int32_t index, bool looped);

    RwV3d                       m_delta;
    int32_t                     m_iBlockedLeft;
    int32_t                     m_iBlockedRight;
    int32_t                     m_iBlockedDown;
    CStateMachine<CCharacter>*  m_pStateMachine;
    std::string                 m_name;
    uint32_t                    m_uAnimationManagerCount;
    CAnimationManager**         m_ppAnimationManagers;
    uint32_t                    m_uModelCount;
    uint32_t                    m_uCurrentModel;  // from 1
    CModelReference**           m_ppModels;
    float                       m_fLaunchOriginX;
    float                       m_fLaunchOriginY;
    int32_t                     m_iKind;
    int32_t                     m_iFrozen;
    float                       m_fHeight;
    float                       m_fLength;
    int32_t                     m_iFacingLeft;
    float                       m_fFallDistance;
    int32_t                     m_iFollowGround;
    float                       m_fSpeed;
    CSoundReference**           m_ppSounds;
    uint32_t                    m_uSoundCount;
    int32_t                     m_iCurrentSound;
    CGridArea*                  m_pGridArea;
    CTileObject*                m_pSurfaceAhead;
    float                       m_fCellFraction;
    int32_t                     m_iMoveDone;
    float                       m_fMoveTarget;
    float                       m_fYawFrom;
    float                       m_fYaw;
    float                       m_fYawTo;
    float                       m_fYawTime;
    float                       m_fYawDuration;
    float                       m_fMoveFraction;
    StateGetter                 m_pMoveNextState;
    int32_t                     m_iMoveHorizontally;
    int32_t                     m_iFreeMove;
    int32_t                     m_iEnterAllowed;
    RwV3d                       m_position;
    float                       m_fFallStartY;  // where the current fall began
};
