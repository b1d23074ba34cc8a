// Text layout: mnemonics, line breaks, ellipsis and vertical centring, with
// DejaVu Sans Mono at 20 px (12 px per character) so widths are exact.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gk/bitmap.h"
#include "gk/canvas.h"
#include "gk/fontmetrics.h"
#include "gk/paint.h"
#include "gk/typeface.h"
#include "kelm/graphics/textlayout.h"

namespace {

using kelm::RectInt;

// Expected widths below are character counts times this, so it holds only for the font and size
// that monoPaint sets; change them together.
constexpr int kCell = 12;

// Returned by value, so a test can change the size, alignment or decorations of its own copy
// without touching the other tests.
gk::Paint monoPaint()
{
    gk::Paint paint;
    paint.setTypeface(gk::Typeface::make("DejaVu Sans Mono", gk::Typeface::kNormal));
    paint.setTextSize(20);
    paint.setAntiAlias(true);
    paint.setStyle(gk::Paint::Style::StrokeAndFill);
    return paint;
}

// The line pitch: the face's ascent, descent and line gap in whole pixels.
int lineHeight(const gk::Paint& paint)
{
    gk::FontMetrics m;
    paint.getFontMetrics(&m);
    // The ascent is negative, so subtracting it adds its height. The sum is rounded once: with an
    // ascent of -18.6, a descent of 4.7 and no gap, 23.3 gives 23, while rounding each part first
    // would give 19 + 5 = 24.
    return int(std::round(m.descent - m.ascent + m.leading));
}

int linesHigh(const gk::Paint& paint, int lines)
{
    // Multiplies the pitch after rounding, so the lines stay on whole pixels: a pitch of 23.3
    // gives 69 for three lines, not 70.
    return lines * lineHeight(paint);
}

// The first baseline below a rectangle's top.
int firstBaseline(const gk::Paint& paint)
{
    gk::FontMetrics m;
    paint.getFontMetrics(&m);
    return int(std::round(-m.ascent));
}

// A bitmap with a canvas that draws into it. The canvas is declared last, so it is destroyed
// before the bitmap it was made from.
struct Sheet {
    gk::Bitmap bitmap;
    gk::Ref<gk::Canvas> canvas;
    Sheet(int w, int h)
        : bitmap(w, h)
    {
        // Pixels come first: both the clearing and the canvas below work on this memory. Clearing
        // to transparent is what lets the other methods take any nonzero alpha as ink.
        EXPECT_TRUE(bitmap.allocPixels());
        bitmap.eraseColor(gk::ColorTransparent);
        canvas = gk::makeRef<gk::Canvas>(bitmap);
    }
    // Draws on top of whatever the sheet already holds, so a test that compares pixels needs a
    // fresh sheet for each drawing. The length passed on counts UTF-16 units, which makes a
    // surrogate pair two.
    RectInt draw(const std::u16string& text, const RectInt& rect, const gk::Paint& paint, int flags)
    {
        const RectInt r = kelm::drawTextInRect(canvas.get(), text.c_str(), int(text.size()), rect, paint, flags);
        // The helpers below read the bitmap's memory directly, so pending drawing has to reach it
        // first.
        canvas->flush();
        return r;
    }
    // Four bytes to a pixel with alpha as the last, so even a faint antialiased edge counts as
    // ink. There is no bounds check: x and y must lie on the sheet.
    bool inked(int x, int y) const { return bitmap.getPixels()[y * bitmap.rowBytes() + x * 4 + 3] != 0; }
    // Looks at the columns from x0 up to but not including x1; an empty range gives false.
    bool rowInked(int y, int x0, int x1) const
    {
        for (int x = x0; x < x1; ++x)
            if (inked(x, y))
                return true;
        return false;
    }
    // Both sheets must have been made with the same width and height, since the size of this one
    // alone sets how many bytes are compared.
    bool samePixels(const Sheet& o) const
    {
        return memcmp(bitmap.getPixels(), o.bitmap.getPixels(), bitmap.rowBytes() * bitmap.height()) == 0;
    }
};

} // namespace

