// The faller: walks off edges and falls like a sheep.
#pragma once

#include "game/characters/CEnemy.h"

class CEnemyFall : public CEnemy {
public:
    CEnemyFall();
    ~CEnemyFall() override;
    using CEnemy::Initialise;
    bool Initialise(const RwV3d& start) override;
};
