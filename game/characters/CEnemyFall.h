// The faller: walks off edges and falls like a sheep.
#pragma once

#include "game/characters/CEnemy.h"

class CEnemyFall : public CEnemy {
public:
    CEnemyFall();
    ~CEnemyFall() override;
    void ReleaseStates() override {}  // see CEnemy::ReleaseStates
    using CEnemy::Initialise;
    // The enemy as "faller", kind 4, one tile a second, sized by its "enemy.ini", with its sounds.
    bool Initialise(const RwV3d& start) override;
    bool InitialiseSounds() override;
};