namespace kelm {

// Lives in the namespace of RectInt so that googletest finds it by argument-dependent lookup and
// prints the four numbers when a comparison fails.
std::ostream& operator<<(std::ostream& out, const RectInt& r)
{
    return out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

} // namespace kelm

TEST(KelmTextLayout, MeasureTable)
{
    const gk::Paint paint = monoPaint();
    const RectInt wide { 5, 7, 400, 400 };
    // Lone carriage returns are the odd cases in this table: "ab\rcd" takes three lines, but
    // "\rab" only two. A final "\n" adds no line, so "ab\n\ncd\n" has three. At 4 * 12 + 5 = 53
    // px, four characters fit, and ten letters wrap into 4 + 4 + 2.
    struct Case {
        std::u16string text;
        RectInt rect;
        int flags;
        int characters; // widest line
        int lines;
    } cases[] = {
        // Mnemonics: "&Open" is "Open"; "&&" one "&"; a final "&" stays.
        { u"&Open", wide, 0, 4, 1 },
        { u"Save && Exit", wide, 0, 11, 1 },
        { u"Open&", wide, 0, 5, 1 },
        { u"&&&x", wide, 0, 2, 1 },
        { u"&Open", wide, 0x20, 5, 1 },
        { u"Save && Exit", wide, 0x20, 12, 1 },
        // Breaks.
        { u"ab\r\ncd", wide, 0, 2, 2 },
        { u"ab\ncd", wide, 0, 2, 2 },
        { u"ab\rcd", wide, 0, 2, 3 },
        { u"\rab", wide, 0, 2, 2 },
        { u"\r\r\r", wide, 0, 0, 3 },
        { u"ab\n\ncd\n", wide, 0, 2, 3 },
        { u"abcdefghij", { 0, 0, 4 * kCell + 5, 400 }, 0, 4, 3 },
        // Width 0 measures as 10000 wide.
        { u"abc def ghi", { 0, 0, 0, 400 }, 0, 11, 1 },
        // Single line: no breaking at all.
        { u"abcdefghij", { 0, 0, 2 * kCell, 400 }, 0x01, 10, 1 },
        // One line high: the first line only, with its ellipsis.
        { u"abcdefghij", { 0, 0, 5 * kCell, 20 }, 0x10, 5, 1 },
        // The lines after it are cut: the last one shown ends in "...".
        { u"abcdefghij\nxy", { 0, 0, 20 * kCell, 20 }, 0x10, 13, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text of " << c.text.size() << " units, flags " << c.flags);
        // A length of -1 makes the text end at its terminating null.
        const RectInt r = kelm::measureTextInRect(c.text.c_str(), -1, c.rect, paint, c.flags);
        // The position comes from the rectangle and the size from the text: "ab\r\ncd" in the wide
        // rectangle gives x 5, y 7, a width of 2 * 12 = 24 and two lines.
        EXPECT_EQ(r, (RectInt { c.rect.x, c.rect.y, c.characters * kCell, linesHigh(paint, c.lines) }));
    }
    // Empty text, whether by its terminator or by a length of 0, gives an all-zero rectangle; not
    // even the position 5, 7 is kept.
    EXPECT_EQ(kelm::measureTextInRect(u"", -1, wide, paint, 0), (RectInt { 0, 0, 0, 0 }));
    EXPECT_EQ(kelm::measureTextInRect(u"abc", 0, wide, paint, 0), (RectInt { 0, 0, 0, 0 }));
    // The explicit length wins over the terminator: "c" is left out and the width is 24.
    EXPECT_EQ(kelm::measureTextInRect(u"abc", 2, wide, paint, 0), (RectInt { 5, 7, 2 * kCell, linesHigh(paint, 1) }));
}

// Measuring treats width 0 as very wide, but drawing takes it literally, and each line still gets
// one character so that the layout moves forward.
TEST(KelmTextLayout, DrawingIntoWidthZeroPutsOneCharacterOnEachLine)
{
    const gk::Paint paint = monoPaint();
    Sheet sheet(50, 200);
    const RectInt r = sheet.draw(u"abc", { 0, 0, 0, 200 }, paint, 0);
    EXPECT_EQ(r, (RectInt { 0, 0, kCell, linesHigh(paint, 3) }));
    // A surrogate pair stays whole on its line.
    const RectInt pair = sheet.draw(u"a😀b", { 0, 0, 0, 200 }, paint, 0);
    // The text has four UTF-16 units but three characters; a split pair would make a fourth line.
    // Only the height is compared, as the emoji need not be one cell wide.
    EXPECT_EQ(pair.height, linesHigh(paint, 3));
}

TEST(KelmTextLayout, MnemonicUnderlinesTheMarkedCharacter)
{
    const gk::Paint paint = monoPaint();
    const RectInt rect { 0, 0, 200, 40 };
    gk::FontMetrics m;
    paint.getFontMetrics(&m);
    // The rectangle starts at y 0, so the baseline's offset is also its row; the underline is
    // looked for one row below it.
    const int underline = firstBaseline(paint) + 1;
    Sheet marked(200, 40), plain(200, 40);
    marked.draw(u"Op&en", rect, paint, 0);
    plain.draw(u"Open", rect, paint, 0);
    // The same glyphs, plus a hairline under "e" only.
    EXPECT_TRUE(marked.rowInked(underline, 2 * kCell + 1, 3 * kCell - 1));
    // With the ampersand removed, "e" is the third character and fills columns 24 to 35. Columns
    // 25 to 34 are searched, which keeps the edges of the neighbouring letters out.
    EXPECT_FALSE(plain.rowInked(underline, 2 * kCell + 1, 3 * kCell - 1));
    for (int x = 0; x < 200; ++x) {
        // Columns 23 to 37 are left out, one pixel or so beyond the cell of "e" on each side;
        // everywhere else the underline row must match the unmarked text.
        if (x < 2 * kCell - 1 || x > 3 * kCell + 1) {
            EXPECT_EQ(marked.inked(x, underline), plain.inked(x, underline)) << x;
        }
    }

    // The text in a is drawn with mnemonics on and must look exactly like b drawn literally.
    struct Same {
        std::u16string a, b;
        int flags;
    } same[] = {
        { u"Save && Exit", u"Save & Exit", 0 },
        { u"Open&", u"Open&", 0 },
    };
    for (const Same& s : same) {
        Sheet one(200, 40), two(200, 40);
        one.draw(s.a, rect, paint, s.flags);
        // Flag 0x20 turns mnemonics off, so every "&" in b is drawn as it stands.
        two.draw(s.b, rect, paint, 0x20);
        EXPECT_TRUE(one.samePixels(two));
    }
}

TEST(KelmTextLayout, EllipsisEndsATooWideLine)
{
    const gk::Paint paint = monoPaint();
    // Five cells: "..." takes three, so two characters stay.
    const RectInt oneLine { 0, 0, 5 * kCell, 20 };
    Sheet cut(100, 40), expected(100, 40);
    // 0x11 joins single line (0x01) with ellipsis (0x10). The reference uses 0x21, single line
    // without mnemonics, and has its dots written out, so it needs no cutting.
    const RectInt r = cut.draw(u"abcdefghij", oneLine, paint, 0x11);
    expected.draw(u"ab...", oneLine, paint, 0x21);
    EXPECT_EQ(r, (RectInt { 0, 0, 5 * kCell, linesHigh(paint, 1) }));
    EXPECT_TRUE(cut.samePixels(expected));
    // Centred, the dots come with the text.
    gk::Paint centred = paint;
    // Centre alignment places a string by its middle, so the cut text and its dots have to be
    // positioned as one five-character string to match the reference.
    centred.setTextAlign(gk::Paint::Align::Center);
    Sheet mid(100, 40), midExpected(100, 40);
    mid.draw(u"abcdefghij", oneLine, centred, 0x11);
    midExpected.draw(u"ab...", oneLine, centred, 0x21);
    EXPECT_TRUE(mid.samePixels(midExpected));
    // Wrapped text one line high: the first line only; with the flag it ends
    // in dots, since the text goes on.
    const struct {
        int flags;
        std::u16string shown;
    } wrapped[] = { { 0, u"abcde" }, { 0x10, u"ab..." } };
    for (const auto& w : wrapped) {
        Sheet clipped(100, 40), plain(100, 40);
        // The returned rectangle is the same with and without the flag, because "abcde" and
        // "ab..." both fill five cells; only the pixels tell them apart.
        EXPECT_EQ(clipped.draw(u"abcdefghij", oneLine, paint, w.flags),
                  (RectInt { 0, 0, 5 * kCell, linesHigh(paint, 1) }));
        plain.draw(w.shown, oneLine, paint, 0x20);
        EXPECT_TRUE(clipped.samePixels(plain)) << w.flags;
    }
    // A character wider than the whole rectangle becomes the dots alone.
    Sheet narrow(100, 40), dots(100, 40);
    // The dots are not cut to fit: they need 36 px in a rectangle 5 px wide, and the returned
    // width says 36.
    EXPECT_EQ(narrow.draw(u"abc", { 0, 0, 5, 20 }, paint, 0x10).width, 3 * kCell);
    // Drawn as a single line without the ellipsis flag, so the reference dots are neither wrapped
    // nor shortened.
    dots.draw(u"...", { 0, 0, 5, 20 }, paint, 0x01);
    EXPECT_TRUE(narrow.samePixels(dots));
}

TEST(KelmTextLayout, VerticalCentringNeverMovesUp)
{
    const gk::Paint paint = monoPaint();
    const int two = linesHigh(paint, 2);
    Sheet sheet(200, 300);
    const RectInt centred = sheet.draw(u"ab\ncd", { 10, 20, 100, 200 }, paint, 0x02);
    // With a pitch of 23, for example, two lines take 46, and (200 - 46) / 2 = 77 moves the top
    // from 20 to 97.
    EXPECT_EQ(centred, (RectInt { 10, 20 + (200 - two) / 2, 2 * kCell, two }));
    // Taller than the rectangle: the whole lines that fit are centred.
    const RectInt tall = sheet.draw(u"a\nb\nc\nd\ne\nf", { 10, 20, 100, 50 }, paint, 0x02);
    // The integer division counts the whole lines: 50 / 23 gives 2, so the height is 46 and the
    // top moves down by (50 - 46) / 2 = 2.
    EXPECT_EQ(tall.height, linesHigh(paint, 50 / lineHeight(paint)));
    EXPECT_EQ(tall.y, 20 + (50 - tall.height) / 2);
    // Half the difference would be negative here, as a line is higher than 10 px; the offset must
    // stop at zero instead.
    const RectInt low = sheet.draw(u"a\nb", { 10, 20, 100, 10 }, paint, 0x02);
    EXPECT_EQ(low.y, 20) << "a rectangle lower than one line never moves it up";
    // Single-line centring moves the baseline, not the rectangle.
    Sheet single(200, 300);
    const RectInt line = single.draw(u"ab", { 10, 20, 100, 200 }, paint, 0x03);
    EXPECT_EQ(line, (RectInt { 10, 20, 2 * kCell, linesHigh(paint, 1) }));
    // The rectangle covers rows 20 to 219, so a centred line crosses the middle row 120 and leaves
    // row 40 blank.
    EXPECT_FALSE(single.rowInked(40, 0, 200));
    EXPECT_TRUE(single.rowInked(120, 0, 200));
}

TEST(KelmTextLayout, ChineseBreaksBetweenCharacters)
{
    gk::Paint paint;
    paint.setTypeface(gk::Typeface::make("微软雅黑", gk::Typeface::kNormal));
    paint.setTextSize(20);
    const std::u16string text = u"重复的图片文件";
    // The length is in bytes, so 2 is a single UTF-16 unit. Measuring the character here keeps the
    // test independent of which face stands in for the named one.
    const float han = paint.measureText(u"重", 2);
    ASSERT_GT(han, 0);
    // Room for three and a half characters holds three, so the seven characters wrap into 3 + 3 +
    // 1. There are no spaces in the text, so each break falls between two ideographs.
    const RectInt r = kelm::measureTextInRect(text.c_str(), -1, { 0, 0, int(han * 3.5f), 500 }, paint, 0);
    EXPECT_EQ(r.width, int(3 * han));
    EXPECT_EQ(r.height, linesHigh(paint, 3));
}

// Wrapping keeps words whole: a line ends after a space, a dash or a
// slash, or next to an ideograph; only a word wider than the line breaks
// inside; the spaces at a break take no room.
TEST(KelmTextLayout, WrappingKeepsWordsWhole)
{
    const gk::Paint paint = monoPaint();
    const struct {
        std::u16string text;
        // The box width in characters. In "photos/2024/sea.jpg" the part up to the second slash is
        // exactly 12 characters and must still fit in 12 cells.
        int cells;
        std::vector<std::u16string> lines;
    } cases[] = {
        { u"no duplicates found", 12, { u"no", u"duplicates", u"found" } },
        { u"no duplicates", 16, { u"no duplicates" } },
        { u"one  two", 5, { u"one", u"two" } },
        { u"photos/2024/sea.jpg", 12, { u"photos/2024/", u"sea.jpg" } },
        { u"well-known", 7, { u"well-", u"known" } },
        { u"abcdefghij", 4, { u"abcd", u"efgh", u"ij" } },
        { u"没有找到 duplicates", 9, { u"没有找到", u"duplicate", u"s" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cells << " cells, line 1 of " << c.lines.size());
        const RectInt box { 0, 0, c.cells * kCell, 400 };
        Sheet wrapped(400, 300), expected(400, 300);
        // The box is far higher than the text, so only the width decides where lines end.
        const RectInt r = wrapped.draw(c.text, box, paint, 0x20);
        std::u16string joined;
        for (const std::u16string& line : c.lines)
            joined += (joined.empty() ? u"" : u"\n") + line;
        // The reference has a break at each expected line end and a box wider than every line, so
        // no wrapping of its own can hide a mistake.
        const RectInt e = expected.draw(joined, { 0, 0, 400, 400 }, paint, 0x20);
        EXPECT_EQ(r.height, linesHigh(paint, int(c.lines.size())));
        // Spaces at a break must not count: "one  two" in five cells is 36 px wide, not 48 or 60.
        EXPECT_EQ(r.width, e.width);
        EXPECT_LE(r.width, box.width);
        EXPECT_TRUE(wrapped.samePixels(expected));
    }
}

TEST(KelmTextLayout, InkLiesInsideTheReturnedRectangle)
{
    for (gk::Paint::Align align : { gk::Paint::Align::Left, gk::Paint::Align::Center, gk::Paint::Align::Right }) {
        gk::Paint paint;
        paint.setTypeface(gk::Typeface::make("微软雅黑", gk::Typeface::kBold));
        paint.setTextSize(18);
        paint.setAntiAlias(true);
        paint.setTextAlign(align);
        Sheet sheet(400, 300);
        const RectInt rect { 30, 20, 300, 260 };
        // Mixes two scripts, a mnemonic, both kinds of line break and glyphs that reach low, so
        // that ink outside the rectangle has many chances to show.
        const RectInt r = sheet.draw(u"重复照片 Photos\n&File 文件.jpg\r\nggg|", rect, paint, 0);
        // Without this, an empty result would leave no ink to check and the loop below would pass.
        ASSERT_GT(r.width, 0);
        // The returned x is the rectangle's left; the lines sit at the alignment.
        const int left = align == gk::Paint::Align::Left ? rect.x
            : align == gk::Paint::Align::Center           ? rect.x + (rect.width - r.width) / 2
                                                          : rect.x + rect.width - r.width;
        // Alignment does not show in the returned x. For a width of 200, the lines start at 30, 80
        // or 130 for left, centre and right, while x stays 30.
        EXPECT_EQ(r.x, rect.x);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                if (sheet.inked(x, y)) {
                    // One pixel of slack sideways allows for antialiased edges; rows get none. A
                    // failing ASSERT leaves the test at once, so a misplaced glyph gives one
                    // message and not thousands.
                    ASSERT_GE(x, left - 1) << y;
                    ASSERT_LE(x, left + r.width + 1) << y;
                    ASSERT_GE(y, r.y) << x;
                    ASSERT_LT(y, r.y + r.height) << x;
                }
    }
}

TEST(KelmTextLayout, AFullRectangleShowsWholeLinesOnly)
{
    const gk::Paint paint = monoPaint();
    const int pitch = lineHeight(paint);
    // As wide as the cases' rectangles but ten lines high, so the expected text is never cut for
    // lack of height.
    const RectInt tall { 0, 0, 4 * kCell, 10 * pitch };
    const struct {
        int height;
        int flags;
        std::u16string shown; // drawn in the tall rectangle, no mnemonics
        int lines;
    } cases[] = {
        { 3 * pitch, 0, u"abcd\nefgh\nijkl", 3 },
        { 3 * pitch - 1, 0, u"abcd\nefgh", 2 },
        { 2 * pitch + pitch / 2, 0, u"abcd\nefgh", 2 },
        { 2 * pitch + pitch / 2, 0x10, u"abcd\ne...", 2 },
        { 3 * pitch, 0x10, u"abcd\nefgh\nijkl", 3 },
        { 3 * pitch - 1, 0x10, u"abcd\ne...", 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << ", flags " << c.flags);
        // Higher than any rectangle used here, so a line drawn below the cut would land on the
        // sheet and spoil the comparison.
        Sheet cut(100, 12 * pitch), expected(100, 12 * pitch);
        const RectInt rect { 0, 0, 4 * kCell, c.height };
        // Twelve letters in four cells make three lines. With a pitch of 23, a height of 68 is one
        // short of 69 and shows two; with dots, the second keeps 4 - 3 = 1 letter.
        const RectInt r = cut.draw(u"abcdefghijkl", rect, paint, c.flags);
        expected.draw(c.shown, tall, paint, 0x20);
        EXPECT_TRUE(cut.samePixels(expected));
        EXPECT_EQ(r.height, linesHigh(paint, c.lines));
        EXPECT_LE(r.height, c.height);
        // Measuring has to agree with drawing in position and size, cut lines included, so callers
        // can reserve space from it.
        EXPECT_EQ(kelm::measureTextInRect(u"abcdefghijkl", -1, rect, paint, c.flags), r);
    }
}

TEST(KelmTextLayout, LinePitchFollowsTheFontsSpacingNotItsBoundingBox)
{
    for (const char* family : { "DejaVu Sans", "WenQuanYi Micro Hei", "微软雅黑", "sans-serif" }) {
        gk::Paint paint;
        paint.setTypeface(gk::Typeface::make(family, gk::Typeface::kNormal));
        paint.setTextSize(14);
        gk::FontMetrics m;
        // The call returns the recommended spacing and also fills the metrics; the checks below
        // tie both to the pitch the layout uses.
        const float spacing = paint.getFontMetrics(&m);
        const int pitch = int(std::round(spacing));
        ASSERT_GT(pitch, 0) << family;
        EXPECT_EQ(pitch, int(std::round(m.descent - m.ascent + m.leading))) << family;
        const RectInt r = kelm::measureTextInRect(u"Ag\nAg\nAg", -1, { 0, 0, 400, 400 }, paint, 0);
        // Compared with three times the rounded pitch, so a layout that adds up fractions and
        // rounds at the end can fail here.
        EXPECT_EQ(r.height, 3 * pitch) << family;
        const RectInt one = kelm::measureTextInRect(u"Ag", -1, { 0, 0, 400, 400 }, paint, 0x01);
        EXPECT_EQ(one.height, pitch) << family;
    }
}

TEST(KelmTextLayout, ControlCharactersDrawNothingInASingleLine)
{
    const gk::Paint paint = monoPaint();
    const RectInt rect { 0, 0, 200, 40 };
    Sheet plain(200, 40);
    plain.draw(u"abc", rect, paint, 0x21);
    // The last literal is split in two because a hex escape takes in every hex digit after it:
    // "\x7fbc" would be one escape, not three characters.
    for (const std::u16string text : { u"a\tbc", u"ab\r\nc", u"\nabc\r", u"a\x01\x1f\x7f""bc" }) {
        Sheet sheet(200, 40);
        const RectInt r = sheet.draw(text, rect, paint, 0x21);
        // The control characters must take no room either: three cells remain, whatever stands
        // between the letters.
        EXPECT_EQ(r.width, 3 * kCell);
        EXPECT_TRUE(sheet.samePixels(plain));
    }
}

namespace {

// The rows a decoration inked: every inked pixel must be fully opaque.
struct decorationRows {
    // Stays -1 while no inked row has been found, since 0 is a valid row.
    int first { -1 };
    int count { 0 };
    // Counts pixels, not rows, whose alpha lies between 1 and 254; one is enough to show that an
    // edge fell between pixel rows or columns.
    int partial { 0 };
};

// Reads the alpha itself and not just whether there is ink, because partial coverage is what the
// decoration test looks for.
decorationRows rowsOf(const Sheet& sheet, int width, int height)
{
    decorationRows rows;
    for (int y = 0; y < height; ++y) {
        bool inked = false;
        for (int x = 0; x < width; ++x) {
            const uint8_t alpha = sheet.bitmap.getPixels()[y * sheet.bitmap.rowBytes() + x * 4 + 3];
            if (alpha == 0)
                continue;
            inked = true;
            rows.partial += alpha != 255;
        }
        if (inked) {
            rows.first = rows.first < 0 ? y : rows.first;
            ++rows.count;
        }
    }
    return rows;
}

} // namespace

TEST(KelmTextLayout, DecorationsAreWholePixelRows)
{
    // Spaces ink nothing: what shows is the decoration alone.
    for (float size : { 13.0f, 14.0f, 20.0f, 27.0f }) {
        for (float baseline : { 30.0f, 30.3f, 30.5f, 30.8f }) {
            SCOPED_TRACE(testing::Message() << "size " << size << ", baseline " << baseline);
            // One eighteenth of the size, rounded, and at least one pixel: 13, 14 and 20 give 1,
            // while 27 / 18 = 1.5 rounds up to 2.
            const int thickness = std::max(1, int(std::round(size / 18)));
            for (int kind = 0; kind < 2; ++kind) {
                gk::Paint paint = monoPaint();
                paint.setTextSize(size);
                if (kind == 0)
                    paint.setUnderlineText(true);
                else
                    paint.setStrikeThruText(true);
                Sheet sheet(120, 60);
                // The length is in bytes. Both the x and the baselines have fractions, so a
                // decoration drawn without snapping would leave partly covered pixels.
                sheet.canvas->drawText(u"    ", 4 * sizeof(char16_t), 10.4f, baseline, paint);
                sheet.canvas->flush();
                const decorationRows rows = rowsOf(sheet, 120, 60);
                EXPECT_EQ(rows.count, thickness) << "kind " << kind;
                EXPECT_EQ(rows.partial, 0) << "kind " << kind;
            }
            // The mnemonic's underline likewise.
            gk::Paint paint = monoPaint();
            paint.setTextSize(size);
            Sheet sheet(120, 60);
            const std::u16string marked = u"& ";
            // The mnemonic marks the space, which has no ink, so only the underline shows. The
            // cast drops the fraction: the top is 10 for all four baselines.
            kelm::drawTextInRect(sheet.canvas.get(), marked.c_str(), -1, { 3, int(baseline) - 20, 100, 50 }, paint, 0);
            sheet.canvas->flush();
            const decorationRows rows = rowsOf(sheet, 120, 60);
            EXPECT_EQ(rows.count, thickness);
            EXPECT_EQ(rows.partial, 0);
        }
    }
}

// A sheet of the text cases above, written to kelm_textlayout.png in the
// build folder for a person to look at: decorations, mnemonics, a full
// rectangle with and without dots, control characters, a fallback face.
TEST(KelmTextLayout, SampleSheetShowsInk)
{
    Sheet sheet(420, 260);
    // White here instead of transparent, so alpha no longer marks ink and the count below goes by
    // colour.
    sheet.bitmap.eraseColor(0xFFFFFFFF);
    gk::Paint paint;
    paint.setTypeface(gk::Typeface::make("sans-serif", gk::Typeface::kNormal));
    paint.setTextSize(14);
    paint.setAntiAlias(true);
    paint.setColor(0xFF202020);
    gk::Paint underlined = paint;
    underlined.setUnderlineText(true);
    gk::Paint struck = paint;
    struck.setStrikeThruText(true);
    gk::Paint frame;
    // The lowest byte is 0xFF, as in the white ground, so the frames are not counted as ink below;
    // the text's 0x20 is.
    frame.setColor(0xFFB0B0FF);
    frame.setStyle(gk::Paint::Style::Stroke);
    const struct {
        std::u16string text;
        RectInt rect;
        const gk::Paint* paint;
        int flags;
    } rows[] = {
        { u"Underlined at 14 px", { 10, 10, 190, 20 }, &underlined, 0x21 },
        { u"Struck through at 14 px", { 210, 10, 200, 20 }, &struck, 0x21 },
        { u"&Open, Save && E&xit", { 10, 40, 190, 20 }, &paint, 0x01 },
        { u"Tab\there, CR\rand LF\n gone", { 210, 40, 200, 20 }, &paint, 0x21 },
        { u"A long wrapped text that does not fit the three lines of its box and ends in dots", { 10, 70, 190, 60 },
            &paint, 0x10 },
        { u"A long wrapped text that does not fit the three lines of its box and stops whole", { 210, 70, 200, 60 },
            &paint, 0 },
        { u"重复的图片 Duplicate pictures\n第二行 second line", { 10, 150, 400, 44 }, &paint, 0 },
    };
    int inked = 0;
    for (const auto& row : rows) {
        // The half pixel puts the stroke on pixel centres just outside the box: for x 10 and width
        // 190 it runs through columns 9 and 200, and the text has columns 10 to 199 to itself.
        sheet.canvas->drawRect(gk::Rect::makeXYWH(row.rect.x - 0.5f, row.rect.y - 0.5f, row.rect.width + 1.0f,
                                   row.rect.height + 1.0f),
            frame);
        kelm::drawTextInRect(sheet.canvas.get(), row.text.c_str(), -1, row.rect, *row.paint, row.flags);
    }
    sheet.canvas->flush();
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 420; ++x)
            inked += (sheet.bitmap.getPixel(x, y) & 0xFF) < 0x60 ? 1 : 0;
    EXPECT_GT(inked, 1000);
    EXPECT_TRUE(gk::writePng(sheet.bitmap, ZARN_TEST_BINARY_DIR "/kelm_textlayout.png"));
}
