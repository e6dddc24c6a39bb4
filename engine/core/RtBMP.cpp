/*
 * Decodes a bitmap file from a stream into a new image. ReadHeader parses and checks the file
 * header and the info header into a Header. Decode then checks the row sizes and the pixel offset
 * against what has been read and against the file size, creates the image and reads the palette.
 * It skips to the pixel data and fills the rows bottom-up through RtBMPConvertRow, using either
 * the plain reader or the 8-bit run-length reader. Any failure destroys the partly built image, so
 * callers get either a complete image or null. Errors are recorded with this toolkit's id.
 */
#include "engine/core/RtBMP.h"

#include <cstring>

#include "engine/core/RtFSManager.h"
#include "engine/core/RwError.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwStream.h"

namespace {

enum : RwUInt32 {
    kMagic = 0x4D42,  // "BM"
    kFileHeaderBytes = 14,
    kCoreHeaderBytes = 12,  // the OS/2 form
    kInfoHeaderBytes = 40,  // the Windows form
    // The allocation hint for the temporary row buffer, which lives only for one Decode call.
    kRowBufferHint = rwMEMHINTDUR_FUNCTION,
};

// The only compression codes handled: plain rows and 8-bit runs.
enum : RwUInt32 { kPlain = 0, kRunLength8 = 1 };

// The largest byte count accepted for one row or one row buffer, so that it fits an RwInt32 and
// the RwUInt32 passed to the stream reads.
constexpr RwInt64 kLargestRow = 0x7FFFFFFF;

// Records an engine error under this toolkit's id; the callers then return false or null
// themselves.
void Fail(RwUInt32 code) {
    RwError error = {rwID_BMPTOOLKIT, code};
    RwErrorSet(&error);
}

// Little-endian reads. For example, the bytes 0x42, 0x4D give 0x4D42, which is kMagic.
RwUInt32 Little16(const RwUInt8* b) { return static_cast<RwUInt32>(b[0]) | static_cast<RwUInt32>(b[1]) << 8; }
RwUInt32 Little32(const RwUInt8* b) { return Little16(b) | Little16(b + 2) << 16; }

// What ReadHeader leaves for Decode and the row readers.
struct Header {
    // The byte offset of the first row, counted from the start of the file.
    RwUInt32 pixelOffset;
    RwUInt32 infoSize;
    RwInt32 width;
    RwInt32 height;
    RwUInt32 bitCount;
    RwUInt32 compression;
    // How many palette entries the file stores: 0 for files deeper than 8 bits.
    RwUInt32 paletteEntries;
    // 3 bytes (b, g, r) in the OS/2 form, 4 bytes (b, g, r, reserved) in the Windows form.
    RwUInt32 paletteEntryBytes;
};

// The file header and either info header form. Sizes other than 12 or 40 and up, bit counts
// the reader cannot convert and sizes that are not positive fail here, before anything is made.
bool ReadHeader(RwStream* stream, Header* h) {
    // The buffer holds 54 bytes: the file header plus the Windows info form. Longer info headers
    // are skipped rather than stored, so it never needs more.
    RwUInt8 bytes[kFileHeaderBytes + kInfoHeaderBytes];
    // The first 4 bytes check the magic. The next 14 bytes finish the file header and read the
    // 4-byte info-header size, so 18 bytes have been read at this point.
    if (RwStreamRead(stream, bytes, 4) != 4 || Little16(bytes) != kMagic ||
        RwStreamRead(stream, bytes + 4, 14) != 14) {
        return false;
    }
    h->pixelOffset = Little32(bytes + 10);
    h->infoSize = Little32(bytes + 14);
    if (h->infoSize != kCoreHeaderBytes && h->infoSize < kInfoHeaderBytes) {
        Fail(E_RW_INVIMAGEDEPTH);
        return false;
    }
    // The info-header size word has already been read, so 8 bytes remain for the OS/2 form and 36
    // for the Windows form.
    RwUInt32 rest = (h->infoSize == kCoreHeaderBytes ? kCoreHeaderBytes : kInfoHeaderBytes) - 4;
    if (RwStreamRead(stream, bytes + 18, rest) != rest) {
        return false;
    }
    // Fields past the Windows form are not ours: skipped, never copied.
    if (h->infoSize > kInfoHeaderBytes && RwStreamSkip(stream, h->infoSize - kInfoHeaderBytes) == nullptr) {
        return false;
    }
    // This points at the field after the size word: the width.
    const RwUInt8* info = bytes + 18;
    RwUInt32 coloursUsed = 0;
    if (h->infoSize == kCoreHeaderBytes) {
        // OS/2 sizes are signed 16-bit values, sign-extended here.
        h->width = static_cast<RwInt16>(Little16(info));
        h->height = static_cast<RwInt16>(Little16(info + 2));
        h->bitCount = Little16(info + 6);
        h->compression = kPlain;
        h->paletteEntryBytes = 3;
    } else {
        h->width = static_cast<RwInt32>(Little32(info));
        h->height = static_cast<RwInt32>(Little32(info + 4));
        h->bitCount = Little16(info + 10);
        h->compression = Little32(info + 12);
        // The count of colours used, at offset 32 of the info header.
        coloursUsed = Little32(info + 28);
        h->paletteEntryBytes = 4;
    }
    switch (h->bitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default:
            Fail(E_RW_INVIMAGEDEPTH);
            return false;
    }
    // Top-down files (negative heights) are not supported.
    if (h->width <= 0 || h->height <= 0) {
        Fail(E_RW_INVIMAGESIZE);
        return false;
    }
    // Runs are accepted only for 8-bit files, and then only with code 1.
    const bool runLength = h->compression == kRunLength8 && h->bitCount == 8;
    // This accepts plain rows at any depth, 8-bit runs, and any compression code on 24- or 32-bit
    // rows. For example, code 3 with 16 bits fails here, while code 3 with 32 bits passes and is
    // then read as plain rows.
    if (h->compression != kPlain && !runLength && h->bitCount != 24 && h->bitCount != 32) {
        Fail(E_RW_INVIMAGEDEPTH);  // 4-bit runs, bit fields of 16-bit rows, runs of other depths
        return false;
    }
    if (h->bitCount == 24 || h->bitCount == 32) {
        h->compression = kPlain;  // what the compression field says does not change these rows
    }
    // A full palette has 2, 16 or 256 entries for 1, 4 or 8 bits. Deeper files have none.
    RwUInt32 full = h->bitCount <= 8 ? 1u << h->bitCount : 0;
    // The colours-used count applies only when it is between 1 and the full size. For example, an
    // 8-bit file that says 0 or 300 gets 256 entries, and a 24-bit file always gets 0.
    h->paletteEntries = coloursUsed >= 1 && coloursUsed <= full ? coloursUsed : full;
    return true;
}

// Depths 1 and 4 give 4, depth 8 gives 8, and depths 16, 24 and 32 give 32.
RwInt32 ImageDepth(RwUInt32 bitCount) { return bitCount <= 4 ? 4 : bitCount == 8 ? 8 : 32; }

// Bytes of one stored row, or -1 when they do not fit in 31 bits.
RwInt64 StoredRowBytes(RwInt32 width, RwUInt32 bitCount) {
    // The bits are rounded up to whole bytes, then up to a multiple of 4. For example, width 10 at
    // 24 bits is 240 bits, which is 30 bytes, stored as 32.
    RwInt64 bytes = ((static_cast<RwInt64>(bitCount) * width + 7) / 8 + 3) & ~static_cast<RwInt64>(3);
    return bytes > kLargestRow ? -1 : bytes;
}

bool ReadPalette(RwStream* stream, const Header& h, RwImage* image) {
    // The whole palette is cleared, so entries the file does not list stay zero. Decode calls this
    // only for files of 8 bits or fewer, so the image depth is 4 or 8.
    std::memset(image->palette, 0, (image->depth == 4 ? 16 : 256) * sizeof(RwRGBA));
    for (RwUInt32 i = 0; i < h.paletteEntries; ++i) {
        RwUInt8 entry[4];
        // Each entry is read at the size of its header form. It is stored as (r, g, b, 255), taken
        // from the file's (b, g, r) order.
        if (RwStreamRead(stream, entry, h.paletteEntryBytes) != h.paletteEntryBytes) {
            return false;
        }
        // Entries beyond the image's palette (a 4-bit file lists 16 at most) are read and dropped.
        if (i < static_cast<RwUInt32>(image->depth == 4 ? 16 : 256)) {
            image->palette[i] = {entry[2], entry[1], entry[0], 255};
        }
    }
    return true;
}

bool ReadPlainRows(RwStream* stream, const Header& h, RwImage* image, RwUInt8* row, RwUInt32 rowBytes) {
    // Rows are stored from the bottom, so file row i goes to image row height - 1 - i.
    for (RwInt32 i = 0; i < h.height; ++i) {
        if (RwStreamRead(stream, row, rowBytes) != rowBytes) {
            return false;
        }
        RwInt32 bits = h.bitCount == 16 ? 15 : static_cast<RwInt32>(h.bitCount);  // plain 16-bit rows are 5-5-5
        // orderFlag 0 makes 24-bit rows read as (b, g, r).
        if (!RtBMPConvertRow(image, h.height - 1 - i, row, bits, 0)) {
            return false;
        }
    }
    return true;
}

// 8-bit runs, line by line from the bottom. Runs past the row, lines past the height, deltas
// and a short file fail; rows that an early end of bitmap leaves undecoded stay index 0.
bool ReadRunLengthRows(RwStream* stream, const Header& h, RwImage* image, RwUInt8* line) {
    // The whole image (stride times height bytes) is zeroed before any run is read.
    std::memset(image->cpPixels, 0, static_cast<size_t>(image->stride) * image->height);
    const RwUInt32 width = static_cast<RwUInt32>(h.width);
    RwInt32 lineIndex = 0;
    RwUInt32 x = 0;
    // The line buffer is at least width bytes, because Decode sizes it from the width rounded up
    // to 8. Zeroing it leaves uncovered pixels at index 0.
    std::memset(line, 0, width);
    for (;;) {
        RwUInt8 pair[2];
        if (RwStreamRead(stream, pair, 2) != 2) {
            return false;
        }
        // A nonzero count repeats value count times. A zero count is an escape: value 0 ends a
        // line, 1 ends the bitmap, 2 is a delta, and any other value is a literal run of that many
        // bytes.
        const RwUInt32 count = pair[0], value = pair[1];
        const bool endOfBitmap = count == 0 && value == 1;
        // Once every line has been written, only the end-of-bitmap pair is still accepted.
        if (lineIndex >= h.height && !endOfBitmap) {
            Fail(E_RW_INVIMAGESIZE);
            return false;
        }
        if (count > 0) {
            // x never exceeds width, so width - x cannot wrap. For example, width 10, x 8 and
            // count 3 fail.
            if (count > width - x) {
                Fail(E_RW_INVIMAGESIZE);
                return false;
            }
            std::memset(line + x, static_cast<int>(value), count);
            x += count;
        } else if (value == 0 || endOfBitmap) {
            // An end of line always writes the line. An end of bitmap writes the open line only
            // when something was placed on it (x > 0), so an end of bitmap straight after an end
            // of line writes nothing more.
            if (lineIndex < h.height && (value == 0 || x > 0)) {
                if (!RtBMPConvertRow(image, h.height - 1 - lineIndex, line, 8, 1)) {
                    return false;
                }
            }
            if (endOfBitmap) {
                return true;
            }
            ++lineIndex;
            x = 0;
            std::memset(line, 0, width);
        } else if (value == 2) {
            Fail(E_RW_INVIMAGEDEPTH);  // deltas are not supported
            return false;
        } else {
            // A literal run copies value bytes from the stream. Too long a run is reported as a
            // size error, while a short read fails without an error code of its own.
            if (value > width - x || RwStreamRead(stream, line + x, value) != value) {
                if (value > width - x) Fail(E_RW_INVIMAGESIZE);
                return false;
            }
            x += value;
            RwUInt8 pad;
            // Literal runs are padded to an even length. For example, 3 literal bytes use 4 bytes
            // of the stream.
            if ((value & 1u) != 0 && RwStreamRead(stream, &pad, 1) != 1) {
                return false;
            }
        }
    }
}

RwImage* Decode(RwStream* stream) {
    Header h;
    if (!ReadHeader(stream, &h)) {
        return nullptr;
    }
    // A negative result means the row does not fit in 31 bits.
    RwInt64 storedRow = StoredRowBytes(h.width, h.bitCount);
    if (storedRow < 0) {
        Fail(E_RW_INVIMAGESIZE);
        return nullptr;
    }
    // The bytes that come before the pixels as far as has been read: the file header, the info
    // header and the palette. For example, an 8-bit Windows file with 256 entries uses 14 + 40 +
    // 1024 = 1078 bytes.
    const RwInt64 consumed = static_cast<RwInt64>(kFileHeaderBytes) + h.infoSize +
                             static_cast<RwInt64>(h.paletteEntries) * h.paletteEntryBytes;
    if (h.pixelOffset < consumed) {
        Fail(E_RW_INVIMAGESIZE);  // the rows would overlap the headers
        return nullptr;
    }
    // Plain rows must all be in the file: a lying size never gets a block allocated.
    if (h.compression == kPlain && (stream->type == rwSTREAMFILENAME || stream->type == rwSTREAMFILE) &&
        static_cast<RwInt64>(h.pixelOffset) + storedRow * h.height > static_cast<RwInt64>(stream->Type.file->size)) {
        Fail(E_RW_INVIMAGESIZE);
        return nullptr;
    }
    // The image's pixels are allocated at the depth chosen by ImageDepth.
    RwImage* image = RwImageCreateWithPixels(h.width, h.height, ImageDepth(h.bitCount));
    if (image == nullptr) {
        return nullptr;
    }
    // The palette directly follows the info header, which matches the order used for consumed.
    if (h.bitCount <= 8 && !ReadPalette(stream, h, image)) {
        RwImageDestroy(image);
        return nullptr;
    }
    // This skips any gap between the end of the palette and the pixel offset. The check above
    // keeps the gap from being negative.
    if (RwStreamSkip(stream, static_cast<RwUInt32>(h.pixelOffset - consumed)) == nullptr) {
        RwImageDestroy(image);
        return nullptr;
    }
    // The buffer size is the width rounded up to 8, times the bytes per pixel (1 for files of 8
    // bits or fewer), and at least one stored row. For example, a 4-bit width of 10 gives 16 bytes
    // against a stored row of 8. This covers both a stored row and the one byte per pixel that
    // run-length lines need.
    RwInt64 bufferBytes = ((static_cast<RwInt64>(h.width) + 7) & ~static_cast<RwInt64>(7)) * ((h.bitCount + 7) / 8);
    if (bufferBytes < storedRow) bufferBytes = storedRow;
    // A buffer above the 31-bit limit is never requested and is reported as out of memory.
    RwUInt8* row = bufferBytes <= kLargestRow ? static_cast<RwUInt8*>(RwMalloc(static_cast<size_t>(bufferBytes), kRowBufferHint))
                                              : nullptr;
    if (row == nullptr) {
        Fail(E_RW_NOMEM);
        RwImageDestroy(image);
        return nullptr;
    }
    // storedRow is at most kLargestRow here, so the cast to RwUInt32 keeps its value.
    bool ok = h.compression == kPlain ? ReadPlainRows(stream, h, image, row, static_cast<RwUInt32>(storedRow))
                                      : ReadRunLengthRows(stream, h, image, row);
    // The buffer is freed on both paths before the image is kept or destroyed.
    RwFree(row);
    if (!ok) {
        RwImageDestroy(image);
        return nullptr;
    }
    return image;
}

}  // namespace

