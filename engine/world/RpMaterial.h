// Materials: texture, colour, surface lighting and an optional pipeline for the triangles that
// name them. Materials are counted references shared through material lists, which hold one
// reference per entry.
#pragma once

#include "engine/core/RwPlugin.h"
#include "engine/core/RwTypes.h"

struct RwPipeline;
struct RwStream;
struct RwTexture;

constexpr RwUInt32 rwID_MATERIAL = 0x07;
constexpr RwUInt32 rwID_MATLIST = 0x08;
constexpr RwUInt32 rwID_MATERIALMODULE = 0x501;

struct RpMaterialSurfaceProperties {
    RwReal ambient;
    RwReal specular;
    RwReal diffuse;
};

struct RpMaterial {
    RwTexture* texture;  // counted reference; null: untextured
    RwRGBA color;
    RwPipeline* pipeline;  // null: the object's pipeline
    RpMaterialSurfaceProperties surfaceProps;
    RwInt16 refCount;
    // the plug-in blocks follow
};

struct RpMaterialList {
    RpMaterial** materials;
    RwInt32 numMaterials;
    RwInt32 space;
};

extern RwPluginRegistry materialTKList;

RpMaterial* RpMaterialCreate(void);
RwBool RpMaterialDestroy(RpMaterial* material);  // drops one reference; the last frees
inline RpMaterial* RpMaterialAddRef(RpMaterial* material) {
    ++material->refCount;
    return material;
}
RpMaterial* RpMaterialSetTexture(RpMaterial* material, RwTexture* texture);

// The material chunk (7), positioned after its header: struct, optional texture chunk and the
// extension chunk. A material whose extensions carry a right-to-render id gets that plug-in's
// rights callback.
RpMaterial* RpMaterialStreamRead(RwStream* stream);

RwInt32 RpMaterialRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                 RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RpMaterialRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                       RwPluginDataChunkWriteCallBack writeCB,
                                       RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RpMaterialSetStreamRightsCallBack(RwUInt32 pluginID, RwPluginDataChunkRightsCallBack rightsCB);
RwInt32 RpMaterialGetPluginOffset(RwUInt32 pluginID);

RpMaterialList* RpMaterialListInitialise(RpMaterialList* list);
RpMaterialList* RpMaterialListDestroy(RpMaterialList* list);
inline RpMaterial* RpMaterialListGetMaterial(const RpMaterialList* list, RwInt32 index) {
    return list->materials[index];
}
inline RwInt32 RpMaterialListGetNumMaterials(const RpMaterialList* list) { return list->numMaterials; }
RwInt32 RpMaterialListAppendMaterial(RpMaterialList* list, RpMaterial* material);  // new index or -1
RwInt32 RpMaterialListFindMaterialIndex(const RpMaterialList* list, const RpMaterial* material);
// The material list chunk (8), positioned after its header. Entries are -1 for a material
// chunk that follows, else the index of an earlier entry; a forward or out-of-range index, or a
// count the struct cannot hold, fails the read with the list left empty.
RpMaterialList* RpMaterialListStreamRead(RwStream* stream, RpMaterialList* list);

// Engine module 0x501: the material free list.
void* RpMaterialModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RpMaterialModuleClose(void* instance, RwInt32 offset, RwInt32 size);
