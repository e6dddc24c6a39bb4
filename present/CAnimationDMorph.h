// The delta-morph clips of a model reference: clip j drives atomic j of each clone. The list is
// copied from the model; the clips stay the model's.
#pragma once
#include <cstdint>
#include "engine/world/RpDMorph.h"
#include "present/CAnimation.h"

class CModelReference;

class CAnimationDMorph : public CAnimation {
public:
    ~CAnimationDMorph() override { CAnimationDMorph::Release(); }
    void Release() override;
    using CAnimation::Initialise;
    virtual bool Initialise(CModelReference* reference);
    // Starts the clips on the atomics; the length of the first clip's first target, or a
    // negative value when an atomic has no clip to take.
    virtual float PlayAnimation();
    virtual void UpdateAnimation(float dt);
    void* GetAnimation() const override { return m_uCount > 0 ? m_ppAnimations[0] : nullptr; }

private:
    RpDMorphAnimation** m_ppAnimations = nullptr;  // the array is owned, the clips are not
    uint16_t            m_uCount = 0;
    CModelReference*    m_pOwner = nullptr;
};
