// Typefaces, measuring, breaking, metrics and text drawing of the canvas kit,
// against the faces of fonts-dejavu-core and fonts-wqy-microhei.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "gk/fontaliases.h"
#include "gk/fontchain.h"
#include "gk/fontmetrics.h"
#include "gk/paint.h"
#include "gk/typeface.h"

namespace {

using gk::Paint;
using gk::Typeface;

// Any one of these counts as a match, so the tests hold with whichever of the faces is installed.
const char* const kCjkFamilies[] = { "Noto Sans CJK SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei" };

// DejaVu Sans Mono advances 1233 of its 2048 units per em; hinted advances
// are whole pixels.
float monoAdvance(float size)
{
    // At 20 px this gives 12.04, rounded to 12; at 33 px 19.87, rounded to 20.
    return std::round(1233.0f * size / 2048.0f);
}

Paint textPaint(const char* family, float size, int style = Typeface::kNormal)
{
    Paint paint;
    paint.setTypeface(Typeface::make(family, style));
    paint.setTextSize(size);
    paint.setAntiAlias(true);
    return paint;
}

float width(const Paint& paint, const std::u16string& text)
{
    // The paint takes lengths in bytes, and a UTF-16 unit has two. The same factor appears at the
    // other calls that pass text to a paint or canvas.
    return paint.measureText(text.data(), text.size() * 2);
}

bool isCjkFamily(const std::string& family)
{
    for (const char* cjk : kCjkFamilies)
        if (family == cjk)
            return true;
    return false;
}

// Starts inside out, with left and top huge and right and bottom at -1, so the first inked pixel
// sets all four and any() stays false without one. Right and bottom are exclusive: a single pixel
// at (3, 5) gives 3, 5, 4, 6.
struct Ink {
    int left { 1 << 30 }, top { 1 << 30 }, right { -1 }, bottom { -1 };
    bool any() const { return right >= 0; }
};

// Bounds of the pixels with any coverage.
Ink inkOf(const gk::Bitmap& bitmap)
{
    Ink ink;
    // The fourth byte of a pixel is its alpha. Rows are stepped by rowBytes(), which need not
    // equal four times the width.
    const uint8_t* px = bitmap.getPixels();
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (px[y * bitmap.rowBytes() + x * 4 + 3] != 0) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x + 1);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
    return ink;
}

gk::Bitmap transparentBitmap(int w, int h)
{
    gk::Bitmap bitmap(w, h);
    EXPECT_TRUE(bitmap.allocPixels());
    bitmap.eraseColor(gk::ColorTransparent);
    return bitmap;
}

} // namespace

TEST(GkTypeface, WindowsCjkNamesResolveToAnInstalledCjkFace)
{
    // The list of names ends with a null pointer.
    for (const char* const* name = gk::aliasedFaceNames(); *name; ++name) {
        SCOPED_TRACE(*name);
        for (int style : { Typeface::kNormal, Typeface::kBold, Typeface::kItalic, Typeface::kBoldItalic }) {
            gk::Ref<Typeface> face = Typeface::make(*name, style);
            EXPECT_TRUE(isCjkFamily(face->matchedFamilyName())) << face->matchedFamilyName();
            // The face reports the style that was asked for, even where its bold is synthetic.
            EXPECT_EQ(face->style(), style);
        }
    }
    gk::Ref<Typeface> bold = Typeface::make("微软雅黑", Typeface::kBold);
    // WenQuanYi has no bold of its own; Noto Sans CJK has one.
    if (bold->matchedFamilyName() != "Noto Sans CJK SC") {
        EXPECT_TRUE(bold->isSyntheticBold());
    }
    EXPECT_FALSE(Typeface::make("微软雅黑", Typeface::kNormal)->isSyntheticBold());
    // This family brings its own bold face, so nothing has to be emboldened.
    EXPECT_FALSE(Typeface::make("DejaVu Sans Mono", Typeface::kBold)->isSyntheticBold());
    // Asking again for the same name and style must return the very same object, not an equal one.
    EXPECT_EQ(Typeface::make("微软雅黑", Typeface::kBold).get(), bold.get());
}

