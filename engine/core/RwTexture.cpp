/*
 * Keeps textures and texture dictionaries in per-engine globals, reached through an offset into
 * the engine instance that module open records and close resets to -1. Textures come from a free
 * list, are reference-counted and sit on an intrusive list inside at most one dictionary;
 * dictionaries sit on the module's list, newest first. RwTextureRead tries the find callback, then
 * the read callback, and adds a newly read texture to the current dictionary. The default read
 * loads each mip level's image files, fits them to a raster the driver picks, gives palettised
 * levels one shared palette and writes every level. Filling levels from level 0 is reached through
 * a replaceable generation callback.
 */
#include "engine/core/RwTexture.h"

#include <cstring>

#include "engine/core/RwBuiltInLogo.h"
#include "engine/core/RwColourQuantiser.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwString.h"

// Its sizeOfStruct sizes the blocks of the texture free list when the module opens.
RwPluginRegistry textureTKList = RWPLUGINREGISTRY_INITIALISER(static_cast<RwInt32>(sizeof(RwTexture)));

namespace {

// The dictionaries' registry; its sizeOfStruct sizes the dictionary free list at module open.
RwPluginRegistry s_dictionaryRegistry = RWPLUGINREGISTRY_INITIALISER(static_cast<RwInt32>(sizeof(RwTexDictionary)));

// Reads and fills clamp a raster's level count to this, so any levels past the sixteenth are not
// written by them.
constexpr RwInt32 kMaxLevels = 16;  // mip levels a read holds at once

// Memory hints: free lists get a global duration, single textures and dictionaries an event
// duration, each tagged with a module or object id.
enum : RwUInt32 {
    kTextureListHint = rwMEMHINTDUR_GLOBAL | rwID_TEXTURE,
    kTextureHint = rwMEMHINTDUR_EVENT | rwID_TEXTURE,
    kDictionaryListHint = rwMEMHINTDUR_GLOBAL | rwID_TEXTUREMODULE,
    kDictionaryHint = rwMEMHINTDUR_EVENT | rwID_TEXDICTIONARY,
};

// Set through RwErrorSetCore when the read callback returns null in RwTextureRead.
constexpr RwUInt32 kTextureNotFound = 22;  // core module code

// Lives inside the engine instance at s_textureOffset; open and close both zero all of it.
struct TextureGlobals {
    RwLLLink dictionaries;  // newest first
    RwFreeList* textureFreeList;
    RwFreeList* dictionaryFreeList;
    // Where RwTextureRead adds new textures and the only dictionary the default find searches;
    // null after that dictionary is destroyed.
    RwTexDictionary* current;
    RwTextureCallBackRead read;
    RwTextureCallBackFind find;
    // Picks between RwTextureReadMipmapped and a single-level read on every default read.
    RwBool mipmapping;
    RwBool autoMipmapping;
    RwTextureCallBackMipmapGeneration generateMipmaps;
    RwTextureCallBackMipmapName mipmapName;
    // Made at open; set to null when that dictionary is destroyed, so close knows whether it is
    // still there.
    RwTexDictionary* defaultDictionary;
};

// -1 while the module is closed; the create functions check it and report a bad engine state
// instead of touching Globals().
RwInt32 s_textureOffset = -1;

// Meaningful only while the module is open, when the offset is not -1.
TextureGlobals* Globals() {
    return reinterpret_cast<TextureGlobals*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_textureOffset);
}

// Recovers the texture from its embedded dictionary link by subtracting the field offset; only
// valid for links that are a texture's lInDictionary.
RwTexture* TextureOf(RwLLLink* link) {
    return reinterpret_cast<RwTexture*>(reinterpret_cast<RwUInt8*>(link) - offsetof(RwTexture, lInDictionary));
}

// Same recovery for a dictionary's lInInstance link in the module's list.
RwTexDictionary* DictionaryOf(RwLLLink* link) {
    return reinterpret_cast<RwTexDictionary*>(reinterpret_cast<RwUInt8*>(link) - offsetof(RwTexDictionary, lInInstance));
}

// Linear walk of the module's list, used at close to destroy the default dictionary only while it
// is still listed.
bool Listed(RwTexDictionary* dict) {
    RwLLLink* head = &Globals()->dictionaries;
    for (RwLLLink* link = head->next; link != head; link = link->next) {
        if (DictionaryOf(link) == dict) return true;
    }
    return false;
}

// Copies a name into a field of `size` bytes; a longer one is cut with error 0x8000001E.
void CopyName(RwChar* field, size_t size, const RwChar* name) {
    // A null name is stored as an empty one.
    const RwChar* text = name != nullptr ? name : "";
    size_t length = std::strlen(text);
    // Example: size 32 and a 40-character name give 40 >= 32, so the error is set and 31
    // characters are kept, with the terminator at index 31.
    if (length >= size) {
        RwErrorSetCommon(E_RW_STRINGTOOLONG);
        length = size - 1;
    }
    std::memcpy(field, text, length);
    field[length] = '\0';
}

