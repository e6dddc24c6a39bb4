// Plug-in registries: one per engine object kind. A plug-in registers a block of bytes that
// every object of the kind carries behind its own fields, with callbacks to construct,
// destroy, copy and stream it. Registration order fixes the offsets and the call order.
#pragma once

#include "engine/core/RwTypes.h"

struct RwStream;
struct RwPluginRegEntry;

typedef RwStream* (*RwPluginDataChunkReadCallBack)(RwStream* stream, RwInt32 binaryLength, void* object,
                                                   RwInt32 offsetInObject, RwInt32 sizeInObject);
typedef RwStream* (*RwPluginDataChunkWriteCallBack)(RwStream* stream, RwInt32 binaryLength, const void* object,
                                                    RwInt32 offsetInObject, RwInt32 sizeInObject);
typedef RwInt32 (*RwPluginDataChunkGetSizeCallBack)(const void* object, RwInt32 offsetInObject,
                                                    RwInt32 sizeInObject);
typedef void* (*RwPluginDataChunkAlwaysCallBack)(void* object, RwInt32 offsetInObject, RwInt32 sizeInObject);
typedef RwInt32 (*RwPluginDataChunkRightsCallBack)(void* object, RwInt32 offsetInObject, RwInt32 sizeInObject,
                                                   RwUInt32 extraData);

struct RwPluginRegistry {
    RwInt32 sizeOfStruct;      // base size plus every registered block
    RwInt32 origSizeOfStruct;  // restored when the registry layer closes
    RwInt32 maxSizeOfStruct;   // 0: no limit
    RwInt32 staticAlloc;
    RwPluginRegEntry* firstRegEntry;
    RwPluginRegEntry* lastRegEntry;
};

// A registry of an object kind whose base record is baseSize bytes.
#define RWPLUGINREGISTRY_INITIALISER(baseSize) {(baseSize), (baseSize), 0, 0, nullptr, nullptr}

struct RwPluginRegEntry {
    RwInt32 offset;
    RwInt32 size;  // as registered, not rounded (blocks take whole pointer words)
    RwUInt32 pluginID;
    RwPluginDataChunkReadCallBack readCB;
    RwPluginDataChunkWriteCallBack writeCB;
    RwPluginDataChunkGetSizeCallBack getSizeCB;
    RwPluginDataChunkAlwaysCallBack alwaysCB;
    RwPluginDataChunkRightsCallBack rightsCB;
    RwPluginObjectConstructor constructCB;
    RwPluginObjectDestructor destructCB;
    RwPluginObjectCopy copyCB;
    RwUInt32 reserved;
    RwPluginRegEntry* nextRegEntry;
    RwPluginRegEntry* prevRegEntry;
    RwPluginRegistry* parentRegistry;
};

enum : RwUInt32 { rwID_EXTENSION = 3 };

RwInt32 RwPluginRegistryRegister(RwPluginRegistry* reg, RwInt32 size, RwUInt32 pluginID,
                                 RwPluginObjectConstructor constructCB, RwPluginObjectDestructor destructCB,
                                 RwPluginObjectCopy copyCB);
RwInt32 RwPluginRegistryGetOffset(const RwPluginRegistry* reg, RwUInt32 pluginID);
RwInt32 RwPluginRegistrySetStreamCallbacks(RwPluginRegistry* reg, RwUInt32 pluginID,
                                           RwPluginDataChunkReadCallBack readCB,
                                           RwPluginDataChunkWriteCallBack writeCB,
                                           RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RwPluginRegistrySetStreamAlwaysCallback(RwPluginRegistry* reg, RwUInt32 pluginID,
                                                RwPluginDataChunkAlwaysCallBack alwaysCB);
RwInt32 RwPluginRegistrySetStreamRightsCallback(RwPluginRegistry* reg, RwUInt32 pluginID,
                                                RwPluginDataChunkRightsCallBack rightsCB);

// Runs the constructors in registration order; when one fails, those already run are undone
// in reverse and 0 is returned.
RwBool RwPluginRegistryConstructObject(const RwPluginRegistry* reg, void* object);
void RwPluginRegistryDestructObject(const RwPluginRegistry* reg, void* object);
void RwPluginRegistryCopyObject(const RwPluginRegistry* reg, void* dstObject, const void* srcObject);

// The extension chunk: one sub-chunk per plug-in with data. Reading checks every sub-chunk
// against the bytes left in its chunk and that its reader consumed exactly its length.
RwBool RwPluginRegistryReadExtensions(const RwPluginRegistry* reg, RwStream* stream, void* object);
RwBool RwPluginRegistryWriteExtensions(const RwPluginRegistry* reg, RwStream* stream, const void* object);
RwInt32 RwPluginRegistryGetExtensionsSize(const RwPluginRegistry* reg, const void* object);
RwBool RwPluginRegistrySkipExtensions(RwStream* stream);
RwBool RwPluginRegistryApplyRights(const RwPluginRegistry* reg, RwUInt32 pluginID, void* object,
                                   RwUInt32 extraData);

RwBool RwPluginRegistryModuleOpen(void);
RwBool RwPluginRegistryModuleClose(void);
