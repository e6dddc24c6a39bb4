#include "engine/core/RwCoreModuleStandIns.h"

namespace {
void* Nothing(void* instance) { return instance; }
}  // namespace

void* RwCameraModuleOpen(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
void* RwCameraModuleClose(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
void* RwPipelineModuleOpen(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
void* RwPipelineModuleClose(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
void* RwIm3DModuleOpen(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
void* RwIm3DModuleClose(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
