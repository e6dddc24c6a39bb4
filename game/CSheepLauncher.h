// A sheep launcher lying in a cell as that cell's ability: a sheep that walks close to the
// cell's centre fires the piece in its depth lane and is thrown up and ahead.
#pragma once

#include "game/CAbility.h"
#include "game/CTileObject.h"

class CSheepLauncher : public CTileObject, public CAbility {
public:
    CSheepLauncher();
    ~CSheepLauncher() override;
    virtual bool Initialise();  // ability type 5
    void Render() override;
    void Update(float dt) override;

    // Fires the piece of the lane at negative depth (non-zero) or the other one.
    void Launch(int32_t inNegativeLane);
    int32_t GetLaunchCount() const { return m_iLaunches; }
    int32_t GetLastLane() const { return m_iLastLane; }

private:
    int32_t m_iLaunches;
    int32_t m_iLastLane;
};
