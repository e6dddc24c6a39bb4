/*
 * Builds and tears down worlds (trees of plane sectors and world sectors) and keeps clumps,
 * atomics, lights and cameras attached to them. RpWorldPluginAttach registers engine modules and
 * per-object extensions; the module opens record the offsets Library() and Worlds() read, so
 * nothing here works before the engine opens. Atomics and lights join the sectors their bounds
 * overlap through tie records, each linked into a sector list and an object list and drawn from
 * free lists in LibraryGlobals; sync hooks installed by the constructors rebuild these ties. Each
 * world created is entered in a list, so a sector can be mapped back to its world for the mesh
 * stream callbacks.
 */
#include "engine/world/RpWorld.h"

#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwResources.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexture.h"
#include "engine/d3d9/RwD3D9AtomicPipeline.h"
#include "engine/d3d9/RwD3D9World.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpClump.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpWorldRender.h"

// Extension registries for worlds and sectors: sizeOfStruct grows as extensions register, and
// RpWorldCreate allocates that full size.
RwPluginRegistry worldTKList = RWPLUGINREGISTRY_INITIALISER(static_cast<RwInt32>(sizeof(RpWorld)));
RwPluginRegistry sectorTKList = RWPLUGINREGISTRY_INITIALISER(static_cast<RwInt32>(sizeof(RpWorldSector)));

namespace {

// Memory hints for world blocks, ties, long-lived free lists and per-call scratch.
enum : RwUInt32 {
    kWorldHint = rwMEMHINTDUR_EVENT | rwID_WORLD,
    kTieHint = rwMEMHINTDUR_EVENT | rwID_WORLDMODULE,
    kListHint = rwMEMHINTDUR_GLOBAL | rwID_WORLDMODULE,
    kScratchHint = rwMEMHINTDUR_FUNCTION | rwID_WORLDMODULE,
};

constexpr RwInt32 kMaxPending = 64;  // subtrees a tree walk keeps; trees are no deeper

// One per world made by RpWorldCreate, doubly linked from WorldModule::first with the newest at
// the head; size bounds the address test in RpWorldSectorGetWorld.
struct WorldListEntry {
    RpWorld* world;
    size_t size;
    WorldListEntry* next;
    WorldListEntry* prev;
};

// Engine block of the world module, reached through Worlds() once WorldModuleOpen has recorded its
// offset.
struct WorldModule {
    RwFreeList* entries;
    WorldListEntry* first;
};

// Engine block of the world plug-in: the tie free lists and the counter behind clump visibility
// stamps.
struct LibraryGlobals {
    RwFreeList* atomicTies;
    RwFreeList* lightTies;
    RwUInt32 clumpCounter;
};

// -1 until set: the two engine offsets by their module opens, the four object offsets by
// RegisterExtensions.
RwInt32 s_worldModule = -1;
RwInt32 s_library = -1;
RwInt32 s_cameraExt = -1;
RwInt32 s_atomicExt = -1;
RwInt32 s_clumpExt = -1;
RwInt32 s_lightExt = -1;

// Filled by RightsRead while an object's extensions are read, then applied and reset by
// RpWorldReadExtensions.
RwUInt32 s_rightsId = 0;
RwUInt32 s_rightsExtra = 0;

// Engine instance plus a module offset; meaningful only after that module's open has stored the
// offset.
template <typename T>
T* Block(RwInt32 offset) {
    return reinterpret_cast<T*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + offset);
}
template <typename T>
T* Ext(const void* object, RwInt32 offset) {
    return reinterpret_cast<T*>(const_cast<RwUInt8*>(static_cast<const RwUInt8*>(object)) + offset);
}

LibraryGlobals* Library() { return Block<LibraryGlobals>(s_library); }

// ---- module opens and closes ----

// The sector module keeps no engine block: its open and close have nothing to do.
void* NothingToDo(void* instance, RwInt32, RwInt32) { return instance; }

// The offset is stored first so Worlds() works at once. If the free list cannot be made, the
// pipelines just created are destroyed, so a failed open leaves nothing behind.
void* WorldModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    s_worldModule = offset;
    WorldModule* m = Ext<WorldModule>(instance, offset);
    m->first = nullptr;
    if (!RwD3D9DefaultPipelinesCreate()) return nullptr;
    m->entries = RwFreeListCreate(static_cast<RwInt32>(sizeof(WorldListEntry)), 8, sizeof(void*), kListHint);
    if (m->entries == nullptr) {
        RwD3D9DefaultPipelinesDestroy();
        return nullptr;
    }
    return instance;
}

// Undoes WorldModuleOpen; any entries still listed go with the free list.
void* WorldModuleClose(void* instance, RwInt32 offset, RwInt32) {
    WorldModule* m = Ext<WorldModule>(instance, offset);
    if (m->entries != nullptr) RwFreeListDestroy(m->entries);
    m->entries = nullptr;
    m->first = nullptr;
    RwD3D9DefaultPipelinesDestroy();
    return instance;
}

// Closes before the object modules, whose leftovers then drop their ties without the lists.
void* LibraryClose(void* instance, RwInt32 offset, RwInt32) {
    LibraryGlobals* g = Ext<LibraryGlobals>(instance, offset);
    if (g->atomicTies != nullptr) RwFreeListDestroy(g->atomicTies);
    if (g->lightTies != nullptr) RwFreeListDestroy(g->lightTies);
    g->atomicTies = g->lightTies = nullptr;
    return instance;
}

// Both lists are attempted before either is checked; on failure LibraryClose destroys whichever
// exists, since it skips null lists.
void* LibraryOpen(void* instance, RwInt32 offset, RwInt32) {
    s_library = offset;
    LibraryGlobals* g = Ext<LibraryGlobals>(instance, offset);
    g->atomicTies = RwFreeListCreate(static_cast<RwInt32>(sizeof(RpTie)), 256, sizeof(void*), kListHint);
    g->lightTies = RwFreeListCreate(static_cast<RwInt32>(sizeof(RpLightTie)), 32, sizeof(void*), kListHint);
    // Render frames start at 1; CameraBeginUpdate advances the number before each camera update.
    static_cast<RwGlobals*>(instance)->renderFrame = 1;
    g->clumpCounter = 0;
    if (g->atomicTies == nullptr || g->lightTies == nullptr) {
        LibraryClose(instance, offset, 0);
        return nullptr;
    }
    return instance;
}

