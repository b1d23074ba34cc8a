// Rich list rows: the item style, the row builder, and the default style
// names of the list family, over the built-in package.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "controltestsupport.h"
#include "kelm/control/popupmenu.h"
#include "kelm/control/richlistview.h"
#include "kelm/control/textview.h"
#include "viewtestsupport.h"

using namespace kelm;
using namespace controltest;
using viewtest::held;

namespace {

TWideString wide(const char* text)
{
    TWideString out;
    out.fromUtf8(text);
    return out;
}

// Copies the names into std::string so that whole lists can be compared in one check and printed
// when they differ.
std::vector<std::string> namesOf(const std::vector<TAnsiString>& names)
{
    std::vector<std::string> out;
    for (const TAnsiString& name : names)
        out.emplace_back(name.c_str());
    return out;
}

// Scales by the display density and drops the fraction: at density 1.5, dp(5) is 7.5 and becomes
// 7. Expected sizes go through here so that they follow the density in use.
int dp(float value)
{
    return static_cast<int>(value * DisplayMetrics::instance().density);
}

} // namespace

TEST(RichListView, TheListFamilysDefaultStyleNamesChainFromTheViewStyle)
{
    ResContext* context = builtinContext();
    held<RichListView> rich(context);
    held<PopupMenuListView> menuList(context);
    const std::vector<std::string> richNames { "kelm:viewStyle", "kelm:ListViewStyle", "kelm:RichListViewStyle" };
    EXPECT_EQ(namesOf(rich->getDefaultStyleNames()), richNames);
    // The menu's list keeps the whole chain of the rich list and adds its own style name at the
    // end.
    std::vector<std::string> menuNames = richNames;
    menuNames.emplace_back("kelm:popupMenuViewStyle");
    EXPECT_EQ(namesOf(menuList->getDefaultStyleNames()), menuNames);
    // The menu's list reports the class name of the rich list, so the name alone cannot tell the
    // two apart.
    EXPECT_STREQ(menuList->className(), "RichListView");
    EXPECT_TRUE(menuList->isKindOf(CLASSID_RICHLISTVIEW));
    // The menu style's item height reaches the default style in pixels.
    EXPECT_EQ(menuList->getDefaultStyle().m_itemHeight, dp(32));
    EXPECT_EQ(menuList->getDefaultStyle().m_paddingLeft, dp(10));
    // The plain rich list has 44 where the menu's list has 32, so the menu's value does not leak
    // into the list it derives from.
    EXPECT_EQ(rich->getDefaultStyle().m_itemHeight, dp(44));
}

TEST(RichListView, ANewRowShowsItsCaptionAtTheLeftAndNothingAtTheRight)
{
    ResContext* context = builtinContext();
    held<RichListView> list(context);
    BoxDrawable* box = newBox(12, 12, 0xff00ff00);
    tRichListViewItemBuilder* builder = list->addItem(box, wide("caption"));
    // Drops the test's own reference. From here the row must keep the box alive, since the left
    // view is expected to return this same pointer below.
    box->release();
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(builder->getIndex(), 0);
    View* row = builder->getItemView();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(list->getItemView(0), row);
    TextView* left = RichListView::leftViewOf(row);
    TextView* right = RichListView::rightViewOf(row);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->getText(), wide("caption"));
    EXPECT_EQ(left->getDrawable(TextView::DRAWABLE_LEFT), box);
    EXPECT_TRUE(right->getText().isEmpty()) << "the right text starts empty";
    EXPECT_EQ(right->getVisibility(), VISIBILITY_HIDDEN);
    EXPECT_EQ(row->getHeightParam().value, dp(44));
    // The paddings differ, 5 at the left and 15 at the right, so swapped sides would fail here.
    EXPECT_EQ(row->getPaddings().left, dp(5));
    EXPECT_EQ(row->getPaddings().right, dp(15));
    EXPECT_EQ(left->getDrawableMargin(), dp(5));
    EXPECT_EQ(left->impl()->textAlign, 0x104);
    EXPECT_EQ(right->impl()->textAlign, 0x204);
    EXPECT_EQ(left->getWidthParam().mode, tLayoutParam::MODE_WRAP_CONTENT);
}

