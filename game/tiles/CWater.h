// Water (tile code 242, and the water the grid spreads into partly filled terrain): its fill
// model is the water body shaped to the cell, its own model the wave surface on top where nothing
// is above, and a splash plays where a character falls in. Registered with the level's water
// manager under its serial for the per-frame walks.
#pragma once

#include "game/tiles/CTileObject.h"

class CParticleReference;

class CWater : public CTileObject {
public:
    enum : int32_t {
        kSurface = 0,  // LoadModelReference kind: the wave surface (the tile object's model)
        kFill = 1,     // any other kind: the water body of a terrain shape
    };

    CWater();
    ~CWater() override;
    bool Release() override;    // stops the splash, leaves the water manager
    virtual bool Initialise();  // model id 242; joins the level's water manager
    using CTileObject::LoadModelReference;
    virtual bool LoadModelReference(int32_t kind, const RwV3d* position, int32_t shape);
    virtual bool LoadParticleReference();  // the splash
    void Render() override;                // the splash
    void Update(float dt) override;

    // The fill model scaled to 0.85 in y and both models lowered by 6.
    void SetupSurface();
    void StartSplash(const RwV3d* position);
    void StopSplash();  // and clears its particles

    CModelReference* GetFillModel() const { return m_pFillModel; }
    CParticleReference* GetSplash() const { return m_pSplash; }

    // The water manager's walks.
    uint32_t GetEntityId() const { return GetSerial(); }
    void UpdateAnimations(float dt) { UpdateAnimation(dt); }

private:
    CModelReference*    m_pFillModel;
    CParticleReference* m_pSplash;
    uint32_t            m_uRegisteredSerial;  // 0: not in the water manager
};
