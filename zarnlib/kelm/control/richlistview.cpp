// RichListView: rows of two text views built by the list, the item style
// they are styled from and the row builder.

#include "kelm/control/richlistview.h"

#include <cstring>
#include <strings.h>
#include "kelm/control/listview_impl.h"
#include "kelm/control/textview.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// Builds two-text rows and styles them from a tRichListViewItemStyle. For each added row, addItem
// fills the style of the list's single builder, adds the row while m_building is set so that
// onBindItemView applies that style, then points the builder at the row. From then on the
// builder's setters compare with the same style and touch the row's views only on a difference.
// Rows bound in any other way get a copy of the default style. Sizes given in dp are turned into
// whole pixels by cutting off the fraction.
int scaled(float dp)
{
    return static_cast<int>(dp * DisplayMetrics::instance().density);
}

// Equal: the same mode, and the same value unless the mode is match or wrap.
bool sameParam(const tLayoutParam& a, const tLayoutParam& b)
{
    return a.mode == b.mode
        && (a.mode == tLayoutParam::MODE_MATCH_PARENT || a.mode == tLayoutParam::MODE_WRAP_CONTENT
            || a.value == b.value);
}

// Compares entry by entry in order, so the same entries in another order count as different.
// Strings and objects are compared by text and object pointer, a null text being equal to an empty
// one; other types by their integer slot.
bool sameColors(const ColorStateList& a, const ColorStateList& b)
{
    const std::vector<tStateListItem>& x = a.items();
    const std::vector<tStateListItem>& y = b.items();
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i) {
        const tAttrValue& u = x[i].value;
        const tAttrValue& v = y[i].value;
        if (x[i].mask != y[i].mask || u.type != v.type)
            return false;
        if (u.isStringClass() || u.isObject()) {
            const char* s = u.text ? u.text : "";
            const char* t = v.text ? v.text : "";
            if (strcmp(s, t) != 0 || u.objectValue() != v.objectValue())
                return false;
        } else if (u.value.i != v.value.i) {
            return false;
        }
    }
    return true;
}

// A shown "L" or "R" text view of a row (a plain descendant search).
TextView* namedText(View* row, const char* name)
{
    if (!row)
        return nullptr;
    // The quiet setting is shared by all lookups, so the value found here is put back instead of
    // plain false: a caller that was already quiet stays quiet.
    const bool quiet = View::quietLookup();
    View::setQuietLookup(true);
    View* view = row->findViewByName(name, true);
    View::setQuietLookup(quiet);
    // Gives null both when nothing was found and when the view with that name is not a text view.
    return dynamic_cast<TextView*>(view);
}

// Accepts a null view, so callers need no check. The field is written directly in the view's
// implementation, which is why the repaint is asked for here.
void setTextAlign(View* view, int align)
{
    if (!view || view->impl()->textAlign == align)
        return;
    view->impl()->textAlign = align;
    view->invalidate();
}

// The view must not be null. Comparing the mode alone is enough because the callers pass only
// match or wrap, where the value carries no meaning.
void setWidthMode(View* view, int mode)
{
    const tLayoutParam& width = view->getWidthParam();
    if (width.mode != mode)
        view->setWidthParam(tLayoutParam { mode, 0 });
}

const tLayoutParam kUnsetSize { tLayoutParam::MODE_NOT_SET, 0 };
const tLayoutParam kIntrinsicSize { tLayoutParam::MODE_WRAP_CONTENT, 0 };

} // namespace

// ---- The item style.

tRichListViewItemStyle::tRichListViewItemStyle()
{
    // The colour lists are members, not separate heap objects. The style keeps one reference on
    // each, so that a user taking and dropping its own does not bring the count to zero.
    m_leftTextColor.addRef();
    m_rightTextColor.addRef();
    // Density is read once, at construction. At 1.5 the margins become 7 (from 7.5), the right
    // padding 22 (from 22.5) and the height 66.
    m_leftDrawableMargin = scaled(5);
    m_rightDrawableMargin = scaled(5);
    m_paddingLeft = scaled(5);
    m_paddingRight = scaled(15);
    m_itemHeight = scaled(44);
}

// Runs the default constructor first so that this object takes its own references on its colour
// lists, which its destructor drops again; a defaulted copy would skip that step.
tRichListViewItemStyle::tRichListViewItemStyle(const tRichListViewItemStyle& other) : tRichListViewItemStyle()
{
    *this = other;
}

