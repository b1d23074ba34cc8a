#pragma once
// A list whose scroll position is a 64-bit number: rows are loaded and placed
// around an anchor row (the first visible one) whose 64-bit position in the
// whole list is kept apart, so the list's own 32-bit scroll origin stays
// within a row of zero however far the list is scrolled. The scroll bar
// shows the 64-bit position. Rows run top to bottom. Static rows are the
// list's own: with them the big list loads and scrolls as the list does.
// Item rectangles are placed around the anchor too; their positions stay
// within 32 bits. UI thread only.

#include <cstdint>
#include "kelm/control/listview.h"

namespace kelm {

struct tbiglistviewimpl;

class BigListView : public ListView {
public:
    explicit BigListView(ResContext* context = nullptr);
    ~BigListView() override;

    // ---- ListView and View operations the big list answers.
    bool onUpdateLoadItems() override;
    void onClearItems() override;
    // The scroll bar's 64-bit position, or a 32-bit one from code.
    void setScrollY(int y) override;
    // Logged and ignored: the list scrolls vertically only.
    void setScrollX(int x) override;
    bool onScrollbarChanged(bool vertical, int64_t position) override;
    bool mapScrollXToScrollbar(int64_t& position) override;
    bool mapScrollYToScrollbar(int64_t& position) override;
    bool getScrollbarParams(bool vertical, int64_t& page, int64_t& min, int64_t& max) override;
    // Scroll-to messages: the y is in the list's own frame (the anchor's
    // position is added) unless the third parameter is set, then it is the
    // 64-bit position itself.
    bool onMessage(Message& message) override;
    // A scroll in the list's own frame moves the 64-bit position by as much.
    bool onScrollTo(int x, int y) override;
    RectInt getTextBoundsRect() override;
    // Item rectangles: the working rows stand at their rectangles moved so
    // the anchor's starts at the client rect's top.
    bool onLayoutCustomizeItems(const RectInt& visible, int first, int last, bool all) override;
    // A row view's outer rect with its top counted from the anchor (whose top
    // is the client rect's top in the list's own frame), consistent with the
    // row's 64-bit global position. A null view gives an empty rect.
    using ListView::onGetViewGlobalBounds;
    RectInt onGetViewGlobalBounds(int row, View* view);
    // Where the row starts in the whole list: the anchor's kept position, a
    // working view's offset from it, else the estimate.
    int64_t getItemGlobalTop(int row, View* view);
    bool onMakeFirstVisibleItem(int index, int offset) override;
    bool onMakeVisible(int index) override;

    // ---- The 64-bit position.
    // The position the scroll bar shows: 0 puts row 0 at the top of the rows.
    int64_t getListScrollPosition() const;
    // False when the position is the current one (nothing is loaded).
    bool scrollToPosition(int64_t position);
    // Where the row starts in the whole list: exact with a fixed item height,
    // else from the running line averages.
    int64_t getItemGlobalPosition(int row);
    // The height of all rows.
    int64_t getContentExtent();
    // The largest position: the last row's bottom at the bottom of the rows.
    int64_t getMaxScrollPosition();
    void makeItemFirstVisible(int row);
    int getAnchorIndex() const;
    int64_t getAnchorPosition() const;
    // How often rows were loaded around an anchor.
    int getLoadCount() const;

    tbiglistviewimpl* bigImpl() const { return m_big; }

private:
    tbiglistviewimpl* m_big { nullptr };
};

} // namespace kelm
