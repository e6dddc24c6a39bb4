// User data: named arrays of integers, floats or strings that model files carry on geometry,
// world sectors, frames, cameras, lights, materials and textures. The engine keeps them with
// their objects, copies them on clone and writes them back out (extension sub-chunk 0x11F).
#pragma once

#include "engine/core/RwTypes.h"

constexpr RwUInt32 rwID_USERDATAPLUGIN = 0x11F;

enum RpUserDataFormat : RwUInt32 {
    rpINTUSERDATA = 1,
    rpREALUSERDATA = 2,
    rpSTRINGUSERDATA = 3,
};

// Every pointer is owned by the array; a name or a string may be null.
struct RpUserDataArray {
    RwChar* name;
    RwUInt32 format;     // RpUserDataFormat
    RwInt32 numElements;
    void* data;          // RwInt32[], RwReal[] or RwChar*[]
};

// The block each object of the seven kinds carries.
struct RpUserDataList {
    RwInt32 numArrays;
    RpUserDataArray* arrays;
};

enum RpUserDataHolder : RwInt32 {
    rpUSERDATAGEOMETRY,
    rpUSERDATAWORLDSECTOR,
    rpUSERDATAFRAME,
    rpUSERDATACAMERA,
    rpUSERDATALIGHT,
    rpUSERDATAMATERIAL,
    rpUSERDATATEXTURE,
    rpUSERDATANUMHOLDERS
};

// Registers the engine entry and the seven extensions with their streams, in that order; 0 on
// the first failed registration. Between initialise and open.
RwBool RpUserDataPluginAttach(void);

// The object's block (object of the given kind); null before the plug-in is attached.
RpUserDataList* RpUserDataGetList(RpUserDataHolder holder, const void* object);
// Frees every array of the block and leaves it empty.
void RpUserDataListClear(RpUserDataList* list);
// Allocations of the user data (hint 0x3011F), for whoever fills a block: the block frees them.
void* RpUserDataMalloc(size_t bytes);
