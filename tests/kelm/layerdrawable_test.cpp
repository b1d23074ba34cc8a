// Layer-list drawables written as inline XML: item insets, sizes, gravity,
// paddings, alpha, visibility, names, clones and mutation, on real canvases.

#include "drawablefixture.h"
#include "kelm/drawable/layerdrawable.h"
#include "kelm/drawable/layerdrawable_impl.h"
#include "kelmlog.h"

using drawtest::Device;
using drawtest::Probe;
using kelm::LayerDrawable;
using kelm::RectInt;
using kelm::tObjectRef;

namespace {

constexpr uint32_t Red = 0xFFFF0000;
constexpr uint32_t Blue = 0xFF0000FF;

// The theme is static, so it is built once and stays alive for the contexts that are handed its
// bare pointer.
kelm::ResContext* plainContext()
{
    static tObjectRef<kelm::TAttrList> theme = drawtest::makeTheme("layer.plain", {});
    return drawtest::contextWith(theme.get());
}

// A vector filling its bounds with one colour; intrinsic size 8 x 8 unless given.
std::string square(const char* color, int size = 8)
{
    return "<vector width=\"" + std::to_string(size) + "px\" height=\"" + std::to_string(size)
        + "px\" viewportWidth=\"1\" viewportHeight=\"1\"><path fillColor=\"" + color
        + "\" pathData=\"M0,0 H1 V1 H0 Z\"/></vector>";
}

// Parses the XML and insists on a layer list, since the cast below is valid only for that class.
// The returned reference is made while d still holds the object, so it survives the end of this
// function.
tObjectRef<LayerDrawable> layers(const std::string& xml)
{
    tObjectRef<kelm::Drawable> d = drawtest::fromXml(xml.c_str(), plainContext());
    EXPECT_TRUE(d && d->isKindOf(kelm::CLASSID_LAYERDRAWABLE)) << xml;
    return tObjectRef<LayerDrawable>(static_cast<LayerDrawable*>(d.get()));
}

// An item without a drawable gives -1 on all four values, so a comparison fails with a readable
// text instead of going through a null pointer.
RectInt itemBounds(LayerDrawable* d, int index)
{
    kelm::Drawable* item = d->getItemDrawable(index);
    return item ? item->getBounds() : RectInt { -1, -1, -1, -1 };
}

std::string text(const RectInt& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + ","
        + std::to_string(r.height);
}

} // namespace

// Without a gravity, an item fills the container on an axis where it has no size and sits at the
// top left where it has one. With a gravity, an axis that is not filled uses the item's size or,
// failing that, the drawable's own.
TEST(LayerDrawable, itemsArePlacedByInsetsSizeAndGravity)
{
    // The container ends at x = 110 and y = 70. The four insets leave 100 - 4 - 6 = 90 by 50 - 5 -
    // 7 = 38. Centring 10 x 10 adds 45 and 20 to the origin, giving (55, 40), while the drawable's
    // own 8 x 8 adds 46 and 21.
    struct Case {
        const char* item;
        RectInt expected;   // in bounds (10, 20, 100, 50)
    } cases[] = {
        { "width=\"24px\" height=\"24px\"", { 10, 20, 24, 24 } },        // top-left of the container
        { "", { 10, 20, 100, 50 } },                                    // fills the container
        { "left=\"4px\" top=\"5px\" right=\"6px\" bottom=\"7px\"", { 14, 25, 90, 38 } },
        { "start=\"10px\" left=\"4px\"", { 20, 20, 90, 50 } },           // start wins over left
        { "end=\"10px\" right=\"4px\"", { 10, 20, 90, 50 } },
        { "gravity=\"center\" width=\"10px\" height=\"10px\"", { 55, 40, 10, 10 } },
        { "gravity=\"right|bottom\" width=\"10px\" height=\"10px\"", { 100, 60, 10, 10 } },
        { "gravity=\"center\"", { 56, 41, 8, 8 } },                       // the drawable's own size
        { "gravity=\"fill_horizontal\" height=\"10px\"", { 10, 20, 100, 10 } },
    };
    for (const Case& c : cases) {
        tObjectRef<LayerDrawable> d = layers(std::string("<layer-list><item ") + c.item + ">" + square("#ff0000")
            + "</item></layer-list>");
        d->setBounds(10, 20, 100, 50);
        EXPECT_EQ(text(itemBounds(d.get(), 0)), text(c.expected)) << c.item;
    }
}

