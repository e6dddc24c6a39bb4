/*
 * Tests the art-text drawer, which turns a line-based script (size, depth, address, fill,
 * gradient, rect, frame, text and noise commands, with ';' comments) into an RGBA picture plus
 * depth and addressing flags. Lettering comes from a callback that returns a coverage mask. The
 * tests check exact pixels and a round trip through the PNG writer and the engine's PNG reader.
 * They also check that noise is deterministic, that Palettise fits the colours into at most 256
 * entries, and that bad scripts report their line and reason.
 */
#include "tools/artwriter/ArtText.h"

#include "engine/core/RtPNG.h"
#include "engine/core/RwImage.h"
#include "tests/support/ImageFiles.h"
#include "tools/imagewriter/PngWriter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using imagewriter::Rgba;

// Lettering for tests: every character a solid 3 x 5 block with a gap, so text has a known box.
bool BlockLetters(const std::string& text, int, artwriter::Glyphs& out) {
    // Four columns per character: "ab" gives width 8, with columns 0-2 and 4-6 covered and columns
    // 3 and 7 left at 0 by the x % 4 < 3 test below.
    out.width = 4 * static_cast<int>(text.size());
    out.height = 5;
    out.coverage.assign(static_cast<size_t>(out.width) * out.height, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < out.width; ++x) out.coverage[static_cast<size_t>(y) * out.width + x] = x % 4 < 3 ? 255 : 0;
    return true;
}

class ArtText : public test::ImageFileFixture {};

TEST_F(ArtText, APictureReadsBackThroughThePngReaderToTheSamePixels) {
    artwriter::Art art;
    artwriter::TextError error;
    ASSERT_TRUE(artwriter::DrawArtText("; a test card\n"
                                       "size 16 8\n"
                                       "address wrap clamp\n"
                                       "fill 10 20 30 255\n"
                                       "gradient x 0 0 16 1  0 0 0 255  255 255 255 255\n"
                                       "rect 2 2 3 3  255 0 0 255   ; a red box\n"
                                       "rect 2 2 3 3  0 0 255 128   ; blue half over it\n"
                                       "frame 8 2 6 5 1  0 255 0 255\n"
                                       "text 1 6 5 left  255 255 0 255  ab\n",
                                       BlockLetters, art, error))
        << error.line << ": " << error.reason;
    const imagewriter::Picture& p = art.picture;
    EXPECT_EQ(art.depth, 32);
    EXPECT_FALSE(art.clampU);
    EXPECT_TRUE(art.clampV);
    // The gradient covers only row 0, running from black at x 0 to white at x 15; row 1 still
    // shows the fill.
    EXPECT_EQ(p.At(0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(p.At(15, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(p.At(0, 1), (Rgba{10, 20, 30, 255}));
    // Blue at alpha 128 over red gives red 255 * (255 - 128) / 255 = 127 and blue 255 * 128 / 255
    // = 128.
    EXPECT_EQ(p.At(3, 3), (Rgba{127, 0, 128, 255})) << "source over";
    EXPECT_EQ(p.At(8, 3), (Rgba{0, 255, 0, 255})) << "the frame's edge";
    // The frame spans x 8-13 and y 2-6 with a one-pixel edge, so (10, 4) sits inside it,
    // untouched, and keeps the fill.
    EXPECT_EQ(p.At(10, 4), (Rgba{10, 20, 30, 255})) << "inside the frame";
    EXPECT_EQ(p.At(1, 5), (Rgba{255, 255, 0, 255})) << "lettering: 'a' from x 1, its middle on y 6";
    // x 4 is column 3 of the text drawn from x 1, and 3 % 4 == 3 falls in the gap that
    // BlockLetters leaves uncovered.
    EXPECT_EQ(p.At(4, 5), (Rgba{10, 20, 30, 255})) << "the gap between letters";

    // The file's own pixels must survive the PNG writer and the engine's reader byte for byte,
    // alpha included.
    WriteBytes("card.png", imagewriter::WritePngRgba(p));
    RwImage* image = RtPNGImageRead("card.png");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 16);
    ASSERT_EQ(image->height, 8);
    const RwUInt8* pixels = image->cpPixels;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Rows are stride bytes apart and each pixel is four bytes, taken here in r, g, b, a
            // order.
            const RwUInt8* q = pixels + y * image->stride + 4 * x;
            ASSERT_EQ((Rgba{q[0], q[1], q[2], q[3]}), p.At(x, y)) << x << ", " << y;
        }
    }
    RwImageDestroy(image);
}

// A key's name may be a semicolon, the character that starts a comment: written "\;", it is
// lettered, and a bare one after it still ends the line.
TEST_F(ArtText, ABackslashedSemicolonIsLetteredAndABareOneStartsAComment) {
    std::vector<std::string> set;
    // Records each string handed to the lettering, then letters it with blocks so drawing still
    // succeeds.
    const artwriter::Lettering record = [&set](const std::string& text, int size, artwriter::Glyphs& out) {
        set.push_back(text);
        return BlockLetters(text, size, out);
    };
    artwriter::Art art;
    artwriter::TextError error;
    ASSERT_TRUE(artwriter::DrawArtText("size 32 8\n"
                                       "text 0 4 5 left 255 255 255 255 key \\; or L ; the action key\n"
                                       "text 0 4 5 left 255 255 255 255 a\\;b\\\n",
                                       record, art, error))
        << error.line << ": " << error.reason;
    // Spaces before the bare ';' are dropped, "\;" becomes ';', and a backslash not followed by
    // ';' stays as it is.
    EXPECT_EQ(set, (std::vector<std::string>{"key ; or L", "a;b\\"}));
}

TEST_F(ArtText, NoiseIsTheSameEveryRunAndPalettesStayWithin256Colours) {
    const std::string text = "size 64 64\ndepth 8\ngradient y 0 0 64 64 0 0 0 255 250 200 100 255\nnoise 7 20\n";
    artwriter::Art a, b;
    artwriter::TextError error;
    ASSERT_TRUE(artwriter::DrawArtText(text, nullptr, a, error)) << error.reason;
    // A second draw from the same text must give identical colours, so the noise cannot depend on
    // anything between runs.
    ASSERT_TRUE(artwriter::DrawArtText(text, nullptr, b, error));
    EXPECT_EQ(a.depth, 8);
    EXPECT_EQ(a.picture.colours, b.picture.colours);
    std::set<uint32_t> distinct;
    // Packs r, g, b into one 24-bit key, ignoring alpha, so that more than 256 distinct keys
    // proves depth 8 did not limit the drawn picture itself.
    for (const Rgba& c : a.picture.colours) distinct.insert(uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b);
    ASSERT_GT(distinct.size(), 256u);
    const imagewriter::Picture indexed = artwriter::Palettise(a.picture);
    ASSERT_TRUE(indexed.Indexed());
    EXPECT_LE(indexed.palette.size(), 256u);
    int worst = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Rgba p = a.picture.At(x, y), q = indexed.At(x, y);
            // The largest error in any one channel over all pixels, comparing the truecolour
            // picture with its palettised copy.
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
    }
    EXPECT_LE(worst, 24) << "a median cut stays near every colour";
    // Few colours are kept exactly.
    artwriter::Art flat;
    // A picture with only two colours must come back from Palettise with every pixel exact.
    ASSERT_TRUE(artwriter::DrawArtText("size 4 4\nfill 1 2 3 255\nrect 0 0 2 2 9 8 7 255\n", nullptr, flat, error));
    const imagewriter::Picture exact = artwriter::Palettise(flat.picture);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(exact.At(x, y), flat.picture.At(x, y));
}

