#include "engine/core/RwError.h"

#include "engine/core/RwEngine.h"

namespace {

struct ErrorGlobals {
    RwError pending;
};

RwInt32 s_errorOffset = -1;   // the module's block in the open instance, -1 while closed
RwInt32 s_errorOpenCount = 0;
// Errors raised while no instance is started (initialise, open) still need a home: a
// record outside the instance, which the module's block takes over while it is open.
RwError s_errorOutsideInstance = {0, E_RW_NOERROR};

RwError* PendingRecord() {
    if (s_errorOffset >= 0 && RwEngineInstance != nullptr) {
        return &reinterpret_cast<ErrorGlobals*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_errorOffset)->pending;
    }
    return &s_errorOutsideInstance;
}

}  // namespace

RwUInt32 RwErrorCodeBuild(RwUInt32 code, ...) { return code; }

RwError* RwErrorSet(RwError* error) {
    RwError* pending = PendingRecord();
    if (pending->pluginID == 0 && pending->errorCode == E_RW_NOERROR) {
        *pending = *error;
    }
    return error;
}

RwError* RwErrorGet(RwError* out) {
    RwError* pending = PendingRecord();
    *out = *pending;
    pending->pluginID = 0;
    pending->errorCode = E_RW_NOERROR;
    return out;
}

void RwErrorSetCommon(RwUInt32 code) {
    RwError error = {0, RwErrorCodeBuild(code)};
    RwErrorSet(&error);
}

void RwErrorSetCore(RwUInt32 code) {
    RwError error = {rwID_CORE_ERRORS, RwErrorCodeBuild(code)};
    RwErrorSet(&error);
}

void* RwErrorModuleOpen(void* instance, RwInt32 offset, RwInt32 /*size*/) {
    s_errorOffset = offset;
    ++s_errorOpenCount;
    ErrorGlobals* globals = reinterpret_cast<ErrorGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    globals->pending.pluginID = 0;
    globals->pending.errorCode = E_RW_NOERROR;
    return instance;
}

void* RwErrorModuleClose(void* instance, RwInt32 /*offset*/, RwInt32 /*size*/) {
    if (--s_errorOpenCount == 0) {
        s_errorOffset = -1;  // the block goes with the instance's module globals
    }
    return instance;
}
