/*
 * Manages clumps and the module block that holds the atomic and clump free lists, and reads clumps
 * from a stream. RpAtomicClumpModuleOpen must run first, because it records s_offset and creates
 * both free lists that RpClumpCreate and the atomic code allocate from. Atomics join a clump
 * through their own inClumpLink. Lights and cameras join through an RpClumpLink plug-in block,
 * whose offsets come from RpClumpRegisterLinks. Destroying a clump destroys everything linked to
 * it and its frame hierarchy. RpClumpStreamRead builds the clump in stream order: counts, frame
 * list, geometry list, atomics, lights and cameras, then extensions.
 */
#include "engine/world/RpClump.h"

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwStream.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpWorld.h"

// Starts at the bare RpClump size; RpAtomicClumpModuleOpen sizes the clump free list from
// sizeOfStruct as it stands at open.
RwPluginRegistry clumpTKList = RWPLUGINREGISTRY_INITIALISER(static_cast<RwInt32>(sizeof(RpClump)));

namespace {

// Memory hints: a duration class combined with the chunk ID the memory is for.
enum : RwUInt32 {
    kClumpHint = rwMEMHINTDUR_EVENT | rwID_CLUMP,
    kListsHint = rwMEMHINTDUR_GLOBAL | rwID_ATOMICCLUMPMODULE,
    kGeometryListHint = rwMEMHINTDUR_EVENT | rwID_GEOMETRY,
};

// Lives inside the engine instance at s_offset; its size is rpATOMICCLUMPMODULEGLOBALSSIZE, two
// pointers.
struct AtomicClumpModule {
    RwFreeList* atomics;
    RwFreeList* clumps;
};

// Set by RpAtomicClumpModuleOpen; the link offsets are set by RpClumpRegisterLinks and stay -1
// until then.
RwInt32 s_offset = -1;
RwInt32 s_lightLinkOffset = -1;
RwInt32 s_cameraLinkOffset = -1;

AtomicClumpModule* Module() {
    return reinterpret_cast<AtomicClumpModule*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_offset);
}

// The RpClumpLink block sitting offset bytes into a light or camera.
RpClumpLink* LinkOf(const void* object, RwInt32 offset) {
    return reinterpret_cast<RpClumpLink*>(const_cast<RwUInt8*>(static_cast<const RwUInt8*>(object)) + offset);
}

// Inverse of LinkOf: from the list link inside an RpClumpLink, back to the light or camera that
// carries it.
template <typename T>
T* FromLink(RwLLLink* link, RwInt32 offset) {
    return reinterpret_cast<T*>(reinterpret_cast<RwUInt8*>(link) - offsetof(RpClumpLink, link) - offset);
}

// A newly made light or camera belongs to no clump.
void* LinkConstruct(void* object, RwInt32 offset, RwInt32) {
    RpClumpLink* link = LinkOf(object, offset);
    link->clump = nullptr;
    RwLLLinkInitialize(&link->link);
    return object;
}

// A light or camera destroyed while still in its clump leaves the clump's list.
void* LinkDestruct(void* object, RwInt32 offset, RwInt32) {
    RpClumpLink* link = LinkOf(object, offset);
    // Only a linked object is unlinked; the clump pointer marks whether the link is in a list.
    if (link->clump != nullptr) RwLLLinkRemove(&link->link);
    link->clump = nullptr;
    return object;
}

// Calls callback for each object of the list until one returns null; the callback may destroy
// the object it is given.
template <typename ObjectOf, typename CallBack>
void ForAllInList(RwLLLink* head, ObjectOf objectOf, CallBack callback, void* data) {
    for (RwLLLink* link = head->next; link != head;) {
        // Read before the callback runs, so destroying the current object still leaves the walk a
        // valid next link.
        RwLLLink* next = link->next;
        if (callback(objectOf(link), data) == nullptr) break;
        link = next;
    }
}

// Installed by RpClumpCreate and by RpClumpSetCallBack for null, so a clump's callback is never
// null.
RpClump* DefaultCallBack(RpClump* clump, void*) { return clump; }

// Walks the whole list on every call, so the cost grows with the list length.
RwInt32 Count(const RwLLLink* head) {
    RwInt32 n = 0;
    for (const RwLLLink* link = head->next; link != head; link = link->next) ++n;
    return n;
}

// Used at module close for clumps that were never destroyed.
void* DestroyLeftOverClump(void* entry, void*) {
    RpClumpDestroy(static_cast<RpClump*>(entry));
    return entry;
}