// Appends text to a name buffer of rwTEXTUREMAXNAMEBUFFER bytes; false (error recorded) when it
// would not fit, leaving the buffer unchanged.
bool Append(RwChar* buffer, const RwChar* text) {
    size_t used = std::strlen(buffer), more = std::strlen(text);
    // The terminator needs a byte too: 250 used plus 6 more is 256, which is refused.
    if (used + more >= static_cast<size_t>(rwTEXTUREMAXNAMEBUFFER)) {
        RwErrorSetCommon(E_RW_STRINGTOOLONG);
        return false;
    }
    // Copies the terminator along with the text.
    std::memcpy(buffer + used, text, more + 1);
    return true;
}

// A name with its file extension, found along the image path; false when it cannot be held.
bool WithExtension(RwChar* buffer, const RwChar* name) {
    // When no extension is found the bare name stays in the buffer and still counts as success.
    CopyName(buffer, rwTEXTUREMAXNAMEBUFFER, name);
    const RwChar* extension = RwImageFindFileExtension(buffer);
    return extension == nullptr || Append(buffer, extension);
}

// A 32-bit copy of the image, or null with nothing left behind; the fill below uses it so the
// caller's image is never altered.
RwImage* Widened(const RwImage* image) {
    RwImage* wide = RwImageCreateWithPixels(image->width, image->height, 32);
    if (wide != nullptr && RwImageCopy(wide, image) == nullptr) {
        RwImageDestroy(wide);
        return nullptr;
    }
    return wide;
}

// The image's colours at a palettised depth, quantised into a palette of its own.
RwImage* Palettised(const RwImage* image, RwInt32 depth) {
    RwImage* result = RwImageCreateWithPixels(image->width, image->height, depth);
    if (result == nullptr) {
        return nullptr;
    }
    RwColourQuantiser q;
    if (!RwColourQuantiserInit(&q)) {
        RwImageDestroy(result);
        return nullptr;
    }
    bool ok = RwColourQuantiserAddImage(&q, image, 1.0f);
    if (ok) {
        // Clears 16 entries for depth 4, else 256, so entries the quantiser leaves unused read as
        // zero.
        std::memset(result->palette, 0, sizeof(RwRGBA) * (depth == 4 ? 16 : 256));
        // Builds 1 << depth entries: 16 at depth 4, 256 at depth 8.
        RwColourQuantiserBuildPalette(result->palette, 1 << depth, &q);
        RwColourQuantiserMapImage(result->cpPixels, result->stride, depth, 0, &q, image);
    }
    RwColourQuantiserTerm(&q);
    if (!ok) {
        RwImageDestroy(result);
        return nullptr;
    }
    // Carries the gamma flag over so GammaCorrected does not correct the result a second time.
    result->flags |= image->flags & rwIMAGEGAMMACORRECTED;
    return result;
}

// raster->format holds the format flags shifted down by 8, hence the shift on each flag tested
// here and below.
bool HasPalette(const RwRaster* raster) { return (raster->format & ((rwRASTERFORMATPAL4 | rwRASTERFORMATPAL8) >> 8)) != 0; }

// Only meaningful once HasPalette is true: a PAL4 raster gives 4, anything else 8.
RwInt32 PaletteDepth(const RwRaster* raster) { return (raster->format & (rwRASTERFORMATPAL4 >> 8)) ? 4 : 8; }

// Null means the correction failed; callers chain it with && so a failure stops the remaining
// steps.
RwImage* GammaCorrected(RwImage* image) {
    return (image->flags & rwIMAGEGAMMACORRECTED) ? image : RwImageGammaCorrect(image);
}

// Sets a locked level of the raster from an image.
bool SetLevel(RwRaster* raster, RwInt32 level, RwInt32 lockMode, RwImage* image) {
    // The lock selects which level RwRasterSetFromImage writes; on a failed lock nothing needs
    // undoing.
    if (RwRasterLock(raster, static_cast<RwUInt8>(level), lockMode) == nullptr) {
        return false;
    }
    bool ok = RwRasterSetFromImage(raster, image) != nullptr;
    // Unlocked whether or not the write worked, so the raster never stays locked.
    RwRasterUnlock(raster);
    return ok;
}

// Destroys every non-null slot except `keep` and nulls each slot, so the array can be cleared
// whatever stage a failure reached.
void DestroyImages(RwImage** images, RwInt32 count, const RwImage* keep) {
    for (RwInt32 i = 0; i < count; ++i) {
        if (images[i] != nullptr && images[i] != keep) RwImageDestroy(images[i]);
        images[i] = nullptr;
    }
}

// A texture for a raster, named; the raster is destroyed when the texture cannot be made.
RwTexture* NamedTexture(RwRaster* raster, const RwChar* name, const RwChar* mask) {
    RwTexture* texture = RwTextureCreate(raster);
    if (texture == nullptr) {
        // Ownership of the raster passes in: callers give up their raster even when this fails.
        RwRasterDestroy(raster);
        return nullptr;
    }
    RwTextureSetName(texture, name);
    RwTextureSetMaskName(texture, mask != nullptr ? mask : "");
    return texture;
}

