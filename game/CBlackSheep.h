// A black sheep: every one must reach the shearing shed alive.
#pragma once

#include "game/CSheep.h"

class CBlackSheep : public CSheep {
public:
    CBlackSheep();
    ~CBlackSheep() override;
};
