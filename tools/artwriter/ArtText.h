// A readable text form of a picture, drawn by artmake into a PNG file or a texture of a
// dictionary. One item per line, words separated by spaces; blank lines and lines starting with
// ';' are skipped, and a ';' ends a line. Colours are R G B A, each 0-255. Coordinates are pixels
// from the top left. Items draw in order, each over what is there (alpha blended):
//
//   size 64 32                          width and height (1-2048), first
//   depth 8                             a dictionary stores it palettised (8) or as RGBA (32,
//                                         the default); a PNG is always RGBA
//   address wrap clamp                  how a dictionary's texture meets its edges across (u)
//                                         and down (v): repeated (wrap, the default) or held
//                                         (clamp: a sky's top never blends with its bottom)
//   fill 20 40 60 255                   the whole picture
//   gradient x 0 0 64 32  R G B A  R G B A   a box filled from the first colour to the second,
//                                         across (x) or down (y)
//   rect 4 4 20 10  R G B A             a box
//   round 4 4 56 24 6  R G B A          a box with corners rounded by that radius
//   ellipse 32 16 10 8  R G B A         centre, radii
//   frame 2 2 60 28 3  R G B A          a box's outline that many pixels thick
//   noise 7 12                          seed, amount: every pixel's colour moved by up to
//                                         +-amount, from a seeded generator (same every run)
//   text 32 16 18 center  R G B A Words to the end of the line
//                                       lettering of that pixel size whose anchor (left,
//                                         center or right of its box, its middle at y) is x, y
//                                         ("\;" letters a semicolon, which otherwise ends the line)
#pragma once

#include "tools/imagewriter/Picture.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace artwriter {

struct TextError {
    int line = 0;  // 1-based; the number of lines + 1 for what is missing at the end
    std::string reason;
};

// Lettering set by the caller (artmake through FreeType): the coverage (0-255) of `text` at a
// pixel size, `width` x `height`, rows top down. False when it can't be set.
struct Glyphs {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
};
using Lettering = std::function<bool(const std::string& text, int size, Glyphs& out)>;

struct Art {
    imagewriter::Picture picture;  // direct colour
    int depth = 32;                // how a dictionary stores it: 8 or 32
    bool clampU = false;           // and whether its edges are held rather than repeated
    bool clampV = false;
};

// Draws the text's picture, or answers false with the first problem (`out` left as it was).
// Without lettering a text line is an error.
bool DrawArtText(const std::string& text, const Lettering& lettering, Art& out, TextError& error);

// The picture with at most 256 colours: its own when it has so few, else a median cut of its
// colours (alpha included), each pixel taking the nearest. Same picture, same answer.
imagewriter::Picture Palettise(const imagewriter::Picture& picture);

}  // namespace artwriter
