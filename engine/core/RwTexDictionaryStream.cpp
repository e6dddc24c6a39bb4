/*
 * Reads texture dictionaries from a stream. RwTexDictionaryStreamRead takes a 4-byte head holding
 * a 16-bit texture count and a 16-bit word; when that word is zero the textures are flat records,
 * otherwise chunked ones. Each texture's level images are read by ReadLevels into a Levels holder,
 * which destroys whatever it still holds when it leaves scope. BuildRaster then makes a raster
 * from those images and writes them into it, and the texture is added to the dictionary. For
 * chunked reads the new dictionary is current while reading, and the previous current dictionary
 * is restored afterwards.
 */
#include "engine/core/RwTexDictionaryStream.h"

#include <cstring>

#include "engine/core/RwError.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexture.h"

namespace {

enum : RwUInt32 {
    // Allocation hint for the table of level images, which lives only for one call.
    kLevelsHint = rwMEMHINTDUR_FUNCTION | rwID_TEXDICTIONARYSTREAMTOOLKIT,
    kMaxLevels = 32,             // no raster has more: sizes halve to 1 from at most 2^31
    kSmallestImageChunk = 12 + 12 + 16,  // the image chunk's header, its struct's header, the struct's head
    // Fixed head of a flat record: two 32-byte name fields, then the level count at byte 64 and
    // the filter and addressing word at byte 68.
    kFlatHeaderBytes = 72,
    kNameField = 32,
};

// Records an error under the texture dictionary toolkit's id.
void Fail(RwUInt32 code) {
    RwError error = {rwID_TEXDICTIONARYSTREAMTOOLKIT, code};
    RwErrorSet(&error);
}

// Owns the level images. count is set before any image is read and the table is zeroed, so a
// partly filled table is destroyed correctly. Images that BuildRaster swaps for resampled ones are
// owned here too.
struct Levels {
    RwImage** images = nullptr;
    RwUInt32 count = 0;

