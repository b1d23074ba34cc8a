#pragma once
// The scrolling list control: a number of items the owner only counts, whose
// data is asked for when an item first needs it, and whose views exist only
// for the items in or next to the visible area (the working views). Item
// views come from an item layout, a creation callback or a virtual operation,
// are filled by a bind callback and recycled through a view cache when they
// scroll out. Lines run top to bottom; in icon mode items of a line run left
// to right. A rectangle hook switches the list to precomputed item
// rectangles. Every callback exists twice: a settable callable, asked first,
// and a virtual operation used when the callable is empty.
//
// The private record `tlistviewimpl` (listview_impl.h) holds the state. UI
// thread only.

#include <cstdint>
#include <functional>
#include "kelm/control/tindexlist.h"
#include "kelm/view/view.h"

namespace kelm {

class ListViewHeader;
struct tlistviewimpl;

// The kind of an item-bind call.
enum tBindItemType {
    bindInit = 0,     // a view was created or taken from the cache for the item
    bindUpdate = 1,   // the item's content changed; the view stays
};

// Flags of ListView::setItemsCount.
enum tItemsCountFlags : unsigned {
    ITEMS_KEEP_SELECTION = 0x1,
    ITEMS_KEEP_FIRST_VISIBLE = 0x4,
    ITEMS_NO_ALIGN = 0x8,
    ITEMS_DEFERRED = 0x10,
};

class ListView : public View {
public:
    using tOnCreateItemView = std::function<View*(ListView* list, int index)>;
    using tOnItemViewCreated = std::function<void(ListView* list, View* view, int index)>;
    using tOnGetItemData = std::function<void*(ListView* list, int index)>;
    using tOnLayoutItemRects = std::function<void(ListView* list, const RectInt& client, RectInt* rects, int count)>;
    // sizes: count {width, height} pairs.
    using tOnMeasureItemSizes = std::function<void(ListView* list, const RectInt& visible, int* sizes, int count)>;
    using tOnBindItemView = std::function<void(ListView* list, View* view, int index, tBindItemType type)>;
    using tOnReleaseItemData = std::function<void(ListView* list, int reserved, void* data)>;
    using tOnInitColumnView = std::function<View*(ListView* list, View* row, int index, int cell, View* child)>;
    using tOnItemViewReleased = std::function<void(ListView* list, View* view, int index)>;
    using tOnItemClick = std::function<void(ListView* list, View* view, int index, int flags)>;
    using tOnDidSelectChanged = std::function<void(ListView* list, int index)>;
    using tCanReuseView = std::function<bool(ListView* list, View* view, int index)>;

    explicit ListView(ResContext* context = nullptr);
    ~ListView() override;

    // ---- Object, Component and View operations.
    int classId() const override { return CLASSID_LISTVIEW; }
    const char* className() const override { return "ListView"; }
    tparseResult onInitWithSubNode(XmlNode* element, ResContext* context) override;
    void onInitPropertyList(PropertyList* list) override;
    void onPropertiesDeclared() override;
    bool arePropertiesDeclared() override;
    void dumpResourceTree() override;
    using View::isOwnedView;
    // A working item view or a header column's cell.
    bool isOwnedView(View* view);
    void onDidSave() override;
    int indexOfChild(View* child) override;
    RectInt getTextMarginRect() override;
    bool onMessage(Message& message) override;
    bool onBeginDrag(const PointInt& penDown, const PointInt& current, uint32_t keyFlags) override;
    void onThemeChanged() override;
    bool onSaveChildNode(View* child, XmlNode* element) override;
    void onDrawText(Canvas& canvas) override;
    void onDidRectChanged(const RectInt& previous) override;
    void onDidScroll() override;
    void onDidCreateLayer() override;
    void onDidShownChanged(bool shown) override;
    int getHScrollbarNeed() override;
    int getVScrollbarNeed() override;
    void onMeasure(const tMeasureSpec& width, const tMeasureSpec& height, uint32_t flags) override;
    void onLayoutChildren(const RectInt& previous, uint32_t flags) override;
    RectInt getTextBoundsRect() override;
    RectInt getContentBounds() override;
    RectInt getScrollContentBounds() override;
    std::vector<TAnsiString> getDefaultStyleNames() override;

