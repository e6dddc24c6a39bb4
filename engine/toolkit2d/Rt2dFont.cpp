// Fonts read from metrics files (".met"): bitmap fonts whose glyphs are rectangles of up to four
// textures (METRICS1 lists them, METRICS2 finds them between marker pixels in the texture), and
// outline fonts whose glyphs are paths (METRICS3). The text is bounded everywhere: a line over
// 255 characters, a name over its buffer, a count or size that would divide by zero or index
// outside a table fails the read, and a failed read frees what it built.
#include "engine/core/RtFSManager.h"
#include "engine/core/RwFreeList.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwString.h"
#include "engine/core/RwTexture.h"
#include "engine/toolkit2d/Rt2dDevice.h"
#include "engine/toolkit2d/Rt2dFont.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A 255-character line, its newline and the terminator fill kLineBuffer's 257 bytes.
constexpr RwInt32 kLineLimit = 255;      // characters of a line, its newline not counted
constexpr RwInt32 kLineBuffer = kLineLimit + 2;
// The longest texture name a texture line may give.
constexpr size_t kTextureNameLimit = 127;
// The longest mask name. It also bounds the path-plus-name built in ReadMetrics1, whose buffer
// holds 79 characters and the terminator.
constexpr size_t kMaskNameLimit = 79;
// Codes above this are rejected by DecodeUtf8 and ReadMetrics1.
constexpr RwInt32 kMaxCode = 65535;
constexpr RwInt32 kMaxGlyphs = 32767;    // glyph numbers are kept in 16-bit maps

// Entry of a singly linked list of fonts kept by name. Rt2dFontFindLoaded searches the list, and
// Rt2dFontClose frees each entry along with its name and its font.
struct NamedFont {
    RwChar* name;
    Rt2dFont* font;
    NamedFont* next;
};

// All module state lives in one record, so Open and Close can reset it with a single assignment.
struct FontModule {
    RwFreeList* fonts = nullptr;
    RwFreeList* entries = nullptr;
    NamedFont* named = nullptr;
    RwChar* searchPath = nullptr;
    size_t searchCapacity = 0;
    // Six indices per quad, forming two triangles, built by Rt2dFontOpen.
    RwUInt16 quads[rt2dQUADSPERBATCH * 6] = {};
    RwTexDictionary* dictionary = nullptr;
    RwInt32* codes = nullptr;  // code of each glyph of 128 or more, by glyph number; -1 elsewhere
    RwInt32 codeCapacity = 0;
    // The reader used by Rt2dFontLoad. It is never null after Open because Rt2dFontSetReadCallBack
    // maps null to the default.
    Rt2dFontCallBackRead read = nullptr;
};
FontModule g_font;

// Marks every slot free without shrinking the buffer; its capacity only grows for the module's
// lifetime.
void ResetCodes() {
    for (RwInt32 i = 0; i < g_font.codeCapacity; ++i) {
        g_font.codes[i] = -1;
    }
}

enum class Line { Read, End, TooLong };

// Reads a line (with its newline) into a kLineBuffer-byte buffer.
Line ReadLine(RtFile* file, RwChar* line) {
    if (RtFSFileGets(line, kLineBuffer, file) == nullptr) {
        line[0] = '\0';
        return Line::End;
    }
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
        --length;
    }
    return length > static_cast<size_t>(kLineLimit) ? Line::TooLong : Line::Read;
}

// Decodes one UTF-8 character (lead bytes of the 1- to 6-byte forms); -1 for a byte that
// cannot lead, a character running into the end of the text, or a code above 65535.
RwInt32 DecodeUtf8(const RwUInt8* p, RwInt32* length) {
    const RwUInt8 lead = p[0];
    RwInt32 more;
    RwUInt32 code;
    if (lead < 0x80) {
        more = 0, code = lead;
    } else if (lead < 0xC0) {
        return -1;
    } else if (lead < 0xE0) {
        more = 1, code = lead & 0x1F;
    } else if (lead < 0xF0) {
        more = 2, code = lead & 0x0F;
    } else if (lead < 0xF8) {
        more = 3, code = lead & 0x07;
    } else if (lead < 0xFC) {
        more = 4, code = lead & 0x03;
    } else if (lead < 0xFE) {
        more = 5, code = lead & 0x01;
    } else {
        return -1;
    }
    for (RwInt32 i = 1; i <= more; ++i) {
        if (p[i] == '\0' || p[i] == '\n') {
            return -1;
        }
        code = code << 6 | (p[i] & 0x3F);
    }
    if (code > static_cast<RwUInt32>(kMaxCode)) {
        return -1;
    }
    *length = more + 1;
    return static_cast<RwInt32>(code);
}

