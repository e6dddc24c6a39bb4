/*
 * Turns a line-based drawing script into an Art (a picture, a depth and U/V addressing), and cuts
 * a true-colour picture down to a palette of at most 256 colours. DrawArtText reads the script a
 * line at a time: it strips comments, splits words, requires "size" first, and then draws each
 * keyword through a Canvas that alpha-blends into the picture. Text is set through the caller's
 * Lettering callback, which returns a coverage grid. On the first bad line it reports the line
 * number and a reason and leaves out untouched. Palettise counts colours, splits them by median
 * cut, averages each group into one palette entry and maps each pixel to its entry.
 */
#include "tools/artwriter/ArtText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace artwriter {

namespace {

using imagewriter::Rgba;

// Largest width or height "size" accepts. Shape coordinates are allowed up to four times this, and
// Put clips whatever falls off the picture.
const int kMaxSide = 2048;

// Returns false so that a parse step can end with return Fail(...).
bool Fail(TextError& error, int line, std::string reason) {
    error = {line, std::move(reason)};
    return false;
}

// Where a line's comment starts: its first ';' with no backslash before it (a lettered
// semicolon, such as a key's name, is written "\;").
size_t CommentStart(const std::string& line) {
    // Each ';' is tried in turn. In "a\;b ; note" the first ';' follows a backslash and is
    // skipped, so the comment starts at the second one.
    for (size_t at = line.find(';'); at != std::string::npos; at = line.find(';', at + 1)) {
        if (at == 0 || line[at - 1] != '\\') return at;
    }
    return std::string::npos;
}

// A lettered word as it is set: "\;" becomes a semicolon.
std::string Unescaped(const std::string& word) {
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        // Only a backslash right before ';' is dropped, so "a\;b" becomes "a;b" and any other
        // backslash stays.
        if (word[i] == '\\' && i + 1 < word.size() && word[i + 1] == ';') continue;
        out += word[i];
    }
    return out;
}

// A whole decimal within [low, high].
bool Int(const std::string& word, int low, int high, int& out) {
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    // Rejects an empty word, trailing characters such as "12px", and values outside the range.
    if (word.empty() || end != word.c_str() + word.size() || value < low || value > high) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

bool Colour(const std::vector<std::string>& words, size_t first, Rgba& out) {
    int c[4];
    for (int i = 0; i < 4; ++i) {
        // Needs four words from first onward, each 0-255, or it fails without touching out.
        if (first + static_cast<size_t>(i) >= words.size() || !Int(words[first + static_cast<size_t>(i)], 0, 255, c[i])) {
            return false;
        }
    }
    out = {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2]), static_cast<uint8_t>(c[3])};
    return true;
}

// Source over destination, `cover` (0-255) scaling the source's alpha.
void Blend(Rgba& d, const Rgba& s, int cover = 255) {
    // Example: source alpha 200 at cover 128 gives 200*128/255 = 100. A result of 0 leaves the
    // pixel as it was.
    const int a = s.a * cover / 255;
    if (a == 0) return;
    // Example: a = 100 over an opaque destination gives 100 + 255*155/255 = 255.
    const int outA = a + d.a * (255 - a) / 255;
    auto mix = [&](uint8_t sc, uint8_t dc) {
        // Rounded, alpha-weighted average. Red 255 at a = 100 over opaque black gives (25500 + 0 +
        // 127)/255 = 100.
        return static_cast<uint8_t>(outA == 0 ? 0 : (sc * a + dc * d.a * (255 - a) / 255 + outA / 2) / outA);
    };
    d = {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), static_cast<uint8_t>(outA)};
}

struct Canvas {
    imagewriter::Picture& p;
    // Points outside the picture are dropped silently. Pixels are stored row by row at y*width +
    // x.
    void Put(int x, int y, const Rgba& c, int cover = 255) {
        if (x >= 0 && y >= 0 && x < p.width && y < p.height) {
            Blend(p.colours[static_cast<size_t>(y) * p.width + x], c, cover);
        }
    }
};

Rgba Lerp(const Rgba& a, const Rgba& b, float t) {
    // Rounds each channel: t = 0 gives a, t = 1 gives b.
    auto l = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
    return {l(a.r, b.r), l(a.g, b.g), l(a.b, b.b), l(a.a, b.a)};
}