// Buffers far larger than a texture's 32-byte name, so mip suffixes and file extensions can be
// appended.
struct Names {
    RwChar name[rwTEXTUREMAXNAMEBUFFER];
    RwChar mask[rwTEXTUREMAXNAMEBUFFER];
};

// The names of one mip level: copied, then the mip-name callback appends the level.
bool LevelNames(Names* names, const RwChar* name, const RwChar* mask, RwInt32 level, RwInt32 rasterType) {
    // Rebuilt from the original names for each level so suffixes never pile up: with the default
    // callback "wood" becomes "woodm2" at level 2, not "woodm1m2".
    CopyName(names->name, sizeof(names->name), name);
    CopyName(names->mask, sizeof(names->mask), mask);
    return Globals()->mipmapName(names->name, names->mask, static_cast<RwUInt8>(level), rasterType) != 0;
}

// A texture read from the named files: one level, or every level a mipmapped raster holds
// (each from its own files) unless the driver makes them.
RwTexture* ReadTexture(const RwChar* name, const RwChar* maskName, RwInt32 rasterType) {
    Names names;
    // Level 0 goes through the callback too; the default one leaves level-0 names unchanged.
    if (!LevelNames(&names, name, maskName, 0, rasterType)) {
        return nullptr;
    }
    RwImage* images[kMaxLevels] = {};
    RwInt32 width = 0, height = 0, depth = 0, format = 0;
    // Width and height start at 0, so the driver chooses size, depth and format for rasterType and
    // they are written back for the raster below.
    images[0] = RwTextureImageRead(names.name, names.mask, rasterType, &width, &height, &depth, &format);
    if (images[0] == nullptr) {
        return nullptr;
    }
    RwRaster* raster = RwRasterCreate(width, height, depth, format);
    if (raster == nullptr) {
        RwImageDestroy(images[0]);
        return nullptr;
    }
    RwInt32 levels = 1;
    bool ok = true;
    RwRGBA palette[256];
    // A raster without mip levels, or whose levels the driver makes, gets only level 0 written
    // here.
    if ((raster->format & (rwRASTERFORMATMIPMAP >> 8)) == 0 || (raster->format & (rwRASTERFORMATAUTOMIPMAP >> 8))) {
        // One level to write: the driver makes any others.
        if (HasPalette(raster)) {
            // A single image still goes through the list quantiser so it ends up with the raster's
            // palette depth.
            ok = RwImageListQuantise(palette, nullptr, images, 1, PaletteDepth(raster)) != 0;
        }
        ok = ok && GammaCorrected(images[0]) != nullptr && RwRasterSetFromImage(raster, images[0]) != nullptr;
    } else {
        // Level 0 was read above; levels 1 and up each come from their own suffixed files.
        levels = RwRasterGetNumLevels(raster);
        if (levels < 1) ok = false;
        if (levels > kMaxLevels) levels = kMaxLevels;
        for (RwInt32 i = 1; ok && i < levels; ++i) {
            ok = LevelNames(&names, name, maskName, i, rasterType) &&
                 RwRasterLock(raster, static_cast<RwUInt8>(i), rwRASTERLOCKWRITE | rwRASTERLOCKNOFETCH) != nullptr;
            if (!ok) break;
            RwInt32 w = raster->width, h = raster->height, d = raster->depth;
            // Rebuilt as format flags shifted back up by 8 plus the type, the same form as
            // rasterType.
            RwInt32 f = static_cast<RwInt32>(raster->format) << 8 | raster->type;
            RwRasterUnlock(raster);
            // Width and height are non-zero now, so the image is resampled to this level's size
            // rather than sized by the driver.
            images[i] = RwTextureImageRead(names.name, names.mask, rasterType, &w, &h, &d, &f);
            ok = images[i] != nullptr;
        }
        // Only level 0 is corrected here: images the quantiser remapped all point at `palette`, so
        // correcting one corrects them all.
        if (ok && HasPalette(raster)) {
            ok = RwImageListQuantise(palette, nullptr, images, levels, PaletteDepth(raster)) != 0;
            ok = ok && GammaCorrected(images[0]) != nullptr;
        } else {
            // Reached for non-palettised rasters and after a failure; the ok guard makes it do
            // nothing in the second case.
            for (RwInt32 i = 0; ok && i < levels; ++i) ok = GammaCorrected(images[i]) != nullptr;
        }
        // Each level, level 0 included, is written under its own write lock without fetching the
        // old pixels.
        for (RwInt32 i = 0; ok && i < levels; ++i) {
            ok = SetLevel(raster, i, rwRASTERLOCKWRITE | rwRASTERLOCKNOFETCH, images[i]);
        }
    }
    // The images are destroyed on every path; on success the raster has already been written from
    // them.
    DestroyImages(images, kMaxLevels, nullptr);
    if (!ok) {
        // On failure the raster goes too, so a failed read leaves nothing behind.
        RwRasterDestroy(raster);
        return nullptr;
    }
    // Named with the original names, not the suffixed names of the last level.
    return NamedTexture(raster, name, maskName);
}

}  // namespace

