/*
 * Ties a CAtomic wrapper to each engine atomic through a pointer-sized plugin slot, and draws
 * atomics through the engine's default render or one of two shared cel-shading pipelines.
 * Initialise records the wrapper in the slot and hands atomics with a transparent material to
 * RenderCallback, which files them into a distance-sorted tree that RenderDeferred draws and
 * empties. InitialiseCelShading builds the shared pipelines and shaders on first use and picks a
 * rigid or skinned pipeline whose node calls CelRenderCallback. That callback finds the wrapper in
 * the slot, uploads constants and ramp textures, and draws the meshes. PluginAttach must run
 * before Initialise, or no wrapper is recorded.
 */
#include "present/CAtomic.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "engine/core/RwCamera.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwResources.h"
#include "engine/d3d9/RwD3D9AtomicPipeline.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9ShaderTransform.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMaterial.h"
#include "engine/world/RpSkin.h"
#include "present/CLevelCamera.h"
#include "present/CModel.h"

#include <d3dx9.h>

#include <memory>

namespace {

// Identifier under which the wrapper slot is registered on atomics.
constexpr RwUInt32 kAtomicPluginId = 0xA00;
// Byte offset of the slot inside each RpAtomic; it is -1 until PluginAttach succeeds, and Slot
// returns null while it is.
RwInt32 s_iOffset = -1;
// Render callback of the first atomic Initialise saw; it draws atomics that take no cel pipeline
// and atomics without a wrapper.
RpAtomicCallBackRender s_pDefaultRender = nullptr;

// The back-to-front tree: keys less than or equal go far, so larger keys draw first and of two
// equal keys the later draws first.
struct Node {
    CAtomic* atomic;
    float key;
    // Keys greater than or equal to this node's, drawn before it.
    std::unique_ptr<Node> far;
    // Smaller keys, drawn after this node.
    std::unique_ptr<Node> near;
};
// Root of the tree of transparent atomics waiting for RenderDeferred; each node owns its subtrees.
std::unique_ptr<Node> s_pTree;

// The cel-shading resources every cel-shaded atomic shares, made by the first and kept until the
// application lets them go.
IDirect3DVertexShader9* s_pCelShadingVS = nullptr;
IDirect3DVertexShader9* s_pCelShadingSkinVS = nullptr;
RwPipeline* s_pCelPipeline = nullptr;
RwPipeline* s_pCelSkinPipeline = nullptr;
// Each shader is compiled once: a device or file that cannot give one is not asked again.
bool s_bCelShadingVSTried = false;
bool s_bCelShadingSkinVSTried = false;
// c0 up to the last bone's third row, four floats a register.
alignas(16) RwReal s_constants[4 * 256];

// Source of both cel programs, compiled by entry point with the vs_2_0 profile.
constexpr const char kCelShaderFile[] = "./data/shaders/CelVS.fx";
// Sampler states that CelRenderCallback changes on stages 0 and 1 and puts back after drawing.
constexpr RwUInt32 kSavedSamplerStates[4] = {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV};

// A null frame gives null, which ObjectSpacePoint treats as the world origin.
const RwV3d* FramePosition(RwFrame* frame) { return frame != nullptr ? &RwFrameGetLTM(frame)->pos : nullptr; }

// A world point in the atomic's object space, w = 1, into one register.
void ObjectSpacePoint(const D3DXMATRIX& inverse, const RwV3d* world, RwReal* out) {
    // A missing point is taken as the world origin, so the register holds where that origin sits
    // in object space.
    const D3DXVECTOR3 p = {world != nullptr ? world->x : 0.0f, world != nullptr ? world->y : 0.0f,
                           world != nullptr ? world->z : 0.0f};
    D3DXVECTOR4 v;
    D3DXVec3Transform(&v, &p, &inverse);
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = 1.0f;
}

// Rows (right.r, up.r, at.r, pos.r) of a bone, so that the program's dot products pose a vertex.
void BoneRows(const RwMatrix& m, RwReal* out) {
    const RwV3d* axes[4] = {&m.right, &m.up, &m.at, &m.pos};
    for (int r = 0; r < 3; ++r) {
        // Example: row 0 gets right.x, up.x, at.x and pos.x, so its dot product with (x, y, z, 1)
        // is the posed x.
        for (int c = 0; c < 4; ++c) out[4 * r + c] = (&axes[c]->x)[r];
    }
}

bool CelShadingAllowed() {
    const CWoolrun* application = CWoolrun::PeekInstance();
    // Without an application instance, cel shading is allowed.
    return application == nullptr || application->IsCelShading();
}

void Insert(CAtomic* atomic, float key) {
    // Walks from the root to an empty slot; the tree is not rebalanced, so its depth follows the
    // insertion order.
    std::unique_ptr<Node>* slot = &s_pTree;
    while (*slot != nullptr) slot = (*slot)->key <= key ? &(*slot)->far : &(*slot)->near;
    *slot = std::unique_ptr<Node>(new Node{atomic, key, nullptr, nullptr});
}

void Draw(const Node* node) {
    if (node == nullptr) return;
    // In-order walk of far subtree, node, then near subtree, which gives larger keys before
    // smaller ones.
    Draw(node->far.get());
    node->atomic->Render();
    Draw(node->near.get());
}

CAtomic** Slot(const RpAtomic* atomic) {
    if (s_iOffset < 0 || atomic == nullptr) return nullptr;
    // Null before PluginAttach or for a null atomic; otherwise the slot lies s_iOffset bytes into
    // the atomic.
    return reinterpret_cast<CAtomic**>(reinterpret_cast<RwUInt8*>(const_cast<RpAtomic*>(atomic)) + s_iOffset);
}

// Serves as both constructor and destructor of the slot, so a new atomic reports no wrapper.
void* ClearBlock(void* object, RwInt32 offset, RwInt32) {
    *reinterpret_cast<CAtomic**>(static_cast<RwUInt8*>(object) + offset) = nullptr;
    return object;
}

}  // namespace

