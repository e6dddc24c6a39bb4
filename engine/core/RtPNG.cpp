#include "engine/core/RtPNG.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "engine/core/RwError.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwStream.h"

// libpng reports errors by a long jump to the set-up point below. Only plain data lives in the
// frames it jumps over; everything to release is kept in a record outside them.

namespace {

enum : RwUInt32 {
    kPngHint = rwMEMHINTDUR_EVENT | rwID_PNGTOOLKIT,
    kBufferHint = rwMEMHINTDUR_FUNCTION | rwID_PNGTOOLKIT,
    kBufferBytes = 32 * 1024,
};

// libpng asks for a few bytes at a time around every chunk: the stream is read in blocks.
struct PngSource {
    RwStream* stream;
    RwUInt8* buffer;
    RwUInt32 used;
    RwUInt32 filled;
};

struct PngRead {
    PngSource source;
    png_structp png;
    png_infop info;
    RwImage* image;
    png_bytepp rows;
};

void Fail(RwUInt32 code) {
    RwError error = {rwID_PNGTOOLKIT, code};
    RwErrorSet(&error);
}

// The ramp entry of a transparent gray level, scaled from the file's bit depth to 8 bits.
RwUInt32 GrayRampEntry(RwUInt32 gray, int bitDepth) {
    switch (bitDepth) {
        case 1: return (gray & 1u) * 255u;
        case 2: return (gray & 3u) * 85u;
        case 4: return (gray & 15u) * 17u;
        case 16: return (gray >> 8) & 0xFFu;  // 16-bit channels are stripped to their high byte
        default: return gray & 0xFFu;
    }
}

// Everything between the header and the end; libpng errors leave it by the long jump.
bool Decode(PngRead* r) {
    png_structp png = r->png;
    png_infop info = r->info;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    png_set_strip_16(png);
    RwInt32 depth = 32;
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
            depth = 8;
            // Not png_set_expand: with a transparency chunk it would add an alpha byte per pixel.
            if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
            break;
        case PNG_COLOR_TYPE_RGB:
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            break;
        case PNG_COLOR_TYPE_PALETTE:
            depth = bitDepth < 8 ? 4 : 8;
            if (bitDepth < 8) png_set_packing(png);
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            png_set_gray_to_rgb(png);
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            break;
        default:
            return false;
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        return false;
    }
    r->image = RwImageCreateWithPixels(static_cast<RwInt32>(width), static_cast<RwInt32>(height), depth);
    if (r->image == nullptr) {
        return false;
    }
    RwImage* image = r->image;
    // The transformations must give exactly the rows the image holds.
    if (png_get_rowbytes(png, info) > static_cast<size_t>(image->stride)) {
        Fail(E_RW_INVIMAGEDEPTH);
        return false;
    }
    r->rows = static_cast<png_bytepp>(RwMalloc(sizeof(png_bytep) * height, kPngHint));
    if (r->rows == nullptr) {
        Fail(E_RW_NOMEM);
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        r->rows[y] = image->cpPixels + static_cast<size_t>(y) * image->stride;
    }
    if (depth <= 8) {
        const int entries = 1 << depth;
        for (int i = 0; i < entries; ++i) {
            image->palette[i] = {static_cast<RwUInt8>(i), static_cast<RwUInt8>(i), static_cast<RwUInt8>(i), 255};
        }
        png_colorp palette = nullptr;
        int paletteSize = 0;
        if (png_get_PLTE(png, info, &palette, &paletteSize) != 0) {
            for (int i = 0; i < paletteSize && i < entries; ++i) {
                image->palette[i].red = palette[i].red;
                image->palette[i].green = palette[i].green;
                image->palette[i].blue = palette[i].blue;
            }
        }
        png_bytep alphas = nullptr;
        int transparent = 0;
        png_color_16p transparentColour = nullptr;
        if (png_get_tRNS(png, info, &alphas, &transparent, &transparentColour) != 0) {
            if (colourType == PNG_COLOR_TYPE_PALETTE && alphas != nullptr) {
                for (int i = 0; i < transparent && i < entries; ++i) {
                    image->palette[i].alpha = alphas[i];
                }
            } else if (colourType == PNG_COLOR_TYPE_GRAY && transparentColour != nullptr) {
                image->palette[GrayRampEntry(transparentColour->gray, bitDepth)].alpha = 0;
            }
        }
    }
    png_read_image(png, r->rows);
    png_read_end(png, nullptr);
    return true;
}

// The only frame with a jump buffer: returns false when libpng raised an error.
bool DecodeWithRecovery(PngRead* r) {
    if (setjmp(png_jmpbuf(r->png)) != 0) {
        return false;
    }
    return Decode(r);
}

}  // namespace

void* RtPNGMalloc(png_struct_def*, size_t size) { return RwMalloc(size, kPngHint); }

void RtPNGFree(png_struct_def*, void* memory) { RwFree(memory); }

void RtPNGStreamRead(png_struct_def* png, unsigned char* buffer, size_t length) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source == nullptr || source->stream == nullptr) {
        png_error(png, "no stream");
    }
    while (length > 0) {
        if (source->used == source->filled) {
            if (length >= kBufferBytes || source->buffer == nullptr) {
                // Large reads go straight to the caller.
                if (length > 0xFFFFFFFFu ||
                    RwStreamRead(source->stream, buffer, static_cast<RwUInt32>(length)) != length) {
                    png_error(png, "short read");
                }
                return;
            }
            // Never past the end: a read there would leave an error behind a good picture.
            RwUInt64 left = RwStreamGetBytesLeft(source->stream);
            source->used = 0;
            source->filled = RwStreamRead(source->stream, source->buffer,
                                          left < kBufferBytes && left >= length ? static_cast<RwUInt32>(left) : kBufferBytes);
            if (source->filled == 0) {
                png_error(png, "short read");
            }
        }
        RwUInt32 take = source->filled - source->used;
        if (take > length) take = static_cast<RwUInt32>(length);
        std::memcpy(buffer, source->buffer + source->used, take);
        source->used += take;
        buffer += take;
        length -= take;
    }
}

// A bad file is an ordinary failure of the read, reported through its result: libpng's own
// handlers would print every complaint to standard error. The error handler must not return.
static void PngError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
static void PngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

RwImage* RtPNGImageRead(const RwChar* imageName) {
    if (imageName == nullptr) {
        Fail(E_RW_NULLP);
        return nullptr;
    }
    PngRead r = {};
    r.source.stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, imageName);
    if (r.source.stream == nullptr) {
        return nullptr;
    }
    r.source.buffer = static_cast<RwUInt8*>(RwMalloc(kBufferBytes, kBufferHint));
    if (r.source.buffer == nullptr) {
        RwStreamClose(r.source.stream, nullptr);
        Fail(E_RW_NOMEM);
        return nullptr;
    }
    r.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning, nullptr, RtPNGMalloc,
                                     RtPNGFree);
    if (r.png != nullptr) {
        r.info = png_create_info_struct(r.png);
    }
    bool ok = false;
    if (r.info != nullptr) {
        png_set_read_fn(r.png, &r.source, RtPNGStreamRead);
        ok = DecodeWithRecovery(&r);
    }
    if (r.png != nullptr) {
        png_destroy_read_struct(&r.png, r.info != nullptr ? &r.info : nullptr, nullptr);
    }
    if (r.rows != nullptr) {
        RwFree(r.rows);
    }
    RwFree(r.source.buffer);
    RwStreamClose(r.source.stream, nullptr);
    if (!ok && r.image != nullptr) {
        RwImageDestroy(r.image);
        r.image = nullptr;
    }
    return r.image;
}
