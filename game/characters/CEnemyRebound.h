// The rebounder: turns around where its walking surface ends.
#pragma once

#include "game/characters/CEnemy.h"

class CEnemyRebound : public CEnemy {
public:
    CEnemyRebound();
    ~CEnemyRebound() override;
    using CEnemy::Initialise;
    bool Initialise(const RwV3d& start) override;
};