// ---- ties ----

void FreeAtomicTie(RpTie* tie) {
    RwLLLinkRemove(&tie->lWorldSector);
    RwLLLinkRemove(&tie->lAtomic);
    if (Library()->atomicTies != nullptr) RwEngineFreeListFree(Library()->atomicTies, tie);
}

void FreeLightTie(RpLightTie* tie) {
    RwLLLinkRemove(&tie->lWorldSector);
    RwLLLinkRemove(&tie->lLight);
    if (Library()->lightTies != nullptr) RwEngineFreeListFree(Library()->lightTies, tie);
}

// World sectors carry a negative type (RpWorldCreate sets -1); plane sectors use their type to
// pick the split axis.
bool IsSector(const RpSector* node) { return node->type < 0; }

// Calls visit for each sector the box overlaps; false when visit fails.
template <typename Visit>
bool ForSectorsInBox(RpWorld* world, const RwBBox& box, Visit visit) {
    // Depth-first descent keeping right subtrees on a fixed stack. At a plane the box reaches the
    // left side when its low corner is below leftValue and the right side when its high corner is
    // above rightValue. Example: leftValue 10, rightValue 8, box x 5 to 12: both hold, so the
    // right subtree is pushed and the left is walked first. A false from visit ends the walk; work
    // done before it stays.
    RpSector* pending[kMaxPending];
    RwInt32 top = 0;
    RpSector* node = world->rootSector;
    while (node != nullptr) {
        if (IsSector(node)) {
            if (!visit(reinterpret_cast<RpWorldSector*>(node))) return false;
            node = top > 0 ? pending[--top] : nullptr;
            continue;
        }
        const RpPlaneSector* plane = reinterpret_cast<const RpPlaneSector*>(node);
        const bool left = RpPlaneSectorAxis(box.inf, plane->type) < plane->leftValue;
        const bool right = RpPlaneSectorAxis(box.sup, plane->type) > plane->rightValue;
        if (left && right) {
            if (top < kMaxPending) pending[top++] = plane->rightSubTree;
            node = plane->leftSubTree;
        } else if (left) {
            node = plane->leftSubTree;
        } else if (right) {
            node = plane->rightSubTree;
        } else {
            // The box reaches neither side here, so the walk resumes from the next pending
            // subtree.
            node = top > 0 ? pending[--top] : nullptr;
        }
    }
    return true;
}

// Visits every world sector under root, left before right. The next node is popped before visit
// runs, so visit may change or free the sector it is given.
template <typename Visit>
void ForAllSectors(RpSector* root, Visit visit) {
    RpSector* pending[kMaxPending];
    RwInt32 top = 0;
    RpSector* node = root;
    while (node != nullptr) {
        if (IsSector(node)) {
            RpSector* next = top > 0 ? pending[--top] : nullptr;
            visit(reinterpret_cast<RpWorldSector*>(node));
            node = next;
            continue;
        }
        RpPlaneSector* plane = reinterpret_cast<RpPlaneSector*>(node);
        if (top < kMaxPending) pending[top++] = plane->rightSubTree;
        node = plane->leftSubTree;
    }
}

// ---- frame-sync hooks ----

RwObjectHasFrame* AtomicSync(RwObjectHasFrame* object) {
    RpAtomic* atomic = reinterpret_cast<RpAtomic*>(object);
    RpWorldAtomicExt* ext = RpWorldAtomicGetExt(atomic);
    if (ext->oldSync != nullptr && ext->oldSync(object) == nullptr) return nullptr;
    if (ext->world != nullptr) RpWorldTieAtomic(ext->world, atomic);
    return object;
}

// Only positioned lights (type at or above rpLIGHTPOSITIONINGSTART) with a frame get ties; other
// lights stay only in the world's directional list. A failed previous sync records E_RW_NULLP yet
// returns the light.
RwObjectHasFrame* LightSync(RwObjectHasFrame* object) {
    RpLight* light = reinterpret_cast<RpLight*>(object);
    RpWorldLightExt* ext = RpWorldLightGetExt(light);
    if (ext->oldSync != nullptr && ext->oldSync(object) == nullptr) {
        RwErrorSetCommon(E_RW_NULLP);
        return object;
    }
    if (ext->world != nullptr && RpLightGetType(light) >= rpLIGHTPOSITIONINGSTART && RpLightGetFrame(light) != nullptr) {
        RpWorldTieLight(ext->world, light);
    }
    return object;
}

// Chains the previous sync, then rebuilds the camera's visible sector set while it is in a world.
RwObjectHasFrame* CameraSync(RwObjectHasFrame* object) {
    RwCamera* camera = reinterpret_cast<RwCamera*>(object);
    RpWorldCameraExt* ext = RpWorldCameraGetExt(camera);
    if (ext->oldSync != nullptr && ext->oldSync(object) == nullptr) return nullptr;
    if (ext->world != nullptr) RpWorldCameraBuildVisibleSectors(camera);
    return object;
}

// Makes the camera's world current for the duration of the update and advances the 16-bit render
// frame, which wraps from 65535 to 0, before the saved begin-update runs.
RwCamera* CameraBeginUpdate(RwCamera* camera) {
    RpWorldCameraExt* ext = RpWorldCameraGetExt(camera);
    RwEngineInstance->curWorld = ext->world;
    RwEngineInstance->renderFrame = static_cast<RwUInt16>(RwEngineInstance->renderFrame + 1);
    return ext->oldBeginUpdate(camera);
}

// The current world is cleared before the saved end-update runs.
RwCamera* CameraEndUpdate(RwCamera* camera) {
    RpWorldCameraExt* ext = RpWorldCameraGetExt(camera);
    RwEngineInstance->curWorld = nullptr;
    return ext->oldEndUpdate(camera);
}

// ---- extension callbacks ----

