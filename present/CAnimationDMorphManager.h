// Delta-morph animation: the ability models.
#pragma once

#include "present/CAnimationManager.h"

class CAnimationDMorphManager : public CAnimationManager {
public:
    CAnimationDMorphManager();
    ~CAnimationDMorphManager() override;
};
