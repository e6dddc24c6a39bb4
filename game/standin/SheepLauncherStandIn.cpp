// Stand-in for the sheep launcher until the abilities arrive: it counts its launches and
// remembers the lane of the last one; it has no models or sounds.
#include "game/CSheepLauncher.h"

#include "app/standin/StandInLog.h"

CSheepLauncher::CSheepLauncher() : m_iLaunches(0), m_iLastLane(0) {}
CSheepLauncher::~CSheepLauncher() {}

bool CSheepLauncher::Initialise() {
    CAbility::Initialise(kAbilitySheepLauncher);
    return SetModelId(225);
}

void CSheepLauncher::Render() {}
void CSheepLauncher::Update(float dt) { CTileObject::Update(dt); }

void CSheepLauncher::Launch(int32_t inNegativeLane) {
    StandInCall("CSheepLauncher::Launch");
    m_iLaunches += 1;
    m_iLastLane = inNegativeLane;
}
