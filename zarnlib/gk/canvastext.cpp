// The text half of Canvas: UTF-16 text at a baseline, glyph runs per face of
// the typeface's fallback chain, placed with the same advances measuring
// uses; underline and strike-through drawn as rectangles.

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <vector>

#include "gk/canvas.h"
#include "gk/fontchain.h"
#include "gk/fontface.h"
#include "gk/typeface.h"

namespace gk {

namespace {

// Offsets and thickness of the decoration lines, in text sizes below the baseline.
constexpr float kUnderlineOffset = 1.0f / 9;
constexpr float kStrikeThruOffset = -6.0f / 21;
constexpr float kDecorationThickness = 1.0f / 18;

struct GlyphRun {
    FontFace* face { nullptr };
    std::vector<cairo_glyph_t> glyphs;
};

std::vector<GlyphRun> glyphRuns(const std::vector<TextGlyph>& glyphs, double x, double y)
{
    std::vector<GlyphRun> runs;
    for (const TextGlyph& glyph : glyphs) {
        if (glyph.face && (runs.empty() || runs.back().face != glyph.face))
            runs.push_back(GlyphRun { glyph.face, {} });
        if (glyph.face)
            runs.back().glyphs.push_back(cairo_glyph_t { glyph.glyph, x, y });
        x += glyph.advance;
    }
    return runs;
}

void selectFace(cairo_t* cr, const GlyphRun& run, float size)
{
    cairo_set_font_face(cr, run.face->cairoFace());
    cairo_set_font_size(cr, size);
}

void setTextOptions(cairo_t* cr, bool antiAlias)
{
    static cairo_font_options_t* aliased = [] {
        cairo_font_options_t* o = cairo_font_options_copy(FontFace::fontOptions());
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_NONE);
        return o;
    }();
    cairo_set_font_options(cr, antiAlias ? FontFace::fontOptions() : aliased);
}

// A plain colour over the pixels: cairo's glyph cache draws it directly.
bool isPlainColour(const Paint& paint)
{
    return !paint.getShader() && !paint.getColorFilter() && !paint.getMaskFilter()
        && paint.getBlendMode() == BlendMode::SrcOver
        && (paint.getStyle() == Paint::Style::Fill || paint.getStrokeWidth() == 0);
}

} // namespace

void Canvas::drawText(const char16_t* text, size_t bytes, float x, float y, const Paint& paint)
{
    const size_t units = bytes / sizeof(char16_t);
    // A zero font size would put the Cairo context into a lasting error state.
    if (!m_cr || !text || units == 0 || !(paint.getTextSize() > 0))
        return;
    FontChain& chain = paint.getTypeface() ? paint.getTypeface()->chain() : Typeface::makeDefault()->chain();
    const float size = paint.getTextSize();
    std::vector<TextGlyph> glyphs;
    chain.glyphs(text, units, size, glyphs);
    float width = 0;
    for (const TextGlyph& glyph : glyphs)
        width += glyph.advance;
    if (paint.getTextAlign() == Paint::Align::Center)
        x -= width * 0.5f;
    else if (paint.getTextAlign() == Paint::Align::Right)
        x -= width;
    const std::vector<GlyphRun> runs = glyphRuns(glyphs, x, y);

    // Stroke-and-fill with no stroke width fills, as a hairline around every
    // glyph would smear small text.
    Paint fill = paint;
    if (fill.getStyle() == Paint::Style::StrokeAndFill && fill.getStrokeWidth() == 0)
        fill.setStyle(Paint::Style::Fill);
    if (isPlainColour(fill)) {
        const Color c = fill.getColor();
        cairo_save(m_cr);
        cairo_set_source_rgba(m_cr, colorGetR(c) / 255.0, colorGetG(c) / 255.0, colorGetB(c) / 255.0,
                              colorGetA(c) / 255.0);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
        setTextOptions(m_cr, fill.isAntiAlias());
        for (const GlyphRun& run : runs) {
            selectFace(m_cr, run, size);
            cairo_show_glyphs(m_cr, run.glyphs.data(), int(run.glyphs.size()));
        }
        cairo_restore(m_cr);
    } else {
        drawShape(
            [&](cairo_t* cr) {
                setTextOptions(cr, fill.isAntiAlias());
                for (const GlyphRun& run : runs) {
                    selectFace(cr, run, size);
                    cairo_glyph_path(cr, run.glyphs.data(), int(run.glyphs.size()));
                }
            },
            fill);
    }
    drawTextDecorations(x, y, width, fill);
}

void Canvas::drawTextDecorations(float x, float y, float width, const Paint& paint)
{
    if (!paint.isUnderlineText() && !paint.isStrikeThruText())
        return;
    // Whole pixel rows: a line at a fractional offset would be anti-aliased
    // over two rows, neither of them dark.
    const float size = paint.getTextSize();
    const float thickness = std::max(1.0f, std::round(size * kDecorationThickness));
    const float left = std::round(x);
    const float right = std::max(left + 1, std::round(x + width));
    Paint line = paint;
    line.setStyle(Paint::Style::Fill);
    if (paint.isUnderlineText()) {
        const float top = std::round(y + size * kUnderlineOffset);
        drawRect(Rect::makeLTRB(left, top, right, top + thickness), line);
    }
    if (paint.isStrikeThruText()) {
        const float top = std::round(y + size * kStrikeThruOffset);
        drawRect(Rect::makeLTRB(left, top, right, top + thickness), line);
    }
}

} // namespace gk