// Glyph numbering while a reader runs.
struct GlyphSink {
    Rt2dFont* font;
    RwInt32 capacity;
    RwInt32 number;
};

// Reserves glyphCount slots, or 256 for a new font, and zeroes them so Rt2dFontFree finds null
// outlines in unused slots. The capacity taken from the array count equals the reservation only
// because the font's array starts empty.
bool BeginGlyphs(Rt2dFont* font, GlyphSink* sink) {
    const RwInt32 room = font->glyphCount > 0 ? font->glyphCount : 256;
    void* first = RwGrowableArrayAppendN(font->glyphs, room, rt2dHINTEVENT | rt2dHINTGENERAL);
    if (first == nullptr) {
        return false;
    }
    std::memset(first, 0, sizeof(Rt2dGlyph) * static_cast<size_t>(room));
    *sink = {font, RwGrowableArrayGetCount(font->glyphs), 0};
    return true;
}

// Stores the next glyph; false when memory ran out or the font holds too many glyphs.
bool AddGlyph(GlyphSink* sink, RwInt32 code, const Rt2dGlyph& glyph) {
    if (sink->number >= kMaxGlyphs) {
        return false;
    }
    if (sink->number >= sink->capacity) {
        void* more = RwGrowableArrayAppendN(sink->font->glyphs, 32, rt2dHINTEVENT | rt2dHINTGENERAL);
        if (more == nullptr) {
            return false;
        }
        std::memset(more, 0, sizeof(Rt2dGlyph) * 32);
        sink->capacity += 32;
    }
    if (sink->number >= g_font.codeCapacity) {
        const RwInt32 capacity = g_font.codeCapacity + 32;
        auto* codes = static_cast<RwInt32*>(RwMalloc(sizeof(RwInt32) * capacity, rt2dHINTGLOBAL | rt2dHINTGENERAL));
        if (codes == nullptr) {
            return false;
        }
        for (RwInt32 i = 0; i < capacity; ++i) {
            codes[i] = i < g_font.codeCapacity ? g_font.codes[i] : -1;
        }
        RwFree(g_font.codes);
        g_font.codes = codes;
        g_font.codeCapacity = capacity;
    }
    *static_cast<Rt2dGlyph*>(RwGrowableArrayGetEntry(sink->font->glyphs, sink->number)) = glyph;
    if (code < 128) {
        sink->font->codeMap[code] = static_cast<RwInt16>(sink->number);
    } else {
        sink->font->flags |= rt2dFONTWIDE;
        g_font.codes[sink->number] = code;
    }
    sink->number += 1;
    return true;
}

// Must run before Rt2dFontReadMetrics resets the shared codes, since the extended map is built
// from them. Slots past glyphCount stay zeroed.
Rt2dFont* FinishGlyphs(GlyphSink* sink) {
    sink->font->glyphCount = sink->number;
    Rt2dFontBuildExtendedMap(sink->font);
    return sink->font;
}

// Texture and optional mask names of a texture line; the number of fields, or -1 when a name
// is longer than its buffer.
int TextureFields(const RwChar* line, RwChar texture[kLineBuffer], RwChar mask[kLineBuffer]) {
    texture[0] = mask[0] = '\0';
    // %256s fits 256 characters plus the terminator in each kLineBuffer buffer.
    const int fields = std::sscanf(line, "%256s %256s", texture, mask);
    if (fields < 1) {
        return 0;  // a blank line scans as end of input
    }
    if (fields >= 1 && std::strlen(texture) > kTextureNameLimit) {
        return -1;
    }
    if (fields >= 2 && std::strlen(mask) > kMaskNameLimit) {
        return -1;
    }
    return fields;
}

// Sets the engine's image path to the whole search path before each read and leaves it set
// afterwards.
RwTexture* ReadTexture(const RwChar* name, const RwChar* mask) {
    RwImageSetPath(g_font.searchPath);
    return RwTextureRead(name, mask);
}

// The font dictionary is current while a bitmap reader runs.
struct CurrentDictionary {
    RwTexDictionary* previous;
    // The destructor restores the previous dictionary on every return, including the early
    // failures.
    CurrentDictionary() : previous(RwTexDictionaryGetCurrent()) { RwTexDictionarySetCurrent(g_font.dictionary); }
    ~CurrentDictionary() { RwTexDictionarySetCurrent(previous); }
};

