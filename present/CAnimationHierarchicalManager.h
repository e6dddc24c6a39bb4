// Animation of a bone hierarchy: characters, tools and tile objects.
#pragma once

#include "present/CAnimationManager.h"

class CAnimationHierarchicalManager : public CAnimationManager {
public:
    CAnimationHierarchicalManager();
    ~CAnimationHierarchicalManager() override;
};
