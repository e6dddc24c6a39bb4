// The explosion of a TNT charge or a mine: a cloud that grows from 0.01 to 4.0 over a second
// with a burst of particles, then vanishes.
#pragma once

#include "engine/core/RwCamera.h"

#include <cstdint>

class CModelReference;
class CParticleReference;

class CTNTExplosion {
public:
    CTNTExplosion();
    virtual ~CTNTExplosion();
    virtual bool Release();     // deletes the cloud and the particles
    virtual bool Initialise();  // the cloud model with cel shading, then the particles
    virtual bool LoadParticleReference();
    virtual void Render();      // the particles
    virtual void Update(float dt);

    void Start(const RwV3d* position);
    bool IsActive() const { return m_iActive != 0; }
    float GetScale() const { return m_fScale; }
    float GetTime() const { return m_fTime; }
    CModelReference* GetModelReference() const { return m_pModelReferenceFightCloud; }
    CParticleReference* GetParticleReference() const { return m_pParticleReference; }

private:
    CModelReference*    m_pModelReferenceFightCloud;
    CParticleReference* m_pParticleReference;
    float               m_fTime;
    int32_t             m_iActive;
    float               m_fScale;
};
