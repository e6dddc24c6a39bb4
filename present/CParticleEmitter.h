// One particle effect read from its effect file into an engine emitter atomic, cached by the
// model manager. Particle references clone its atomic.
#pragma once
#include <cstdint>
#include "engine/world/RpPrtStd.h"

class CParticleEmitter {
public:
    CParticleEmitter();
    virtual ~CParticleEmitter();
    virtual void Release();
    // The effect file's keys into the emitter's blocks; a missing key reads as 0, false or empty.
    virtual bool Initialise(const char* path);
    void SetColour(const RwRGBA& colour);  // the particles' start and end colour

    RpAtomic* GetAtomic() const { return m_pAtomic; }
    RpPrtStdEmitter* GetEmitter() const { return m_pEmitter; }
    RwTexture* GetTexture() const { return m_pTexture; }
    RpPrtStdEmitterStandard* GetStandard() const;
    RpPrtStdEmitterPrtColor* GetColour() const;  // null with the texture's own colours
    RpPrtStdEmitterPrtSize* GetSize() const;
    bool IsAutoRotate() const { return m_bAutoRotate; }
    const RwV3d& GetRotate() const { return m_rotate; }

private:
    RpPrtStdEmitter*       m_pEmitter;
    RpPrtStdEmitterClass*  m_pEmitterClass;   // counted
    RpPrtStdParticleClass* m_pParticleClass;  // counted
    RpAtomic*              m_pAtomic;         // owned
    RwTexture*             m_pTexture;        // the level dictionary's
    bool                   m_bAutoRotate;
    RwV3d                  m_rotate;
};