// The first item is itself a layer list with paddings, which the outer list collects while it lays
// out. In the default and net modes they shrink the items after it; in stack mode each item gets
// the full bounds.
TEST(LayerDrawable, paddingModeInsetsLaterItems)
{
    const std::string first = "<item><layer-list paddingLeft=\"5px\" paddingTop=\"3px\"><item>" + square("#ff0000")
        + "</item></layer-list></item>";
    const std::string second = "<item>" + square("#0000ff") + "</item>";
    // The nested list asks for 5 on the left and 3 on top, which leaves the second item 100 - 5 =
    // 95 by 50 - 3 = 47.
    struct Case {
        const char* mode;
        RectInt second;
    } cases[] = {
        { "", { 5, 3, 95, 47 } },
        { "paddingMode=\"net\"", { 5, 3, 95, 47 } },
        { "paddingMode=\"stack\"", { 0, 0, 100, 50 } },
    };
    for (const Case& c : cases) {
        tObjectRef<LayerDrawable> d
            = layers(std::string("<layer-list ") + c.mode + ">" + first + second + "</layer-list>");
        d->setBounds(0, 0, 100, 50);
        EXPECT_EQ(text(itemBounds(d.get(), 1)), text(c.second)) << c.mode;
    }
    // a layer list without paddings reports -1 on every side; it insets nothing
    tObjectRef<LayerDrawable> plain
        = layers("<layer-list><item>" + square("#ff0000") + "</item>" + second + "</layer-list>");
    // Starting from 0 shows that getPadding() really writes the -1 on each side.
    int l = 0, t = 0, r = 0, b = 0;
    plain->getPadding(&l, &t, &r, &b);
    EXPECT_EQ(l, -1);
    EXPECT_EQ(t, -1);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(b, -1);
    tObjectRef<LayerDrawable> nested = layers("<layer-list><item><layer-list><item>" + square("#ff0000")
        + "</item></layer-list></item>" + second + "</layer-list>");
    nested->setBounds(0, 0, 100, 50);
    // The -1 must count as no padding. Taken as a number it would push the second item out to (-1,
    // -1, 102, 52).
    EXPECT_EQ(text(itemBounds(nested.get(), 1)), text({ 0, 0, 100, 50 }));
}

// Every probe lies where a known set of items overlap, so both the painting order and the effect
// of alpha can be read from one picture.
TEST(LayerDrawable, drawsInOrderWithItemAlphaAndVisibility)
{
    tObjectRef<LayerDrawable> d = layers("<layer-list>"
                                         "<item>" + square("#ff0000") + "</item>"
                                         "<item left=\"10px\">" + square("#0000ff") + "</item>"
                                         "<item top=\"10px\" alpha=\"0.5\">" + square("#0000ff") + "</item>"
                                         "<item left=\"15px\" top=\"15px\" visible=\"false\">" + square("#00ff00") + "</item>"
                                         "</layer-list>");
    Device device(20, 20);
    d->setBounds(0, 0, 20, 20);
    d->draw(*device.canvas);
    // At (5, 15) only the first and third items meet. Half alpha comes to 127, leaving red at 255
    // - 127 = 128, or 0x80, and blue at 127, or 0x7F. At (17, 17) blue lies over blue, and green
    // would show if the invisible item were drawn.
    device.expect({ { 5, 5, Red }, { 15, 5, Blue },
                      // half-transparent blue over red: 127/255 blue
                      { 5, 15, 0xFF80007F, 1 },
                      // the invisible item is laid out but not drawn
                      { 17, 17, Blue, 1 } },
        "layers");
    // The item's alpha is applied only while drawing; the drawable's own alpha is back at 255
    // afterwards.
    EXPECT_EQ(d->getItemDrawable(2)->getAlpha(), 255);
    EXPECT_EQ(text(itemBounds(d.get(), 3)), text({ 15, 15, 5, 5 }));
}

