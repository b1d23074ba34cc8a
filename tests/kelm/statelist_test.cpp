/*
 * Tests how a state list picks the value for a control's state word, and the ways such a list is
 * filled. Items are added by hand first, then read from selector XML and from inline #cs{...}
 * text; loading is put off until ensureLoaded, and theme references are looked up by resolveItems.
 * Picked values are compared as ARGB numbers through colourFor. Contexts taken from
 * ResContextCache are released at the end of the test that took them.
 */
#include <gtest/gtest.h>

#include "kelm/resource/animationstatelist.h"
#include "kelm/resource/colorstatelist.h"
#include "kelm/resource/rescontext.h"
#include "kelm/core/style.h"
#include "kelm/core/tattrvalue.h"
#include "kelm/core/tobjectref.h"
#include "kelm/resource/xmlload.h"
#include "resfixtures.h"
#include "kelmlog.h"

using namespace kelm;

namespace {

// The two kinds of condition in an item mask: on wants the state set, off wants it clear, and |
// joins them. A mask of 0 has no condition and marks the default item.
constexpr tControlStatesMask on(int state) { return stateOnBits(state); }
constexpr tControlStatesMask off(int state) { return stateOffBits(state); }

tAttrValue colour(uint32_t argb)
{
    tAttrValue value;
    value.setInt(TYPE_INT_COLOR_ARGB8, argb);
    return value;
}

// 0 stands for no value; the test colours all have a nonzero alpha, so the two cannot be confused.
// readColor gets no context, so theme references must have been resolved beforehand.
uint32_t colourFor(AttrStateList& list, tControlStatesMask state)
{
    tAttrValue* value = list.valueForState(state);
    return value ? static_cast<uint32_t>(value->readColor(nullptr)) : 0;
}

// A view's state word with some states switched.
tControlStatesMask viewState(std::initializer_list<std::pair<int, bool>> changes)
{
    // A new view's word is the base, not 0: it has enabled set, which the off(STATE_ENABLED) item
    // below depends on.
    tControlStatesMask word = kNewViewStates;
    for (const auto& change : changes)
        word = setControlState(word, change.first, change.second);
    return word;
}

std::unique_ptr<XmlNode> parse(const char* text)
{
    return std::unique_ptr<XmlNode>(loadXmlResourceFromText(text, strlen(text)));
}

} // namespace