// The block is a texture line with a name and an optional mask, a baseline line, then one "code
// left top right bottom" line per glyph in texture pixels. A line with fewer than five numbers is
// skipped, and %i also accepts hex and octal forms. For left 10, top 0, right 30 and bottom 20 on
// a 256-pixel texture, the advance is 20/20 = 1 and leftU is 10.5/256.
Rt2dFont* ReadMetrics1(Rt2dFont* font, RwChar* textureName, RtFile* file, RwChar* line) {
    CurrentDictionary dictionary;
    RwChar mask[kLineBuffer];
    if (ReadLine(file, line) == Line::TooLong) {
        return nullptr;
    }
    const int fields = TextureFields(line, textureName, mask);
    if (fields < 0) {
        return nullptr;
    }
    if (fields != 1 && fields != 2) {
        return font;  // no texture line: a font without glyphs
    }
    // When no mask is named, one is used if a file with the texture's name prefixed by "m" exists
    // in the search path.
    if (fields == 1) {
        const size_t length = std::strlen(g_font.searchPath) + 1 + std::strlen(textureName);
        // Counts the path, the "m" and the name. At most 79 characters fit maskFile with its
        // terminator.
        if (length > kMaskNameLimit) {
            return nullptr;
        }
        RwChar maskFile[kMaskNameLimit + 1];
        std::strcpy(maskFile, g_font.searchPath);  // the length was checked above
        std::strcat(maskFile, "m");
        std::strcat(maskFile, textureName);
        if (RtFSFileExists(maskFile)) {
            mask[0] = 'm';
            std::strcpy(mask + 1, textureName);
        }
    }
    RwTexture* texture = ReadTexture(textureName, mask[0] != '\0' ? mask : nullptr);
    // A texture without a raster has no size to scale the UVs by.
    if (texture == nullptr || texture->raster == nullptr) {
        if (texture != nullptr) {
            RwTextureDestroy(texture);
        }
        return nullptr;
    }
    // Stored before the rest is read, so Rt2dFontFree releases it if a later line fails.
    font->textures[0] = texture;
    const RwReal w = static_cast<RwReal>(texture->raster->width), h = static_cast<RwReal>(texture->raster->height);
    int baseline = 0;
    Line got = ReadLine(file, line);
    if (got == Line::TooLong) {
        return nullptr;
    }
    // The baseline stays 0 when the line holds no number.
    std::sscanf(line, "%d", &baseline);
    GlyphSink sink;
    if (!BeginGlyphs(font, &sink)) {
        return nullptr;
    }
    int height = 0;
    while ((got = ReadLine(file, line)) == Line::Read) {
        int code, left, top, right, bottom;
        if (std::sscanf(line, "%i %i %i %i %i", &code, &left, &top, &right, &bottom) < 5) {
            continue;
        }
        // A negative code would index before the code map; an empty or inverted rectangle
        // divides by zero or gives a negative advance.
        if (code < 0 || code > kMaxCode || bottom <= top || right < left) {
            return nullptr;
        }
        const RwReal cellHeight = static_cast<RwReal>(bottom) - static_cast<RwReal>(top);
        Rt2dGlyph glyph = {};
        glyph.advance = (static_cast<RwReal>(right) - static_cast<RwReal>(left)) / cellHeight;
        glyph.texture = texture;
        glyph.leftU = (static_cast<RwReal>(left) + 0.5f) / w;
        glyph.topV = (static_cast<RwReal>(top) + 0.5f) / h;
        glyph.rightU = (static_cast<RwReal>(right) + 0.5f) / w;
        glyph.bottomV = (static_cast<RwReal>(bottom) + 0.5f) / h;
        if (!AddGlyph(&sink, code, glyph)) {
            return nullptr;
        }
        // The last glyph's cell height becomes the font height. The baseline is stored as a
        // fraction of it, or 0 when no glyph was read.
        height = static_cast<int>(cellHeight);
        font->height = cellHeight;
    }
    if (got == Line::TooLong) {
        return nullptr;
    }
    font->baseline = height > 0 ? static_cast<RwReal>(baseline) / font->height : 0.0f;
    font->extraAdvance = 0.0f;
    font->kind = rt2dFONTBITMAP;
    return FinishGlyphs(&sink);
}

