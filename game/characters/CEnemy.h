// An enemy: a sheep-like character that walks the grid on the sheep's states and fights the sheep
// it meets inside a fight cloud. Its body size comes from its "enemy.ini" under the level theme's
// character folder; it has a sound table of its own.
//
// Made by the level from an enemy record: Initialise(start) (the subclass's), then the record's
// speed, depth lane and facing, then Initialise() (the model), CreateStateMachine and AddToWorld.
#pragma once

#include "game/characters/CSheep.h"

#include <cstdint>
#include <string>

class CFightCloud;

class CEnemy : public CSheep {
public:
    // Indices of the enemies' sound table.
    enum : int32_t {
        kSoundExplosionDeath = 0,
        kSoundFallDeath = 1,
        kSoundHayLand = 2,
        kSoundLongFall = 3,
        kSoundWalk = 4,
        kSoundWaterDeath = 5,
        kNumSounds = 6,
    };
    static const char* const kSoundNames[kNumSounds];

    CEnemy();
    ~CEnemy() override;
    bool Release() override;  // the fight cloud, then the sheep
    // The fighting state and the sheep's states. The faller and the rebounder leave them alone
    // when released; they go when an enemy is destroyed.
    void ReleaseStates() override;
    void Render() override;          // the fight cloud
    void Update(float dt) override;  // the fight cloud, then the sheep's step
    int32_t GetFallSound() const override { return kSoundLongFall; }
    int32_t GetExplosionDeathSound() const override { return kSoundExplosionDeath; }
    int32_t GetFallDeathSound() const override { return kSoundFallDeath; }
    int32_t GetHayLandSound() const override { return kSoundHayLand; }
    int32_t GetLandingSound() const override { return -1; }
    int32_t GetLaunchedSound() const override { return -1; }
    int32_t GetWalkSound() const override { return kSoundWalk; }
    int32_t GetWaterDeathSound() const override { return kSoundWaterDeath; }

    using CSheep::Initialise;
    // The sheep's initialise at the start point, keeping the facing it was made with, then the
    // fight cloud.
    virtual bool Initialise(const RwV3d& start);
    // Height and length from folder + "enemy.ini", section "size_in_tiles"; both required.
    bool ParseINI(const std::string& folder);
    // "data/models/characters/" + the level's theme folder + "/" + the enemy's name + "/".
    std::string GetINIFolder() const;

    // The depth lane: position.z := that lane's depth offset.
    void SetDepthFromIndex(uint32_t lane);
    uint32_t GetDepthIndex() const { return m_uDepthIndex; }
    CFightCloud* GetFightCloud() const { return m_pFightCloud; }
    bool IsFighting() const;

protected:
    // The kind's name, kind number and a speed of one tile a second, then its size from its own
    // folder's "enemy.ini" and its sounds (a failure there is logged under `where`).
    bool InitialiseKind(const char* name, int32_t kind, const char* where, const char* soundFailure);
    // The enemy sound table through the given maker; silent while the sound effects are off.
    bool CreateEnemySounds(const char* where, SoundCreator create);

    CFightCloud* m_pFightCloud;  // owned
    uint32_t     m_uDepthIndex;
};
