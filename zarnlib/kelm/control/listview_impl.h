#pragma once
// The private record of a ListView and of its header, shared by the list's
// sources: listview.cpp (items, views, recycling), listview_layout.cpp (line
// layout, measuring, scrolling), listview_rects.cpp (item rectangles),
// listview_select.cpp (selection and input) and listviewheader.cpp. UI
// thread only.

#include <algorithm>
#include <memory>
#include <vector>
#include "kelm/control/listview.h"
#include "kelm/control/listviewheader.h"
#include "kelm/core/pointint.h"
#include "kelm/resource/colorstatelist.h"
#include "kelm/resource/component.h"
#include "zarn_common/tansistring.h"

namespace kelm {

class Layer;
class XmlNode;
struct tlistviewimpl;
class ListViewHeaderImpl;

// One item view of the working range or the cache.
struct tItemHolder {
    tItemHolder(View* itemView, int columns);
    ~tItemHolder();
    tItemHolder(const tItemHolder&) = delete;
    tItemHolder& operator=(const tItemHolder&) = delete;

    int lineHeight { 0 };   // the line extent the layout wrote
    View* view { nullptr };   // one reference held
    int lineFirst { -1 };   // first and last item of the icon line
    int lineLast { -1 };
    std::vector<View*> cells;   // one per header column, not referenced
};

struct tItemRecord {
    bool loaded { false };
    void* data { nullptr };   // the application's
};

// The item records, in pages made when an item of the page is first used:
// a list of a hundred million items holds a page pointer per 1024 items
// until its items are asked for.
class tItemRecords {
public:
    size_t size() const { return m_size; }
    void assign(size_t count)
    {
        m_pages.clear();
        m_pages.resize((count + kPage - 1) / kPage);
        m_size = count;
    }
    tItemRecord& operator[](size_t index)
    {
        std::unique_ptr<tItemRecord[]>& page = m_pages[index / kPage];
        if (!page)
            page.reset(new tItemRecord[kPage]());
        return page[index % kPage];
    }
    void emplace_back()
    {
        if (m_size % kPage == 0)
            m_pages.emplace_back();
        ++m_size;
    }
    void swap(tItemRecords& other)
    {
        m_pages.swap(other.m_pages);
        std::swap(m_size, other.m_size);
    }
    // The pages made so far.
    size_t pagesMade() const
    {
        size_t made = 0;
        for (const auto& page : m_pages)
            made += page ? 1 : 0;
        return made;
    }
    template <typename Visit>
    void forEachLoaded(Visit visit) const
    {
        for (size_t p = 0; p < m_pages.size(); ++p) {
            if (!m_pages[p])
                continue;
            const size_t end = std::min(kPage, m_size - p * kPage);
            for (size_t i = 0; i < end; ++i) {
                if (m_pages[p][i].loaded)
                    visit(m_pages[p][i]);
            }
        }
    }

private:
    static constexpr size_t kPage = 1024;
    std::vector<std::unique_ptr<tItemRecord[]>> m_pages;
    size_t m_size { 0 };
};

class ListViewHeaderItemImpl : public ListViewHeaderItem, public Component {
public:
    explicit ListViewHeaderItemImpl(ListViewHeaderImpl* header, View* cell);

    void setCaption(const TWideString& caption) override;
    TWideString getCaption() override;
    void setResizable(bool on) override { m_resizable = on; }
    bool isResizable() override { return m_resizable; }
    void setAutoSpring(bool on) override;
    bool isAutoSpring() override { return m_autoSpring; }
    void setAutoResize(bool on) override { m_autoResize = on; }
    bool isAutoResize() override { return m_autoResize; }
    void setVisible(bool on) override { m_visible = on; }
    bool isVisible() override { return m_visible; }
    void setAllowClick(bool on) override;
    bool isAllowClick() override { return m_allowClick; }
    void setAssignViewIndex(int index) override { m_assignViewIndex = index; }
    int getAssignViewIndex() override { return m_assignViewIndex; }
    void setHasIndicator(bool on) override;
    bool hasIndicator() override { return m_hasIndicator; }
    void setOrderAsc(bool on) override;
    bool isOrderAsc() override { return m_orderAsc; }
    void setWidth(int width) override;
    int getWidth() override;
    View* getView() override { return m_cellView; }