// The size the engine reserves for TextureGlobals inside each instance.
RwInt32 RwTextureModuleGlobalsSize(void) { return static_cast<RwInt32>(sizeof(TextureGlobals)); }

void* RwTextureModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    TextureGlobals* g = reinterpret_cast<TextureGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    std::memset(g, 0, sizeof(*g));
    RwLLLinkInitialize(&g->dictionaries);
    // Recorded before RwTexDictionaryCreate, which checks it and reaches the globals through it.
    s_textureOffset = offset;
    // Block sizes come from the registries, plug-in data included.
    g->textureFreeList = RwFreeListCreate(textureTKList.sizeOfStruct, 128, sizeof(void*), kTextureListHint);
    g->dictionaryFreeList = RwFreeListCreate(s_dictionaryRegistry.sizeOfStruct, 5, sizeof(void*), kDictionaryListHint);
    g->read = RwTextureReadDefault;
    g->find = RwTextureFindDefault;
    g->generateMipmaps = RwTextureRasterFillLevels;
    g->mipmapName = RwTextureMipmapNameDefault;
    // The default dictionary is only tried once both free lists exist.
    if (g->textureFreeList != nullptr && g->dictionaryFreeList != nullptr) {
        g->defaultDictionary = RwTexDictionaryCreate();
    }
    // Any failure undoes everything and leaves the module closed, offset -1.
    if (g->defaultDictionary == nullptr) {
        if (g->dictionaryFreeList != nullptr) RwFreeListDestroy(g->dictionaryFreeList);
        if (g->textureFreeList != nullptr) RwFreeListDestroy(g->textureFreeList);
        std::memset(g, 0, sizeof(*g));
        s_textureOffset = -1;
        return nullptr;
    }
    // The default dictionary starts as current, so early reads land in it.
    g->current = g->defaultDictionary;
    RwBuiltInLogoCreate();  // without it there is no logo; the engine runs on
    return instance;
}

void* RwTextureModuleClose(void* instance, RwInt32 offset, RwInt32) {
    TextureGlobals* g = reinterpret_cast<TextureGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    // Skipped once someone else destroyed the default dictionary, which also cleared the pointer.
    if (g->defaultDictionary != nullptr && Listed(g->defaultDictionary)) {
        RwTexDictionaryDestroy(g->defaultDictionary);
    }
    // Dictionaries their makers left behind go as well: the free list takes their memory.
    while (g->dictionaries.next != &g->dictionaries) {
        // Each destroy unlinks the head, so the loop always moves on to the next dictionary.
        RwTexDictionaryDestroy(DictionaryOf(g->dictionaries.next));
    }
    RwBuiltInLogoDestroy();
    RwFreeListDestroy(g->dictionaryFreeList);
    RwFreeListDestroy(g->textureFreeList);
    // With the offset back at -1, later creates fail with a bad engine state instead of using
    // freed lists.
    std::memset(g, 0, sizeof(*g));
    s_textureOffset = -1;
    return instance;
}

