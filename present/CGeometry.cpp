/*
 * Generates small flat clumps for terrain-shape fronts. CreateGeometry does the work: it turns a
 * vertex strip into an RpGeometry with one material and one shared normal, then wraps it in a
 * clump holding a framed atomic. CreateFront, CreateGeometryFront and the two Kind variants only
 * choose the vertices, offsets and material. The clump stays until Release destroys it, and
 * callers are given clones of it. PluginAttach registers a pointer-sized geometry plugin block,
 * which is nulled when a geometry is constructed and when it is destroyed.
 */
#include "present/CGeometry.h"

#include "app/Log.h"
#include "engine/core/RwFrame.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridPoint.h"
#include "game/tiles/CTerrain.h"

#include <vector>

namespace {

constexpr RwUInt32 kGeometryPluginId = 0xA01;

// Serves as both the constructor and the destructor callback of the plugin. It nulls the
// pointer-sized block at the plugin's offset and hands the object back.
void* ClearBlock(void* object, RwInt32 offset, RwInt32) {
    *reinterpret_cast<void**>(static_cast<RwUInt8*>(object) + offset) = nullptr;
    return object;
}

// Corner `corner` of a cell at the origin, at depth lane `lane`.
RwV3d GetCornerLanePosition(int32_t corner, int32_t lane) {
    // Corners are taken for a cell at the origin, so the clump has local coordinates; whoever
    // instances a clone places it.
    const RwV3d origin = {0.0f, 0.0f, 0.0f};
    RwV3d position = CGridArea::GetCornerPosition(corner, &origin);
    CGridPoint::SetDepthFromIndex(lane, &position);
    return position;
}

}  // namespace

bool CGeometry::PluginAttach() {
    // The plugin is registered only when no offset exists yet, so a second call does not register
    // the same id again. Either path counts as success.
    return RpGeometryGetPluginOffset(kGeometryPluginId) >= 0 ||
           RpGeometryRegisterPlugin(sizeof(void*), kGeometryPluginId, ClearBlock, ClearBlock, nullptr) >= 0;
}

CGeometry::CGeometry() : m_pClumpFrame(nullptr), m_pClump(nullptr), m_pAtomicFrame(nullptr), m_pAtomic(nullptr) {}

CGeometry::~CGeometry() { CGeometry::Release(); }

bool CGeometry::Initialise() { return true; }

void CGeometry::Release() {
    if (m_pClump != nullptr) RpClumpDestroy(m_pClump);  // its frames and atomic with it
    m_pClump = nullptr;
    m_pClumpFrame = nullptr;
    m_pAtomicFrame = nullptr;
    m_pAtomic = nullptr;
}

bool CGeometry::CreateGeometry(int32_t count, const RwV3d* vertices, RpMaterial* material, const RwV3d& normal) {
    const char* const where = "CGeometry::CreateGeometry()";
    // Fewer than three vertices make no triangle, since count - 2 triangles are allocated below.
    if (count < 3 || vertices == nullptr || material == nullptr) {
        return LogFailureText("FAILED: CGeometry::CreateGeometry() - pGeometry == NULL");
    }
    RpGeometry* geometry =
        RpGeometryCreate(count, count - 2, rpGEOMETRYNORMALS | rpGEOMETRYLIGHT | rpGEOMETRYMODULATEMATERIALCOLOR);
    if (geometry == nullptr) return LogFailure(where, "FAILED: CGeometry::CreateGeometry() - pGeometry == NULL");
    RpMorphTarget* target = RpGeometryGetMorphTarget(geometry, 0);
    // Appending takes a reference to the material, which is why every caller can destroy its own
    // reference afterwards.
    RpMaterialListAppendMaterial(&geometry->matList, material);
    for (int32_t i = 0; i < count; ++i) {
        target->verts[i] = vertices[i];
        target->normals[i] = normal;
    }
    for (int32_t i = 0; i + 2 < count; ++i) {
        const RwUInt16 a = static_cast<RwUInt16>(i), b = static_cast<RwUInt16>(i + 1), c = static_cast<RwUInt16>(i + 2);
        // Odd triangles swap their first two indices so that the winding alternates back. With 4
        // vertices, triangle 0 is (0, 1, 2) and triangle 1 is (2, 1, 3).
        geometry->triangles[i] = (i % 2 == 0) ? RpTriangle{{a, b, c}, 0} : RpTriangle{{b, a, c}, 0};
    }
    RpMorphTargetCalcBoundingSphere(target, &target->boundingSphere);
    // Each creation runs only if the step before it succeeded. The first null therefore leaves
    // every later pointer null, and the single check on the atomic frame catches a failure
    // anywhere in the chain.
    m_pClump = RpGeometryUnlock(geometry) != nullptr ? RpClumpCreate() : nullptr;
    m_pClumpFrame = m_pClump != nullptr ? RwFrameCreate() : nullptr;
    m_pAtomic = m_pClumpFrame != nullptr ? RpAtomicCreate() : nullptr;
    m_pAtomicFrame = m_pAtomic != nullptr ? RwFrameCreate() : nullptr;
    if (m_pAtomicFrame == nullptr) {
        // Whatever was made so far is destroyed, and the geometry with it, because no atomic has
        // taken it yet.
        if (m_pAtomic != nullptr) RpAtomicDestroy(m_pAtomic);
        if (m_pClumpFrame != nullptr) RwFrameDestroy(m_pClumpFrame);
        if (m_pClump != nullptr) RpClumpDestroy(m_pClump);
        m_pClump = nullptr;
        m_pClumpFrame = nullptr;
        m_pAtomic = nullptr;
        RpGeometryDestroy(geometry);
        return LogFailure(where, "FAILED: CGeometry::CreateGeometry() - pGeometry == NULL");
    }
    RpClumpSetFrame(m_pClump, m_pClumpFrame);
    RpAtomicSetFrame(m_pAtomic, m_pAtomicFrame);
    RpAtomicSetGeometry(m_pAtomic, geometry, 0);
    RpClumpAddAtomic(m_pClump, m_pAtomic);
    RwFrameAddChild(m_pClumpFrame, m_pAtomicFrame);
    // The atomic took its own reference in RpAtomicSetGeometry. Dropping the creation reference
    // leaves the geometry alive through the atomic alone.
    RpGeometryDestroy(geometry);  // the atomic holds it
    return true;
}

