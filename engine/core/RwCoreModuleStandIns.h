// The core modules that the engine registers, each from its own header (the shell includes this
// one for the image formats, the character set and the dictionary teardown). Stand-ins for
// modules not built yet would go here, keeping their registration size and id.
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

// ---- Built modules: images and textures (image formats and the readers the shell registers,
// the character set, texture dictionaries) ----
#include "engine/core/RtBMP.h"
#include "engine/core/RtCharset.h"
#include "engine/core/RtPNG.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwTexture.h"
// ---- end of built modules: images and textures ----