bool CAtomic::PluginAttach() {
    // Attached once per engine: a second call finds the block already there.
    s_iOffset = RpAtomicGetPluginOffset(kAtomicPluginId);
    if (s_iOffset >= 0) return true;
    // The slot holds one pointer, and no copy callback is given.
    s_iOffset = RpAtomicRegisterPlugin(sizeof(CAtomic*), kAtomicPluginId, ClearBlock, ClearBlock, nullptr);
    return s_iOffset >= 0;
}

CAtomic* CAtomic::GetFromRwAtomic(const RpAtomic* atomic) {
    CAtomic** slot = Slot(atomic);
    return slot != nullptr ? *slot : nullptr;
}

// The kind is kNone and the sort key -1 until Initialise and the first queueing.
CAtomic::CAtomic()
    : m_iKind(kNone), m_pAtomic(nullptr), m_pLightTexture(nullptr), m_pBorderTexture(nullptr), m_bTransparent(false),
      m_fSortKey(-1.0f) {}

CAtomic::~CAtomic() { CAtomic::Release(); }

void CAtomic::Release() {
    // The slot is cleared only while it still names this wrapper, so a wrapper that took the
    // atomic later keeps it.
    if (CAtomic** slot = Slot(m_pAtomic); slot != nullptr && *slot == this) *slot = nullptr;
    m_iKind = kNone;
    m_pAtomic = nullptr;
    m_pLightTexture = nullptr;
    m_pBorderTexture = nullptr;
    m_bTransparent = false;
    m_fSortKey = -1.0f;
}

bool CAtomic::IsMaterialTransparent(const RpMaterial* material) {
    if (material == nullptr) return false;
    // Any material alpha below 255 counts as transparent, whatever the texture.
    if (material->color.alpha < 255) return true;
    const RwRaster* raster = material->texture != nullptr ? material->texture->raster : nullptr;
    if (raster == nullptr) return false;
    // The raster's format is shifted left by 8 to line up with the rwRASTERFORMAT pixel-format
    // constants before masking; formats with an alpha channel count as transparent.
    const RwInt32 format = (static_cast<RwInt32>(raster->format) << 8) & rwRASTERFORMATPIXELFORMATMASK;
    return format == rwRASTERFORMAT8888 || format == rwRASTERFORMAT4444 || format == rwRASTERFORMAT1555;
}

