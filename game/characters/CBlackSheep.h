// A black sheep: a sheep of its own kind and model. Every black sheep must reach the shearing
// shed alive.
#pragma once

#include "game/characters/CSheep.h"

class CBlackSheep : public CSheep {
public:
    CBlackSheep();
    ~CBlackSheep() override;
    bool Release() override;
    void ReleaseStates() override;
    void Render() override;
    void Update(float dt) override;
    using CSheep::Initialise;
    bool Initialise(RwV3d* position, int32_t lane) override;  // the sheep's, as kind 3
    const char* GetModelName() const override { return "blacksheep"; }
};
