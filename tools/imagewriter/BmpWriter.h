// Writes bitmap files: the 12-byte (OS/2) or 40-byte (Windows) info header, 1, 4, 8, 16 (5-5-5),
// 24 and 32 bits per pixel, plain or 8-bit run-length rows, bottom-up. Every stored header field
// can be overridden so that tests can make files that lie; the rows themselves can be replaced.
//
//   file header: u16 'BM', u32 file size, u32 reserved, u32 pixel offset
//   info header: u32 size; 12: i16 width, i16 height, u16 planes, u16 bit count
//                40: i32 width, i32 height, u16 planes, u16 bit count, u32 compression,
//                    u32 image size, i32 x and y resolution, u32 colours used, u32 important
//   palette: 3-byte (b, g, r) or 4-byte (b, g, r, 0) entries; then the rows
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/imagewriter/Picture.h"

namespace imagewriter {

struct BmpOptions {
    int bitCount = 24;         // 1, 4 and 8 take an indexed picture, 16, 24 and 32 any
    bool coreHeader = false;   // the 12-byte form (no compression, 2^bits 3-byte palette entries)
    bool runLength = false;    // 8-bit runs (bit count 8, 40-byte form)

    // Stored fields; unset ones are computed.
    std::optional<uint16_t> magic;
    std::optional<uint32_t> fileSize;
    std::optional<uint32_t> reserved;
    std::optional<uint32_t> pixelOffset;
    std::optional<uint32_t> infoSize;      // up to 64 KiB past the written form padded with zeros
    std::optional<int32_t> width;
    std::optional<int32_t> height;
    std::optional<uint16_t> planes;
    std::optional<uint16_t> bitCountField;
    std::optional<uint32_t> compression;
    std::optional<uint32_t> imageSize;
    std::optional<int32_t> xResolution;
    std::optional<int32_t> yResolution;
    std::optional<uint32_t> coloursUsed;   // computed: the palette's size when below 2^bits, else 0
    std::optional<uint32_t> coloursImportant;

    std::optional<uint32_t> paletteEntries;  // entries written; computed from the colours-used rule
    std::optional<std::vector<uint8_t>> pixelData;  // replaces the encoded rows
};

std::vector<uint8_t> WriteBmp(const Picture& picture, const BmpOptions& options = {});

// One row of 8-bit runs as the writer encodes it (without the end-of-line code): repeated
// bytes as (count, value), stretches of 3 or more differing bytes as literal runs with a pad
// byte after an odd one.
std::vector<uint8_t> EncodeRunLengthRow(const std::vector<uint8_t>& row);

}  // namespace imagewriter
