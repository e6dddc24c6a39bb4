/*
 * Manages images: records drawn from a free list with room for plug-in data, pixel blocks that
 * carry the palette behind the rows, format readers chosen by file extension, a search path and
 * gamma tables. The module's globals live in the engine instance at s_imageOffset, which is set
 * only when open succeeds and is reset on close. Reading goes from name to extension to registered
 * format, then to each path candidate built in a shared scratch buffer by
 * RwImageForAllPathCandidates. Masking, resampling and depth changes work on 32-bit RGBA rows,
 * widening 4- and 8-bit images through their palettes first.
 */
#include "engine/core/RwImage.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/core/RtFSManager.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFreeList.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwString.h"

namespace {

// Memory hints for the module's allocations, followed by sizes for the format keys and for the
// spare room left behind path candidates.
enum : RwUInt32 {
    kImageListHint = rwMEMHINTDUR_GLOBAL | rwID_IMAGE,
    kFormatListHint = rwMEMHINTDUR_GLOBAL | rwID_IMAGEMODULE,
    kPathHint = rwMEMHINTFLAG_RESIZABLE | rwMEMHINTDUR_GLOBAL | rwID_IMAGEMODULE,
    kScratchHint = rwMEMHINTFLAG_RESIZABLE | rwMEMHINTDUR_GLOBAL | rwID_IMAGE,
    kImageHint = rwMEMHINTDUR_EVENT | rwID_IMAGE,
    kFirstBufferSize = 256,
    // A key holds '.', up to kKeyCharacters extension characters and the terminator: 1 + 18 + 1 =
    // 20.
    kKeySize = 20,
    kKeyCharacters = 18,
    kReadSpare = 5,
    // A probe appends a whole key behind the candidate, so it asks for kKeySize bytes past the
    // name.
    kProbeSpare = 20,
};

// 1/255 to eight digits: byte 255 maps to about 1.0, and ChannelByte undoes the scaling.
constexpr RwReal kByteToUnit = 0.003921569f;
// The largest byte count that a stride or pixel block may reach; anything larger fails as out of
// memory.
constexpr RwInt64 kLargestBlock = 0x7FFFFFFF;

// A registered format keeps its key in both cases, so FindFormat matches all-lower or all-upper
// extensions but not mixed case.
struct ImageFormat {
    RwChar lowerKey[kKeySize];
    RwChar upperKey[kKeySize];
    RwImageCallBackRead read;
    RwImageCallBackWrite write;
    ImageFormat* next;
};

struct ImageGlobals {
    RwFreeList* imageFreeList;
    RwFreeList* formatFreeList;
    // The search path, with elements separated by ';'; it starts empty.
    RwChar* path;
    RwUInt32 pathCapacity;
    // Candidate names are built here. A candidate handed to a visitor holds only until the next
    // candidate is built or the buffer grows.
    RwChar* scratch;
    RwUInt32 scratchCapacity;
    RwUInt8 gammaTable[256];
    RwUInt8 invGammaTable[256];
    RwReal gammaVal;
    ImageFormat* formats;  // newest first
};

RwInt32 s_imageOffset = -1;  // the module's block while the engine is started
// Its sizeOfStruct is read when the module opens, to size the entries of the image free list.
RwPluginRegistry s_imageRegistry = RWPLUGINREGISTRY_INITIALISER(static_cast<RwInt32>(sizeof(RwImage)));

// Assumes the module is open. RwImageCreate, RwImageBuildGammaTables and
// RwImageRegisterImageFormat check the offset first; the other entry points rely on their callers.
ImageGlobals* Globals() {
    return reinterpret_cast<ImageGlobals*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_imageOffset);
}

void SetError(RwUInt32 code) { RwErrorSetCommon(code); }

// Palette sizes: 16 entries for depth 4, 256 for depth 8, none for any other depth.
RwInt32 PaletteEntries(RwInt32 depth) { return depth == 4 ? 16 : depth == 8 ? 256 : 0; }

// A 4-bit image keeps 16 palette entries: an index above 15 never reaches past them.
const RwRGBA& PaletteColour(const RwImage* image, RwUInt8 index) {
    return image->palette[image->depth == 4 ? (index & 0x0F) : index];
}

// Grows a module buffer to hold at least `needed` bytes; false (error recorded) when it cannot.
bool Reserve(RwChar** buffer, RwUInt32* capacity, RwUInt32 needed, RwUInt32 hint) {
    // Capacity only grows, and then to exactly the bytes asked for. On failure the old buffer and
    // capacity stay as they were.
    if (needed <= *capacity) {
        return true;
    }
    RwChar* grown = static_cast<RwChar*>(RwRealloc(*buffer, needed, hint));
    if (grown == nullptr) {
        SetError(E_RW_NOMEM);
        return false;
    }
    *buffer = grown;
    *capacity = needed;
    return true;
}

}  // namespace

