// The game's wrapper of one engine atomic of a model reference's clones: its extension block,
// transparency (see-through atomics draw after the rest, back to front), its cel shading and its
// draw. Cel shading draws every atomic through a vertex program compiled at run time from
// "./data/shaders/CelVS.fx": a light ramp on stage 0 gives the bands, an outline ramp on stage 1
// the black rim. Atomics where the device cannot (too few constant registers, shaders below
// 1.1, no shader file, a skin of more bones than the registers hold) keep the default draw.
#pragma once
#include <cstdint>
#include <d3d9.h>
#include "engine/core/RwTexture.h"
#include "engine/d3d9/RwD3D9Instance.h"
#include "engine/world/RpClump.h"

class CModel;
struct RwNodeDefinition;
struct RwPipeline;
struct RwPipelineNode;
struct RwPipelineNodeParam;

class CAtomic {
public:
    enum Kind : int32_t { kNone = -1, kDefault = 0, kCelRigid = 1, kCelSkinned = 2 };

    static bool PluginAttach();  // before the engine is opened
    static CAtomic* GetFromRwAtomic(const RpAtomic* atomic);  // null without a wrapper

    CAtomic();
    virtual ~CAtomic();
    virtual void Release();
    virtual bool Initialise(RpAtomic* atomic);
    // Takes the model's ramps and moves the atomic onto its cel pipeline (kind 1 rigid, 2 skinned).
    // False when the model lacks a ramp or the pipelines cannot be made; true, with the default
    // draw kept, where the device or the shader file does not allow cel shading.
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

    // The largest skin the constant registers hold: 7 + 3 x 83 = 256.
    static constexpr uint32_t kMaxCelBones = 83;
    static constexpr uint32_t kCelConstantRegisters = 7;  // before the bones

    // The render callback of both cel pipelines: constants, the cel program, the ramps, the draw.
    static void CelRenderCallback(RwResEntry* entry, void* object, RwUInt8 type, RwUInt32 flags);
    // c0-c3 world-view-projection (transposed), c4 the scene's point light and c5 the camera in
    // object space, c6 the first material's colour, then three rows a bone; one upload.
    static void SetShaderConstants(RpAtomic* atomic, const CAtomic* wrapper);

    // The skinned cel pipeline's node, "CelVSNodeD3D9SkinAtomicAllInOne" (CAtomicCelSkin.cpp):
    // one stream of position, normal, four weights and four bone register offsets.
    static RwNodeDefinition* CelSkinNodeGet(RwD3D9RenderCallback render);
    static RwBool CelSkinNodeInit(RwPipelineNode* node);
    static RwBool CelSkinNodeBody(RwPipelineNode* node, const RwPipelineNodeParam* params);
    static RwBool CelSkinReinstance(void* atomic, RwResEntry* entry, RwD3D9InstanceCallback instance);
    static RwBool CelSkinInstance(void* atomic, RwD3D9InstanceHeader* header, RwBool reinstance);

    static IDirect3DVertexShader9* GetCelVertexShader(bool skinned);
    static RwPipeline* GetCelPipeline(bool skinned);

    void SetAlpha(uint8_t alpha);            // every material colour of the geometry
    struct RpMaterial* GetMaterial(int32_t index) const;
    RpAtomic* GetRwAtomic() const { return m_pAtomic; }
    int32_t GetKind() const { return m_iKind; }
    bool IsTransparent() const { return m_bTransparent; }
    float GetSortKey() const { return m_fSortKey; }

private:
    float ComputeSortKey();
    static bool InitialisePipelines();
    static RwPipeline* InitialisePipeline(bool skinned);
    static bool InitialiseVertexShaders();
    static IDirect3DVertexShader9* InitialiseVertexShader(const char* entryPoint);
    void SetPipeline();

    int32_t    m_iKind;
    RpAtomic*  m_pAtomic;
    RwTexture* m_pLightTexture;   // the model's
    RwTexture* m_pBorderTexture;
    bool       m_bTransparent;
    float      m_fSortKey;
};