// The character text of a METRICS2 block, read line by line as the cells ask for it.
struct CharacterText {
    RtFile* file;
    RwChar* line;
    const RwChar* position = nullptr;

    // The next character's code, or -1 when the text ends before the cells or is not UTF-8.
    RwInt32 Next() {
        while (position == nullptr || *position == '\0' || *position == '\n') {
            if (ReadLine(file, line) != Line::Read) {
                return -1;
            }
            position = line;
        }
        RwInt32 length = 0;
        const RwInt32 code = DecodeUtf8(reinterpret_cast<const RwUInt8*>(position), &length);
        if (code < 0) {
            return -1;
        }
        position += length;
        return code;
    }
};

// Pixels are four bytes each, and row y starts at y times the stride.
bool SamePixel(const RwImage* image, RwInt32 x, RwInt32 y, const RwUInt8* marker) {
    return std::memcmp(image->cpPixels + static_cast<size_t>(y) * image->stride + static_cast<size_t>(x) * 4, marker,
                       4) == 0;
}

// One 32-bit image is reused across blocks and destroyed on every exit.
struct ImageHolder {
    RwImage* image = nullptr;
    ~ImageHolder() {
        if (image != nullptr) {
            RwImageDestroy(image);
        }
    }
    // A 32-bit copy of the raster, remade only when the size changes.
    RwImage* From(RwRaster* raster) {
        // The image is remade only for a new size; textures of the same size reuse the pixels.
        if (image != nullptr && (image->width != raster->width || image->height != raster->height)) {
            RwImageDestroy(image);
            image = nullptr;
        }
        if (image == nullptr) {
            image = RwImageCreate(raster->width, raster->height, 32);
            if (image == nullptr) {
                return nullptr;
            }
            if (RwImageAllocatePixels(image) == nullptr) {
                RwImageDestroy(image);
                image = nullptr;
                return nullptr;
            }
        }
        return RwImageSetFromRaster(image, raster);
    }
};

// Reads up to four blocks, each a texture line, a baseline line and the character text. Pixel
// (0,0) sets the marker colour, and the next marker down column 0, at row k, gives the cell pitch.
// Along rows 0, k, 2k and so on, each marker closes the cell begun at the previous one. UVs sit at
// pixel centres from two pixels past the left and top markers to the pixel before the next
// markers. With k = 20, a cell from a = 0 to x = 13 has advance 10/17 ≈ 0.588 and leftU 2.5/w.
Rt2dFont* ReadMetrics2(Rt2dFont* font, RwChar* textureName, RtFile* file, RwChar* line) {
    CurrentDictionary dictionary;
    ImageHolder holder;
    GlyphSink sink;
    if (!BeginGlyphs(font, &sink)) {
        return nullptr;
    }
    RwChar mask[kLineBuffer];
    for (RwInt32 block = 0; block < 4; ++block) {
        const Line got = ReadLine(file, line);
        if (got == Line::TooLong) {
            return nullptr;
        }
        const int fields = got == Line::End ? 0 : TextureFields(line, textureName, mask);
        if (fields < 0) {
            return nullptr;
        }
        if (fields != 1 && fields != 2) {
            break;
        }
        RwTexture* texture = ReadTexture(textureName, fields == 2 ? mask : nullptr);
        if (texture == nullptr) {
            return nullptr;
        }
        // Stored before the image checks, so Rt2dFontFree releases it on a later failure.
        font->textures[block] = texture;
        RwImage* image = texture->raster != nullptr ? holder.From(texture->raster) : nullptr;
        if (image == nullptr) {
            return nullptr;
        }
        if (ReadLine(file, line) == Line::TooLong) {
            return nullptr;
        }
        int baseline = 0;
        std::sscanf(line, "%d", &baseline);
        const RwInt32 w = image->width, h = image->height;
        // A second row is needed to find the cell pitch.
        if (h < 2 || w < 1) {
            return nullptr;
        }
        RwUInt8 marker[4];
        std::memcpy(marker, image->cpPixels, 4);
        RwInt32 k = 1;
        // Scans column 0 below the first pixel for the next marker.
        while (k < h && !SamePixel(image, 0, k, marker)) {
            ++k;
        }
        // A cell height of 3 rows or fewer leaves no glyph rows (and divides by zero).
        if (k >= h || k <= 3) {
            return nullptr;
        }
        CharacterText text = {file, line};
        for (RwInt32 y = 0; y < h; y += k) {
            RwInt32 a = 0;
            for (RwInt32 x = 1; x < w; ++x) {
                if (!SamePixel(image, x, y, marker)) {
                    continue;
                }
                // Two markers side by side end the row's cells.
                if (x - a == 1) {
                    break;
                }
                if (x - a < 3) {
                    return nullptr;  // a cell under 3 pixels would have a negative advance
                }
                // Characters are taken in cell order, left to right and row by row, so the text
                // must list them in that order. Running out of text fails the read.
                const RwInt32 code = text.Next();
                if (code < 0) {
                    return nullptr;
                }
                Rt2dGlyph glyph = {};
                glyph.advance = static_cast<RwReal>(x - a - 3) / static_cast<RwReal>(k - 3);
                glyph.texture = texture;
                glyph.textureIndex = static_cast<RwUInt8>(block);
                glyph.leftU = (static_cast<RwReal>(a) + 2.5f) / static_cast<RwReal>(w);
                glyph.topV = (static_cast<RwReal>(y) + 2.5f) / static_cast<RwReal>(h);
                glyph.rightU = (static_cast<RwReal>(x) - 0.5f) / static_cast<RwReal>(w);
                glyph.bottomV = (static_cast<RwReal>(y + k) - 0.5f) / static_cast<RwReal>(h);
                if (!AddGlyph(&sink, code, glyph)) {
                    return nullptr;
                }
                a = x;
            }
        }
        // These are set per block, so the last block's cell height and baseline stand for the
        // whole font.
        font->height = static_cast<RwReal>(k - 3);
        font->baseline = static_cast<RwReal>(baseline) / font->height;
        font->extraAdvance = 0.0f;
        font->kind = rt2dFONTBITMAP;
    }
    return FinishGlyphs(&sink);
}