// Offers each place where a name may be found to visit, stopping when visit returns FALSE. An
// absolute name or an empty path yields the name alone. Otherwise each non-empty element is
// prepended as it stands, with no separator added: path 'a\;;b\' and name 'x.tga' yield 'a\x.tga',
// then 'b\x.tga'. spare bytes stay free behind each candidate, and at least one is needed for the
// terminator.
void RwImageForAllPathCandidates(const RwChar* name, RwUInt32 spare, RwImagePathCallBack visit, void* data) {
    ImageGlobals* g = Globals();
    if (RwImagePathIsAbsolute(name) || g->path[0] == '\0') {
        RwUInt32 needed = static_cast<RwUInt32>(std::strlen(name)) + spare;
        // An allocation failure ends the walk without calling visit; Reserve has already recorded
        // the error.
        if (!Reserve(&g->scratch, &g->scratchCapacity, needed, kScratchHint)) {
            return;
        }
        std::strcpy(g->scratch, name);
        visit(g->scratch, data);
        return;
    }
    const RwUInt32 nameLength = static_cast<RwUInt32>(std::strlen(name));
    const RwChar* element = g->path;
    while (*element != '\0') {
        const RwChar* end = std::strchr(element, ';');
        // The last element runs to the end of the string.
        RwUInt32 elementLength = end != nullptr ? static_cast<RwUInt32>(end - element)
                                                : static_cast<RwUInt32>(std::strlen(element));
        // Empty elements, as in ';;' or after a trailing ';', are skipped.
        if (elementLength > 0) {
            if (!Reserve(&g->scratch, &g->scratchCapacity, nameLength + elementLength + spare, kScratchHint)) {
                return;
            }
            std::memcpy(g->scratch, element, elementLength);
            // The name's terminator is copied too.
            std::memcpy(g->scratch + elementLength, name, nameLength + 1);
            if (!visit(g->scratch, data)) {
                return;
            }
        }
        if (end == nullptr) {
            break;
        }
        element = end + 1;
    }
}

namespace {

// The extension of a name: from its last '.' after the last ':', '/' and '\'.
const RwChar* FindExtension(const RwChar* name) {
    const RwChar* start = name;
    // Each separator is searched for from the previous hit, so start ends after the last ':', then
    // the last '/' after that, then the last '\' after that. A '.' in a directory is therefore not
    // taken: 'dir.v/img' has no extension.
    for (RwChar separator : {':', '/', '\\'}) {
        const RwChar* hit = std::strrchr(start, separator);
        if (hit != nullptr) {
            start = hit;
        }
    }
    // The result includes the '.', as the format keys do.
    return std::strrchr(start, '.');
}

ImageFormat* FindFormat(const RwChar* extension) {
    for (ImageFormat* format = Globals()->formats; format != nullptr; format = format->next) {
        // Only exact matches count, so an extension in mixed case matches neither key.
        if (std::strcmp(extension, format->lowerKey) == 0 || std::strcmp(extension, format->upperKey) == 0) {
            return format;
        }
    }
    return nullptr;
}

struct ReadSearch {
    ImageFormat* format;
    RwImage* image;
};

// Candidates that don't exist are passed over without calling the reader.
RwBool TryRead(RwChar* candidate, void* data) {
    ReadSearch* search = static_cast<ReadSearch*>(data);
    if (RtFSFileExists(candidate)) {
        search->image = search->format->read(candidate);
    }
    // A reader that fails leaves image null, so the walk goes on to the next candidate.
    return search->image == nullptr ? TRUE : FALSE;
}

struct ProbeSearch {
    const RwChar* found;
};

RwBool TryExtensions(RwChar* candidate, void* data) {
    ProbeSearch* probe = static_cast<ProbeSearch*>(data);
    // The candidate has room for a key behind it.
    RwChar* end = candidate + std::strlen(candidate);
    for (ImageFormat* format = Globals()->formats; format != nullptr; format = format->next) {
        for (const RwChar* key : {format->lowerKey, format->upperKey}) {
            // Formats are tried newest first, each with its lowercase key and then its uppercase
            // key. The candidate is cut back after every try, so it is left as it came.
            std::strcpy(end, key);
            bool exists = RtFSFileExists(candidate);
            *end = '\0';
            if (exists) {
                // Points into the format record, so the extension stays valid while the module is
                // open.
                probe->found = key;
                return FALSE;
            }
        }
    }
    return TRUE;
}

// Average of one source row (or, with rowStep, of one column of row averages) over the
// 16.16 span [from, to]: partial first and last cells weigh by their covered part.
struct Span {
    RwInt64 from;
    RwInt64 to;
};

template <typename Sample>
void AverageSpan(const Span& span, Sample sample, RwReal out[4]) {
    // The integer parts of the 16.16 bounds are the first and last cells touched.
    RwInt64 first = span.from >> 16;
    RwInt64 last = span.to >> 16;
    if (first == last) {
        // When the span lies inside one cell, the sample is written unweighted rather than added.
        sample(first, 1.0f, out, true);
        return;
    }
    RwReal sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The first cell weighs the part covered: a span from 0x18000 (1.5) covers half of cell 1,
    // weight 0.5.
    sample(first, static_cast<RwReal>(((first + 1) << 16) - span.from) / 65536.0f, sums, false);
    for (RwInt64 cell = first + 1; cell < last; ++cell) {
        sample(cell, 1.0f, sums, false);
    }
    sample(last, static_cast<RwReal>(span.to - (last << 16)) / 65536.0f, sums, false);
    // Dividing by the span's width in cells makes a weighted mean. With a factor of 2.0 the span
    // runs from 0 to 0x1FFFF: cell 0 weighs 1.0, cell 1 weighs 0xFFFF/65536, and the divisor is
    // 0x1FFFF/65536, very nearly an even mean of the two cells.
    RwReal divisor = static_cast<RwReal>(span.to - span.from) / 65536.0f;
    for (int c = 0; c < 4; ++c) {
        out[c] = sums[c] / divisor;
    }
}

RwUInt8 ChannelByte(RwReal value) {
    // Rounds to the nearest byte and clamps: 0.5 gives 128, values up to about -0.002 give 0, and
    // values from about 0.998 give 255.
    RwReal scaled = value * 255.0f + 0.5f;
    if (scaled >= 255.0f) {
        return 255;
    }
    return scaled <= 0.0f ? 0 : static_cast<RwUInt8>(scaled);
}

RwImage* FailWith(RwUInt32 code) {
    SetError(code);
    return nullptr;
}

}  // namespace