// Copies field by field, so a new field has to be added here too, or the copies made by addItem
// and onBindItemView lose it. Drawable pointers are copied without a reference; the colour lists
// go through assign.
tRichListViewItemStyle& tRichListViewItemStyle::operator=(const tRichListViewItemStyle& other)
{
    if (this == &other)
        return *this;
    m_leftDrawable = other.m_leftDrawable;
    m_rightDrawable = other.m_rightDrawable;
    m_topDrawable = other.m_topDrawable;
    m_bottomDrawable = other.m_bottomDrawable;
    m_leftDrawableMargin = other.m_leftDrawableMargin;
    m_rightDrawableMargin = other.m_rightDrawableMargin;
    m_paddingLeft = other.m_paddingLeft;
    m_paddingRight = other.m_paddingRight;
    m_paddingTop = other.m_paddingTop;
    m_paddingBottom = other.m_paddingBottom;
    m_leftTextColor.assign(other.m_leftTextColor);
    m_rightTextColor.assign(other.m_rightTextColor);
    m_leftTextAlign = other.m_leftTextAlign;
    m_rightTextAlign = other.m_rightTextAlign;
    m_leftDrawableAlign = other.m_leftDrawableAlign;
    m_rightDrawableAlign = other.m_rightDrawableAlign;
    m_leftDrawableWidth = other.m_leftDrawableWidth;
    m_leftDrawableHeight = other.m_leftDrawableHeight;
    m_rightDrawableWidth = other.m_rightDrawableWidth;
    m_rightDrawableHeight = other.m_rightDrawableHeight;
    m_leftText = other.m_leftText;
    m_rightText = other.m_rightText;
    m_itemHeight = other.m_itemHeight;
    return *this;
}

tRichListViewItemStyle::~tRichListViewItemStyle()
{
    // Embedded objects: the reference taken at construction goes without
    // destroying them.
    m_leftTextColor.releaseKeepingObject();
    m_rightTextColor.releaseKeepingObject();
}

// ---- The row builder.

class tRichListViewItemImpl : public tRichListViewItemBuilder {
public:
    explicit tRichListViewItemImpl(RichListView* list) : m_list(list) {}
    // Retargeting to no row drops the reference held on the last one.
    ~tRichListViewItemImpl() override { target(-1, nullptr); }
    // A copy would hold the same row pointer without a reference of its own, and both destructors
    // would release it.
    tRichListViewItemImpl(const tRichListViewItemImpl&) = delete;
    tRichListViewItemImpl& operator=(const tRichListViewItemImpl&) = delete;

    // The builder holds its row, so that a row the list dropped is never
    // reached through a stale pointer.
    void target(int index, View* row)
    {
        // The new row is referenced before the old one is released, so that targeting the same row
        // again cannot destroy it in between.
        if (row)
            row->addRef();
        releaseObject(m_row);
        // A snapshot: later insertions or removals in the list do not change it.
        m_index = index;
        m_row = row;
        // Looked up once per row and held without a reference; the builder's reference on the row
        // keeps them alive while they remain its children. A null row gives two nulls.
        m_left = RichListView::leftViewOf(row);
        m_right = RichListView::rightViewOf(row);
    }

    int getIndex() override { return m_index; }
    // Writing through this reference changes the style but not the row. The setters compare with
    // this style, so a setter then given the same value leaves the row untouched.
    tRichListViewItemStyle& getStyle() override { return m_style; }