TEST_F(ArtText, BadTextNamesItsLineAndLeavesThePictureAlone) {
    const struct {
        std::string text;
        int line;
        const char* reason;
    } rows[] = {
        {"fill 1 2 3 4\n", 1, "size must come first"},
        {"size 4 4\nsparkle 1\n", 2, "unknown keyword 'sparkle'"},
        {"size 0 4\n", 1, "size: expected WIDTH HEIGHT (1-2048)"},
        {"size 4 4\nsize 4 4\n", 2, "size given twice"},
        {"size 4 4\nfill 1 2 3 256\n", 2, "fill: expected R G B A"},
        {"size 4 4\ndepth 16\n", 2, "depth: expected 8 or 32"},
        {"size 4 4\naddress clamp\n", 2, "address: expected wrap|clamp wrap|clamp"},
        {"size 4 4\naddress wrap mirror\n", 2, "address: expected wrap|clamp wrap|clamp"},
        {"size 4 4\nrect 0 0 0 2 1 1 1 1\n", 2, "rect: expected X Y W H R G B A"},
        {"size 4 4\ngradient z 0 0 4 4 0 0 0 0 1 1 1 1\n", 2, "gradient: expected x|y X Y W H R G B A R G B A"},
        {"size 4 4\ntext 0 0 12 middle 1 1 1 1 Hi\n", 2, "text: expected X Y SIZE left|center|right R G B A WORDS"},
        {"size 4 4\ntext 0 0 12 left 1 1 1 1 Hi\n", 2, "no lettering to set text with"},
        {"; nothing\n", 2, "no size"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        artwriter::Art art;
        // Setting depth to 8 beforehand shows that a failed draw leaves the output untouched,
        // since with no depth command the drawer gives 32.
        art.depth = 8;
        artwriter::TextError error;
        EXPECT_FALSE(artwriter::DrawArtText(row.text, nullptr, art, error));
        EXPECT_EQ(error.line, row.line);
        EXPECT_EQ(error.reason, row.reason);
        EXPECT_EQ(art.depth, 8);
    }
}

}  // namespace