    // Component: the column's properties, declared once.
    void onInitPropertyList(PropertyList* list) override;
    void onPropertiesDeclared() override { m_propertiesDeclared = true; }
    bool arePropertiesDeclared() override { return m_propertiesDeclared; }

    bool m_propertiesDeclared { false };
    View* m_cellView { nullptr };
    bool m_resizable { true };
    bool m_autoSpring { true };
    bool m_autoResize { true };
    bool m_visible { true };
    bool m_allowClick { true };
    bool m_hasIndicator { false };
    bool m_orderAsc { true };
    int m_assignViewIndex { -1 };
    // The cell's width when its rectangle last changed: a cell that only
    // moves (a column to its left was resized) changes no width.
    int m_lastWidth { 0 };
    ListViewHeaderImpl* m_header { nullptr };
};

class ListViewHeaderImpl : public ListViewHeader {
public:
    ListViewHeaderImpl(ListView* list, tlistviewimpl* listImpl);
    ~ListViewHeaderImpl() override;

    void show() override;
    void hide() override;
    bool isVisible() override;
    void setHeight(const tLayoutParam& height) override;
    int getHeight() override { return m_height; }
    View* getView() override { return m_headerView; }
    ListViewHeaderItem* addColumn() override;
    void setColumnCount(int count) override;
    int getColumnCount() override;
    ListViewHeaderItem* getColumn(int index) override;
    void setBackground(Drawable* drawable) override;
    Drawable* getBackground() override { return m_background; }
    void setItemBackground(Drawable* drawable) override;
    Drawable* getItemBackground() override { return m_itemBackground; }
    void setOnColumnWidthChanged(tOnColumnWidthChanged callback) override;
    void setOnColumnClick(tOnColumnClick callback) override;

    // The header view's outer height while it is shown, else 0: the rows
    // start below it.
    int shownHeight();
    void ensureView();
    // The `Header` element of a list layout.
    void loadFromNode(XmlNode* element, ResContext* context);
    // Row cells (collected at init, laid under the columns after binding).
    void collectRowCells(tItemHolder* holder, int index);
    void layoutRowCells(tItemHolder* holder);
    bool isColumnCell(View* view) const;
    int columnIndexOf(const ListViewHeaderItemImpl* column) const;
    int shownCellCount() const;
    // Message hook of every cell: the resize edge.
    bool handleCellMessage(View* cell, Message& message);
    void onCellRectChanged(View* cell);
    void onCellClicked(View* cell);
    void updateInset();
    // At the top of the client rect, offset by the scroll position.
    void placeView();
    void updatePlaceMarks();
    void applyWidth(View* cell, int width);

    View* m_headerView { nullptr };   // a child of the list
    int m_height { 30 };
    ListView* m_listView { nullptr };
    tlistviewimpl* m_listImpl { nullptr };
    View* m_resizingColumnView { nullptr };
    int m_pressX { 0 };
    int m_lastColumnStartWidth { 0 };
    int m_resizingStartWidth { 0 };
    Drawable* m_background { nullptr };   // counted
    Drawable* m_itemBackground { nullptr };   // counted
    tOnColumnWidthChanged m_onColumnWidthChanged;
    tOnColumnClick m_onColumnClick;
    std::vector<ListViewHeaderItemImpl*> m_columns;   // owned (one reference each)
};

struct tlistviewimpl {
    explicit tlistviewimpl(ListView* list);
    ~tlistviewimpl();
    tlistviewimpl(const tlistviewimpl&) = delete;
    tlistviewimpl& operator=(const tlistviewimpl&) = delete;

