/*
 * Checks attribute lists and styles on a small family of themes that all lead up to one base. A
 * lookup goes through a merged list, which joins a style's own entries with those of its parents
 * and is kept as a snapshot, so a later change may need dropMergedList() before it shows. The
 * tests cover lookup, replacing, clearing and copying entries, refused parent loops and class
 * names. The fixture is built anew for each test, so edits made in one do not reach the next.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kelm/core/style.h"
#include "kelm/core/tobjectref.h"
#include "kelmlog.h"

using namespace kelm;

namespace {

// theme.base <- theme.whitegreen <- theme.darkgreen, and theme.whitepurple
// on theme.base.
struct AttrListTest : ::testing::Test {
    tObjectRef<Style> base { new Style("theme.base", "kelm:style/theme.base") };
    tObjectRef<Style> whitegreen { new Style("theme.whitegreen") };
    tObjectRef<Style> darkgreen { new Style("theme.darkgreen") };
    tObjectRef<Style> whitepurple { new Style("theme.whitepurple") };

    AttrListTest()
    {
        base->addAttrText("colorPrimary", "#111111", ACCEPT_COLOR, "kelm.theme.base.xml");
        base->addAttrText("colorFormFore", "#222222", ACCEPT_COLOR, "kelm.theme.base.xml");
        // Overrides the base's colour for this theme and its child; whitepurple below overrides
        // colorFormFore in the same way, and inherits the rest.
        whitegreen->addAttrText("colorPrimary", "#00ff00", ACCEPT_COLOR, "kelm.theme.whitegreen.xml");
        darkgreen->addAttrText("colorFormBack", "#003300", ACCEPT_COLOR, "kelm.theme.darkgreen.xml");
        whitepurple->addAttrText("colorFormFore", "#800080", ACCEPT_COLOR, nullptr);
        EXPECT_TRUE(whitegreen->setParent(base.get()));
        EXPECT_TRUE(darkgreen->setParent(whitegreen.get()));
        EXPECT_TRUE(whitepurple->setParent(base.get()));
    }

    // Zero can stand for "not found" because the colours in these tests are opaque and so have FF
    // in the top byte.
    static uint32_t color(const tAttrValue* value) { return value ? static_cast<uint32_t>(value->intValue()) : 0; }
};

} // namespace

TEST_F(AttrListTest, LookupsThroughTheParentChain)
{
    // The prefixes "?attr/", "attr/" and "?" are skipped and case is ignored. "?attr/colorPrimary"
    // on darkgreen is not among its own entries, so whitegreen's #00ff00 answers before the base's
    // #111111 and gives 0xFF00FF00. Lookups only go up: whitegreen does not see colorFormBack of
    // its child.
    struct {
        TAttrList* list;
        const char* name;
        uint32_t color;   // 0: not found
    } cases[] = {
        { whitepurple.get(), "colorPrimary", 0xFF111111 },
        { whitepurple.get(), "colorFormFore", 0xFF800080 },
        { darkgreen.get(), "?attr/colorPrimary", 0xFF00FF00 },
        { darkgreen.get(), "?ATTR/colorprimary", 0xFF00FF00 },
        { darkgreen.get(), "attr/colorFormFore", 0xFF222222 },
        { darkgreen.get(), "?colorFormBack", 0xFF003300 },
        { whitegreen.get(), "colorFormBack", 0 },
        { base.get(), "COLORPRIMARY", 0xFF111111 },
        { base.get(), "missing", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(color(c.list->findAttr(c.name)), c.color) << c.list->getName().c_str() << " " << c.name;

    // The name is the list's own, then ".atrlist.mergeparent.", then the name of the parent's
    // merged list, which is why darkgreen's repeats the pattern.
    EXPECT_STREQ(whitepurple->mergedList()->getName().c_str(), "theme.whitepurple.atrlist.mergeparent.theme.base");
    EXPECT_STREQ(darkgreen->mergedList()->getName().c_str(),
        "theme.darkgreen.atrlist.mergeparent.theme.whitegreen.atrlist.mergeparent.theme.base");
    // Without a parent there is nothing to merge, so the list stands for itself.
    EXPECT_EQ(base->mergedList(), base.get());
    // One for each of the four darkgreen rows above; asking for the merged list does not count.
    EXPECT_EQ(darkgreen->getLookupCount(), 4);
    EXPECT_STREQ(base->findAttr("colorPrimary")->source, "kelm.theme.base.xml");
}

TEST_F(AttrListTest, EntriesReplaceClearAndCopy)
{
    tAttrValue value("#fff");
    // False because the name, compared without case, was there already. The entry is replaced and
    // takes the new spelling, so the set below still has two names.
    EXPECT_FALSE(base->setAttr("COLORprimary", value));
    std::set<std::string> names;
    base->forEachAttr([&](const TAnsiString& name, const tAttrValue&) { names.insert(name.c_str()); });
    EXPECT_EQ(names, (std::set<std::string> { "COLORprimary", "colorFormFore" }));
    EXPECT_TRUE(base->addAttrText("white", "#fff", ACCEPT_COLOR, "colors.xml"));
    // Each digit of the short form is doubled and full alpha added: "#fff" becomes 0xFFFFFFFF.
    EXPECT_EQ(color(base->findAttr("white")), 0xFFFFFFFFu);
    EXPECT_STREQ(base->findAttr("white")->source, "colors.xml");
    base->removeAttr("WHITE");
    EXPECT_EQ(base->findAttr("white"), nullptr);

    // The merged view is a snapshot until it is dropped.
    EXPECT_NE(whitegreen->findAttr("colorFormFore"), nullptr);
    // Clearing leaves the parent set, yet the inherited colour is not found until the merged list
    // is dropped. It also restarts the lookup count, so the one lookup that follows makes it 1.
    whitegreen->clear();
    EXPECT_EQ(whitegreen->findAttr("colorFormFore"), nullptr);
    EXPECT_EQ(whitegreen->getLookupCount(), 1);
    whitegreen->dropMergedList();
    EXPECT_NE(whitegreen->findAttr("colorFormFore"), nullptr);

    // The copy takes the style's own entries but not its parent, so an inherited colour is missing
    // from it.
    tObjectRef<Style> copy(darkgreen->style_new());
    EXPECT_STREQ(copy->getName().c_str(), "theme.darkgreen.dup");
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_NE(copy->findAttr("colorFormBack"), nullptr);
    EXPECT_EQ(copy->findAttr("colorFormFore"), nullptr);

    tObjectRef<TAttrList> target(new TAttrList("target"));
    // The nearer style wins: whitepurple's #800080 replaces the base's #222222. The text "#fff" is
    // the one set on the base at the start of this test.
    whitepurple->mergeChainInto(*target);
    EXPECT_EQ(color(target->findAttr("colorFormFore")), 0xFF800080u);
    EXPECT_STREQ(target->findAttr("colorPrimary")->text, "#fff");
    tObjectRef<TAttrList> own(new TAttrList("own"));
    base->mergeChainInto(*own);
    EXPECT_EQ(own->size(), base->size());

    tObjectRef<Theme> theme(new Theme("theme.copy"));
    theme->setParent(base.get());
    theme->assign(*darkgreen);
    EXPECT_EQ(color(theme->findAttr("colorFormBack")), 0xFF003300u);
    // This colour is not darkgreen's own entry; it comes from the base, which is both the theme's
    // parent and an ancestor of darkgreen.
    EXPECT_EQ(color(theme->findAttr("colorFormFore")), 0xFF222222u);
}

TEST_F(AttrListTest, ParentChainsThatReachThemselvesAreRefused)
{
    kelmtest::traceCapture log("style_parents");
    // darkgreen leads to whitegreen and that to the base, so this would close a loop. A refused
    // parent leaves the old state: still none here, and lookups still end.
    EXPECT_FALSE(base->setParent(darkgreen.get()));
    EXPECT_FALSE(base->setParent(base.get()));
    EXPECT_TRUE(log.contains("can not resolve parent:theme.darkgreen"));
    EXPECT_TRUE(log.contains("can not resolve parent:theme.base"));
    EXPECT_EQ(base->getParent(), nullptr);
    EXPECT_NE(darkgreen->findAttr("colorPrimary"), nullptr);
}

TEST_F(AttrListTest, ClassIdsAndNames)
{
    // A Style answers with the class id and name of a theme, while a plain TAttrList does not.
    EXPECT_EQ(base->classId(), CLASSID_THEME);
    EXPECT_STREQ(base->className(), "Theme");
    EXPECT_TRUE(base->isKindOf(CLASSID_TATTRLIST));
    EXPECT_TRUE(base->isKindOf(CLASSID_OBJECT));
    EXPECT_FALSE(base->isKindOf(CLASSID_RESOBJECT));
    tObjectRef<TAttrList> list(new TAttrList("plain"));
    EXPECT_STREQ(list->className(), "TAttrList");
    EXPECT_FALSE(list->isKindOf(CLASSID_THEME));
    EXPECT_STREQ(list->toString().c_str(), "TAttrList:\"plain\"");
}