TEST(StateLists, MatchingRules)
{
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, grey = 0xFF808080, black = 0xFF000000;
    AttrStateList list;
    list.addItem(colour(red), on(STATE_PRESSED));
    list.addItem(colour(blue), on(STATE_CHECKED));
    list.addItem(colour(grey), 0);
    struct tCase {
        const char* what;
        tControlStatesMask state;
        uint32_t expected;
    };
    const tCase cases[] = {
        { "pressed and checked: first fit", viewState({ { STATE_PRESSED, true }, { STATE_CHECKED, true } }), red },
        { "checked", viewState({ { STATE_CHECKED, true } }), blue },
        { "hovered: default", viewState({ { STATE_HOVERED, true } }), grey },
    };
    for (const tCase& c : cases)
        EXPECT_EQ(c.expected, colourFor(list, c.state)) << c.what;

    // An item for several states fits only when all of them are set.
    AttrStateList both;
    both.addItem(colour(red), on(STATE_PRESSED) | on(STATE_CHECKED));
    both.addItem(colour(grey), 0);
    const tCase bothCases[] = {
        { "pressed only", viewState({ { STATE_PRESSED, true } }), grey },
        { "checked only", viewState({ { STATE_CHECKED, true } }), grey },
        { "both", viewState({ { STATE_PRESSED, true }, { STATE_CHECKED, true } }), red },
    };
    for (const tCase& c : bothCases)
        EXPECT_EQ(c.expected, colourFor(both, c.state)) << c.what;
    AttrStateList pressedNotChecked;
    pressedNotChecked.addItem(colour(blue), on(STATE_PRESSED) | off(STATE_CHECKED));
    pressedNotChecked.addItem(colour(grey), 0);
    EXPECT_EQ(blue, colourFor(pressedNotChecked, viewState({ { STATE_PRESSED, true } })));
    EXPECT_EQ(grey, colourFor(pressedNotChecked, viewState({ { STATE_PRESSED, true }, { STATE_CHECKED, true } })));

    AttrStateList enabled;
    enabled.addItem(colour(grey), off(STATE_ENABLED));
    enabled.addItem(colour(black), 0);
    EXPECT_EQ(black, colourFor(enabled, kNewViewStates));
    EXPECT_EQ(grey, colourFor(enabled, viewState({ { STATE_ENABLED, false } })));

    AttrStateList single;
    single.addItem(colour(red), on(STATE_PRESSED));
    // A lone item is returned by valueForState even when it does not fit, while findValueForState
    // is strict and gives null.
    EXPECT_EQ(red, colourFor(single, kNewViewStates));
    EXPECT_EQ(nullptr, single.findValueForState(kNewViewStates));

    AttrStateList noneFits;
    noneFits.addItem(colour(red), on(STATE_PRESSED));
    noneFits.addItem(colour(blue), on(STATE_CHECKED));
    // With several items, none fitting and no default, the first item is the fallback.
    EXPECT_EQ(red, colourFor(noneFits, kNewViewStates));

    AttrStateList twoDefaults;
    twoDefaults.addItem(colour(red), 0);
    twoDefaults.addItem(colour(blue), on(STATE_PRESSED));
    twoDefaults.addItem(colour(grey), 0);
    // The last default wins: taken in order like other items, the first one would fit and give
    // red.
    EXPECT_EQ(grey, colourFor(twoDefaults, kNewViewStates));

    AttrStateList empty;
    EXPECT_EQ(nullptr, empty.valueForState(kNewViewStates));
    // setColor gives an empty list a value that is found even for a state word of 0.
    empty.setColor(0x80112233);
    EXPECT_EQ(0x80112233u, colourFor(empty, 0));
}

TEST(StateLists, SelectorItemsAndMasks)
{
    ResContext* context = ResContextCache::abtainContext(restest::testPackages(), nullptr);
    // TRUE is read without regard to case, while yes is not true and asks for pressed to be off.
    // state_down sets the checked condition. STATE_CHECKED and state_checked set the same
    // condition, and the later false replaces the earlier true. The bogus element adds no item, so
    // five children give four.
    auto root = parse("<selector name='sel' resType='color'>"
                      "<item state_pressed='TRUE' color='#ff0000'/>"
                      "<item state_pressed='yes' state_down='true' color='#00ff00'/>"
                      "<item STATE_CHECKED='true' state_checked='false' color='#0000ff'/>"
                      "<bogus/>"
                      "<item color='#123456'/>"
                      "</selector>");
    ASSERT_TRUE(root);
    tObjectRef<ColorStateList> list(new ColorStateList());
    list->setXmlNode(root.get());
    EXPECT_FALSE(list->isLoaded());
    EXPECT_TRUE(list->ensureLoaded(context));
    EXPECT_STREQ("sel", list->getName().c_str());
    ASSERT_EQ(4u, list->items().size());
    EXPECT_TRUE(list->isColorList());
    EXPECT_EQ(on(STATE_PRESSED), list->items()[0].mask);
    EXPECT_EQ(off(STATE_PRESSED) | on(STATE_CHECKED), list->items()[1].mask);
    EXPECT_EQ(off(STATE_CHECKED), list->items()[2].mask);
    EXPECT_EQ(0u, list->items()[3].mask);
    // Checked and not pressed: item 0 needs pressed, so item 1 is the first to fit and gives
    // green.
    EXPECT_EQ(0xFF00FF00u, colourFor(*list, viewState({ { STATE_CHECKED, true } })));

    tObjectRef<ColorStateList> notSelector(new ColorStateList());
    auto wrong = parse("<shape/>");
    notSelector->setXmlNode(wrong.get());
    kelmtest::traceCapture log("statelist_notselector");
    notSelector->ensureLoaded(context);
    EXPECT_TRUE(notSelector->items().empty());
    EXPECT_TRUE(log.contains("'selector' node expected,but meet shape"));
    context->release();
}

