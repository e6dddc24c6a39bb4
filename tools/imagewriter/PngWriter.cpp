/*
 * Encodes 16-bit samples into a PNG held in memory. The samples are first packed into rows in the
 * file's bit layout. libpng is then set to append its output to a byte vector. Encode writes the
 * header, palette and transparency chunks and the rows. A libpng error long-jumps back into
 * Encode, which reports failure, and WritePng then returns an empty vector.
 */
#include "tools/imagewriter/PngWriter.h"

#include <png.h>

#include <csetjmp>

namespace imagewriter {

namespace {

// Palette and Gray each take one sample per pixel.
int Channels(PngColour colour) {
    switch (colour) {
        case PngColour::GrayAlpha: return 2;
        case PngColour::Rgb: return 3;
        case PngColour::Rgba: return 4;
        default: return 1;
    }
}

void Append(png_structp png, png_bytep data, size_t length) {
    // The I/O pointer is the output vector registered through png_set_write_fn.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void Flush(png_structp) {}

// Packed rows in the file's layout: samples below 8 bits most significant first, 16-bit
// samples big-endian.
std::vector<std::vector<uint8_t>> PackRows(int width, int height, const std::vector<uint16_t>& samples,
                                           int channels, int bitDepth) {
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height));
    const size_t perRow = static_cast<size_t>(width) * channels;
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t>& row = rows[static_cast<size_t>(y)];
        // Each row is rounded up to whole bytes and zeroed, because sub-byte samples are ORed in;
        // width 3 at 2 bits is 6 bits, so 1 byte.
        row.assign((perRow * bitDepth + 7) / 8, 0);
        for (size_t i = 0; i < perRow; ++i) {
            uint16_t v = samples[static_cast<size_t>(y) * perRow + i];
            if (bitDepth == 16) {
                row[2 * i] = static_cast<uint8_t>(v >> 8);
                row[2 * i + 1] = static_cast<uint8_t>(v);
            } else if (bitDepth == 8) {
                row[i] = static_cast<uint8_t>(v);
            } else {
                size_t bit = i * bitDepth;
                // Samples are masked to bitDepth bits, and the first sample takes the top bits. At
                // 2 bits, sample i = 5 lands in byte 1, shifted left by 4.
                row[bit / 8] |= static_cast<uint8_t>((v & ((1u << bitDepth) - 1)) << (8 - bitDepth - bit % 8));
            }
        }
    }
    return rows;
}

bool Encode(png_structp png, png_infop info, int width, int height, const PngOptions& o,
            std::vector<std::vector<uint8_t>>& rows, std::vector<png_bytep>& pointers) {
    // libpng long-jumps here on error, so every libpng call that can fail is made later in this
    // function; a jump makes Encode return false.
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), o.bitDepth,
                 static_cast<int>(o.colour), o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, o.compressionLevel);
    std::vector<png_color> palette;
    // The palette keeps only r, g and b and is stored only for Palette. Per-entry alpha comes from
    // paletteAlphas instead.
    for (const Rgba& c : o.palette) palette.push_back(png_color{c.r, c.g, c.b});
    if (o.colour == PngColour::Palette) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (!o.paletteAlphas.empty()) {
            png_set_tRNS(png, info, o.paletteAlphas.data(), static_cast<int>(o.paletteAlphas.size()), nullptr);
        }
    }
    png_color_16 gray = {};
    // A transparent gray level is written only for the Gray colour type.
    if (o.colour == PngColour::Gray && o.transparentGray) {
        gray.gray = *o.transparentGray;
        png_set_tRNS(png, info, nullptr, 0, &gray);
    }
    png_write_info(png, info);
    // The row pointers are filled here to point into the packed rows that png_write_image reads.
    for (size_t y = 0; y < rows.size(); ++y) pointers[y] = rows[y].data();
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    return true;
}

}  // namespace

std::vector<uint8_t> WritePng(int width, int height, const std::vector<uint16_t>& samples, const PngOptions& options) {
    std::vector<uint8_t> out;
    const int channels = Channels(options.colour);
    // With fewer samples than width * height * channels, the result is empty before libpng is
    // touched.
    if (samples.size() < static_cast<size_t>(width) * height * channels) {
        return out;
    }
    std::vector<std::vector<uint8_t>> rows = PackRows(width, height, samples, channels, options.bitDepth);
    std::vector<png_bytep> pointers(rows.size());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info != nullptr) {
        png_set_write_fn(png, &out, Append, Flush);
        ok = Encode(png, info, width, height, options, rows, pointers);
    }
    png_destroy_write_struct(&png, &info);
    // On failure, any partly written output is discarded.
    if (!ok) out.clear();
    return out;
}

std::vector<uint8_t> WritePngRgba(const Picture& picture) {
    std::vector<uint16_t> samples;
    samples.reserve(static_cast<size_t>(picture.width) * picture.height * 4);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            Rgba c = picture.At(x, y);
            // The 8-bit channels widen into 16-bit samples, which fit the default 8-bit RGBA
            // options.
            samples.insert(samples.end(), {c.r, c.g, c.b, c.a});
        }
    }
    return WritePng(picture.width, picture.height, samples, PngOptions{});
}

}  // namespace imagewriter
