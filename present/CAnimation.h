// One numbered clip of an animation manager: a keyframe clip of a bone hierarchy
// (CAnimationHierarchical) or the delta-morph clips of a model reference's atomics
// (CAnimationDMorph).
#pragma once
#include "engine/world/RtAnim.h"

class CAnimation {
public:
    CAnimation() = default;
    virtual ~CAnimation() = default;
    virtual void Release() {}
    virtual bool Initialise() { return true; }
    virtual void Update() {}
    virtual void* GetAnimation() const = 0;
};