    tRichListViewItemBuilder* set(Drawable* leftDrawable, const TWideString& leftText, const TWideString& rightText,
        Drawable* rightDrawable) override
    {
        setLeftText(leftText);
        // Drawables are compared by pointer. The style is updated even if the row has no "L" view,
        // so style and arguments agree in any case.
        if (leftDrawable != m_style.m_leftDrawable) {
            m_style.m_leftDrawable = leftDrawable;
            if (m_left)
                m_left->setDrawableLeft(leftDrawable, kUnsetSize, kUnsetSize);
        }
        setRightText(rightText);
        if (rightDrawable != m_style.m_rightDrawable) {
            m_style.m_rightDrawable = rightDrawable;
            if (m_right)
                m_right->setDrawableRight(rightDrawable, kUnsetSize, kUnsetSize);
        }
        return this;
    }
    tRichListViewItemBuilder* setTexts(const TWideString& leftText, const TWideString& rightText,
        Drawable* rightDrawable) override
    {
        // The left drawable is passed as null, so one given to addItem is replaced, not kept.
        return set(nullptr, leftText, rightText, rightDrawable);
    }
    tRichListViewItemBuilder* setLeftDrawableMargin(int margin) override
    {
        if (margin != m_style.m_leftDrawableMargin) {
            m_style.m_leftDrawableMargin = margin;
            if (m_left)
                m_left->setDrawableMargin(margin);
        }
        return this;
    }
    tRichListViewItemBuilder* setRightDrawableMargin(int margin) override
    {
        if (margin != m_style.m_rightDrawableMargin) {
            m_style.m_rightDrawableMargin = margin;
            if (m_right)
                m_right->setDrawableMargin(margin);
        }
        return this;
    }
    tRichListViewItemBuilder* setLeftText(const TWideString& text) override
    {
        // The comparison is with the style, not with the view: a text put directly into the view
        // goes unnoticed here.
        if (!(text == m_style.m_leftText)) {
            m_style.m_leftText = text;
            if (m_left)
                m_left->setText(text);
        }
        return this;
    }
    tRichListViewItemBuilder* setRightText(const TWideString& text) override
    {
        if (!(text == m_style.m_rightText)) {
            m_style.m_rightText = text;
            if (m_right)
                m_right->setText(text);
        }
        return this;
    }
    tRichListViewItemBuilder* setLeftTextColor(const ColorStateList& colors) override
    {
        // Compared by content, so a different list object with equal entries causes no change.
        if (!sameColors(colors, m_style.m_leftTextColor)) {
            m_style.m_leftTextColor.assign(colors);
            if (m_left)
                m_left->setTextColor(colors);
        }
        return this;
    }
    tRichListViewItemBuilder* setRightTextColor(const ColorStateList& colors) override
    {
        if (!sameColors(colors, m_style.m_rightTextColor)) {
            m_style.m_rightTextColor.assign(colors);
            if (m_right)
                m_right->setTextColor(colors);
        }
        return this;
    }
    tRichListViewItemBuilder* setLeftTextAlign(int align) override
    {
        if (align != m_style.m_leftTextAlign) {
            m_style.m_leftTextAlign = align;
            // No check on the view is needed, as the helper accepts null.
            setTextAlign(m_left, align);
        }
        return this;
    }
    tRichListViewItemBuilder* setRightTextAlign(int align) override
    {
        if (align != m_style.m_rightTextAlign) {
            m_style.m_rightTextAlign = align;
            setTextAlign(m_right, align);
        }
        return this;
    }
    tRichListViewItemBuilder* setLeftDrawableAlign(int align) override
    {
        if (align != m_style.m_leftDrawableAlign) {
            m_style.m_leftDrawableAlign = align;
            if (m_left)
                m_left->setDrawableAlign(TextView::DRAWABLE_LEFT, align);
        }
        return this;
    }
    tRichListViewItemBuilder* setRightDrawableAlign(int align) override
    {
        if (align != m_style.m_rightDrawableAlign) {
            m_style.m_rightDrawableAlign = align;
            if (m_right)
                m_right->setDrawableAlign(TextView::DRAWABLE_RIGHT, align);
        }
        return this;
    }
    tRichListViewItemBuilder* setLeftDrawableSize(const tLayoutParam& width, const tLayoutParam& height) override
    {
        // Width and height are sent together when either differs. sameParam ignores the value of
        // match and wrap, so wrap with 0 and wrap with 7 cause no update.
        if (!sameParam(width, m_style.m_leftDrawableWidth) || !sameParam(height, m_style.m_leftDrawableHeight)) {
            m_style.m_leftDrawableWidth = width;
            m_style.m_leftDrawableHeight = height;
            if (m_left)
                m_left->setDrawableLeftSize(width, height);
        }
        return this;
    }
    tRichListViewItemBuilder* setRightDrawableSize(const tLayoutParam& width, const tLayoutParam& height) override
    {
        if (!sameParam(width, m_style.m_rightDrawableWidth) || !sameParam(height, m_style.m_rightDrawableHeight)) {
            m_style.m_rightDrawableWidth = width;
            m_style.m_rightDrawableHeight = height;
            if (m_right)
                m_right->setDrawableRightSize(width, height);
        }
        return this;
    }
    tRichListViewItemBuilder* setData(void* data) override
    {
        // The index is -1 until addItem has targeted a first row, and there is then no item to
        // attach data to.
        if (m_index < 0)
            ZASSERT_AT("kelm::tRichListViewItemImpl::setData");
        m_list->setItemData(m_index, data);
        return this;
    }
    // Reads the text view and not the style, so it gives the row's current text; empty if the view
    // is missing.
    TWideString getLeftText() override { return m_left ? m_left->getText() : TWideString(); }
    TWideString getRightText() override { return m_right ? m_right->getText() : TWideString(); }
    // No new reference: the builder's own one is dropped when the next row is targeted, so a
    // caller that keeps the row longer needs its own.
    View* getItemView() override { return m_row; }

