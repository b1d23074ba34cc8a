// PopupMenuListView: item records, the rows built from them, separators,
// the left-image column, item builders, hover and sub-menus.

#include "kelm/control/popupmenulistview.h"

#include <memory>
#include <strings.h>
#include "kelm/control/listview_impl.h"
#include "kelm/control/popupmenu.h"
#include "kelm/control/textview.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/drawable/drawablefactory.h"
#include "kelm/drawable/transparentdrawable.h"
#include "kelm/platform/platformscreen.h"
#include "kelm/platform/platformwindow.h"
#include "kelm/platform/screen.h"
#include "kelm/resource/propertylist.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/xmlnode.h"
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/viewtimer.h"
#include "kelm/window/window.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"

namespace kelm {

namespace {

const char* const kTag = "kl.popupmenu";
// The list's own listener id for the clicks of its rows: the same id as the
// list family's, so that a menu row reports its click once, the menu's way.
const char* const kRowClickId = "lstv.item.click";
const char* const kSeparatorCaption = "-";
// The pointer has to rest this long on a row before its sub-menu opens, or before the open
// sub-menu of another row closes. The Right key does not wait.
const int kSubMenuDelayMs = 500;

const tLayoutParam kUnsetSize { tLayoutParam::MODE_NOT_SET, 0 };

// Fractions are dropped: the separator height of 5 becomes 6 pixels at a density of 1.25.
int scaled(float dp)
{
    return static_cast<int>(dp * DisplayMetrics::instance().density);
}

// Only a caption of exactly one hyphen makes a separator; "--" or "- " is an ordinary item. The
// row's look, its clicks and the key selection all rely on this one test.
bool isSeparatorCaption(const TWideString& caption)
{
    return caption == u"-";
}

// Accepts null, so that a builder can be pointed at no record at all, which is how its destructor
// lets go of the last one.
void holdRecord(tPopupMenuItemDatas* record)
{
    if (record)
        record->addRef();
}

// The screen the menus of this process open on.
PlatformScreen* platformScreen()
{
    Screen* screen = Screen::instance();
    return screen ? screen->getPlatformScreen() : nullptr;
}

} // namespace

// ---- Item records.

tPopupMenuItemDatas::~tPopupMenuItemDatas()
{
    // The record owns its layout node outright but shares the image and the sub-items by count. A
    // sub-item that a builder still holds therefore outlives its parent record.
    delete layoutNode;
    layoutNode = nullptr;
    releaseObject(image);
    image = nullptr;
    if (subItems) {
        for (tPopupMenuItemDatas* item : *subItems)
            releaseObject(item);
        delete subItems;
        subItems = nullptr;
    }
}

// Loading an item from a layout and saving it both go through this table. A new field has to be
// added here before an `item` element can carry it.
void tPopupMenuItemDatas::onInitPropertyList(PropertyList* list)
{
    list->addProperty("caption", PROPTYPE_WSTRING, &caption);
    list->addProperty("image", PROPTYPE_DRAWABLE, &image);
    list->addProperty("visible", PROPTYPE_BOOL, &visible);
    list->addProperty("enable", PROPTYPE_BOOL, &enable);
    list->addProperty("checked", PROPTYPE_BOOL, &checked);
    list->addProperty("imageWidth", PROPTYPE_SIZE, &imageWidth);
    list->addProperty("imageHeight", PROPTYPE_SIZE, &imageHeight);
    // Those attributes of an `Item` name and number its row view.
    list->removeProperty("id");
    list->removeProperty("name");
}

// Returns a record with one reference already taken, which the caller must store or release. The
// layout node and the sub-items are not copied, so two records never own the same ones; the image
// is shared through its count.
tPopupMenuItemDatas* tPopupMenuItemDatas::copyValues() const
{
    auto* copy = new tPopupMenuItemDatas();
    copy->addRef();
    copy->checked = checked;
    copy->visible = visible;
    copy->enable = enable;
    copy->setImage(image);
    copy->caption = caption;
    copy->imageWidth = imageWidth;
    copy->imageHeight = imageHeight;
    copy->data = data;
    copy->tag = tag;
    copy->subMenu = subMenu;
    return copy;
}

void tPopupMenuItemDatas::setImage(Drawable* drawable)
{
    if (drawable == image)
        return;
    // The new image is counted before the old one is released, so it survives even if the old
    // image held the last reference to it.
    if (drawable)
        drawable->addRef();
    releaseObject(image);
    image = drawable;
}

// The reference taken here belongs to the sub-item vector, and the returned pointer is only
// borrowed. The vector is made with the first sub-item, so null simply means that there is none.
tPopupMenuItemDatas* tPopupMenuItemDatas::appendSubItem()
{
    if (!subItems)
        subItems = new std::vector<tPopupMenuItemDatas*>();
    auto* item = new tPopupMenuItemDatas();
    item->addRef();
    subItems->push_back(item);
    return item;
}

// ---- The list's private data.

class tPopupMenuViewItemBuilderImpl;
class tSubMenuItemBuilderImpl;

// The records in m_items are the source and the rows are made from them: the code pairs record i
// with row i. Rows added from a layout wait behind m_itemsDirty until ensureItemViews runs. An
// open sub-menu is linked both ways, by m_openSubIndex and m_openSubList here and by m_caller in
// the sub-menu's list, and both sides have to be undone when either goes.
struct tpopupmenuListViewData {
    explicit tpopupmenuListViewData(PopupMenuListView* list);
    ~tpopupmenuListViewData();

    ResContext* context() { return m_owner->getResContext(); }
    Drawable* checkedDrawable();
    Drawable* subIndicatorDrawable();
    // Rows: the separator rule, a record's look applied to its row, the
    // sub-menu indicator.
    void applySeparatorRule(View* row, const TWideString& caption);
    void applyRecordToRow(tPopupMenuItemDatas* record, tRichListViewItemBuilder* rowBuilder, View* row);
    void applyCheckMark(tPopupMenuItemDatas* record, View* row);
    void updateInitItemIndicator(tPopupMenuItemDatas* record, View* row);
    void initItemFromXml(tPopupMenuItemDatas* record, tRichListViewItemBuilder* rowBuilder, XmlNode* node);
    void noteSubMenus();
    void watchRowClicks(View* row);
    void onRowClick(View* row, tClickNotifyParams* params);
    // Up and Down move the current item over the items that can be chosen,
    // Enter chooses it, Right opens its sub-menu at once.
    bool onKey(const tKeyNotifyParams* key);
    bool isChoosable(int index);
    // Hover and sub-menus.
    void onPointerEntered(int viewId);
    void startSubPopMenuTimer();
    void stopSubPopMenuTimer();
    tTimerResult onSubPopMenuTimer();
    void openSubMenu(int index, View* hovered);
    // The outside-press watch of a list shown by itself.
    void watchOutsidePresses();
    void unwatchOutsidePresses();