bool CAtomic::Initialise(RpAtomic* atomic) {
    if (atomic == nullptr) return false;
    m_iKind = kDefault;
    m_pAtomic = atomic;
    // Kept from the first atomic only, before any callback set here replaces it.
    if (s_pDefaultRender == nullptr) s_pDefaultRender = atomic->renderCallBack;
    // Without the plugin slot nothing is recorded, and the callbacks here treat the atomic as
    // unwrapped.
    if (CAtomic** slot = Slot(atomic)) *slot = this;
    const RpGeometry* geometry = RpAtomicGetGeometry(atomic);
    // The scan stops at the first transparent material.
    for (RwInt32 i = 0; geometry != nullptr && i < geometry->matList.numMaterials && !m_bTransparent; ++i) {
        m_bTransparent = IsMaterialTransparent(geometry->matList.materials[i]);
    }
    // Only atomics with a transparent material go through RenderCallback; the others keep their
    // own callback.
    if (m_bTransparent) atomic->renderCallBack = RenderCallback;
    return true;
}

bool CAtomic::InitialiseCelShading(CModel* model) {
    const char* const where = "CAtomic::InitialiseCelShading()";
    if (!CelShadingAllowed()) {
        LogFailure(where, "FAILED: The device offers too few vertex shader constants for cel shading");
        // Returns success so the caller carries on, and the atomic keeps the default draw.
        return true;
    }
    if (model == nullptr || m_pAtomic == nullptr) return LogFailure(where, "FAILED: No model or atomic");
    m_pLightTexture = model->GetLightTexture();
    if (m_pLightTexture == nullptr) return LogFailureText("FAILED: CAtomic::InitialiseCelShading() - Light Texture is NULL");
    m_pBorderTexture = model->GetBorderTexture();
    if (m_pBorderTexture == nullptr) {
        return LogFailureText("FAILED: CAtomic::InitialiseCelShading() - Border Texture is NULL");
    }
    if (!InitialisePipelines()) {
        return LogFailureText("FAILED: CAtomic::InitialiseCelShading() - Could not create atomic pipelines");
    }
    // A missing shader is only logged; SetPipeline then leaves the atomic on the default draw.
    if (!InitialiseVertexShaders()) {
        LogFailureText("FAILED: CAtomic::InitialiseCelShading() - Could not create vertex shaders");
    }
    SetPipeline();
    return true;
}

void CAtomic::SetPipeline() {
    const RpGeometry* geometry = RpAtomicGetGeometry(m_pAtomic);
    const RpSkin* skin = geometry != nullptr ? RpSkinGeometryGetSkin(geometry) : nullptr;
    // Without its program a cel pipeline would draw through no shader: such an atomic, and a skin
    // whose bones would run past the 256 registers, keep the default draw (kind 0).
    if (skin != nullptr) {
        if (skin->numBones > kMaxCelBones) {
            LogFailureText("FAILED: CAtomic::SetPipeline() - Pipeline not set: the skin has more bones than cel shading holds");
        } else if (s_pCelShadingSkinVS == nullptr) {
            LogFailureText("FAILED: CAtomic::SetPipeline() - Pipeline not set due to s_pCelShadingSkinVS == NULL");
        } else {
            m_iKind = kCelSkinned;
            m_pAtomic->pipeline = s_pCelSkinPipeline;
        }
        // A skin never falls through to the rigid pipeline, even when the skinned one cannot be
        // used.
        return;
    }
    if (s_pCelShadingVS == nullptr) {
        LogFailureText("FAILED: CAtomic::SetPipeline() - Pipeline not set due to s_pCelShadingVS == NULL");
        return;
    }
    m_iKind = kCelRigid;
    m_pAtomic->pipeline = s_pCelPipeline;
}