bool CGeometry::CreateFront(int32_t shape, float zOffset, RpMaterial* material) {
    const int32_t count = CTerrain::GetShapeCornerCount(shape);
    std::vector<RwV3d> points;
    for (int32_t i = 0; i < count; ++i) {
        RwV3d point = GetCornerLanePosition(CTerrain::GetShapeCorner(shape, i), 0);
        point.z += zOffset;
        points.push_back(point);
    }
    // With 4 corners a, b, c, d the strip order becomes a, c, b, d, which gives the triangles (a,
    // c, b) and (b, c, d).
    if (points.size() >= 3) std::swap(points[1], points[2]);  // the outline becomes a strip
    // One normal serves every vertex, because the face is flat.
    const RwV3d normal = {0.0f, 0.0f, -1.0f};
    if (!CreateGeometry(static_cast<int32_t>(points.size()), points.data(), material, normal)) {
        return LogFailure("CGeometry::CreateGeometryFront()", "FAILED: Could not create front geometry");
    }
    return true;
}

RpMaterial* CGeometry::CreateBlackMaterial() {
    RpMaterial* material = RpMaterialCreate();
    if (material != nullptr) {
        material->color = {0, 0, 0, 255};
        material->surfaceProps = {1.0f, 0.0f, 0.7f};
    }
    return material;
}

bool CGeometry::CreateGeometryFront(int32_t shape) {
    RpMaterial* material = CreateBlackMaterial();
    if (material == nullptr) return LogFailure("CGeometry::CreateGeometryFront()", "FAILED: Could not create front geometry");
    const bool built = CreateFront(shape, -1.0f, material);
    // This drops only this function's reference to the material; when the build succeeded, the
    // geometry's material list keeps its own.
    RpMaterialDestroy(material);  // the geometry holds it
    return built;
}

bool CGeometry::CreateGeometryFrontKind1(int32_t shape) {
    const char* const where = "CGeometry::CreateGeometryFrontKind1()";
    // A shape with no corners has no surface to take the two ends from.
    if (CTerrain::GetShapeCornerCount(shape) == 0) return LogFailure(where, "FAILED: Could not create front geometry");
    // The surface's left end then its right, at the near lane then the far one: a strip of two
    // triangles.
    const int32_t ends[2] = {CTerrain::GetSurfaceCorner(shape, 1), CTerrain::GetSurfaceCorner(shape, 0)};
    const struct {
        int32_t lane;
        float zOffset;
    } rows[2] = {{0, -1.0f}, {7, 1.0f}};
    RwV3d points[4];
    for (int32_t i = 0; i < 4; ++i) {
        // i % 2 picks the end and i / 2 picks the row. So i = 0..3 gives end 0 near, end 1 near,
        // end 0 far, end 1 far, and the strip joins these as (0, 1, 2) and (2, 1, 3).
        points[i] = GetCornerLanePosition(ends[i % 2], rows[i / 2].lane);
        points[i].y += 1.0f;
        points[i].z += rows[i / 2].zOffset;
    }
    RpMaterial* material = CreateBlackMaterial();
    if (material == nullptr) return LogFailure(where, "FAILED: Could not create front geometry");
    const RwV3d normal = {0.0f, -1.0f, 0.0f};
    const bool built = CreateGeometry(4, points, material, normal);
    RpMaterialDestroy(material);  // the geometry holds it
    // A failed CreateGeometry has already logged; this adds this function's own failure line.
    return built || LogFailure(where, "FAILED: Could not create front geometry");
}

bool CGeometry::CreateGeometryFrontKind2(int32_t shape, RpMaterial* material) {
    return CreateFront(shape, 0.0f, material);
}

// Each call returns a new clone that the caller must destroy. Before a clump is built, it returns
// null.
RpClump* CGeometry::GetClumpClone() const { return m_pClump != nullptr ? RpClumpClone(m_pClump) : nullptr; }