// Fills image row `row` from source. Indexed images (depth 4 or 8) receive index bytes; 32-bit
// images receive RGBA values. Combinations that are not handled, such as 8-bit sources into depth
// 4 or 16-, 24- or 32-bit sources into indexed images, fall through to E_RW_IMAGEDEPTHCONV and
// return FALSE.
RwBool RtBMPConvertRow(RwImage* image, RwInt32 row, const RwUInt8* source, RwInt32 sourceBits, RwInt32 orderFlag) {
    // Rows are stride bytes apart, starting at cpPixels.
    RwUInt8* out = image->cpPixels + static_cast<size_t>(row) * image->stride;
    RwRGBA* colours = reinterpret_cast<RwRGBA*>(out);
    const RwInt32 width = image->width;
    const bool indexed = image->depth == 4 || image->depth == 8;
    // For 32-bit images, an index is looked up in the palette, or becomes the grey (index, index,
    // index, 255) when the image has no palette.
    auto put = [&](RwInt32 x, RwUInt8 index) {
        if (indexed) {
            out[x] = index;
        } else {
            colours[x] = image->palette != nullptr ? image->palette[index] : RwRGBA{index, index, index, 255};
        }
    };
    switch (sourceBits) {
        case 1:
            for (RwInt32 x = 0; x < width; ++x) {
                // The most significant bit is the leftmost pixel. For example, x = 10 reads byte
                // 1, bit 5.
                put(x, static_cast<RwUInt8>((source[x >> 3] >> (7 - (x & 7))) & 1));
            }
            return TRUE;
        case 4:
            for (RwInt32 x = 0; x < width; ++x) {
                // Even pixels take the high nibble. For example, x = 3 takes the low nibble of
                // byte 1.
                put(x, static_cast<RwUInt8>((x & 1) == 0 ? source[x >> 1] >> 4 : source[x >> 1] & 0x0F));
            }
            return TRUE;
        case 8:
            // An 8-bit image receives the indices unchanged.
            if (image->depth == 8) {
                std::memcpy(out, source, static_cast<size_t>(width));
                return TRUE;
            }
            if (image->depth == 32) {
                for (RwInt32 x = 0; x < width; ++x) put(x, source[x]);
                return TRUE;
            }
            break;
        case 15:
        case 16:
            if (image->depth != 32) break;
            for (RwInt32 x = 0; x < width; ++x) {
                RwUInt32 v = Little16(source + 2 * x);
                if (sourceBits == 15) {
                    // In 5-5-5 words, red is bits 10 to 14, green bits 5 to 9 and blue bits 0 to
                    // 4. Each field is shifted to the top of its byte, so 0x7FFF gives (248, 248,
                    // 248, 255).
                    colours[x] = {static_cast<RwUInt8>((v >> 7) & 0xF8), static_cast<RwUInt8>((v >> 2) & 0xF8),
                                  static_cast<RwUInt8>((v << 3) & 0xFF), 255};
                } else {
                    // In 5-6-5 words, green has 6 bits, kept by the 0xFC mask.
                    colours[x] = {static_cast<RwUInt8>((v >> 8) & 0xF8), static_cast<RwUInt8>((v >> 3) & 0xFC),
                                  static_cast<RwUInt8>((v << 3) & 0xFF), 255};
                }
            }
            return TRUE;
        case 24:
            if (image->depth != 32) break;
            for (RwInt32 x = 0; x < width; ++x) {
                const RwUInt8* p = source + 3 * x;
                colours[x] = orderFlag == 0 ? RwRGBA{p[2], p[1], p[0], 255} : RwRGBA{p[0], p[1], p[2], 255};
            }
            return TRUE;
        case 32:
            if (image->depth != 32) break;
            for (RwInt32 x = 0; x < width; ++x) {
                const RwUInt8* p = source + 4 * x;
                // The fourth byte is ignored, and alpha is always 255.
                colours[x] = {p[2], p[1], p[0], 255};
            }
            return TRUE;
        default:
            break;
    }
    // Every combination not handled above ends here.
    Fail(E_RW_IMAGEDEPTHCONV);
    return FALSE;
}

// A null name is reported as a null-pointer error. A stream that cannot be opened returns null
// without an error from this toolkit.
RwImage* RtBMPImageRead(const RwChar* imageName) {
    if (imageName == nullptr) {
        Fail(E_RW_NULLP);
        return nullptr;
    }
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, imageName);
    if (stream == nullptr) {
        return nullptr;
    }
    RwImage* image = Decode(stream);
    // The stream is closed whether decoding succeeded or not.
    RwStreamClose(stream, nullptr);
    return image;
}