RwPipeline* CAtomic::InitialisePipeline(bool skinned) {
    const char* const where = "CAtomic::InitialisePipeline()";
    RwPipeline* pipeline = RwPipelineCreate();
    if (pipeline == nullptr) return LogFailure(where, "FAILED: Could not create atomic pipeline"), nullptr;
    // Skinned pipelines use a node built around CelRenderCallback; rigid ones use the stock
    // all-in-one node, whose render callback is swapped below.
    RwNodeDefinition* definition = skinned ? CelSkinNodeGet(CelRenderCallback) : RwD3D9AtomicAllInOneNodeGet();
    const char* failure = nullptr;
    if (RwPipelineLock(pipeline) == nullptr) {
        failure = "FAILED: Could not lock pipeline";
    } else if (RwPipelineAddFragment(pipeline, nullptr, definition, nullptr) == nullptr) {
        failure = "FAILED: Could not add fragment to pipeline";
    } else if (RwPipelineUnlock(pipeline) == nullptr) {
        failure = "FAILED: Could not unlock pipeline";
    }
    if (failure != nullptr) {
        LogFailure(where, failure);
        // A pipeline that failed to build is destroyed rather than returned.
        RwPipelineDestroy(pipeline);
        return nullptr;
    }
    if (!skinned) {
        RwPipelineNode* node = RwPipelineFindNamedNode(pipeline, definition->name, nullptr, nullptr);
        if (node == nullptr) {
            LogFailure(where, "FAILED: Could not find the atomic node");
            RwPipelineDestroy(pipeline);
            return nullptr;
        }
        // Makes the rigid node draw through CelRenderCallback instead of its default render.
        RwD3D9AllInOneNodeSetRenderCallback(node, CelRenderCallback);
    }
    return pipeline;
}

bool CAtomic::InitialisePipelines() {
    // Each pipeline is built once; a call after a failure retries only the missing one.
    if (s_pCelPipeline == nullptr) {
        s_pCelPipeline = InitialisePipeline(false);
        if (s_pCelPipeline == nullptr) {
            return LogFailureText("FAILED: CAtomic::InitialisePipelines() - Could not create atomic pipeline");
        }
    }
    if (s_pCelSkinPipeline == nullptr) {
        s_pCelSkinPipeline = InitialisePipeline(true);
        if (s_pCelSkinPipeline == nullptr) {
            return LogFailureText("FAILED: CAtomic::InitialisePipelines() - Could not create skin atomic pipeline");
        }
    }
    return true;
}

IDirect3DVertexShader9* CAtomic::InitialiseVertexShader(const char* entryPoint) {
    const RwD3D9Caps* caps = RwD3D9GetCaps();
    // The low 16 bits hold the device's major and minor vertex shader version; below 1.1 no shader
    // is made.
    if (caps == nullptr || (caps->VertexShaderVersion & 0xFFFF) < 0x0101) return nullptr;
    LPD3DXBUFFER code = nullptr;
    if (FAILED(D3DXCompileShaderFromFileA(kCelShaderFile, nullptr, nullptr, entryPoint, "vs_2_0", 0, &code, nullptr,
                                          nullptr)) ||
        code == nullptr) {
        LogFailureText("FAILED: CAtomic::InitialiseVertexShader() - Could not compile Shader from file");
        return nullptr;
    }
    IDirect3DVertexShader9* shader = nullptr;
    if (!RwD3D9CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader)) {
        LogFailureText("FAILED: CAtomic::InitialiseVertexShader() - Could not create vertex shader");
        shader = nullptr;
    }
    // The compiled buffer is released once the shader has been created from it, whether or not
    // that succeeded.
    code->Release();
    return shader;
}

bool CAtomic::InitialiseVertexShaders() {
    bool made = true;
    // Once tried, a shader is not compiled again until ReleaseVertexShaders clears the flag.
    if (s_pCelShadingVS == nullptr && !s_bCelShadingVSTried) {
        s_bCelShadingVSTried = true;
        s_pCelShadingVS = InitialiseVertexShader("CelShadingVS");
        if (s_pCelShadingVS == nullptr) {
            made = LogFailureText("FAILED: CAtomic::InitialiseVertexShaders() - Could not create normal vertex shader");
        }
    }
    if (s_pCelShadingSkinVS == nullptr && !s_bCelShadingSkinVSTried) {
        s_bCelShadingSkinVSTried = true;
        s_pCelShadingSkinVS = InitialiseVertexShader("CelShadingSkinVS");
        if (s_pCelShadingSkinVS == nullptr) {
            made = LogFailureText("FAILED: CAtomic::InitialiseVertexShaders() - Could not create skin vertex shader");
        }
    }
    // True only when both shaders exist, including ones made by earlier calls.
    return made && s_pCelShadingVS != nullptr && s_pCelShadingSkinVS != nullptr;
}

