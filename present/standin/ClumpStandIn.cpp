// Stand-in, replaced by the presentation layer (present/).
// Model references whose model has a body stand in the world as one clump of a closed box (side
// 20, twelve outward-facing triangles) under the reference's root frame, built from the
// reference's scale, rotations and position as the real reference builds it, so that the level
// editor can pick decorations with a line.
#include "app/CWoolrun.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpClump.h"
#include "engine/world/RpGeometry.h"
#include "present/CClump.h"
#include "present/CModel.h"
#include "present/CModelReference.h"

#include <map>

namespace {

const RwReal kBoxHalfSide = 10.0f;

// The game clumps by their engine clumps.
std::map<const RpClump*, CClump*>& Clumps() {
    static std::map<const RpClump*, CClump*> clumps;
    return clumps;
}

RpWorld* World() {
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr ? application->GetWorld() : nullptr;
}

// Eight corners and twelve triangles wound so that each face's normal points outwards.
RpGeometry* MakeBoxGeometry() {
    RpGeometry* geometry = RpGeometryCreate(8, 12, rpGEOMETRYPOSITIONS);
    RpMaterial* material = geometry != nullptr ? RpMaterialCreate() : nullptr;
    if (material == nullptr) {
        if (geometry != nullptr) RpGeometryDestroy(geometry);
        return nullptr;
    }
    RpMaterialListAppendMaterial(&geometry->matList, material);
    RpMaterialDestroy(material);
    const RwReal h = kBoxHalfSide;
    for (RwInt32 i = 0; i < 8; ++i) {
        geometry->morphTarget[0].verts[i] = {(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h};
    }
    // Faces as quads a, b, c, d counter-clockwise seen from outside.
    const RwUInt16 faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    RwInt32 t = 0;
    for (const auto& f : faces) {
        geometry->triangles[t++] = {{f[0], f[1], f[2]}, 0};
        geometry->triangles[t++] = {{f[0], f[2], f[3]}, 0};
    }
    RpMorphTargetCalcBoundingSphere(&geometry->morphTarget[0], &geometry->morphTarget[0].boundingSphere);
    if (RpGeometryUnlock(geometry) == nullptr) {
        RpGeometryDestroy(geometry);
        return nullptr;
    }
    return geometry;
}

// A clump of one box atomic on a frame of its own under `root`; null when it can't be made.
RpClump* MakeBoxClump(RwFrame* root) {
    RpClump* clump = RpClumpCreate();
    RwFrame* frame = clump != nullptr ? RwFrameCreate() : nullptr;
    RpAtomic* atomic = frame != nullptr ? RpAtomicCreate() : nullptr;
    RpGeometry* geometry = atomic != nullptr ? MakeBoxGeometry() : nullptr;
    if (geometry == nullptr) {
        if (atomic != nullptr) RpAtomicDestroy(atomic);
        if (frame != nullptr) RwFrameDestroy(frame);
        if (clump != nullptr) RpClumpDestroy(clump);
        return nullptr;
    }
    RpClumpSetFrame(clump, frame);
    RwFrameAddChild(root, frame);
    RpAtomicSetFrame(atomic, frame);
    RpAtomicSetGeometry(atomic, geometry, 0);
    RpGeometryDestroy(geometry);  // the atomic holds it
    RpClumpAddAtomic(clump, atomic);
    return clump;
}

}  // namespace

CClump::CClump(CModelReference* owner, RpClump* clump) : m_pOwner(owner), m_pClump(clump) { Clumps()[clump] = this; }

CClump::~CClump() {
    Clumps().erase(m_pClump);
    RpWorld* world = RpClumpGetWorld(m_pClump);
    if (world != nullptr) {
        RpWorldRemoveClump(world, m_pClump);
    }
    RwFrame* frame = RpClumpGetFrame(m_pClump);
    if (frame != nullptr && RwFrameGetParent(frame) != nullptr) {
        RwFrameRemoveChild(frame);  // the root frame is the reference's
    }
    RpClumpDestroy(m_pClump);
}

CClump* CClump::GetFromRwClump(const RpClump* clump) {
    auto found = Clumps().find(clump);
    return found != Clumps().end() ? found->second : nullptr;
}

void CModelReference::CreateClumps(CModel* model) {
    DestroyClumps();
    if (!model->IsSolid()) {
        return;
    }
    m_pRootFrame = RwFrameCreate();
    RpClump* clump = m_pRootFrame != nullptr ? MakeBoxClump(m_pRootFrame) : nullptr;
    if (clump == nullptr) {
        DestroyClumps();
        return;
    }
    m_pClump = new CClump(this, clump);
    UpdateFrame();
}

void CModelReference::DestroyClumps() {
    delete m_pClump;
    m_pClump = nullptr;
    if (m_pRootFrame != nullptr) {
        RwFrameDestroy(m_pRootFrame);
        m_pRootFrame = nullptr;
    }
}

bool CModelReference::HoldsClump(const CClump* clump) const { return clump != nullptr && clump == m_pClump; }
uint32_t CModelReference::GetNumClumps() const { return m_pClump != nullptr ? 1u : 0u; }
CClump* CModelReference::GetClump(uint32_t i) const { return i == 0 ? m_pClump : nullptr; }

void CModelReference::AddToWorld() {
    m_bInWorld = true;
    RpWorld* world = World();
    if (m_pClump != nullptr && world != nullptr && RpClumpGetWorld(m_pClump->GetRwClump()) == nullptr) {
        RpWorldAddClump(world, m_pClump->GetRwClump());
    }
}

void CModelReference::RemoveFromWorld() {
    m_bInWorld = false;
    RpClump* clump = m_pClump != nullptr ? m_pClump->GetRwClump() : nullptr;
    RpWorld* world = clump != nullptr ? RpClumpGetWorld(clump) : nullptr;
    if (world != nullptr) {
        RpWorldRemoveClump(world, clump);
    }
}

void CModelReference::UpdateFrame() {
    if (m_pRootFrame == nullptr) {
        return;
    }
    // Scaled first, then turned about y, x and z, then moved.
    static const RwV3d kAxisX = {1.0f, 0.0f, 0.0f};
    static const RwV3d kAxisY = {0.0f, 1.0f, 0.0f};
    static const RwV3d kAxisZ = {0.0f, 0.0f, 1.0f};
    RwMatrix* m = RwMatrixCreate();
    if (m == nullptr) {
        return;
    }
    RwMatrixScale(m, &m_scale, rwCOMBINEREPLACE);
    RwMatrixRotate(m, &kAxisY, m_fRotationY, rwCOMBINEPOSTCONCAT);
    RwMatrixRotate(m, &kAxisX, m_fRotationX, rwCOMBINEPOSTCONCAT);
    RwMatrixRotate(m, &kAxisZ, m_fRotationZ, rwCOMBINEPOSTCONCAT);
    RwMatrixTranslate(m, &m_position, rwCOMBINEPOSTCONCAT);
    RwFrameTransform(m_pRootFrame, m, rwCOMBINEREPLACE);
    RwMatrixDestroy(m);
}