// The word must be followed by a newline, a space or the end of the string, so "end" matches
// "end\n" but not "ending".
bool StartsWith(const RwChar* line, const RwChar* word) {
    const size_t n = std::strlen(word);
    return std::strncmp(line, word, n) == 0 && (line[n] == '\n' || line[n] == '\0' || line[n] == ' ');
}

// After the header comes one name line, read to its end into textureName. Each glyph is then a
// character line, "begin", path commands and "end". The character is decoded from the line's
// second byte on, and the first byte is skipped. pending 0 means no character yet, so a decoded
// code 0 leaves the reader waiting for another character line.
Rt2dFont* ReadMetrics3(Rt2dFont* font, RwChar* textureName, RtFile* file, RwChar* line) {
    font->kind = rt2dFONTOUTLINE;
    font->height = 1.0f;
    font->baseline = 0.0f;
    font->extraAdvance = 0.0f;
    GlyphSink sink;
    if (!BeginGlyphs(font, &sink)) {
        return nullptr;
    }
    Line got = ReadLine(file, line);
    if (got == Line::TooLong) {
        return nullptr;
    }
    // End of file or a blank name line gives an outline font with no glyphs rather than a failure.
    if (got == Line::End || std::sscanf(line, "%256[^\n]", textureName) != 1) {
        font->render = Rt2dFontRenderOutlineGlyphs;
        return FinishGlyphs(&sink);
    }
    if (std::strlen(textureName) > kTextureNameLimit) {
        return nullptr;
    }
    RwInt32 pending = 0;
    Rt2dPath* path = nullptr;
    bool moved = false;  // the glyph's path has had its first moveto
    RwReal advance = 0.0f;
    // An open path is freed on every way out.
    auto fail = [&path]() -> Rt2dFont* {
        if (path != nullptr) {
            Rt2dPathFree(path);
        }
        return nullptr;
    };
    while ((got = ReadLine(file, line)) == Line::Read) {
        if (pending == 0) {
            if (line[0] == '\0') {
                continue;
            }
            RwInt32 length = 0;
            const RwInt32 code = DecodeUtf8(reinterpret_cast<const RwUInt8*>(line + 1), &length);
            if (code < 0) {
                return fail();
            }
            pending = code;
            continue;
        }
        if (StartsWith(line, "begin")) {
            if (path != nullptr) {
                Rt2dPathFree(path);  // a second begin starts the glyph over
            }
            // The path is locked while commands are added; the Unlock at "end" pairs with this.
            path = Rt2dPathLock(Rt2dPathCreate());
            if (path == nullptr) {
                return nullptr;
            }
            moved = false;
            advance = 0.0f;
            continue;
        }
        // Path commands outside a begin and end are ignored, and so is an "end" with no "begin".
        if (path == nullptr) {
            continue;
        }
        float v[6];
        // Each format starts with its word, so a line matches only its own command. advance ends
        // up as the first x of the last moveto, lineto or curveto line.
        if (std::sscanf(line, "moveto %f %f", &v[0], &v[1]) == 2) {
            Rt2dPathAddMoveto(path, v[0], v[1]);
            moved = true;
            advance = v[0];
        } else if (std::sscanf(line, "lineto %f %f", &v[0], &v[1]) == 2) {
            // Drawing before any moveto fails the read.
            if (!moved) {
                return fail();
            }
            Rt2dPathAddLineto(path, v[0], v[1]);
            advance = v[0];
        } else if (std::sscanf(line, "curveto %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6) {
            if (!moved) {
                return fail();
            }
            Rt2dPathAddCurveto(path, v[0], v[1], v[2], v[3], v[4], v[5]);
            advance = v[0];
        } else if (StartsWith(line, "closepath")) {
            if (!moved) {
                return fail();
            }
            Rt2dPathAddClosepath(path);
        } else if (StartsWith(line, "end")) {
            Rt2dGlyph glyph = {};
            glyph.advance = advance;
            glyph.outline = Rt2dPathUnlock(Rt2dPathCloseGlyph(path));
            // path is cleared so fail() cannot free the outline the glyph now owns. If the add
            // fails, the outline is freed here because no slot holds it.
            path = nullptr;
            if (!AddGlyph(&sink, pending, glyph)) {
                Rt2dPathFree(glyph.outline);
                return nullptr;
            }
            // The next glyph needs a new character line.
            pending = 0;
        }
    }
    if (got == Line::TooLong) {
        return fail();
    }
    fail();  // a file ending inside a glyph leaves its path open
    // Glyphs finished before the end are kept, and the read succeeds.
    font->render = Rt2dFontRenderOutlineGlyphs;
    return FinishGlyphs(&sink);
}

}  // namespace

