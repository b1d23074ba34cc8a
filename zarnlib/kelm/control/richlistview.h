#pragma once
// A list whose rows it builds itself: each row is a plain view holding two
// text views, "L" (left text with left, top and bottom drawables) and "R"
// (right text with a right drawable), styled from one item style. Rows are
// added from code one at a time (the list holds static rows) and adjusted
// through the list's row builder. The popup menu's list is one. UI thread
// only.

#include "kelm/control/listview.h"
#include "kelm/resource/colorstatelist.h"

namespace kelm {

class TextView;
struct trichlistviewimpl;

// What a rich row looks like. Drawables are held without a reference: the
// text views take theirs.
struct tRichListViewItemStyle {
    tRichListViewItemStyle();
    tRichListViewItemStyle(const tRichListViewItemStyle& other);
    tRichListViewItemStyle& operator=(const tRichListViewItemStyle& other);
    ~tRichListViewItemStyle();

    Drawable* m_leftDrawable { nullptr };
    Drawable* m_rightDrawable { nullptr };
    Drawable* m_topDrawable { nullptr };
    Drawable* m_bottomDrawable { nullptr };
    // The gap between a side drawable and its text (5 dp each).
    int m_leftDrawableMargin { 0 };
    int m_rightDrawableMargin { 0 };
    // Row paddings (5 dp, 15 dp, 0, 0).
    int m_paddingLeft { 0 };
    int m_paddingRight { 0 };
    int m_paddingTop { 0 };
    int m_paddingBottom { 0 };
    // Empty lists leave the text view's colour alone.
    ColorStateList m_leftTextColor;
    ColorStateList m_rightTextColor;
    int m_leftTextAlign { 0x104 };   // left, center_vertical
    int m_rightTextAlign { 0x204 };  // right, center_vertical
    int m_leftDrawableAlign { 4 };
    int m_rightDrawableAlign { 4 };
    tLayoutParam m_leftDrawableWidth { tLayoutParam::MODE_NOT_SET, 0 };
    tLayoutParam m_leftDrawableHeight { tLayoutParam::MODE_NOT_SET, 0 };
    tLayoutParam m_rightDrawableWidth { tLayoutParam::MODE_NOT_SET, 0 };
    tLayoutParam m_rightDrawableHeight { tLayoutParam::MODE_NOT_SET, 0 };
    TWideString m_leftText;
    TWideString m_rightText;
    int m_itemHeight { 0 };   // 44 dp
};

// Adjusts one row: each setter changes the row only when the value differs
// and answers the builder.
class tRichListViewItemBuilder {
public:
    virtual ~tRichListViewItemBuilder() = default;

    virtual int getIndex() = 0;
    virtual tRichListViewItemStyle& getStyle() = 0;
    virtual tRichListViewItemBuilder* set(Drawable* leftDrawable, const TWideString& leftText,
        const TWideString& rightText, Drawable* rightDrawable) = 0;
    virtual tRichListViewItemBuilder* setTexts(const TWideString& leftText, const TWideString& rightText,
        Drawable* rightDrawable) = 0;
    virtual tRichListViewItemBuilder* setLeftDrawableMargin(int margin) = 0;
    virtual tRichListViewItemBuilder* setRightDrawableMargin(int margin) = 0;
    virtual tRichListViewItemBuilder* setLeftText(const TWideString& text) = 0;
    virtual tRichListViewItemBuilder* setRightText(const TWideString& text) = 0;
    virtual tRichListViewItemBuilder* setLeftTextColor(const ColorStateList& colors) = 0;
    virtual tRichListViewItemBuilder* setRightTextColor(const ColorStateList& colors) = 0;
    virtual tRichListViewItemBuilder* setLeftTextAlign(int align) = 0;
    virtual tRichListViewItemBuilder* setRightTextAlign(int align) = 0;
    virtual tRichListViewItemBuilder* setLeftDrawableAlign(int align) = 0;
    virtual tRichListViewItemBuilder* setRightDrawableAlign(int align) = 0;
    virtual tRichListViewItemBuilder* setLeftDrawableSize(const tLayoutParam& width, const tLayoutParam& height) = 0;
    virtual tRichListViewItemBuilder* setRightDrawableSize(const tLayoutParam& width, const tLayoutParam& height) = 0;
    virtual tRichListViewItemBuilder* setData(void* data) = 0;
    virtual TWideString getLeftText() = 0;
    virtual TWideString getRightText() = 0;
    virtual View* getItemView() = 0;
};

class RichListView : public ListView {
public:
    explicit RichListView(ResContext* context = nullptr);
    ~RichListView() override;

    int classId() const override { return CLASSID_RICHLISTVIEW; }
    const char* className() const override { return "RichListView"; }
    // "defaultItemHeight", "itemPaddingLeft", "itemPaddingRight",
    // "leftTopBottomDrawableMargin" (in pixels) set the default style.
    tparseResult onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context) override;
    std::vector<TAnsiString> getDefaultStyleNames() override;
    View* onCreateItemView(int index) override;
    void onBindItemView(View* view, int index, tBindItemType type) override;

    // Appends a row (the list then holds static rows); the builder, now on
    // the new row, stays valid until the next row is added.
    tRichListViewItemBuilder* addItem(Drawable* drawable, const TWideString& caption);
    // Styles a row as a whole; answers true.
    virtual bool applyItemStyle(View* row, int index, const tRichListViewItemStyle& style);

    // The style every bound row starts from.
    tRichListViewItemStyle& getDefaultStyle();
    trichlistviewimpl* richImpl() const { return m_rich; }

    // The "L" and "R" text views of a row (null when missing).
    static TextView* leftViewOf(View* row);
    static TextView* rightViewOf(View* row);

private:
    trichlistviewimpl* m_rich { nullptr };
};

} // namespace kelm
