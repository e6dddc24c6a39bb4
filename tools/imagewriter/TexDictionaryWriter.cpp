/*
 * Builds texture dictionary chunks. MipChain makes box-filtered levels from a picture, and
 * MakeStoredImage turns each level into a StoredImage with a row stride and a full palette. Each
 * image is wrapped in an image chunk holding a struct chunk. A texture is written either as an
 * inline record before its images (layout 0) or as a texture chunk after them. Every chunk header
 * holds the type, the body length, and a stamp of the library version and build.
 */
#include "tools/imagewriter/TexDictionaryWriter.h"

#include <algorithm>

#include "engine/core/RwStream.h"

namespace imagewriter {

namespace {

void PutI32(std::vector<uint8_t>& out, int32_t value) { PutU32LE(out, static_cast<uint32_t>(value)); }

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

std::vector<uint8_t> StringChunk(const std::string& text) {
    std::vector<uint8_t> out;
    // The body holds the text, a terminating zero and padding to 4 bytes: 4 characters take 8
    // bytes, 3 take 4.
    const uint32_t body = (static_cast<uint32_t>(text.size()) + 4) & ~3u;
    PutChunkHeader(out, kChunkString, body);
    out.insert(out.end(), text.begin(), text.end());
    out.resize(out.size() + (body - text.size()), 0);
    return out;
}

void PutName(std::vector<uint8_t>& out, const std::string& text) {
    // Names are cut at 31 characters so that at least one zero byte ends the 32-byte field.
    size_t used = std::min<size_t>(text.size(), 31);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(used));
    out.resize(out.size() + (32 - used), 0);
}

}  // namespace

void PutChunkHeader(std::vector<uint8_t>& out, uint32_t type, uint32_t length) {
    PutU32LE(out, type);
    PutU32LE(out, length);
    // The third word is encoded from the engine's library version and build.
    PutU32LE(out, RwChunkStampEncode(rwLIBRARYVERSION, rwLIBRARYBUILD));
}

StoredImage MakeStoredImage(const Picture& p, int depth, int stride) {
    StoredImage image;
    image.width = p.width;
    image.height = p.height;
    image.depth = depth;
    // Any depth other than 32 is stored as one index byte per pixel.
    const int bytesPerPixel = depth == 32 ? 4 : 1;
    // The default stride is the row bytes rounded up to 4: width 5 gives 8 at depth 8 and 20 at
    // depth 32.
    image.stride = stride != 0 ? stride : ((bytesPerPixel * p.width + 3) & ~3);
    image.rows.assign(static_cast<size_t>(image.stride) * p.height, 0);
    for (int y = 0; y < p.height; ++y) {
        uint8_t* row = image.rows.data() + static_cast<size_t>(y) * image.stride;
        // If the stride is set below the row size, only the pixels that fit whole are stored; the
        // rest are dropped.
        for (int x = 0; x < p.width && (x + 1) * bytesPerPixel <= image.stride; ++x) {
            if (depth == 32) {
                Rgba c = p.At(x, y);
                row[4 * x] = c.r;
                row[4 * x + 1] = c.g;
                row[4 * x + 2] = c.b;
                row[4 * x + 3] = c.a;
            } else {
                row[x] = p.IndexAt(x, y);
            }
        }
    }
    if (depth <= 8) {
        image.palette = p.palette;
        // Indexed images carry exactly 2^depth palette entries. Shorter palettes are filled with
        // transparent black, and longer ones are cut.
        image.palette.resize(size_t{1} << depth, Rgba{0, 0, 0, 0});
    }
    return image;
}

// Reverses MakeStoredImage: depth 32 gives a direct-colour picture, and any other depth gives an
// indexed one with the stored palette.
Picture PictureOf(const StoredImage& image) {
    Picture p;
    p.width = image.width;
    p.height = image.height;
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.rows.data() + static_cast<size_t>(y) * image.stride;
        for (int x = 0; x < image.width; ++x) {
            // Pixels a short stored row leaves out read as zero, as the engine fills them.
            const bool stored = (x + 1) * (image.depth == 32 ? 4 : 1) <= image.stride;
            if (image.depth == 32) {
                p.colours.push_back(stored ? Rgba{row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]} : Rgba{0, 0, 0, 0});
            } else {
                p.indices.push_back(stored ? row[x] : 0);
            }
        }
    }
    p.palette = image.palette;
    return p;
}