    ~Levels() {
        if (images == nullptr) return;
        for (RwUInt32 i = 0; i < count; ++i) {
            if (images[i] != nullptr) RwImageDestroy(images[i]);
        }
        RwFree(images);
    }
};

// L image chunks: each found by its header, read within its length, gamma-corrected unless it
// says it already is.
bool ReadLevels(RwStream* stream, RwUInt32 count, Levels* levels) {
    // Rejects 0 levels, more than 32, or more levels than the remaining bytes could hold: 5 levels
    // need at least 200 bytes. Streams of unknown size report the largest value, so for them only
    // the count limits apply.
    if (count == 0 || count > kMaxLevels || static_cast<RwUInt64>(count) * kSmallestImageChunk > RwStreamGetBytesLeft(stream)) {
        Fail(E_RW_READ);
        return false;
    }
    levels->images = static_cast<RwImage**>(RwCalloc(count, sizeof(RwImage*), kLevelsHint));
    if (levels->images == nullptr) {
        Fail(E_RW_NOMEM);
        return false;
    }
    levels->count = count;
    for (RwUInt32 i = 0; i < count; ++i) {
        RwUInt32 length = 0;
        if (!RwStreamFindChunk(stream, rwID_IMAGE, &length, nullptr)) {
            return false;
        }
        // The stream position before and after reading measures what the image reader consumed.
        // With a chunk length of 1000 and 960 bytes used, the last 40 are skipped so the next
        // header is found at the chunk's end.
        const RwUInt32 start = stream->position;
        levels->images[i] = RwImageStreamRead(stream);
        if (levels->images[i] == nullptr) {
            return false;
        }
        const RwUInt32 used = stream->position - start;
        if (used > length || RwStreamSkip(stream, length - used) == nullptr) {
            Fail(E_RW_READ);  // the image ran past its chunk
            return false;
        }
        // Images already flagged as gamma corrected are kept as read.
        if ((levels->images[i]->flags & rwIMAGEGAMMACORRECTED) == 0 && RwImageGammaCorrect(levels->images[i]) == nullptr) {
            return false;
        }
    }
    return true;
}

// Size of a mip level, never below 1: 256 at level 3 gives 32, while 4 at level 3 gives 0, raised
// to 1.
RwInt32 Halved(RwInt32 size, RwInt32 level) {
    RwInt32 halved = size >> level;
    return halved > 0 ? halved : 1;
}

// A raster for the level images: the driver's format for the first, remade as 32 (or 16) bits
// when it wants an 8-bit raster of another size, every level resampled to its size when the
// size differs, then every level the raster and the stream both have written.
RwRaster* BuildRaster(Levels* levels, RwUInt32 filter) {
    RwInt32 rasterType = rwRASTERTYPETEXTURE;
    // Two or more stored levels ask for a mipmapped raster. A single level asks for automatic
    // mipmaps only when the filter is neither nearest nor linear.
    if (levels->count >= 2) {
        rasterType |= rwRASTERFORMATMIPMAP;
    } else if (filter != rwFILTERNEAREST && filter != rwFILTERLINEAR) {
        rasterType |= rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP;
    }
    RwImage* first = levels->images[0];
    RwInt32 width = 0, height = 0, depth = 0, format = 0;
    if (RwImageFindRasterFormat(first, rasterType, &width, &height, &depth, &format) == nullptr) {
        return nullptr;
    }
    RwRaster* raster = RwRasterCreate(width, height, depth, format | rasterType);
    if (raster == nullptr) {
        return nullptr;
    }
    // The driver may choose a size other than the image's, in which case the images are resampled
    // to fit.
    if (raster->width != first->width || raster->height != first->height) {
        if (depth == 8) {
            // Resampled colours need a direct format: no palette, no palette flags.
            RwRasterDestroy(raster);
            // Clears the palette bits and the pixel format field before a direct format is chosen,
            // trying 8888 first and then 1555.
            const RwInt32 plain = format & ~(rwRASTERFORMATPAL4 | rwRASTERFORMATPAL8 | rwRASTERFORMATPIXELFORMATMASK);
            raster = RwRasterCreate(width, height, 32, plain | rwRASTERFORMAT8888 | rasterType);
            if (raster == nullptr) {
                raster = RwRasterCreate(width, height, 16, plain | rwRASTERFORMAT1555 | rasterType);
            }
            if (raster == nullptr) {
                return nullptr;
            }
        }
        RwInt32 rasterLevels = RwRasterGetNumLevels(raster);
        // Only levels that both the raster and the stream have are resampled, each one to the
        // halved raster size.
        for (RwInt32 i = 0; i < rasterLevels && static_cast<RwUInt32>(i) < levels->count; ++i) {
            RwImage* resampled =
                RwImageCreateResample(levels->images[i], Halved(raster->width, i), Halved(raster->height, i));
            if (resampled == nullptr) {
                RwRasterDestroy(raster);
                return nullptr;
            }
            RwImageDestroy(levels->images[i]);
            levels->images[i] = resampled;
        }
    }
    const RwInt32 rasterLevels = RwRasterGetNumLevels(raster);
    // raster->format is a byte holding the format flags 8 bits lower, hence the shift. The
    // automatic-mipmap flag is cleared only when the stream supplies two or more levels, and it is
    // restored after the writes whether or not they succeed.
    const RwUInt8 automatic = levels->count >= 2 ? raster->format & (rwRASTERFORMATAUTOMIPMAP >> 8) : 0;
    raster->format &= static_cast<RwUInt8>(~automatic);
    bool ok = rasterLevels >= 1;
    for (RwInt32 i = 0; ok && i < rasterLevels && static_cast<RwUInt32>(i) < levels->count; ++i) {
        // Each level is locked for writing, set from its image and unlocked. A failed lock stops
        // the loop before unlocking.
        ok = RwRasterLock(raster, static_cast<RwUInt8>(i), rwRASTERLOCKWRITE) != nullptr;
        if (!ok) break;
        ok = RwRasterSetFromImage(raster, levels->images[i]) != nullptr;
        RwRasterUnlock(raster);
    }
    raster->format |= automatic;
    if (!ok) {
        RwRasterDestroy(raster);
        return nullptr;
    }
    return raster;
}

RwUInt32 Little16(const RwUInt8* b) { return static_cast<RwUInt32>(b[0]) | static_cast<RwUInt32>(b[1]) << 8; }
RwUInt32 Little32(const RwUInt8* b) { return Little16(b) | Little16(b + 2) << 16; }

// A name field of 32 bytes, terminated even when the field is full.
void FieldName(RwChar out[kNameField + 1], const RwUInt8* field) {
    std::memcpy(out, field, kNameField);
    out[kNameField] = '\0';
}

// Flat records keep U and V in their own way: a missing one takes the other's, none is wrap.
RwUInt32 FlatAddressing(RwUInt32 word) {
    // U is taken from bits 8 to 11 and V from bits 12 to 15. With U 0 and V 3 both become 3, and
    // with both 0 both become wrap. Besides the two nibbles, only the filter bits are kept.
    RwUInt32 u = (word >> 8) & 0xFu, v = (word >> 12) & 0xFu;
    if (u == 0) u = v;
    if (u == 0 && v == 0) u = v = rwTEXTUREADDRESSWRAP;
    if (v == 0) v = u;
    return (word & rwTEXTUREFILTERMODEMASK) | u << 8 | v << 12;
}

// Reads one chunked texture: a word with the level count, the level images, the texture chunk, a
// raster built from the levels, and then the texture's extensions.
bool ReadChunkedTexture(RwStream* stream, RwTexDictionary* dict) {
    RwUInt8 head[4];
    if (RwStreamRead(stream, head, 4) != 4) {
        Fail(E_RW_READ);
        return false;
    }
    Levels levels;
    if (!ReadLevels(stream, Little32(head), &levels) || !RwStreamFindChunk(stream, rwID_TEXTURE, nullptr, nullptr)) {
        return false;
    }
    RwTexture* texture = RwTexDictionaryStreamReadTexture(stream);
    if (texture == nullptr) {
        return false;
    }
    RwRaster* raster = BuildRaster(&levels, texture->filterAddressing & rwTEXTUREFILTERMODEMASK);
    if (raster == nullptr) {
        RwTextureDestroy(texture);
        return false;
    }
    if (RwTextureSetRaster(texture, raster) == nullptr) {
        // If SetRaster fails, the raster is destroyed here. Once it succeeds, later failures
        // destroy only the texture.
        RwRasterDestroy(raster);
        RwTextureDestroy(texture);
        return false;
    }
    if (!RwPluginRegistryReadExtensions(&textureTKList, stream, texture)) {
        RwTextureDestroy(texture);
        return false;
    }
    RwTexDictionaryAddTexture(dict, texture);
    return true;
}

}  // namespace