void* CameraConstruct(void* object, RwInt32, RwInt32) {
    RwCamera* camera = static_cast<RwCamera*>(object);
    RpWorldCameraExt* ext = RpWorldCameraGetExt(camera);
    *ext = {nullptr, 0, 0, nullptr, camera->beginUpdate, camera->endUpdate, camera->object.sync};
    camera->beginUpdate = CameraBeginUpdate;
    camera->endUpdate = CameraEndUpdate;
    camera->object.sync = CameraSync;
    return object;
}

// Frees the visible sector buffer, restores the saved hooks and clears the extension.
void* CameraDestruct(void* object, RwInt32, RwInt32) {
    RwCamera* camera = static_cast<RwCamera*>(object);
    RpWorldCameraExt* ext = RpWorldCameraGetExt(camera);
    if (ext->frustumSectors != nullptr) RwFree(ext->frustumSectors);
    camera->beginUpdate = ext->oldBeginUpdate;
    camera->endUpdate = ext->oldEndUpdate;
    camera->object.sync = ext->oldSync;
    *ext = {nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr};
    return object;
}

// The copy gets no buffer of its own and joins the source's world; updating its frame lets its
// sync rebuild the sector set.
void* CameraCopy(void* dst, const void* src, RwInt32, RwInt32) {
    RwCamera* camera = static_cast<RwCamera*>(dst);
    RpWorldCameraExt* ext = RpWorldCameraGetExt(camera);
    ext->frustumSectors = nullptr;
    ext->space = 0;
    ext->position = 0;
    ext->world = RpWorldCameraGetExt(static_cast<const RwCamera*>(src))->world;
    if (ext->world != nullptr && RwCameraGetFrame(camera) != nullptr) RwFrameUpdateObjects(RwCameraGetFrame(camera));
    return dst;
}

// Starts outside any world, saving the previous sync before installing AtomicSync.
void* AtomicConstruct(void* object, RwInt32, RwInt32) {
    RpAtomic* atomic = static_cast<RpAtomic*>(object);
    *RpWorldAtomicGetExt(atomic) = {nullptr, atomic->object.sync};
    atomic->object.sync = AtomicSync;
    return object;
}

// Ties are freed before the sync is restored, while the atomic is still whole.
void* AtomicDestruct(void* object, RwInt32, RwInt32) {
    RpAtomic* atomic = static_cast<RpAtomic*>(object);
    RpWorldAtomicExt* ext = RpWorldAtomicGetExt(atomic);
    RpWorldAtomicFreeTies(atomic);
    atomic->object.sync = ext->oldSync;
    ext->world = nullptr;
    return object;
}

// A new clump's stamp is the current counter value.
void* ClumpConstruct(void* object, RwInt32, RwInt32) {
    *RpWorldClumpGetExt(static_cast<RpClump*>(object)) = {nullptr, Library()->clumpCounter};
    return object;
}

// The copy joins the source's world; RpWorldAddClump refuses it if it is already in one.
void* ClumpCopy(void* dst, const void* src, RwInt32, RwInt32) {
    RpWorld* world = RpWorldClumpGetExt(static_cast<const RpClump*>(src))->world;
    if (world != nullptr) RpWorldAddClump(world, static_cast<RpClump*>(dst));
    return dst;
}

// Starts outside any world, saving the previous sync before installing LightSync.
void* LightConstruct(void* object, RwInt32, RwInt32) {
    RpLight* light = static_cast<RpLight*>(object);
    *RpWorldLightGetExt(light) = {nullptr, light->object.sync};
    light->object.sync = LightSync;
    return object;
}

// A light destroyed while in a world leaves the world's list instead of dangling in it.
void* LightDestruct(void* object, RwInt32, RwInt32) {
    RpLight* light = static_cast<RpLight*>(object);
    RpWorldLightExt* ext = RpWorldLightGetExt(light);
    RpWorldLightFreeTies(light);
    RwLLLinkRemove(&light->inWorld);
    light->object.sync = ext->oldSync;
    ext->world = nullptr;
    return object;
}

// The destination starts outside any world and then joins the source's, through RpWorldAddLight so
// it enters the right light list.
void* LightCopy(void* dst, const void* src, RwInt32, RwInt32) {
    RpWorld* world = RpWorldLightGetExt(static_cast<const RpLight*>(src))->world;
    RpWorldLightGetExt(static_cast<RpLight*>(dst))->world = nullptr;
    if (world != nullptr) RpWorldAddLight(world, static_cast<RpLight*>(dst));
    return dst;
}

// ---- stream callbacks ----

RwStream* RightsRead(RwStream* stream, RwInt32 length, void*, RwInt32, RwInt32) {
    if (length != 4 && length != 8) {
        RwErrorSetCommon(E_RW_READ);
        return nullptr;
    }
    RwInt32 words[2] = {0, 0};
    if (RwStreamReadInt32(stream, words, static_cast<RwUInt32>(length)) == nullptr) return nullptr;
    s_rightsId = static_cast<RwUInt32>(words[0]);
    s_rightsExtra = static_cast<RwUInt32>(words[1]);
    return stream;
}

// 8 bytes when the pipeline has a non-zero plugin id, else 0, so nothing is written for it.
RwInt32 RightsSize(const RwPipeline* pipeline) { return pipeline != nullptr && pipeline->pluginId != 0 ? 8 : 0; }
RwInt32 AtomicRightsSize(const void* object, RwInt32, RwInt32) {
    return RightsSize(static_cast<const RpAtomic*>(object)->pipeline);
}
RwInt32 MaterialRightsSize(const void* object, RwInt32, RwInt32) {
    return RightsSize(static_cast<const RpMaterial*>(object)->pipeline);
}
RwInt32 WorldRightsSize(const void* object, RwInt32, RwInt32) {
    return RightsSize(static_cast<const RpWorld*>(object)->pipeline);
}

