// Stand-in, replaced by the Direct3D 9 driver (engine/d3d9/ over the platform's Direct3D 9 layer).
// Stand-in for the parts of the Direct3D 9 driver not built yet: the
// render-state set and get, immediate modes, the world library's pipelines, and the steps the
// device's start, stop and reset call on them (each logs its name). The names are the driver's;
// each section goes when its part of the driver lands.
#pragma once

#include <d3d9.h>

#include "engine/core/RwEngine.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwTypes.h"

enum : RwInt32 { rwD3D9RENDERSTATECOUNT = 256 };

RwBool RwD3D9EngineRenderStateSet(RwInt32 state, void* value);
RwBool RwD3D9EngineRenderStateGet(RwInt32 state, void* value);
RwBool RwD3D9Im2DRenderLine(void* vertices, RwInt32 numVertices, RwInt32 vert1, RwInt32 vert2);
RwBool RwD3D9Im2DRenderTriangle(void* vertices, RwInt32 numVertices, RwInt32 vert1, RwInt32 vert2, RwInt32 vert3);
RwBool RwD3D9Im2DRenderPrimitive(RwInt32 primType, void* vertices, RwInt32 numVertices);
RwBool RwD3D9Im2DRenderIndexedPrimitive(RwInt32 primType, void* vertices, RwInt32 numVertices, RwUInt16* indices,
                                        RwInt32 numIndices);

// ---- Immediate-mode 3D ----
// The instance node records the batch it is run on; the submit node records each draw of the
// open batch (counts, primitive type, flags) instead of drawing. The resources are an index
// buffer of 65535 16-bit indices in system memory.
struct RwNodeDefinition;
struct RwMatrix;

RwNodeDefinition* RwIm3DInstanceNodeGet(void);     // "ImmInstance.csl"
RwNodeDefinition* RwD3D9Im3DSubmitNodeGet(void);   // "nodeD3D9SubmitNoLight.csl"
RwBool RwD3D9Im3DCreateResources(void);
void RwD3D9Im3DReleaseResources(void);

struct RwD3D9StandInIm3DDraw {
    RwInt32 numVertices;  // of the batch, as the driver reads it (16 bits)
    RwInt32 primType;
    RwUInt32 flags;
    RwInt32 numIndices;
    RwInt32 numPrimitives;
    const void* vertices;
    const RwUInt16* indices;
    const RwMatrix* matrix;
};

enum : RwInt32 { rwD3D9STANDINIM3DDRAWS = 16 };

struct RwD3D9StandInIm3DLog {
    RwInt32 batches;           // runs of the instance node
    RwInt32 draws;             // runs of the submit node
    RwInt32 resourcesCreated;
    RwInt32 resourcesReleased;
    RwBool resourcesLive;
    RwD3D9StandInIm3DDraw draw[rwD3D9STANDINIM3DDRAWS];  // the first draws since the reset
};
RwD3D9StandInIm3DLog* RwD3D9StandInGetIm3DLog(void);
void RwD3D9StandInResetIm3DLog(void);
// ---- end of immediate-mode 3D ----


// ---- Immediate-mode 2D ----
struct RwIm2DVertex;

// Immediate-mode 2D primitives that reached the device, for tests.
enum : RwInt32 { rwD3D9STANDINIM2DVERTICES = 16 };
struct RwD3D9StandInIm2DLog {
    RwInt32 primitives;        // calls of the primitive and indexed-primitive functions
    RwInt32 lastType;
    RwInt32 lastCount;
    void* lastTexture;         // render state 1 when it was drawn
    RwUInt8 lastVertices[rwD3D9STANDINIM2DVERTICES * 28];  // the first vertices, as given
};
RwD3D9StandInIm2DLog* RwD3D9StandInGetIm2DLog(void);
void RwD3D9StandInResetIm2DLog(void);
// The vertex of index i of the last primitive.
const RwIm2DVertex* RwD3D9StandInIm2DVertex(RwInt32 i);

// ---- end of immediate-mode 2D ----

// ---- World library ----
// The driver's part of the world library: a light extension (0x505), an extra-flags word
// (0x50F) on geometries and world sectors, engine module 0x50B, the default atomic and
// world-sector pipelines, native data (chunk 0x510: none is written, and a read fails) and the
// right-to-render writes. The default pipelines are one recording node each: it logs the object
// it is run on and marks the object's resource entry used, drawing nothing.
struct RpGeometry;
struct RpWorldSector;
struct RwPipeline;
struct RwStream;

constexpr RwUInt32 rwID_D3D9WORLDMODULE = 0x50B;
constexpr RwUInt32 rwID_D3D9LIGHTEXTENSION = 0x505;
constexpr RwUInt32 rwID_D3D9EXTRAFLAGS = 0x50F;

