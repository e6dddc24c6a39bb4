// Delta-morph clips of the model's atomics: the ability models. It always plays its one item;
// the clip number only keeps the flags and the bookkeeping.
#pragma once
#include "present/CAnimationManager.h"

class CAnimationDMorphManager : public CAnimationManager {
public:
    CAnimationDMorphManager();
    ~CAnimationDMorphManager() override;
    bool AttachAnimations(CModelReference* model) override;

protected:
    bool StartAnimation() override;
    void AddTime(float seconds) override;
};
