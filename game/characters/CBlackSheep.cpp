/*
 * Gives the black sheep its own character kind and name; every other call goes straight to CSheep,
 * and Initialise stamps the kind and name only after the sheep's own setup succeeds.
 */
#include "game/characters/CBlackSheep.h"

CBlackSheep::CBlackSheep() {}
CBlackSheep::~CBlackSheep() { CBlackSheep::Release(); }

bool CBlackSheep::Release() { return CSheep::Release(); }
void CBlackSheep::ReleaseStates() { CSheep::ReleaseStates(); }
void CBlackSheep::Render() { CSheep::Render(); }
void CBlackSheep::Update(float dt) { CSheep::Update(dt); }

bool CBlackSheep::Initialise(RwV3d* position, int32_t lane) {
    // If the sheep setup fails, this returns false and leaves the kind and name untouched.
    if (!CSheep::Initialise(position, lane)) {
        return false;
    }
    m_iKind = kCharacterBlackSheep;
    m_name = "blacksheep";
    return true;
}