RwBool RwD3D9WorldLibraryAttach(void);
void* RwD3D9WorldModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwD3D9WorldModuleClose(void* instance, RwInt32 offset, RwInt32 size);
RwBool RwD3D9DefaultPipelinesCreate(void);
void RwD3D9DefaultPipelinesDestroy(void);
RwPipeline* RwD3D9GetDefaultAtomicPipeline(void);
RwPipeline* RwD3D9GetDefaultWorldSectorPipeline(void);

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
RwInt32 RwD3D9WorldSectorRightsSize(const void* sector, RwInt32 offset, RwInt32 size);

enum : RwInt32 { rwD3D9STANDINRENDERED = 256 };
struct RwD3D9StandInRenderLog {
    RwInt32 atomics;  // runs of the default atomic pipeline
    RwInt32 sectors;  // runs of the default world-sector pipeline
    void* atomic[rwD3D9STANDINRENDERED];  // the first atomics since the reset, in order
    void* sector[rwD3D9STANDINRENDERED];
};
RwD3D9StandInRenderLog* RwD3D9StandInGetRenderLog(void);
void RwD3D9StandInResetRenderLog(void);
// How many times the atomic appears in the render log.
RwInt32 RwD3D9StandInTimesRendered(const void* atomic);
// ---- end of world library ----

// ---- Skin pipeline and extra flags ----
// One skin pipeline (plug-in id 0x116, data 1) whose recording node marks the atomic's resource
// entry used and records each draw: the atomic, its hierarchy with a copy of the hierarchy's
// flags and first matrices, and the skin; nothing is blended. The stand-in has no native skin
// form: reading one fails and writing one writes nothing.
struct RpAtomic;
struct RpSkin;

RwBool RpSkinPipelineCreate(RwUInt32 variantMask);
void RpSkinPipelinesDestroy(void);
RwPipeline* RpSkinGetPipeline(void);
void RpSkinAtomicSetPipeline(RpAtomic* atomic, RwUInt32 variant);
RwBool RpSkinPlatformDataRead(RwStream* stream, RpGeometry* geometry);
RwStream* RpSkinPlatformDataWrite(RwStream* stream, const RpGeometry* geometry);

// The vertex components a geometry's instance data must carry beyond its own flags (0x50F).
RwUInt32 RwD3D9GeometryGetExtraFlags(const RpGeometry* geometry);
RpGeometry* RwD3D9GeometrySetExtraFlags(RpGeometry* geometry, RwUInt32 flags);

enum : RwInt32 { rwD3D9STANDINSKINDRAWS = 8, rwD3D9STANDINSKINBONES = 64 };
struct RwD3D9StandInSkinDraw {
    const RpAtomic* atomic;
    const void* hierarchy;
    const RpSkin* skin;
    RwInt32 hierarchyFlags;
    RwInt32 numMatrices;  // copied: at most rwD3D9STANDINSKINBONES
    RwMatrix matrices[rwD3D9STANDINSKINBONES];
};
struct RwD3D9StandInSkinLog {
    RwInt32 draws;            // runs of the skin pipeline
    RwInt32 pipelinesSet;     // RpSkinAtomicSetPipeline calls
    RwUInt32 lastVariant;
    RwD3D9StandInSkinDraw draw[rwD3D9STANDINSKINDRAWS];  // the first draws since the reset
};
RwD3D9StandInSkinLog* RwD3D9StandInGetSkinLog(void);
void RwD3D9StandInResetSkinLog(void);
// ---- end of skin pipeline and extra flags ----

// ---- Device hooks ----
// The steps of device start, stop and reset that belong to parts of the driver not built yet.
// Each logs its name, so the order of a start, stop or reset can be checked.
enum : RwInt32 { rwD3D9STANDINHOOKS = 64 };
struct RwD3D9StandInHookLog {
    RwInt32 count;
    const char* name[rwD3D9STANDINHOOKS];  // the first steps since the reset, in order
};
RwD3D9StandInHookLog* RwD3D9StandInGetHookLog(void);
void RwD3D9StandInResetHookLog(void);

void RwD3D9Im2DOpen(void);               // "Im2D open"
void RwD3D9Im2DClose(void);              // "Im2D close"
void RwD3D9RenderStateSetDefaults(void); // "render-state defaults": every engine render state 0
void RwD3D9VertexBuffersOpen(void);      // "vertex buffers open"
void RwD3D9VertexBuffersClose(void);     // "vertex buffers close"
void RwD3D9DynamicVertexBufferRelease(void);    // "dynamic buffers release"
RwBool RwD3D9DynamicVertexBufferRestore(void);  // "dynamic buffers restore"
void RwD3D9DynamicVertexBufferNextFrame(void);  // "dynamic buffers next frame"
RwBool RwD3D9RenderStateRestore(void);          // "render states restore"
void RwD3D9ViewProjectionDrop(void);            // "view-projection drop"
// Straight to the device until the render-state cache exists.
void RwD3D9SetRenderState(RwUInt32 state, RwUInt32 value);
// A test makes the named restore step fail (null: none).
void RwD3D9StandInFailHook(const char* name);
// ---- end of device hooks ----