    // Public because the list fills it in addItem and reads it in onBindItemView.
    tRichListViewItemStyle m_style;

private:
    // Not referenced: the list owns the builder through trichlistviewimpl and so outlives it.
    RichListView* m_list { nullptr };
    int m_index { -1 };
    View* m_row { nullptr };
    TextView* m_left { nullptr };
    TextView* m_right { nullptr };
};

// The state of one list. There is a single builder for all rows, so a pointer returned by addItem
// moves on to the next row added.
struct trichlistviewimpl {
    explicit trichlistviewimpl(RichListView* list) : m_owner(list), m_builder(list) {}

    RichListView* m_owner { nullptr };
    tRichListViewItemStyle m_defaultStyle;
    tRichListViewItemImpl m_builder;
    // True only during the addItemView call in addItem; tells onBindItemView which style to use.
    bool m_building { false };
};

// ---- RichListView.

RichListView::RichListView(ResContext* context) : ListView(nullptr)
{
    // Must come before the attributes are applied, since onInitWithAttrObject writes into the
    // default style kept here.
    m_rich = new trichlistviewimpl(this);
    // Applied here, not by ListView: the style's item attributes are this
    // class's.
    if (context) {
        initWithResContext(context);
        listImpl()->buildItemColors(context);
    }
}

RichListView::~RichListView()
{
    // Also destroys the builder, which releases the last added row while the ListView part of this
    // object still exists.
    delete m_rich;
    m_rich = nullptr;
}

std::vector<TAnsiString> RichListView::getDefaultStyleNames()
{
    std::vector<TAnsiString> names = ListView::getDefaultStyleNames();
    names.emplace_back("kelm:RichListViewStyle");
    return names;
}

// Matches names without regard to case and cuts the dimension to whole pixels. Only the default
// style is written, so rows styled earlier keep their look until they are bound again.
tparseResult RichListView::onInitWithAttrObject(const char* name, tAttrValue& value, ResContext* context)
{
    int* slot = nullptr;
    tRichListViewItemStyle& style = m_rich->m_defaultStyle;
    if (strcasecmp(name, "defaultItemHeight") == 0)
        slot = &style.m_itemHeight;
    else if (strcasecmp(name, "itemPaddingLeft") == 0)
        slot = &style.m_paddingLeft;
    else if (strcasecmp(name, "itemPaddingRight") == 0)
        slot = &style.m_paddingRight;
    else if (strcasecmp(name, "leftTopBottomDrawableMargin") == 0)
        slot = &style.m_leftDrawableMargin;
    // A name that is not one of the four goes on to ListView with its value still unread.
    if (!slot)
        return ListView::onInitWithAttrObject(name, value, context);
    *slot = static_cast<int>(value.readFloat(context, ACCEPT_DIMENSION));
    return PARSE_HANDLED;
}

// Changes made through the reference take effect for rows added or bound afterwards.
tRichListViewItemStyle& RichListView::getDefaultStyle()
{
    return m_rich->m_defaultStyle;
}

TextView* RichListView::leftViewOf(View* row)
{
    return namedText(row, "L");
}

TextView* RichListView::rightViewOf(View* row)
{
    return namedText(row, "R");
}

// The index is not used, as every row has the same structure. Colours, texts and drawables come
// later, in applyItemStyle.
View* RichListView::onCreateItemView(int index)
{
    (void)index;
    ResContext* context = getResContext();
    View* row = new View(context);
    if (context)
        row->initWithResContext(context);
    // The names are the only link to the views: leftViewOf and rightViewOf search for them, and
    // with other names styling would skip the texts without an error.
    for (const char* name : { "L", "R" }) {
        auto* text = new TextView(context);
        text->setName(name);
        text->setWidthParam(tLayoutParam { tLayoutParam::MODE_WRAP_CONTENT, 0 });
        // The same bits as in the style's text alignments: 0x100 for left, 0x200 for right.
        text->setAlign(name[0] == 'L' ? 0x100 : 0x200);
        row->addChild(text, -2);
    }
    return row;
}

void RichListView::onBindItemView(View* view, int index, tBindItemType type)
{
    (void)type;
    if (m_rich->m_building) {
        applyItemStyle(view, index, m_rich->m_builder.m_style);
        return;
    }
    // Replaces the whole look of the row, texts and drawables included, with the defaults.
    tRichListViewItemStyle fresh(m_rich->m_defaultStyle);
    applyItemStyle(view, index, fresh);
}