    PopupMenuListView* m_owner { nullptr };
    TAnsiString m_checkedImage;
    TAnsiString m_subIndicatorImage;
    TAnsiString m_seperatorView;
    // The pattern that appendItem copies for each item added from code.
    tPopupMenuItemDatas* m_itemDefaults { nullptr };   // counted
    // One builder serves the whole list. After adding item A and then item B, a pointer kept from
    // A's call acts on B.
    tPopupMenuViewItemBuilderImpl* m_rowBuilder { nullptr };   // owned
    std::vector<tPopupMenuItemDatas*> m_items;   // counted
    // True while m_items holds records without rows. It starts true, so the first ensureItemViews
    // always does a full build.
    bool m_itemsDirty { true };
    // The row the pointer entered last, -1 for none. It is what keeps movement inside one row from
    // restarting the sub-menu delay.
    int m_hoverIndex { -1 };
    TransparentDrawable* m_placeholder { nullptr };   // counted
    Drawable* m_checkedDrawable { nullptr };   // counted
    Drawable* m_subIndicatorDrawable { nullptr };   // counted
    // Set at the first attempt to load, so that an image that can't be loaded is tried and logged
    // once and not for every checked row.
    bool m_checkedTried { false };
    bool m_subIndicatorTried { false };
    // True while every row is meant to keep room for a left image, with the placeholder standing
    // in on rows that have none.
    bool m_hasLeftImages { false };
    // Lets onPointerEntered skip the timer quickly in menus without sub-menus. Builders only raise
    // it; noteSubMenus works it out afresh.
    bool m_hasSubMenus { false };
    TAnsiString m_outsidePressListener;   // the listener id while registered
    View* m_outsidePressWindow { nullptr };   // the window it is registered on
    bool m_contextApplied { false };
    ViewTimer* m_subMenuTimer { nullptr };   // counted
    // The list whose item opened this one, null for a menu opened by itself. It is not counted, so
    // whichever list goes first must clear the other's pointer.
    PopupMenuListView* m_caller { nullptr };
    // Set and cleared together with m_openSubList; -1 means that no sub-menu is open.
    int m_openSubIndex { -1 };
    PopupMenuListView* m_openSubList { nullptr };
};

// ---- Item builders.

namespace {

// A new sub-item of the item: the caption, image, check mark and tag given,
// enabled as the item is, shown.
tPopupMenuItemDatas* appendSubRecord(tPopupMenuItemDatas* record, const TWideString& caption, Drawable* image,
    bool checked, int tag)
{
    tPopupMenuItemDatas* item = record->appendSubItem();
    item->caption = caption;
    item->setImage(image);
    item->checked = checked;
    item->tag = tag;
    item->enable = record->enable;
    item->visible = true;
    return item;
}

} // namespace

// Acts on a sub-item record only.
class tSubMenuItemBuilderImpl : public tPopupMenuItemBuilder {
public:
    explicit tSubMenuItemBuilderImpl(tpopupmenuListViewData* data) : m_data(data) {}
    ~tSubMenuItemBuilderImpl() override { retarget(nullptr); }
    tSubMenuItemBuilderImpl(const tSubMenuItemBuilderImpl&) = delete;
    tSubMenuItemBuilderImpl& operator=(const tSubMenuItemBuilderImpl&) = delete;

    // The new record is counted before the old one is released. Pointing the builder at the record
    // it already holds is thus harmless, even when this is the last reference.
    void retarget(tPopupMenuItemDatas* record)
    {
        holdRecord(record);
        releaseObject(m_record);
        m_record = record;
    }

    // This and the other setters write to the record alone, because a sub-item has no row here.
    // openSubMenu reads the records when it makes the sub-menu, so a change shows at the next
    // opening. A record must have been set by retarget before any of them is called.
    tPopupMenuItemBuilder* setVisible(bool visible) override
    {
        m_record->visible = visible;
        return this;
    }
    bool isVisible() override { return m_record->visible; }
    tPopupMenuItemBuilder* setChecked(bool checked) override
    {
        m_record->checked = checked;
        return this;
    }
    bool isChecked() override { return m_record->checked; }
    tPopupMenuItemBuilder* setEnable(bool enable) override
    {
        m_record->enable = enable;
        return this;
    }
    bool isEnable() override { return m_record->enable; }
    tPopupMenuItemBuilder* setCaption(const TWideString& caption) override
    {
        m_record->caption = caption;
        return this;
    }
    TWideString getCaption() override { return m_record->caption; }
    tPopupMenuItemBuilder* setData(void* data) override
    {
        m_record->data = data;
        return this;
    }
    tPopupMenuItemBuilder* set(const TWideString& caption, Drawable* image, bool checked, bool enable, bool visible,
        int tag) override
    {
        (void)visible;
        m_record->caption = caption;
        m_record->setImage(image);
        m_record->checked = checked;
        m_record->enable = enable;
        m_record->tag = tag;
        return this;
    }
    tPopupMenuItemBuilder* addSubItem(const TWideString& caption, Drawable* image, bool checked, bool enable,
        bool visible, int tag) override
    {
        (void)enable;
        (void)visible;
        // One nested builder is made on first use and moved to each new sub-item, so the pointer
        // returned for an earlier sub-item now acts on the latest one.
        if (!m_sub)
            m_sub = std::make_unique<tSubMenuItemBuilderImpl>(m_data);
        m_sub->retarget(appendSubRecord(m_record, caption, image, checked, tag));
        return m_sub.get();
    }
    tPopupMenuItemBuilder* setSubMenu(const TAnsiString& subMenu) override
    {
        m_record->subMenu = subMenu;
        return this;
    }
    // There is no row behind a sub-item; callers have to expect null.
    tRichListViewItemBuilder* getRowBuilder() override { return nullptr; }

private:
    tpopupmenuListViewData* m_data { nullptr };
    tPopupMenuItemDatas* m_record { nullptr };   // counted
    std::unique_ptr<tSubMenuItemBuilderImpl> m_sub;
};

// Acts on an item that has a row.
class tPopupMenuViewItemBuilderImpl : public tPopupMenuItemBuilder {
public:
    explicit tPopupMenuViewItemBuilderImpl(tpopupmenuListViewData* data) : m_data(data) {}
    ~tPopupMenuViewItemBuilderImpl() override { retarget(nullptr, nullptr); }
    tPopupMenuViewItemBuilderImpl(const tPopupMenuViewItemBuilderImpl&) = delete;
    tPopupMenuViewItemBuilderImpl& operator=(const tPopupMenuViewItemBuilderImpl&) = delete;

    // The record is counted, but the row builder belongs to the list and is only borrowed. It may
    // be null, in which case the setters still update the record.
    void retarget(tPopupMenuItemDatas* record, tRichListViewItemBuilder* rowBuilder)
    {
        holdRecord(record);
        releaseObject(m_record);
        m_record = record;
        m_rowBuilder = rowBuilder;
    }
    tPopupMenuItemDatas* record() const { return m_record; }
    View* row() const { return m_rowBuilder ? m_rowBuilder->getItemView() : nullptr; }
    // The row's view; a setter that finds none logs an assertion naming itself.
    View* rowFor(const char* function) const
    {
        View* view = row();
        if (!view)
            ZASSERT_AT(function);
        return view;
    }

