/*
 * Writes and reads the texture chunk that holds a texture's settings and names but no pixels. The
 * write packs the low 16 bits of the filter-and-addressing word, plus a flag for rasters whose
 * levels are not made automatically, then the name, the mask and the plug-in extensions.
 * RwTextureStreamGetSize gives the length the write puts in the outer header, so it must list the
 * same parts as the write. The read unpacks the word, sets the global mipmapping switches from it
 * for the load by name, and restores them afterwards.
 */
#include "engine/core/RwTextureStream.h"

#include "engine/core/RwError.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexture.h"

namespace {

// Holds the two global mipmapping switches as they were when it was constructed; the read calls
// Restore on each path that follows a change to them.
struct MipmapSwitches {
    RwBool mipmapping;
    RwBool automatic;
    MipmapSwitches() : mipmapping(RwTextureGetMipmapping()), automatic(RwTextureGetAutoMipmapping()) {}
    void Restore() const {
        RwTextureSetMipmapping(mipmapping);
        RwTextureSetAutoMipmapping(automatic);
    }
};

}  // namespace

RwUInt32 RwTextureStreamGetSize(const RwTexture* texture) {
    // The struct header and its 4-byte word, both strings, then the extension chunk's header and
    // its contents.
    return rwCHUNKHEADERSIZE + 4 + RwStringStreamGetSize(texture->name) + RwStringStreamGetSize(texture->mask) +
           rwCHUNKHEADERSIZE + static_cast<RwUInt32>(RwPluginRegistryGetExtensionsSize(&textureTKList, texture));
}

const RwTexture* RwTextureStreamWrite(const RwTexture* texture, RwStream* stream) {
    // Keeping only the low 16 bits leaves bit 16 free for the flag; without a raster the flag
    // stays clear.
    RwUInt32 word = texture->filterAddressing & 0xFFFFu;
    if (texture->raster != nullptr && (texture->raster->format & (rwRASTERFORMATAUTOMIPMAP >> 8)) == 0) {
        word |= rwTEXTURESTREAMNOAUTOMIPMAP;
    }
    RwInt32 stored = static_cast<RwInt32>(word);
    // The || chain stops at the first failed write and returns null, so a failure leaves a partly
    // written chunk in the stream.
    if (!RwStreamWriteChunkHeader(stream, rwID_TEXTURE, RwTextureStreamGetSize(texture), rwLIBRARYVERSION,
                                  rwLIBRARYBUILD) ||
        !RwStreamWriteChunkHeader(stream, rwID_STRUCT, 4, rwLIBRARYVERSION, rwLIBRARYBUILD) ||
        RwStreamWriteInt32(stream, &stored, 4) == nullptr || RwStringStreamWrite(texture->name, stream) == nullptr ||
        RwStringStreamWrite(texture->mask, stream) == nullptr ||
        !RwPluginRegistryWriteExtensions(&textureTKList, stream, texture)) {
        return nullptr;
    }
    return texture;
}

RwTexture* RwTextureStreamRead(RwStream* stream) {
    RwUInt32 length = 0;
    // Only the struct chunk is looked up by id; the two string chunks are read in place right
    // after it.
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) {
        return nullptr;
    }
    RwInt32 stored = 0;
    if (RwStreamReadStructInt32(stream, length, &stored, 4) == nullptr) {
        RwErrorSetCommon(E_RW_READ);
        return nullptr;
    }
    const RwUInt32 word = static_cast<RwUInt32>(stored);
    // Taken before any switch changes, so every later return can put back the caller's settings.
    const MipmapSwitches switches;
    const RwUInt32 filter = word & rwTEXTUREFILTERMODEMASK;
    // Filter modes from rwFILTERMIPNEAREST through rwFILTERLINEARMIPLINEAR turn mipmapping on for
    // this load; automatic mipmapping also needs the stored flag clear, so a plain linear filter
    // turns both off.
    const bool mipmapped = filter >= rwFILTERMIPNEAREST && filter <= rwFILTERLINEARMIPLINEAR;
    RwTextureSetMipmapping(mipmapped ? TRUE : FALSE);
    RwTextureSetAutoMipmapping(mipmapped && (word & rwTEXTURESTREAMNOAUTOMIPMAP) == 0 ? TRUE : FALSE);
    RwChar name[rwTEXTURESTREAMNAMEBUFFER];
    RwChar mask[rwTEXTURESTREAMNAMEBUFFER];
    if (RwStringStreamRead(name, stream, sizeof(name)) == nullptr ||
        RwStringStreamRead(mask, stream, sizeof(mask)) == nullptr) {
        switches.Restore();
        return nullptr;
    }
    // The switches are restored straight after this call, so they affect only the load and not the
    // extension read.
    RwTexture* texture = RwTextureRead(name, mask);
    switches.Restore();
    if (texture == nullptr) {
        // A failed load still skips the extensions, so the stream ends up after this chunk.
        RwPluginRegistrySkipExtensions(stream);
        return nullptr;
    }
    if (texture->refCount != 1) {
        // Already loaded: its own settings stand.
        if (!RwPluginRegistrySkipExtensions(stream)) {
            // The texture returned by RwTextureRead is handed to RwTextureDestroy before null is
            // returned.
            RwTextureDestroy(texture);
            return nullptr;
        }
        return texture;
    }
    // Only a texture this read created takes the stored filtering and addressing.
    texture->filterAddressing = RwTextureFilterAddressingFromStream(word & 0xFFFFu);
    if (!RwPluginRegistryReadExtensions(&textureTKList, stream, texture)) {
        RwTextureDestroy(texture);  // made by this read: it goes with it
        return nullptr;
    }
    return texture;
}

RwInt32 RwTextureRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                      RwPluginDataChunkWriteCallBack writeCB,
                                      RwPluginDataChunkGetSizeCallBack getSizeCB) {
    return RwPluginRegistrySetStreamCallbacks(&textureTKList, pluginID, readCB, writeCB, getSizeCB);
}
