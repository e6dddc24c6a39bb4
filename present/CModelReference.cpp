/*
 * Builds and keeps one placed instance of a model or a geometry. Initialise releases any earlier
 * state, hangs cloned clumps under a new root frame through CreateClumps, and for a model binds
 * the bone hierarchy found in that frame tree to every clone. The transform setters store scale,
 * rotations and position and, unless hold is set, rebuild the root frame's matrix at once, which
 * moves every clone together because they share that frame. Release undoes all of this and
 * restores the default transform, alpha 255 and cleared flags, so it runs before each Initialise
 * and after each failed creation.
 */
#include "present/CModelReference.h"

#include "app/Log.h"
#include "engine/core/RwMatrix.h"
#include "engine/world/RpHAnim.h"
#include "present/CAtomic.h"
#include "present/CClump.h"
#include "present/CGeometry.h"
#include "present/CModel.h"

namespace {

// The first frame carrying a hierarchy below `frame`, each child before its own children.
struct HierarchySearch {
    // Null until a frame with a hierarchy is met; the search is seeded with the root frame's own
    // hierarchy.
    RpHAnimHierarchy* found;
};

// Callback for RwFrameForAllChildren that recurses into a child's children before the next
// sibling. It always returns the frame, so the walk goes on, but once a hierarchy is found every
// later call returns at the first check. That keeps the first match in pre-order.
RwFrame* FindHierarchy(RwFrame* frame, void* data) {
    HierarchySearch* search = static_cast<HierarchySearch*>(data);
    if (search->found != nullptr) return frame;
    search->found = RpHAnimFrameGetHierarchy(frame);
    if (search->found == nullptr) RwFrameForAllChildren(frame, FindHierarchy, data);
    return frame;
}

}  // namespace

CModelReference::CModelReference()
    : m_uPendingUpdate(0), m_pModel(nullptr), m_pGeometry(nullptr), m_pMatrix(nullptr), m_pRootFrame(nullptr),
      m_pHierarchy(nullptr), m_ppClumps(nullptr), m_uNumClumps(0), m_fRotationY(0.0f), m_fRotationX(0.0f),
      m_fRotationZ(0.0f), m_scale{1.0f, 1.0f, 1.0f}, m_position{0.0f, 0.0f, 0.0f}, m_bTransformDirty(false),
      m_bHold(false), m_bInWorld(false), m_bCelShaded(false), m_uAlpha(255) {}

CModelReference::~CModelReference() { CModelReference::Release(); }

void CModelReference::Release() {
    for (uint32_t i = 0; i < m_uNumClumps; ++i) delete m_ppClumps[i];
    delete[] m_ppClumps;
    m_ppClumps = nullptr;
    m_uNumClumps = 0;
    if (m_pRootFrame != nullptr) RwFrameDestroy(m_pRootFrame);
    m_pRootFrame = nullptr;
    m_pMatrix = nullptr;
    m_pHierarchy = nullptr;
    m_pModel = nullptr;
    m_pGeometry = nullptr;
    m_scale = {1.0f, 1.0f, 1.0f};
    m_position = {0.0f, 0.0f, 0.0f};
    m_fRotationX = m_fRotationY = m_fRotationZ = 0.0f;
    m_bTransformDirty = m_bHold = m_bInWorld = m_bCelShaded = false;
    m_uPendingUpdate = 0;
    m_uAlpha = 255;
}

bool CModelReference::CreateClumps(CModel* model, CGeometry* geometry, const char* rootFailure,
                                   const char* clumpFailure) {
    m_position = {0.0f, 0.0f, 0.0f};
    m_scale = {1.0f, 1.0f, 1.0f};
    m_pRootFrame = RwFrameCreate();
    if (m_pRootFrame == nullptr) return LogFailureText(rootFailure);
    // Only the low 16 bits of the model's clump count are used, so a count of 0x10003 gives 3,
    // while a geometry always gives one clone. A count of 0 leaves no array and no clones, and
    // creation still succeeds.
    const uint32_t count = model != nullptr ? (model->GetNumClumps() & 0xFFFF) : 1;
    m_ppClumps = count > 0 ? new CClump*[count]() : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        RpClump* clone = model != nullptr ? model->GetClumpClone(i) : geometry->GetClumpClone();
        if (clone == nullptr) return LogFailureText(clumpFailure);
        CClump* clump = new CClump();
        // The wrapper is stored and counted before Initialise, so a failed Initialise still leaves
        // it for Release to delete; Release deletes only the first m_uNumClumps slots of the
        // null-filled array.
        m_ppClumps[m_uNumClumps++] = clump;
        if (!clump->Initialise(this, clone, m_pRootFrame)) {
            // A clone that can't hang under the root would be left out of every transform.
            return LogFailureText(clumpFailure);
        }
    }
    // Set only after every clone is made; it points into the root frame and is nulled by Release
    // along with it.
    m_pMatrix = RwFrameGetMatrix(m_pRootFrame);
    return true;
}