    // ---- Items and views (listview.cpp).
    bool isStatic() const { return m_loadAllItems; }
    int workingCount() const { return static_cast<int>(m_workingViews.size()); }
    bool isWorking(int index) const
    {
        return m_firstWorkingIndex >= 0 && index >= m_firstWorkingIndex && index <= m_lastWorkingIndex;
    }
    tItemHolder* holderOf(int index) const
    {
        return isWorking(index) ? m_workingViews[static_cast<size_t>(index - m_firstWorkingIndex)] : nullptr;
    }
    View* viewOf(int index) const
    {
        tItemHolder* holder = holderOf(index);
        return holder ? holder->view : nullptr;
    }
    tItemHolder* abtainView(int index);
    View* createItemView(int index);
    void initItemView(tItemHolder* holder, View* view, int index, XmlNode* element);
    void applyStaticItemNode(View* view, XmlNode* element, bool sized);
    void releaseItemView(tItemHolder* holder, int index);
    void releaseWorkingViews();
    void releaseFront(int count);
    void releaseBack(int count);
    void deleteCache();
    void bind(View* view, int index, tBindItemType type);
    void updateItemViewStates();
    void buildItemColors(ResContext* context);
    int columnCount();

    // ---- Line layout, measuring and scrolling (listview_layout.cpp).
    int headerHeight();
    RectInt getVisibleRect(bool scrollAxisOnly);
    RectInt outerRect(View* view);
    bool visibleIn(View* view, const RectInt& rect, bool scrollAxisOnly);
    bool isShownInTree();
    void updateLoadItems();
    void loadVisibleItems();
    View* firstShownWorkingView();
    View* lastShownWorkingView();
    int getFirstVisibleItemIndex(bool remove, const RectInt* rect, bool scrollAxisOnly);
    int getLastVisibleItemIndex(bool remove, const RectInt* rect, bool scrollAxisOnly);
    tItemHolder* layoutLines_abtainView(int index, bool* created, const PointInt& size, bool measure);
    int layoutListViewLines(bool forward, bool all, const RectInt& r, int begin, int end, PointInt pos);
    int layoutLines(bool forward, bool all, const RectInt& r, int start, int end, PointInt pos);
    void layoutLine_listViewMode(tItemHolder* holder, const RectInt& r, int lineTop);
    void layoutLine_iconView_lineSubItems(int first, int last, int lineHeight, const RectInt& line);
    RectInt placeViewInLine(const RectInt& r, View* view, int lineTop);
    int layoutLinesAndFixTop(bool forward, bool all, const RectInt& r, int start, int end, PointInt pos);
    int layoutForward(bool all, const RectInt& r, int start, PointInt pos);
    // Lays lines out from the end of the range up to the item, visible or not.
    void extendRangeTo(int index);
    void doRecalculateWorkingViews(bool all);
    void updateItemMaxWidth();
    void updateLineHeight(int height);
    void noteIconLine(int items);
    PointInt measureItemPosition(int index);
    int itemEndPosition(int index);
    int itemIndexAtPosition(const RectInt& visible);
    RectInt onCalculateContentBounds();
    void alignListEnds();
    bool closeTopGap(RectInt r);
    void scrollListTo(int position);
    void resetExtentsForSize();
    void measureFullPass(const tMeasureSpec& width, const tMeasureSpec& height, bool wrapWidth, bool wrapHeight,
        int* outWidth, int* outHeight);

    // ---- Item rectangles (listview_rects.cpp).
    bool hasRectHooks() const { return m_onLayoutItemRects || m_onMeasureItemSizes; }
    bool hasRects() const { return m_itemRects && !m_itemRects->empty(); }
    bool reCreateItemRectList();
    bool ensureItemRectList(bool rebuild);
    bool layoutItemRectListIfNeeded(bool force);
    void dolayoutCustomizeItems(const RectInt& r, int first, int last, bool all, bool trackForward,
        const PointInt& offset);

