// One keyframe clip of a model, played on a bone hierarchy. The clip stays the model's.
#pragma once
#include "present/CAnimation.h"

class CAnimationHierarchical : public CAnimation {
public:
    ~CAnimationHierarchical() override { CAnimationHierarchical::Release(); }
    void Release() override { m_pAnimation = nullptr; }
    using CAnimation::Initialise;
    virtual bool Initialise(RtAnimAnimation* animation);
    void* GetAnimation() const override { return m_pAnimation; }
    RtAnimAnimation* GetClip() const { return m_pAnimation; }

private:
    RtAnimAnimation* m_pAnimation = nullptr;
};