tRichListViewItemBuilder* RichListView::addItem(Drawable* drawable, const TWideString& caption)
{
    tlistviewimpl* l = listImpl();
    // Done for the first row only, before it is created; later calls find the flag set.
    if (!l->m_loadAllItems) {
        l->m_loadAllItems = true;
        l->updateLoadItems();
    }
    // The index is passed as -1 because the row's place is known only after addItemView. If no row
    // comes back, the builder is left on the previous one.
    View* row = l->createItemView(-1);
    if (!row)
        return nullptr;
    // Stays in scope until the builder has taken its own reference in target.
    tViewHold hold(row);
    tRichListViewItemImpl& builder = m_rich->m_builder;
    // The full reset keeps adjustments of the previous row out of this one. The fields are written
    // directly, not with the setters, because the builder still points at the previous row and the
    // setters would change that row's views.
    builder.m_style = m_rich->m_defaultStyle;
    builder.m_style.m_leftDrawable = drawable;
    builder.m_style.m_rightDrawable = nullptr;
    builder.m_style.m_leftText = caption;
    // A new row's right text starts empty: "R" shows only an indicator or
    // a text that is set later.
    builder.m_style.m_rightText = TWideString();
    // The style must be complete before this point: a bind made inside addItemView applies it.
    m_rich->m_building = true;
    const int index = addItemView(row, nullptr);
    m_rich->m_building = false;
    builder.target(index, row);
    return &builder;
}

// Sets the row up without comparing against an earlier style, unlike the builder's setters. A null
// row is accepted, and a row lacking "L" or "R" gets only the parts that exist.
bool RichListView::applyItemStyle(View* row, int index, const tRichListViewItemStyle& style)
{
    (void)index;
    if (!row)
        return true;
    tViewHold hold(row);
    row->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, style.m_itemHeight });
    if (row->getWidthParam().mode != tLayoutParam::MODE_MATCH_PARENT)
        row->setWidthParam(tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 });
    // The index plays no part, so each row gets the same colour list whatever its position.
    row->setBackgroundColorList(listImpl()->m_evenItemColors);
    row->setPaddings(tBoxSides { style.m_paddingLeft, style.m_paddingTop, style.m_paddingRight, style.m_paddingBottom });
    row->markNeedsMeasure(true);
    row->requestLayout();

    TextView* left = leftViewOf(row);
    TextView* right = rightViewOf(row);
    if (left)
        left->setDrawableLeft(style.m_leftDrawable, style.m_leftDrawableWidth, style.m_leftDrawableHeight);
    if (right)
        right->setDrawableRight(style.m_rightDrawable, style.m_rightDrawableWidth, style.m_rightDrawableHeight);
    if (left) {
        left->setDrawableTop(style.m_topDrawable, kIntrinsicSize, kIntrinsicSize);
        left->setDrawableBottom(style.m_bottomDrawable, kIntrinsicSize, kIntrinsicSize);
        left->markNeedsMeasure(true);
        left->requestLayout();
        // With the default 0x104 the 0x100 bit is set and the view wraps its text. With 0x204 it
        // is clear, so the view takes the full width and the text has room to be aligned in.
        setWidthMode(left, (style.m_leftTextAlign & 0x100) ? tLayoutParam::MODE_WRAP_CONTENT
                                                           : tLayoutParam::MODE_MATCH_PARENT);
    }
    if (right) {
        // The mirror case: 0x204 has the 0x200 bit and wraps, while 0x104 makes the view fill the
        // width.
        setWidthMode(right, (style.m_rightTextAlign & 0x200) ? tLayoutParam::MODE_WRAP_CONTENT
                                                             : tLayoutParam::MODE_MATCH_PARENT);
        setTextAlign(right, style.m_rightTextAlign);
    }
    setTextAlign(left, style.m_leftTextAlign);
    // Skipping an empty list means no reset either: a view coloured earlier keeps its colour.
    if (left && !style.m_leftTextColor.items().empty())
        left->setTextColor(style.m_leftTextColor);
    if (right && !style.m_rightTextColor.items().empty())
        right->setTextColor(style.m_rightTextColor);
    if (left)
        left->setText(style.m_leftText);
    if (right) {
        right->setText(style.m_rightText);
        if (!style.m_rightText.isEmpty() && style.m_rightDrawable)
            right->show();
        else
            right->hide();
    }
    if (left) {
        // One margin serves the whole "L" view, its top and bottom drawables included.
        left->setDrawableMargin(style.m_leftDrawableMargin);
        left->setDrawableAlign(TextView::DRAWABLE_LEFT, style.m_leftDrawableAlign);
    }
    if (right) {
        right->setDrawableMargin(style.m_rightDrawableMargin);
        right->setDrawableAlign(TextView::DRAWABLE_RIGHT, style.m_rightDrawableAlign);
    }
    return true;
}

} // namespace kelm
