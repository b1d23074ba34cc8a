/*
 * Pins down how attribute text becomes typed values, layout sizes, integer pairs, alignment flags
 * and object/property names, and how a display scale becomes the density that dimensions are
 * multiplied by. Most tests walk a local table and name the failing row in the message. The scale
 * is shared state: a test sets it before parsing, and the fixture puts it back to 1 afterwards.
 * Tests that check log messages open their capture before the parse that should write them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "fakecontext.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/core/saturatingint.h"
#include "kelm/core/tlayoutparam.h"
#include "kelmlog.h"

using namespace kelm;

namespace {

struct ParseTest : ::testing::Test {
    // Some tests end at scale 1.5. Without this reset, a later test that sets no scale would read
    // its dimensions at that density.
    ~ParseTest() override { DisplayMetrics::setScaleForTesting(1); }
};

} // namespace

TEST_F(ParseTest, DisplayMetricsFromScale)
{
    // Density is worked back from the rounded dpi, not copied from the scale: 1.0999 * 160 =
    // 175.98 rounds to 176, and 176 / 160 = 1.1. A scale of 0.4 falls back to 160 dpi, while 0.5
    // is still accepted.
    struct {
        float scale;
        int dpi;
        float density;
    } cases[] = { { 1, 160, 1 }, { 1.25f, 200, 1.25f }, { 1.5f, 240, 1.5f }, { 2, 320, 2 }, { 0.4f, 160, 1 },
        { 0.5f, 80, 0.5f },
        // The dpi is rounded to the nearest whole number, not truncated.
        { 1.33f, 213, 213 / 160.0f }, { 1.0999f, 176, 1.1f }, { 1.747f, 280, 1.75f }, { 1.002f, 160, 1 } };
    for (const auto& c : cases) {
        DisplayMetrics::setScaleForTesting(c.scale);
        const DisplayMetrics& m = DisplayMetrics::instance();
        EXPECT_EQ(m.dpi, c.dpi) << c.scale;
        EXPECT_FLOAT_EQ(m.density, c.density) << c.scale;
        EXPECT_FLOAT_EQ(m.textDensity, c.density);
        EXPECT_EQ(m.horizontalDpi, c.dpi);
        EXPECT_EQ(m.verticalDpi, c.dpi);
    }
}

// The parser's table, at densities 1 and 1.5: type, number (pixels for
// dimensions), unit and result.
TEST_F(ParseTest, AttributeTextTable)
{
    // Marks rows where parsing must return 0 and leave TYPE_NULL. A separate marker is needed
    // because empty text and "@NULL" also give TYPE_NULL but count as success.
    const uint32_t kFail = 0xFFFFFFFF;
    // Short colours double each digit with alpha first, so "#8f00" is 88 FF 00 00, and a missing
    // alpha becomes FF. Five digits fit no colour form, yet the row expects success with the plain
    // hex number.
    struct {
        const char* text;
        // The mask does not always limit the result: "20dp" is a dimension even when only integers
        // are accepted, and references pass under a string mask. It does settle bare numbers, so
        // "12" can be an integer, a dimension or a fraction. Accepting strings turns text that
        // would fail, such as "20 dp", into a string.
        int mask;
        uint32_t type;
        // Physical units go through the dpi: 10pt is 10 * 160 / 72 = 22.2222 and 10mm is 10 * 160
        // / 25.4 = 62.9921. Fractions use the whole part of the number before the sign, so 12.5%
        // gives 0.12 and 1.5/2 gives 0.5.
        double atDensity1;
        // Differs from the first column only for units that scale with density; pixels, bare
        // numbers and fractions stay the same.
        double atDensity15;
        int unit;
    } cases[] = {
        { "", ACCEPT_ALL, TYPE_NULL, 0, 0, 0 },
        { "@NULL", ACCEPT_ALL, TYPE_NULL, 0, 0, 0 },
        { "@color/red", ACCEPT_STRING, TYPE_REFERENCE, 0, 0, 0 },
        { "?attr/x", ACCEPT_INTEGER, TYPE_ATTRIBUTE, 0, 0, 0 },
        { "#fff", ACCEPT_COLOR, TYPE_INT_COLOR_ARGB8, 0xFFFFFFFF, 0xFFFFFFFF, 0 },
        { "#000", ACCEPT_COLOR, TYPE_INT_COLOR_ARGB8, 0xFF000000, 0xFF000000, 0 },
        { "#8f00", ACCEPT_COLOR, TYPE_INT_COLOR_ARGB8, 0x88FF0000, 0x88FF0000, 0 },
        { "#06a8ff", ACCEPT_COLOR, TYPE_INT_COLOR_ARGB8, 0xFF06A8FF, 0xFF06A8FF, 0 },
        { "#8006a8ff", ACCEPT_COLOR, TYPE_INT_COLOR_ARGB8, 0x8006A8FF, 0x8006A8FF, 0 },
        { "#12345", ACCEPT_COLOR, TYPE_INT_COLOR_RGB8, 0x12345, 0x12345, 0 },
        { "#ff0000", ACCEPT_STRING, TYPE_STRING, 0, 0, 0 },
        { "#ff0000", ACCEPT_INTEGER, kFail, 0, 0, 0 },
        { "True", ACCEPT_BOOLEAN, TYPE_INT_BOOLEAN, 1, 1, 0 },
        { "false", ACCEPT_BOOLEAN, TYPE_INT_BOOLEAN, 0, 0, 0 },
        { "yes", ACCEPT_BOOLEAN, kFail, 0, 0, 0 },
        { "yes", ACCEPT_BOOLEAN | ACCEPT_STRING, TYPE_STRING, 0, 0, 0 },
        { "20dp", ACCEPT_DIMENSION, TYPE_DIMENSION, 20, 30, UNIT_DP },
        { "20DIP", ACCEPT_DIMENSION, TYPE_DIMENSION, 20, 30, UNIT_DP },
        { "20dp", ACCEPT_INTEGER, TYPE_DIMENSION, 20, 30, UNIT_DP },
        { "20 dp", ACCEPT_DIMENSION, kFail, 0, 0, 0 },
        { "20 dp", ACCEPT_DIMENSION | ACCEPT_STRING, TYPE_STRING, 0, 0, 0 },
        { "dp", ACCEPT_DIMENSION, kFail, 0, 0, 0 },
        { "12sp", ACCEPT_DIMENSION, TYPE_DIMENSION, 12, 18, UNIT_SP },
        { "7px", ACCEPT_DIMENSION, TYPE_DIMENSION, 7, 7, UNIT_PX },
        { "10pt", ACCEPT_DIMENSION, TYPE_DIMENSION, 22.2222, 33.3333, UNIT_PT },
        { "1in", ACCEPT_DIMENSION, TYPE_DIMENSION, 160, 240, UNIT_IN },
        { "10mm", ACCEPT_DIMENSION, TYPE_DIMENSION, 62.9921, 94.4882, UNIT_MM },
        { "50%", ACCEPT_FRACTION, TYPE_FRACTION, 0.5, 0.5, UNIT_FRACTION },
        { "50%p", ACCEPT_FRACTION, TYPE_FRACTION, 0.5, 0.5, UNIT_FRACTION_PARENT },
        { "12.5%", ACCEPT_FRACTION, TYPE_FRACTION, 0.12, 0.12, UNIT_FRACTION },
        { "3/4", ACCEPT_FRACTION, TYPE_FRACTION, 0.75, 0.75, UNIT_FRACTION },
        { "1.5/2", ACCEPT_FRACTION, TYPE_FRACTION, 0.5, 0.5, UNIT_FRACTION },
        { "1/3", ACCEPT_FRACTION, TYPE_FRACTION, 0.333333, 0.333333, UNIT_FRACTION },
        { "12", ACCEPT_INTEGER, TYPE_INT_DEC, 12, 12, 0 },
        { "12", ACCEPT_DIMENSION, TYPE_DIMENSION, 12, 12, 0 },
        { "12", ACCEPT_FRACTION, TYPE_FRACTION, 12, 12, 0 },
        { "1.5", ACCEPT_INTEGER, TYPE_FLOAT, 1.5, 1.5, 0 },
        { "1.5", ACCEPT_INTEGER | ACCEPT_DIMENSION, TYPE_DIMENSION, 1.5, 1.5, 0 },
        { "a\\nb", ACCEPT_STRING, TYPE_STRING, 0, 0, 0 },
        { "\"quoted\"", ACCEPT_ALL, TYPE_STRING, 0, 0, 0 },
    };
    for (float density : { 1.0f, 1.5f }) {
        DisplayMetrics::setScaleForTesting(density);
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.text << " mask " << c.mask << " density " << density);
            tAttrValue value;
            int result = parse_attr(value, c.text, c.mask);
            EXPECT_EQ(result, c.type == kFail ? 0 : 1);
            EXPECT_EQ(value.type, c.type == kFail ? TYPE_NULL : c.type);
            double expected = density == 1.0f ? c.atDensity1 : c.atDensity15;
            if (value.isIntClass()) {
                // The expected value goes from double straight to unsigned, as a colour like
                // 0xFFFFFFFF would not fit in an int. Values of neither class are checked by type
                // and unit alone.
                EXPECT_EQ(static_cast<uint32_t>(value.intValue()), static_cast<uint32_t>(expected));
            } else if (value.isFloatClass()) {
                EXPECT_NEAR(value.floatValue(), expected, 1e-3);
            }
            EXPECT_EQ(value.unit, c.unit);
        }
    }
    // The loop above leaves the density at 1.5, so a raw value of 20 shows that the number is kept
    // as written, apart from the scaled 30. Only text with a unit is marked converted.
    tAttrValue dp;
    parse_attr(dp, "20dp", ACCEPT_DIMENSION);
    EXPECT_FLOAT_EQ(dp.rawValue, 20);
    EXPECT_EQ(dp.converted, 1);
    tAttrValue plain;
    parse_attr(plain, "12", ACCEPT_DIMENSION);
    EXPECT_EQ(plain.converted, 0);
    tAttrValue text;
    // The text holds a backslash and a letter, which the parser turns into one control character.
    // Quotes, below, are kept as part of the string.
    parse_attr(text, "a\\nb\\rc", ACCEPT_STRING);
    EXPECT_STREQ(text.stringValue(), "a\nb\rc");
    tAttrValue quoted;
    parse_attr(quoted, "\"x\"", ACCEPT_ALL);
    EXPECT_STREQ(quoted.stringValue(), "\"x\"");
}

TEST_F(ParseTest, Messages)
{
    kelmtest::traceCapture log("parse_messages");
    tAttrValue value;
    // This text is logged as unknown although the table above expects the same call to succeed.
    parse_attr(value, "#12345", ACCEPT_COLOR);
    EXPECT_TRUE(log.contains("unknow color format:#12345"));
    parse_attr(value, "nonsense", ACCEPT_INTEGER);
    EXPECT_TRUE(log.contains("parse_attr():unknow attrvalue format."));
}

// Infinite and NaN ratios stay floats; every conversion to int saturates.
TEST_F(ParseTest, RatiosByZeroNeverBreakIntegerReads)
{
    struct {
        const char* text;
        // Infinity saturates by its sign, and 0/0, which is NaN, reads as 0. A layout size made
        // from the value must agree.
        int asInt;
    } cases[] = { { "1/0", INT_MAX }, { "7/0", INT_MAX }, { "-7/0", INT_MIN }, { "0/0", 0 } };
    for (const auto& c : cases) {
        tAttrValue value;
        parse_attr(value, c.text, ACCEPT_FRACTION);
        EXPECT_EQ(value.type, TYPE_FRACTION) << c.text;
        EXPECT_TRUE(std::isinf(value.floatValue()) || std::isnan(value.floatValue())) << c.text;
        EXPECT_EQ(value.intValueSaturated(), c.asInt) << c.text;
        tLayoutParam size;
        parseLayoutSize(size, value, nullptr);
        EXPECT_EQ(size.value, c.asInt) << c.text;
    }
    EXPECT_EQ(saturatingInt(1e20), INT_MAX);
    EXPECT_EQ(saturatingInt(-1e20), INT_MIN);
    // In range, the fraction is dropped towards zero rather than rounded down.
    EXPECT_EQ(saturatingInt(-2.7), -2);
}

TEST_F(ParseTest, LayoutSizes)
{
    kelmtest::traceCapture log("layout_sizes");
    DisplayMetrics::setScaleForTesting(1.5f);
    struct {
        const char* text;
        int mode;
        int value;
    } cases[] = { { "Match_Parent", 1, 77 }, { "matchparent", 1, 77 }, { "wrap_content", 2, 77 },
        { "WRAPCONTENT", 2, 77 }, { "120", 0, 120 }, { "20dp", 0, 30 }, { "@null", 0, 0 }, { "auto", 0, 0 } };
    for (const auto& c : cases) {
        tLayoutParam size;
        // A value no case produces, so it shows that the match and wrap words set the mode and
        // leave the value alone. Unknown text such as "auto" overwrites it with 0, logs a message
        // and still returns 1.
        size.value = 77;
        tAttrValue value(c.text);
        EXPECT_EQ(parseLayoutSize(size, value, nullptr), 1);
        EXPECT_EQ(size.mode, c.mode) << c.text;
        EXPECT_EQ(size.value, c.value) << c.text;
    }
    EXPECT_TRUE(log.contains("unknow layoutsize type:auto"));
}

TEST_F(ParseTest, IntPairs)
{
    DisplayMetrics::setScaleForTesting(1.5f);
    struct {
        const char* text;
        int first;
        int second;
        // What follows the second number, with its comma skipped: "1,2,3,4" leaves "3,4", so a
        // caller can go on reading pairs from there.
        const char* rest;   // null: no pair
    } cases[] = { { "1054,700", 1054, 700, "" }, { "1,2,3,4", 1, 2, "3,4" }, { "10dp,4dp", 15, 6, "" },
        { " -3, 9", -3, 9, "" }, { "5", -1, -1, nullptr }, { "", -1, -1, nullptr }, { "x1,2", -1, 2, "" } };
    for (const auto& c : cases) {
        // Starting at -1 shows what was not written: without a comma both stay, while "x1,2" still
        // yields a pair whose first number remains -1. Units scale here too, so 10dp becomes 15.
        int first = -1, second = -1;
        const char* rest = parseIntPair(c.text, &first, &second);
        if (!c.rest) {
            EXPECT_EQ(rest, nullptr) << c.text;
        } else {
            ASSERT_NE(rest, nullptr) << c.text;
            EXPECT_STREQ(rest, c.rest) << c.text;
        }
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
    }
}

TEST_F(ParseTest, Alignment)
{
    kelmtest::traceCapture log("alignment");
    // Parts are combined by OR, with horizontal bits in the second byte and vertical ones in the
    // lowest: "left|cv" is 0x100 | 0x004. An unknown part is logged and skipped while the rest
    // still counts. Spaces are not trimmed, so " top" is unknown.
    struct {
        const char* text;
        int flags;
    } cases[] = { { "left|cv", 0x104 }, { "RIGHT|Bottom", 0x202 }, { "center", 0x404 }, { "bogus|center", 0x404 },
        { "fill", 0x808 }, { "fillkeepratio", 0x80404 }, { "none", 0 }, { "ch|fv", 0x408 }, { "left| top", 0x100 } };
    for (const auto& c : cases) {
        // Starts with every bit set, so "none" passes only if the parser really writes 0.
        int flags = -1;
        EXPECT_EQ(parseAlignment(flags, c.text), 1);
        EXPECT_EQ(flags, c.flags) << c.text;
    }
    EXPECT_TRUE(log.contains("unknow value \"bogus\" for alignment"));
    EXPECT_TRUE(log.contains("unknow value \" top\" for alignment"));
}

TEST_F(ParseTest, ObjectPropertyPaths)
{
    // The dot splits object from property, but quotes protect dots inside an object's name, as in
    // 'a.b'. Without a dot the object is empty and the text is the property. Spaces around the
    // property are trimmed, and empty text returns 2 instead of 1.
    struct {
        const char* path;
        int result;
        const char* object;
        const char* property;
    } cases[] = { { "parent.rectWidth", 1, "parent", "rectWidth" }, { "'a.b'.width", 1, "a.b", "width" },
        { "width", 1, "", "width" }, { "", 2, "", "" }, { "p. height ", 1, "p", "height" } };
    for (const auto& c : cases) {
        TAnsiString object, property;
        EXPECT_EQ(splitObjectProperty(c.path, object, property), c.result) << c.path;
        EXPECT_STREQ(object.c_str(), c.object) << c.path;
        EXPECT_STREQ(property.c_str(), c.property) << c.path;
    }
}
