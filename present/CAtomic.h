// The game's wrapper of one engine atomic of a model reference's clones: its extension block,
// transparency (see-through atomics draw after the rest, back to front) and its draw. Every draw
// of a wrapped atomic goes through CAtomic::Render; the cel-shaded kinds plug in there.
#pragma once
#include <cstdint>
#include "engine/core/RwTexture.h"
#include "engine/world/RpClump.h"

class CModel;

class CAtomic {
public:
    enum Kind : int32_t { kNone = -1, kDefault = 0, kCelRigid = 1, kCelSkinned = 2 };

    static bool PluginAttach();  // before the engine is opened
    static CAtomic* GetFromRwAtomic(const RpAtomic* atomic);  // null without a wrapper

    CAtomic();
    virtual ~CAtomic();
    virtual void Release();
    virtual bool Initialise(RpAtomic* atomic);
    // Takes the model's ramps; the atomic keeps the default draw until the cel pipelines exist.
    virtual bool InitialiseCelShading(CModel* model);
    virtual void Render();

    // A see-through wrapper is queued by its distance from the level camera; others draw at once.
    static RpAtomic* RenderCallback(RpAtomic* atomic);
    static void RenderDeferred();     // once per frame after the world render: farthest first
    static void ReleaseRenderList();  // forgets what is queued
    static void ReleaseVertexShaders();
    static void ReleasePipelines();   // also forgets the saved default draw
    // A material is see-through when its alpha is below 255, or its texture's raster is 8888,
    // 4444 or 1555.
    static bool IsMaterialTransparent(const struct RpMaterial* material);

    void SetAlpha(uint8_t alpha);            // every material colour of the geometry
    struct RpMaterial* GetMaterial(int32_t index) const;
    RpAtomic* GetRwAtomic() const { return m_pAtomic; }
    int32_t GetKind() const { return m_iKind; }
    bool IsTransparent() const { return m_bTransparent; }
    float GetSortKey() const { return m_fSortKey; }

private:
    float ComputeSortKey();

    int32_t    m_iKind;
    RpAtomic*  m_pAtomic;
    RwTexture* m_pLightTexture;   // the model's
    RwTexture* m_pBorderTexture;
    bool       m_bTransparent;
    float      m_fSortKey;
};