bool CModelReference::Initialise(CModel* model) {
    Release();
    m_pModel = model;
    if (model == nullptr) return LogFailureText("CModelReference::Initialise -> _pModel is NULL");
    if (!CreateClumps(model, nullptr, "FAILED: CModelReference::Initialise( CModel* ) - Root Frame is NULL",
                      "FAILED: CModelReference::Initialise( CModel* ) - Could not create clumps")) {
        // Release deletes the clones made so far, destroys the root frame and clears the model
        // pointer stored above.
        Release();
        return false;
    }
    // Must follow CreateClumps, because the hierarchy is looked for in the frame tree the clones
    // have just been hung under.
    if (!CreateAnimationHierarchy()) {
        return LogFailureText("FAILED: CModelReference::Initialise( CModel* ) - Creating Animation Hierarchy");
    }
    return true;
}

bool CModelReference::Initialise(CGeometry* geometry) {
    Release();
    m_pGeometry = geometry;
    if (geometry == nullptr) return LogFailureText("FAILED: CModelReference::Initialise( CGeometry* ) - _pGeometry == NULL");
    if (!CreateClumps(nullptr, geometry, "FAILED: CModelReference::Initialise( CGeometry* ) - Root Frame is NULL",
                      "FAILED: CModelReference::Initialise( CGeometry* ) - Could not create clumps")) {
        Release();
        return false;
    }
    return true;
}

bool CModelReference::CreateAnimationHierarchy() {
    // The root frame is checked first, and its descendants are searched only if it carries no
    // hierarchy.
    HierarchySearch search = {RpHAnimFrameGetHierarchy(m_pRootFrame)};
    if (search.found == nullptr) RwFrameForAllChildren(m_pRootFrame, FindHierarchy, &search);
    m_pHierarchy = search.found;
    if (m_pHierarchy == nullptr) {
        return LogFailureText("FAILED: CModelReference::CreateAnimationHierarchy() - Creating Animation Hierarchy.");
    }
    // Every clone is bound to the same hierarchy, so one animation drives all of them; the flags
    // are ORed in, which keeps those already set.
    for (uint32_t i = 0; i < m_uNumClumps; ++i) m_ppClumps[i]->SetHAnimHierarchy(m_pHierarchy);
    RpHAnimHierarchyAttach(m_pHierarchy);
    RpHAnimHierarchySetFlags(m_pHierarchy, RpHAnimHierarchyGetFlags(m_pHierarchy) | 0x7000);
    return true;
}

bool CModelReference::InitialiseCelShading() {
    for (uint32_t i = 0; i < m_uNumClumps; ++i) {
        // Clones before the failing one keep their cel shading although the flag is cleared; a
        // geometry reference passes a null model here.
        if (!m_ppClumps[i]->InitialiseCelShading(m_pModel)) {
            m_bCelShaded = false;
            return LogFailureText("FAILED: CModelReference::InitialiseCelShading() - Could not initialise cel shading");
        }
    }
    m_bCelShaded = true;
    return true;
}

void CModelReference::AddToWorld() {
    for (uint32_t i = 0; i < m_uNumClumps; ++i) m_ppClumps[i]->AddClumpToWorld();
    m_bInWorld = true;
}

void CModelReference::RemoveFromWorld() {
    for (uint32_t i = 0; i < m_uNumClumps; ++i) m_ppClumps[i]->RemoveClumpsFromWorld();
    m_bInWorld = false;
}