// The mesh is read against the world's material list, so the sector must already map to a listed
// world; an existing mesh is replaced.
RwStream* SectorMeshRead(RwStream* stream, RwInt32 length, void* object, RwInt32, RwInt32) {
    RpWorldSector* sector = static_cast<RpWorldSector*>(object);
    RpWorld* world = RpWorldSectorGetWorld(sector);
    if (world == nullptr) return nullptr;
    if (sector->mesh != nullptr) RpMeshHeaderDestroy(sector->mesh);
    sector->mesh = RpMeshStreamRead(stream, length, world, &world->matList, sector->numVertices);
    return sector->mesh != nullptr ? stream : nullptr;
}
RwStream* SectorMeshWrite(RwStream* stream, RwInt32, const void* object, RwInt32, RwInt32) {
    const RpWorldSector* sector = static_cast<const RpWorldSector*>(object);
    RpWorld* world = RpWorldSectorGetWorld(sector);
    if (world == nullptr) return nullptr;
    return RpMeshStreamWrite(sector->mesh, world, stream, &world->matList) != nullptr ? stream : nullptr;
}
// 0 when the sector has no mesh.
RwInt32 SectorMeshSize(const void* object, RwInt32, RwInt32) {
    const RpWorldSector* sector = static_cast<const RpWorldSector*>(object);
    return sector->mesh != nullptr ? RpMeshStreamGetSize(sector->mesh, RpWorldSectorGetWorld(sector)) : 0;
}

// The native data calls report success as a flag; these wrappers turn it into the stream or null
// that the registry expects.
RwStream* NativeGeometryRead(RwStream* stream, RwInt32, void* object, RwInt32, RwInt32) {
    return RwD3D9NativeGeometryRead(stream, static_cast<RpGeometry*>(object)) ? stream : nullptr;
}
RwStream* NativeGeometryWrite(RwStream* stream, RwInt32, const void* object, RwInt32, RwInt32) {
    return RwD3D9NativeGeometryWrite(stream, static_cast<const RpGeometry*>(object)) ? stream : nullptr;
}
RwInt32 NativeGeometrySize(const void* object, RwInt32, RwInt32) {
    return RwD3D9NativeGeometryGetSize(static_cast<const RpGeometry*>(object));
}
RwStream* NativeSectorRead(RwStream* stream, RwInt32, void* object, RwInt32, RwInt32) {
    return RwD3D9NativeWorldSectorRead(stream, static_cast<RpWorldSector*>(object)) ? stream : nullptr;
}
RwStream* NativeSectorWrite(RwStream* stream, RwInt32, const void* object, RwInt32, RwInt32) {
    return RwD3D9NativeWorldSectorWrite(stream, static_cast<const RpWorldSector*>(object)) ? stream : nullptr;
}
RwInt32 NativeSectorSize(const void* object, RwInt32, RwInt32) {
    return RwD3D9NativeWorldSectorGetSize(static_cast<const RpWorldSector*>(object));
}

// Registers a block-less entry with stream callbacks.
bool StreamOnly(RwPluginRegistry* reg, RwUInt32 id, RwPluginDataChunkReadCallBack read,
                RwPluginDataChunkWriteCallBack write, RwPluginDataChunkGetSizeCallBack size) {
    return RwPluginRegistryRegister(reg, 0, id, nullptr, nullptr, nullptr) >= 0 &&
           RwPluginRegistrySetStreamCallbacks(reg, id, read, write, size) >= 0;
}

// Every registration is attempted even after one fails; each result is put before && ok so the
// call still runs when ok is already false.
RwBool RegisterExtensions() {
    bool ok = true;
    ok = RwEngineRegisterPlugin(static_cast<RwInt32>(sizeof(LibraryGlobals)), rwID_WORLDPLUGIN, LibraryOpen,
                                LibraryClose) >= 0 && ok;
    s_cameraExt = RwCameraRegisterPlugin(static_cast<RwInt32>(sizeof(RpWorldCameraExt)), rwID_WORLDPLUGIN,
                                         CameraConstruct, CameraDestruct, CameraCopy);
    s_atomicExt = RpAtomicRegisterPlugin(static_cast<RwInt32>(sizeof(RpWorldAtomicExt)), rwID_WORLDPLUGIN,
                                         AtomicConstruct, AtomicDestruct, nullptr);
    s_clumpExt = RpClumpRegisterPlugin(static_cast<RwInt32>(sizeof(RpWorldClumpExt)), rwID_WORLDPLUGIN,
                                       ClumpConstruct, nullptr, ClumpCopy);
    s_lightExt = RpLightRegisterPlugin(static_cast<RwInt32>(sizeof(RpWorldLightExt)), rwID_WORLDPLUGIN,
                                       LightConstruct, LightDestruct, LightCopy);
    ok = ok && s_cameraExt >= 0 && s_atomicExt >= 0 && s_clumpExt >= 0 && s_lightExt >= 0;
    ok = StreamOnly(&geometryTKList, rwID_BINMESHPLUGIN, RpGeometryMeshRead, RpGeometryMeshWrite, RpGeometryMeshSize) && ok;
    ok = StreamOnly(&sectorTKList, rwID_BINMESHPLUGIN, SectorMeshRead, SectorMeshWrite, SectorMeshSize) && ok;
    ok = StreamOnly(&geometryTKList, rwID_NATIVEDATAPLUGIN, NativeGeometryRead, NativeGeometryWrite,
                    NativeGeometrySize) && ok;
    ok = StreamOnly(&sectorTKList, rwID_NATIVEDATAPLUGIN, NativeSectorRead, NativeSectorWrite, NativeSectorSize) && ok;
    ok = StreamOnly(&atomicTKList, rwID_RIGHTTORENDER, RightsRead, RwD3D9AtomicRightsWrite, AtomicRightsSize) && ok;
    ok = StreamOnly(&worldTKList, rwID_RIGHTTORENDER, RightsRead, RwD3D9WorldRightsWrite, WorldRightsSize) && ok;
    ok = StreamOnly(&sectorTKList, rwID_RIGHTTORENDER, RightsRead, RwD3D9WorldSectorRightsWrite,
                    RwD3D9WorldSectorRightsGetSize) && ok;
    ok = StreamOnly(&materialTKList, rwID_RIGHTTORENDER, RightsRead, RwD3D9MaterialRightsWrite, MaterialRightsSize) && ok;
    return ok ? TRUE : FALSE;
}

// ---- worlds ----

WorldModule* Worlds() { return Block<WorldModule>(s_worldModule); }