// A small seeded generator (xorshift), the same on every machine.
uint32_t Next(uint32_t& state) {
    // A zero state stays zero forever, so the seed mixing in "noise" is what decides the sequence.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

bool DrawArtText(const std::string& text, const Lettering& lettering, Art& out, TextError& error) {
    Art art;
    std::istringstream lines(text);
    std::string line;
    // Counts every line, blank and comment-only ones included, so error numbers match the script's
    // own lines.
    int number = 0;
    bool sized = false;
    while (std::getline(lines, line)) {
        ++number;
        // With no comment, CommentStart gives npos and substr keeps the whole line.
        std::istringstream in(line.substr(0, CommentStart(line)));
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        if (words.empty()) continue;
        const std::string& key = words[0];
        // Fails when fewer than count words follow first, or when any of them is out of range.
        auto ints = [&](size_t first, size_t count, int* values, int low, int high) {
            if (words.size() < first + count) return false;
            for (size_t i = 0; i < count; ++i) {
                if (!Int(words[first + i], low, high, values[i])) return false;
            }
            return true;
        };
        if (key == "size") {
            int wh[2];
            if (sized) return Fail(error, number, "size given twice");
            if (words.size() != 3 || !ints(1, 2, wh, 1, kMaxSide)) return Fail(error, number, "size: expected WIDTH HEIGHT (1-2048)");
            // The new picture starts out fully transparent, so later drawing blends over nothing.
            art.picture = imagewriter::ColourPicture(wh[0], wh[1], std::vector<Rgba>(static_cast<size_t>(wh[0]) * wh[1], Rgba{0, 0, 0, 0}));
            sized = true;
            continue;
        }
        // Every keyword other than "size" needs the picture to exist already.
        if (!sized) return Fail(error, number, "size must come first");
        // Canvas holds a reference to art.picture and is rebuilt on every line.
        Canvas canvas{art.picture};
        const int W = art.picture.width, H = art.picture.height;
        const int kBig = 4 * kMaxSide;
        Rgba c, c2;
        if (key == "depth") {
            if (words.size() != 2 || (words[1] != "8" && words[1] != "32")) return Fail(error, number, "depth: expected 8 or 32");
            // Safe to convert directly, since only "8" and "32" reach this point.
            art.depth = std::atoi(words[1].c_str());
        } else if (key == "address") {
            if (words.size() != 3 || (words[1] != "wrap" && words[1] != "clamp") ||
                (words[2] != "wrap" && words[2] != "clamp")) {
                return Fail(error, number, "address: expected wrap|clamp wrap|clamp");
            }
            art.clampU = words[1] == "clamp";
            art.clampV = words[2] == "clamp";
        } else if (key == "fill") {
            if (words.size() != 5 || !Colour(words, 1, c)) return Fail(error, number, "fill: expected R G B A");
            // Blends rather than overwrites, so a translucent fill tints whatever is already
            // there.
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) canvas.Put(x, y, c);
        } else if (key == "gradient") {
            int box[4];
            // 14 words: the keyword, the axis, four box numbers and two colours of four numbers
            // each.
            if (words.size() != 14 || (words[1] != "x" && words[1] != "y") || !ints(2, 4, box, -kBig, kBig) ||
                !Colour(words, 6, c) || !Colour(words, 10, c2) || box[2] <= 0 || box[3] <= 0) {
                return Fail(error, number, "gradient: expected x|y X Y W H R G B A R G B A");
            }
            const bool across = words[1] == "x";
            for (int y = box[1]; y < box[1] + box[3]; ++y) {
                for (int x = box[0]; x < box[0] + box[2]; ++x) {
                    // t runs from 0 at the first column (or row) to 1 at the last; with width 5,
                    // offset 2 gives 0.5. A one-pixel span stays at 0.
                    const float t = across ? (box[2] > 1 ? static_cast<float>(x - box[0]) / (box[2] - 1) : 0.0f)
                                           : (box[3] > 1 ? static_cast<float>(y - box[1]) / (box[3] - 1) : 0.0f);
                    canvas.Put(x, y, Lerp(c, c2, t));
                }
            }
        } else if (key == "rect" || key == "round" || key == "frame") {
            // "round" and "frame" take one more number, a radius or a thickness, read into box[4].
            // For "rect" box[4] stays 0.
            const size_t extra = key == "rect" ? 0 : 1;
            int box[5] = {0, 0, 0, 0, 0};
            if (words.size() != 9 + extra || !ints(1, 4 + extra, box, -kBig, kBig) || !Colour(words, 5 + extra, c) ||
                box[2] <= 0 || box[3] <= 0 || box[4] < 0) {
                return Fail(error, number, key + (key == "rect" ? ": expected X Y W H R G B A"
                                                                 : key == "round" ? ": expected X Y W H RADIUS R G B A"
                                                                                  : ": expected X Y W H THICKNESS R G B A"));
            }
            // The radius is capped at half the smaller side: width 10, height 6 and radius 5 give
            // r = 3.
            const int r = key == "round" ? std::min({box[4], box[2] / 2, box[3] / 2}) : 0;
            for (int y = box[1]; y < box[1] + box[3]; ++y) {
                for (int x = box[0]; x < box[0] + box[2]; ++x) {
                    if (key == "frame") {
                        const int t = box[4];
                        // Skips the inner rectangle, leaving a band t pixels wide. With t = 0
                        // every pixel is inner and nothing is drawn.
                        if (x >= box[0] + t && x < box[0] + box[2] - t && y >= box[1] + t && y < box[1] + box[3] - t) continue;
                        canvas.Put(x, y, c);
                        continue;
                    }
                    // Rounded corners: coverage from the distance to the corner's circle.
                    const float cx = std::clamp(x + 0.5f, static_cast<float>(box[0] + r), static_cast<float>(box[0] + box[2] - r));
                    const float cy = std::clamp(y + 0.5f, static_cast<float>(box[1] + r), static_cast<float>(box[1] + box[3] - r));
                    const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                    // Gives a one-pixel soft edge: with r = 4 and d = 4, cover is 0.5 and the
                    // pixel gets 128.
                    const float cover = r > 0 ? std::clamp(r + 0.5f - d, 0.0f, 1.0f) : 1.0f;
                    canvas.Put(x, y, c, static_cast<int>(std::lround(cover * 255)));
                }
            }
        } else if (key == "ellipse") {
            int e[4];
            if (words.size() != 9 || !ints(1, 4, e, -kBig, kBig) || !Colour(words, 5, c) || e[2] <= 0 || e[3] <= 0) {
                return Fail(error, number, "ellipse: expected X Y RX RY R G B A");
            }
            // Starts one pixel before the left and top extent so that edge pixels whose samples
            // reach inside are covered.
            for (int y = e[1] - e[3] - 1; y <= e[1] + e[3]; ++y) {
                for (int x = e[0] - e[2] - 1; x <= e[0] + e[2]; ++x) {
                    // Four samples a pixel smooth the edge.
                    int inside = 0;
                    for (int s = 0; s < 4; ++s) {
                        const float dx = (x + 0.25f + 0.5f * (s & 1) - e[0]) / e[2];
                        const float dy = (y + 0.25f + 0.5f * (s >> 1) - e[1]) / e[3];
                        inside += dx * dx + dy * dy <= 1.0f ? 1 : 0;
                    }
                    // Cover is 0, 63, 127, 191 or 255, depending on how many of the four samples
                    // fall inside.
                    canvas.Put(x, y, c, inside * 255 / 4);
                }
            }
        } else if (key == "noise") {
            int n[2];
            if (words.size() != 3 || !ints(1, 2, n, 0, 255) ) return Fail(error, number, "noise: expected SEED AMOUNT (0-255)");
            uint32_t state = 0x9E3779B9u ^ static_cast<uint32_t>(n[0]) * 2654435761u;
            for (Rgba& p : art.picture.colours) {
                // Shift is spread over [-amount, amount]: amount 3 gives Next % 7 - 3. Amount 0
                // draws no numbers at all.
                const int shift = n[1] == 0 ? 0 : static_cast<int>(Next(state) % static_cast<uint32_t>(2 * n[1] + 1)) - n[1];
                auto move = [shift](uint8_t v) { return static_cast<uint8_t>(std::clamp(v + shift, 0, 255)); };
                // Alpha is kept. Every pixel is shifted, transparent ones included.
                p = {move(p.r), move(p.g), move(p.b), p.a};
            }
        } else if (key == "text") {
            int t[3];
            // At least 10 words: the keyword, X, Y, SIZE, the alignment, a colour and at least one
            // word of text.
            if (words.size() < 10 || !ints(1, 3, t, -kBig, kBig) || t[2] < 4 || t[2] > 512 ||
                (words[4] != "left" && words[4] != "center" && words[4] != "right") || !Colour(words, 5, c)) {
                return Fail(error, number, "text: expected X Y SIZE left|center|right R G B A WORDS");
            }
            std::string say;
            // Words are joined by single spaces, so runs of spaces in the script collapse.
            for (size_t i = 9; i < words.size(); ++i) say += (i > 9 ? " " : "") + Unescaped(words[i]);
            Glyphs glyphs;
            if (!lettering) return Fail(error, number, "no lettering to set text with");
            // A grid whose size is not width*height would be read out of bounds below, so it
            // counts as a failure.
            if (!lettering(say, t[2], glyphs) || glyphs.coverage.size() != static_cast<size_t>(glyphs.width) * glyphs.height) {
                return Fail(error, number, "text could not be set: '" + say + "'");
            }
            // Example: "center" at X = 100 with a 30-pixel-wide grid starts at 85.
            const int left = words[4] == "left" ? t[0] : words[4] == "center" ? t[0] - glyphs.width / 2 : t[0] - glyphs.width;
            // The text is always centred vertically on Y.
            const int top = t[1] - glyphs.height / 2;
            for (int y = 0; y < glyphs.height; ++y)
                for (int x = 0; x < glyphs.width; ++x)
                    canvas.Put(left + x, top + y, c, glyphs.coverage[static_cast<size_t>(y) * glyphs.width + x]);
        } else {
            return Fail(error, number, "unknown keyword '" + key + "'");
        }
    }
    if (!sized) return Fail(error, number + 1, "no size");
    // out is written only here, on success.
    out = std::move(art);
    return true;
}

