// Text: strings measured, wrapped into a box and drawn with a font. Bitmap glyphs become
// textured quads, 64 to a batch, in the toolkit's shared vertex buffer; outline glyphs are
// stroked as paths. A brush's colours run across the whole string, not per glyph.
#include "engine/core/RwIm2D.h"
#include "engine/core/RwTexture.h"
#include "engine/toolkit2d/Rt2dBrush.h"
#include "engine/toolkit2d/Rt2dDevice.h"
#include "engine/toolkit2d/Rt2dFont.h"

#include <cmath>
#include <cstdint>

namespace {

// Indices queue at 6 per quad and are flushed once more than 6 × 63 = 378 are queued, that is at
// 384: 64 quads, 256 vertices, the whole shared buffer.
constexpr RwInt32 kQuadIndexLimit = 6 * (rt2dQUADSPERBATCH - 1);  // more queued than this: flush

void FlushQuads(RwInt32 indices, RwMatrix* matrix) {
    if (indices <= 0) {
        return;
    }
    // 6 indices per quad become 4 vertices: 384 indices are 256 vertices.
    const RwInt32 vertices = indices / 6 * 4;
    if (RwIm3DTransform(rt2dState.vertices, vertices, matrix, rwIM3D_VERTEXUV | rwIM3D_NOCLIPPING |
                                                                   rt2dState.transformFlags) != nullptr) {
        RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, const_cast<RwUInt16*>(Rt2dFontQuadIndices()), indices);
        RwIm3DEnd();
    }
}

// Each channel is truncated and kept to 8 bits, so values outside 0..255 wrap: 300.7 becomes 300
// and then 44. The word packs alpha, red, green, blue from the high byte down.
RwUInt32 GlyphColour(const Rt2dColourEdge& edge, RwReal t) {
    RwUInt32 channels[4];
    for (int c = 0; c < 4; ++c) {
        channels[c] = static_cast<RwUInt32>(Rt2dTruncate(Rt2dEdgeChannel(edge, c, t))) & 0xFF;
    }
    return channels[3] << 24 | channels[0] << 16 | channels[1] << 8 | channels[2];
}

void WriteVertex(RwIm3DVertex* v, RwReal x, RwReal y, RwReal u, RwReal tv, RwUInt32 colour) {
    v->x = x;
    v->y = y;
    v->z = rt2dState.layerDepth;
    v->colour = colour;
    v->u = u;
    v->v = tv;
}

// Writes a 0 over the character at `at` (both bytes for a wide font) and gives back what it held.
struct Cut {
    RwChar* at;
    RwChar saved[2];
    // The string must be writable; the 0 stays only for the Cut's lifetime, as the destructor puts
    // the saved bytes back.
    Cut(RwChar* position, bool wide) : at(position), saved{position[0], wide ? position[1] : '\0'} {
        at[0] = '\0';
        if (wide) {
            at[1] = '\0';
        }
        this->wide = wide;
    }
    ~Cut() {
        at[0] = saved[0];
        if (wide) {
            at[1] = saved[1];
        }
    }
    bool wide;
};

}  // namespace

// Codes with no glyph add nothing; three glyphs of advance 0.5 with extraAdvance 0.1 at height 20
// measure 1.8 × 20 = 36.
RwReal Rt2dFontMeasureString(Rt2dFont* font, const RwChar* string, RwReal height) {
    RwReal width = 0.0f;
    for (RwInt32 code; (code = Rt2dFontNextChar(font, &string)) != 0;) {
        if (const Rt2dGlyph* glyph = Rt2dFontGetGlyph(font, code)) {
            width += glyph->advance + font->extraAdvance;
        }
    }
    return width * height;
}

// The font height scaled by the length of the device's vertical pixel step.
RwReal Rt2dFontGetNativeHeight(Rt2dFont* font) {
    RwV2d yStep = {0.0f, 0.0f};
    Rt2dDeviceGetPixelSteps(nullptr, &yStep, nullptr);
    return font->height * std::sqrt(yStep.x * yStep.x + yStep.y * yStep.y);
}