// Ties are freed before the extensions are destructed, then the mesh. When the tree shares the
// world's block, its arrays and the sector itself are not freed one by one.
void FreeSector(RpWorldSector* sector, bool ownBlock) {
    if (sector->repEntry != nullptr) RwResourcesFreeEntry(sector->repEntry);
    while (sector->collAtomicsInWorldSector.next != &sector->collAtomicsInWorldSector) {
        FreeAtomicTie(RpTieFromSectorLink(sector->collAtomicsInWorldSector.next));
    }
    while (sector->lightsInWorldSector.next != &sector->lightsInWorldSector) {
        FreeLightTie(RpLightTieFromSectorLink(sector->lightsInWorldSector.next));
    }
    RwPluginRegistryDestructObject(&sectorTKList, sector);
    if (sector->mesh != nullptr) RpMeshHeaderDestroy(sector->mesh);
    sector->mesh = nullptr;
    if (ownBlock) return;
    void* arrays[] = {sector->polygons, sector->vertices, sector->normals, sector->preLitLum};
    for (void* array : arrays) {
        if (array != nullptr) RwFree(array);
    }
    for (RwTexCoords* set : sector->texCoords) {
        if (set != nullptr) RwFree(set);
    }
    RwFree(sector);
}

// Bit 1 of privateFlags marks a world whose tree lies in the world's own block. Both children are
// read before a plane is freed.
void FreeTree(RpWorld* world) {
    const bool ownBlock = (world->object.privateFlags & 1) != 0;
    RpSector* pending[kMaxPending];
    RwInt32 top = 0;
    RpSector* node = world->rootSector;
    while (node != nullptr) {
        RpSector* next = nullptr;
        if (IsSector(node)) {
            FreeSector(reinterpret_cast<RpWorldSector*>(node), ownBlock);
        } else {
            RpPlaneSector* plane = reinterpret_cast<RpPlaneSector*>(node);
            if (top < kMaxPending) pending[top++] = plane->rightSubTree;
            next = plane->leftSubTree;
            if (!ownBlock) RwFree(plane);
        }
        node = next != nullptr ? next : (top > 0 ? pending[--top] : nullptr);
    }
    world->rootSector = nullptr;
}

// Removes this world's entry if one exists; a world that never got one is left unchanged.
void Unlist(RpWorld* world) {
    WorldModule* m = Worlds();
    for (WorldListEntry* entry = m->first; entry != nullptr; entry = entry->next) {
        if (entry->world != world) continue;
        if (entry->prev != nullptr) entry->prev->next = entry->next;
        else m->first = entry->next;
        if (entry->next != nullptr) entry->next->prev = entry->prev;
        RwEngineFreeListFree(m->entries, entry);
        return;
    }
}

// Gives each distinct texture, raster and pipeline a small index in order of first use, through
// three scratch arrays of n slots. Example: textures A, B, A give 0, 1, 0. At most n distinct
// materials can be indexed, so no array outgrows its n slots.
RpMeshHeader* BuildSectorMesh(RpWorld* world, RpWorldSector* sector) {
    RpMeshBuilder* builder = RpMeshBuilderCreate(sector->numPolygons);
    if (builder == nullptr) return nullptr;
    const RwInt32 count = world->matList.numMaterials;
    if (count > 0) {
        const size_t n = static_cast<size_t>(count);
        void** scratch = static_cast<void**>(RwMalloc(3 * n * sizeof(void*), kScratchHint));
        if (scratch == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
            RpMeshBuilderDestroy(builder);
            return nullptr;
        }
        void** textures = scratch;
        void** rasters = scratch + n;
        void** pipelines = scratch + 2 * n;
        RwUInt16 used[3] = {0, 0, 0};
        auto position = [](void** array, RwUInt16& size, void* item) {
            for (RwUInt16 k = 0; k < size; ++k) {
                if (array[k] == item) return k;
            }
            array[size] = item;
            return size++;
        };
        bool ok = true;
        for (RwUInt16 p = 0; ok && p < sector->numPolygons; ++p) {
            const RpPolygon& polygon = sector->polygons[p];
            // Polygon material indices are relative to the sector's window into the world's
            // material list.
            const RwInt32 index = sector->matListWindowBase + polygon.matIndex;
            if (index >= count) {  // never read past the list
                RwErrorSetCommon(E_RW_BADPARAM);
                ok = false;
                break;
            }
            RpMaterial* material = world->matList.materials[index];
            // One index per material (the list's last for it) keeps the mesh sort strict.
            const RwInt32 key = RpMaterialListFindMaterialIndex(&world->matList, material);
            RwTexture* texture = material->texture;
            ok = RpMeshBuilderAddTriangle(builder, material, polygon.vertIndex[0], polygon.vertIndex[1],
                                          polygon.vertIndex[2], static_cast<RwUInt16>(key),
                                          position(textures, used[0], texture),
                                          position(rasters, used[1], texture != nullptr ? texture->raster : nullptr),
                                          position(pipelines, used[2], material->pipeline)) != nullptr;
        }
        RwFree(scratch);
        if (!ok) {
            RpMeshBuilderDestroy(builder);
            return nullptr;
        }
    }
    // The builder is destroyed here only when building the header fails.
    RpMeshHeader* header = RpMeshHeaderBuild(builder, (world->flags & 1) != 0);
    if (header == nullptr) RpMeshBuilderDestroy(builder);
    return header;
}

}  // namespace

// ---- library helpers ----

void RpWorldErrorSet(RwUInt32 code) {
    RwError error = {rwID_WORLDPLUGIN, code};
    RwErrorSet(&error);
}

// Zero-fills first so a short struct chunk leaves later fields 0 (16 bytes asked, 12 read: the
// last 4 stay 0); a chunk longer than size is refused.
RwBool RpWorldStructRead(RwStream* stream, void* out, RwUInt32 size) {
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) {
        RwErrorSetCommon(E_RW_READ);
        return FALSE;
    }
    std::memset(out, 0, size);
    if (length > size || RwStreamReadInt32(stream, static_cast<RwInt32*>(out), length) == nullptr) {
        RwErrorSetCommon(E_RW_READ);
        return FALSE;
    }
    return TRUE;
}

