/*
 * Builds a bitmap file in memory. The options first fix the palette length and the colours-used
 * count. The rows are then taken from the options as given, run-length encoded line by line, or
 * packed plainly, always bottom row first. Finally the file header, info header, zero padding,
 * palette and rows are appended in that order. Every stored field takes its override when one is
 * set, so the computed offset, sizes and counts hold only while the matching option is left unset.
 */
#include "tools/imagewriter/BmpWriter.h"

namespace imagewriter {

namespace {

// Bytes in one stored row: rounded up to whole bytes, then to a multiple of four. Width 5 at 4
// bits is 20 bits, 3 bytes, padded to 4; width 3 at 24 bits is 9 bytes, padded to 12.
uint32_t StoredRowBytes(int width, int bitCount) {
    return ((static_cast<uint32_t>(bitCount) * static_cast<uint32_t>(width) + 7) / 8 + 3) & ~3u;
}

// One stored row of plain pixels.
std::vector<uint8_t> PlainRow(const Picture& p, int y, int bitCount) {
    // The row starts zeroed because the 1- and 4-bit cases OR their bits in, and the padding bytes
    // must stay zero.
    std::vector<uint8_t> row(StoredRowBytes(p.width, bitCount), 0);
    for (int x = 0; x < p.width; ++x) {
        switch (bitCount) {
            case 1:
                // Pixel 0 takes the top bit of byte 0; for example x = 10 lands in byte 1 at bit
                // 5.
                row[x >> 3] |= static_cast<uint8_t>((p.IndexAt(x, y) & 1) << (7 - (x & 7)));
                break;
            case 4:
                // Even x fills the high nibble and odd x the low one; only the low four bits of
                // each index are kept.
                row[x >> 1] |= static_cast<uint8_t>((x & 1) == 0 ? (p.IndexAt(x, y) & 15) << 4 : p.IndexAt(x, y) & 15);
                break;
            case 8:
                row[x] = p.IndexAt(x, y);
                break;
            case 16: {
                Rgba c = p.At(x, y);
                // Each channel drops its low three bits: red goes to bits 10-14, green to 5-9,
                // blue to 0-4, and the top bit stays clear. The word is stored low byte first.
                uint32_t v = static_cast<uint32_t>(c.r >> 3) << 10 | static_cast<uint32_t>(c.g >> 3) << 5 | (c.b >> 3);
                row[2 * x] = static_cast<uint8_t>(v);
                row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                break;
            }
            case 24:
            case 32: {
                Rgba c = p.At(x, y);
                // Each pixel takes 3 or 4 bytes, in the order b, g, r, with alpha last at 32 bits.
                size_t at = static_cast<size_t>(x) * (bitCount / 8);
                row[at] = c.b;
                row[at + 1] = c.g;
                row[at + 2] = c.r;
                if (bitCount == 32) row[at + 3] = c.a;
                break;
            }
            // Any other bit count leaves the row all zeros.
            default:
                break;
        }
    }
    return row;
}

}  // namespace

// Scans the row left to right. A stretch of 2 to 255 equal bytes becomes a (count, value) pair.
// Otherwise it counts differing bytes up to the next equal pair, or up to 255. For example, 5 5 5
// 1 2 3 becomes 3 5, then 0 3 1 2 3 0.
std::vector<uint8_t> EncodeRunLengthRow(const std::vector<uint8_t>& row) {
    std::vector<uint8_t> out;
    size_t x = 0;
    while (x < row.size()) {
        size_t run = 1;
        while (x + run < row.size() && run < 255 && row[x + run] == row[x]) ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(row[x]);
            x += run;
            continue;
        }
        // Differing bytes up to the next pair of equal ones.
        size_t literal = 1;
        // The stretch stops before a byte that equals its successor, so that pair can begin the
        // next repeated run.
        while (x + literal < row.size() && literal < 255 &&
               !(x + literal + 1 < row.size() && row[x + literal] == row[x + literal + 1])) {
            ++literal;
        }
        // After a 0 byte, counts 0, 1 and 2 are the end-of-line, end-of-bitmap and delta codes. A
        // stretch of 1 or 2 bytes therefore goes out as runs of one.
        if (literal < 3) {
            for (size_t i = 0; i < literal; ++i) {
                out.push_back(1);
                out.push_back(row[x + i]);
            }
        } else {
            out.push_back(0);
            out.push_back(static_cast<uint8_t>(literal));
            out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(x),
                       row.begin() + static_cast<std::ptrdiff_t>(x + literal));
            // A literal stretch of odd length gets one zero byte so it ends on an even length.
            if (literal & 1) out.push_back(0);
        }
        x += literal;
    }
    return out;
}