// Reads a texture struct: the filter and addressing word, then a name and a mask string of up to
// 127 characters each. It makes a texture with no raster, keeping only the low 16 bits of the
// converted word.
RwTexture* RwTexDictionaryStreamReadTexture(RwStream* stream) {
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) {
        return nullptr;
    }
    // The word is 4 bytes whatever the struct's length says.
    RwInt32 stored = 0;
    if (RwStreamReadStructInt32(stream, length, &stored, 4) == nullptr) {
        Fail(E_RW_READ);
        return nullptr;
    }
    const RwUInt32 word = RwTextureFilterAddressingFromStream(static_cast<RwUInt32>(stored));
    RwChar name[128];
    RwChar mask[128];
    if (RwStringStreamRead(name, stream, sizeof(name)) == nullptr ||
        RwStringStreamRead(mask, stream, sizeof(mask)) == nullptr) {
        return nullptr;
    }
    RwTexture* texture = RwTextureCreate(nullptr);
    if (texture == nullptr) {
        // If the texture cannot be made, its extensions are skipped before null is returned.
        RwPluginRegistrySkipExtensions(stream);
        return nullptr;
    }
    RwTextureSetName(texture, name);
    RwTextureSetMaskName(texture, mask);
    texture->filterAddressing = word & 0xFFFFu;
    return texture;
}

// Reads one flat record: the 72-byte head, then the level images it counts. The two name fields
// become the texture's name and mask name.
RwTexDictionary* RwTexDictionaryStreamReadFlatTexture(RwStream* stream, RwTexDictionary* dict) {
    RwUInt8 header[kFlatHeaderBytes];
    if (RwStreamRead(stream, header, kFlatHeaderBytes) != kFlatHeaderBytes) {
        Fail(E_RW_READ);
        return nullptr;
    }
    Levels levels;
    const RwUInt32 word = Little32(header + 68);
    if (!ReadLevels(stream, Little32(header + 64), &levels)) {
        return nullptr;
    }
    RwRaster* raster = BuildRaster(&levels, word & rwTEXTUREFILTERMODEMASK);
    if (raster == nullptr) {
        return nullptr;
    }
    RwTexture* texture = RwTextureCreate(raster);
    if (texture == nullptr) {
        RwRasterDestroy(raster);
        return nullptr;
    }
    RwChar name[kNameField + 1];
    FieldName(name, header);
    RwTextureSetName(texture, name);
    FieldName(name, header + kNameField);
    RwTextureSetMaskName(texture, name);
    texture->filterAddressing = FlatAddressing(word);
    RwTexDictionaryAddTexture(dict, texture);
    return dict;
}

RwTexDictionary* RwTexDictionaryStreamRead(RwStream* stream) {
    RwUInt8 head[4];
    if (RwStreamRead(stream, head, 4) != 4) {
        Fail(E_RW_READ);
        return nullptr;
    }
    // Only the low half of the head is the texture count; a zero high half selects flat records.
    const RwUInt32 count = Little16(head);
    const bool flat = Little16(head + 2) == 0;
    RwTexDictionary* dict = RwTexDictionaryCreate();
    if (dict == nullptr) {
        return nullptr;
    }
    RwTexDictionary* previous = RwTexDictionaryGetCurrent();
    if (!flat) {
        // Only chunked reads make the new dictionary current.
        RwTexDictionarySetCurrent(dict);
    }
    bool ok = true;
    for (RwUInt32 i = 0; ok && i < count; ++i) {
        ok = flat ? RwTexDictionaryStreamReadFlatTexture(stream, dict) != nullptr : ReadChunkedTexture(stream, dict);
    }
    if (!ok) {
        RwTexDictionaryDestroy(dict);  // with the textures already read
        dict = nullptr;
    }
    // The previous current dictionary is restored on success and on failure alike.
    RwTexDictionarySetCurrent(previous);
    return dict;
}
