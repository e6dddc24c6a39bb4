// A readable text form of a level, turned into a LevelDescription (and the decorations of its
// .wnb) by ParseLevelText.
//
// One item per line, `key: value`. Blank lines and lines starting with ';' are skipped. Every key
// but legend and the record keys may appear once. Example (the notes on the right are not part
// of the text):
//
//   name: Test                 up to 32 bytes; a value runs to the end of its line
//   text: Lead them home.      first text, up to 256 bytes
//   description: A small test  shown in the level list, up to 256 bytes
//   hint: Mind the water       third text, up to 32 bytes
//   theme: farm                farm, city, mountain, bush, demo or 1-5 (default farm)
//   time: 2:05                 time limit, M:SS (M 0-255, SS 0-59) or whole seconds (125)
//   percent: 80                required percent of sheep, 0-100; stored from version 6 on
//   abilities: fence=3 gate=1 tnt=unlimited
//                              counts 0-255 or `unlimited` (255); names: fence, tnt, haystack,
//                              dig_vertical, dig_diagonal, dig_horizontal, steps, launcher, gate;
//                              unnamed abilities are 0; several abilities lines add up, a name
//                              given twice is an error
//   ambient: 127 127 127       red green blue, 0-255 each (default 127 127 127)
//   legend: # = 12             a map character for any tile code 0-255 (0-223 terrain,
//                              229-238 markers); one per line, before or after the map
//   map:
//   ..........
//   S....P...G
//   ##########
//   pen: col=5 row=1 white=3 time=0:10 black=1 black_at=1 facing=1 interval=1.5
//   platform: col=2 row=0 end_col=5 end_row=0
//   enemy: col=3 row=1 kind=faller speed=1.5 lane=1 facing=0
//   placeable: model=0 scale=100,100,100 rotation=0,0,0 position=5,5,-10
//   background: model=3 scale=1,1,1 rotation=0,90,0 position=0,-40,-200
//
// Map: the rows follow the `map:` line, one character per cell, row 0 (the top row) first, up to
// the first blank line, a line holding ':' or the end of the text; trailing spaces are dropped.
// Every row has the same length; 1-255 rows of 1-255 cells. Fixed characters:
//   .  240 empty (the legend may give '.' another code)
//   S  241 start     W  242 water    L  243 ladder    M  244 mine
//   P  247 pen       G  249 goal     =  253 moving platform
// The legend may not take the fixed characters (but '.'), whitespace, ':' or ';'.
// A 'P' or '=' only stores the code; pens and platforms come from their own lines.
//
// Records (attributes `key=value` in any order, each at most once):
//   pen:      col, row (required), white, black (0-255; non-zero: one black sheep), black_at
//             (the black sheep leaves after that many white ones), facing (1 turns the pen),
//             time (countdown, as the time line), interval (seconds between releases, a decimal;
//             stored from version 6 on); all 0 unless given
//   platform: col, row, end_col, end_row (all required)
//   enemy:    col, row (required), kind (faller, rebounder, 1 or 2; default faller), speed (tiles
//             per second, a decimal stored x 100, 0-2.55; default 1), lane (1: depth -60,
//             otherwise +60), facing (1: yaw 0); lane and facing default 0
//   placeable, background: model (0-255, required), scale (default 1,1,1), rotation (degrees,
//             default 0,0,0), position (default 0,0,0): three decimals joined by commas
// Cells of records must lie on the map.
#pragma once

#include "tools/levelwriter/DecorationFileWriter.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <string>

namespace levelwriter {

struct LevelText {
    LevelDescription level;
    DecorationDescription decorations;
    bool hasDecorations = false;  // the text held a placeable or background line
};

struct TextError {
    int line = 0;  // 1-based; the number of lines + 1 for what is missing at the end
    std::string reason;

    std::string Message() const { return "line " + std::to_string(line) + ": " + reason; }
};

// Fills `out` and answers true, or answers false with the first problem in `error` (then `out`
// is left as it was).
bool ParseLevelText(const std::string& text, LevelText& out, TextError& error);

}  // namespace levelwriter
