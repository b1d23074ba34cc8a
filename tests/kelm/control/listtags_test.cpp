// The lists' layout tags over the built-in package: the list family is made
// from its tags with its default styles, and a `Header` element with its
// columns loads as the main window's layouts write it.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include "controltestsupport.h"
#include "kelm/control/grouplistview.h"
#include "kelm/control/listview.h"
#include "kelm/control/listviewheader.h"
#include "kelm/resource/xmlload.h"
#include "kelm/resource/xmlnode.h"

using namespace kelm;
using controltest::builtinContext;

namespace {

TWideString wide(const char* text)
{
    TWideString out;
    out.fromUtf8(text);
    return out;
}

// Holds one component built from XML text. The reference taken in the constructor is given back in
// the destructor, so the component lives as long as this object. `component` stays null when the
// text does not parse or no component comes of it; the tests assert on it before they read
// anything through it.
struct made {
    Component* component { nullptr };
    explicit made(const char* xml)
    {
        // The length is in bytes, so captions outside ASCII count with all their UTF-8 bytes. The
        // node tree is freed when this constructor ends, while the component lives on without it.
        std::unique_ptr<XmlNode> root(loadXmlResourceFromText(xml, strlen(xml)));
        if (root)
            component = Component::createComponent(root.get(), builtinContext(), nullptr);
        if (component)
            component->addRef();
    }
    ~made()
    {
        if (component)
            component->release();
    }
};

} // namespace

// Each tag is checked for its exact class name and for two ids: its own, and the ListView id that
// the whole family shares.
TEST(ListTags, TagsMakeTheListFamily)
{
    struct tagCase {
        const char* xml;
        const char* className;
        int classId;
    };
    const tagCase cases[] = {
        { "<ListView/>", "ListView", CLASSID_LISTVIEW },
        { "<GroupListView/>", "GroupListView", CLASSID_GROUPLISTVIEW },
        { "<TreeView/>", "TreeView", CLASSID_TREEVIEW },
        { "<IconListView/>", "IconListView", CLASSID_ICONLISTVIEW },
    };
    for (const tagCase& c : cases) {
        made list(c.xml);
        ASSERT_NE(list.component, nullptr) << c.xml;
        EXPECT_STREQ(list.component->className(), c.className);
        EXPECT_TRUE(list.component->isKindOf(c.classId));
        EXPECT_TRUE(list.component->isKindOf(CLASSID_LISTVIEW));
        // The list style's paddings of 1dp reach the list.
        EXPECT_EQ(static_cast<View*>(list.component)->getPaddings().left,
            static_cast<int>(DisplayMetrics::instance().density)) << c.xml;
    }
}

// Walks one header from XML to its columns: count, captions, flags, sizes and the name given to
// the header's view. The third column leaves out the optional attributes, so it shows the
// defaults.
TEST(ListTags, AHeaderElementLoadsItsColumns)
{
    made list("<GroupListView name='groups'><Header height='30dp'>"
              "<Item caption='组文件数' width='104dp' resizable='false'/>"
              "<Item caption='相似度' width='60dp' hasIndicator='true' resizable='false'/>"
              "<Item caption='文件名'/>"
              "<Thing/></Header></GroupListView>");
    ASSERT_NE(list.component, nullptr);
    ListViewHeader* header = static_cast<ListView*>(list.component)->getHeader();
    // Four elements stand in the header, but `Thing` is not a column and must be passed over,
    // which leaves three. This is an assert because the lines below index columns 0 to 2.
    ASSERT_EQ(header->getColumnCount(), 3);
    EXPECT_TRUE(header->isVisible());
    EXPECT_TRUE(header->getColumn(0)->getCaption() == wide("组文件数"));
    EXPECT_FALSE(header->getColumn(0)->isResizable());
    EXPECT_TRUE(header->getColumn(1)->hasIndicator());
    EXPECT_FALSE(header->getColumn(0)->hasIndicator());
    // No `resizable` attribute was written for this column, so a column is resizable unless told
    // otherwise.
    EXPECT_TRUE(header->getColumn(2)->isResizable());
    const float density = DisplayMetrics::instance().density;
    // Sizes in dp are multiplied by the density and cut to whole pixels: at 1.25 the column's
    // 104dp gives 130, and the header's 30dp gives 37 from 37.5.
    EXPECT_EQ(header->getColumn(0)->getView()->getWidthParam().value, static_cast<int>(104 * density));
    EXPECT_EQ(header->getView()->getHeightParam().value, static_cast<int>(30 * density));
    // The header's view is named after its list: `groups` with `_header` added.
    EXPECT_STREQ(header->getView()->getName().c_str(), "groups_header");
}

TEST(ListTags, EachHeaderDrawsItsOwnThemedBackground)
{
    // The style's header drawable is one object of the package: a list in a
    // dark theme must not paint its header with the colours of another.
    made light("<ListView><Header><Item caption='a'/></Header></ListView>");
    ASSERT_NE(light.component, nullptr);
    // 57 is the length of this text in bytes; change the text and the number together.
    std::unique_ptr<XmlNode> root(loadXmlResourceFromText("<ListView><Header><Item caption='a'/></Header></ListView>", 57));
    ASSERT_TRUE(root);
    // Built by hand because `made` always uses the default context. The reference taken below is
    // released at the end of the test.
    Component* dark = Component::createComponent(root.get(), builtinContext("theme.darkgray"), nullptr);
    ASSERT_NE(dark, nullptr);
    dark->addRef();
    ListViewHeader* a = static_cast<ListView*>(light.component)->getHeader();
    ListViewHeader* b = static_cast<ListView*>(dark)->getHeader();
    ASSERT_NE(a->getView()->getBackground(), nullptr);
    ASSERT_NE(b->getView()->getBackground(), nullptr);
    // Different pointers show that the two views do not share a drawable. The next check shows
    // that the view does not use the header's own `getBackground()` object either, and the one
    // after it asks the same of the column cells.
    EXPECT_NE(a->getView()->getBackground(), b->getView()->getBackground());
    EXPECT_NE(a->getView()->getBackground(), a->getBackground());
    EXPECT_NE(a->getColumn(0)->getView()->getBackground(), b->getColumn(0)->getView()->getBackground());
    // Drawn, each takes its theme's colour: light and dark apart.
    auto fill = [](Drawable* drawable) {
        controltest::Device device(20, 20);
        drawable->setBounds(0, 0, 20, 20);
        drawable->draw(*device.canvas);
        const uint32_t p = device.pixel(10, 5);
        // The sum of the three colour channels without alpha, so it runs from 0 to 765.
        return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    };
    // The limits lie far apart: the light header must sum to more than 576, an average above 0xC0
    // a channel, and the dark one to less than 288, an average below 0x60.
    EXPECT_GT(fill(a->getView()->getBackground()), 3 * 0xC0u);
    EXPECT_LT(fill(b->getView()->getBackground()), 3 * 0x60u);
    dark->release();
}