Rt2dFont* Rt2dFontFlowText(Rt2dFont* font, RwChar* string, RwReal height, const Rt2dBBox* box,
                           Rt2dJustificationType alignment, Rt2dBrush* brush) {
    // A height that is not a positive number never moves the pen out of the box.
    if (font == nullptr || string == nullptr || !std::isfinite(height) || !(height > 0.0f)) {
        return nullptr;
    }
    const bool wide = Rt2dFontIsWide(font);
    const RwInt32 step = wide ? 2 : 1;
    // Line widths are summed in unit-height font units, so the box width is divided by height to
    // compare with them.
    const RwReal wu = box->w / height;
    const RwReal f = alignment == rt2dJUSTIFYCENTER ? 0.5f * height : alignment == rt2dJUSTIFYRIGHT ? height : 0.0f;
    RwV2d pen = {0.0f, box->y + box->h - height};
    RwChar* lineStart = string;
    RwChar* breakAt = string;
    RwChar* read = string;
    RwReal width = 0.0f, widthAtBreak = 0.0f;
    bool blankBreaks = true;
    for (;;) {
        const RwChar* probe = read;
        const RwInt32 c = Rt2dFontNextChar(font, &probe);
        if (c == 0) {
            break;
        }
        // Only the first blank of a run records a break, so the width kept for alignment ends at
        // the last word. A newline records a break just after itself.
        if (c == ' ' && blankBreaks) {
            breakAt = read;
            widthAtBreak = width;
            blankBreaks = false;
        } else {
            blankBreaks = true;
            if (c == '\n') {
                breakAt = read + step;
                widthAtBreak = width;
            }
        }
        if (const Rt2dGlyph* glyph = Rt2dFontGetGlyph(font, c)) {
            width += glyph->advance + font->extraAdvance;
        }
        // The line is drawn up to the last recorded break, not up to the overflowing character. If
        // no blank was seen since the line began, the break is still the line start: an empty line
        // is drawn and reading resumes from the same place.
        if (width > wu || c == '\n') {
            RwV2d position = {(wu - widthAtBreak) * f + box->x, pen.y};
            {
                Cut cut(breakAt, wide);
                font->render(font, lineStart, height, &position, brush);
            }
            const RwChar* after = breakAt;
            // Blanks after the break are skipped, so the next line does not begin with them.
            if (Rt2dFontNextChar(font, &after) == ' ') {
                for (after = breakAt;;) {
                    const RwChar* next = after;
                    if (Rt2dFontNextChar(font, &next) != ' ') {
                        break;
                    }
                    after = next;
                }
                breakAt = const_cast<RwChar*>(after);
            }
            width = 0.0f;
            pen.y -= height;
            lineStart = read = breakAt;
            blankBreaks = true;
            // Null means the next line would fall below the box bottom and the rest of the text is
            // not drawn.
            if (pen.y < box->y) {
                return nullptr;
            }
        } else {
            read += step;
        }
    }
    RwV2d position = {(wu - width) * f + box->x, pen.y};
    font->render(font, lineStart, height, &position, brush);
    return font;
}

