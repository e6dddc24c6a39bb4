// The pending error record. A failing engine function records why beside its zero or null
// result; the first error stays until the error module is opened again (or it is read back).
#pragma once

#include "engine/core/RwTypes.h"

struct RwError {
    RwUInt32 pluginID;
    RwUInt32 errorCode;
};

// Common codes (top bit set): stored with plug-in id 0.
constexpr RwUInt32 E_RW_NOERROR = 0x80000000u;
constexpr RwUInt32 E_RW_BADENGINESTATE = 0x80000001u;
constexpr RwUInt32 E_RW_BADOPEN = 0x80000002u;
constexpr RwUInt32 E_RW_BADPARAM = 0x80000003u;
constexpr RwUInt32 E_RW_BADVERSION = 0x80000004u;
constexpr RwUInt32 E_RW_DEFAULTPIPELINECREATION = 0x80000006u;
constexpr RwUInt32 E_RW_IMAGEDEPTHCONV = 0x80000008u;
constexpr RwUInt32 E_RW_INVIMAGEDEPTH = 0x80000009u;
constexpr RwUInt32 E_RW_INVIMAGESIZE = 0x8000000Au;
constexpr RwUInt32 E_RW_INVRASTERFORMAT = 0x8000000Cu;
constexpr RwUInt32 E_RW_INVRASTERDEPTH = 0x8000000Du;
constexpr RwUInt32 E_RW_INVRASTERLOCKREQ = 0x8000000Eu;
constexpr RwUInt32 E_RW_INVRASTERUNLOCKREQ = 0x80000011u;
constexpr RwUInt32 E_RW_NOMEM = 0x80000013u;
constexpr RwUInt32 E_RW_NULLP = 0x80000016u;
constexpr RwUInt32 E_RW_PLUGININIT = 0x80000017u;
constexpr RwUInt32 E_RW_PIPELINELOCKED = 0x80000018u;
constexpr RwUInt32 E_RW_READ = 0x8000001Au;
constexpr RwUInt32 E_RW_WRITE = 0x8000001Cu;
constexpr RwUInt32 E_RW_STRINGTOOLONG = 0x8000001Eu;

// Module codes of the core (stored with the raiser's id, 1 for the core).
constexpr RwUInt32 rwID_CORE_ERRORS = 1;
constexpr RwUInt32 E_RW_ENDOFSTREAM = 5;
constexpr RwUInt32 E_RW_RESOURCEARENAFULL = 12;
constexpr RwUInt32 E_RW_BADSTREAMACCESS = 13;
constexpr RwUInt32 E_RW_BADSTREAMTYPE = 14;
constexpr RwUInt32 E_RW_DEVICEREQUEST = 24;

// Returns its code: message arguments are not kept.
RwUInt32 RwErrorCodeBuild(RwUInt32 code, ...);

// Stores the record unless an error is already pending; returns it.
RwError* RwErrorSet(RwError* error);

// Reads the pending record into out and clears it (diagnosis and tests).
RwError* RwErrorGet(RwError* out);

// Records a common code ({0, code}) or a core module code ({1, code}).
void RwErrorSetCommon(RwUInt32 code);
void RwErrorSetCore(RwUInt32 code);

void* RwErrorModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwErrorModuleClose(void* instance, RwInt32 offset, RwInt32 size);
