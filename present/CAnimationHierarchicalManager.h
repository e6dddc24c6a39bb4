// Keyframe clips of the model (one per file of its animations folder) on the reference's bone
// hierarchy: characters, tools, fight clouds and tile objects.
#pragma once
#include "present/CAnimationManager.h"

class CAnimationHierarchicalManager : public CAnimationManager {
public:
    CAnimationHierarchicalManager();
    ~CAnimationHierarchicalManager() override;
    bool AttachAnimations(CModelReference* model) override;

protected:
    bool StartAnimation() override;
    void AddTime(float seconds) override;
};
