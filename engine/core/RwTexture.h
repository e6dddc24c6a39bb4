// Textures (named, reference-counted rasters with a mask name and filtering and addressing) and
// texture dictionaries (named sets of them). Looking a texture up by name goes through two
// replaceable callbacks: find (search the dictionaries) and read (build it from image files
// found along the image path, fitted to a raster the driver accepts, with every mip level
// filled from numbered files or from the top level).
#pragma once

#include "engine/core/RwFreeList.h"
#include "engine/core/RwObject.h"
#include "engine/core/RwPlugin.h"
#include "engine/core/RwTypes.h"

struct RwRaster;
struct RwImage;
struct RwRGBA;
struct RwTexDictionary;

enum RwTextureFilterMode : RwUInt32 {
    rwFILTERNAFILTERMODE = 0,
    rwFILTERNEAREST = 1,
    rwFILTERLINEAR = 2,
    rwFILTERMIPNEAREST = 3,
    rwFILTERMIPLINEAR = 4,
    rwFILTERLINEARMIPNEAREST = 5,
    rwFILTERLINEARMIPLINEAR = 6,
};

enum RwTextureAddressMode : RwUInt32 {
    rwTEXTUREADDRESSNATEXTUREADDRESS = 0,
    rwTEXTUREADDRESSWRAP = 1,
    rwTEXTUREADDRESSMIRROR = 2,
    rwTEXTUREADDRESSCLAMP = 3,
    rwTEXTUREADDRESSBORDER = 4,
};

enum : RwUInt32 {
    rwTEXTUREFILTERMODEMASK = 0x000000FF,
    rwTEXTUREADDRESSINGUMASK = 0x00000F00,
    rwTEXTUREADDRESSINGVMASK = 0x0000F000,
    rwTEXTUREADDRESSINGMASK = 0x0000FF00,
};

// A filter and addressing word as streams store it: a V mode of 0 takes the U mode.
inline RwUInt32 RwTextureFilterAddressingFromStream(RwUInt32 word) {
    if ((word & rwTEXTUREADDRESSINGVMASK) == 0) {
        word |= (word & rwTEXTUREADDRESSINGUMASK) << 4;
    }
    return word;
}

enum : RwInt32 { rwTEXTUREBASENAMELENGTH = 32 };

constexpr RwUInt32 rwID_TEXTURE = 0x06;         // the texture chunk
constexpr RwUInt32 rwID_TEXDICTIONARY = 0x16;   // dictionary objects (hints)
constexpr RwUInt32 rwID_PITEXDICTIONARY = 0x23;  // the platform-independent dictionary chunk
constexpr RwUInt8 rwTEXDICTIONARY = 6;           // the object type of a dictionary

struct RwTexture {
    RwRaster* raster;          // may be none
    RwTexDictionary* dict;     // owning dictionary or none
    RwLLLink lInDictionary;
    RwChar name[rwTEXTUREBASENAMELENGTH];
    RwChar mask[rwTEXTUREBASENAMELENGTH];  // empty: no mask
    RwUInt32 filterAddressing;  // bits 0-7 filter, 8-11 U, 12-15 V addressing
    RwInt32 refCount;
    // the plug-in blocks follow
};

struct RwTexDictionary {
    RwObject object;           // type 6
    RwLLLink texturesInDict;   // newest first
    RwLLLink lInInstance;      // in the module's list of dictionaries, newest first
    // the plug-in blocks follow
};

typedef RwTexture* (*RwTextureCallBackRead)(const RwChar* name, const RwChar* maskName);
typedef RwTexture* (*RwTextureCallBackFind)(const RwChar* name);
typedef RwBool (*RwTextureCallBackMipmapGeneration)(RwRaster* raster, RwImage* image);
// Appends the suffix of a mip level to both names (buffers of 256 bytes); 0 when it cannot.
typedef RwBool (*RwTextureCallBackMipmapName)(RwChar* name, RwChar* maskName, RwUInt8 mipLevel, RwInt32 format);
typedef RwTexture* (*RwTextureCallBack)(RwTexture* texture, void* data);
typedef RwTexDictionary* (*RwTexDictionaryCallBack)(RwTexDictionary* dict, void* data);

enum : RwInt32 { rwTEXTUREMAXNAMEBUFFER = 256 };  // names, mip suffixes and extensions together

// The module: engine plug-in 0x408. Open makes the logo, a default dictionary (current) and
// installs the default callbacks; close destroys the default dictionary if it is still there.
RwInt32 RwTextureModuleGlobalsSize(void);
void* RwTextureModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwTextureModuleClose(void* instance, RwInt32 offset, RwInt32 size);

