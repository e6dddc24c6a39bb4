/*
 * Exercises CGUISprite's placement setters, colour storage and packing, sizing from its texture,
 * and its behaviour when the texture is missing. Each table row builds a fresh sprite from a test
 * texture and applies its setters. It then checks the stored values and the one batch Render
 * draws, captured by guitest::Drawn and measured in device units, where y runs up from the bottom
 * of the 768-unit screen.
 */
#include "gui/CGUISprite.h"

#include "tests/gui/GuiDrawn.h"
#include "tests/support/GuiFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class Sprite : public testsupport::GuiTest {};

// A 256 x 64 sprite placed by each setter: its centre and the rectangle it draws (device units).
TEST_F(Sprite, PlacementPerSetter) {
    struct Row {
        const char* why;
        std::function<void(CGUISprite&)> place;
        float centreX, centreY;
        guitest::Rect drawn;
    };
    // b0_next is 256 x 64. SetPosition(384, 306) puts the top-left corner there, giving centre
    // 512, 338. Flipped to device space, the bottom is 768 - 306 - 64 = 398 and the top is 462. At
    // half scale about that centre, the rectangle is 128 x 32: 448..576 across and 414..446 up.
    // SetPositionScaled places the scaled corner, so the centre becomes 384 + 64 = 448 and 306 +
    // 16 = 322.
    const Row rows[] = {
        {"top-left corner", [](CGUISprite& s) { s.SetPosition(384, 306); }, 512, 338, {384, 398, 640, 462}},
        {"then half size, about the centre",
         [](CGUISprite& s) {
             s.SetPosition(384, 306);
             s.SetScale(0.5f, 0.5f);
         },
         512, 338, {448, 414, 576, 446}},
        {"scaled top-left corner",
         [](CGUISprite& s) {
             s.SetScale(0.5f, 0.5f);
             s.SetPositionScaled(384, 306);
         },
         448, 322, {384, 430, 512, 462}},
        {"centre", [](CGUISprite& s) { s.SetCentre(512, 384); }, 512, 384, {384, 352, 640, 416}},
        {"wide and flat at the corner",
         [](CGUISprite& s) {
             s.SetPosition(0, 0);
             // Scale 2 by 0.5 about centre 128, 32 gives a 512 x 32 rectangle. Its left is 128 -
             // 256 = -128, off the screen, and it spans device y 720..752.
             s.SetScale(2.0f, 0.5f);
         },
         128, 32, {-128, 720, 384, 752}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        CGUISprite sprite;
        ASSERT_TRUE(sprite.Initialise("b0_next"));
        row.place(sprite);
        EXPECT_EQ(sprite.GetCentreX(), row.centreX);
        EXPECT_EQ(sprite.GetCentreY(), row.centreY);
        // GetLeft and GetTop use the unscaled half size, so left is centreX - 128 whatever the
        // scale.
        EXPECT_EQ(sprite.GetLeft(), row.centreX - 128);  // unscaled
        EXPECT_EQ(sprite.GetTop(), row.centreY - 32);
        const auto batches = guitest::Drawn([&] { sprite.Render(); });
        ASSERT_EQ(batches.size(), 1u);
        const guitest::Rect drawn = guitest::DeviceBounds(batches[0]);
        EXPECT_NEAR(drawn.left, row.drawn.left, 1e-3);
        EXPECT_NEAR(drawn.bottom, row.drawn.bottom, 1e-3);
        EXPECT_NEAR(drawn.right, row.drawn.right, 1e-3);
        EXPECT_NEAR(drawn.top, row.drawn.top, 1e-3);
    }
}

// Colours are stored as given (alpha at most 1) and packed clamped to 0..1: a faded sprite whose
// values went below 0 stays invisible instead of wrapping round.
TEST_F(Sprite, ColourPacking) {
    struct Row {
        const char* why;
        std::function<void(CGUISprite&)> colour;
        float storedAlpha;
        RwRGBA bytes;
    };
    // Channels are truncated, not rounded: 0.5 x 255 = 127.5 packs 127, and 0.25 x 255 = 63.75
    // packs 63.
    const Row rows[] = {
        {"truncated", [](CGUISprite& s) { s.SetColourAlpha(1, 0.5f, 0.25f, 0.5f); }, 0.5f, {255, 127, 63, 127}},
        {"alpha over 1 stores 1", [](CGUISprite& s) { s.SetAlpha(1.5f); }, 1.0f, {255, 255, 255, 255}},
        {"alpha below 0 is kept, packs 0", [](CGUISprite& s) { s.SetAlpha(-0.5f); }, -0.5f, {255, 255, 255, 0}},
        {"negative colour packs 0", [](CGUISprite& s) { s.SetColour(-0.25f, 1, -2); }, 1.0f, {0, 255, 0, 255}},
        {"over 1 packs 255", [](CGUISprite& s) { s.SetColourAlpha(2, 0, 1, 3); }, 3.0f, {255, 0, 255, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        CGUISprite sprite;
        ASSERT_TRUE(sprite.Initialise("i_on"));
        row.colour(sprite);
        EXPECT_EQ(sprite.GetSpriteAlpha(), row.storedAlpha);
        const RwRGBA packed = sprite.GetPackedColour();
        EXPECT_EQ((std::vector<int>{packed.red, packed.green, packed.blue, packed.alpha}),
                  (std::vector<int>{row.bytes.red, row.bytes.green, row.bytes.blue, row.bytes.alpha}));
        const auto batches = guitest::Drawn([&] { sprite.Render(); });
        ASSERT_EQ(batches.size(), 1u);
        // The expected vertex colour packs the row's bytes as alpha, red, green, blue from the
        // high byte down.
        const RwUInt32 colour = static_cast<RwUInt32>(row.bytes.alpha) << 24 | row.bytes.red << 16 |
                                row.bytes.green << 8 | row.bytes.blue;
        for (const RwIm3DVertex& vertex : batches[0].vertices) EXPECT_EQ(vertex.colour, colour);
    }
}

TEST_F(Sprite, TheTextureSizesTheSpriteAndNamesAreCaseBlind) {
    CGUISprite sprite;
    // The mixed-case name still finds the texture. The sprite takes its 256 x 192 size from it, at
    // scale 1 with its corner at 0, 0.
    ASSERT_TRUE(sprite.Initialise("ICON_Farm"));
    EXPECT_EQ(sprite.GetWidth(), 256.0f);
    EXPECT_EQ(sprite.GetHeight(), 192.0f);
    EXPECT_EQ(sprite.GetScaleX(), 1.0f);
    EXPECT_EQ(sprite.GetLeft(), 0.0f);
    EXPECT_EQ(sprite.GetTop(), 0.0f);
}

TEST_F(Sprite, AMissingTextureDrawsMovesAndColoursNothing) {
    testsupport::LogCapture log;
    // Even without a texture a sprite is returned, and three log lines trace the failure up
    // through Initialise to CreateGUISprite. The caller owns the sprite and deletes it below.
    CGUISprite* sprite = CreateGUISprite("no_such_texture", 10, 20, 1, 0, 0, 1, 2);
    ASSERT_NE(sprite, nullptr) << "returned all the same";
    EXPECT_EQ(log.GetLines(), (std::vector<std::string>{" - Failed to find texture in dic",
                                                       " - CGUISprite::Initialise -> CreateShapeObject",
                                                       " - CreateGUISprite"}));
    EXPECT_FALSE(sprite->HasShape());
    sprite->SetCentre(100, 100);
    sprite->SetColourAlpha(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_TRUE(guitest::Drawn([&] { sprite->Render(); }).empty());
    delete sprite;
}

}  // namespace
