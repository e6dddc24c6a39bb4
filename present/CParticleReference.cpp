/*
 * Each particle instance clones a cached emitter's atomic, gives the clone its own particle tank
 * and hangs it on its own root frame, so the inherited model-reference setters move it. It starts
 * stopped. StartEmitting and StopEmitting toggle the emit flag, Update advances the clone by a
 * positive step, and Render draws it between render-state changes.
 */
#include "present/CParticleReference.h"

#include "app/Log.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwIm2D.h"
#include "engine/core/RwTexture.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpPTank.h"
#include "present/CParticleEmitter.h"

namespace {

constexpr RwInt32 kCullMode = 20;
constexpr RwInt32 kDepthWrite = 8;

// RwRenderStateSet takes its value as a pointer, so the integer is carried inside one.
void* State(RwInt32 value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }

}  // namespace

CParticleReference::CParticleReference() : m_pEmitter(nullptr), m_pAtomic(nullptr) {}

CParticleReference::~CParticleReference() { CParticleReference::Release(); }

void CParticleReference::Release() {
    if (m_pEmitter != nullptr) {
        // Stopping first destroys the active particle batches while the emitter still exists.
        StopEmitting();
        // The clone holds a reference to the emitter's texture.
        RpPrtStdEmitterStandard* s = RpPrtStdEmitterGetStandard(m_pEmitter);
        if (s != nullptr && s->texture != nullptr) RwTextureDestroy(s->texture);
        if (s != nullptr) s->texture = nullptr;
    }
    if (m_pAtomic != nullptr) {
        // Detached before destruction because CModelReference::Release destroys the frame
        // separately below.
        RpAtomicSetFrame(m_pAtomic, nullptr);  // the root frame is the reference's
        RpAtomicDestroy(m_pAtomic);
    }
    m_pAtomic = nullptr;
    m_pEmitter = nullptr;
    CModelReference::Release();
}

bool CParticleReference::Initialise(CParticleEmitter* emitter) {
    Release();
    m_scale = {1.0f, 1.0f, 1.0f};
    m_position = {0.0f, 0.0f, 0.0f};
    m_pAtomic = emitter != nullptr && emitter->GetAtomic() != nullptr ? RpAtomicClone(emitter->GetAtomic()) : nullptr;
    m_pEmitter = m_pAtomic != nullptr ? RpPrtStdAtomicGetEmitter(m_pAtomic) : nullptr;
    // Each clone makes its own tank, so the particles of each instance stay apart from those of
    // other instances of the same effect.
    if (m_pEmitter == nullptr || RpPrtStdEmitterCreateTank(m_pEmitter) == nullptr) {
        return LogFailure("CParticleEmitter::Initialise()", "FAILED: Could not create PTank");
    }
    if (RpAtomic* tankAtomic = GetTankAtomic()) {
        RpPTank* tank = RpPTankAtomicGetTank(tankAtomic);
        tank->srcBlend = 5;
        tank->dstBlend = 6;
        tank->vertexAlphaBlend = 1;
        tank->instFlags |= 0x10000000u;
    }
    m_pRootFrame = RwFrameCreate();
    if (m_pRootFrame == nullptr) return LogFailureText("FAILED: CParticleReference::Initialise() - Root Frame is NULL");
    RpAtomicSetFrame(m_pAtomic, m_pRootFrame);
    m_pMatrix = RwFrameGetMatrix(m_pRootFrame);
    // A new instance starts idle and empty until StartEmitting is called.
    StopEmitting();
    return true;
}

RpAtomic* CParticleReference::GetTankAtomic() const {
    const RpPrtStdEmitterPTank* tank = m_pEmitter != nullptr ? RpPrtStdEmitterGetPTank(m_pEmitter) : nullptr;
    return tank != nullptr ? tank->pTank : nullptr;
}

void CParticleReference::StartEmitting() {
    if (m_pEmitter != nullptr) m_pEmitter->flag |= rpPRTSTDEMITTERFLAGEMIT;
}

void CParticleReference::StopEmitting() {
    if (m_pEmitter == nullptr) return;
    m_pEmitter->flag &= ~static_cast<RwUInt32>(rpPRTSTDEMITTERFLAGEMIT);
    // Clearing the flag alone would stop only new particles. Zeroing the tank count and destroying
    // batches until none is active also removes the ones already alive.
    if (RpPrtStdEmitterPTank* tank = RpPrtStdEmitterGetPTank(m_pEmitter)) tank->numPrt = 0;
    while (m_pEmitter->activeBatch != nullptr) RpPrtStdParticleBatchDestroy(m_pEmitter->activeBatch);
}

bool CParticleReference::IsEmitting() const {
    return m_pEmitter != nullptr && (m_pEmitter->flag & rpPRTSTDEMITTERFLAGEMIT) != 0;
}

void CParticleReference::Update(float dt) {
    if (m_pAtomic != nullptr && dt > 0.0f) RpPrtStdAtomicUpdate(m_pAtomic, &dt);
}

void CParticleReference::Render() {
    if (m_pAtomic == nullptr) return;
    // After the draw the states are set to 2 and 1, which are fixed values and not ones read back
    // before the draw.
    RwRenderStateSet(kCullMode, State(1));
    RwRenderStateSet(kDepthWrite, State(0));
    RpAtomicRender(m_pAtomic);
    RwRenderStateSet(kCullMode, State(2));
    RwRenderStateSet(kDepthWrite, State(1));
}