    // ---- The list's own virtual operations, in slot order.
    virtual void onItemClick(View* view, int index, int flags);
    virtual void onItemDoubleClick(View* view, int index, int x, int y, int flags);
    virtual void onDidSelectChanged(int index);
    virtual void* itemData(int index) { (void)index; return nullptr; }
    virtual void onBindItemView(View* view, int index, tBindItemType type) { (void)view; (void)index; (void)type; }
    virtual void onBindItemViewAfter(View* view, int index, tBindItemType type)
    {
        (void)view;
        (void)index;
        (void)type;
    }
    virtual View* onCreateItemView(int index) { (void)index; return nullptr; }
    // True: a subclass placed the working views itself.
    virtual bool onUpdateLoadItems() { return false; }
    // After setItemsCount rebuilt the item table.
    virtual void onInitItemsData() {}
    virtual bool canReuseView(View* view, int index) { (void)view; (void)index; return true; }
    virtual bool canSelectItemOnClick(int index, View* view) { (void)index; (void)view; return true; }
    // The view's rect grown by its margins.
    virtual RectInt onGetViewGlobalBounds(View* view);
    virtual void onClearItems() {}
    // True skips the re-placement of the working views.
    virtual bool onRecalculateWorkingViews() { return false; }
    // True: a subclass placed the items of the rectangle layout. all: every
    // item from first to last is placed, seen or not.
    virtual bool onLayoutCustomizeItems(const RectInt& visible, int first, int last, bool all)
    {
        (void)visible;
        (void)first;
        (void)last;
        (void)all;
        return false;
    }
    virtual void onDidContentSizeChanged(int width, int height) { (void)width; (void)height; }
    // True: a subclass scrolled the item into view itself.
    virtual bool onMakeFirstVisibleItem(int index, int offset)
    {
        (void)index;
        (void)offset;
        return false;
    }
    virtual bool onMakeVisible(int index) { (void)index; return false; }

    // ---- Items and their data.
    // Replaces every item by count new unloaded ones (tItemsCountFlags).
    void setItemsCount(int count, unsigned flags = 0);
    int getItemsCount() const;
    void clearItems(bool updateScrollbars = true);
    // Asks the data callback once per item (a null answer included).
    void* getItemData(int index);
    void setItemData(int index, void* data);
    View* getItemView(int index);
    // The working item whose view is the view or one of its ancestors, or -1.
    int getItemIndexOfView(View* view);
    void updateItem(int index);
    // now: at once; else once, on a later turn, however often asked.
    void updateItems(bool now, int mode = 0);
    void setItemHeight(int height);
    int getItemHeight() const;
    void setEmptyHint(const TWideString& hint);
    const TWideString& getEmptyHint() const;
    bool getItemCustomizeRect(int index, RectInt& out);
    // Static lists: the view becomes the next item; answers its index.
    int addItemView(View* view, XmlNode* element);
    void setListMode(int mode);
    int getListMode() const;
    void setItemModel(const char* layoutName);
    void setMultiSelect(bool on);
    bool isMultiSelect() const;

    // ---- Scrolling.
    void makeVisible(int index);
    // The item's top `offset` pixels below the top of the scroll view rect.
    void makeFirstVisibleItem(int index, int offset);
    void makeLastVisibleItem(int index);
    // The first and last working items visible in the visible area, or -1.
    int getFirstVisibleIndex();
    int getLastVisibleIndex();

    // ---- Selection (listview_select.cpp).
    // A new list: empty without a current item, the selected items, else the
    // current item alone.
    TIndexList getSelectIndexs();
    int getSelectIndex() const;
    void setSelectIndex(int index, bool clearOthers = true);
    void setSelectIndexs(const TIndexList& indexes);
    void selectAll();
    void inverse();
    void setDrawSelectionRectEnable(bool on);

    ListViewHeader* getHeader();

    // ---- Callback setters; an empty callable clears the hook.
    void setOnCreateItemView(tOnCreateItemView callback);
    void setOnItemViewCreated(tOnItemViewCreated callback);
    void setOnGetItemData(tOnGetItemData callback);
    void setOnLayoutItemRects(tOnLayoutItemRects callback);
    void setOnMeasureItemSizes(tOnMeasureItemSizes callback);
    void setOnBindItemView(tOnBindItemView callback);
    void setOnReleaseItemData(tOnReleaseItemData callback);
    void setOnBindItemViewAfter(tOnBindItemView callback);
    void setOnInitColumnView(tOnInitColumnView callback);
    void setOnItemViewReleased(tOnItemViewReleased callback);
    void setOnItemClick(tOnItemClick callback);
    void setOnItemDoubleClick(tOnItemClick callback);
    void setOnDidSelectChanged(tOnDidSelectChanged callback);
    void setCanReuseView(tCanReuseView callback);

    tlistviewimpl* listImpl() const { return m_list; }

private:
    bool m_listPropertiesDeclared { false };
    tlistviewimpl* m_list { nullptr };
};

} // namespace kelm