    tPopupMenuItemBuilder* setVisible(bool visible) override
    {
        // The comparison is with the record and not with the row, so repeating the current value
        // leaves the row untouched.
        if (visible == m_record->visible)
            return this;
        // Stored before the row is looked for, so that the value is kept even when there is no row
        // to show it.
        m_record->visible = visible;
        View* view = rowFor("kelm::tPopupMenuViewItemBuilderImpl::setVisible");
        if (!view)
            return this;
        if (visible)
            view->show();
        else
            view->hide();
        return this;
    }
    bool isVisible() override { return m_record->visible; }
    tPopupMenuItemBuilder* setChecked(bool checked) override
    {
        // PopupMenu::addItem depends on this early return being avoided: it lowers the record's
        // flag before asking for the check mark.
        if (checked == m_record->checked)
            return this;
        m_record->checked = checked;
        View* view = rowFor("kelm::tPopupMenuViewItemBuilderImpl::setChecked");
        if (!view)
            return this;
        m_data->applyCheckMark(m_record, view);
        return this;
    }
    bool isChecked() override { return m_record->checked; }
    tPopupMenuItemBuilder* setEnable(bool enable) override
    {
        if (enable == m_record->enable)
            return this;
        m_record->enable = enable;
        View* view = rowFor("kelm::tPopupMenuViewItemBuilderImpl::setEnable");
        if (!view)
            return this;
        view->setEnabled(enable);
        // The caption text is a view of its own inside the row and is switched along with it.
        if (TextView* left = RichListView::leftViewOf(view))
            left->setEnabled(enable);
        return this;
    }
    bool isEnable() override { return m_record->enable; }
    tPopupMenuItemBuilder* setCaption(const TWideString& caption) override
    {
        m_record->caption = caption;
        if (!m_rowBuilder)
            return this;
        m_rowBuilder->setLeftText(caption);
        // A caption changed to a single hyphen turns the row into a separator. row() may be null,
        // which the rule accepts.
        m_data->applySeparatorRule(row(), caption);
        return this;
    }
    TWideString getCaption() override { return m_rowBuilder ? m_rowBuilder->getLeftText() : m_record->caption; }
    tPopupMenuItemBuilder* setData(void* data) override
    {
        m_record->data = data;
        if (m_rowBuilder)
            m_rowBuilder->setData(data);
        return this;
    }
    tPopupMenuItemBuilder* set(const TWideString& caption, Drawable* image, bool checked, bool enable, bool visible,
        int tag) override
    {
        (void)tag;
        m_record->caption = caption;
        m_record->setImage(image);
        if (m_rowBuilder)
            m_rowBuilder->set(image, caption, TWideString(), nullptr);
        setChecked(checked);
        setEnable(enable);
        setVisible(visible);
        // Comes last because the rule hides the row's texts and, with a separator layout, loads
        // new content into the row.
        m_data->applySeparatorRule(row(), caption);
        return this;
    }
    tPopupMenuItemBuilder* addSubItem(const TWideString& caption, Drawable* image, bool checked, bool enable,
        bool visible, int tag) override
    {
        (void)enable;
        (void)visible;
        if (!m_sub)
            m_sub = std::make_unique<tSubMenuItemBuilderImpl>(m_data);
        m_sub->retarget(appendSubRecord(m_record, caption, image, checked, tag));
        // Without the flag, onPointerEntered would take the menu for one without sub-menus and
        // never start the delay for this row.
        m_data->m_hasSubMenus = true;
        // The row shows at once that it opens a sub-menu.
        m_data->updateInitItemIndicator(m_record, row());
        return m_sub.get();
    }
    tPopupMenuItemBuilder* setSubMenu(const TAnsiString& subMenu) override
    {
        m_record->subMenu = subMenu;
        // The flag is only raised here. An empty result says nothing about the other items, so
        // lowering it is left to noteSubMenus.
        if (m_record->hasSubMenu())
            m_data->m_hasSubMenus = true;
        m_data->updateInitItemIndicator(m_record, row());
        return this;
    }
    tRichListViewItemBuilder* getRowBuilder() override { return m_rowBuilder; }

private:
    tpopupmenuListViewData* m_data { nullptr };
    tPopupMenuItemDatas* m_record { nullptr };   // counted
    tRichListViewItemBuilder* m_rowBuilder { nullptr };   // the list's
    std::unique_ptr<tSubMenuItemBuilderImpl> m_sub;
};

// ---- tpopupmenuListViewData.

tpopupmenuListViewData::tpopupmenuListViewData(PopupMenuListView* list) : m_owner(list)
{
    m_itemDefaults = new tPopupMenuItemDatas();
    m_itemDefaults->addRef();
    m_rowBuilder = new tPopupMenuViewItemBuilderImpl(this);
    m_placeholder = new TransparentDrawable();
    m_placeholder->addRef();
    // Square, and sized like the images and check marks beside it (from the
    // row's height), so that every caption starts at the same x.
    m_placeholder->setBounds(RectInt { 0, 0, 20, 20 });
}

tpopupmenuListViewData::~tpopupmenuListViewData()
{
    // The outside-press handler and the timer's callback both capture this object, so they are
    // stopped before anything they use is released.
    unwatchOutsidePresses();
    if (m_subMenuTimer) {
        m_subMenuTimer->stop();
        releaseObject(m_subMenuTimer);
        m_subMenuTimer = nullptr;
    }
    delete m_rowBuilder;
    m_rowBuilder = nullptr;
    for (tPopupMenuItemDatas* item : m_items)
        releaseObject(item);
    m_items.clear();
    releaseObject(m_itemDefaults);
    releaseObject(m_placeholder);
    releaseObject(m_checkedDrawable);
    releaseObject(m_subIndicatorDrawable);
}

Drawable* tpopupmenuListViewData::checkedDrawable()
{
    // Loaded at first need, because the image name arrives with the styles or the layout. While
    // the name is empty no attempt is counted, so a name set later still gets its chance.
    if (!m_checkedDrawable && !m_checkedTried && !m_checkedImage.isEmpty()) {
        m_checkedTried = true;
        m_checkedDrawable = drawableFromString(m_checkedImage.c_str(), context());
        if (!m_checkedDrawable)
            MLOG(17, kTag, "checked image not loaded:%s", m_checkedImage.c_str());
    }
    return m_checkedDrawable;
}

Drawable* tpopupmenuListViewData::subIndicatorDrawable()
{
    // Works like checkedDrawable but with a flag of its own, so a missing check mark does not stop
    // the indicator from loading.
    if (!m_subIndicatorDrawable && !m_subIndicatorTried && !m_subIndicatorImage.isEmpty()) {
        m_subIndicatorTried = true;
        m_subIndicatorDrawable = drawableFromString(m_subIndicatorImage.c_str(), context());
        if (!m_subIndicatorDrawable)
            MLOG(17, kTag, "sub indicator image not loaded:%s", m_subIndicatorImage.c_str());
    }
    return m_subIndicatorDrawable;
}

void tpopupmenuListViewData::applySeparatorRule(View* row, const TWideString& caption)
{
    // Does nothing for a null row or an ordinary caption, which lets callers pass both without
    // testing first.
    if (!row || !isSeparatorCaption(caption))
        return;
    row->setBackgroundColor(0);
    // The texts of a separator row are never shown: its line is its look.
    for (TextView* text : { RichListView::leftViewOf(row), RichListView::rightViewOf(row) }) {
        if (text)
            text->hide();
    }
    if (!m_seperatorView.isEmpty()) {
        // A separator layout from the style replaces the drawn line entirely; the margins, height
        // and border below are then not applied.
        row->load(m_seperatorView.c_str(), context());
        return;
    }
    // The same length serves as the side margins and the height. At a density of 2 the row is 10
    // pixels high, set in by 10 on the left and right, with a border width of 2.
    const int side = scaled(5);
    tBoxSides margins = row->getMargins();
    margins.left = side;
    margins.right = side;
    row->setMargins(margins);
    row->setHeightParam(tLayoutParam { tLayoutParam::MODE_FIXED, side });
    ColorStateList border;
    // The colour list lives on the stack, so it holds a reference of its own while the row reads
    // it and gives that up afterwards without being deleted.
    border.addRef();
    border.setColor(0xffcccccc);
    row->setBorderColor(border);
    border.releaseKeepingObject();
    row->setBorderWidth(scaled(1));
    row->setBorderMode(2);
}

void tpopupmenuListViewData::applyCheckMark(tPopupMenuItemDatas* record, View* row)
{
    row->setChecked(record->checked);
    TextView* left = RichListView::leftViewOf(row);
    if (!left) {
        ZASSERT_AT("kelm::tPopupMenuViewItemBuilderImpl::setChecked");
        return;
    }
    // The mark replaces the item's own image for as long as the item is checked. The image stays
    // in the record, from where the unchecked branch takes it back.
    if (record->checked) {
        Drawable* mark = checkedDrawable();
        left->setDrawableLeft(mark, kUnsetSize, kUnsetSize);
        if (mark)
            m_owner->setHasLeftImages(true);
        return;
    }
    // Unchecked: the item's own image comes back, or the placeholder while
    // the rows keep a left-image place.
    if (record->image) {
        left->setDrawableLeft(record->image, kUnsetSize, kUnsetSize);
    } else if (m_hasLeftImages) {
        left->setDrawableLeft(m_placeholder, kUnsetSize, kUnsetSize);
    } else {
        left->setDrawableLeft(nullptr, kUnsetSize, kUnsetSize);
    }
    // This row may have been the last with a real left image. If row A had only a check mark and
    // row B nothing, A now holds the placeholder, no real image is found, and the placeholders
    // leave both rows.
    m_owner->updateHasLeftImages();
}

void tpopupmenuListViewData::updateInitItemIndicator(tPopupMenuItemDatas* record, View* row)
{
    // Records without a sub-menu leave here before the row is looked at, so a null row is reported
    // only when there was an indicator to draw.
    if (!record || !record->hasSubMenu())
        return;
    TextView* right = row ? RichListView::rightViewOf(row) : nullptr;
    if (!right) {
        ZASSERT_AT("kelm::tPopupMenuViewItemBuilderImpl::updateInitItemIndicator");
        return;
    }
    right->setDrawableRight(subIndicatorDrawable(), kUnsetSize, kUnsetSize);
    right->show();
}

void tpopupmenuListViewData::applyRecordToRow(tPopupMenuItemDatas* record, tRichListViewItemBuilder* rowBuilder,
    View* row)
{
    // The order counts. This step puts the item's own image on the row, the check mark may then
    // replace it, and the separator rule goes last because it hides the texts set here.
    rowBuilder->set(record->image, record->caption, TWideString(), nullptr);
    row->setChecked(record->checked);
    // Only checked records go through applyCheckMark. For an unchecked one it would end in a scan
    // of all rows for left images, at every row being built.
    if (record->checked)
        applyCheckMark(record, row);
    row->setEnabled(record->enable);
    if (TextView* left = RichListView::leftViewOf(row))
        left->setEnabled(record->enable);
    if (record->visible)
        row->show();
    else
        row->hide();
    applySeparatorRule(row, record->caption);
}

void tpopupmenuListViewData::initItemFromXml(tPopupMenuItemDatas* record, tRichListViewItemBuilder* rowBuilder,
    XmlNode* node)
{
    View* row = rowBuilder->getItemView();
    if (!row)
        return;
    ResContext* ctx = context();
    // The fields go back to their defaults before the element is read. When rows are rebuilt, an
    // attribute that the element does not have thus can't keep a value from the earlier build.
    record->caption = TWideString();
    record->setImage(nullptr);
    record->imageWidth = 0;
    record->imageHeight = 0;
    record->visible = true;
    record->enable = true;
    record->checked = false;
    PropertyList* properties = record->getPropertyList();
    // While the row reads its element, attributes that name a record property, such as caption or
    // checked, are written to the record and go no further. The rest, id and name among them, are
    // left for the row view itself.
    row->setAttrParseHook([record, properties](const char* name, tAttrValue& value, ResContext* context) {
        Property* property = properties->findProperty(name);
        if (!property)
            return PARSE_UNHANDLED;
        property->applyAttrValue(context, record, value);
        return PARSE_HANDLED;
    });
    row->initWithXmlNode(node, ctx);
    // The hook must not outlast this one load. The separator rule may load another layout into the
    // same row, and its attributes would then end up in the record.
    row->setAttrParseHook(nullptr);
    // Both sizes are needed: an element with an imageWidth of 16 and no imageHeight leaves the
    // drawable at its own size.
    const bool sized = record->image && record->imageWidth > 0 && record->imageHeight > 0;
    if (sized) {
        const RectInt bounds { 0, 0, record->imageWidth, record->imageHeight };
        if (!(record->image->getBounds() == bounds))
            record->image->setBounds(bounds);
    }
    applyRecordToRow(record, rowBuilder, row);
    // Comes after applyRecordToRow, which is what puts the image on the row in the first place.
    if (sized)
        rowBuilder->setLeftDrawableSize(tLayoutParam { tLayoutParam::MODE_FIXED, record->imageWidth },
            tLayoutParam { tLayoutParam::MODE_FIXED, record->imageHeight });
    updateInitItemIndicator(record, row);
}

void tpopupmenuListViewData::noteSubMenus()
{
    // Starts from false so that the flag can also fall, for instance after a rebuild with no
    // sub-menu left.
    m_hasSubMenus = false;
    for (tPopupMenuItemDatas* item : m_items)
        m_hasSubMenus |= item->hasSubMenu();
}

void tpopupmenuListViewData::watchRowClicks(View* row)
{
    row->setOnClickListener([this](View* view, tClickNotifyParams* params) { onRowClick(view, params); },
        kRowClickId);
}

void tpopupmenuListViewData::onRowClick(View* row, tClickNotifyParams* params)
{
    PopupMenuListView* list = m_owner;
    // The index is looked up at the time of the click instead of being captured with the listener,
    // so it stays right after rows have been added or rebuilt.
    const int index = list->getItemIndexOfView(row);
    if (index < 0 || !params)
        return;
    tPopupMenuItemDatas* record = index < static_cast<int>(m_items.size()) ? m_items[static_cast<size_t>(index)]
                                                                            : nullptr;
    // A separator or a disabled item is no choice.
    if (!row->isEnabled() || (record && (!record->enable || isSeparatorCaption(record->caption))))
        return;
    // Handlers of the click may close the menu or remove its rows. The holds keep the list and the
    // row valid for the onItemClick call at the end.
    tViewHold hold(list);
    tViewHold holdRow(row);
    const PointInt point = View::mapPointToAncestor(row, list, params->x, params->y);
    const uint32_t flags = static_cast<uint32_t>(params->flags);
    Message click(MSG_CLICK, point.x, point.y);
    click.flags = MSGFLAG_PATH;
    // The list's id is what PopupMenu::onMessage looks for before it offers the click to the owner
    // under the menu's id. The item index travels in params[3] and the click flags in params[2].
    click.viewId = static_cast<uint32_t>(list->getId());
    click.params[2] = flags;
    click.params[3] = index;
    // The message goes to one receiver only: the menu that holds the list, else the list's window,
    // else the list itself when it has neither.
    if (auto* menu = dynamic_cast<PopupMenu*>(list->getParent()))
        menu->onMessage(click);
    else if (auto* window = dynamic_cast<Window*>(list->getWindow()))
        window->onMessage(click);
    else
        list->onClick(point, index, flags);
    // Runs after the message whoever received it, so the owner hears of the click before the item
    // handlers can hide the menu.
    list->onItemClick(row, index, static_cast<int>(flags));
}

// ---- Keys.

bool tpopupmenuListViewData::isChoosable(int index)
{
    // Applies the same conditions as onRowClick and also asks that the row be shown, so the keys
    // never stop on an item that a click would refuse.
    View* row = m_owner->getItemView(index);
    tPopupMenuItemDatas* record = m_owner->getItem(index);
    return row && row->getVisibility() == VISIBILITY_SHOWN && row->isEnabled()
        && !(record && (!record->enable || isSeparatorCaption(record->caption)));
}

bool tpopupmenuListViewData::onKey(const tKeyNotifyParams* key)
{
    const int kUp = 38;
    const int kDown = 40;
    const int kRight = 39;
    const int kEnter = 13;
    // Acts on the press alone; a release is reported as unhandled and goes on to the list's own
    // handling.
    if (!key || !key->down)
        return false;
    PopupMenuListView* list = m_owner;
    const int count = list->getItemsCount();
    const int current = list->getSelectIndex();
    if (key->keyCode == kUp || key->keyCode == kDown) {
        const int step = key->keyCode == kUp ? -1 : 1;
        int index = current;
        // One try for each row at most, so a menu in which nothing can be chosen ends the search.
        // With no rows the loop is skipped, and the remainder by zero with it.
        for (int tries = 0; tries < count; ++tries) {
            // Wraps at both ends. With 4 rows, Down from 3 gives (3 + 1 + 4) % 4 = 0 and Up from 0
            // gives (0 - 1 + 4) % 4 = 3. Without a current item, Down starts at 0 and Up at 3.
            index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
            if (isChoosable(index)) {
                list->setSelectIndex(index, true);
                return true;
            }
        }
        // The key counts as handled even when nothing could be chosen, so it does not reach the
        // list's own key handling.
        return true;
    }
    if (current < 0 || !isChoosable(current))
        return false;
    View* row = list->getItemView(current);
    if (key->keyCode == kEnter) {
        // Enter is turned into a click in the middle of the row, at (60, 12) for a row of 120 by
        // 24, and takes the same path as the mouse with the same checks.
        tClickNotifyParams params { row->getRect().width / 2, row->getRect().height / 2, current, 0 };
        onRowClick(row, &params);
        return true;
    }
    if (key->keyCode == kRight && current < static_cast<int>(m_items.size())) {
        // Hiding the other sub-menu makes onChildMenuHide set m_openSubIndex back to -1. With 1
        // open and 3 current, the test below then compares -1 with 3 and opens the new one.
        if (m_openSubIndex >= 0 && m_openSubIndex != current && m_openSubList) {
            if (View* subMenu = m_openSubList->getParent())
                subMenu->hide();
        }
        if (m_openSubIndex != current)
            openSubMenu(current, row);
        return true;
    }
    return false;
}

// ---- Hover and sub-menus.

void tpopupmenuListViewData::onPointerEntered(int viewId)
{
    PopupMenuListView* list = m_owner;
    MLOG(20, kTag, "PopupMenuListView::onMessage(msg):msg_kelm_inner_set_movein:%d", viewId);
    const bool quiet = View::quietLookup();
    View::setQuietLookup(true);
    View* view = viewId > 0 ? list->findViewById(viewId, true) : nullptr;
    View::setQuietLookup(quiet);
    if (!view) {
        MLOG(20, kTag, "PopupMenuListView::onMessage(msg):msg_kelm_inner_set_movein:index:null");
        m_hoverIndex = -1;
        return;
    }
    // The view entered may lie inside a row, such as its caption, so it is traced back to the
    // index of its row.
    const int index = list->getItemIndexOfView(view);
    MLOG(20, kTag, "PopupMenuListView::onMessage(msg):msg_kelm_inner_set_movein:index:%d", index);
    // Moving between the views of one row must not restart the delay, or the sub-menu would not
    // open while the pointer keeps moving there.
    if (index == m_hoverIndex)
        return;
    m_hoverIndex = index;
    // The pending delay belonged to the row just left; the new row has to earn its own.
    stopSubPopMenuTimer();
    // Nothing is to be opened or closed here. The second case is the pointer returning to the row
    // whose sub-menu is open, which then stays open.
    if ((m_openSubIndex < 0 && !m_hasSubMenus) || index == m_openSubIndex)
        return;
    const bool itemHasSubMenu = index >= 0 && index < static_cast<int>(m_items.size())
        && m_items[static_cast<size_t>(index)]->hasSubMenu();
    // The delay also serves to close. With the sub-menu of row 2 open and the pointer on row 4,
    // which has none, the timer still starts so that the sub-menu of row 2 is hidden.
    if (m_openSubIndex >= 0 || itemHasSubMenu)
        startSubPopMenuTimer();
    else
        MLOG(20, kTag,
            "tpopupmenuListViewData::delayCloseSubMenuOrShowSubMenu():current item has no submenu,and no submenu "
            "showing ,so ignore.");
}

void tpopupmenuListViewData::startSubPopMenuTimer()
{
    MLOG(20, kTag, "startSubPopMenuTimer()");
    // The timer is made once and restarted for each row. Its callback captures this object, which
    // is why the destructor stops it.
    if (!m_subMenuTimer) {
        m_subMenuTimer = new ViewTimer(m_owner,
            new zarn::tNotifyFunction<tTimerResult>([this]() { return onSubPopMenuTimer(); }), kSubMenuDelayMs, 0, 0,
            "subpopmenu");
        m_subMenuTimer->addRef();
    }
    m_subMenuTimer->start(kSubMenuDelayMs, 1);
}

void tpopupmenuListViewData::stopSubPopMenuTimer()
{
    MLOG(20, kTag, "stopSubPopMenuTimer()");
    if (m_subMenuTimer)
        m_subMenuTimer->stop();
}

tTimerResult tpopupmenuListViewData::onSubPopMenuTimer()
{
    MLOG_SCOPE(19, kTag, "tpopupmenuListViewData::onSubPopMenuTimer()");
    PopupMenuListView* list = m_owner;
    tViewHold hold(list);
    // The view under the pointer is asked from the window again when the delay is over, instead of
    // trusting the index stored when the delay began.
    auto* window = dynamic_cast<Window*>(list->getWindow());
    View* hovered = window ? window->getHoverView() : nullptr;
    if (!hovered) {
        MLOG(18, kTag, "%s,itemview is null.", list->toString().c_str());
        return TIMER_END;
    }
    const int index = list->getItemIndexOfView(hovered);
    MLOG(20, kTag, "tpopupmenuListViewData::onSubPopMenuTimer():itemindex:%d,pview:%s", index,
        hovered->toString().c_str());
    if (index < 0 || index == m_openSubIndex)
        return TIMER_END;
    // The open sub-menu has to go first. Hiding it clears m_openSubIndex and m_openSubList through
    // onChildMenuHide, and openSubMenu then fills them for the new one.
    if (m_openSubIndex >= 0) {
        View* subMenu = m_openSubList ? m_openSubList->getParent() : nullptr;
        if (subMenu)
            subMenu->hide();
        else
            ZASSERT_AT("kelm::tpopupmenuListViewData::onSubPopMenuTimer");
    }
    // openSubMenu takes the record without checking the index, so the bound is tested here. For an
    // item without sub-items the call only returns, and closing the old sub-menu was the whole
    // effect.
    if (index < static_cast<int>(m_items.size()))
        openSubMenu(index, list->getItemView(index));
    return TIMER_END;
}

void tpopupmenuListViewData::openSubMenu(int index, View* row)
{
    // The index must be within m_items, and callers have already closed a sub-menu open for
    // another item, since the links below are simply overwritten.
    tPopupMenuItemDatas* record = m_items[static_cast<size_t>(index)];
    // An item marked by its sub-menu text alone has nothing to open.
    if (!record->hasSubItems() || !row)
        return;
    PopupMenuListView* list = m_owner;
    View* window = list->getWindow();
    if (!window)
        return;
    // Made in this list's context, so that it looks like its parent (its
    // style, check mark and indicator come from the theme).
    auto* menu = new PopupMenu(list->getResContext());
    // Keeps the new menu alive to the end of this method, whatever happens to its place in the
    // window while it is being filled and shown.
    tViewHold holdMenu(menu);
    window->addChild(menu, -2);
    for (tPopupMenuItemDatas* item : *record->subItems) {
        tPopupMenuItemBuilder* builder = menu->addItem(item->caption, item->image, item->checked, item->tag);
        if (builder) {
            // addItem makes each item enabled and shown, so those two states of the sub-item are
            // carried over separately.
            builder->setEnable(item->enable);
            builder->setVisible(item->visible);
        }
    }
    // The row's top-right corner in the coordinates of the window that
    // holds the menus: through this list's menu, placed in that window.
    const RectInt rect = row->getRect();
    View* parentMenu = list->getParent();
    // For a row at (2, 30) and 120 wide in a list at its menu's origin, the corner is (122, 30).
    // With that menu placed at (200, 100), the sub-menu opens at (322, 130).
    PointInt at = View::mapPointToAncestor(list, parentMenu, rect.x + rect.width, rect.y);
    if (parentMenu && parentMenu != window && parentMenu->getParent() == window) {
        at.x += parentMenu->getLeftParam().value;
        at.y += parentMenu->getTopParam().value;
    }
    menu->setPosition(at.x, at.y);
    PopupMenuListView* subList = menu->getListView();
    // The links are set before show. The parent's window may lose the focus as the sub-menu
    // appears, and its onWinKillFocus stays open only if m_openSubIndex is already set.
    subList->m_data->m_caller = list;
    m_openSubIndex = index;
    m_openSubList = subList;
    menu->show();
}

void PopupMenuListView::onChildMenuHide()
{
    tpopupmenuListViewData* data = m_data;
    PopupMenuListView* subList = data->m_openSubList;
    // Cleared before anything else, so that if this menu is hidden below, its own closing no
    // longer finds a sub-menu to hide.
    data->m_openSubIndex = -1;
    data->m_openSubList = nullptr;
    View* parent = getParent();
    // The closed sub-menu goes for good once its hiding is over: every
    // opening makes a new one.
    if (subList) {
        subList->m_data->m_caller = nullptr;
        if (auto* subMenu = dynamic_cast<PopupMenu*>(subList->getParent())) {
            // The reference taken here is given back by the deleter when the last copy of the
            // runnable is gone. A shared pointer is used because the runnable may be copied.
            subMenu->addRef();
            std::shared_ptr<PopupMenu> hold(subMenu, [](PopupMenu* menu) { menu->release(); });
            // This method is called from inside the sub-menu's own hiding, so taking its window
            // and view apart is put off until that call has returned.
            postRunnable(
                [hold]() {
                    PopupMenu* menu = hold.get();
                    // A sub-menu shown again before the runnable comes up is left in place.
                    if (menu->getVisibility() == VISIBILITY_SHOWN)
                        return;
                    if (PlatformWindow* platform = menu->getPlatformWindow(); platform && platform->getHandle())
                        platform->destroy();
                    if (View* holder = menu->getParent())
                        holder->removeChild(menu);
                },
                "popupmenu.release.submenu");
        }
    }
    if (!parent) {
        ZASSERT_AT("kelm::PopupMenuListView::onChildMenuHide");
        return;
    }
    // Closing along with this menu: nothing more to decide.
    if (parent->getVisibility() != VISIBILITY_SHOWN)
        return;
    // A menu that has the focus stays open when its sub-menu closes.
    if (isControlStateOn(parent->getControlStates(), STATE_FOCUSED))
        return;
    auto* window = dynamic_cast<Window*>(parent);
    View* hover = window ? window->getHoverView() : nullptr;
    // The pointer is still over this menu, so the user is going on in it. It stays and is
    // activated, which lets a later loss of focus close it.
    if (window && window->getHoverViewId() != -1 && hover) {
        MLOG(20, kTag, "PopupMenuListView::onChildMenuHide()，hovered,stay self:%s", toString().c_str());
        if (PlatformWindow* platform = window->getPlatformWindow())
            platform->activate();
        return;
    }
    // Neither focused nor under the pointer, so this level closes too. Its own hiding then reports
    // to the list that opened it, and so on up the chain.
    parent->hide();
    MLOG(20, kTag, "PopupMenuListView::onChildMenuHide()，not hover,so hide self:%s", toString().c_str());
}

// ---- Outside presses of a list shown by itself.

void tpopupmenuListViewData::watchOutsidePresses()
{
    PopupMenuListView* list = m_owner;
    View* parent = list->getParent();
    View* window = list->getWindow();
    // Called on attaching and on each change of visibility, since either may come last. It
    // registers only for a shown list in a window and only once; a list inside a PopupMenu is left
    // out because that menu closes by losing the focus.
    if (list->getVisibility() != VISIBILITY_SHOWN || !parent || dynamic_cast<PopupMenu*>(parent) || !window
        || !m_outsidePressListener.isEmpty())
        return;
    char id[48];
    // The address in the id keeps two lists registered on the same window apart, so removing one
    // handler leaves the other.
    snprintf(id, sizeof(id), "popmenuv_%p", static_cast<void*>(this));
    m_outsidePressListener = id;
    m_outsidePressWindow = window;
    window->registerNotify(
        "dov",
        [this](View* owner, int64_t value) {
            View* capture = reinterpret_cast<View*>(value);
            // Walks from the view passed in up through its parents. If this list is among them the
            // press was inside and nothing happens; a null view has no parents to walk and hides
            // the list.
            for (View* view = capture; view; view = view->getParent()) {
                if (view == m_owner)
                    return;
            }
            m_owner->hide();
            owner->unregisterNotifyInCalling();
            // Emptying the id lets the next showing register again. The hide call above also
            // reaches watchOutsidePresses, which does nothing there as the list is no longer
            // shown.
            m_outsidePressListener = TAnsiString();
            m_outsidePressWindow = nullptr;
        },
        id);
}

void tpopupmenuListViewData::unwatchOutsidePresses()
{
    if (m_outsidePressListener.isEmpty())
        return;
    if (m_outsidePressWindow)
        m_outsidePressWindow->unregisterNotifyById("dov", m_outsidePressListener.c_str());
    // Forgetting the id and the window together makes a second call do nothing and allows a new
    // registration.
    m_outsidePressListener = TAnsiString();
    m_outsidePressWindow = nullptr;
}

// ---- PopupMenuListView.

PopupMenuListView::PopupMenuListView(ResContext* context) : RichListView(nullptr)
{
    // The base class is built without the context, because virtual calls made during its
    // construction could not reach this class. The context is applied at the end, when the private
    // data that receives the menu's properties exists.
    m_data = new tpopupmenuListViewData(this);
    setDrawSelectionRectEnable(false);
    setSizeMode(tLayoutParam::MODE_WRAP_CONTENT, tLayoutParam::MODE_WRAP_CONTENT);
    d->minwidth = scaled(66);
    d->minheight = scaled(30);
    if (PlatformScreen* screen = platformScreen()) {
        d->maxwidth = screen->getScreenWidth(0);
        d->maxheight = screen->getScreenHeight(0);
    }
    const int padding = scaled(2);
    setPaddings(tBoxSides { padding, padding, padding, padding });
    setBorderWidth(scaled(2));
    if (context) {
        tAttrValue border("?listViewBorder");
        ColorStateList colors;
        colors.addRef();
        colors.setColor(border.readColor(context));
        setBorderColor(colors);
        colors.releaseKeepingObject();
    }
    // The menu works on the view of every item, for instance to line up the captions, so all rows
    // are loaded and not just some of them.
    listImpl()->m_loadAllItems = true;
    listImpl()->updateLoadItems();
    if (context) {
        // Raised so that PopupMenu::onWillLoadXMLNode does not apply the same styles to this list
        // again.
        m_data->m_contextApplied = true;
        initWithResContext(context);
        listImpl()->buildItemColors(context);
    }
}

PopupMenuListView::~PopupMenuListView()
{
    // The open sub-menu (a child of the window) forgets its caller.
    if (m_data->m_openSubList)
        m_data->m_openSubList->m_data->m_caller = nullptr;
    // The caller's links are cleared only if they still point here, since it may have opened
    // another sub-menu since.
    if (m_data->m_caller && m_data->m_caller->m_data->m_openSubList == this) {
        m_data->m_caller->m_data->m_openSubList = nullptr;
        m_data->m_caller->m_data->m_openSubIndex = -1;
    }
    delete m_data;
    m_data = nullptr;
}

std::vector<TAnsiString> PopupMenuListView::getDefaultStyleNames()
{
    std::vector<TAnsiString> names = RichListView::getDefaultStyleNames();
    names.emplace_back("kelm:popupMenuViewStyle");
    return names;
}

void PopupMenuListView::onInitPropertyList(PropertyList* list)
{
    // The menu's properties are added while the flag is down, and onPropertiesDeclared raises it
    // afterwards. arePropertiesDeclared asks for this flag as well as the base class's, so both
    // sets are sure to be declared.
    if (!m_menuPropertiesDeclared) {
        list->addProperty("checkedImage", PROPTYPE_NAME, &m_data->m_checkedImage);
        list->addProperty("subIndicatorImage", PROPTYPE_NAME, &m_data->m_subIndicatorImage);
        list->addProperty("seperatorView", PROPTYPE_NAME, &m_data->m_seperatorView);
    }
    RichListView::onInitPropertyList(list);
}

void PopupMenuListView::onPropertiesDeclared()
{
    m_menuPropertiesDeclared = true;
    RichListView::onPropertiesDeclared();
}

bool PopupMenuListView::arePropertiesDeclared()
{
    return m_menuPropertiesDeclared && RichListView::arePropertiesDeclared();
}

void PopupMenuListView::onDidXmlLoaded(tparseResult childrenResult)
{
    // A list that was configured by an element of its own counts as having its context applied.
    m_data->m_contextApplied = true;
    RichListView::onDidXmlLoaded(childrenResult);
}

void PopupMenuListView::onAfterLoad()
{
    RichListView::onAfterLoad();
    // Rows may have gained or lost images during loading, so the left-image column is worked out
    // again from what they show now.
    updateHasLeftImages();
}

bool PopupMenuListView::onSaveSubNodes(XmlNode* element)
{
    tXmlNodePtr node = element ? element->getNode() : nullptr;
    XmlDocument* document = node ? XmlDocument::ofNode(node) : nullptr;
    if (!document)
        return true;
    // Writes one `item` element for each record, in their order, whether or not rows exist. The
    // nodes are allocated by the document, which therefore owns them.
    for (tPopupMenuItemDatas* item : m_data->m_items) {
        tXmlNodePtr child = document->allocate_node(rapidxml::node_element, document->allocate_string("item"));
        node->append_node(child);
        XmlNode handle(child);
        item->getPropertyList()->saveToXmlNode(getResContext(), item, &handle);
    }
    return true;
}

bool PopupMenuListView::onMessage(Message& message)
{
    // Entering a view is only noted here and still goes on to the base class, whereas a key used
    // by the menu ends here.
    if (message.id == MSG_MOUSE_IN)
        m_data->onPointerEntered(static_cast<int>(message.params[0]));
    if (message.id == MSG_KEY && m_data->onKey(reinterpret_cast<const tKeyNotifyParams*>(message.params[0])))
        return true;
    return RichListView::onMessage(message);
}

void PopupMenuListView::onDidAttachWindow(View* window)
{
    RichListView::onDidAttachWindow(window);
    m_data->watchOutsidePresses();
}

void PopupMenuListView::onDidVisibleChanged()
{
    RichListView::onDidVisibleChanged();
    m_data->watchOutsidePresses();
}

bool PopupMenuListView::applyItemStyle(View* row, int index, const tRichListViewItemStyle& style)
{
    // The listener is set before the separator case returns, so every row has it. A click on a
    // separator is then turned down in onRowClick.
    if (row)
        m_data->watchRowClicks(row);
    // A separator skips the base styling, which works from the texts that the rule has just
    // hidden.
    if (isSeparatorCaption(style.m_leftText)) {
        m_data->applySeparatorRule(row, style.m_leftText);
        return true;
    }
    return RichListView::applyItemStyle(row, index, style);
}

void PopupMenuListView::ensureItemViews()
{
    tpopupmenuListViewData* data = m_data;
    if (!data->m_itemsDirty)
        return;
    tViewHold hold(this);
    // Lowered before the rows are built, so a nested call during the build returns at once instead
    // of clearing the rows that are being made.
    data->m_itemsDirty = false;
    clearItems();
    bool leftImages = false;
    // Copied: building a row may not change the records, but holds them anyway.
    std::vector<tPopupMenuItemDatas*> items = data->m_items;
    for (tPopupMenuItemDatas* item : items)
        item->addRef();
    for (tPopupMenuItemDatas* record : items) {
        tRichListViewItemBuilder* rowBuilder = addItem(record->image, record->caption);
        View* row = rowBuilder ? rowBuilder->getItemView() : nullptr;
        if (!row)
            continue;
        if (record->data)
            rowBuilder->setData(record->data);
        row->impl()->autoEffect = true;
        // An item from a layout reads its element again at each build, while one added from code
        // is shown from the values in its record.
        if (record->layoutNode) {
            tPopupMenuViewItemBuilderImpl builder(data);
            builder.retarget(record, rowBuilder);
            data->initItemFromXml(record, rowBuilder, record->layoutNode);
        } else {
            data->applyRecordToRow(record, rowBuilder, row);
            data->updateInitItemIndicator(record, row);
        }
        // A checked item counts only if the mark's drawable could be loaded; otherwise it shows
        // nothing on the left.
        if (record->image || (record->checked && data->checkedDrawable()))
            leftImages = true;
    }
    for (tPopupMenuItemDatas* item : items)
        item->release();
    if (leftImages)
        setHasLeftImages(true);
    data->noteSubMenus();
}

tPopupMenuItemBuilder* PopupMenuListView::appendItem(const TWideString& caption, Drawable* image, bool checked, int tag)
{
    tpopupmenuListViewData* data = m_data;
    // The reference that comes with the copy passes to m_items, which releases it in the
    // destructor of the private data.
    tPopupMenuItemDatas* record = data->m_itemDefaults->copyValues();
    record->caption = caption;
    record->setImage(image);
    record->checked = checked;
    record->visible = true;
    record->enable = true;
    record->tag = tag;
    data->m_items.push_back(record);
    // The new record gets its row right here, so nothing is left to build. That holds only if
    // ensureItemViews has run before, as PopupMenu::addItem sees to.
    data->m_itemsDirty = false;
    tRichListViewItemBuilder* rowBuilder = addItem(image, caption);
    View* row = rowBuilder ? rowBuilder->getItemView() : nullptr;
    if (row)
        row->impl()->autoEffect = true;
    // A row added while the rows keep a left-image place keeps it too.
    TextView* left = leftViewOf(row);
    if (left && !image && data->m_hasLeftImages)
        left->setDrawableLeft(data->m_placeholder, kUnsetSize, kUnsetSize);
    // The shared builder moves to the new item before it is returned, releasing the record it held
    // before.
    data->m_rowBuilder->retarget(record, rowBuilder);
    if (row && isSeparatorCaption(caption))
        data->applySeparatorRule(row, caption);
    return data->m_rowBuilder;
}

void PopupMenuListView::addLayoutItem(XmlNode* element)
{
    auto* record = new tPopupMenuItemDatas();
    record->addRef();
    // The record gets a handle of its own on the element's node, which its destructor deletes.
    // Caption and image stay unset until ensureItemViews reads the element.
    record->layoutNode = new XmlNode(element->getNode());
    m_data->m_items.push_back(record);
    m_data->m_itemsDirty = true;
}

void PopupMenuListView::setHasLeftImages(bool on)
{
    tpopupmenuListViewData* data = m_data;
    if (on == data->m_hasLeftImages)
        return;
    data->m_hasLeftImages = on;
    const int count = getItemsCount();
    for (int i = 0; i < count; ++i) {
        TextView* left = leftViewOf(getItemView(i));
        if (!left)
            continue;
        // Only rows with an empty left side get the placeholder; an image or a check mark already
        // there stays.
        if (on && !left->getDrawable(TextView::DRAWABLE_LEFT)) {
            if (!data->m_placeholder->getResContext())
                data->m_placeholder->setResContext(getResContext(), true);
            left->setDrawableLeft(data->m_placeholder, kUnsetSize, kUnsetSize);
        } else if (!on && left->getDrawable(TextView::DRAWABLE_LEFT)) {
            left->setDrawableLeft(nullptr, kUnsetSize, kUnsetSize);
        }
    }
}

void PopupMenuListView::updateHasLeftImages()
{
    const int count = getItemsCount();
    bool any = false;
    for (int i = 0; i < count && !any; ++i) {
        TextView* left = leftViewOf(getItemView(i));
        Drawable* drawable = left ? left->getDrawable(TextView::DRAWABLE_LEFT) : nullptr;
        // The placeholder does not count as an image. If it did, the column would keep itself
        // alive after the last real image was gone.
        any = drawable && drawable != m_data->m_placeholder;
    }
    setHasLeftImages(any);
}

// Counts the records, which can differ from the number of rows while layout items wait to be
// built.
int PopupMenuListView::getItemCount() const
{
    return static_cast<int>(m_data->m_items.size());
}

// The record is borrowed, so a caller that keeps it needs a reference of its own. An index out of
// range gives null instead of an assertion.
tPopupMenuItemDatas* PopupMenuListView::getItem(int index) const
{
    if (index < 0 || index >= getItemCount())
        return nullptr;
    return m_data->m_items[static_cast<size_t>(index)];
}

int PopupMenuListView::getOpenSubIndex() const { return m_data->m_openSubIndex; }
PopupMenuListView* PopupMenuListView::getOpenSubList() const { return m_data->m_openSubList; }
int PopupMenuListView::getHoverIndex() const { return m_data->m_hoverIndex; }
PopupMenuListView* PopupMenuListView::getCaller() const { return m_data->m_caller; }
bool PopupMenuListView::hasLeftImages() const { return m_data->m_hasLeftImages; }
bool PopupMenuListView::hasSubMenus() const { return m_data->m_hasSubMenus; }
Drawable* PopupMenuListView::getPlaceholder() const { return m_data->m_placeholder; }
bool PopupMenuListView::isContextApplied() const { return m_data->m_contextApplied; }
void PopupMenuListView::setContextApplied(bool applied) { m_data->m_contextApplied = applied; }

} // namespace kelm