void* DestroyLeftOverAtomic(void* entry, void*) {
    RpAtomicDestroy(static_cast<RpAtomic*>(entry));
    return entry;
}

// Returns the memory only; plug-in destructors must already have run or never have run.
void FreeClump(RpClump* clump) { RwEngineFreeListFree(Module()->clumps, clump); }

// The counts were bounded by the clump's bytes (CountsFit), so their sum is small; it is still
// taken in 64 bits, as stored values are never added in 32.
bool ReadLightsAndCameras(RwStream* stream, RpClump* clump, const RwFrameList& frames, RwInt32 lights,
                          RwInt32 cameras) {
    const RwInt64 total = static_cast<RwInt64>(lights) + cameras;
    for (RwInt64 i = 0; i < total; ++i) {
        RwInt32 frameIndex = 0;
        if (!RpWorldStructRead(stream, &frameIndex, sizeof(frameIndex))) return false;
        // The first `lights` entries are lights and the rest are cameras, e.g. lights 2 and
        // cameras 1 gives i = 0 and 1 as lights and i = 2 as a camera.
        const bool light = i < lights;
        if (!RwStreamFindChunk(stream, light ? rwID_LIGHT : rwID_CAMERA, nullptr, nullptr)) return false;
        void* object = light ? static_cast<void*>(RpLightStreamRead(stream)) : static_cast<void*>(RwCameraStreamRead(stream));
        if (object == nullptr) return false;
        // An object with an index outside the frame list is not yet in the clump, so it is
        // destroyed here and the read fails.
        const bool framed = frameIndex >= 0 && frameIndex < frames.numFrames;
        if (light) {
            RpLight* l = static_cast<RpLight*>(object);
            if (!framed) {
                RpLightDestroy(l);
                return false;
            }
            RpLightSetFrame(l, frames.frames[frameIndex]);
            RpClumpAddLight(clump, l);
        } else {
            RwCamera* c = static_cast<RwCamera*>(object);
            if (!framed) {
                RwCameraDestroy(c);
                return false;
            }
            RwCameraSetFrame(c, frames.frames[frameIndex]);
            RpClumpAddCamera(clump, c);
        }
    }
    return true;
}

// Whether the bytes left can hold what the clump's counts announce: an atomic is at least its
// chunk header, a light or camera at least its frame-index struct header and its own chunk
// header. Checked before anything is built, in 64 bits, so no count can make a long loop or
// an overflowing sum.
bool CountsFit(RwStream* stream, const RwInt32 counts[3]) {
    if (counts[0] < 0 || counts[1] < 0 || counts[2] < 0) return false;
    const RwUInt64 atomics = static_cast<RwUInt64>(counts[0]);
    const RwUInt64 lightsAndCameras = static_cast<RwUInt64>(counts[1]) + static_cast<RwUInt64>(counts[2]);
    // With H the chunk header size, counts {2, 1, 1} need 2H + (1 + 1)·2H = 6H bytes left. The
    // sums are taken in unsigned 64 bits, where RwInt32 counts cannot overflow.
    return atomics * rwCHUNKHEADERSIZE + lightsAndCameras * 2 * rwCHUNKHEADERSIZE <= RwStreamGetBytesLeft(stream);
}

bool ReadGeometryList(RwStream* stream, RpGeometryList* list) {
    RwUInt32 length = 0;
    RwInt32 count = 0;
    // A geometry list longer than what the stream still holds is refused before its count is read.
    if (!RwStreamFindChunk(stream, rwID_GEOMETRYLIST, &length, nullptr) || length > RwStreamGetBytesLeft(stream) ||
        !RpWorldStructRead(stream, &count, sizeof(count))) {
        return false;
    }
    // Each geometry is a chunk of its own: at least a header apiece must follow the struct.
    if (count < 0 || static_cast<RwUInt64>(count) * rwCHUNKHEADERSIZE > length) {
        RwErrorSetCommon(E_RW_READ);
        return false;
    }
    // An empty list stays null, which RpAtomicStreamRead takes to mean that each atomic carries
    // its own geometry.
    if (count == 0) return true;
    list->geometries = static_cast<RpGeometry**>(RwMalloc(sizeof(RpGeometry*) * static_cast<size_t>(count), kGeometryListHint));
    if (list->geometries == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return false;
    }
    for (RwInt32 i = 0; i < count; ++i) {
        RpGeometry* geometry = nullptr;
        if (RwStreamFindChunk(stream, rwID_GEOMETRY, nullptr, nullptr)) geometry = RpGeometryStreamRead(stream);
        // The geometries already stored stay in the list, and the caller's RpGeometryListDestroy
        // frees them.
        if (geometry == nullptr) return false;
        // numGeoms grows only after a geometry is stored, so it always counts exactly the entries
        // that RpGeometryListDestroy must free.
        list->geometries[list->numGeoms++] = geometry;
    }
    return true;
}