IDirect3DVertexShader9* CAtomic::GetCelVertexShader(bool skinned) { return skinned ? s_pCelShadingSkinVS : s_pCelShadingVS; }

RwPipeline* CAtomic::GetCelPipeline(bool skinned) { return skinned ? s_pCelSkinPipeline : s_pCelPipeline; }

void CAtomic::Render() {
    // The one place a wrapped atomic is drawn.
    if (m_pAtomic == nullptr) return;
    // A cel kind whose pipeline has gone falls back to the default render; with no default render,
    // nothing is drawn.
    if (m_iKind == kCelRigid && s_pCelPipeline != nullptr) {
        RwPipelineExecute(s_pCelPipeline, m_pAtomic, TRUE);
    } else if (m_iKind == kCelSkinned && s_pCelSkinPipeline != nullptr) {
        RwPipelineExecute(s_pCelSkinPipeline, m_pAtomic, TRUE);
    } else if (s_pDefaultRender != nullptr) {
        s_pDefaultRender(m_pAtomic);
    }
}

void CAtomic::SetShaderConstants(RpAtomic* atomic, const CAtomic* wrapper) {
    RwFrame* frame = RpAtomicGetFrame(atomic);
    RwD3D9VertexShaderSetWorldMatrix(frame != nullptr ? RwFrameGetLTM(frame) : nullptr);
    // Registers c0 to c3 take the transposed world-view-projection matrix.
    RwD3D9VertexShaderGetWorldViewProjTransposed(reinterpret_cast<D3DMATRIX*>(s_constants));
    D3DXMATRIX inverse;
    RwD3D9VertexShaderGetInverseWorldMatrix(&inverse);
    const CWoolrun* application = CWoolrun::PeekInstance();
    const RpLight* light = application != nullptr ? application->GetPointLight() : nullptr;
    // c4 holds the point light's position and c5 the camera's, both in object space; either one
    // missing becomes the world origin.
    ObjectSpacePoint(inverse, light != nullptr ? FramePosition(RpLightGetFrame(light)) : nullptr, s_constants + 16);
    const RwCamera* camera = RwEngineInstance != nullptr ? static_cast<const RwCamera*>(RwEngineInstance->curCamera) : nullptr;
    ObjectSpacePoint(inverse, camera != nullptr ? FramePosition(RwCameraGetFrame(camera)) : nullptr, s_constants + 20);
    const RpGeometry* geometry = RpAtomicGetGeometry(atomic);
    const RpMaterial* material =
        geometry != nullptr && geometry->matList.numMaterials > 0 ? geometry->matList.materials[0] : nullptr;
    const RwRGBA colour = material != nullptr ? material->color : RwRGBA{255, 255, 255, 255};
    // Maps a channel of 0..255 onto 0..1, so 255 gives 1.0 and 128 about 0.50; c6 holds the first
    // material's colour, or white without one.
    const RwReal scale = 0.003921568859368563f;
    s_constants[24] = colour.red * scale;
    s_constants[25] = colour.green * scale;
    s_constants[26] = colour.blue * scale;
    s_constants[27] = colour.alpha * scale;

    // Only the filled registers are uploaded: the base block, plus three per bone for a
    // cel-skinned atomic.
    RwUInt32 registers = kCelConstantRegisters;
    const RpSkin* skin = geometry != nullptr ? RpSkinGeometryGetSkin(geometry) : nullptr;
    if (wrapper != nullptr && wrapper->m_iKind == kCelSkinned && skin != nullptr && skin->skinToBoneMatrices != nullptr) {
        const RpHAnimHierarchy* hierarchy = RpSkinAtomicGetHAnimHierarchy(atomic);
        // Capped at kMaxCelBones so the rows stay inside s_constants.
        const RwUInt32 bones = skin->numBones < kMaxCelBones ? skin->numBones : kMaxCelBones;
        for (RwUInt32 i = 0; i < bones; ++i) {
            RwMatrix posed;
            // A bone the hierarchy lacks stays in its bind pose.
            if (hierarchy != nullptr && hierarchy->pMatrixArray != nullptr && i < static_cast<RwUInt32>(hierarchy->numNodes)) {
                // Bone i's pose is its skin-to-bone matrix times the hierarchy's matrix i, written
                // as three rows starting at register kCelConstantRegisters + 3i.
                RwMatrixMultiply(&posed, &skin->skinToBoneMatrices[i], &hierarchy->pMatrixArray[i]);
            } else {
                RwMatrixSetIdentity(&posed);
            }
            BoneRows(posed, s_constants + 4 * (kCelConstantRegisters + 3 * i));
        }
        registers += 3 * bones;
    }
    if (IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice()) device->SetVertexShaderConstantF(0, s_constants, registers);
}