// The size of the block that RwImageModuleOpen expects to find at its offset.
RwInt32 RwImageModuleGlobalsSize(void) { return static_cast<RwInt32>(sizeof(ImageGlobals)); }

void* RwImageModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    ImageGlobals* g = reinterpret_cast<ImageGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    // Zeroed first, so the failure path below can tell made resources from unmade ones by null.
    std::memset(g, 0, sizeof(*g));
    // Image records are sized by the plug-in registry, so plug-in data fits behind each RwImage.
    g->imageFreeList = RwFreeListCreate(s_imageRegistry.sizeOfStruct, 128, sizeof(void*), kImageListHint);
    g->formatFreeList = RwFreeListCreate(sizeof(ImageFormat), 128, sizeof(void*), kFormatListHint);
    g->path = static_cast<RwChar*>(RwMalloc(kFirstBufferSize, kPathHint));
    g->scratch = static_cast<RwChar*>(RwMalloc(kFirstBufferSize, kScratchHint));
    // If any of the four allocations failed, all are released and the globals zeroed; the offset
    // stays -1, so the module still reads as closed.
    if (g->imageFreeList == nullptr || g->formatFreeList == nullptr || g->path == nullptr || g->scratch == nullptr) {
        RwFree(g->scratch);
        RwFree(g->path);
        if (g->formatFreeList != nullptr) RwFreeListDestroy(g->formatFreeList);
        if (g->imageFreeList != nullptr) RwFreeListDestroy(g->imageFreeList);
        std::memset(g, 0, sizeof(*g));
        SetError(E_RW_NOMEM);
        return nullptr;
    }
    g->pathCapacity = kFirstBufferSize;
    g->scratchCapacity = kFirstBufferSize;
    g->path[0] = '\0';
    // Set before the gamma tables are built, because RwImageBuildGammaTables refuses while the
    // offset is -1. Gamma 1.0 makes both tables map each byte to itself.
    s_imageOffset = offset;
    RwImageBuildGammaTables(1.0f);
    return instance;
}

void* RwImageModuleClose(void* instance, RwInt32 offset, RwInt32) {
    ImageGlobals* g = reinterpret_cast<ImageGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    RwFree(g->scratch);
    RwFree(g->path);
    // Format records are returned one by one before their free list is destroyed.
    while (g->formats != nullptr) {
        ImageFormat* next = g->formats->next;
        RwEngineFreeListFree(g->formatFreeList, g->formats);
        g->formats = next;
    }
    RwFreeListDestroy(g->formatFreeList);
    RwFreeListDestroy(g->imageFreeList);
    std::memset(g, 0, sizeof(*g));
    // Marks the module as closed for the checks in RwImageCreate and the others.
    s_imageOffset = -1;
    return instance;
}