// Frames beyond the first that have no parent would be owned by nobody. Walked from the end:
// a frame's descendants come after it, so a destroyed hierarchy is never read again.
bool OneRoot(RwFrameList& frames) {
    bool ok = true;
    // Stops at 1 because frame 0 is the clump's root and has no parent by design.
    for (RwInt32 i = frames.numFrames - 1; i >= 1; --i) {
        if (RwFrameGetParent(frames.frames[i]) == nullptr) {
            RwFrameDestroyHierarchy(frames.frames[i]);
            // Any stray root fails the read, even though the frame has already been freed.
            ok = false;
        }
    }
    return ok;
}

}  // namespace

// Runs at engine close and after a failed open, so either list may be null. Clumps go first, and
// destroying them also destroys their atomics. The atomic pass then meets only atomics that were
// in no clump.
void* RpAtomicClumpModuleClose(void* instance, RwInt32 offset, RwInt32) {
    AtomicClumpModule* m = reinterpret_cast<AtomicClumpModule*>(static_cast<RwUInt8*>(instance) + offset);
    if (m->clumps != nullptr) {
        RwFreeListForAllUsed(m->clumps, DestroyLeftOverClump, nullptr);
        RwFreeListDestroy(m->clumps);
    }
    if (m->atomics != nullptr) {
        RwFreeListForAllUsed(m->atomics, DestroyLeftOverAtomic, nullptr);
        RwFreeListDestroy(m->atomics);
    }
    // Cleared so that a second close does nothing.
    m->atomics = m->clumps = nullptr;
    return instance;
}

// s_offset is stored before the lists are made, because Module() depends on it.
void* RpAtomicClumpModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    s_offset = offset;
    AtomicClumpModule* m = reinterpret_cast<AtomicClumpModule*>(static_cast<RwUInt8*>(instance) + offset);
    // Entries are sized from the registries as they stand now, so plug-ins registered after open
    // do not fit. Each block holds 128 entries.
    m->atomics = RwFreeListCreate(atomicTKList.sizeOfStruct, 128, sizeof(void*), kListsHint);
    m->clumps = RwFreeListCreate(clumpTKList.sizeOfStruct, 128, sizeof(void*), kListsHint);
    // One list may exist while the other failed; close destroys whichever was made.
    if (m->atomics == nullptr || m->clumps == nullptr) {
        RpAtomicClumpModuleClose(instance, offset, 0);
        return nullptr;
    }
    return instance;
}

RwFreeList* RpAtomicClumpGetAtomicFreeList(void) { return Module()->atomics; }

// Both blocks share ID 0x10. A negative offset means a registration failed, and the lists of that
// kind cannot be used.
RwBool RpClumpRegisterLinks(void) {
    s_cameraLinkOffset = RwCameraRegisterPlugin(static_cast<RwInt32>(sizeof(RpClumpLink)), rwID_CLUMPLINK,
                                                LinkConstruct, LinkDestruct, nullptr);
    s_lightLinkOffset = RpLightRegisterPlugin(static_cast<RwInt32>(sizeof(RpClumpLink)), rwID_CLUMPLINK,
                                              LinkConstruct, LinkDestruct, nullptr);
    return s_cameraLinkOffset >= 0 && s_lightLinkOffset >= 0;
}

// Also works on a list that was only partly filled. The reset makes a second call do nothing.
void RpGeometryListDestroy(RpGeometryList* list) {
    for (RwInt32 i = 0; i < list->numGeoms; ++i) RpGeometryDestroy(list->geometries[i]);
    if (list->geometries != nullptr) RwFree(list->geometries);
    list->geometries = nullptr;
    list->numGeoms = 0;
}

