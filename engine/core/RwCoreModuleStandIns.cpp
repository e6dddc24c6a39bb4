/*
 * Placeholder bodies for the image, texture, image-format, character-set and texture-dictionary
 * entry points. Each module open and close hands back its instance untouched, image readers return
 * null, and the remaining calls report success.
 */
#include "engine/core/RwCoreModuleStandIns.h"

namespace {
// The instance comes back unchanged, the same non-null result a module open or close gives when it
// works.
void* Nothing(void* instance) { return instance; }
}  // namespace

void* RwImageModuleOpen(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
void* RwImageModuleClose(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
void* RwTextureModuleOpen(void* instance, RwInt32, RwInt32) { return Nothing(instance); }
void* RwTextureModuleClose(void* instance, RwInt32, RwInt32) { return Nothing(instance); }

RwBool RwImageBuildGammaTables(RwReal) { return TRUE; }

RwBool RwImageRegisterImageFormat(const RwChar* imageFormatExtension, RwImageCallBackRead, RwImageCallBackWrite) {
    // Any non-null extension is accepted, and both callbacks are dropped.
    return imageFormatExtension != nullptr ? 1 : 0;
}
RwImage* RtBMPImageRead(const RwChar*) { return nullptr; }
RwImage* RtPNGImageRead(const RwChar*) { return nullptr; }
RwBool RtCharsetOpen(void) { return 1; }
void RtCharsetClose(void) {}
const RwTexDictionaryCallBack* RwTexDictionaryForAll(RwTexDictionaryCallBack, void*) {
    static const RwTexDictionaryCallBack none = nullptr;
    return &none;  // there are no dictionaries to visit
}
RwBool RwTexDictionaryDestroy(RwTexDictionary* dict) { return dict != nullptr ? 1 : 0; }
