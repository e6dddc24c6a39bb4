// The game's wrapper of engine clumps: one per clump of a model reference.
#pragma once

#include "app/standin/EngineStandIns.h"

class CModelReference;

class CClump {
public:
    static bool PluginAttach();  // before the engine is opened
    // The game clump that owns an engine clump, or null (editor picking).
    static CClump* GetFromRwClump(const RpClump* clump);

    // Wraps the clump (which it owns from then on) for the reference.
    CClump(CModelReference* owner, RpClump* clump);
    ~CClump();  // out of the world, then destroyed
    RpClump* GetRwClump() const { return m_pClump; }
    CModelReference* GetOwner() const { return m_pOwner; }

private:
    CModelReference* m_pOwner;
    RpClump*         m_pClump;
};