TEST(StateLists, KindOfASelectorInAValuesFile)
{
    restest::testPackages();
    struct tCase {
        const char* text;
        int kindIn;
        int kindOut;
        int classId;
    };
    // restype comes first: it beats both the incoming kind (1 becomes 2) and the item's attribute
    // (ANI with a colour gives 5), with spaces and case ignored. Next comes a nonzero incoming
    // kind, which is why 5 stays 5 for a colour item. Only with 0 does the item decide: color
    // gives 2, drawable gives 1, neither gives no list. A root other than selector leaves the kind
    // untouched.
    const tCase cases[] = {
        { "<selector><item color='#fff'/></selector>", 0, 2, CLASSID_COLORSTATELIST },
        { "<selector><item drawable='@drawable/icon'/></selector>", 0, 1, CLASSID_SELECTORDRAWABLE },
        { "<selector restype=' ANI '><item color='#fff'/></selector>", 0, 5, CLASSID_ANIMATIONSTATELIST },
        { "<selector restype='color'><item drawable='@drawable/x'/></selector>", 1, 2, CLASSID_COLORSTATELIST },
        { "<selector><item state_pressed='true' color='#fff'/></selector>", 5, 5, CLASSID_ANIMATIONSTATELIST },
        { "<selector><item/></selector>", 0, 0, 0 },
        { "<shape/>", 2, 2, 0 },
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto root = parse(c.text);
        int kind = c.kindIn;
        tObjectRef<ResItemObject> list(AttrStateList::parseCreateRefAttrStateList(root.get(), &kind));
        EXPECT_EQ(c.kindOut, kind);
        EXPECT_EQ(c.classId, list ? list->classId() : 0);
        if (list) {
            // Only the class is chosen at this point; the items are read later.
            EXPECT_FALSE(list->isLoaded());
        }
    }
}

TEST(StateLists, InlineListsAndThemes)
{
    Resources* app = restest::testPackages();
    Style* theme = app->getStyle("app.theme");
    Style* builtinTheme = Resources::builtinResources()->getStyle("theme.default");
    ASSERT_NE(nullptr, theme);
    ASSERT_NE(nullptr, builtinTheme);
    ResContext* context = ResContextCache::abtainContext(app, theme);
    ResContext* other = ResContextCache::abtainContext(app, builtinTheme);

    tAttrValue value("#cs{pressed:#ff0000;default:?colorPrimary}");
    value.resolve(context, 0x04);
    ASSERT_EQ(TYPE_OBJECT, value.type);
    ASSERT_TRUE(value.objectValue()->isKindOf(CLASSID_COLORSTATELIST));
    auto* list = static_cast<ColorStateList*>(value.objectValue());
    list->resolveItems(context);
    ASSERT_EQ(2u, list->items().size());
    EXPECT_EQ(0xFFFF0000u, colourFor(*list, viewState({ { STATE_PRESSED, true } })));
    EXPECT_EQ(0xFF06A8FFu, colourFor(*list, kNewViewStates));

    // The second call finds the same theme in use and reports no change. The items are resolved
    // again afterwards to give the new theme's colorPrimary, so the list has to keep the reference
    // and not just the colour found for it.
    EXPECT_TRUE(list->updateTheme(other));
    EXPECT_FALSE(list->updateTheme(other));
    list->resolveItems(other);
    EXPECT_EQ(0xFF112233u, colourFor(*list, kNewViewStates));

    // A copy shares the definition and the items.
    AttrStateList copy;
    copy.assign(*list);
    EXPECT_EQ(2u, copy.items().size());
    EXPECT_TRUE(copy.isLoaded());

    tObjectRef<ColorStateList> broken(new ColorStateList());
    broken->setXmlText("#cs[pressed:#ff0000]");
    kelmtest::traceCapture log("statelist_inline");
    EXPECT_FALSE(broken->ensureLoaded(context));
    EXPECT_TRUE(broken->items().empty());
    EXPECT_TRUE(log.contains("\"{\" expended for inline colorstatelist."));
    context->release();
    other->release();
}
