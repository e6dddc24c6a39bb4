#include "present/CAtomic.h"

#include "app/CWoolrun.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwRaster.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpMaterial.h"
#include "present/CLevelCamera.h"
#include "present/CModel.h"

#include <memory>

namespace {

constexpr RwUInt32 kAtomicPluginId = 0xA00;
RwInt32 s_iOffset = -1;
RpAtomicCallBackRender s_pDefaultRender = nullptr;

// The back-to-front tree: keys less than or equal go far, so larger keys draw first and of two
// equal keys the later draws first.
struct Node {
    CAtomic* atomic;
    float key;
    std::unique_ptr<Node> far;
    std::unique_ptr<Node> near;
};
std::unique_ptr<Node> s_pTree;

void Insert(CAtomic* atomic, float key) {
    std::unique_ptr<Node>* slot = &s_pTree;
    while (*slot != nullptr) slot = (*slot)->key <= key ? &(*slot)->far : &(*slot)->near;
    *slot = std::unique_ptr<Node>(new Node{atomic, key, nullptr, nullptr});
}

void Draw(const Node* node) {
    if (node == nullptr) return;
    Draw(node->far.get());
    node->atomic->Render();
    Draw(node->near.get());
}

CAtomic** Slot(const RpAtomic* atomic) {
    if (s_iOffset < 0 || atomic == nullptr) return nullptr;
    return reinterpret_cast<CAtomic**>(reinterpret_cast<RwUInt8*>(const_cast<RpAtomic*>(atomic)) + s_iOffset);
}

void* ClearBlock(void* object, RwInt32 offset, RwInt32) {
    *reinterpret_cast<CAtomic**>(static_cast<RwUInt8*>(object) + offset) = nullptr;
    return object;
}

}  // namespace

bool CAtomic::PluginAttach() {
    // Attached once per engine: a second call finds the block already there.
    s_iOffset = RpAtomicGetPluginOffset(kAtomicPluginId);
    if (s_iOffset >= 0) return true;
    s_iOffset = RpAtomicRegisterPlugin(sizeof(CAtomic*), kAtomicPluginId, ClearBlock, ClearBlock, nullptr);
    return s_iOffset >= 0;
}

CAtomic* CAtomic::GetFromRwAtomic(const RpAtomic* atomic) {
    CAtomic** slot = Slot(atomic);
    return slot != nullptr ? *slot : nullptr;
}

CAtomic::CAtomic()
    : m_iKind(kNone), m_pAtomic(nullptr), m_pLightTexture(nullptr), m_pBorderTexture(nullptr), m_bTransparent(false),
      m_fSortKey(-1.0f) {}

CAtomic::~CAtomic() { CAtomic::Release(); }

void CAtomic::Release() {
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
    if (material->color.alpha < 255) return true;
    const RwRaster* raster = material->texture != nullptr ? material->texture->raster : nullptr;
    if (raster == nullptr) return false;
    const RwInt32 format = (static_cast<RwInt32>(raster->format) << 8) & rwRASTERFORMATPIXELFORMATMASK;
    return format == rwRASTERFORMAT8888 || format == rwRASTERFORMAT4444 || format == rwRASTERFORMAT1555;
}

bool CAtomic::Initialise(RpAtomic* atomic) {
    if (atomic == nullptr) return false;
    m_iKind = kDefault;
    m_pAtomic = atomic;
    if (s_pDefaultRender == nullptr) s_pDefaultRender = atomic->renderCallBack;
    if (CAtomic** slot = Slot(atomic)) *slot = this;
    const RpGeometry* geometry = RpAtomicGetGeometry(atomic);
    for (RwInt32 i = 0; geometry != nullptr && i < geometry->matList.numMaterials && !m_bTransparent; ++i) {
        m_bTransparent = IsMaterialTransparent(geometry->matList.materials[i]);
    }
    if (m_bTransparent) atomic->renderCallBack = RenderCallback;
    return true;
}

bool CAtomic::InitialiseCelShading(CModel* model) {
    if (model == nullptr) return false;
    m_pLightTexture = model->GetLightTexture();
    m_pBorderTexture = model->GetBorderTexture();
    return m_pLightTexture != nullptr && m_pBorderTexture != nullptr;
}

void CAtomic::Render() {
    // The one place a wrapped atomic is drawn: the cel pipelines take kinds 1 and 2 here.
    if (m_pAtomic != nullptr && s_pDefaultRender != nullptr) s_pDefaultRender(m_pAtomic);
}

float CAtomic::ComputeSortKey() {
    if (m_pAtomic->interpolator.flags & rpINTERPOLATORDIRTYSPHERE) RpAtomicUpdateMorphSphere(m_pAtomic);
    RwV3d centre = m_pAtomic->boundingSphere.center;
    if (RwFrame* frame = RpAtomicGetFrame(m_pAtomic)) {
        const RwMatrix* ltm = RwFrameGetLTM(frame);
        const RwV3d c = centre;
        centre = {c.x * ltm->right.x + c.y * ltm->up.x + c.z * ltm->at.x + ltm->pos.x,
                  c.x * ltm->right.y + c.y * ltm->up.y + c.z * ltm->at.y + ltm->pos.y,
                  c.x * ltm->right.z + c.y * ltm->up.z + c.z * ltm->at.z + ltm->pos.z};
    }
    RwV3d camera = {0.0f, 0.0f, 0.0f};
    const CWoolrun* application = CWoolrun::PeekInstance();
    if (application != nullptr && application->GetLevelCamera() != nullptr) {
        camera = *application->GetLevelCamera()->GetPosition();
    }
    const float dx = centre.x - camera.x, dy = centre.y - camera.y, dz = centre.z - camera.z;
    return dx * dx + dy * dy + dz * dz - m_pAtomic->boundingSphere.radius;
}

RpAtomic* CAtomic::RenderCallback(RpAtomic* atomic) {
    CAtomic* wrapper = GetFromRwAtomic(atomic);
    if (wrapper == nullptr) {
        if (s_pDefaultRender != nullptr) s_pDefaultRender(atomic);
        return atomic;
    }
    if (!wrapper->m_bTransparent) {
        wrapper->Render();
        return atomic;
    }
    wrapper->m_fSortKey = wrapper->ComputeSortKey();
    Insert(wrapper, wrapper->m_fSortKey);
    return atomic;
}

void CAtomic::RenderDeferred() {
    std::unique_ptr<Node> tree = std::move(s_pTree);
    Draw(tree.get());
}

void CAtomic::ReleaseRenderList() { s_pTree.reset(); }

void CAtomic::ReleaseVertexShaders() {}

void CAtomic::ReleasePipelines() { s_pDefaultRender = nullptr; }

void CAtomic::SetAlpha(uint8_t alpha) {
    RpGeometry* geometry = m_pAtomic != nullptr ? RpAtomicGetGeometry(m_pAtomic) : nullptr;
    for (RwInt32 i = 0; geometry != nullptr && i < geometry->matList.numMaterials; ++i) {
        geometry->matList.materials[i]->color.alpha = alpha;
    }
}

RpMaterial* CAtomic::GetMaterial(int32_t index) const {
    const RpGeometry* geometry = m_pAtomic != nullptr ? RpAtomicGetGeometry(m_pAtomic) : nullptr;
    if (geometry == nullptr || index < 0 || index >= geometry->matList.numMaterials) return nullptr;
    return geometry->matList.materials[index];
}
