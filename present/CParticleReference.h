// One particle emitter instance, owned by its creator. It is placed like a model reference
// (SetPosition, SetRotationZ) and draws its own particles when its owner renders.
#pragma once

#include "present/CModelReference.h"

#include <cstdint>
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
    // How often it was rendered and updated: what its owner drives it with, frame by frame.
    uint32_t GetRenderCount() const { return m_uRenderCount; }
    uint32_t GetUpdateCount() const { return m_uUpdateCount; }

private:
    std::string m_effectName;
    bool        m_bEmitting;
    uint32_t    m_uRenderCount;
    uint32_t    m_uUpdateCount;
};
