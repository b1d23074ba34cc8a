/*
 * Checks how attribute values turn from written text into typed values. A value starts with its
 * text only and is resolved against a context, which follows "?name" through the theme and "@name"
 * through a table of references; the accept mask says which types are allowed. The text stays with
 * the value, so a theme change can put it back to unresolved and the next reader resolves it anew.
 * Further tests cover messages for failures, chains that loop, ownership on copy and move, and the
 * dump format.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fakecontext.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/core/tobjectref.h"
#include "kelmlog.h"

using namespace kelm;
using kelmtest::fakeContext;

namespace {

class countedObject : public Object {
public:
    // The counter is written in the destructor, so it must outlive the object; the test declares
    // it before the values that hold the object.
    explicit countedObject(int* deletions) : m_deletions(deletions) {}
    ~countedObject() override { ++*m_deletions; }

private:
    int* m_deletions;
};

struct AttrValueTest : ::testing::Test {
    kelmtest::fakeHooks hooks;
    tObjectRef<Theme> theme { new Theme("theme.test") };
    fakeContext ctx;

    AttrValueTest()
    {
        // At scale 1 a dp equals a pixel, so "12dp" reads as 12. The scale is shared by the whole
        // process, hence the reset in the destructor.
        DisplayMetrics::setScaleForTesting(1);
        ctx.theme = theme.get();
        theme->addAttrText("colorPrimary", "#06a8ff", ACCEPT_ALL, "values/theme.xml");
        theme->addAttrText("colorAccent", "@kelm:color/red", ACCEPT_ALL, "values/theme.xml");
        theme->addAttrText("textLabel", "@string/label", ACCEPT_ALL, nullptr);
        // An entry that names itself, for the test of chains that do not end.
        theme->addAttrText("loop", "?loop", ACCEPT_ALL, nullptr);
        // The last two references point at each other and form a loop of two steps.
        ctx.references = { { "@kelm:color/red", "#ff0000" }, { "@string/label", "Label" },
            { "@color/a", "@color/b" }, { "@color/b", "@color/a" } };
    }
    ~AttrValueTest() override { DisplayMetrics::setScaleForTesting(1); }
};

} // namespace

TEST_F(AttrValueTest, ResolutionTable)
{
    // Theme and reference steps can follow one another: "?colorAccent" finds "@kelm:color/red" in
    // the theme, that gives "#ff0000", and the result is FFFF0000. What cannot be resolved keeps
    // its reference or attribute type. A number of 0 means the row does not check floatValue().
    struct {
        const char* text;
        int mask;
        uint32_t type;
        const char* attrText;   // toAttrText after resolving
        float number;
    } cases[] = {
        { "?attr/colorPrimary", ACCEPT_COLOR, TYPE_INT_COLOR_ARGB8, "FF06A8FF", 0 },
        { "?colorAccent", ACCEPT_COLOR, TYPE_INT_COLOR_ARGB8, "FFFF0000", 0 },
        { "?textLabel", ACCEPT_STRING, TYPE_STRING, "Label", 0 },
        { "@kelm:color/unknown", ACCEPT_ALL, TYPE_REFERENCE, "@kelm:color/unknown", 0 },
        { "?attr/missing", ACCEPT_ALL, TYPE_ATTRIBUTE, "?attr/missing", 0 },
        { "@null", ACCEPT_ALL, TYPE_NULL, "@null", 0 },
        { "", ACCEPT_ALL, TYPE_NULL, "@null", 0 },
        { "12dp", ACCEPT_DIMENSION, TYPE_DIMENSION, "12dp", 12 },
        { "true", ACCEPT_BOOLEAN, TYPE_INT_BOOLEAN, "True", 1 },
        { "50%", ACCEPT_FRACTION, TYPE_FRACTION, "0.5", 0.5f },
        { "1/3", ACCEPT_FRACTION, TYPE_FRACTION, "0.3333", 1.0f / 3 },
        { "42", ACCEPT_INTEGER, TYPE_INT_DEC, "42", 42 },
        { "#12345", ACCEPT_COLOR, TYPE_INT_COLOR_RGB8, "012345", 0x12345 },
    };
    for (const auto& c : cases) {
        tAttrValue value(c.text);
        value.resolve(ctx.context(), c.mask);
        EXPECT_EQ(value.type, c.type) << c.text;
        EXPECT_STREQ(value.toAttrText().c_str(), c.attrText) << c.text;
        // Rows that end as null are left out of the text check.
        if (c.type != TYPE_NULL) {
            EXPECT_STREQ(value.text, c.text) << "the text as written stays";
        }
        if (c.number != 0) {
            EXPECT_FLOAT_EQ(value.floatValue(), c.number) << c.text;
        }
    }
}

TEST_F(AttrValueTest, ReadersAndTheirMessages)
{
    kelmtest::traceCapture log("attrvalue_readers");
    tAttrValue unknown("@kelm:color/unknown");
    // An unresolved reference reads as its own text, but as 0 when a number is wanted.
    EXPECT_STREQ(unknown.readText(ctx.context()).c_str(), "@kelm:color/unknown");
    EXPECT_EQ(unknown.readFloat(ctx.context(), ACCEPT_ALL), 0);
    EXPECT_TRUE(log.contains("can't resolve reference : @kelm:color/unknown"));

    tAttrValue noTheme("?colorPrimary");
    // This context has no theme set, so even a name that the other context knows stays unresolved.
    fakeContext bare;
    noTheme.resolve(bare.context(), ACCEPT_COLOR);
    EXPECT_EQ(noTheme.type, TYPE_ATTRIBUTE);
    EXPECT_TRUE(log.contains("can't resolve attr : ?colorPrimary"));

    tAttrValue rgb;
    rgb.setInt(TYPE_INT_COLOR_RGB8, 0x123456);
    // A colour of the RGB type holds no alpha, so the reader adds FF; the eight-digit text on the
    // next line keeps its own alpha of 80.
    EXPECT_EQ(rgb.readColor(ctx.context()), 0xFF123456u);
    EXPECT_EQ(tAttrValue("#80ff0000").readColor(ctx.context()), 0x80FF0000u);
    EXPECT_TRUE(parseBoolAttrText("TRUE", ctx.context()));
    // Words other than "true", which is taken in any case, do not count as true; "yes" is one of
    // them.
    EXPECT_FALSE(parseBoolAttrText("yes", ctx.context()));
    TAnsiString label;
    resolveStringAttrText(label, "?textLabel", ctx.context());
    EXPECT_STREQ(label.c_str(), "Label");
    EXPECT_EQ(tAttrValue("2.9").readInt(ctx.context(), ACCEPT_DIMENSION), 2);
    // The fraction is cut off towards zero; rounding down would give -3.
    EXPECT_EQ(tAttrValue("-2.9").readInt(ctx.context(), ACCEPT_DIMENSION), -2);

    struct {
        const char* text;
        int mode;
    } modes[] = { { "SRC_OVER", 3 }, { "src_in", 5 }, { "src_atop", 9 }, { "multiply", 13 }, { "screen", 14 },
        { "add", 12 }, { "xor", 5 } };
    for (const auto& m : modes)
        EXPECT_EQ(tAttrValue(m.text).asBlendMode(ctx.context()), m.mode) << m.text;

    // "@null" asks for no drawable and so must not be reported, while "12" cannot be one and is.
    // Both return null, so the log is what tells them apart.
    int before = log.count("drawable");
    EXPECT_EQ(tAttrValue("@null").asDrawableResolved(ctx.context()), nullptr);
    EXPECT_EQ(log.count("drawable"), before);
    EXPECT_EQ(tAttrValue("12").asDrawableResolved(ctx.context()), nullptr);
    EXPECT_TRUE(log.contains("can not resolve drawable:12"));
}

TEST_F(AttrValueTest, ChainsThatLeadBackToThemselvesEnd)
{
    kelmtest::traceCapture log("attrvalue_cycles");
    tAttrValue selfAttr("?loop");
    // The theme's "loop" entry leads straight back to itself; resolving gives up, logs it and
    // leaves the type as it was.
    selfAttr.resolve(ctx.context(), ACCEPT_ALL);
    EXPECT_EQ(selfAttr.type, TYPE_ATTRIBUTE);
    EXPECT_TRUE(log.contains("can't resolve attr : ?loop"));

    tAttrValue twoColours("@color/a");
    twoColours.resolve(ctx.context(), ACCEPT_COLOR);
    EXPECT_EQ(twoColours.type, TYPE_REFERENCE);
    // The failed attempt does not leave the text of an inner step behind.
    EXPECT_STREQ(twoColours.text, "@color/a");
    // It is the depth limit that ends the chain, so the number of lookups equals that limit.
    EXPECT_EQ(ctx.referenceLookups, tAttrValue::kMaxResolveDepth);
    // Only the start of the name is compared, since the chain alternates between the two colours.
    EXPECT_TRUE(log.contains("can't resolve reference : @color/"));
}

TEST_F(AttrValueTest, ThemeChangeReResolves)
{
    tAttrValue themed("?colorPrimary");
    EXPECT_EQ(themed.readColor(ctx.context()), 0xFF06A8FFu);
    // True says the value depended on the theme. Its type goes back to unresolved, and the next
    // readColor() starts again from the text and sees the new entry.
    EXPECT_TRUE(themed.updateTheme(ctx.context()));
    EXPECT_EQ(themed.type, TYPE_NOINIT);
    theme->addAttrText("colorPrimary", "#000", ACCEPT_ALL, nullptr);
    theme->dropMergedList();
    EXPECT_EQ(themed.readColor(ctx.context()), 0xFF000000u);

    tAttrValue literal("#ff0000");
    literal.resolve(ctx.context(), ACCEPT_COLOR);
    // A literal colour does not depend on the theme, so it stays resolved.
    EXPECT_FALSE(literal.updateTheme(ctx.context()));
    EXPECT_EQ(literal.type, TYPE_INT_COLOR_ARGB8);

    // A style held as a value drops its merged view and updates its entries.
    tObjectRef<Style> style(new Style("style.x"));
    style->addAttrText("color", "?colorPrimary", ACCEPT_ALL, nullptr);
    // findAttr() hands out a const value, but the entry must be resolved first; otherwise the
    // unresolved type at the end would prove nothing.
    const_cast<tAttrValue*>(style->findAttr("color"))->resolve(ctx.context(), ACCEPT_COLOR);
    tAttrValue holder;
    holder.setObject(style.get());
    EXPECT_TRUE(holder.updateTheme(ctx.context()));
    EXPECT_EQ(style->findAttr("color")->type, TYPE_NOINIT);
}

TEST_F(AttrValueTest, CopiesDuplicateAndMovesTransfer)
{
    int deletions = 0;
    tAttrValue holder("@drawable/x");
    // The value takes the only reference, so the object lives exactly as long as some value holds
    // it.
    holder.setObject(new countedObject(&deletions));
    holder.setSource("values/a.xml");
    {
        tAttrValue copy(holder);
        // A copy shares the object and raises its count from 1 to 2, but has its own duplicate of
        // the text.
        EXPECT_EQ(copy.value.o, holder.value.o);
        EXPECT_EQ(holder.value.o->getRefCount(), 2);
        EXPECT_NE(copy.text, holder.text);
        EXPECT_STREQ(copy.source, "values/a.xml");
        // Assigning a value to itself must neither drop the object nor count it twice.
        copy = copy;
        EXPECT_EQ(holder.value.o->getRefCount(), 2);
    }
    EXPECT_EQ(holder.value.o->getRefCount(), 1);

    tAttrValue target;
    target.setString(TYPE_STRING, "old");
    // The target lets go of "old" and takes over everything from the holder, which ends up null.
    // The count stays 1 because the reference is moved, not added.
    target.moveAssign(holder);
    EXPECT_EQ(holder.type, TYPE_NULL);
    EXPECT_EQ(holder.text, nullptr);
    EXPECT_EQ(holder.source, nullptr);
    EXPECT_EQ(target.value.o->getRefCount(), 1);
    tAttrValue other("x");
    other.setString(TYPE_STRING, "new");
    target.moveAssign(other);   // releases the object
    EXPECT_EQ(deletions, 1);
    EXPECT_STREQ(target.stringValue(), "new");

    // Unit, raw value and the converted mark belong to a dimension as much as its number does, so
    // assignment must carry them along.
    tAttrValue dimension = tAttrValue::fromDp(12);
    tAttrValue assigned;
    assigned = dimension;
    EXPECT_EQ(assigned.unit, UNIT_DP);
    EXPECT_EQ(assigned.converted, 1);
    EXPECT_FLOAT_EQ(assigned.rawValue, 12);
}

// The dump gives the type, the value and, after "xml:", the text as written. A reference prints
// its text right after the type, without ",value:".
TEST_F(AttrValueTest, DumpTexts)
{
    struct {
        const char* text;
        int mask;
        const char* dump;
    } cases[] = {
        { "@string/x", ACCEPT_ALL, "TYPE_REFERENCE@string/x xml:@string/x" },
        { "#0a0b0c", ACCEPT_COLOR, "TYPE_INT_COLOR_ARGB8,value:FF0A0B0C xml:#0a0b0c" },
        { "1.5", ACCEPT_FRACTION, "TYPE_FRACTION,value:1.5 xml:1.5" },
        { "12", ACCEPT_INTEGER, "TYPE_INT_DEC,value:12 xml:12" },
        { "hi", ACCEPT_STRING, "TYPE_STRING,value:hi xml:hi" },
        { "", ACCEPT_ALL, "TYPE_NULL,value:0 xml:" },
    };
    for (const auto& c : cases) {
        tAttrValue value;
        // The mask picks the type for text that could be read in several ways: "12" under
        // ACCEPT_INTEGER becomes a decimal integer.
        parse_attr(value, c.text, c.mask);
        EXPECT_STREQ(value.dump().c_str(), c.dump) << c.text;
    }
    // Nothing has parsed this value, so it shows the unresolved type and 0 beside its text.
    EXPECT_STREQ(tAttrValue("raw").dump().c_str(), "TYPE_NOINIT,value:0 xml:raw");
}