// The list is as large as its largest item with insets: the width is the larger of 2 + 10 + 3 = 15
// and 30, the height the larger of 1 + 10 = 11 and 4.
TEST(LayerDrawable, intrinsicSizeAndNames)
{
    tObjectRef<LayerDrawable> d = layers("<layer-list name=\"bar\">"
                                         "<item left=\"2px\" right=\"3px\" top=\"1px\">" + square("#ff0000", 10) + "</item>"
                                         "<item name=\"progress\" width=\"30px\" height=\"4px\">" + square("#0000ff") + "</item>"
                                         "</layer-list>");
    EXPECT_EQ(d->getIntrinsicWidth(), 30);
    EXPECT_EQ(d->getIntrinsicHeight(), 11);
    ASSERT_NE(d->findDrawableByName("progress"), nullptr);
    // The lookup goes by the item's name when it has one. The first item has none and is found by
    // the generated name of its drawable, made from the index and the list's name.
    EXPECT_EQ(d->findDrawableByName("progress"), d->getItemDrawable(1));
    EXPECT_EQ(d->findDrawableByName("layer-0@bar"), d->getItemDrawable(0));
    EXPECT_EQ(d->findDrawableByName("nothing"), nullptr);
    // A named item's drawable still carries the generated name; "progress" belongs to the item and
    // not to the drawable.
    EXPECT_STREQ(d->getItemDrawable(1)->getName().c_str(), "layer-1@bar");

    tObjectRef<LayerDrawable> unnamed = layers("<layer-list><item>" + square("#ff0000") + "</item></layer-list>");
    EXPECT_STREQ(unnamed->getItemDrawable(0)->getName().c_str(), "layer-0@");
    tObjectRef<LayerDrawable> empty = layers("<layer-list><item/></layer-list>");
    // With no drawable in any item there is no size to report, which is given as -1 and not 0, and
    // drawing leaves the canvas untouched.
    EXPECT_EQ(empty->getIntrinsicWidth(), -1);
    Device device(8, 8);
    empty->setBounds(0, 0, 8, 8);
    empty->draw(*device.canvas);
    EXPECT_EQ(device.inkCount(), 0);
}

TEST(LayerDrawable, clonesShareItemDataUntilMutated)
{
    tObjectRef<LayerDrawable> original
        = layers("<layer-list><item name=\"a\" left=\"3px\">" + square("#ff0000") + "</item></layer-list>");
    tObjectRef<LayerDrawable> one(static_cast<LayerDrawable*>(original->clone()));
    tObjectRef<LayerDrawable> two(static_cast<LayerDrawable*>(original->clone()));
    // Both clones refer to one data object but hold separate item drawables, so bounds set on one
    // do not move the items of the other.
    EXPECT_EQ(one->shareData(), two->shareData());
    EXPECT_NE(one->getItemDrawable(0), two->getItemDrawable(0));   // drawables of their own
    one->mutate();
    EXPECT_NE(one->shareData(), two->shareData());
    one->setBounds(0, 0, 20, 20);
    two->setBounds(0, 0, 20, 20);
    // The inset survives the split: the mutated clone and the untouched one both place the item at
    // x = 3 with a width of 20 - 3 = 17.
    EXPECT_EQ(text(itemBounds(one.get(), 0)), text({ 3, 0, 17, 20 }));
    EXPECT_EQ(text(itemBounds(two.get(), 0)), text({ 3, 0, 17, 20 }));
}

TEST(LayerDrawable, wrongRootIsRefused)
{
    // Must exist before the drawable is initialised, since it catches only the lines written
    // during its lifetime.
    kelmtest::traceCapture log("layer_wrongroot");
    tObjectRef<LayerDrawable> d(new LayerDrawable());
    auto* document = new kelm::XmlDocument();
    document->addRef();
    const char* xml = "<selector><item drawable=\"#ff0000\"/></selector>";
    ASSERT_TRUE(document->parseText(xml, strlen(xml)));
    // The node refers into the document, so the document is released only after initWithXmlNode()
    // has finished with it.
    kelm::XmlNode root(document->first_node());
    d->initWithXmlNode(&root, plainContext());
    document->release();
    EXPECT_TRUE(log.contains("'layer-list' node expected,but meet selector"));
    // The mismatch is logged and the drawable stays usable but empty; the item inside the selector
    // is not taken over.
    EXPECT_EQ(d->getItemCount(), 0);
}