RwTexture* RwTextureCreate(RwRaster* raster) {
    if (s_textureOffset < 0) {
        RwErrorSetCommon(E_RW_BADENGINESTATE);
        return nullptr;
    }
    // The block includes room for every registered plug-in's data.
    RwTexture* texture = static_cast<RwTexture*>(RwEngineFreeListAlloc(Globals()->textureFreeList, kTextureHint));
    if (texture == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    texture->raster = raster;
    texture->dict = nullptr;
    RwLLLinkInitialize(&texture->lInDictionary);
    texture->name[0] = '\0';
    texture->mask[0] = '\0';
    // U sits in bits 8-11 and V in bits 12-15, where the accessors below read them.
    texture->filterAddressing = rwFILTERNEAREST | rwTEXTUREADDRESSWRAP << 8 | rwTEXTUREADDRESSWRAP << 12;
    texture->refCount = 1;
    // Plug-in constructors see the base fields already set; on failure the block goes back to the
    // free list.
    if (!RwPluginRegistryConstructObject(&textureTKList, texture)) {
        RwEngineFreeListFree(Globals()->textureFreeList, texture);
        return nullptr;
    }
    return texture;
}

RwBool RwTextureDestroy(RwTexture* texture) {
    // Only the last reference tears the texture down; earlier calls just count down.
    if (--texture->refCount > 0) {
        return TRUE;
    }
    // Plug-ins are destructed first, while dictionary and raster are still attached.
    RwPluginRegistryDestructObject(&textureTKList, texture);
    if (texture->dict != nullptr) {
        RwLLLinkRemove(&texture->lInDictionary);
        texture->dict = nullptr;
    }
    // The texture owns its raster and destroys it with itself.
    if (texture->raster != nullptr) {
        RwRasterDestroy(texture->raster);
    }
    RwEngineFreeListFree(Globals()->textureFreeList, texture);
    return TRUE;
}

RwTexture* RwTextureAddRef(RwTexture* texture) {
    ++texture->refCount;
    return texture;
}

RwTexture* RwTextureSetRaster(RwTexture* texture, RwRaster* raster) {
    // A null raster only clears the pointer; the old raster is not destroyed here.
    if (raster == nullptr) {
        texture->raster = nullptr;
        return texture;
    }
    // Otherwise the driver's standard function attaches the raster; null when it refuses.
    return RwEngineInstance->stdFunc[rwSTANDARDTEXTURESETRASTER](texture, raster, 0) ? texture : nullptr;
}

RwRaster* RwTextureGetRaster(const RwTexture* texture) { return texture->raster; }

RwTexture* RwTextureSetName(RwTexture* texture, const RwChar* name) {
    CopyName(texture->name, sizeof(texture->name), name);
    return texture;
}

RwTexture* RwTextureSetMaskName(RwTexture* texture, const RwChar* maskName) {
    CopyName(texture->mask, sizeof(texture->mask), maskName);
    return texture;
}

const RwChar* RwTextureGetName(const RwTexture* texture) { return texture->name; }
const RwChar* RwTextureGetMaskName(const RwTexture* texture) { return texture->mask; }
RwTexDictionary* RwTextureGetDictionary(const RwTexture* texture) { return texture->dict; }

RwTexture* RwTextureSetFilterMode(RwTexture* texture, RwTextureFilterMode filter) {
    // Only the low byte of the mode is kept; the addressing bits stay as they were.
    texture->filterAddressing = (texture->filterAddressing & ~rwTEXTUREFILTERMODEMASK) | (filter & 0xFFu);
    return texture;
}

RwTextureFilterMode RwTextureGetFilterMode(const RwTexture* texture) {
    return static_cast<RwTextureFilterMode>(texture->filterAddressing & rwTEXTUREFILTERMODEMASK);
}

RwTexture* RwTextureSetAddressingU(RwTexture* texture, RwTextureAddressMode mode) {
    // Example: clamp (3) on 0x1101 gives (0x1101 & ~0xF00) | 0x300 = 0x1301.
    texture->filterAddressing = (texture->filterAddressing & ~rwTEXTUREADDRESSINGUMASK) | (mode & 0xFu) << 8;
    return texture;
}

RwTexture* RwTextureSetAddressingV(RwTexture* texture, RwTextureAddressMode mode) {
    texture->filterAddressing = (texture->filterAddressing & ~rwTEXTUREADDRESSINGVMASK) | (mode & 0xFu) << 12;
    return texture;
}

RwTextureAddressMode RwTextureGetAddressingU(const RwTexture* texture) {
    return static_cast<RwTextureAddressMode>((texture->filterAddressing >> 8) & 0xFu);
}

RwTextureAddressMode RwTextureGetAddressingV(const RwTexture* texture) {
    return static_cast<RwTextureAddressMode>((texture->filterAddressing >> 12) & 0xFu);
}

// Both switches are read on each default read, so they affect later reads only.
RwBool RwTextureSetMipmapping(RwBool enable) {
    Globals()->mipmapping = enable;
    return TRUE;
}
RwBool RwTextureGetMipmapping(void) { return Globals()->mipmapping; }
RwBool RwTextureSetAutoMipmapping(RwBool enable) {
    Globals()->autoMipmapping = enable;
    return TRUE;
}
RwBool RwTextureGetAutoMipmapping(void) { return Globals()->autoMipmapping; }

RwBool RwTextureSetReadCallBack(RwTextureCallBackRead callBack) {
    // Null restores the default, so the getters never return null while the module is open; the
    // same holds for the three setters below.
    Globals()->read = callBack != nullptr ? callBack : RwTextureReadDefault;
    return TRUE;
}
RwTextureCallBackRead RwTextureGetReadCallBack(void) { return Globals()->read; }
RwBool RwTextureSetFindCallBack(RwTextureCallBackFind callBack) {
    Globals()->find = callBack != nullptr ? callBack : RwTextureFindDefault;
    return TRUE;
}
RwTextureCallBackFind RwTextureGetFindCallBack(void) { return Globals()->find; }
RwBool RwTextureSetMipmapGenerationCallBack(RwTextureCallBackMipmapGeneration callBack) {
    Globals()->generateMipmaps = callBack != nullptr ? callBack : RwTextureRasterFillLevels;
    return TRUE;
}
RwTextureCallBackMipmapGeneration RwTextureGetMipmapGenerationCallBack(void) { return Globals()->generateMipmaps; }
RwBool RwTextureSetMipmapNameCallBack(RwTextureCallBackMipmapName callBack) {
    Globals()->mipmapName = callBack != nullptr ? callBack : RwTextureMipmapNameDefault;
    return TRUE;
}
RwTextureCallBackMipmapName RwTextureGetMipmapNameCallBack(void) { return Globals()->mipmapName; }

RwTexture* RwTextureRead(const RwChar* name, const RwChar* maskName) {
    if (name == nullptr) {
        RwErrorSetCommon(E_RW_NULLP);
        return nullptr;
    }
    TextureGlobals* g = Globals();
    // A found texture gains one reference and stays in whatever dictionary holds it.
    RwTexture* texture = g->find(name);
    if (texture != nullptr) {
        ++texture->refCount;
        return texture;
    }
    texture = g->read(name, maskName);
    if (texture == nullptr) {
        RwErrorSetCore(kTextureNotFound);
        return nullptr;
    }
    // With no current dictionary the new texture belongs to no dictionary and the caller holds its
    // only reference.
    if (g->current != nullptr) {
        RwTexDictionaryAddTexture(g->current, texture);
    }
    return texture;
}

RwTexture* RwTextureFindDefault(const RwChar* name) {
    TextureGlobals* g = Globals();
    // When a current dictionary is set it is the only one searched; otherwise every dictionary is
    // searched, newest first. No reference is added.
    if (g->current != nullptr) {
        return RwTexDictionaryFindNamedTexture(g->current, name);
    }
    for (RwLLLink* link = g->dictionaries.next; link != &g->dictionaries; link = link->next) {
        RwTexture* texture = RwTexDictionaryFindNamedTexture(DictionaryOf(link), name);
        if (texture != nullptr) return texture;
    }
    return nullptr;
}

RwBool RwTextureMipmapNameDefault(RwChar* name, RwChar* maskName, RwUInt8 mipLevel, RwInt32) {
    // Level 0 and levels above 15 leave both names as they are.
    if (mipLevel == 0 || mipLevel > 15) {
        return TRUE;
    }
    // 'm' plus one hex digit: level 10 turns "brick" into "brickma".
    const RwChar suffix[3] = {'m', "0123456789abcdef"[mipLevel], '\0'};
    if (!Append(name, suffix)) {
        return FALSE;
    }
    // An empty or null mask stays without a suffix.
    return maskName == nullptr || maskName[0] == '\0' || Append(maskName, suffix) ? TRUE : FALSE;
}

RwImage* RwTextureImageRead(const RwChar* name, const RwChar* maskName, RwInt32 rasterType, RwInt32* width,
                            RwInt32* height, RwInt32* depth, RwInt32* format) {
    Names files;
    // An empty mask buffer tells the image reader there is no mask file.
    files.mask[0] = '\0';
    if (!WithExtension(files.name, name)) {
        return nullptr;
    }
    if (maskName != nullptr && maskName[0] != '\0' && !WithExtension(files.mask, maskName)) {
        return nullptr;
    }
    RwImage* image = RwImageReadMaskedImage(files.name, files.mask);
    if (image == nullptr) {
        return nullptr;
    }
    // Either dimension at 0 lets the driver choose all four values, which are written back through
    // the pointers.
    if (*width == 0 || *height == 0) {
        if (RwImageFindRasterFormat(image, rasterType, width, height, depth, format) == nullptr) {
            RwImageDestroy(image);
            RwErrorSetCommon(E_RW_INVIMAGEDEPTH);
            return nullptr;
        }
    }
    // An image that already fits is returned as read.
    if (image->width == *width && image->height == *height) {
        return image;
    }
    // Taken before the image is destroyed: a 4- or 8-bit source is palettised again at its own
    // depth after resampling.
    const RwInt32 originalDepth = image->depth;
    RwImage* fitted = RwImageCreateResample(image, *width, *height);
    RwImageDestroy(image);
    if (fitted == nullptr || (originalDepth != 4 && originalDepth != 8)) {
        return fitted;
    }
    RwImage* palettised = Palettised(fitted, originalDepth);
    RwImageDestroy(fitted);
    return palettised;
}

RwBool RwImageListQuantise(RwRGBA* palette, RwImage* keep, RwImage** images, RwInt32 count, RwInt32 depth) {
    // 16 entries for depth 4, 256 for depth 8.
    const RwInt32 entries = 1 << depth;
    // The shortcut needs every image palettised at no more than the target depth, with the same
    // palette as image 0.
    bool shared = images[0]->palette != nullptr && images[0]->depth <= depth;
    for (RwInt32 i = 1; shared && i < count; ++i) {
        // Indices must fit the target palette as well as match it.
        shared = images[i]->palette != nullptr && images[i]->depth <= depth &&
                 std::memcmp(images[i]->palette, images[0]->palette,
                             sizeof(RwRGBA) * static_cast<size_t>(1 << images[i]->depth)) == 0;
    }
    if (shared) {
        // Example: a 4-bit shared palette into an 8-bit target copies 16 entries and leaves 240
        // zeros; the images themselves are not touched.
        std::memset(palette, 0, sizeof(RwRGBA) * static_cast<size_t>(entries));
        std::memcpy(palette, images[0]->palette, sizeof(RwRGBA) * static_cast<size_t>(1 << images[0]->depth));
        return TRUE;
    }
    RwColourQuantiser q;
    if (!RwColourQuantiserInit(&q)) {
        return FALSE;
    }
    bool ok = true;
    // Every image feeds the one quantiser so the palette covers the colours of all of them.
    for (RwInt32 i = 0; ok && i < count; ++i) {
        ok = RwColourQuantiserAddImage(&q, images[i], 1.0f) != 0;
    }
    if (ok) {
        std::memset(palette, 0, sizeof(RwRGBA) * static_cast<size_t>(entries));
        RwColourQuantiserBuildPalette(palette, entries, &q);
    }
    // Images remapped before a failing allocation stay replaced in the array.
    for (RwInt32 i = 0; ok && i < count; ++i) {
        RwImage* mapped = RwImageCreateWithPixels(images[i]->width, images[i]->height, depth);
        if (mapped == nullptr) {
            ok = false;
            break;
        }
        RwColourQuantiserMapImage(mapped->cpPixels, mapped->stride, depth, 0, &q, images[i]);
        mapped->palette = palette;  // shared: correcting one corrects them all
        mapped->flags |= images[i]->flags & rwIMAGEGAMMACORRECTED;
        if (images[i] != keep) RwImageDestroy(images[i]);
        images[i] = mapped;
    }
    RwColourQuantiserTerm(&q);
    return ok ? TRUE : FALSE;
}

RwTexture* RwTextureReadDefault(const RwChar* name, const RwChar* maskName) {
    return Globals()->mipmapping ? RwTextureReadMipmapped(name, maskName)
                                 : ReadTexture(name, maskName, rwRASTERTYPETEXTURE);
}

RwTexture* RwTextureReadMipmapped(const RwChar* name, const RwChar* maskName) {
    // The type flags ask the driver for a mipmapped raster, with levels it makes itself when
    // auto-mipmapping is on.
    const RwInt32 rasterType = rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP |
                               (Globals()->autoMipmapping ? rwRASTERFORMATAUTOMIPMAP : 0);
    return ReadTexture(name, maskName, rasterType);
}

RwBool RwTextureRasterFillLevels(RwRaster* raster, RwImage* image) {
    RwInt32 levels = RwRasterGetNumLevels(raster);
    // No levels fails; a single level has nothing to fill.
    if (levels <= 1) {
        return levels == 1 ? TRUE : FALSE;
    }
    if (levels > kMaxLevels) levels = kMaxLevels;
    RwImage* images[kMaxLevels] = {};
    // A 32-bit image is used as it is, any other is widened to a copy, and without an image level
    // 0 is read back from the raster.
    if (image != nullptr && image->depth == 32) {
        images[0] = image;
    } else if (image != nullptr) {
        images[0] = Widened(image);
    } else {
        images[0] = RwImageCreateWithPixels(raster->width, raster->height, 32);
        if (images[0] != nullptr && RwImageSetFromRaster(images[0], raster) == nullptr) {
            RwImageDestroy(images[0]);
            images[0] = nullptr;
        }
    }
    if (images[0] == nullptr) {
        return FALSE;
    }
    // Writing level 0 again must not start another fill.
    const RwUInt8 automatic = raster->format & (rwRASTERFORMATAUTOMIPMAP >> 8);
    // The flag is restored at the end, whatever the outcome.
    raster->format &= static_cast<RwUInt8>(~automatic);
    bool ok = true;
    for (RwInt32 i = 1; ok && i < levels; ++i) {
        // Locked for reading only to learn the level's size.
        ok = RwRasterLock(raster, static_cast<RwUInt8>(i), rwRASTERLOCKREAD) != nullptr;
        if (!ok) break;
        RwInt32 w = raster->width, h = raster->height;
        RwRasterUnlock(raster);
        // Each level is resampled from the one above, not from level 0.
        images[i] = RwImageCreateResample(images[i - 1], w, h);
        ok = images[i] != nullptr;
    }
    RwRGBA palette[256];
    RwInt32 first = 1;
    if (ok && HasPalette(raster)) {
        // Level 0 takes the common palette too: every level is written again.
        ok = RwImageListQuantise(palette, image, images, levels, PaletteDepth(raster)) != 0 &&
             GammaCorrected(images[0]) != nullptr;
        first = 0;
    } else {
        // Without a palette level 0 is left as written; levels 1 and up are corrected.
        for (RwInt32 i = 1; ok && i < levels; ++i) ok = GammaCorrected(images[i]) != nullptr;
    }
    for (RwInt32 i = first; ok && i < levels; ++i) {
        ok = SetLevel(raster, i, rwRASTERLOCKWRITE | rwRASTERLOCKNOFETCH, images[i]);
    }
    // Only `levels` slots can be filled; the caller's image is skipped.
    DestroyImages(images, levels, image);
    raster->format |= automatic;
    return ok ? TRUE : FALSE;
}

RwBool RwTextureRasterGenerateMipmaps(RwRaster* raster, RwImage* image) {
    // Dispatches to the installed callback, RwTextureRasterFillLevels by default.
    return Globals()->generateMipmaps(raster, image);
}

RwInt32 RwTextureRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB) {
    return RwPluginRegistryRegister(&textureTKList, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RwTextureGetPluginOffset(RwUInt32 pluginID) { return RwPluginRegistryGetOffset(&textureTKList, pluginID); }

RwTexDictionary* RwTexDictionaryCreate(void) {
    if (s_textureOffset < 0) {
        RwErrorSetCommon(E_RW_BADENGINESTATE);
        return nullptr;
    }
    TextureGlobals* g = Globals();
    RwTexDictionary* dict = static_cast<RwTexDictionary*>(RwEngineFreeListAlloc(g->dictionaryFreeList, kDictionaryHint));
    if (dict == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    RwObjectInitialize(&dict->object, rwTEXDICTIONARY, 0);
    RwLLLinkInitialize(&dict->texturesInDict);
    if (!RwPluginRegistryConstructObject(&s_dictionaryRegistry, dict)) {
        RwEngineFreeListFree(g->dictionaryFreeList, dict);
        return nullptr;
    }
    // Added at the head, which keeps the module's list newest first.
    RwLLLinkAddAtHead(&g->dictionaries, &dict->lInInstance);
    return dict;
}

RwBool RwTexDictionaryDestroy(RwTexDictionary* dict) {
    TextureGlobals* g = Globals();
    // A destroyed dictionary never stays current.
    if (g->current == dict) {
        g->current = nullptr;
    }
    RwLLLink* head = &dict->texturesInDict;
    for (RwLLLink* link = head->next; link != head;) {
        RwTexture* texture = TextureOf(link);
        // The next link is taken first because the texture may be freed below.
        link = link->next;
        // A texture that lives on elsewhere must not point at this dictionary afterwards.
        RwLLLinkRemove(&texture->lInDictionary);
        texture->dict = nullptr;
        // Drops the dictionary's one reference; a texture with more references survives, detached.
        RwTextureDestroy(texture);
    }
    // Plug-ins are destructed after the textures are gone.
    RwPluginRegistryDestructObject(&s_dictionaryRegistry, dict);
    RwLLLinkRemove(&dict->lInInstance);
    if (g->defaultDictionary == dict) {
        g->defaultDictionary = nullptr;
    }
    RwEngineFreeListFree(g->dictionaryFreeList, dict);
    return TRUE;
}

RwTexture* RwTexDictionaryAddTexture(RwTexDictionary* dict, RwTexture* texture) {
    // A texture is in at most one dictionary: adding moves it. No reference is taken.
    if (texture->dict != nullptr) {
        RwLLLinkRemove(&texture->lInDictionary);
    }
    texture->dict = dict;
    RwLLLinkAddAtHead(&dict->texturesInDict, &texture->lInDictionary);
    return texture;
}

RwTexture* RwTexDictionaryRemoveTexture(RwTexture* texture) {
    if (texture->dict != nullptr) {
        RwLLLinkRemove(&texture->lInDictionary);
        texture->dict = nullptr;
    }
    return texture;
}

RwTexture* RwTexDictionaryFindNamedTexture(RwTexDictionary* dict, const RwChar* name) {
    RwLLLink* head = &dict->texturesInDict;
    for (RwLLLink* link = head->next; link != head; link = link->next) {
        RwTexture* texture = TextureOf(link);
        // The first match from the head, so the newest texture of that name wins; no reference is
        // added.
        if (RwStringCompareNoCase(texture->name, name) == 0) {
            return texture;
        }
    }
    return nullptr;
}

const RwTexDictionary* RwTexDictionaryForAllTextures(const RwTexDictionary* dict, RwTextureCallBack callBack,
                                                     void* data) {
    const RwLLLink* head = &dict->texturesInDict;
    for (RwLLLink* link = head->next; link != head;) {
        RwTexture* texture = TextureOf(link);
        // The next link is saved first so the callback may remove or destroy its texture.
        link = link->next;
        if (callBack(texture, data) == nullptr) break;
    }
    return dict;
}

const RwTexDictionaryCallBack* RwTexDictionaryForAll(RwTexDictionaryCallBack callBack, void* data) {
    // Static so the returned pointer is non-null on every path.
    static const RwTexDictionaryCallBack kDone = nullptr;
    if (s_textureOffset < 0) {
        return &kDone;  // no dictionaries before the engine starts or after it stops
    }
    RwLLLink* head = &Globals()->dictionaries;
    for (RwLLLink* link = head->next; link != head;) {
        // The next link is saved first so the callback may destroy its dictionary.
        RwTexDictionary* dict = DictionaryOf(link);
        link = link->next;
        if (callBack(dict, data) == nullptr) break;
    }
    return &kDone;
}

RwTexDictionary* RwTexDictionarySetCurrent(RwTexDictionary* dict) {
    // Null is allowed: reads then add to no dictionary and the default find searches them all.
    Globals()->current = dict;
    return dict;
}

RwTexDictionary* RwTexDictionaryGetCurrent(void) { return Globals()->current; }

RwInt32 RwTexDictionaryRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                      RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB) {
    return RwPluginRegistryRegister(&s_dictionaryRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RwTexDictionaryGetPluginOffset(RwUInt32 pluginID) {
    return RwPluginRegistryGetOffset(&s_dictionaryRegistry, pluginID);
}
