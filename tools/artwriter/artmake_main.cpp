// artmake: draws picture texts (format in tools/artwriter/ArtText.h) into PNG files or a texture
// dictionary, lettering set from a TrueType font through FreeType.
//
//   artmake --font FILE.ttf picture INPUT.txt OUTPUT.png [OUTPUT.png ...]
//       one picture, written to every output (the ramps every shaded model carries)
//   artmake --font FILE.ttf dictionary OUTPUT.rws INPUT.txt [INPUT.txt ...]
//       one dictionary of the pictures, each texture named after its text with the ending
//       ".png" (a 4-character ending the game strips), stored at the text's depth
//
// Every text is drawn before anything is written; every file goes under a temporary name and is
// renamed into place, so bad input writes nothing. Exit status 0 on success, 1 on bad input
// (file and line named) or a failed write, 2 on bad usage.
#include <ft2build.h>
#include FT_FREETYPE_H

#include "tools/artwriter/ArtText.h"
#include "tools/imagewriter/PngWriter.h"
#include "tools/imagewriter/TexDictionaryWriter.h"
#include "tools/modelwriter/SaveFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

FT_Face g_face = nullptr;

// One line of lettering: glyphs laid along a baseline, kerning left out (the font's advances).
bool SetText(const std::string& text, int size, artwriter::Glyphs& out) {
    if (g_face == nullptr || FT_Set_Pixel_Sizes(g_face, 0, static_cast<FT_UInt>(size)) != 0) {
        return false;
    }
    const int ascent = static_cast<int>(g_face->size->metrics.ascender >> 6);
    const int descent = static_cast<int>(-(g_face->size->metrics.descender >> 6));
    int width = 0;
    for (unsigned char ch : text) {
        if (FT_Load_Char(g_face, ch, FT_LOAD_DEFAULT) != 0) return false;
        width += static_cast<int>(g_face->glyph->advance.x >> 6);
    }
    out.width = std::max(width, 1);
    out.height = ascent + descent;
    out.coverage.assign(static_cast<size_t>(out.width) * out.height, 0);
    int pen = 0;
    for (unsigned char ch : text) {
        if (FT_Load_Char(g_face, ch, FT_LOAD_RENDER) != 0) return false;
        const FT_GlyphSlot g = g_face->glyph;
        for (unsigned row = 0; row < g->bitmap.rows; ++row) {
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                const int x = pen + g->bitmap_left + static_cast<int>(col);
                const int y = ascent - g->bitmap_top + static_cast<int>(row);
                if (x >= 0 && y >= 0 && x < out.width && y < out.height) {
                    uint8_t& c = out.coverage[static_cast<size_t>(y) * out.width + x];
                    c = std::max(c, g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col]);
                }
            }
        }
        pen += static_cast<int>(g->advance.x >> 6);
    }
    return true;
}

// The texture's filter and addressing word: a linear filter, each edge wrapped (1) or clamped
// (3) as the text says, U in bits 8-11 and V in bits 12-15.
uint32_t StoredAddressing(const artwriter::Art& art) {
    const uint32_t u = art.clampU ? 3u : 1u, v = art.clampV ? 3u : 1u;
    return 0x02u | u << 8 | v << 12;
}

bool Draw(const std::string& path, artwriter::Art& art) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "artmake: cannot read %s\n", path.c_str());
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    artwriter::TextError error;
    if (!artwriter::DrawArtText(text.str(), SetText, art, error)) {
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), error.line, error.reason.c_str());
        return false;
    }
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: artmake --font FILE.ttf picture INPUT.txt OUTPUT.png [OUTPUT.png ...]\n"
                 "       artmake --font FILE.ttf dictionary OUTPUT.rws INPUT.txt [INPUT.txt ...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || std::string(argv[1]) != "--font") {
        return Usage();
    }
    const std::string mode = argv[3];
    if (mode != "picture" && mode != "dictionary") {
        return Usage();
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[2], 0, &g_face) != 0) {
        std::fprintf(stderr, "artmake: cannot open the font %s\n", argv[2]);
        return 1;
    }
    std::vector<std::pair<std::filesystem::path, std::vector<uint8_t>>> files;
    bool ok = true;
    if (mode == "picture") {
        artwriter::Art art;
        ok = Draw(argv[4], art);
        const std::vector<uint8_t> png = ok ? imagewriter::WritePngRgba(art.picture) : std::vector<uint8_t>{};
        ok = ok && !png.empty();
        for (int i = 5; i < argc && ok; ++i) {
            files.push_back({argv[i], png});
        }
    } else {
        imagewriter::StoredDictionary dictionary;
        for (int i = 5; i < argc && ok; ++i) {
            artwriter::Art art;
            ok = Draw(argv[i], art);
            if (ok) {
                imagewriter::StoredTexture texture;
                texture.name = std::filesystem::path(argv[i]).stem().string() + ".png";
                texture.filterAddressing = StoredAddressing(art);
                texture.levels.push_back(art.depth == 8 ? imagewriter::MakeStoredImage(artwriter::Palettise(art.picture), 8)
                                                        : imagewriter::MakeStoredImage(art.picture, 32));
                ok = texture.name.size() < 32;
                if (!ok) std::fprintf(stderr, "artmake: the name %s is too long\n", texture.name.c_str());
                dictionary.textures.push_back(std::move(texture));
            }
        }
        if (ok) files.push_back({argv[4], imagewriter::TexDictionaryChunk(dictionary)});
    }
    FT_Done_Face(g_face);
    FT_Done_FreeType(library);
    for (const auto& [path, bytes] : files) {
        std::error_code made;
        std::filesystem::create_directories(path.parent_path(), made);
        if (!ok || made || !modelwriter::SaveReplacing(path, bytes)) {
            std::fprintf(stderr, "artmake: could not write %s\n", path.string().c_str());
            return 1;
        }
    }
    return ok ? 0 : 1;
}