TEST(GkTypeface, EveryChineseAndLatinCharacterHasARealGlyph)
{
    gk::FontChain& chain = Typeface::make("微软雅黑", Typeface::kNormal)->chain();
    const std::u16string text = u"重复图片 Duplicate 照片.jpg 12,345 KB";
    std::vector<gk::TextGlyph> glyphs;
    chain.glyphs(text.data(), text.size(), 14, glyphs);
    // The loop below pairs glyphs with characters by index. That works because the text has no
    // surrogate pairs, so a character is one unit.
    ASSERT_EQ(glyphs.size(), text.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // Glyph 0 is a font's placeholder for a character it lacks.
        EXPECT_NE(glyphs[i].glyph, 0u) << "character " << i;
        EXPECT_GT(glyphs[i].advance, 0) << "character " << i;
    }
}

TEST(GkText, DejaVuSansMonoWidthsAreExact)
{
    const std::u16string text = u"Hello, World! 0123456789";
    for (float size : { 8.0f, 12.0f, 14.0f, 20.0f, 33.0f }) {
        for (int style : { Typeface::kNormal, Typeface::kBold }) {
            SCOPED_TRACE(testing::Message() << "size " << size << " style " << style);
            Paint paint = textPaint("DejaVu Sans Mono", size, style);
            // Whole-pixel advances add up without rounding error in a float, so the comparison can
            // be exact. Bold must be as wide as normal.
            EXPECT_EQ(width(paint, text), monoAdvance(size) * text.size());
            std::vector<float> widths(text.size());
            EXPECT_EQ(paint.getTextWidths(text.data(), text.size() * 2, widths.data()), int(text.size()));
            for (float w : widths)
                EXPECT_EQ(w, monoAdvance(size));
        }
    }
}

TEST(GkText, MetricSignsHold)
{
    for (const char* family : { "DejaVu Sans Mono", "DejaVu Sans", "微软雅黑", "" }) {
        for (float size : { 9.0f, 14.0f, 28.0f }) {
            SCOPED_TRACE(testing::Message() << family << " " << size);
            gk::FontMetrics m;
            const float spacing = textPaint(family, size).getFontMetrics(&m);
            // Distances are measured from the baseline with y growing downwards, so what lies
            // above it is negative and top must be at or below ascent in value.
            EXPECT_LE(m.top, m.ascent);
            EXPECT_LT(m.ascent, 0);
            EXPECT_GT(m.descent, 0);
            EXPECT_LE(m.descent, m.bottom);
            EXPECT_GE(m.leading, 0);
            EXPECT_FLOAT_EQ(spacing, m.descent - m.ascent + m.leading);
            EXPECT_GT(spacing, size * 0.9f);
        }
    }
}

TEST(GkText, MixedTextWidthIsTheSumOfItsParts)
{
    // Mixes Han, Latin, digits and an emoji, so the parts do not all come from one face, whichever
    // family is asked for first.
    const std::u16string text = u"新建文件夹 (2)/IMG_2041 副本.HEIC 😀 3.2 MB";
    for (const char* family : { "微软雅黑", "DejaVu Sans" }) {
        for (int style : { Typeface::kNormal, Typeface::kBold }) {
            Paint paint = textPaint(family, 15, style);
            const float whole = width(paint, text);
            EXPECT_GT(whole, 0);
            float sum = 0;
            for (size_t i = 0; i < text.size(); ++i) {
                // A unit from 0xD800 to 0xDBFF opens a surrogate pair. The emoji is measured with
                // both its units, and i then moves onto the second one, so the split below falls
                // after the pair and not inside it.
                const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00;
                sum += width(paint, text.substr(i, pair ? 2 : 1));
                i += pair ? 1 : 0;
                // Every split point agrees too.
                EXPECT_FLOAT_EQ(width(paint, text.substr(0, i + 1)) + width(paint, text.substr(i + 1)), whole);
            }
            EXPECT_FLOAT_EQ(sum, whole) << family << " style " << style;
        }
    }
}

