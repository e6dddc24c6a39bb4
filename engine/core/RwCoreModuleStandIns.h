// Stand-ins for the core modules that the engine registers but that are not built yet
// (images, textures). Each keeps its registration size and
// id; its open and close do nothing. Each is replaced here, one by one, when its module
// arrives; the built modules are included from their own headers.
#pragma once

#include "engine/core/RwPlugin.h"
#include "engine/core/RwTypes.h"

// ---- Built modules: rasters, pipelines, immediate-mode 3D ----
#include "engine/core/RwIm3D.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwRaster.h"
// ---- end of built modules: rasters, pipelines, immediate-mode 3D ----

// --- Built modules: vectors, matrices, frames, cameras (their headers declare the hooks and
// globals sizes) ---
#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwVector.h"
// --- end of built modules: vectors, matrices, frames, cameras ---

// Sizes of the module globals. Those that hold a single free list are a pointer wide.
enum : RwInt32 {
    rwIMAGEMODULEGLOBALSSIZE = 544,
    rwTEXTUREMODULEGLOBALSSIZE = 52,
};

void* RwImageModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwImageModuleClose(void* instance, RwInt32 offset, RwInt32 size);
void* RwTextureModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwTextureModuleClose(void* instance, RwInt32 offset, RwInt32 size);

// The image module builds its gamma tables at engine start from the device's gamma.
RwBool RwImageBuildGammaTables(RwReal gamma);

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
