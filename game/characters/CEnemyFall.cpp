/*
 * The faller kind: the enemy's setup under the name "faller" and kind kCharacterFaller, with its
 * own sound maker.
 */
#include "game/characters/CEnemyFall.h"

#include "present/CSoundManager.h"

CEnemyFall::CEnemyFall() {}
CEnemyFall::~CEnemyFall() {}

bool CEnemyFall::Initialise(const RwV3d& start) {
    // InitialiseKind runs only when the enemy's setup succeeded.
    return CEnemy::Initialise(start) && InitialiseKind("faller", kCharacterFaller, "CEnemyFall::Initialise()",
                                                       "FAILED: Could not initialise enemy fall sounds.");
}

bool CEnemyFall::InitialiseSounds() {
    return CreateEnemySounds("CEnemyFall::InitialiseSounds()", &CSoundManager::CreateEnemyFallSound);
}
