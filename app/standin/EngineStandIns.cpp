// Stand-in, replaced by the engine's 2D toolkit and plug-ins.
// Each call succeeds and is recorded (app/standin/StandInLog.h).
#include "app/standin/EngineStandIns.h"

#include "app/standin/StandInLog.h"

#include <cstring>

RwCamera* Rt2dDeviceBindCamera(RwCamera* camera) {
    StandInCall("Rt2dDeviceBindCamera");
    return camera;
}
int32_t Rt2dMatrixStackPush(void) { return StandInCall("Rt2dMatrixStackPush") ? 1 : 0; }
int32_t Rt2dMatrixStackPop(void) { return StandInCall("Rt2dMatrixStackPop") ? 1 : 0; }

int32_t RpPTankPluginAttach(void) { return StandInCall("RpPTankPluginAttach") ? 1 : 0; }
int32_t RpPrtStdPluginAttach(void) { return StandInCall("RpPrtStdPluginAttach") ? 1 : 0; }
int32_t RpRandomPluginAttach(void) { return StandInCall("RpRandomPluginAttach") ? 1 : 0; }
int32_t RpCollisionPluginAttach(void) { return StandInCall("RpCollisionPluginAttach") ? 1 : 0; }
int32_t RpUserDataPluginAttach(void) { return StandInCall("RpUserDataPluginAttach") ? 1 : 0; }

// --- collision queries (lines only), until the collision plug-in arrives
#include "engine/world/RpAtomic.h"
#include "engine/world/RpClump.h"
#include "engine/world/RpGeometry.h"

#include <cmath>
#include <cstddef>

namespace {

RwV3d Sub(const RwV3d& a, const RwV3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RwReal Dot(const RwV3d& a, const RwV3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
RwV3d Cross(const RwV3d& a, const RwV3d& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The segment meets the sphere, as the plug-in decides it; the parameter of the centre's
// projection in *distance.
bool LineMeetsSphere(const RwLine& line, const RwSphere& sphere, RwReal* distance) {
    const RwV3d d = Sub(line.end, line.start);
    const RwV3d v = Sub(sphere.center, line.start);
    const RwReal dd = Dot(d, d);
    const RwReal vd = Dot(v, d);
    const RwReal r2 = sphere.radius * sphere.radius;
    if (dd <= 0.0f || Dot(v, v) - vd * vd / dd > r2) {
        return false;  // misses the infinite line
    }
    if (vd < 0.0f && Dot(v, v) > r2) {
        return false;  // behind the start, which it must then contain
    }
    const RwV3d e = Sub(sphere.center, line.end);
    if (vd > dd && Dot(e, e) > r2) {
        return false;  // past the end, which it must then contain
    }
    *distance = vd / dd;
    return true;
}

}  // namespace

RpWorld* RpCollisionWorldForAllIntersections(RpWorld* world, RpIntersection* intersection,
                                             RpIntersectionCallBackAtomic callback, void* data) {
    if (world == nullptr || intersection == nullptr || callback == nullptr) {
        return nullptr;
    }
    RwFrameSyncDirtyList();
    if (intersection->type != rpINTERSECTLINE) {
        return world;
    }
    // Each clump of the world once, so each atomic once; the callback may stop the walk.
    for (RwLLLink* c = world->clumpList.next; c != &world->clumpList;) {
        RpClump* clump = reinterpret_cast<RpClump*>(reinterpret_cast<RwUInt8*>(c) - offsetof(RpClump, inWorldLink));
        c = c->next;
        for (RwLLLink* a = clump->atomicList.next; a != &clump->atomicList;) {
            RpAtomic* atomic = RpAtomicFromClumpLink(a);
            a = a->next;
            RwReal distance = 0.0f;
            if ((RpAtomicGetFlags(atomic) & rpATOMICCOLLISIONTEST) == 0 || RpAtomicGetFrame(atomic) == nullptr ||
                !LineMeetsSphere(intersection->t.line, *RpAtomicGetWorldBoundingSphere(atomic), &distance)) {
                continue;
            }
            if (callback(intersection, nullptr, atomic, distance, data) == nullptr) {
                return world;
            }
        }
    }
    return world;
}

RpAtomic* RpCollisionAtomicForAllTriangles(RpAtomic* atomic, RpIntersection* intersection,
                                           RpIntersectionCallBackGeometryTriangle callback, void* data) {
    RpGeometry* geometry = atomic != nullptr ? RpAtomicGetGeometry(atomic) : nullptr;
    RwFrame* frame = atomic != nullptr ? RpAtomicGetFrame(atomic) : nullptr;
    if (geometry == nullptr || frame == nullptr || intersection == nullptr || callback == nullptr ||
        geometry->triangles == nullptr || geometry->numMorphTargets < 1) {
        return nullptr;
    }
    if (intersection->type != rpINTERSECTLINE) {
        return atomic;
    }
    RwMatrix inverse;
    if (RwMatrixInvert(&inverse, RwFrameGetLTM(frame)) == nullptr) {
        return nullptr;  // no inverse: nothing can be tested
    }
    RwV3d start;
    RwV3d end;
    RwV3dTransformPoint(&start, &intersection->t.line.start, &inverse);
    RwV3dTransformPoint(&end, &intersection->t.line.end, &inverse);
    const RwV3d d = Sub(end, start);
    RwV3d* verts = geometry->morphTarget[0].verts;
    for (RwInt32 i = 0; i < geometry->numTriangles; ++i) {
        const RpTriangle& triangle = geometry->triangles[i];
        RwV3d* v[3] = {&verts[triangle.vertIndex[0]], &verts[triangle.vertIndex[1]], &verts[triangle.vertIndex[2]]};
        const RwV3d e1 = Sub(*v[1], *v[0]);
        const RwV3d e2 = Sub(*v[2], *v[0]);
        const RwV3d n = Cross(e1, e2);
        const RwReal det = -Dot(d, n);
        if (det <= 1e-8f) {
            continue;  // parallel, or seen from behind
        }
        const RwV3d s = Sub(start, *v[0]);
        const RwReal t = Dot(s, n);
        const RwV3d q = Cross(d, s);
        const RwReal u = -Dot(e2, q);
        const RwReal w = Dot(e1, q);
        const RwReal low = -1e-5f * det;
        const RwReal high = det * (1.0f + 1e-5f);
        if (u < low || u > high || w < low || w > high || u + w > high || t < low || t > high) {
            continue;
        }
        RpCollisionTriangle hit;
        const RwReal length = std::sqrt(Dot(n, n));
        hit.normal = {n.x / length, n.y / length, n.z / length};
        hit.point = *v[0];
        hit.index = i;
        hit.vertices[0] = v[0];
        hit.vertices[1] = v[1];
        hit.vertices[2] = v[2];
        if (callback(intersection, &hit, t / det, data) == nullptr) {
            break;
        }
    }
    return atomic;
}
