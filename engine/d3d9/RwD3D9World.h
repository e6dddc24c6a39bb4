// The driver's share of the world library: the extra-flags word on geometries and world sectors,
// the geometries rewritten after a device reset, the default atomic and world-sector pipelines,
// the native-data chunk (0x510) that carries an object's instanced vertices and indices, and the
// right-to-render chunk writers.
#pragma once

#include "engine/core/RwTypes.h"

struct RpGeometry;
struct RpWorldSector;
struct RwPipeline;
struct RwStream;

constexpr RwUInt32 rwID_D3D9WORLDMODULE = 0x50B;
constexpr RwUInt32 rwID_D3D9EXTRAFLAGS = 0x50F;
constexpr RwUInt32 rwD3D9PIPELINETAG = 2;  // the plug-in id of the driver's default pipelines
constexpr RwUInt32 rwD3D9PLATFORMID = 9;   // of native data

// Geometry flags of native data (beside RpGeometryFlag).
enum : RwUInt32 {
    rpGEOMETRYNATIVEINSTANCE = 0x02000000,  // instance persistently and draw nothing
};
// Extra-flags bits beyond the component bits (0x02 positions ... 0x10 << n UV set n).
enum : RwUInt32 { rwD3D9EXTRATANGENTS = 0x10000 };

// At world library attach: the light and world extensions, and the restore callback installed
// (after the one it replaces).
RwBool RwD3D9WorldLibraryAttach(void);
RwBool RwD3D9WorldExtensionsAttach(void);
// Engine module 0x50B: counts opens.
void* RwD3D9WorldModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwD3D9WorldModuleClose(void* instance, RwInt32 offset, RwInt32 size);

// Components an object's instance data rewrites every frame (0x02 positions, 0x04 normals, 0x08
// colours, 0x10 << n UV set n) and 0x10000 for tangents.
RwUInt32 RwD3D9GeometryGetExtraFlags(const RpGeometry* geometry);
RpGeometry* RwD3D9GeometrySetExtraFlags(RpGeometry* geometry, RwUInt32 flags);
RwUInt32 RwD3D9WorldSectorGetExtraFlags(const RpWorldSector* sector);

// The restore list: geometries whose instance data lives partly in default-pool buffers.
void RwD3D9GeometryRegisterForReinstance(RpGeometry* geometry);
void RwD3D9GeometryUnregisterForReinstance(RpGeometry* geometry);
RwBool RwD3D9GeometryIsRegisteredForReinstance(const RpGeometry* geometry);
// After a reset: the kept callback, then every listed geometry's lock flags 0xFFF.
void RwD3D9WorldLibraryRestore(void);
// Counts the restores: a record made before the last one has lost its default-pool contents.
RwUInt32 RwD3D9WorldGetRestoreGeneration(void);

// Engine open and close of the world library.
RwBool RwD3D9DefaultPipelinesCreate(void);
void RwD3D9DefaultPipelinesDestroy(void);
RwBool RwD3D9DefaultAtomicPipelineCreate(void);
void RwD3D9DefaultAtomicPipelineDestroy(void);
RwBool RwD3D9DefaultWorldSectorPipelineCreate(void);
void RwD3D9DefaultWorldSectorPipelineDestroy(void);
// Null restores the driver's own.
void RwD3D9DefaultAtomicPipelineSet(RwPipeline* pipeline);
void RwD3D9DefaultWorldSectorPipelineSet(RwPipeline* pipeline);
// The current defaults.
RwPipeline* RwD3D9GetDefaultAtomicPipeline(void);
RwPipeline* RwD3D9GetDefaultWorldSectorPipeline(void);

// Native data: written only for native objects (geometry flag 0x01000000, or the sector's
// world's); the size is the whole struct chunk, header included, or 0. A read checks every count,
// range and index against the chunk and fails with a log line, freeing what it made.
RwBool RwD3D9NativeGeometryRead(RwStream* stream, RpGeometry* geometry);
RwBool RwD3D9NativeGeometryWrite(RwStream* stream, const RpGeometry* geometry);
RwInt32 RwD3D9NativeGeometryGetSize(const RpGeometry* geometry);
RwBool RwD3D9NativeWorldSectorRead(RwStream* stream, RpWorldSector* sector);
RwBool RwD3D9NativeWorldSectorWrite(RwStream* stream, const RpWorldSector* sector);
RwInt32 RwD3D9NativeWorldSectorGetSize(const RpWorldSector* sector);

// Sub-chunk 0x1F: the object's pipeline plug-in id and plug-in data.
RwStream* RwD3D9AtomicRightsWrite(RwStream* stream, RwInt32 length, const void* atomic, RwInt32 offset, RwInt32 size);
RwStream* RwD3D9WorldRightsWrite(RwStream* stream, RwInt32 length, const void* world, RwInt32 offset, RwInt32 size);
RwStream* RwD3D9MaterialRightsWrite(RwStream* stream, RwInt32 length, const void* material, RwInt32 offset,
                                    RwInt32 size);
RwStream* RwD3D9WorldSectorRightsWrite(RwStream* stream, RwInt32 length, const void* sector, RwInt32 offset,
                                       RwInt32 size);
RwInt32 RwD3D9WorldSectorRightsGetSize(const void* sector, RwInt32 offset, RwInt32 size);