void CAtomic::CelRenderCallback(RwResEntry* entry, void* object, RwUInt8 type, RwUInt32) {
    RpAtomic* atomic = static_cast<RpAtomic*>(object);
    const CAtomic* wrapper = GetFromRwAtomic(atomic);
    RwD3D9InstanceHeader* header = static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry));
    // Without a wrapper or instance data, nothing is drawn.
    if (wrapper == nullptr || header == nullptr) return;
    RwD3D9SetObjectClipping(atomic, type);
    SetShaderConstants(atomic, wrapper);
    RwD3D9SetVertexShader(wrapper->m_iKind == kCelRigid ? s_pCelShadingVS : s_pCelShadingSkinVS);
    RwD3D9SetPixelShader(nullptr);
    // Lighting is off while the program shades, and at the end it is turned back on rather than
    // restored.
    RwD3D9SetRenderState(D3DRS_LIGHTING, FALSE);

    // The samplers of both stages are saved before the ramps are bound, so the point-filtered
    // clamp and wrap settings do not carry over to later draws.
    RwUInt32 saved[2][4];
    for (RwUInt32 stage = 0; stage < 2; ++stage) {
        for (RwUInt32 k = 0; k < 4; ++k) RwD3D9GetSamplerState(stage, kSavedSamplerStates[k], &saved[stage][k]);
    }
    // The ramps' rasters alone: their own filter and addressing words would leave the stages'
    // records at values the restore below takes back.
    RwD3D9BindRasterTexture(wrapper->m_pLightTexture != nullptr ? wrapper->m_pLightTexture->raster : nullptr, 0);
    RwD3D9BindRasterTexture(wrapper->m_pBorderTexture != nullptr ? wrapper->m_pBorderTexture->raster : nullptr, 1);
    for (RwUInt32 stage = 0; stage < 2; ++stage) {
        RwD3D9SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        RwD3D9SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        RwD3D9SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        RwD3D9SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    RwD3D9SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Stage 0 multiplies the light ramp by the vertex colour, and stage 1 multiplies the border
    // ramp into that result.
    RwD3D9SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    RwD3D9SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    RwD3D9SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    RwD3D9SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    RwD3D9SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);

    if (header->indexBuffer != nullptr) RwD3D9SetIndices(header->indexBuffer);
    RwD3D9SetVertexDeclaration(header->vertexDeclaration);
    RwD3D9SetStreams(header->vertexStream, header->useOffsets);
    const RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(header);
    for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
        // Render states are flushed before each mesh so that changes made since the last draw
        // reach the device.
        RwD3D9RenderStateFlush();
        RwD3D9DrawInstanceMesh(header, &meshes[m]);
    }

    for (RwUInt32 stage = 0; stage < 2; ++stage) {
        for (RwUInt32 k = 0; k < 4; ++k) RwD3D9SetSamplerState(stage, kSavedSamplerStates[k], saved[stage][k]);
    }
    // Both texture stages are emptied so the ramps are not left bound for the next draw.
    RwD3D9SetTexture(nullptr, 0);
    RwD3D9SetTexture(nullptr, 1);
    RwD3D9SetRenderState(D3DRS_LIGHTING, TRUE);
}

