// The game's wrapper of one cloned clump of a model reference: it owns the clump, hangs its frame
// under the reference's root frame, wraps its atomics and tells the reference when the world's
// frustum pass reaches it.
#pragma once
#include <cstdint>
#include "engine/world/RpWorld.h"

class CAtomic;
class CModel;
class CModelReference;

class CClump {
public:
    static bool PluginAttach();  // before the engine is opened
    // The game clump that owns an engine clump, or null (editor picking).
    static CClump* GetFromRwClump(const RpClump* clump);

    CClump();
    virtual ~CClump();
    virtual void Release();  // out of the world, then destroyed
    // Takes the clump (owned from then on) for the reference under its root frame.
    virtual bool Initialise(CModelReference* owner, RpClump* clump, RwFrame* rootFrame);
    virtual bool InitialiseCelShading(CModel* model);

    bool AddClumpToWorld();
    bool RemoveClumpsFromWorld();
    bool SetHAnimHierarchy(struct RpHAnimHierarchy* hierarchy);  // on every skinned atomic
    void SetAlpha(uint8_t alpha);

    RpClump* GetRwClump() const { return m_pClump; }
    CModelReference* GetOwner() const { return m_pOwner; }
    uint32_t GetNumAtomics() const { return m_uNumAtomics; }
    CAtomic* GetAtomic(uint32_t i) const { return i < m_uNumAtomics ? m_ppAtomics[i] : nullptr; }

private:
    static RpClump* VisibleCallback(RpClump* clump, void* data);

    RpClump*         m_pClump;
    RwFrame*         m_pFrame;
    CModelReference* m_pOwner;
    CAtomic**        m_ppAtomics;
    uint32_t         m_uNumAtomics;
};