std::vector<uint8_t> WriteBmp(const Picture& p, const BmpOptions& o) {
    const int bits = o.bitCount;
    // For indexed depths, full is 2^bits (256 at 8 bits). Above 8 bits it is 0, so no palette is
    // written unless paletteEntries asks for one.
    const uint32_t full = bits <= 8 ? 1u << bits : 0;
    uint32_t entries = 0;
    uint32_t coloursUsed = 0;
    if (bits <= 8) {
        entries = static_cast<uint32_t>(p.palette.size());
        // The core header, an empty palette, or a palette of at least full size each write exactly
        // full entries and leave colours used at 0. A shorter palette writes just its own entries
        // and records their count: 5 colours at 4 bits give 5 entries and colours used 5.
        if (o.coreHeader || entries >= full || entries == 0) {
            entries = full;
        } else {
            coloursUsed = entries;
        }
    }
    if (o.coloursUsed) coloursUsed = *o.coloursUsed;
    if (o.paletteEntries) entries = *o.paletteEntries;
    const uint32_t entryBytes = o.coreHeader ? 3 : 4;
    const uint32_t writtenInfo = o.coreHeader ? 12 : 40;
    // infoSize is the size field as stored; writtenInfo is how many info-header bytes are actually
    // built.
    const uint32_t infoSize = o.infoSize ? *o.infoSize : writtenInfo;

    std::vector<uint8_t> pixels;
    if (o.pixelData) {
        pixels = *o.pixelData;
    } else if (o.runLength) {
        // Run-length rows read one index byte per pixel, bottom row first. Each line ends with 0
        // 0, except picture row 0, which is written last and ends with 0 1.
        for (int y = p.height - 1; y >= 0; --y) {
            std::vector<uint8_t> line(static_cast<size_t>(p.width));
            for (int x = 0; x < p.width; ++x) line[static_cast<size_t>(x)] = p.IndexAt(x, y);
            std::vector<uint8_t> encoded = EncodeRunLengthRow(line);
            pixels.insert(pixels.end(), encoded.begin(), encoded.end());
            pixels.push_back(0);
            pixels.push_back(y == 0 ? 1 : 0);  // the last line ends the bitmap
        }
    } else {
        for (int y = p.height - 1; y >= 0; --y) {
            std::vector<uint8_t> row = PlainRow(p, y, bits);
            pixels.insert(pixels.end(), row.begin(), row.end());
        }
    }

    // A stored size larger than the written header is followed by that many zero bytes, up to 64
    // KiB. A smaller size, or a gap over 64 KiB, adds no padding. For example, infoSize 64 on the
    // 40-byte form pads 24 bytes.
    const uint32_t padding = infoSize > writtenInfo && infoSize - writtenInfo <= 0x10000 ? infoSize - writtenInfo : 0;
    const uint32_t headers = 14 + writtenInfo + padding;
    // The computed offset is the headers plus the palette: 8 bits with the 40-byte form gives 14 +
    // 40 + 256 * 4 = 1078.
    const uint32_t pixelOffset = o.pixelOffset ? *o.pixelOffset : headers + entries * entryBytes;
    std::vector<uint8_t> out;
    PutU16LE(out, o.magic ? *o.magic : 0x4D42);
    // By default the file size is the pixel offset plus the row bytes.
    PutU32LE(out, o.fileSize ? *o.fileSize : pixelOffset + static_cast<uint32_t>(pixels.size()));
    PutU32LE(out, o.reserved ? *o.reserved : 0);
    PutU32LE(out, pixelOffset);
    PutU32LE(out, infoSize);
    const int32_t width = o.width ? *o.width : p.width;
    const int32_t height = o.height ? *o.height : p.height;
    const uint16_t planes = o.planes ? *o.planes : 1;
    const uint16_t bitField = o.bitCountField ? *o.bitCountField : static_cast<uint16_t>(bits);
    if (o.coreHeader) {
        // The 12-byte form stores only the low 16 bits of width and height.
        PutU16LE(out, static_cast<uint16_t>(width));
        PutU16LE(out, static_cast<uint16_t>(height));
        PutU16LE(out, planes);
        PutU16LE(out, bitField);
    } else {
        PutU32LE(out, static_cast<uint32_t>(width));
        PutU32LE(out, static_cast<uint32_t>(height));
        PutU16LE(out, planes);
        PutU16LE(out, bitField);
        // Compression defaults to 1 when run-length rows are written and to 0 otherwise.
        PutU32LE(out, o.compression ? *o.compression : (o.runLength ? 1u : 0u));
        PutU32LE(out, o.imageSize ? *o.imageSize : static_cast<uint32_t>(pixels.size()));
        PutU32LE(out, static_cast<uint32_t>(o.xResolution ? *o.xResolution : 2835));
        PutU32LE(out, static_cast<uint32_t>(o.yResolution ? *o.yResolution : 2835));
        PutU32LE(out, coloursUsed);
        PutU32LE(out, o.coloursImportant ? *o.coloursImportant : 0);
    }
    // Appends the zero padding after the info header, so the palette starts at 14 + writtenInfo +
    // padding.
    out.resize(headers, 0);
    for (uint32_t i = 0; i < entries; ++i) {
        // Entries past the picture's palette are written as black. The fourth byte of a 4-byte
        // entry is always 0.
        Rgba c = i < p.palette.size() ? p.palette[i] : Rgba{0, 0, 0, 0};
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        if (entryBytes == 4) out.push_back(0);
    }
    // If pixelOffset points past the palette, the gap is zero-filled. If it points earlier,
    // nothing is cut, and the rows still follow the palette.
    if (out.size() < pixelOffset) out.resize(pixelOffset, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

}  // namespace imagewriter
