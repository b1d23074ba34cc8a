// kelm::Font: from a view's font description to the kit typeface and paint.

#include <gtest/gtest.h>

#include <cstring>

#include "gk/paint.h"
#include "gk/typeface.h"
#include "kelm/graphics/font.h"
#include "kelm/graphics/font_impl.h"
#include "zarn_common/tcharset.h"

namespace {

using kelm::FontInfo;

// Starts from the default description at density 1, so the face name and the fields not listed
// here hold usable values.
FontInfo described(int height, int weight, uint8_t italic, uint8_t underline, uint8_t strike)
{
    FontInfo info = FontInfo::makeDefault(1);
    info.height = height;
    info.weight = weight;
    info.italic = italic;
    info.underline = underline;
    info.strikeOut = strike;
    return info;
}

} // namespace

TEST(KelmFont, StyleTable)
{
    // A negative height counts by its size, so -20 gives 20. Of the weights tried, just 700 is
    // bold: 600 and 800 stay normal. The three flags count as set for any nonzero value, which is
    // why 3, 2 and 9 appear.
    struct Case {
        int height, weight;
        uint8_t italic, underline, strike;
        float size;
        int style;
        uint32_t decorations;
    } cases[] = {
        { 14, 400, 0, 0, 0, 14, gk::Typeface::kNormal, 0 },
        { -20, 400, 0, 0, 0, 20, gk::Typeface::kNormal, 0 },
        { 20, 600, 0, 0, 0, 20, gk::Typeface::kNormal, 0 },
        { 20, 700, 0, 0, 0, 20, gk::Typeface::kBold, 0 },
        { 20, 800, 0, 0, 0, 20, gk::Typeface::kNormal, 0 },
        { 16, 400, 1, 0, 0, 16, gk::Typeface::kItalic, 0 },
        { 16, 700, 3, 0, 0, 16, gk::Typeface::kBoldItalic, 0 },
        { 16, 400, 0, 1, 0, 16, gk::Typeface::kNormal, gk::Paint::UnderlineTextFlag },
        { 16, 400, 0, 0, 1, 16, gk::Typeface::kNormal, gk::Paint::StrikeThruTextFlag },
        { 16, 400, 0, 2, 9, 16, gk::Typeface::kNormal,
          gk::Paint::UnderlineTextFlag | gk::Paint::StrikeThruTextFlag },
    };
    // Expected on the paint in each row. The flags are compared as a whole, so an extra one fails
    // the test as well.
    const uint32_t always = gk::Paint::AntiAliasFlag | gk::Paint::LcdRenderTextFlag;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " weight " << c.weight);
        kelm::Font font(described(c.height, c.weight, c.italic, c.underline, c.strike));
        const gk::Paint& paint = font.paint();
        EXPECT_EQ(paint.getTextSize(), c.size);
        ASSERT_NE(font.typeface(), nullptr);
        EXPECT_EQ(font.typeface()->style(), c.style);
        // Compares pointers: the paint must use the font's own typeface object, not an equal one.
        EXPECT_EQ(paint.getTypeface(), font.typeface());
        EXPECT_EQ(paint.getFlags(), always | c.decorations);
        EXPECT_EQ(paint.getStyle(), gk::Paint::Style::StrokeAndFill);
        EXPECT_EQ(paint.getStrokeWidth(), 0);
    }
}

TEST(KelmFont, SetFontInfoAndSingleFieldEditsRebuildThePaint)
{
    kelm::Font font(FontInfo::makeDefault(1));
    EXPECT_TRUE(font.setFontInfo(described(30, 700, 0, 1, 0)));
    EXPECT_EQ(font.paint().getTextSize(), 30);
    EXPECT_TRUE(font.typeface()->isBold());
    EXPECT_TRUE(font.paint().isUnderlineText());

    // A view's textUnderline and textSize properties edit the description in place.
    font.impl()->m_info.underline = 0;
    font.impl()->m_info.height = 11;
    font.impl()->m_info.weight = 0;
    // Writing to m_info changes just the description. This call carries it over to the paint and
    // also renews the typeface, which stops being bold.
    font.impl()->updatePaint();
    EXPECT_FALSE(font.paint().isUnderlineText());
    EXPECT_EQ(font.paint().getTextSize(), 11);
    EXPECT_FALSE(font.typeface()->isBold());
}

TEST(KelmFont, DefaultDescriptionScalesWithDensity)
{
    // The height is 14 times the density. At 0.75 that is 10.5, which comes out as 10, so the half
    // is not rounded up.
    struct Case {
        float density;
        int height;
    } cases[] = { { 1, 14 }, { 1.5f, 21 }, { 2, 28 }, { 0.75f, 10 } };
    for (const Case& c : cases) {
        const FontInfo info = FontInfo::makeDefault(c.density);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.weight, 400);
        EXPECT_EQ(info.faceNameUtf8(), "微软雅黑");
        EXPECT_EQ(info.precision[0], 1);
        EXPECT_EQ(info.precision[3], 5);
    }
    kelm::Font font(FontInfo::makeDefault(1));
    const std::string family = font.typeface()->matchedFamilyName();
    // The requested face need not be installed, so the test accepts whichever of these three
    // families the system puts in its place.
    EXPECT_TRUE(family == "Noto Sans CJK SC" || family == "WenQuanYi Micro Hei" || family == "WenQuanYi Zen Hei")
        << family;
}

TEST(KelmFont, FaceNamesAreReadInTheAnsiCodePage)
{
    // Must come before makeDefault(), which encodes the face name in the current code page. The
    // name is read back before the reset below, since decoding uses that setting as well.
    setAnsiCharsetForTesting("GBK");
    FontInfo info = FontInfo::makeDefault(1);
    // 微软雅黑 is four two-byte characters in GBK.
    EXPECT_EQ(strlen(info.faceName), 8u);
    EXPECT_EQ(info.faceNameUtf8(), "微软雅黑");
    kelm::Font font(info);
    EXPECT_EQ(font.typeface()->familyName(), "微软雅黑");
    setAnsiCharsetForTesting(nullptr);

    // At most 31 bytes, never half a character.
    info.setFaceNameUtf8("一二三四五六七八九十壹贰叁肆伍");
    // The 15 characters take 3 bytes each here. Ten fill 30 bytes; an eleventh would need 33, past
    // the limit of 31.
    EXPECT_EQ(strlen(info.faceName), 30u);
    EXPECT_EQ(info.faceNameUtf8(), "一二三四五六七八九十");
    info.setFaceNameUtf8("DejaVu Sans Mono");
    EXPECT_EQ(kelm::Font(info).typeface()->matchedFamilyName(), "DejaVu Sans Mono");
}