    // ---- Selection and input (listview_select.cpp).
    bool isSelected(int index) const;
    void updateDownItemSelection(uint32_t flags, int index, bool isDown);
    void handleButton(Message& message);
    bool isOwnPart(View* view);
    bool pointOnOwnPart(int x, int y);
    bool handleKey(const tKeyNotifyParams* key);
    // Rows report their clicks to the list, which reports them with the index.
    void watchItemClicks(View* row);
    void handleItemClick(View* row, const tClickNotifyParams* params, bool doubleClick);
    void updateCalCurrentSelectRect(int x, int y);
    void updateItemsSelectStatus(bool withRestore, int x, int y);
    void prepareSelectLayer();
    void redrawSelectLayer();
    void endSelecting();

    // ---- Fields, in order.
    std::vector<tItemHolder*> m_viewCache;   // owned; the latest released last
    std::vector<tItemHolder*> m_workingViews;   // owned, in item order
    tItemRecords m_items;
    int m_viewCacheLimit { 0 };
    int m_firstWorkingIndex { -1 };
    int m_lastWorkingIndex { -1 };
    int m_itemCount { 0 };
    int m_selectIndex { -1 };
    int m_shiftAnchorIndex { -1 };
    TIndexList m_selectIndexs;
    TIndexList m_restoreSelectIndexs;
    bool m_multiSelect { true };
    int m_listMode { 0 };   // 0 list, 1 icon
    int m_itemHeight { 0 };
    float m_averageLineHeight { 80.0f };
    float m_averageItemsCountPerLine { 1.0f };
    int m_useLineCount { 0 };
    PointInt m_itemMaxSize;   // {width, height}
    PointInt m_contentEnd;
    PointInt m_viewportSize;
    bool m_loadAllItems { false };
    bool m_updatePending { false };
    TWideString m_emptyHint;
    ColorStateList m_evenItemColors;
    ColorStateList m_oddItemColors;
    uint32_t m_selectLayerColor { 0x803a89d8 };
    uint32_t m_selectLayerFrameColor { 0xff0078d7 };
    ListView::tOnCreateItemView m_onCreateItemView;
    ListView::tOnItemViewCreated m_onItemViewCreated;
    ListView::tOnGetItemData m_onGetItemData;
    ListView::tOnLayoutItemRects m_onLayoutItemRects;
    ListView::tOnMeasureItemSizes m_onMeasureItemSizes;
    ListView::tOnBindItemView m_onBindItemView;
    ListView::tOnReleaseItemData m_onReleaseItemData;
    ListView::tOnBindItemView m_onBindItemViewAfter;
    ListView::tOnInitColumnView m_onInitColumnView;
    ListView::tOnItemViewReleased m_onItemViewReleased;
    ListView::tOnItemClick m_onItemClick;
    ListView::tOnItemClick m_onItemDoubleClick;
    ListView::tOnDidSelectChanged m_onDidSelectChanged;
    ListView::tCanReuseView m_canReuseView;
    ListViewHeaderImpl m_header;
    ListView* m_listView { nullptr };
    TAnsiString m_itemModel;
    std::unique_ptr<XmlNode> m_itemModelLayout;
    bool m_itemModelFailed { false };
    Layer* m_selectLayer { nullptr };   // counted
    bool m_drawSelectionRect { true };
    bool m_selecting { false };
    PointInt m_selectStartPos;
    bool m_penDown { false };
    RectInt m_select_rect;
    std::unique_ptr<std::vector<RectInt>> m_itemRects;
    bool m_items_load_needed { false };
    bool m_itemsCountPending { false };
    bool m_itemRectListDirty { false };
    RectInt m_itemRectsClientRect;
    bool m_itemsSaved { false };
    bool m_headerSaved { false };
    XmlNode* m_savedItemsNode { nullptr };
    XmlNode* m_savedHeaderNode { nullptr };

    // Set by the list's destructor: clearItems requests nothing from then on.
    bool m_destroying { false };
};

// Log tag of the list family.
extern const char* const kListTag;
// Listener id of the click listeners the list puts on its rows.
extern const char* const kItemClickId;

} // namespace kelm
