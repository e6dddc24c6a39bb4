// One particle effect instance, owned by its creator: a clone of a cached emitter's atomic with
// a particle tank of its own, placed like a model reference, started and stopped on demand,
// updated and drawn by its owner.
#pragma once
#include "present/CModelReference.h"
#include "engine/world/RpPrtStd.h"
#include <cstdint>

class CParticleEmitter;

class CParticleReference : public CModelReference {
public:
    CParticleReference();
    ~CParticleReference() override;
    void Release() override;
    using CModelReference::Initialise;
    virtual bool Initialise(CParticleEmitter* emitter);
    void Render() override;  // with its own cull and depth-write states
    void Update(float dt) override;  // nothing for a step of 0 or less
    void StartEmitting();
    void StopEmitting();  // and clears its particles
    bool IsEmitting() const;
    RpAtomic* GetAtomic() const { return m_pAtomic; }
    RpPrtStdEmitter* GetEmitter() const { return m_pEmitter; }
    // The clone's tank atomic (null before it has one).
    RpAtomic* GetTankAtomic() const;

private:
    RpPrtStdEmitter* m_pEmitter;
    RpAtomic*        m_pAtomic;  // owned
};