// Rights are reset first so those of an earlier object are never reapplied; they are applied only
// after all extensions have been read.
RwBool RpWorldReadExtensions(const RwPluginRegistry* reg, RwStream* stream, void* object) {
    s_rightsId = 0;
    s_rightsExtra = 0;
    if (!RwPluginRegistryReadExtensions(reg, stream, object)) return FALSE;
    if (s_rightsId != 0) RwPluginRegistryApplyRights(reg, s_rightsId, object, s_rightsExtra);
    return TRUE;
}

// Extension accessors, valid once RegisterExtensions has stored the offsets.
RpWorldCameraExt* RpWorldCameraGetExt(const RwCamera* camera) { return Ext<RpWorldCameraExt>(camera, s_cameraExt); }
RpWorldAtomicExt* RpWorldAtomicGetExt(const RpAtomic* atomic) { return Ext<RpWorldAtomicExt>(atomic, s_atomicExt); }
RpWorldClumpExt* RpWorldClumpGetExt(const RpClump* clump) { return Ext<RpWorldClumpExt>(clump, s_clumpExt); }
RpWorldLightExt* RpWorldLightGetExt(const RpLight* light) { return Ext<RpWorldLightExt>(light, s_lightExt); }

// Advances and returns the counter; the getter below only reads it.
RwUInt32 RpWorldNextClumpVisibilityStamp(void) { return ++Library()->clumpCounter; }
RwUInt32 RpWorldGetClumpVisibilityCounter(void) { return Library()->clumpCounter; }

// Each free unlinks the head, so the loop ends when the list is empty; the light version below
// works the same way.
void RpWorldAtomicFreeTies(RpAtomic* atomic) {
    while (atomic->llWorldSectorsInAtomic.next != &atomic->llWorldSectorsInAtomic) {
        FreeAtomicTie(RpTieFromAtomicLink(atomic->llWorldSectorsInAtomic.next));
    }
}

void RpWorldLightFreeTies(RpLight* light) {
    while (light->WorldSectorsInLight.next != &light->WorldSectorsInLight) {
        FreeLightTie(RpLightTieFromLightLink(light->WorldSectorsInLight.next));
    }
}

// Drops old ties, then ties to each sector touching the cube around the bounding sphere: centre
// (0,0,0), radius 2 gives -2 to 2 on each axis. On allocation failure it returns FALSE, keeping
// the ties made so far.
RwBool RpWorldTieAtomic(RpWorld* world, RpAtomic* atomic) {
    RpWorldAtomicFreeTies(atomic);
    const RwSphere* sphere = RpAtomicGetWorldBoundingSphere(atomic);
    const RwV3d r = {sphere->radius, sphere->radius, sphere->radius};
    RwBBox box;
    RwV3dAdd(&box.sup, &sphere->center, &r);
    RwV3dSub(&box.inf, &sphere->center, &r);
    return ForSectorsInBox(world, box, [atomic](RpWorldSector* sector) {
        RpTie* tie = static_cast<RpTie*>(RwEngineFreeListAlloc(Library()->atomicTies, kTieHint));
        if (tie == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
            return false;
        }
        tie->apAtom = atomic;
        tie->worldSector = sector;
        RwLLLinkAddAtHead(&sector->collAtomicsInWorldSector, &tie->lWorldSector);
        RwLLLinkAddAtHead(&atomic->llWorldSectorsInAtomic, &tie->lAtomic);
        return true;
    }) ? TRUE : FALSE;
}

// Same scheme as RpWorldTieAtomic, centred on the frame's world position with the light's radius;
// the light must have a frame, which LightSync checks before calling.
RwBool RpWorldTieLight(RpWorld* world, RpLight* light) {
    RpWorldLightFreeTies(light);
    const RwV3d& p = RwFrameGetLTM(RpLightGetFrame(light))->pos;
    const RwV3d r = {light->radius, light->radius, light->radius};
    RwBBox box;
    RwV3dAdd(&box.sup, &p, &r);
    RwV3dSub(&box.inf, &p, &r);
    return ForSectorsInBox(world, box, [light](RpWorldSector* sector) {
        RpLightTie* tie = static_cast<RpLightTie*>(RwEngineFreeListAlloc(Library()->lightTies, kTieHint));
        if (tie == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
            return false;
        }
        tie->light = light;
        tie->sect = sector;
        RwLLLinkAddAtHead(&sector->lightsInWorldSector, &tie->lWorldSector);
        RwLLLinkAddAtHead(&light->WorldSectorsInLight, &tie->lLight);
        return true;
    }) ? TRUE : FALSE;
}

// Registers the engine modules in list order, the object extensions and clump links; registration
// goes on after a failure and any failure makes the result FALSE. Entries of size 0 keep no engine
// block.
RwBool RpWorldPluginAttach(void) {
    // Attached once per engine: a second call finds its modules registered and changes nothing.
    if (RwEngineGetPluginOffset(rwID_MATERIALMODULE) >= 0) return TRUE;
    struct Module {
        RwUInt32 id;
        RwInt32 size;
        RwPluginObjectConstructor open;
        RwPluginObjectDestructor close;
    };
    const Module modules[] = {
        {rwID_MATERIALMODULE, static_cast<RwInt32>(sizeof(void*)), RpMaterialModuleOpen, RpMaterialModuleClose},
        {rwID_MESHMODULE, rpMESHMODULEGLOBALSSIZE, RpMeshModuleOpen, RpMeshModuleClose},
        {rwID_GEOMETRYMODULE, static_cast<RwInt32>(sizeof(RwInt32)), RwD3D9AtomicNodeModuleOpen,
         RwD3D9AtomicNodeModuleClose},
        {rwID_ATOMICCLUMPMODULE, rpATOMICCLUMPMODULEGLOBALSSIZE, RpAtomicClumpModuleOpen, RpAtomicClumpModuleClose},
        {rwID_LIGHTMODULE, static_cast<RwInt32>(sizeof(void*)), RpLightModuleOpen, RpLightModuleClose},
        {rwID_WORLDSECTORMODULE, 0, NothingToDo, NothingToDo},
        {rwID_WORLDMODULE, static_cast<RwInt32>(sizeof(WorldModule)), WorldModuleOpen, WorldModuleClose},
        {rwID_D3D9WORLDMODULE, 0, RwD3D9WorldModuleOpen, RwD3D9WorldModuleClose},
    };
    bool ok = true;
    for (const Module& module : modules) {
        ok = RwEngineRegisterPlugin(module.size, module.id, module.open, module.close) >= 0 && ok;
    }
    ok = RegisterExtensions() && ok;
    ok = RpClumpRegisterLinks() && ok;
    ok = RwD3D9WorldLibraryAttach() && ok;
    return ok ? TRUE : FALSE;
}