std::vector<uint8_t> ImageChunk(const StoredImage& image) {
    std::vector<uint8_t> body;
    PutI32(body, image.width);
    PutI32(body, image.height);
    PutI32(body, image.depth);
    PutI32(body, image.stride);
    Append(body, image.rows);
    for (const Rgba& c : image.palette) body.insert(body.end(), {c.r, c.g, c.b, c.a});
    std::vector<uint8_t> out;
    // The image chunk's length counts the 12-byte struct header inside it plus the body.
    PutChunkHeader(out, kChunkImage, static_cast<uint32_t>(body.size()) + 12);
    PutChunkHeader(out, kChunkStruct, static_cast<uint32_t>(body.size()));
    Append(out, body);
    return out;
}

std::vector<uint8_t> TextureChunk(const std::string& name, const std::string& mask, uint32_t filterAddressing,
                                  const std::vector<uint8_t>& extensions) {
    std::vector<uint8_t> body;
    // A 4-byte struct holding only the filter and addressing word.
    PutChunkHeader(body, kChunkStruct, 4);
    PutU32LE(body, filterAddressing);
    Append(body, StringChunk(name));
    Append(body, StringChunk(mask));
    // The extension chunk wraps the caller's bytes unchanged.
    PutChunkHeader(body, kChunkExtension, static_cast<uint32_t>(extensions.size()));
    Append(body, extensions);
    std::vector<uint8_t> out;
    PutChunkHeader(out, kChunkTexture, static_cast<uint32_t>(body.size()));
    Append(out, body);
    return out;
}

std::vector<uint8_t> TexDictionaryBody(const StoredDictionary& d) {
    std::vector<uint8_t> out;
    // count overrides the number of textures stored, as 16 bits, and the 16-bit layout word
    // follows it.
    PutU16LE(out, d.count ? *d.count : static_cast<uint32_t>(d.textures.size()));
    PutU16LE(out, d.layout);
    for (const StoredTexture& t : d.textures) {
        // An overriding levelCount need not match the number of images written below.
        const uint32_t levels = t.levelCount ? *t.levelCount : static_cast<uint32_t>(t.levels.size());
        // Layout 0 puts the names, level count and filter word before the images. Any other layout
        // writes only the level count, then follows the images with a texture chunk carrying the
        // rest.
        if (d.layout == 0) {
            PutName(out, t.name);
            PutName(out, t.mask);
            PutU32LE(out, levels);
            PutU32LE(out, t.filterAddressing);
        } else {
            PutU32LE(out, levels);
        }
        for (const StoredImage& level : t.levels) Append(out, ImageChunk(level));
        if (d.layout != 0) Append(out, TextureChunk(t.name, t.mask, t.filterAddressing, t.extensions));
    }
    return out;
}

std::vector<uint8_t> TexDictionaryChunk(const StoredDictionary& d) {
    std::vector<uint8_t> body = TexDictionaryBody(d);
    std::vector<uint8_t> out;
    PutChunkHeader(out, kChunkTexDictionary, static_cast<uint32_t>(body.size()));
    Append(out, body);
    return out;
}

std::vector<Picture> MipChain(const Picture& top) {
    std::vector<Picture> chain{top};
    // Halves each side until both reach 1, and a side stays at 1 once it gets there: 8 x 2 gives 4
    // x 1, then 2 x 1, then 1 x 1.
    while (chain.back().width > 1 || chain.back().height > 1) {
        const Picture& above = chain.back();
        const int w = std::max(1, above.width / 2), h = std::max(1, above.height / 2);
        std::vector<Rgba> colours;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                unsigned sum[4] = {0, 0, 0, 0}, n = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        // At an odd or single-pixel edge, the source coordinate is clamped, so the
                        // edge pixel is counted twice.
                        int sx = std::min(above.width - 1, 2 * x + dx), sy = std::min(above.height - 1, 2 * y + dy);
                        Rgba c = above.At(sx, sy);
                        sum[0] += c.r;
                        sum[1] += c.g;
                        sum[2] += c.b;
                        sum[3] += c.a;
                        ++n;
                    }
                }
                // Each channel is the truncated mean of the four samples. Levels after the top are
                // always direct colour, even when the top picture is indexed.
                colours.push_back(Rgba{static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n),
                                       static_cast<uint8_t>(sum[2] / n), static_cast<uint8_t>(sum[3] / n)});
            }
        }
        chain.push_back(ColourPicture(w, h, std::move(colours)));
    }
    return chain;
}

}  // namespace imagewriter