float CAtomic::ComputeSortKey() {
    // A dirty bounding sphere is recomputed first so the centre and radius are current.
    if (m_pAtomic->interpolator.flags & rpINTERPOLATORDIRTYSPHERE) RpAtomicUpdateMorphSphere(m_pAtomic);
    RwV3d centre = m_pAtomic->boundingSphere.center;
    if (RwFrame* frame = RpAtomicGetFrame(m_pAtomic)) {
        const RwMatrix* ltm = RwFrameGetLTM(frame);
        const RwV3d c = centre;
        // The centre is moved to world space with the frame's LTM; an atomic without a frame keeps
        // its object-space centre.
        centre = {c.x * ltm->right.x + c.y * ltm->up.x + c.z * ltm->at.x + ltm->pos.x,
                  c.x * ltm->right.y + c.y * ltm->up.y + c.z * ltm->at.y + ltm->pos.y,
                  c.x * ltm->right.z + c.y * ltm->up.z + c.z * ltm->at.z + ltm->pos.z};
    }
    RwV3d camera = {0.0f, 0.0f, 0.0f};
    const CWoolrun* application = CWoolrun::PeekInstance();
    if (application != nullptr && application->GetLevelCamera() != nullptr) {
        // Without a level camera, distances are measured from the world origin.
        camera = *application->GetLevelCamera()->GetPosition();
    }
    const float dx = centre.x - camera.x, dy = centre.y - camera.y, dz = centre.z - camera.z;
    // Squared distance minus radius: centre (3, 4, 0), camera at the origin and radius 1 give 25 -
    // 1 = 24.
    return dx * dx + dy * dy + dz * dz - m_pAtomic->boundingSphere.radius;
}

RpAtomic* CAtomic::RenderCallback(RpAtomic* atomic) {
    CAtomic* wrapper = GetFromRwAtomic(atomic);
    // An unwrapped atomic is drawn at once through the default render.
    if (wrapper == nullptr) {
        if (s_pDefaultRender != nullptr) s_pDefaultRender(atomic);
        return atomic;
    }
    if (!wrapper->m_bTransparent) {
        wrapper->Render();
        return atomic;
    }
    // Transparent atomics are only queued here, and they appear when RenderDeferred runs.
    wrapper->m_fSortKey = wrapper->ComputeSortKey();
    Insert(wrapper, wrapper->m_fSortKey);
    return atomic;
}

void CAtomic::RenderDeferred() {
    // Takes the tree out first so s_pTree is empty for the next frame; the drawn tree is freed on
    // return.
    std::unique_ptr<Node> tree = std::move(s_pTree);
    Draw(tree.get());
}

// Drops the queued atomics without drawing them.
void CAtomic::ReleaseRenderList() { s_pTree.reset(); }

void CAtomic::ReleaseVertexShaders() {
    // The device cache must not keep a shader that goes: a new one at its address would never be set.
    if (s_pCelShadingVS != nullptr || s_pCelShadingSkinVS != nullptr) RwD3D9SetVertexShader(nullptr);
    for (IDirect3DVertexShader9** shader : {&s_pCelShadingVS, &s_pCelShadingSkinVS}) {
        if (*shader != nullptr) RwD3D9ReleaseObject(*shader);
        *shader = nullptr;
    }
    // Clearing the flags lets the next InitialiseVertexShaders compile again.
    s_bCelShadingVSTried = false;
    s_bCelShadingSkinVSTried = false;
}

void CAtomic::ReleasePipelines() {
    for (RwPipeline** pipeline : {&s_pCelPipeline, &s_pCelSkinPipeline}) {
        if (*pipeline != nullptr) RwPipelineDestroy(*pipeline);
        *pipeline = nullptr;
    }
    // Cleared so that the next Initialise captures the default render again.
    s_pDefaultRender = nullptr;
}

void CAtomic::SetAlpha(uint8_t alpha) {
    RpGeometry* geometry = m_pAtomic != nullptr ? RpAtomicGetGeometry(m_pAtomic) : nullptr;
    // Sets the alpha of every material of the geometry; m_bTransparent, fixed by Initialise, is
    // not changed.
    for (RwInt32 i = 0; geometry != nullptr && i < geometry->matList.numMaterials; ++i) {
        geometry->matList.materials[i]->color.alpha = alpha;
    }
}

RpMaterial* CAtomic::GetMaterial(int32_t index) const {
    const RpGeometry* geometry = m_pAtomic != nullptr ? RpAtomicGetGeometry(m_pAtomic) : nullptr;
    // Any index outside 0 to numMaterials - 1, or no geometry at all, gives null.
    if (geometry == nullptr || index < 0 || index >= geometry->matList.numMaterials) return nullptr;
    return geometry->matList.materials[index];
}