RwInt32 RwImageRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB) {
    return RwPluginRegistryRegister(&s_imageRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RwImageGetPluginOffset(RwUInt32 pluginID) { return RwPluginRegistryGetOffset(&s_imageRegistry, pluginID); }

RwImage* RwImageCreate(RwInt32 width, RwInt32 height, RwInt32 depth) {
    // Fails with E_RW_BADENGINESTATE before the module opens or after it closes.
    if (s_imageOffset < 0) {
        return FailWith(E_RW_BADENGINESTATE);
    }
    RwImage* image = static_cast<RwImage*>(RwEngineFreeListAlloc(Globals()->imageFreeList, kImageHint));
    if (image == nullptr) {
        return FailWith(E_RW_NOMEM);
    }
    // The fields are set before plug-in constructors run, so those constructors see an image with
    // no pixels. Width, height and depth are taken as given and are checked only when pixels are
    // allocated.
    image->flags = 0;
    image->width = width;
    image->height = height;
    image->depth = depth;
    image->stride = 0;
    image->cpPixels = nullptr;
    image->palette = nullptr;
    // A failed plug-in constructor sends the record back to the free list.
    if (!RwPluginRegistryConstructObject(&s_imageRegistry, image)) {
        RwEngineFreeListFree(Globals()->imageFreeList, image);
        return nullptr;
    }
    return image;
}

RwImage* RwImageCreateWithPixels(RwInt32 width, RwInt32 height, RwInt32 depth) {
    RwImage* image = RwImageCreate(width, height, depth);
    // The record is destroyed if its pixels can't be allocated, so callers get either a complete
    // image or null.
    if (image != nullptr && RwImageAllocatePixels(image) == nullptr) {
        RwImageDestroy(image);
        return nullptr;
    }
    return image;
}

RwBool RwImageDestroy(RwImage* image) {
    // Plug-in destructors run before the pixels and the record go. A block is freed only when
    // rwIMAGEALLOCATED is set; a block without that flag is left alone.
    RwPluginRegistryDestructObject(&s_imageRegistry, image);
    if (image->flags & rwIMAGEALLOCATED) {
        RwFree(image->cpPixels);
    }
    RwEngineFreeListFree(Globals()->imageFreeList, image);
    return TRUE;
}

RwInt32 RwImageStrideFor(RwInt32 width, RwInt32 depth) {
    if (width <= 0 || depth <= 0) {
        return 0;
    }
    // Bytes per pixel is the depth rounded up to whole bytes, so depth 4 also takes one byte per
    // pixel, and the row is rounded up to a multiple of 4. Width 3 at depth 8 gives 4; width 5 at
    // depth 32 gives 20. A result of 0 means bad input or a stride above kLargestBlock.
    RwInt64 stride = ((static_cast<RwInt64>(depth) + 7) / 8 * width + 3) & ~static_cast<RwInt64>(3);
    return stride > kLargestBlock ? 0 : static_cast<RwInt32>(stride);
}

RwImage* RwImageAllocatePixels(RwImage* image) {
    if (image->width <= 0 || image->height <= 0 || image->depth <= 0) {
        return FailWith(E_RW_INVIMAGESIZE);
    }
    RwInt32 stride = RwImageStrideFor(image->width, image->depth);
    // The palette sits behind the last row in the same block. Width 2, height 2, depth 8 needs 4 *
    // 2 + 1024 bytes, with the palette at byte 8.
    RwInt64 paletteBytes = static_cast<RwInt64>(PaletteEntries(image->depth)) * 4;
    RwInt64 bytes = static_cast<RwInt64>(stride) * image->height + paletteBytes;
    if (stride == 0 || bytes > kLargestBlock) {
        return FailWith(E_RW_NOMEM);
    }
    // The new block is made before the old one is freed, so a failure leaves the image unchanged.
    RwUInt8* block = static_cast<RwUInt8*>(RwMalloc(static_cast<size_t>(bytes), kImageHint));
    if (block == nullptr) {
        return FailWith(E_RW_NOMEM);
    }
    if (image->flags & rwIMAGEALLOCATED) {
        RwFree(image->cpPixels);
    }
    image->stride = stride;
    image->cpPixels = block;
    image->palette =
        paletteBytes > 0 ? reinterpret_cast<RwRGBA*>(block + static_cast<RwInt64>(stride) * image->height) : nullptr;
    image->flags |= rwIMAGEALLOCATED;
    return image;
}

RwImage* RwImageFreePixels(RwImage* image) {
    if (image->flags & rwIMAGEALLOCATED) {
        RwFree(image->cpPixels);
    }
    // The pointers are cleared even when the image did not own the block.
    image->cpPixels = nullptr;
    image->palette = nullptr;
    image->flags &= ~static_cast<RwUInt32>(rwIMAGEALLOCATED);
    return image;
}

RwImage* RwImageCopyPixels(RwImage* destination, const RwImage* source) {
    // The palette is copied only when both images have one and the destination is paletted; its
    // length follows the source's depth.
    if (destination->depth <= 8 && destination->palette != nullptr && source->palette != nullptr) {
        std::memcpy(destination->palette, source->palette, static_cast<size_t>(PaletteEntries(source->depth)) * 4);
    }
    // Each row copies only the source's pixel bytes, leaving the destination's padding untouched;
    // the destination must be at least as wide and tall as the source.
    size_t rowBytes = static_cast<size_t>((source->depth + 7) / 8) * static_cast<size_t>(source->width);
    for (RwInt32 y = 0; y < source->height; ++y) {
        std::memcpy(destination->cpPixels + static_cast<size_t>(y) * destination->stride,
                    source->cpPixels + static_cast<size_t>(y) * source->stride, rowBytes);
    }
    return destination;
}

RwBool RwImageConvertPixels(RwImage* destination, const RwImage* source) {
    const RwInt32 from = source->depth;
    const RwInt32 to = destination->depth;
    if (from == to && (from == 4 || from == 8 || from == 32)) {
        return TRUE;  // callers convert only between depths
    }
    // A 4-bit image already stores one index byte per pixel, so widening to 8 bits copies the rows
    // unchanged; the palette is not touched here.
    if (from == 4 && to == 8) {
        for (RwInt32 y = 0; y < source->height; ++y) {
            std::memcpy(destination->cpPixels + static_cast<size_t>(y) * destination->stride,
                        source->cpPixels + static_cast<size_t>(y) * source->stride, static_cast<size_t>(source->width));
        }
        return TRUE;
    }
    // Each index is looked up in the source palette, and 4-bit indices use only their low four
    // bits.
    if ((from == 4 || from == 8) && to == 32) {
        for (RwInt32 y = 0; y < source->height; ++y) {
            const RwUInt8* in = source->cpPixels + static_cast<size_t>(y) * source->stride;
            RwRGBA* out = reinterpret_cast<RwRGBA*>(destination->cpPixels + static_cast<size_t>(y) * destination->stride);
            for (RwInt32 x = 0; x < source->width; ++x) {
                out[x] = PaletteColour(source, in[x]);
            }
        }
        return TRUE;
    }
    // Any other pair of depths, such as 32 to 8, is refused.
    SetError(E_RW_INVIMAGEDEPTH);
    return FALSE;
}

RwImage* RwImageCopy(RwImage* destination, const RwImage* source) {
    // Equal depths copy bytes. Different depths go through conversion, which may refuse.
    if (destination->depth == source->depth) {
        RwImageCopyPixels(destination, source);
    } else if (!RwImageConvertPixels(destination, source)) {
        return nullptr;
    }
    // The gamma flag now follows the source, and the destination's other flags are kept.
    destination->flags = (destination->flags & ~static_cast<RwUInt32>(rwIMAGEGAMMACORRECTED)) |
                         (source->flags & rwIMAGEGAMMACORRECTED);
    return destination;
}

RwImage* RwImageMakeMask(RwImage* image) {
    // Alpha becomes the brightest of red, green and blue: (200, 30, 90) gets alpha 200.
    auto brightest = [](RwRGBA& c) {
        RwUInt8 m = c.red > c.green ? c.red : c.green;
        c.alpha = m > c.blue ? m : c.blue;
    };
    // Paletted images are masked through their palette, which changes every pixel sharing an
    // entry; depths other than 4, 8 and 32 are left as they are.
    if (image->depth == 4 || image->depth == 8) {
        for (RwInt32 i = 0; i < PaletteEntries(image->depth); ++i) {
            brightest(image->palette[i]);
        }
    } else if (image->depth == 32) {
        for (RwInt32 y = 0; y < image->height; ++y) {
            RwRGBA* row = reinterpret_cast<RwRGBA*>(image->cpPixels + static_cast<size_t>(y) * image->stride);
            for (RwInt32 x = 0; x < image->width; ++x) {
                brightest(row[x]);
            }
        }
    }
    return image;
}

RwImage* RwImageApplyMask(RwImage* image, const RwImage* mask) {
    if (image->width != mask->width || image->height != mask->height) {
        return FailWith(E_RW_INVIMAGESIZE);
    }
    // A mask is read either through its palette or as RGBA, and only its alpha is used.
    if (mask->depth != 4 && mask->depth != 8 && mask->depth != 32) {
        return FailWith(E_RW_INVIMAGEDEPTH);
    }
    if (image->depth == 4 || image->depth == 8) {
        // Widen in place: the 32-bit block is made first so that a failure leaves the image as it was.
        RwImage* wide = RwImageCreateWithPixels(image->width, image->height, 32);
        if (wide == nullptr) {
            return nullptr;
        }
        // This conversion is never refused, because 4 or 8 to 32 is always accepted.
        RwImageConvertPixels(wide, image);
        if (image->flags & rwIMAGEALLOCATED) {
            RwFree(image->cpPixels);
        }
        image->depth = 32;
        image->stride = wide->stride;
        image->cpPixels = wide->cpPixels;
        image->palette = nullptr;
        image->flags |= rwIMAGEALLOCATED;
        // The block now belongs to the image, so wide is stripped of it before being destroyed;
        // otherwise RwImageDestroy would free the pixels the image now uses.
        wide->flags = 0;
        wide->cpPixels = nullptr;
        RwImageDestroy(wide);
    } else if (image->depth != 32) {
        return FailWith(E_RW_INVIMAGEDEPTH);
    }
    for (RwInt32 y = 0; y < image->height; ++y) {
        RwRGBA* row = reinterpret_cast<RwRGBA*>(image->cpPixels + static_cast<size_t>(y) * image->stride);
        const RwUInt8* maskRow = mask->cpPixels + static_cast<size_t>(y) * mask->stride;
        for (RwInt32 x = 0; x < image->width; ++x) {
            // Only alpha changes; the colour channels keep their values.
            row[x].alpha = mask->depth == 32 ? reinterpret_cast<const RwRGBA*>(maskRow)[x].alpha
                                             : PaletteColour(mask, maskRow[x]).alpha;
        }
    }
    return image;
}

RwImage* RwImageResample(RwImage* destination, const RwImage* source) {
    // Both images must be 32-bit with pixels. Each output pixel is the area average of the source
    // rectangle it covers, found for each row and then over the rows. The gamma flag is added here
    // but never cleared.
    destination->flags |= source->flags & rwIMAGEGAMMACORRECTED;
    // 16.16 scale factors. A source 4 wide into 2 gives sx = 0x20000, so each output column
    // averages two source columns. A source 2 wide into 4 gives 0x8000, and each span falls in one
    // cell, repeating that pixel.
    const RwInt64 sx = (static_cast<RwInt64>(source->width) << 16) / destination->width;
    const RwInt64 sy = (static_cast<RwInt64>(source->height) << 16) / destination->height;
    for (RwInt32 j = 0; j < destination->height; ++j) {
        // Each span ends one 16.16 step before the next span begins, so neighbouring outputs never
        // share an end point.
        Span rows = {j * sy, j * sy + sy - 1};
        RwRGBA* out = reinterpret_cast<RwRGBA*>(destination->cpPixels + static_cast<size_t>(j) * destination->stride);
        for (RwInt32 i = 0; i < destination->width; ++i) {
            Span columns = {i * sx, i * sx + sx - 1};
            auto sampleRow = [&](RwInt64 row, RwReal weight, RwReal* sums, bool only) {
                const RwRGBA* in =
                    reinterpret_cast<const RwRGBA*>(source->cpPixels + static_cast<size_t>(row) * source->stride);
                RwReal average[4];
                // Channels are scaled to 0..1 before averaging, and ChannelByte turns them back
                // into bytes.
                auto sampleColumn = [&](RwInt64 column, RwReal w, RwReal* s, bool single) {
                    const RwRGBA& p = in[column];
                    const RwReal channels[4] = {p.red * kByteToUnit, p.green * kByteToUnit, p.blue * kByteToUnit,
                                                p.alpha * kByteToUnit};
                    for (int c = 0; c < 4; ++c) {
                        s[c] = single ? channels[c] : s[c] + channels[c] * w;
                    }
                };
                AverageSpan(columns, sampleColumn, average);
                for (int c = 0; c < 4; ++c) {
                    sums[c] = only ? average[c] : sums[c] + average[c] * weight;
                }
            };
            RwReal value[4];
            AverageSpan(rows, sampleRow, value);
            out[i] = {ChannelByte(value[0]), ChannelByte(value[1]), ChannelByte(value[2]), ChannelByte(value[3])};
        }
    }
    return destination;
}

// The result is always 32-bit. A source of another depth is first widened through its palette into
// a temporary image.
RwImage* RwImageCreateResample(const RwImage* source, RwInt32 width, RwInt32 height) {
    RwImage* result = RwImageCreateWithPixels(width, height, 32);
    if (result == nullptr) {
        return nullptr;
    }
    if (source->depth == 32) {
        return RwImageResample(result, source);
    }
    RwImage* wide = RwImageCreateWithPixels(source->width, source->height, 32);
    // On failure both temporary images are destroyed before returning null.
    if (wide == nullptr || RwImageCopy(wide, source) == nullptr) {
        if (wide != nullptr) RwImageDestroy(wide);
        RwImageDestroy(result);
        return nullptr;
    }
    RwImageResample(result, wide);
    RwImageDestroy(wide);
    return result;
}

RwBool RwImageBuildGammaTables(RwReal gamma) {
    if (s_imageOffset < 0) {
        return FALSE;
    }
    ImageGlobals* g = Globals();
    // Entry 0 is fixed at 0 in both tables.
    g->gammaTable[0] = 0;
    g->invGammaTable[0] = 0;
    for (int i = 1; i < 256; ++i) {
        RwReal x = static_cast<RwReal>(i) * kByteToUnit;
        // Forward entry i is 255 * (i/255)^(1/gamma), rounded. With gamma 2, forward sends 64 to
        // 128 and inverse sends 64 to 16.
        g->gammaTable[i] = ChannelByte(std::pow(x, 1.0f / gamma));
        g->invGammaTable[i] = ChannelByte(std::pow(x, gamma));
    }
    g->gammaVal = gamma;
    return TRUE;
}

RwReal RwImageGetGamma(void) { return Globals()->gammaVal; }
const RwUInt8* RwImageGetGammaTable(void) { return Globals()->gammaTable; }
const RwUInt8* RwImageGetInverseGammaTable(void) { return Globals()->invGammaTable; }

RwImage* RwImageGammaCorrect(RwImage* image) {
    const RwUInt8* table = Globals()->gammaTable;
    // Alpha is never corrected.
    auto correct = [table](RwRGBA& c) {
        c.red = table[c.red];
        c.green = table[c.green];
        c.blue = table[c.blue];
    };
    // Paletted images are corrected through their palette only; depths other than 4, 8 and 32 fail
    // with E_RW_IMAGEDEPTHCONV.
    if (image->depth == 4 || image->depth == 8) {
        if (image->palette == nullptr) {
            return FailWith(E_RW_NULLP);
        }
        for (RwInt32 i = 0; i < PaletteEntries(image->depth); ++i) {
            correct(image->palette[i]);
        }
    } else if (image->depth == 32) {
        if (image->cpPixels == nullptr) {
            return FailWith(E_RW_NULLP);
        }
        for (RwInt32 y = 0; y < image->height; ++y) {
            RwRGBA* row = reinterpret_cast<RwRGBA*>(image->cpPixels + static_cast<size_t>(y) * image->stride);
            for (RwInt32 x = 0; x < image->width; ++x) {
                correct(row[x]);
            }
        }
    } else {
        return FailWith(E_RW_IMAGEDEPTHCONV);
    }
    // RwRasterSetFromImage passes this flag on to the raster.
    image->flags |= rwIMAGEGAMMACORRECTED;
    return image;
}

const RwChar* RwImageSetPath(const RwChar* path) {
    ImageGlobals* g = Globals();
    // The terminator is copied too. The buffer grows as needed but never shrinks, and the returned
    // pointer is the module's own copy.
    RwUInt32 needed = static_cast<RwUInt32>(std::strlen(path)) + 1;
    if (!Reserve(&g->path, &g->pathCapacity, needed, kPathHint)) {
        return nullptr;
    }
    std::memcpy(g->path, path, needed);
    return g->path;
}

const RwChar* RwImageGetPath(void) { return Globals()->path; }

// Absolute means a leading backslash, or a drive letter followed by a colon; a leading '/' does
// not count.
RwBool RwImagePathIsAbsolute(const RwChar* path) {
    if (path[0] == '\\') {
        return TRUE;
    }
    bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    return letter && path[1] == ':' ? TRUE : FALSE;
}

RwBool RwImageRegisterImageFormat(const RwChar* imageFormatExtension, RwImageCallBackRead imageRead,
                                  RwImageCallBackWrite imageWrite) {
    if (s_imageOffset < 0 || imageFormatExtension == nullptr) {
        return FALSE;
    }
    // The key is '.' plus at most 18 characters of the extension. The initialiser zeroes the rest,
    // so the key stays terminated even when strncpy fills all 18. 'TGA' and 'tga' both become
    // '.tga'.
    RwChar key[kKeySize] = {'.'};
    std::strncpy(key + 1, imageFormatExtension, kKeyCharacters);
    RwStringToLower(key);
    ImageGlobals* g = Globals();
    ImageFormat* format = nullptr;
    // A format already registered is updated in place rather than added twice.
    for (ImageFormat* f = g->formats; f != nullptr; f = f->next) {
        if (std::strcmp(f->lowerKey, key) == 0) {
            format = f;
            break;
        }
    }
    if (format == nullptr) {
        format = static_cast<ImageFormat*>(RwEngineFreeListAlloc(g->formatFreeList, kFormatListHint));
        if (format == nullptr) {
            SetError(E_RW_NOMEM);
            return FALSE;
        }
        std::memcpy(format->lowerKey, key, kKeySize);
        std::memcpy(format->upperKey, key, kKeySize);
        RwStringToUpper(format->upperKey);
        format->read = nullptr;
        format->write = nullptr;
        format->next = g->formats;
        g->formats = format;
    }
    // Null callbacks keep what is already registered, so the reader and the writer can be
    // registered by separate calls.
    if (imageRead != nullptr) format->read = imageRead;
    if (imageWrite != nullptr) format->write = imageWrite;
    return TRUE;
}

RwImage* RwImageRead(const RwChar* imageName) {
    if (imageName == nullptr) {
        return FailWith(E_RW_NULLP);
    }
    // A name with no extension, an unregistered extension, or a format without a reader gives null
    // without recording an error.
    const RwChar* extension = FindExtension(imageName);
    ImageFormat* format = extension != nullptr ? FindFormat(extension) : nullptr;
    if (format == nullptr || format->read == nullptr) {
        return nullptr;
    }
    ReadSearch search = {format, nullptr};
    // The first candidate that exists and reads successfully wins; a failing reader doesn't stop
    // the search.
    RwImageForAllPathCandidates(imageName, kReadSpare, TryRead, &search);
    return search.image;
}

const RwChar* RwImageFindFileExtension(const RwChar* name) {
    // Returns a format key such as '.tga' or '.TGA' for the first candidate with a matching file,
    // or null when there is none.
    ProbeSearch probe = {nullptr};
    RwImageForAllPathCandidates(name, kProbeSpare, TryExtensions, &probe);
    return probe.found;
}

RwImage* RwImageReadMaskedImage(const RwChar* imageName, const RwChar* maskName) {
    RwImage* image = RwImageRead(imageName);
    // With no mask name, or an empty one, the image comes back unmasked.
    if (image == nullptr || maskName == nullptr || maskName[0] == '\0') {
        return image;
    }
    RwImage* mask = RwImageRead(maskName);
    if (mask == nullptr) {
        RwImageDestroy(image);
        return nullptr;
    }
    // The mask's brightest channel becomes its alpha, which ApplyMask then copies; a paletted
    // image is widened to 32 bits along the way.
    RwImageMakeMask(mask);
    RwImage* masked = RwImageApplyMask(image, mask);
    RwImageDestroy(mask);
    // When masking fails the image is destroyed too, so the caller gets either the masked image or
    // nothing.
    if (masked == nullptr) {
        RwImageDestroy(image);
    }
    return masked;
}

RwImage* RwImageStreamRead(RwStream* stream) {
    RwUInt32 length = 0;
    // The struct chunk's length covers the 16-byte header, the stored rows and the palette.
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) {
        return nullptr;
    }
    // The chunk's length bounds the rows below: it must itself be bound by the bytes there, or a
    // few bytes claiming 4 GB would have gigabytes reserved for rows that never come.
    RwInt32 header[4];
    if (length < sizeof(header) || length > RwStreamGetBytesLeft(stream) ||
        RwStreamReadInt32(stream, header, sizeof(header)) == nullptr) {
        return FailWith(E_RW_READ);
    }
    // The header holds width, height, depth and the stored row stride, in that order.
    const RwInt32 width = header[0], height = header[1], depth = header[2], storedStride = header[3];
    if (depth != 4 && depth != 8 && depth != 32) {
        return FailWith(E_RW_INVIMAGEDEPTH);
    }
    if (width <= 0 || height <= 0 || storedStride < 0) {
        return FailWith(E_RW_INVIMAGESIZE);
    }
    // A stored row shorter than the image's pixels would let a few bytes of file ask for rows
    // of any width; nothing writes such rows, so they are refused before anything is allocated.
    const RwInt64 pixelBytes = static_cast<RwInt64>(width) * (depth == 32 ? 4 : 1);
    // Depth 4 also counts one byte per pixel. Width 3 at depth 8 needs a stored stride of at least
    // 3.
    if (storedStride < pixelBytes) {
        return FailWith(E_RW_INVIMAGESIZE);
    }
    // Everything the header promises must lie inside the chunk before anything is allocated.
    const RwInt64 paletteBytes = static_cast<RwInt64>(PaletteEntries(depth)) * 4;
    // Width 2, height 2, depth 8 and stride 4 need 8 + 1024 bytes after the header, so the chunk
    // length must be at least 1048.
    if (static_cast<RwInt64>(storedStride) * height + paletteBytes > static_cast<RwInt64>(length) - 16) {
        return FailWith(E_RW_READ);
    }
    RwImage* image = RwImageCreateWithPixels(width, height, depth);
    if (image == nullptr) {
        return nullptr;
    }
    // Stored rows may be padded differently from this image's own stride.
    const RwUInt32 own = static_cast<RwUInt32>(image->stride);
    const RwUInt32 stored = static_cast<RwUInt32>(storedStride);
    bool ok = true;
    // Equal strides are read in a single call.
    if (own == stored) {
        const RwUInt32 bytes = own * static_cast<RwUInt32>(height);
        ok = RwStreamRead(stream, image->cpPixels, bytes) == bytes;
    } else {
        // Otherwise each row reads the shorter stride, zeroes the rest of its own row and skips
        // the rest of the stored one. Width 3 at depth 8 gives an own stride of 4: a stored stride
        // of 3 reads 3 and zeroes 1; a stored stride of 8 reads 4 and skips 4.
        const RwUInt32 take = own < stored ? own : stored;
        for (RwInt32 y = 0; ok && y < height; ++y) {
            RwUInt8* row = image->cpPixels + static_cast<size_t>(y) * own;
            std::memset(row + take, 0, own - take);
            ok = RwStreamRead(stream, row, take) == take && RwStreamSkip(stream, stored - take) != nullptr;
        }
    }
    if (ok && paletteBytes > 0) {
        ok = RwStreamRead(stream, image->palette, static_cast<RwUInt32>(paletteBytes)) ==
             static_cast<RwUInt32>(paletteBytes);
    }
    // 4-bit pixels are stored one index per byte, and any index above 15 refuses the whole image
    // with E_RW_INVIMAGEDEPTH.
    if (ok && depth == 4) {
        for (RwInt32 y = 0; ok && y < height; ++y) {
            const RwUInt8* row = image->cpPixels + static_cast<size_t>(y) * own;
            for (RwInt32 x = 0; x < width; ++x) {
                if (row[x] > 15) {
                    ok = false;
                    break;
                }
            }
        }
        if (!ok) SetError(E_RW_INVIMAGEDEPTH);
    } else if (!ok) {
        SetError(E_RW_READ);
    }
    if (!ok) {
        RwImageDestroy(image);
        return nullptr;
    }
    // Anything left in the struct chunk is not ours.
    RwInt64 rest = static_cast<RwInt64>(length) - 16 - static_cast<RwInt64>(stored) * height - paletteBytes;
    if (rest > 0 && RwStreamSkip(stream, static_cast<RwUInt32>(rest)) == nullptr) {
        RwImageDestroy(image);
        return nullptr;
    }
    return image;
}

namespace {

constexpr RwUInt8 kRasterGammaCorrected = 0x01;  // raster private flag: its pixels are corrected

}  // namespace

RwImage* RwImageSetFromRaster(RwImage* image, RwRaster* raster) {
    // The driver's image-from-raster function fills the image, and a zero result returns null.
    if (!RwEngineInstance->stdFunc[rwSTANDARDIMAGEGETRASTER](image, raster, 0)) {
        return nullptr;
    }
    // A raster whose pixels were corrected passes the flag on to the image.
    if (raster->privateFlags & kRasterGammaCorrected) {
        image->flags |= rwIMAGEGAMMACORRECTED;
    }
    return image;
}

RwRaster* RwRasterSetFromImage(RwRaster* raster, RwImage* image) {
    // Marked before the driver runs: levels it has made from these pixels by the time it
    // returns must not be corrected a second time.
    const RwUInt8 before = raster->privateFlags;
    if (image->flags & rwIMAGEGAMMACORRECTED) {
        raster->privateFlags |= kRasterGammaCorrected;
    }
    if (!RwEngineInstance->stdFunc[rwSTANDARDRASTERSETIMAGE](raster, image, 0)) {
        // A refused raster gets its flags back as they were.
        raster->privateFlags = before;
        return nullptr;
    }
    return raster;
}

RwImage* RwImageFindRasterFormat(RwImage* image, RwInt32 rasterType, RwInt32* width, RwInt32* height,
                                 RwInt32* depth, RwInt32* format) {
    // A whole raster record, driver block included, for the driver to fill.
    RwRaster* record = static_cast<RwRaster*>(
        RwCalloc(1, static_cast<size_t>(rasterTKList.sizeOfStruct), rwMEMHINTDUR_FUNCTION | rwID_IMAGEMODULE));
    if (record == nullptr) {
        return FailWith(E_RW_NOMEM);
    }
    // The record is made its own parent before the driver sees it.
    record->parent = record;
    RwBool found = RwEngineInstance->stdFunc[rwSTANDARDIMAGEFINDRASTERFORMAT](record, image, rasterType);
    if (found) {
        *width = record->width;
        *height = record->height;
        *depth = record->depth;
        *format = static_cast<RwInt32>(record->format) << 8 | record->type;
    }
    // The record is freed either way, and the outputs are written only when the driver found a
    // format.
    RwFree(record);
    return found ? image : nullptr;
}
