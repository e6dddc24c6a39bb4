// Stand-ins for the core modules that the engine registers but that are not built yet
// (vectors, matrices, frames, cameras, images, textures). Each keeps its registration size and
// id; its open and close do nothing. Each is replaced here, one by one, when its module
// arrives; the built modules are included from their own headers.
#pragma once

#include "engine/core/RwPlugin.h"
#include "engine/core/RwTypes.h"

// --- Built modules: vectors, matrices, frames (their headers declare the hooks and globals sizes) ---
#include "engine/core/RwFrame.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwVector.h"
// --- end of built modules: vectors, matrices, frames ---

// ---- Built modules: rasters ----
#include "engine/core/RwRaster.h"
// ---- end of built modules: rasters ----

// ---- Built modules: images (image formats and the readers the shell registers) ----
#include "engine/core/RtBMP.h"
#include "engine/core/RtPNG.h"
#include "engine/core/RwImage.h"
// ---- end of built modules: images ----

// Sizes of the module globals. Those that hold a single free list are a pointer wide.
enum : RwInt32 {
    rwCAMERAMODULEGLOBALSSIZE = static_cast<RwInt32>(sizeof(void*)),
    rwTEXTUREMODULEGLOBALSSIZE = 52,
    rwPIPEMODULEGLOBALSSIZE = 96,
    rwIM3DMODULEGLOBALSSIZE = 116,
};

void* RwCameraModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwCameraModuleClose(void* instance, RwInt32 offset, RwInt32 size);
void* RwTextureModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwTextureModuleClose(void* instance, RwInt32 offset, RwInt32 size);
void* RwPipelineModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwPipelineModuleClose(void* instance, RwInt32 offset, RwInt32 size);
void* RwIm3DModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwIm3DModuleClose(void* instance, RwInt32 offset, RwInt32 size);

// The raster character set and texture dictionaries, as the shell calls them at engine start
// and stop. No dictionary exists until their modules arrive.
struct RwTexDictionary;
typedef RwTexDictionary* (*RwTexDictionaryCallBack)(RwTexDictionary* dict, void* data);

RwBool   RtCharsetOpen(void);
void     RtCharsetClose(void);
const RwTexDictionaryCallBack* RwTexDictionaryForAll(RwTexDictionaryCallBack callBack, void* data);
RwBool   RwTexDictionaryDestroy(RwTexDictionary* dict);
