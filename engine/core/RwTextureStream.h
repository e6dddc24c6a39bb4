// The texture chunk (type 6) that materials store: filtering and addressing, name, mask name
// and the texture's extensions, but no pixels. Reading it finds or loads the texture by name,
// with mipmapping switched on or off for that one load by the stored filter mode.
//
//   chunk 6: struct chunk { u32 filter and addressing (bit 16: the raster's levels are not made
//            automatically) }, string chunk name, string chunk mask, extension chunk
#pragma once

#include "engine/core/RwPlugin.h"
#include "engine/core/RwTypes.h"

struct RwStream;
struct RwTexture;

enum : RwUInt32 { rwTEXTURESTREAMNOAUTOMIPMAP = 0x10000 };
enum : RwUInt32 { rwTEXTURESTREAMNAMEBUFFER = 128 };  // names read must be shorter

// The chunk's length without its own header.
RwUInt32 RwTextureStreamGetSize(const RwTexture* texture);
const RwTexture* RwTextureStreamWrite(const RwTexture* texture, RwStream* stream);
// Positioned after the chunk's header. The mipmapping switches are what they were afterwards,
// whatever happens; a texture that was already loaded keeps its own settings.
RwTexture* RwTextureStreamRead(RwStream* stream);

RwInt32 RwTextureRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                      RwPluginDataChunkWriteCallBack writeCB,
                                      RwPluginDataChunkGetSizeCallBack getSizeCB);