// Filter 1, U and V addressing 1 (0x1101), reference count 1, no dictionary.
RwTexture* RwTextureCreate(RwRaster* raster);
// Drops one reference; at 0 the texture leaves its dictionary and takes its raster with it.
RwBool RwTextureDestroy(RwTexture* texture);
RwTexture* RwTextureAddRef(RwTexture* texture);
RwTexture* RwTextureSetRaster(RwTexture* texture, RwRaster* raster);  // through the driver
RwRaster* RwTextureGetRaster(const RwTexture* texture);
// Names are cut to 31 characters (error 0x8000001E when longer).
RwTexture* RwTextureSetName(RwTexture* texture, const RwChar* name);
RwTexture* RwTextureSetMaskName(RwTexture* texture, const RwChar* maskName);
const RwChar* RwTextureGetName(const RwTexture* texture);
const RwChar* RwTextureGetMaskName(const RwTexture* texture);
RwTexDictionary* RwTextureGetDictionary(const RwTexture* texture);
RwTexture* RwTextureSetFilterMode(RwTexture* texture, RwTextureFilterMode filter);
RwTextureFilterMode RwTextureGetFilterMode(const RwTexture* texture);
RwTexture* RwTextureSetAddressingU(RwTexture* texture, RwTextureAddressMode mode);
RwTexture* RwTextureSetAddressingV(RwTexture* texture, RwTextureAddressMode mode);
RwTextureAddressMode RwTextureGetAddressingU(const RwTexture* texture);
RwTextureAddressMode RwTextureGetAddressingV(const RwTexture* texture);

// The reads' mipmapping switches: mip levels, and levels the driver makes from level 0.
RwBool RwTextureSetMipmapping(RwBool enable);
RwBool RwTextureGetMipmapping(void);
RwBool RwTextureSetAutoMipmapping(RwBool enable);
RwBool RwTextureGetAutoMipmapping(void);

// The texture of that name in the current dictionary (one more reference), or read from the
// image files and added to it. Null (error 22) when neither works.
RwTexture* RwTextureRead(const RwChar* name, const RwChar* maskName);

RwBool RwTextureSetReadCallBack(RwTextureCallBackRead callBack);
RwTextureCallBackRead RwTextureGetReadCallBack(void);
RwBool RwTextureSetFindCallBack(RwTextureCallBackFind callBack);
RwTextureCallBackFind RwTextureGetFindCallBack(void);
RwBool RwTextureSetMipmapGenerationCallBack(RwTextureCallBackMipmapGeneration callBack);
RwTextureCallBackMipmapGeneration RwTextureGetMipmapGenerationCallBack(void);
RwBool RwTextureSetMipmapNameCallBack(RwTextureCallBackMipmapName callBack);
RwTextureCallBackMipmapName RwTextureGetMipmapNameCallBack(void);

// The default callbacks.
RwTexture* RwTextureFindDefault(const RwChar* name);
RwTexture* RwTextureReadDefault(const RwChar* name, const RwChar* maskName);
RwTexture* RwTextureReadMipmapped(const RwChar* name, const RwChar* maskName);
RwBool RwTextureMipmapNameDefault(RwChar* name, RwChar* maskName, RwUInt8 mipLevel, RwInt32 format);
// Fills levels 1 and up of a raster from level 0 (or from the image given for it), each level
// box-filtered from the one above.
RwBool RwTextureRasterFillLevels(RwRaster* raster, RwImage* image);

// The image for a raster: the name (and mask) found with a registered extension along the image
// path, fitted to width x height (0 x 0: the size and format the driver chooses for the type
// flags, written back) and, when it was palettised, palettised again at its depth.
RwImage* RwTextureImageRead(const RwChar* name, const RwChar* maskName, RwInt32 rasterType, RwInt32* width,
                            RwInt32* height, RwInt32* depth, RwInt32* format);
// Gives images one palette of 2^depth entries, written to `palette`: kept when they already
// share one that fits, else quantised; images replaced by remapped ones are destroyed, except
// `keep`. Remapped images point at `palette`, which must outlive them.
RwBool RwImageListQuantise(RwRGBA* palette, RwImage* keep, RwImage** images, RwInt32 count, RwInt32 depth);

// Called by the driver when level 0 of a raster whose levels are made automatically has been
// written and the device does not make them itself.
RwBool RwTextureRasterGenerateMipmaps(RwRaster* raster, RwImage* image);

RwInt32 RwTextureRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RwTextureGetPluginOffset(RwUInt32 pluginID);
extern RwPluginRegistry textureTKList;

RwTexDictionary* RwTexDictionaryCreate(void);
// Destroys the dictionary and drops one reference of each texture; textures still referenced
// elsewhere are detached first (no dictionary afterwards). It stops being current.
RwBool RwTexDictionaryDestroy(RwTexDictionary* dict);
RwTexture* RwTexDictionaryAddTexture(RwTexDictionary* dict, RwTexture* texture);
RwTexture* RwTexDictionaryRemoveTexture(RwTexture* texture);
RwTexture* RwTexDictionaryFindNamedTexture(RwTexDictionary* dict, const RwChar* name);  // ASCII case ignored
const RwTexDictionary* RwTexDictionaryForAllTextures(const RwTexDictionary* dict, RwTextureCallBack callBack,
                                                     void* data);
// Every dictionary, newest first, until the callback returns null; the callback may destroy the
// dictionary it is given. Non-null.
const RwTexDictionaryCallBack* RwTexDictionaryForAll(RwTexDictionaryCallBack callBack, void* data);
RwTexDictionary* RwTexDictionarySetCurrent(RwTexDictionary* dict);
RwTexDictionary* RwTexDictionaryGetCurrent(void);

RwInt32 RwTexDictionaryRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                      RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RwTexDictionaryGetPluginOffset(RwUInt32 pluginID);