TEST(GkText, BreakTextTakesWholeCharacters)
{
    Paint mono = textPaint("DejaVu Sans Mono", 20); // 12 px per character
    Paint cjk = textPaint("微软雅黑", 20);
    // Measured and not written down, because these widths depend on which CJK and emoji faces are
    // installed.
    const float han = width(cjk, u"中");
    const float smile = width(cjk, u"😀");
    const float a = width(cjk, u"a");
    struct Case {
        const Paint* paint;
        std::u16string text;
        float maxWidth;
        // The expected result in UTF-16 units, not characters. At 12 px each, 42 px hold three and
        // a half letters, so 3 are taken; in the third emoji case the letter and the whole emoji
        // fit, which makes 1 + 2 = 3.
        size_t units;
    } cases[] = {
        { &mono, u"abcdef", 0, 0 },
        { &mono, u"abcdef", 11.9f, 0 },
        { &mono, u"abcdef", 12, 1 },
        { &mono, u"abcdef", 42, 3 },
        { &mono, u"abcdef", 1000, 6 },
        { &mono, u"", 100, 0 },
        { &cjk, u"中文字符串", han * 2.5f, 2 },
        { &cjk, u"中文字符串", han * 5, 5 },
        { &cjk, u"a😀b", a + smile * 0.9f, 1 },
        { &cjk, u"a😀b", a + smile, 3 },
        { &cjk, u"😀😀", smile * 1.5f, 2 },
        { &cjk, u"😀", smile - 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "max " << c.maxWidth << " units " << c.text.size());
        // No width is negative, so this start value shows up if breakText() leaves the result
        // unwritten.
        float measured = -1;
        const size_t bytes = c.paint->breakText(c.text.data(), c.text.size() * 2, c.maxWidth, &measured);
        EXPECT_EQ(bytes, c.units * 2);
        EXPECT_FLOAT_EQ(measured, width(*c.paint, c.text.substr(0, c.units)));
        // The limit is inclusive: a maximum of exactly 12 still takes a letter 12 px wide, while
        // 11.9 takes none.
        EXPECT_LE(measured, c.maxWidth);
    }
}

TEST(GkTextDraw, InkLiesInsideTheAdvanceAndTheFaceExtents)
{
    for (const char* family : { "微软雅黑", "DejaVu Sans" }) {
        for (Paint::Align align : { Paint::Align::Left, Paint::Align::Center, Paint::Align::Right }) {
            SCOPED_TRACE(testing::Message() << family << " align " << int(align));
            Paint paint = textPaint(family, 24);
            paint.setTextAlign(align);
            paint.setColor(0xFF203040);
            // Chosen for its reach: H and the bar rise high, g and j go below the baseline, and
            // the Han characters fill their squares.
            const std::u16string text = u"Hg重复照片j|";
            const float w = width(paint, text);
            gk::Bitmap bitmap = transparentBitmap(400, 80);
            gk::Ref<gk::Canvas> canvas = gk::makeRef<gk::Canvas>(bitmap);
            // The middle of the 400 px bitmap, which leaves room on both sides for the three
            // alignments.
            const float x = 200;
            const float y = 50;
            canvas->drawText(text.data(), text.size() * 2, x, y, paint);
            canvas->flush();
            const Ink ink = inkOf(bitmap);
            ASSERT_TRUE(ink.any());
            // With a width of 120 the text starts at 200 for left, 140 for centre and 80 for right
            // alignment.
            const float left = align == Paint::Align::Left ? x : align == Paint::Align::Center ? x - w / 2 : x - w;
            gk::FontMetrics m;
            paint.getFontMetrics(&m);
            // Antialiasing may touch a pixel that the outline covers in part, so the bounds are
            // widened to whole pixels.
            EXPECT_GE(ink.left, std::floor(left));
            EXPECT_LE(ink.right, std::ceil(left + w));
            EXPECT_GE(ink.top, std::floor(y + m.top));
            EXPECT_LE(ink.bottom, std::ceil(y + m.bottom));
            // The glyphs really reach up and down from the baseline.
            EXPECT_LT(ink.top, y - 12);
            EXPECT_GT(ink.bottom, y + 2);
        }
    }
}