TEST(RichListView, TheBuilderChangesOnlyWhatDiffers)
{
    ResContext* context = builtinContext();
    held<RichListView> list(context);
    list->addItem(nullptr, wide("first"));
    // The second row has index 1, which the styling and data calls below pass on. The first row is
    // there so that an index stuck at 0 would show.
    tRichListViewItemBuilder* builder = list->addItem(nullptr, wide("second"));
    View* row = builder->getItemView();
    TextView* left = RichListView::leftViewOf(row);
    TextView* right = RichListView::rightViewOf(row);
    BoxDrawable* arrow = newBox(8, 8, 0xff000000);
    // The drawable given here goes to the right side of the right view. The left view's drawable
    // stays null.
    builder->setTexts(wide("left"), wide("right"), arrow);
    EXPECT_EQ(builder->getLeftText(), wide("left"));
    EXPECT_EQ(builder->getRightText(), wide("right"));
    EXPECT_EQ(right->getDrawable(TextView::DRAWABLE_RIGHT), arrow);
    EXPECT_EQ(left->getDrawable(TextView::DRAWABLE_LEFT), nullptr);
    EXPECT_EQ(right->getVisibility(), VISIBILITY_HIDDEN) << "shown on the next styling";
    // setTexts changes the texts and the drawable at once, but the right view's visibility is only
    // worked out when a style is applied to the row.
    list->applyItemStyle(row, 1, builder->getStyle());
    EXPECT_EQ(right->getVisibility(), VISIBILITY_SHOWN);
    // A right text without a right drawable keeps "R" hidden.
    tRichListViewItemStyle style = builder->getStyle();
    // Only this copy loses the drawable. The right text is still "right", so this shows that a
    // text alone does not make the view visible.
    style.m_rightDrawable = nullptr;
    list->applyItemStyle(row, 1, style);
    EXPECT_EQ(right->getVisibility(), VISIBILITY_HIDDEN);
    // Gives up the test's reference once the pointer is no longer compared.
    arrow->release();

    // Unlike the visibility above, these setters reach the row's views directly, with no
    // applyItemStyle call in between.
    builder->setLeftTextAlign(0x204);
    EXPECT_EQ(left->impl()->textAlign, 0x204);
    builder->setRightDrawableSize(fixed(10), fixed(6));
    builder->setLeftDrawableMargin(7);
    EXPECT_EQ(left->getDrawableMargin(), 7);
    builder->setRightDrawableAlign(0x1);
    EXPECT_EQ(right->getDrawableAlign(TextView::DRAWABLE_RIGHT), 0x1);
    int data = 5;
    builder->setData(&data);
    // The list hands back the very pointer that was set, compared by address and not by the value
    // 5.
    EXPECT_EQ(list->getItemData(1), &data);
}

TEST(RichListView, ARightAlignedLeftTextStretchesToTheRowWidth)
{
    ResContext* context = builtinContext();
    held<RichListView> list(context);
    tRichListViewItemBuilder* builder = list->addItem(nullptr, wide("x"));
    tRichListViewItemStyle style = builder->getStyle();
    // The left view's width mode follows its alignment. A view that wraps its text has no spare
    // width, so right alignment could not be seen unless the view fills the row.
    style.m_leftTextAlign = 0x204;
    View* row = builder->getItemView();
    list->applyItemStyle(row, 0, style);
    EXPECT_EQ(RichListView::leftViewOf(row)->getWidthParam().mode, tLayoutParam::MODE_MATCH_PARENT);
    // Applying the other alignment to the same row must undo the stretch, so the mode is chosen
    // anew on each styling.
    style.m_leftTextAlign = 0x104;
    list->applyItemStyle(row, 0, style);
    EXPECT_EQ(RichListView::leftViewOf(row)->getWidthParam().mode, tLayoutParam::MODE_WRAP_CONTENT);
}

TEST(RichListView, LayoutAttributesSetTheDefaultStyleInPixels)
{
    ResContext* context = builtinContext();
    held<RichListView> list(context);
    // Pairs each attribute with a pointer to the style member it should fill, so one loop can set
    // the attribute by name and read back the matching field.
    const struct {
        const char* name;
        int tRichListViewItemStyle::*field;
    } cases[] = {
        { "defaultItemHeight", &tRichListViewItemStyle::m_itemHeight },
        { "itemPaddingLeft", &tRichListViewItemStyle::m_paddingLeft },
        { "itemPaddingRight", &tRichListViewItemStyle::m_paddingRight },
        { "leftTopBottomDrawableMargin", &tRichListViewItemStyle::m_leftDrawableMargin },
    };
    for (const auto& c : cases) {
        // The value carries its own px unit, so 23 is expected whatever the density, without going
        // through dp().
        list->setAttr(c.name, "23px", context);
        EXPECT_EQ(list->getDefaultStyle().*(c.field), 23) << c.name;
    }
    // The row is added after the attributes are set, and its height comes from the changed default
    // style instead of the built-in 44 dp.
    EXPECT_EQ(list->addItem(nullptr, wide("row"))->getItemView()->getHeightParam().value, 23);
}

TEST(RichListView, TheTagsBuildTheRichListAndTheMenu)
{
    ResContext* context = builtinContext();
    for (const char* tag : { "RichListView", "PopupMenu" }) {
        std::string xml = std::string("<") + tag + " name=\"x\"/>";
        Component* component = Component::createFromXmlText(xml.c_str(), context, nullptr);
        ASSERT_NE(component, nullptr) << tag;
        // Holds the component while its class name is read. The release below gives that reference
        // back.
        component->addRef();
        EXPECT_STREQ(component->className(), tag);
        component->release();
    }
}