// All four parts are checked together. On failure nothing is freed here; Rt2dToolkitClose's call
// to Rt2dFontClose releases what was made. The search path buffer starts at 81 bytes and holds
// "fonts\\".
RwBool Rt2dFontOpen(void) {
    g_font = FontModule{};
    g_font.fonts = RwFreeListCreate(sizeof(Rt2dFont), 8, 4, rt2dHINTGLOBAL | rt2dHINTGENERAL);
    g_font.entries = RwFreeListCreate(sizeof(NamedFont), 16, 4, rt2dHINTGLOBAL | rt2dHINTGENERAL);
    g_font.searchCapacity = 81;
    g_font.searchPath = static_cast<RwChar*>(RwMalloc(g_font.searchCapacity, rt2dHINTGLOBAL | rt2dHINTGENERAL));
    g_font.dictionary = RwTexDictionaryCreate();
    if (g_font.fonts == nullptr || g_font.entries == nullptr || g_font.searchPath == nullptr ||
        g_font.dictionary == nullptr) {
        return FALSE;
    }
    std::strcpy(g_font.searchPath, "fonts\\");
    for (RwInt32 i = 0; i < rt2dQUADSPERBATCH; ++i) {
        // Quad i uses vertices 4i to 4i+3 as the triangles (0,2,3) and (0,3,1); quad 1 gives 4, 6,
        // 7, 4, 7, 5.
        const RwUInt16 q = static_cast<RwUInt16>(4 * i);
        const RwUInt16 quad[6] = {q, static_cast<RwUInt16>(q + 2), static_cast<RwUInt16>(q + 3),
                                  q, static_cast<RwUInt16>(q + 3), static_cast<RwUInt16>(q + 1)};
        std::memcpy(&g_font.quads[6 * i], quad, sizeof(quad));
    }
    g_font.read = Rt2dFontReadMetrics;
    return TRUE;
}

// Named fonts are freed first because Rt2dFontFree returns each font to the fonts list and
// destroys its texture references, so that list must still exist.
void Rt2dFontClose(void) {
    while (g_font.named != nullptr) {
        NamedFont* entry = g_font.named;
        g_font.named = entry->next;
        RwFree(entry->name);
        Rt2dFontFree(entry->font);
        RwFreeListFree(g_font.entries, entry);
    }
    if (g_font.dictionary != nullptr) {
        RwTexDictionaryDestroy(g_font.dictionary);
    }
    if (g_font.fonts != nullptr) {
        RwFreeListDestroy(g_font.fonts);
    }
    if (g_font.entries != nullptr) {
        RwFreeListDestroy(g_font.entries);
    }
    RwFree(g_font.codes);
    RwFree(g_font.searchPath);
    g_font = FontModule{};
}

