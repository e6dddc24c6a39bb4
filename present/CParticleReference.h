// One particle emitter instance, owned by its creator. It is placed like a model reference
// (SetPosition, SetRotationZ) and draws its own particles when its owner renders.
#pragma once

#include "present/CModelReference.h"

#include <string>

class CParticleReference : public CModelReference {
public:
    explicit CParticleReference(const char* effectName);
    ~CParticleReference() override;
    virtual void Render();  // with its own render states; called from the owner's render
    void Update(float dt) override;

    void StartEmitting();
    void StopEmitting();  // and clears its particles
    bool IsEmitting() const { return m_bEmitting; }
    const std::string& GetEffectName() const { return m_effectName; }

private:
    std::string m_effectName;
    bool        m_bEmitting;
};
