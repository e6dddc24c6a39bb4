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

// ---- Built modules: images and textures (image formats and the readers the shell registers,
// the character set, texture dictionaries) ----
#include "engine/core/RtBMP.h"
#include "engine/core/RtCharset.h"
#include "engine/core/RtPNG.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwTexture.h"
// ---- end of built modules: images and textures ----

// Sizes of the module globals. Those that hold a single free list are a pointer wide.
enum : RwInt32 {
    rwCAMERAMODULEGLOBALSSIZE = static_cast<RwInt32>(sizeof(void*)),
    rwPIPEMODULEGLOBALSSIZE = 96,
    rwIM3DMODULEGLOBALSSIZE = 116,
};

void* RwCameraModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwCameraModuleClose(void* instance, RwInt32 offset, RwInt32 size);
void* RwPipelineModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwPipelineModuleClose(void* instance, RwInt32 offset, RwInt32 size);
void* RwIm3DModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwIm3DModuleClose(void* instance, RwInt32 offset, RwInt32 size);