const RwChar* Rt2dFontGetSearchPath(void) { return g_font.searchPath; }
RwTexDictionary* Rt2dFontGetTexDictionary(void) { return g_font.dictionary; }
const RwUInt16* Rt2dFontQuadIndices(void) { return g_font.quads; }

// Null restores the metrics reader. The previous reader is returned.
Rt2dFontCallBackRead Rt2dFontSetReadCallBack(Rt2dFontCallBackRead read) {
    Rt2dFontCallBackRead old = g_font.read;
    g_font.read = read != nullptr ? read : Rt2dFontReadMetrics;
    return old;
}

// The buffer only grows, and the terminator is copied too. Entries are separated by ';' and each
// is placed directly before the font name, so each entry needs its own trailing separator. A
// failure returns null and keeps the old path.
const RwChar* Rt2dFontSetSearchPath(const RwChar* path) {
    if (!rt2dState.open || path == nullptr) {
        return nullptr;
    }
    const size_t needed = std::strlen(path) + 1;
    if (needed > g_font.searchCapacity) {
        void* grown = RwRealloc(g_font.searchPath, needed, rt2dHINTGLOBAL | rt2dHINTGENERAL);
        if (grown == nullptr) {
            return nullptr;
        }
        g_font.searchPath = static_cast<RwChar*>(grown);
        g_font.searchCapacity = needed;
    }
    std::memcpy(g_font.searchPath, path, needed);
    return path;
}

// Readers overwrite kind, render and the sizes. codeMap starts with every code unmapped.
Rt2dFont* Rt2dFontCreate(void) {
    if (!rt2dState.open) {
        return nullptr;
    }
    auto* font = static_cast<Rt2dFont*>(RwFreeListAlloc(g_font.fonts, rt2dHINTEVENT | rt2dHINTGENERAL));
    if (font == nullptr) {
        return nullptr;
    }
    std::memset(font, 0, sizeof(*font));
    font->glyphs = RwGrowableArrayCreate(sizeof(Rt2dGlyph), rt2dHINTEVENT | rt2dHINTGENERAL);
    if (font->glyphs == nullptr) {
        RwFreeListFree(g_font.fonts, font);
        return nullptr;
    }
    font->kind = rt2dFONTOUTLINE;
    for (RwInt16& slot : font->codeMap) {
        slot = -1;
    }
    font->render = Rt2dFontRenderBitmapGlyphs;
    return font;
}

RwBool Rt2dFontFree(Rt2dFont* font) {
    if (font == nullptr) {
        return FALSE;
    }
    // Every slot, not only the glyphs counted: a failed read leaves outlines past the count.
    const RwInt32 slots = RwGrowableArrayGetCount(font->glyphs);
    for (RwInt32 i = 0; i < slots; ++i) {
        auto* glyph = static_cast<Rt2dGlyph*>(RwGrowableArrayGetEntry(font->glyphs, i));
        if (glyph->outline != nullptr) {
            Rt2dPathFree(glyph->outline);
        }
    }
    RwGrowableArrayDestroy(font->glyphs);
    RwFree(font->extendedMap);
    for (RwTexture* texture : font->textures) {
        if (texture != nullptr) {
            RwTextureDestroy(texture);
        }
    }
    RwFreeListFree(g_font.fonts, font);
    return TRUE;
}

RwBool Rt2dFontIsWide(const Rt2dFont* font) { return (font->flags & rt2dFONTWIDE) ? TRUE : FALSE; }

// The loaded font is not added to the named list.
Rt2dFont* Rt2dFontLoad(const RwChar* name) {
    if (!rt2dState.open || name == nullptr || g_font.read == nullptr) {
        return nullptr;
    }
    return g_font.read(name);
}

Rt2dFont* Rt2dFontFindLoaded(const RwChar* name) {
    if (!rt2dState.open || name == nullptr) {
        return nullptr;
    }
    // A linear search by exact name.
    for (NamedFont* entry = g_font.named; entry != nullptr; entry = entry->next) {
        if (std::strcmp(entry->name, name) == 0) {
            return entry->font;
        }
    }
    return nullptr;
}

