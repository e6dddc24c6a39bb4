// The cloud an enemy fights a sheep in: two cloud models that grow from 0.01 to full size in a
// quarter of a second, spin and hold until 2.75 s, then shrink away by 3.0 s, with cloud, music
// note and star particles. The fighting state reads IsActive to know when the fight is over; the
// cloud goes on shrinking after that and leaves the world by itself.
#pragma once

#include "engine/core/RwCamera.h"

#include <cstdint>

class CAnimationManager;
class CModelReference;
class CParticleReference;

class CFightCloud {
public:
    static const float kGrowSeconds;  // 0.25: full size from here
    static const float kFightSeconds; // 2.75: the fight is over, the cloud shrinks
    static const float kEndSeconds;   // 3.0: gone
    static const float kSmallScale;   // 0.01: where it starts and where it ends

    CFightCloud();
    virtual ~CFightCloud();
    // Stops emitting and deletes the models, the animation manager and the particles; clears the
    // time, flags and scale. Safe to run twice.
    virtual bool Release();
    // Both models with cel shading, the inner one's animations, then the three particle
    // references; false (after logging) at the first part that can't be made.
    virtual bool Initialise();
    virtual void Render();  // the three particle references
    // The particles always; while the fight or the shrink runs, the time, the spin and the scale
    // (see the body), and Stop once the time is past kEndSeconds.
    virtual void Update(float dt);

    bool LoadParticleReference();
    // Fight cloud model `index` (1 the cloud, 2 its inner model, 3 the sheep death cloud) in a new
    // cel-shaded reference at *model, replacing what was there; false after logging when the
    // model is missing (then *model is left alone) or won't initialise (then *model holds what
    // was made, for its owner to delete).
    static bool LoadModel(int32_t index, CModelReference** model);
    // From scale 0.01 at the position, in the world, spinning and emitting; also over a cloud
    // still shrinking from an earlier fight.
    void Start(const RwV3d* position);
    // Out of the world, the particles stopped, the animation stopped.
    void Stop();

    bool IsActive() const { return m_iActive != 0; }
    bool IsEnding() const { return m_iEnding != 0; }
    float GetTime() const { return m_fTime; }
    float GetScale() const { return m_fScale; }
    CModelReference* GetCloudModel() const { return m_pModelReferenceFightCloud; }
    CModelReference* GetInnerModel() const { return m_pModelReferenceInner; }
    CAnimationManager* GetAnimationManager() const { return m_pAnimationManagerFightCloud; }
    // Its particle references, in the order the model manager's emitters are asked for.
    enum : uint32_t { kCloudParticles = 0, kMusicParticles = 1, kStarParticles = 2, kNumParticles = 3 };
    // Null past them or before Initialise.
    CParticleReference* GetParticles(uint32_t index) const {
        return index < kNumParticles ? m_pParticles[index] : nullptr;
    }

private:
    void SetModelScale(float scale);

    CModelReference*    m_pModelReferenceFightCloud;  // fight cloud model 1
    CModelReference*    m_pModelReferenceInner;       // fight cloud model 2, animated
    CAnimationManager*  m_pAnimationManagerFightCloud;
    CParticleReference* m_pParticles[kNumParticles];  // owned
    float               m_fTime;
    int32_t             m_iActive;
    int32_t             m_iEnding;
    float               m_fScale;
};
