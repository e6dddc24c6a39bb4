// Writes engine objects as the chunks the engine's readers take, with the size of each chunk
// (header included) beside its writer; every header carries version 0x37002, build 45. Lists the
// readers build front-first (sibling frames, a clump's atomics, lights and cameras) are written
// last-first, so that a read restores their order.
//
//   clump 0x10:         struct { i32 atomics, lights, cameras }, frame list 0x0E, geometry list
//                       0x1A, atomics 0x14, per light { struct { i32 frame }, light 0x12 }, per
//                       camera { struct { i32 frame }, camera 5 }, extension chunk
//   geometry list 0x1A: struct { i32 count }, count geometry chunks (count 0 when embedded)
//   geometry 0x0F:      struct { u32 format | sets << 16, i32 triangles, vertices, targets;
//                       unless native: pre-lit RGBA, UV sets, triangles as u16 v1, v0, m, v2;
//                       per target: sphere, i32 has positions, i32 has normals, positions,
//                       normals }, material list 8, extension chunk
//   material list 8:    struct { i32 count, per entry -1 (a material chunk follows) or the index
//                       of the material's first entry }, one material chunk 7 per -1
//   material 7:         struct { i32 0, RGBA, i32 0, i32 textured, f32 ambient, specular,
//                       diffuse }, texture chunk 6 when textured, extension chunk
//   atomic 0x14:        struct { i32 frame, i32 geometry, u32 flags, u32 0 }, the geometry chunk
//                       when embedded, extension chunk
//   light 0x12:         struct { f32 radius, red, green, blue, minus cosine; u16 flags, u16 kind },
//                       extension chunk
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/RwFrame.h"
#include "engine/core/RwStream.h"
#include "engine/world/RpClump.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMaterial.h"

namespace clumpwriter {

enum class GeometryLayout {
    List,      // one geometry list, atomics name their geometry by index
    Embedded,  // an empty geometry list, each atomic carries its geometry
};

// The frames of a hierarchy, parents first and each frame's children last-first. An engine
// allocation: free it with RwFrameListDeinit.
RwFrameList* FrameListOf(RwFrameList* list, RwFrame* root);
RwUInt32 FrameListSize(const RwFrameList* list);
bool WriteFrameList(RwStream* stream, const RwFrameList* list);

RwUInt32 MaterialSize(const RpMaterial* material);
bool WriteMaterial(RwStream* stream, const RpMaterial* material);
RwUInt32 MaterialListSize(const RpMaterialList* list);
bool WriteMaterialList(RwStream* stream, const RpMaterialList* list);

RwUInt32 GeometrySize(const RpGeometry* geometry);
bool WriteGeometry(RwStream* stream, const RpGeometry* geometry);
RwUInt32 GeometryListSize(const std::vector<const RpGeometry*>& geometries);
bool WriteGeometryList(RwStream* stream, const std::vector<const RpGeometry*>& geometries);

// An atomic names its frame and geometry by index; a geometry index below 0 embeds it.
RwUInt32 AtomicSize(const RpAtomic* atomic, bool embedded);
bool WriteAtomic(RwStream* stream, const RpAtomic* atomic, RwInt32 frameIndex, RwInt32 geometryIndex);

RwUInt32 LightSize(const RpLight* light);
bool WriteLight(RwStream* stream, const RpLight* light);
RwUInt32 CameraSize(const RwCamera* camera);
bool WriteCamera(RwStream* stream, const RwCamera* camera);

RwUInt32 ClumpSize(const RpClump* clump, GeometryLayout layout);
bool WriteClump(RwStream* stream, const RpClump* clump, GeometryLayout layout);
// The whole clump chunk as bytes (empty when it cannot be written).
std::vector<uint8_t> ClumpBytes(const RpClump* clump, GeometryLayout layout);
// What write puts into a fresh memory stream (empty when it fails).
std::vector<uint8_t> StreamBytes(const std::function<bool(RwStream*)>& write);

}  // namespace clumpwriter
