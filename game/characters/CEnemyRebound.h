// The rebounder: turns around where its walking surface ends.
#pragma once

#include "game/characters/CEnemy.h"

class CEnemyRebound : public CEnemy {
public:
    CEnemyRebound();
    ~CEnemyRebound() override;
    void ReleaseStates() override {}  // see CEnemy::ReleaseStates
    // The edge rule (see the body), then the enemy's update.
    void Update(float dt) override;
    using CEnemy::Initialise;
    // The enemy as "rebounder", kind 5, one tile a second, sized by its "enemy.ini", with its
    // sounds.
    bool Initialise(const RwV3d& start) override;
    bool InitialiseSounds() override;
};