Rt2dFont* Rt2dFontRenderBitmapGlyphs(Rt2dFont* font, const RwChar* string, RwReal height, RwV2d* position,
                                     Rt2dBrush* brush) {
    // If the push fails nothing is drawn, yet the font is returned. The stack maps glyph units,
    // with the quad spanning y 0..1 from the baseline, to position at the given height.
    if (!Rt2dMatrixStackPush()) {
        return font;
    }
    Rt2dMatrixStackTranslate(position->x, position->y);
    Rt2dMatrixStackScale(height, height);
    Rt2dMatrixStackTranslate(0.0f, -font->baseline);
    RwMatrix* matrix = Rt2dMatrixStackGetDeviceMatrix();
    const RwReal total = Rt2dFontMeasureString(font, string, 1.0f);
    // Colours run across the whole string: t is the pen's fraction of the full string width.
    const RwReal r = total != 0.0f ? 1.0f / total : 0.0f;  // a string of width 0 samples at t = 0
    const bool varies = (brush->flags & rt2dBRUSHCOLOURVARIES) != 0;
    const RwUInt32 packed = Rt2dPackRGBA(brush->packed);
    RwReal pen = 0.0f;
    RwTexture* current = nullptr;
    bool started = false;
    RwInt32 queued = 0;
    for (RwInt32 code; (code = Rt2dFontNextChar(font, &string)) != 0;) {
        const Rt2dGlyph* glyph = Rt2dFontGetGlyph(font, code);
        if (glyph == nullptr) {
            continue;
        }
        const bool newTexture = !started || glyph->texture != current;
        // A change of glyph texture, or a full buffer, draws the queued quads first, since one
        // batch has one raster.
        if (newTexture || queued > kQuadIndexLimit) {
            FlushQuads(queued, matrix);
            if (newTexture) {
                RwTexture* texture = glyph->texture;
                const RwUInt32 filter = texture != nullptr ? texture->filterAddressing & 0xFF : 0;
                RwRenderStateSet(rt2dSTATETEXTUREFILTER, reinterpret_cast<void*>(static_cast<uintptr_t>(filter)));
                RwRenderStateSet(rt2dSTATETEXTURERASTER, texture != nullptr ? texture->raster : nullptr);
                current = texture;
                started = true;
            }
            queued = 0;
            if (brush->texture != nullptr && (brush->flags & rt2dBRUSHUSESUV)) {
                brush->flags &= ~rt2dBRUSHUSESUV;
            }
        }
        RwIm3DVertex* v = rt2dState.vertices + queued / 6 * 4;
        const RwReal right = pen + glyph->advance;
        // Edge B colours each glyph's bottom corners and edge A its top, both sampled at the
        // glyph's left and right pen fractions.
        RwUInt32 colours[4] = {packed, packed, packed, packed};  // bottom-left, top-left, bottom-right, top-right
        if (varies) {
            const RwReal tl = pen * r, tr = right * r;
            colours[0] = GlyphColour(brush->colourB, tl);
            colours[1] = GlyphColour(brush->colourA, tl);
            colours[2] = GlyphColour(brush->colourB, tr);
            colours[3] = GlyphColour(brush->colourA, tr);
        }
        WriteVertex(&v[0], pen, 0.0f, glyph->leftU, glyph->bottomV, colours[0]);
        WriteVertex(&v[1], pen, 1.0f, glyph->leftU, glyph->topV, colours[1]);
        WriteVertex(&v[2], right, 0.0f, glyph->rightU, glyph->bottomV, colours[2]);
        WriteVertex(&v[3], right, 1.0f, glyph->rightU, glyph->topV, colours[3]);
        queued += 6;
        pen += glyph->advance + font->extraAdvance;
    }
    FlushQuads(queued, matrix);
    // The caller's position moves by the drawn width in its own units, ready for a following
    // string.
    position->x += pen * height;
    Rt2dMatrixStackPop();
    return font;
}

// Glyphs that are missing or carry a texture are skipped without advancing the pen; each outline
// is stroked in the glyph's own units, and the translation after it moves the origin to the next
// glyph.
Rt2dFont* Rt2dFontRenderOutlineGlyphs(Rt2dFont* font, const RwChar* string, RwReal height, RwV2d* position,
                                      Rt2dBrush* brush) {
    if (!Rt2dMatrixStackPush()) {
        return font;
    }
    Rt2dMatrixStackTranslate(position->x, position->y);
    Rt2dMatrixStackScale(height, height);
    Rt2dMatrixStackTranslate(0.0f, -font->baseline);
    for (RwInt32 code; (code = Rt2dFontNextChar(font, &string)) != 0;) {
        const Rt2dGlyph* glyph = Rt2dFontGetGlyph(font, code);
        if (glyph == nullptr || glyph->texture != nullptr) {
            continue;
        }
        if (glyph->outline != nullptr) {
            Rt2dPathDrawStroke(glyph->outline, brush);
        }
        Rt2dMatrixStackTranslate(glyph->advance + font->extraAdvance, 0.0f);
    }
    Rt2dMatrixStackPop();
    return font;
}