// Allocates the world and one root world sector covering the box. The world is listed before
// extensions are constructed so sector callbacks can find it; meshes are built last, and any
// failure unwinds only what was made.
RpWorld* RpWorldCreate(RwBBox* boundingBox) {
    RpWorld* world = static_cast<RpWorld*>(RwMalloc(static_cast<size_t>(worldTKList.sizeOfStruct), kWorldHint));
    RpWorldSector* sector =
        static_cast<RpWorldSector*>(RwMalloc(static_cast<size_t>(sectorTKList.sizeOfStruct), kWorldHint));
    if (world == nullptr || sector == nullptr) {
        if (world != nullptr) RwFree(world);
        if (sector != nullptr) RwFree(sector);
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    RwObjectInitialize(&world->object, rpWORLD, 0);
    RpMaterialListInitialise(&world->matList);
    world->flags = 0;
    world->renderOrder = rpWORLDRENDERBACK2FRONT;
    // Zeroed so counts and pointers start null and the sector holds no polygons.
    std::memset(sector, 0, sizeof(RpWorldSector));
    sector->type = -1;
    RwLLLinkInitialize(&sector->collAtomicsInWorldSector);
    RwLLLinkInitialize(&sector->lightsInWorldSector);
    sector->boundingBox = *boundingBox;
    sector->tightBoundingBox = *boundingBox;
    world->rootSector = reinterpret_cast<RpSector*>(sector);
    world->numTexCoordSets = 0;
    world->numClumpsInWorld = 0;
    world->worldOrigin = {0.0f, 0.0f, 0.0f};
    world->boundingBox = *boundingBox;
    RwLLLinkInitialize(&world->clumpList);
    // Clump iteration cursor; RpWorldRemoveClump moves it on when its clump leaves.
    world->currentClumpLink = &world->clumpList;
    RwLLLinkInitialize(&world->lightList);
    RwLLLinkInitialize(&world->directionalLightList);
    world->renderCallBack = RpWorldSectorDefaultRenderCallBack;
    world->pipeline = nullptr;
    WorldModule* m = Worlds();
    WorldListEntry* entry = static_cast<WorldListEntry*>(RwEngineFreeListAlloc(m->entries, kListHint));
    if (entry != nullptr) {  // without it the world works but its sectors cannot name it
        *entry = {world, static_cast<size_t>(worldTKList.sizeOfStruct), m->first, nullptr};
        if (m->first != nullptr) m->first->prev = entry;
        m->first = entry;
    }
    const bool constructed = RwPluginRegistryConstructObject(&worldTKList, world);
    const bool sectorConstructed = constructed && RwPluginRegistryConstructObject(&sectorTKList, sector);
    // Unwinding frees the tree through FreeTree only when the sector's extensions were
    // constructed, otherwise the bare block.
    if (!sectorConstructed || RpWorldSectorsBuildMeshes(world) == nullptr) {
        Unlist(world);
        RpMaterialListDestroy(&world->matList);
        if (sectorConstructed) {
            FreeTree(world);
        } else {
            RwFree(sector);
        }
        if (constructed) RwPluginRegistryDestructObject(&worldTKList, world);
        RwFree(world);
        return nullptr;
    }
    return world;
}

// Builds meshes only for sectors without one; ForAllSectors cannot stop early, so ok skips every
// sector after the first failure.
RpWorld* RpWorldSectorsBuildMeshes(RpWorld* world) {
    bool ok = true;
    ForAllSectors(world->rootSector, [&](RpWorldSector* sector) {
        if (!ok || sector->mesh != nullptr) return;
        sector->mesh = BuildSectorMesh(world, sector);
        ok = sector->mesh != nullptr;
    });
    return ok ? world : nullptr;
}

// Unlisted first so no lookup finds a half-destroyed world; ties go with the tree before the
// world's extensions are destructed.
RwBool RpWorldDestroy(RpWorld* world) {
    Unlist(world);
    RpMaterialListDestroy(&world->matList);
    FreeTree(world);
    RwPluginRegistryDestructObject(&worldTKList, world);
    RwFree(world);
    return TRUE;
}

// Links the clump at the head of the world's list, gives each atomic the world and requests its
// frame update so AtomicSync can tie it, then adds the clump's lights and cameras and stamps it
// with the current counter.
RpWorld* RpWorldAddClump(RpWorld* world, RpClump* clump) {
    RpWorldClumpExt* ext = RpWorldClumpGetExt(clump);
    if (ext->world != nullptr) {  // linking it twice would corrupt both lists
        RpWorldErrorSet(E_RP_WORLDOBJECTINWORLD);
        return nullptr;
    }
    RwLLLinkAddAtHead(&world->clumpList, &clump->inWorldLink);
    world->numClumpsInWorld += 1;
    ext->world = world;
    for (RwLLLink* link = clump->atomicList.next; link != &clump->atomicList; link = link->next) {
        RpAtomic* atomic = RpAtomicFromClumpLink(link);
        RpWorldAtomicGetExt(atomic)->world = world;
        if (RpAtomicGetFrame(atomic) != nullptr) RwFrameUpdateObjects(RpAtomicGetFrame(atomic));
    }
    RpClumpForAllLights(clump, [](RpLight* light, void* data) {
        RpWorldAddLight(static_cast<RpWorld*>(data), light);
        return light;
    }, world);
    RpClumpForAllCameras(clump, [](RwCamera* camera, void* data) {
        RpWorldAddCamera(static_cast<RpWorld*>(data), camera);
        return camera;
    }, world);
    if (RwFrame* frame = RpClumpGetFrame(clump)) {
        RwMatrixOptimize(RwFrameGetMatrix(frame), nullptr);
        RwFrameUpdateObjects(frame);
    }
    ext->visibilityStamp = Library()->clumpCounter;
    return world;
}

// The cursor is moved on first so a walk in progress skips the removed clump. Only atomics, lights
// and cameras in this world are detached; atomics also lose their render resources.
RpWorld* RpWorldRemoveClump(RpWorld* world, RpClump* clump) {
    RpWorldClumpExt* ext = RpWorldClumpGetExt(clump);
    if (ext->world == nullptr) {
        RpWorldErrorSet(E_RP_WORLDOBJECTNOTINWORLD);
        return nullptr;
    }
    if (world->currentClumpLink == &clump->inWorldLink) world->currentClumpLink = clump->inWorldLink.next;
    RwLLLinkRemove(&clump->inWorldLink);
    world->numClumpsInWorld -= 1;
    for (RwLLLink* link = clump->atomicList.next; link != &clump->atomicList; link = link->next) {
        RpAtomic* atomic = RpAtomicFromClumpLink(link);
        RpWorldAtomicExt* atomicExt = RpWorldAtomicGetExt(atomic);
        if (atomicExt->world != world) continue;
        if (atomic->repEntry != nullptr) RwResourcesFreeEntry(atomic->repEntry);
        RpWorldAtomicFreeTies(atomic);
        atomicExt->world = nullptr;
    }
    RpClumpForAllLights(clump, [](RpLight* light, void* data) {
        if (RpLightGetWorld(light) == data) RpWorldRemoveLight(static_cast<RpWorld*>(data), light);
        return light;
    }, world);
    RpClumpForAllCameras(clump, [](RwCamera* camera, void* data) {
        if (RwCameraGetWorld(camera) == data) RpWorldRemoveCamera(static_cast<RpWorld*>(data), camera);
        return camera;
    }, world);
    ext->world = nullptr;
    return world;
}

// The world is set before any frame update so LightSync sees it; positioned lights go to
// lightList, the rest to directionalLightList.
RpWorld* RpWorldAddLight(RpWorld* world, RpLight* light) {
    RpWorldLightGetExt(light)->world = world;
    RwLLLinkRemove(&light->inWorld);  // a light sits in one list only
    if (RpLightGetType(light) >= rpLIGHTPOSITIONINGSTART) {
        if (RpLightGetFrame(light) != nullptr) RwFrameUpdateObjects(RpLightGetFrame(light));
        RwLLLinkAddAtHead(&world->lightList, &light->inWorld);
    } else {
        RwLLLinkAddAtHead(&world->directionalLightList, &light->inWorld);
    }
    return world;
}

// Clears the world, frees the ties and leaves the light list.
RpWorld* RpWorldRemoveLight(RpWorld* world, RpLight* light) {
    RpWorldLightGetExt(light)->world = nullptr;
    RpWorldLightFreeTies(light);
    RwLLLinkRemove(&light->inWorld);
    return world;
}

RpWorld* RpWorldAddCamera(RpWorld* world, RwCamera* camera) {
    if (RwCameraGetFrame(camera) != nullptr) RwFrameUpdateObjects(RwCameraGetFrame(camera));
    RpWorldCameraGetExt(camera)->world = world;
    return world;
}

// Fails with E_RP_WORLDOBJECTNOTINWORLD when the camera is in no world; otherwise clears its world
// and resets position.
RpWorld* RpWorldRemoveCamera(RpWorld* world, RwCamera* camera) {
    RpWorldCameraExt* ext = RpWorldCameraGetExt(camera);
    if (ext->world == nullptr) {
        RpWorldErrorSet(E_RP_WORLDOBJECTNOTINWORLD);
        return nullptr;
    }
    ext->world = nullptr;
    ext->position = 0;
    return world;
}

RpWorld* RpClumpGetWorld(const RpClump* clump) { return RpWorldClumpGetExt(clump)->world; }
RpWorld* RpAtomicGetWorld(const RpAtomic* atomic) { return RpWorldAtomicGetExt(atomic)->world; }
RpWorld* RpLightGetWorld(const RpLight* light) { return RpWorldLightGetExt(light)->world; }
RpWorld* RwCameraGetWorld(const RwCamera* camera) { return RpWorldCameraGetExt(camera)->world; }

// A one-block world matches when the sector's address falls inside its recorded size; any other
// world is found by walking its tree. Worlds with no list entry are never found.
RpWorld* RpWorldSectorGetWorld(const RpWorldSector* sector) {
    for (WorldListEntry* entry = Worlds()->first; entry != nullptr; entry = entry->next) {
        RpWorld* world = entry->world;
        if ((world->object.privateFlags & 1) != 0) {
            const RwUInt8* start = reinterpret_cast<const RwUInt8*>(world);
            const RwUInt8* at = reinterpret_cast<const RwUInt8*>(sector);
            if (at >= start && at < start + entry->size) return world;
            continue;
        }
        bool found = false;
        ForAllSectors(world->rootSector, [&](RpWorldSector* candidate) { found = found || candidate == sector; });
        if (found) return world;
    }
    return nullptr;
}

// Returns the extension's offset in a world, or a negative value on failure.
RwInt32 RpWorldRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB) {
    return RwPluginRegistryRegister(&worldTKList, size, pluginID, constructCB, destructCB, copyCB);
}
RwInt32 RpWorldRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                    RwPluginDataChunkWriteCallBack writeCB, RwPluginDataChunkGetSizeCallBack getSizeCB) {
    return RwPluginRegistrySetStreamCallbacks(&worldTKList, pluginID, readCB, writeCB, getSizeCB);
}
RwInt32 RpWorldSectorRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                    RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB) {
    return RwPluginRegistryRegister(&sectorTKList, size, pluginID, constructCB, destructCB, copyCB);
}
RwInt32 RpWorldSectorRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                          RwPluginDataChunkWriteCallBack writeCB,
                                          RwPluginDataChunkGetSizeCallBack getSizeCB) {
    return RwPluginRegistrySetStreamCallbacks(&sectorTKList, pluginID, readCB, writeCB, getSizeCB);
}