// Requires the module to be open: the clump comes from Module()->clumps.
RpClump* RpClumpCreate(void) {
    RpClump* clump = static_cast<RpClump*>(RwEngineFreeListAlloc(Module()->clumps, kClumpHint));
    if (clump == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    RwObjectInitialize(&clump->object, rpCLUMP, 0);
    RwLLLinkInitialize(&clump->atomicList);
    RwLLLinkInitialize(&clump->lightList);
    RwLLLinkInitialize(&clump->cameraList);
    RwLLLinkInitialize(&clump->inWorldLink);
    clump->callback = DefaultCallBack;
    // Constructor failure returns the memory without destructors, since the object was never
    // completed.
    if (!RwPluginRegistryConstructObject(&clumpTKList, clump)) {
        FreeClump(clump);
        return nullptr;
    }
    return clump;
}

// Plug-in data is destructed first, then atomics, lights and cameras, then the frame hierarchy,
// and last the memory.
RwBool RpClumpDestroy(RpClump* clump) {
    RwPluginRegistryDestructObject(&clumpTKList, clump);
    while (clump->atomicList.next != &clump->atomicList) RpAtomicDestroy(RpAtomicFromClumpLink(clump->atomicList.next));
    while (clump->lightList.next != &clump->lightList) {
        // The light's link destructor removes it from lightList, so each pass shortens the list;
        // the camera loop below works the same way.
        RpClumpDestroyLight(FromLink<RpLight>(clump->lightList.next, s_lightLinkOffset), nullptr);
    }
    while (clump->cameraList.next != &clump->cameraList) {
        RpClumpDestroyCamera(FromLink<RwCamera>(clump->cameraList.next, s_cameraLinkOffset), nullptr);
    }
    RwFrameDestroyHierarchy(RpClumpGetFrame(clump));
    FreeClump(clump);
    return TRUE;
}

// The atomic must not be in another clump. Insertion at the head makes iteration run newest first.
RpClump* RpClumpAddAtomic(RpClump* clump, RpAtomic* atomic) {
    RwLLLinkAddAtHead(&clump->atomicList, &atomic->inClumpLink);
    atomic->clump = clump;
    return clump;
}

RpClump* RpClumpRemoveAtomic(RpClump* clump, RpAtomic* atomic) {
    RwLLLinkRemove(&atomic->inClumpLink);
    atomic->clump = nullptr;
    return clump;
}

// Needs RpClumpRegisterLinks to have run; the link offset is used as it stands.
RpClump* RpClumpAddLight(RpClump* clump, RpLight* light) {
    RpClumpLink* link = LinkOf(light, s_lightLinkOffset);
    RwLLLinkAddAtHead(&clump->lightList, &link->link);
    link->clump = clump;
    return clump;
}

RpClump* RpClumpRemoveLight(RpClump* clump, RpLight* light) {
    RpClumpLink* link = LinkOf(light, s_lightLinkOffset);
    RwLLLinkRemove(&link->link);
    link->clump = nullptr;
    return clump;
}

RpClump* RpClumpAddCamera(RpClump* clump, RwCamera* camera) {
    RpClumpLink* link = LinkOf(camera, s_cameraLinkOffset);
    RwLLLinkAddAtHead(&clump->cameraList, &link->link);
    link->clump = clump;
    return clump;
}

// The link's destructor takes the light or camera out of its clump.
RpLight* RpClumpDestroyLight(RpLight* light, void*) {
    RpLightDestroy(light);
    return light;
}

RwCamera* RpClumpDestroyCamera(RwCamera* camera, void*) {
    RwCameraDestroy(camera);
    return camera;
}

// Reads the link block, so the result is null for a light in no clump.
RpClump* RpLightGetClump(const RpLight* light) { return LinkOf(light, s_lightLinkOffset)->clump; }
RpClump* RwCameraGetClump(const RwCamera* camera) { return LinkOf(camera, s_cameraLinkOffset)->clump; }

// Null restores the default, keeping callback callable.
RpClump* RpClumpSetCallBack(RpClump* clump, RpClumpCallBack callback) {
    clump->callback = callback != nullptr ? callback : DefaultCallBack;
    return clump;
}

RwInt32 RpClumpGetNumAtomics(const RpClump* clump) { return Count(&clump->atomicList); }
RwInt32 RpClumpGetNumLights(const RpClump* clump) { return Count(&clump->lightList); }
RwInt32 RpClumpGetNumCameras(const RpClump* clump) { return Count(&clump->cameraList); }

// The walk stops at the first null return, and the clump is returned either way.
RpClump* RpClumpForAllAtomics(RpClump* clump, RpAtomicCallBack callback, void* data) {
    ForAllInList(&clump->atomicList, RpAtomicFromClumpLink, callback, data);
    return clump;
}

// The lambda turns each list link back into its light through the registered offset.
RpClump* RpClumpForAllLights(RpClump* clump, RpLightCallBack callback, void* data) {
    ForAllInList(&clump->lightList, [](RwLLLink* link) { return FromLink<RpLight>(link, s_lightLinkOffset); },
                 callback, data);
    return clump;
}

RpClump* RpClumpForAllCameras(RpClump* clump, RwCameraCallBack callback, void* data) {
    ForAllInList(&clump->cameraList, [](RwLLLink* link) { return FromLink<RwCamera>(link, s_cameraLinkOffset); },
                 callback, data);
    return clump;
}

RpClump* RpClumpClone(RpClump* clump) {
    RwFrame* sourceRoot = RpClumpGetFrame(clump);
    // A clump without a root frame cannot be cloned: atomics are placed by mapping their frames
    // into the cloned hierarchy.
    if (sourceRoot == nullptr) return nullptr;
    RpClump* clone = RpClumpCreate();
    if (clone == nullptr) return nullptr;
    RwFrame* root = RwFrameCloneHierarchy(sourceRoot);
    if (root == nullptr) {
        RpClumpDestroy(clone);
        return nullptr;
    }
    RpClumpSetFrame(clone, root);
    bool ok = true;
    for (RwLLLink* link = clump->atomicList.next; ok && link != &clump->atomicList; link = link->next) {
        RpAtomic* source = RpAtomicFromClumpLink(link);
        RwFrame* frame = RpAtomicGetFrame(source);
        // An atomic without a frame has no place in the clone, so the whole clone fails.
        RpAtomic* copy = frame != nullptr ? RpAtomicClone(source) : nullptr;
        ok = copy != nullptr;
        if (!ok) break;
        RpAtomicSetFrame(copy, RwFrameGetRoot(frame));  // while cloning, a source frame's root names its clone
        RpClumpAddAtomic(clone, copy);
    }
    // Runs on success and failure alike, so the source hierarchy's roots point back at its own
    // frames before the clone is kept or destroyed.
    RwFramePropagateRoot(sourceRoot);
    if (!ok) {
        RpClumpDestroy(clone);
        return nullptr;
    }
    // Plug-in data is copied only once every atomic has been cloned.
    clone->callback = clump->callback;
    RwPluginRegistryCopyObject(&clumpTKList, clone, clump);
    return clone;
}

RpClump* RpClumpStreamRead(RwStream* stream) {
    RwInt32 counts[3];
    // Three words in order: atomic, light and camera counts.
    if (!RpWorldStructRead(stream, counts, sizeof(counts))) return nullptr;
    if (!CountsFit(stream, counts)) {
        RwErrorSetCommon(E_RW_READ);  // counts the clump cannot hold
        return nullptr;
    }
    RpClump* clump = RpClumpCreate();
    if (clump == nullptr) return nullptr;
    RwFrameList frames = {nullptr, 0};
    RpGeometryList geometries = {nullptr, 0};
    bool framesRead = RwStreamFindChunk(stream, rwID_FRAMELIST, nullptr, nullptr) &&
                      RwFrameListStreamRead(stream, &frames) != nullptr;
    bool ok = framesRead;
    if (ok) {
        // Frame 0 becomes the root only when the list has frames; a clump read with none keeps a
        // null frame.
        if (frames.numFrames > 0) RpClumpSetFrame(clump, frames.frames[0]);
        ok = OneRoot(frames);
    }
    ok = ok && ReadGeometryList(stream, &geometries);
    // Each atomic's frame and geometry indices are resolved against the two lists just read.
    for (RwInt32 i = 0; ok && i < counts[0]; ++i) {
        RpAtomic* atomic = nullptr;
        if (RwStreamFindChunk(stream, rwID_ATOMIC, nullptr, nullptr)) {
            atomic = RpAtomicStreamRead(stream, &frames, &geometries);
        }
        ok = atomic != nullptr;
        if (ok) RpClumpAddAtomic(clump, atomic);
    }
    ok = ok && ReadLightsAndCameras(stream, clump, frames, counts[1], counts[2]);
    // Always freed here: the list's own reference to each geometry is dropped once the atomics
    // have taken theirs.
    RpGeometryListDestroy(&geometries);
    // The list is let go once atomics, lights and cameras have been given their frames; the frames
    // stay in the clump's hierarchy.
    if (framesRead) RwFrameListDeinit(&frames);
    // Extensions are read only when everything before them succeeded.
    ok = ok && RwPluginRegistryReadExtensions(&clumpTKList, stream, clump);
    if (!ok) {
        RwErrorSetCommon(E_RW_READ);
        // Destroying the clump frees every atomic, light, camera and frame attached so far.
        RpClumpDestroy(clump);
        return nullptr;
    }
    return clump;
}

RwInt32 RpClumpRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB) {
    return RwPluginRegistryRegister(&clumpTKList, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RpClumpGetPluginOffset(RwUInt32 pluginID) { return RwPluginRegistryGetOffset(&clumpTKList, pluginID); }