// Tries each ';'-separated entry of the search path in order and reads the first file that opens.
// With path "a\\;b\\" and name "x", it tries "a\\x.met", then "b\\x.met". The buffer holds the
// whole path, the name, ".met" and the terminator, so any single entry fits. The header line must
// be exactly METRICS1, 2 or 3 followed by a newline; any other header fails and frees the font.
Rt2dFont* Rt2dFontReadMetrics(const RwChar* name) {
    Rt2dFont* font = Rt2dFontCreate();
    if (font == nullptr) {
        return nullptr;
    }
    const size_t pathLength = std::strlen(g_font.searchPath);
    auto* fileName = static_cast<RwChar*>(RwMalloc(pathLength + std::strlen(name) + 5, rt2dHINTEVENT | rt2dHINTGENERAL));
    if (fileName == nullptr) {
        Rt2dFontFree(font);
        return nullptr;
    }
    RtFile* file = nullptr;
    for (const RwChar* start = g_font.searchPath;;) {
        const RwChar* end = std::strchr(start, ';');
        const size_t length = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
        std::memcpy(fileName, start, length);
        std::strcpy(fileName + length, name);
        std::strcat(fileName, ".met");
        file = RtFSFileOpen(fileName, "r");
        if (file != nullptr || end == nullptr) {
            break;
        }
        start = end + 1;
    }
    RwFree(fileName);
    Rt2dFont* result = nullptr;
    if (file != nullptr) {
        RwChar line[kLineBuffer];
        RwChar textureName[kLineBuffer];
        if (ReadLine(file, line) == Line::Read) {
            if (std::strcmp(line, "METRICS1\n") == 0) {
                result = ReadMetrics1(font, textureName, file, line);
            } else if (std::strcmp(line, "METRICS2\n") == 0) {
                result = ReadMetrics2(font, textureName, file, line);
            } else if (std::strcmp(line, "METRICS3\n") == 0) {
                result = ReadMetrics3(font, textureName, file, line);
            }
        }
        RtFSFileClose(file);
    }
    // Every exit of a reader leaves the shared code list empty: a failed read's codes must not
    // reach the next font's extended map.
    ResetCodes();
    if (result == nullptr) {
        Rt2dFontFree(font);
    }
    return result;
}

// The map spans the smallest to the largest wide code among the font's glyphs; the test against 0
// skips the -1 slots. Codes 200 and 205 give first 200 and six entries, with map[0] and map[5] set
// and the rest -1. Codes up to 65535 keep the map under 65536 entries. When allocation fails, the
// font keeps its earlier map, which is null for a new font.
void Rt2dFontBuildExtendedMap(Rt2dFont* font) {
    RwInt32 first = 0, last = 0;
    bool any = false;
    // Glyph numbers beyond the shared buffer never stored a wide code.
    const RwInt32 n = font->glyphCount < g_font.codeCapacity ? font->glyphCount : g_font.codeCapacity;
    for (RwInt32 i = 0; i < n; ++i) {
        const RwInt32 code = g_font.codes[i];
        if (code > 0) {
            first = any && first < code ? first : code;
            last = any && last > code ? last : code;
            any = true;
        }
    }
    if (!any) {
        return;
    }
    const RwInt32 count = last - first + 1;
    auto* map = static_cast<RwInt16*>(RwMalloc(sizeof(RwInt16) * static_cast<size_t>(count), rt2dHINTEVENT | rt2dHINTGENERAL));
    if (map == nullptr) {
        return;
    }
    for (RwInt32 i = 0; i < count; ++i) {
        map[i] = -1;
    }
    for (RwInt32 i = 0; i < n; ++i) {
        if (g_font.codes[i] > 0) {
            map[g_font.codes[i] - first] = static_cast<RwInt16>(i);
        }
    }
    RwFree(font->extendedMap);
    font->extendedFirst = first;
    font->extendedCount = count;
    font->extendedMap = map;
}

// Codes under 128 use codeMap, and others use the extended range; code 203 with first 200 reads
// map[3]. Unmapped codes and indices past glyphCount give null.
Rt2dGlyph* Rt2dFontGetGlyph(Rt2dFont* font, RwInt32 code) {
    RwInt32 index = -1;
    if (code >= 0 && code < 128) {
        index = font->codeMap[code];
    } else if (code >= font->extendedFirst && code < font->extendedFirst + font->extendedCount) {
        index = font->extendedMap[code - font->extendedFirst];
    }
    if (index < 0 || index >= font->glyphCount) {
        return nullptr;
    }
    return static_cast<Rt2dGlyph*>(RwGrowableArrayGetEntry(font->glyphs, index));
}
