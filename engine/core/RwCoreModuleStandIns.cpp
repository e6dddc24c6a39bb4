#include "engine/core/RwCoreModuleStandIns.h"

namespace {
void* Nothing(void* instance) { return instance; }
}  // namespace

void* RwCameraModuleOpen(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
void* RwCameraModuleClose(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
void* RwTextureModuleOpen(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
void* RwTextureModuleClose(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
void* RwPipelineModuleOpen(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
void* RwPipelineModuleClose(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
void* RwIm3DModuleOpen(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
void* RwIm3DModuleClose(void* instance, RwInt32, RwInt32) { return Nothing(instance); }

RwBool RtCharsetOpen(void) { return 1; }
void RtCharsetClose(void) {}
const RwTexDictionaryCallBack* RwTexDictionaryForAll(RwTexDictionaryCallBack, void*) {
    static const RwTexDictionaryCallBack none = nullptr;
    return &none;  // there are no dictionaries to visit
}
RwBool RwTexDictionaryDestroy(RwTexDictionary* dict) { return dict != nullptr ? 1 : 0; }