TEST(GkTextDraw, UnderlineAndStrikeThroughLandAtTheirOffsets)
{
    // Spaces have no ink: whatever is drawn is the decoration.
    const std::u16string spaces = u"          ";
    struct Case {
        bool underline;
        // At 36 px the underline's top is 60 + 4 = 64. The strike-through's is 60 - 10.29 = 49.71,
        // which rounds to 50.
        float offset; // text sizes below the baseline
    } cases[] = { { true, 1.0f / 9 }, { false, -6.0f / 21 } };
    for (const Case& c : cases) {
        Paint paint = textPaint("DejaVu Sans Mono", 36);
        if (c.underline)
            paint.setUnderlineText(true);
        else
            paint.setStrikeThruText(true);
        gk::Bitmap bitmap = transparentBitmap(500, 100);
        gk::Ref<gk::Canvas> canvas = gk::makeRef<gk::Canvas>(bitmap);
        canvas->drawText(spaces.data(), spaces.size() * 2, 10, 60, paint);
        canvas->flush();
        const Ink ink = inkOf(bitmap);
        ASSERT_TRUE(ink.any());
        // Whole pixel rows: the offset rounded, two rows thick at 36 px.
        const float top = 60 + 36 * c.offset;
        EXPECT_EQ(ink.top, int(std::round(top)));
        EXPECT_EQ(ink.bottom, int(std::round(top)) + 2);
        EXPECT_EQ(ink.left, 10);
        // Ten spaces of 22 px make 220, so the line ends at 230: the decoration spans the full
        // advance although the spaces have no ink.
        EXPECT_EQ(ink.right, 10 + int(std::round(monoAdvance(36) * spaces.size())));
    }
}

TEST(GkTextDraw, ColourAndFallbackFacesDrawInOneCall)
{
    Paint paint = textPaint("DejaVu Sans Mono", 30);
    paint.setColor(0xFFFF0000);
    const std::u16string text = u"ab中文";
    gk::Bitmap bitmap = transparentBitmap(200, 50);
    gk::Ref<gk::Canvas> canvas = gk::makeRef<gk::Canvas>(bitmap);
    canvas->drawText(text.data(), text.size() * 2, 0, 35, paint);
    canvas->flush();
    // The Chinese part, beyond the two Latin cells, comes from the fallback face.
    const float latin = 2 * monoAdvance(30);
    int red = 0;
    const uint8_t* px = bitmap.getPixels();
    for (int y = 0; y < 50; ++y)
        for (int x = int(latin) + 1; x < 200; ++x) {
            const uint8_t* p = px + y * bitmap.rowBytes() + x * 4;
            // Partly covered pixels are passed over, as their premultiplied red is below 255.
            // Bytes run blue, green, red, alpha, so p[2] is red.
            if (p[3] == 255) {
                EXPECT_EQ(p[2], 255);
                EXPECT_EQ(p[1], 0);
                ++red;
            }
        }
    // Without this count the checks above would also pass on an area with no fully covered pixel.
    EXPECT_GT(red, 50);
}

TEST(GkTextDraw, TextOfSizeZeroDrawsNothingAndLeavesTheCanvasWorking)
{
    Paint paint = textPaint("DejaVu Sans", 0);
    EXPECT_EQ(width(paint, u"abc"), 0);
    gk::Bitmap bitmap = transparentBitmap(20, 20);
    gk::Ref<gk::Canvas> canvas = gk::makeRef<gk::Canvas>(bitmap);
    canvas->drawText(u"abc", 6, 2, 15, paint);
    Paint fill;
    fill.setColor(0xFF00FF00);
    // Drawn with the same canvas after the empty text, to prove that it still takes drawing.
    canvas->drawRect(gk::Rect::makeLTRB(0, 0, 20, 20), fill);
    canvas->flush();
    EXPECT_EQ(bitmap.getPixel(10, 10), 0xFF00FF00u);
}