void CModelReference::UpdateFrame() {
    // Cleared before the early returns, so after a missing root frame or a failed matrix
    // allocation the flag reads clean while the frame keeps its old matrix.
    m_bTransformDirty = false;
    if (m_pRootFrame == nullptr) return;
    static const RwV3d kAxisX = {1.0f, 0.0f, 0.0f};
    static const RwV3d kAxisY = {0.0f, 1.0f, 0.0f};
    static const RwV3d kAxisZ = {0.0f, 0.0f, 1.0f};
    RwMatrix* m = RwMatrixCreate();
    if (m == nullptr) return;
    // Scale replaces the matrix contents and the later steps are post-concatenated. With scale 2
    // on each axis, no rotation and position (10, 0, 0), a vertex at (1, 0, 0) goes to (2, 0, 0)
    // and then to (12, 0, 0).
    RwMatrixScale(m, &m_scale, rwCOMBINEREPLACE);
    RwMatrixRotate(m, &kAxisY, m_fRotationY, rwCOMBINEPOSTCONCAT);
    RwMatrixRotate(m, &kAxisX, m_fRotationX, rwCOMBINEPOSTCONCAT);
    RwMatrixRotate(m, &kAxisZ, m_fRotationZ, rwCOMBINEPOSTCONCAT);
    RwMatrixTranslate(m, &m_position, rwCOMBINEPOSTCONCAT);
    // Replacing rather than combining rebuilds the frame from the stored values alone, so earlier
    // transforms never pile up.
    RwFrameTransform(m_pRootFrame, m, rwCOMBINEREPLACE);
    RwMatrixDestroy(m);
}

void CModelReference::TransformChanged() {
    m_bTransformDirty = true;
    // With hold set only the dirty flag changes. SetHold(false) does not rebuild, so the holder
    // must call UpdateFrame itself after its batch of setters.
    if (!m_bHold) UpdateFrame();
}

void CModelReference::SetPosition(const RwV3d* position) {
    m_position = *position;
    TransformChanged();
}
void CModelReference::AddPosition(const RwV3d* offset) {
    m_position = {m_position.x + offset->x, m_position.y + offset->y, m_position.z + offset->z};
    TransformChanged();
}
void CModelReference::SetScale(float x, float y, float z) {
    m_scale = {x, y, z};
    TransformChanged();
}
void CModelReference::SetRotationX(float degrees) {
    m_fRotationX = degrees;
    TransformChanged();
}
void CModelReference::SetRotationY(float degrees) {
    m_fRotationY = degrees;
    TransformChanged();
}
void CModelReference::SetRotationZ(float degrees) {
    m_fRotationZ = degrees;
    TransformChanged();
}
void CModelReference::AddRotationX(float degrees) {
    // No wrap is applied: 350 plus 20 is stored as 370, which rotates the same as 10.
    m_fRotationX += degrees;
    TransformChanged();
}
void CModelReference::AddRotationY(float degrees) {
    m_fRotationY += degrees;
    TransformChanged();
}

void CModelReference::SetAlpha(uint8_t alpha) {
    // Stored even when there are no clones. CreateClumps does not apply it to new clones, and
    // Release resets it to 255.
    m_uAlpha = alpha;
    for (uint32_t i = 0; i < m_uNumClumps; ++i) m_ppClumps[i]->SetAlpha(alpha);
}

RpMaterial* CModelReference::GetMaterial(uint32_t clump, uint32_t atomic, int32_t material) const {
    const CClump* wrapper = GetClump(clump);
    const CAtomic* atom = wrapper != nullptr ? wrapper->GetAtomic(atomic) : nullptr;
    // Null when the clump index is past the end or when either wrapper lookup gives null.
    return atom != nullptr ? atom->GetMaterial(material) : nullptr;
}

bool CModelReference::HoldsClump(const CClump* clump) const {
    for (uint32_t i = 0; i < m_uNumClumps; ++i) {
        if (m_ppClumps[i] == clump) return clump != nullptr;
    }
    return false;
}

CClump* CModelReference::GetClump(uint32_t i) const { return i < m_uNumClumps ? m_ppClumps[i] : nullptr; }
