// Stand-ins for the core modules that the engine registers but that are not built yet
// (vectors, matrices, frames, cameras, images, rasters, textures, pipelines, immediate-mode
// 3D). Each keeps its registration size and id; its open and close do nothing. Each is
// replaced here, one by one, when its module arrives.
#pragma once

#include "engine/core/RwPlugin.h"
#include "engine/core/RwTypes.h"

// --- Built modules: vectors, matrices, frames (their headers declare the hooks and globals sizes) ---
#include "engine/core/RwFrame.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwVector.h"
// --- end of built modules: vectors, matrices, frames ---

// Sizes of the module globals. Those that hold a single free list are a pointer wide.
enum : RwInt32 {
    rwCAMERAMODULEGLOBALSSIZE = static_cast<RwInt32>(sizeof(void*)),
    rwIMAGEMODULEGLOBALSSIZE = 544,
    rwRASTERMODULEGLOBALSSIZE = 100,
    rwTEXTUREMODULEGLOBALSSIZE = 52,
    rwPIPEMODULEGLOBALSSIZE = 96,
    rwIM3DMODULEGLOBALSSIZE = 116,
};

void* RwCameraModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwCameraModuleClose(void* instance, RwInt32 offset, RwInt32 size);
void* RwImageModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwImageModuleClose(void* instance, RwInt32 offset, RwInt32 size);
void* RwRasterModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwRasterModuleClose(void* instance, RwInt32 offset, RwInt32 size);
void* RwTextureModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwTextureModuleClose(void* instance, RwInt32 offset, RwInt32 size);
void* RwPipelineModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwPipelineModuleClose(void* instance, RwInt32 offset, RwInt32 size);
void* RwIm3DModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwIm3DModuleClose(void* instance, RwInt32 offset, RwInt32 size);

// The image module builds its gamma tables at engine start from the device's gamma.
RwBool RwImageBuildGammaTables(RwReal gamma);

// The raster registry (the driver attaches its raster extension to it before the engine
// opens). Base size of the raster record until the raster module defines it.
enum : RwInt32 { rwRASTERBASESIZE = 52 };
extern RwPluginRegistry rasterTKList;
RwInt32 RwRasterRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                               RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RwRasterGetPluginOffset(RwUInt32 pluginID);

// Image formats, the raster character set and texture dictionaries, as the shell calls them at
// engine start and stop. No image can be read and no dictionary exists until their modules arrive.
struct RwImage;
struct RwTexDictionary;
typedef RwImage* (*RwImageCallBackRead)(const RwChar* imageName);
typedef RwImage* (*RwImageCallBackWrite)(RwImage* image, const RwChar* imageName);
typedef RwTexDictionary* (*RwTexDictionaryCallBack)(RwTexDictionary* dict, void* data);

RwBool   RwImageRegisterImageFormat(const RwChar* imageFormatExtension, RwImageCallBackRead imageRead,
                                    RwImageCallBackWrite imageWrite);
RwImage* RtBMPImageRead(const RwChar* imageName);
RwImage* RtPNGImageRead(const RwChar* imageName);
RwBool   RtCharsetOpen(void);
void     RtCharsetClose(void);
const RwTexDictionaryCallBack* RwTexDictionaryForAll(RwTexDictionaryCallBack callBack, void* data);
RwBool   RwTexDictionaryDestroy(RwTexDictionary* dict);
