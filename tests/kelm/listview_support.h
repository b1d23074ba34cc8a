/*
 * Wires a ListView to callbacks that add to a set of counters and take item sizes from two
 * replaceable functions, so a test controls the geometry by assigning them before items are bound.
 * A test sets modes, sizes and callbacks, then the item count, then lays the list out; after that
 * it scrolls and reads back the working range, item rectangles and cache size. Item views report
 * their destruction through a pointer into the same counters, which lets a test balance views made
 * against views still held.
 */
#pragma once
// A headless list for the list tests: a ListView of fixed size with stand-in
// scroll bars, whose item views are plain views of a height the test picks,
// and counters of the data, create, bind and release callbacks.

#include <functional>
#include <map>
#include <vector>
#include "kelm/control/listview.h"
#include "kelm/control/listview_impl.h"
#include "kelm/view/tviewimpl.h"
#include "standinscrollbar.h"
#include "viewtestsupport.h"

namespace listtest {

constexpr int kBar = 10;

// Counts item views made and destroyed.
class itemView : public kelm::View {
public:
    // A null pointer is accepted and leaves the destruction uncounted.
    explicit itemView(int* destroyed) : m_destroyed(destroyed) {}
    ~itemView() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }
    int* m_destroyed;
};

struct counts {
    int data { 0 };
    int created { 0 };
    int destroyed { 0 };
    int binds { 0 };
    int updates { 0 };
    int released { 0 };
    std::vector<void*> releasedData;
};

struct listFixture {
    // Members are destroyed in reverse order, so the list, declared last, goes first while the
    // counters and size functions that its views and callbacks reach still exist.
    viewtest::hooksScope scope;
    counts n;
    // Height of item i; 40 unless set.
    std::function<int(int)> heightOf { [](int) { return 40; } };
    // Width of item i in icon mode; match parent (0) unless set.
    std::function<int(int)> widthOf { [](int) { return 0; } };
    viewtest::held<kelm::ListView> list;

    explicit listFixture(int width = 300, int height = 400)
    {
        viewtest::installStandinScrollbars(scope.hooks(), kBar);
        list->impl()->vscrollbar = "vbar";
        list->impl()->hscrollbar = "hbar";
        list->setWidthParam(kelm::tLayoutParam { kelm::tLayoutParam::MODE_FIXED, width });
        list->setHeightParam(kelm::tLayoutParam { kelm::tLayoutParam::MODE_FIXED, height });
        // The callbacks capture this, so the fixture has to stay at one address while they are
        // set.
        list->setOnGetItemData([this](kelm::ListView*, int index) -> void* {
            ++n.data;
            // One is added so that item 0 has non-null data; item 2 answers 3.
            return reinterpret_cast<void*>(static_cast<intptr_t>(index + 1));
        });
        list->setOnCreateItemView([this](kelm::ListView*, int) -> kelm::View* {
            ++n.created;
            return new itemView(&n.destroyed);
        });
        list->setOnBindItemView([this](kelm::ListView* l, kelm::View* view, int index, kelm::tBindItemType type) {
            // Picks the counter by bind type: bindInit adds to binds, any other type to updates.
            ++(type == kelm::bindInit ? n.binds : n.updates);
            const int w = widthOf(index);
            if (w > 0)
                view->setWidthParam(kelm::tLayoutParam { kelm::tLayoutParam::MODE_FIXED, w });
            else
                view->setWidthParam(kelm::tLayoutParam { kelm::tLayoutParam::MODE_MATCH_PARENT, 0 });
            // heightOf is consulted only while the list has no common item height.
            if (l->getItemHeight() <= 0)
                view->setHeightParam(kelm::tLayoutParam { kelm::tLayoutParam::MODE_FIXED, heightOf(index) });
            // Binding also loads the item's data, so tests that count loads or releases clear this
            // callback first.
            l->getItemData(index);
        });
        list->setOnReleaseItemData([this](kelm::ListView*, int, void* data) {
            ++n.released;
            n.releasedData.push_back(data);
        });
    }

    // Tests hand the list callables that reach their own locals: none runs
    // while the list goes.
    ~listFixture()
    {
        // The destructor body runs before any member is destroyed, so the list is still alive
        // here. The destroyed counter can still rise afterwards, because views reach it by pointer
        // and not through a callback.
        kelm::ListView* l = list.get();
        l->setOnGetItemData(nullptr);
        l->setOnCreateItemView(nullptr);
        l->setOnItemViewCreated(nullptr);
        l->setOnBindItemView(nullptr);
        l->setOnBindItemViewAfter(nullptr);
        l->setOnReleaseItemData(nullptr);
        l->setOnItemViewReleased(nullptr);
        l->setOnMeasureItemSizes(nullptr);
        l->setOnLayoutItemRects(nullptr);
        l->setOnDidSelectChanged(nullptr);
        l->setOnItemClick(nullptr);
        l->setCanReuseView(nullptr);
    }

    void layOut()
    {
        // The size comes from the list's own fixed parameters, so a test that changes them has to
        // call this again before it checks the range.
        const kelm::tMeasureSpec w { kelm::tMeasureSpec::MODE_EXACT, list->getWidthParam().value };
        const kelm::tMeasureSpec h { kelm::tMeasureSpec::MODE_EXACT, list->getHeightParam().value };
        list->measure(w, h, 0);
        list->layout(kelm::RectInt { 0, 0, list->getMeasuredWidth(), list->getMeasuredHeight() }, 0);
    }
    kelm::tlistviewimpl* impl() const { return list->listImpl(); }
    int first() const { return impl()->m_firstWorkingIndex; }
    int last() const { return impl()->m_lastWorkingIndex; }
    int scrollY() const { return list->impl()->scrollY; }
    void scrollTo(int y) { list->scrollTo(list->impl()->scrollX, y); }
    kelm::RectInt rectOf(int index) const
    {
        kelm::View* view = list->getItemView(index);
        // An item without a view gives -1 in all four fields. Rectangles are in content
        // coordinates, so tests subtract scrollY to get the place on screen.
        return view ? view->getRect() : kelm::RectInt { -1, -1, -1, -1 };
    }
    int cached() const { return static_cast<int>(impl()->m_viewCache.size()); }
};

} // namespace listtest