namespace {

int Channel(const Rgba& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : i == 2 ? c.b : c.a; }

struct Box {
    std::vector<std::pair<Rgba, uint32_t>> colours;  // colour, count
    // channel keeps the first widest channel when channels tie. A box holding one colour keeps
    // range 0 and is never split.
    int channel = 0;  // the widest channel and its range, measured once
    int range = 0;

    void Measure() {
        range = 0;
        for (int ch = 0; ch < 4 && colours.size() > 1; ++ch) {
            int low = 255, high = 0;
            for (const auto& [c, n] : colours) {
                low = std::min(low, Channel(c, ch));
                high = std::max(high, Channel(c, ch));
            }
            if (high - low > range) channel = ch, range = high - low;
        }
    }
};

}  // namespace

imagewriter::Picture Palettise(const imagewriter::Picture& picture) {
    // Packs RGBA into one 32-bit key so identical colours share one count.
    auto key = [](const Rgba& c) { return (uint32_t{c.r} << 24) | (uint32_t{c.g} << 16) | (uint32_t{c.b} << 8) | c.a; };
    std::map<uint32_t, std::pair<Rgba, uint32_t>> counts;  // ordered: the same cut every run
    for (const Rgba& c : picture.colours) {
        auto& entry = counts[key(c)];
        entry.first = c;
        ++entry.second;
    }
    // One box starts with every distinct colour. For an empty picture it stays empty, and the
    // result has no palette entries.
    std::vector<Box> boxes(1);
    for (const auto& [k, entry] : counts) boxes[0].colours.push_back(entry);
    boxes[0].Measure();
    // Median cut: split the box with the widest channel range at its median until 256 boxes.
    while (boxes.size() < 256) {
        int best = -1, bestRange = 0;
        for (size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].range > bestRange) best = static_cast<int>(b), bestRange = boxes[b].range;
        }
        // Stops once every box holds a single colour; distinct colours always differ on some
        // channel, so any larger box has range > 0.
        if (best < 0) break;
        Box& box = boxes[static_cast<size_t>(best)];
        const int channel = box.channel;
        std::stable_sort(box.colours.begin(), box.colours.end(), [&](const auto& a, const auto& b) {
            return Channel(a.first, channel) < Channel(b.first, channel);
        });
        uint64_t total = 0, half = 0;
        for (const auto& e : box.colours) total += e.second;
        size_t cut = 0;
        while (cut + 1 < box.colours.size() && (half += box.colours[cut].second) * 2 < total) ++cut;
        // The clamp keeps both halves nonempty.
        cut = std::clamp<size_t>(cut + 1, 1, box.colours.size() - 1);
        Box upper;
        // upper is filled before push_back, which can move boxes and leave the reference box
        // dangling.
        upper.colours.assign(box.colours.begin() + static_cast<std::ptrdiff_t>(cut), box.colours.end());
        box.colours.resize(cut);
        box.Measure();
        upper.Measure();
        boxes.push_back(std::move(upper));
    }
    std::vector<Rgba> palette;
    std::map<uint32_t, uint8_t> index;
    for (const Box& box : boxes) {
        uint64_t sum[4] = {0, 0, 0, 0}, n = 0;
        for (const auto& [c, count] : box.colours) {
            for (int ch = 0; ch < 4; ++ch) sum[ch] += static_cast<uint64_t>(Channel(c, ch)) * count;
            n += count;
        }
        // Only an empty box has no pixels, and it gets no palette entry.
        if (n == 0) continue;
        // Rounded mean weighted by pixel counts, so common colours pull the entry towards
        // themselves.
        auto mean = [&](int ch) { return static_cast<uint8_t>((sum[ch] + n / 2) / n); };
        // There are at most 256 boxes, so the index always fits in a byte.
        const uint8_t i = static_cast<uint8_t>(palette.size());
        palette.push_back({mean(0), mean(1), mean(2), mean(3)});
        for (const auto& [c, count] : box.colours) index[key(c)] = i;
    }
    std::vector<uint8_t> indices;
    indices.reserve(picture.colours.size());
    // Every pixel's colour was counted above, so each one has an index here.
    for (const Rgba& c : picture.colours) indices.push_back(index[key(c)]);
    return imagewriter::IndexedPicture(picture.width, picture.height, std::move(indices), std::move(palette));
}

}  // namespace artwriter
