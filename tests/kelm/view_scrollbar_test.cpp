// A view's scroll bars, headless, with the stand-in bar: when they appear,
// their page, range and step, scrolling by wheel and by thumb, the deferred
// update and the reuse of a hidden bar.

#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include "kelm/window/window.h"
#include "kelmlog.h"
#include "standinscrollbar.h"
#include "viewtestsupport.h"

using namespace kelm;
using viewtest::held;
using viewtest::StandinScrollbar;

namespace {

const int kBar = 12;

tLayoutParam fixed(int value)
{
    return tLayoutParam { tLayoutParam::MODE_FIXED, value };
}

// A view whose content bounds and needs are set by the test.
class contentView : public View {
public:
    // Replaces the bounds, so a test can claim content of any size and position without adding
    // children.
    RectInt getContentBounds() override { return m_content; }
    int getHScrollbarNeed() override { return m_hNeed; }
    int getVScrollbarNeed() override { return m_vNeed; }

    RectInt m_content;
    // The default 0 leaves the decision to the mode and the content. In mode 5, a need of 1 forces
    // the bar and 3 keeps it away; 2 and 4 behave like 0.
    int m_hNeed { 0 };
    int m_vNeed { 0 };
};

// A laid-out view of the given size with stand-in bars named "vbar" and "hbar".
struct barFixture {
    // Declared before the view, so the hooks are installed before the view exists and last until
    // after it is destroyed.
    viewtest::hooksScope scope;
    // The bar factory counts through the address of this member, so the fixture has to stay where
    // it was built.
    int made { 0 };
    held<contentView> view;

    // Writes the members of the implementation directly, then lays out once. Everything that
    // decides about bars has to be in place before that call, because the first decision is made
    // during it; a test that changes a member later must call updateScrollbars() itself.
    barFixture(int mode, const RectInt& content, int width = 100, int height = 100, int hNeed = 0, int vNeed = 0)
    {
        viewtest::installStandinScrollbars(scope.hooks(), kBar, &made);
        view->m_hNeed = hNeed;
        view->m_vNeed = vNeed;
        tviewimpl* d = view->impl();
        d->vscrollbar = "vbar";
        d->hscrollbar = "hbar";
        d->scrollbarMode = mode;
        d->width = fixed(width);
        d->height = fixed(height);
        view->m_content = content;
        layOut();
    }
    // Measures with exact sizes taken from the parameters, then places the view at the origin with
    // the measured size. Measuring has to come first, since the rectangle is built from its
    // result.
    void layOut()
    {
        const tMeasureSpec w { tMeasureSpec::MODE_EXACT, view->getWidthParam().value };
        const tMeasureSpec h { tMeasureSpec::MODE_EXACT, view->getHeightParam().value };
        view->measure(w, h, 0);
        view->layout(RectInt { 0, 0, view->getMeasuredWidth(), view->getMeasuredHeight() }, 0);
    }
    StandinScrollbar* vbar() const { return static_cast<StandinScrollbar*>(view->impl()->vScrollbarView); }
    StandinScrollbar* hbar() const { return static_cast<StandinScrollbar*>(view->impl()->hScrollbarView); }
    bool vShown() const { return view->impl()->vScrollbarShown; }
    bool hShown() const { return view->impl()->hScrollbarShown; }
};

} // namespace

TEST(ViewScrollbars, ModeNeedAndContentDecideWhichBarsShow)
{
    // Content is x, y, width, height against a view of 100 by 100. In mode 5 with content 50 by
    // 300, the width fits and the height does not, so the vertical bar shows alone; content of
    // exactly 100 still counts as fitting.
    const struct {
        int mode;
        int hNeed;
        int vNeed;
        RectInt content;
        bool h;
        bool v;
    } cases[] = {
        { 0, 1, 1, { 0, 0, 300, 300 }, false, false },   // none
        { 2, 0, 0, { 0, 0, 10, 10 }, true, true },       // both, whatever the content
        { 3, 0, 0, { 0, 0, 10, 10 }, false, true },      // vertical
        { 4, 0, 0, { 0, 0, 10, 10 }, true, false },      // horizontal
        { 5, 0, 0, { 0, 0, 50, 50 }, false, false },     // content fits
        { 5, 0, 0, { 0, 0, 100, 100 }, false, false },   // exactly fits
        { 5, 0, 0, { 0, 0, 50, 300 }, false, true },     // taller than the view
        { 5, 0, 0, { 0, 0, 300, 300 }, true, true },
        { 5, 4, 4, { 0, 0, 300, 50 }, true, false },     // need 4 lets the content decide
        { 5, 1, 1, { 0, 0, 10, 10 }, true, true },       // need 1 always shows
        { 5, 2, 2, { 0, 0, 10, 10 }, false, false },     // need 2 still asks the content
        { 5, 3, 3, { 0, 0, 300, 300 }, false, false },   // other needs hide
        { 5, 0, 0, { 0, 0, 0, 0 }, false, false },       // no content
        { 6, 0, 0, { 0, 0, 300, 300 }, false, true },    // vertical only
        { 7, 0, 0, { 0, 0, 300, 300 }, true, false },    // horizontal only
        { 1, 0, 0, { 0, 0, 50, 300 }, false, true },     // autoFloat
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " needs " << c.hNeed << "," << c.vNeed
                                        << " content " << c.content.toString().c_str());
        barFixture f(c.mode, c.content, 100, 100, c.hNeed, c.vNeed);
        EXPECT_EQ(f.hShown(), c.h);
        EXPECT_EQ(f.vShown(), c.v);
        // Scrollable is a result of the decision here: one shown bar on either axis is enough to
        // set it.
        EXPECT_EQ(f.view->impl()->scrollable, c.h || c.v);
        // The floating bar of mode 1 is no exception: it is expected to reserve the same 12 as a
        // fixed one.
        EXPECT_EQ(f.view->impl()->vScrollbarSpace, c.v ? kBar : 0);
        EXPECT_EQ(f.view->impl()->hScrollbarSpace, c.h ? kBar : 0);
        for (StandinScrollbar* bar : { f.vbar(), f.hbar() }) {
            // A bar that was not needed has not been made, so there is nothing to inspect.
            if (!bar)
                continue;
            // The loop handles both bars, so the pointer tells which of the two expectations
            // applies.
            const bool shown = bar == f.vbar() ? c.v : c.h;
            EXPECT_EQ(bar->getVisibility(), shown ? VISIBILITY_SHOWN : VISIBILITY_HIDDEN);
            EXPECT_EQ(bar->m_floating, shown && c.mode == 1);
            // The parent link is set even though a bar is not one of the view's listed children.
            EXPECT_EQ(bar->getParent(), f.view.get());
        }
    }
}

TEST(ViewScrollbars, TheNeedCallbacksReplaceTheViewsAnswers)
{
    // The content of 10 by 10 fits and the view's own need is 0, so no bar shows after the layout.
    // The vertical bar seen below can come from the callback alone.
    barFixture f(5, RectInt { 0, 0, 10, 10 });
    f.view->impl()->vScrollbarNeedCallback = [] { return 1; };
    f.view->impl()->hScrollbarNeedCallback = [] { return 3; };
    // The callbacks were set after the layout, so the decision has to be run again.
    f.view->impl()->updateScrollbars();
    EXPECT_TRUE(f.vShown());
    EXPECT_FALSE(f.hShown());
}

// Checks the four numbers a bar is given. With L the client length along the bar, the page is L
// less the inset, the range runs from minus the inset to the content's end less L, and the step is
// a quarter of the page.
TEST(ViewScrollbars, PageRangeAndStepFollowTheClientAreaInsetsAndContent)
{
    // Second row traced: the page is 100 - 20 = 80, the minimum -20, the maximum 300 - 100 = 200
    // and the step 80 / 4 = 20. In the last row both bars show, so the vertical one first takes 12
    // from the width: the page is 88, the maximum 400 - 88 = 312 and the step 22.
    const struct {
        int mode;
        int width;
        int height;
        int insetTop;
        int insetLeft;
        RectInt content;
        bool vertical;
        int64_t page;
        // Minus the inset, so the content can be pulled down or right to clear it. It does not
        // follow content that starts above the view: with y at -50 the minimum stays 0.
        int64_t min;
        // Counted from the end of the content, not its size: -50 + 300 is 250, less 100 gives 150.
        // Content shorter than the view gives 0, not a negative maximum.
        int64_t max;
        // Integer division: a page of 10 gives 2 and a page of 70 gives 17.
        int64_t step;
    } cases[] = {
        { 3, 150, 100, 0, 0, { 0, 0, 200, 300 }, true, 100, 0, 200, 25 },
        { 3, 150, 100, 20, 0, { 0, 0, 200, 300 }, true, 80, -20, 200, 20 },
        { 3, 150, 10, 0, 0, { 0, 0, 10, 40 }, true, 10, 0, 30, 2 },
        { 3, 150, 100, 0, 0, { 0, -50, 10, 300 }, true, 100, 0, 150, 25 },   // content above the top
        { 3, 150, 100, 0, 0, { 0, 0, 10, 40 }, true, 100, 0, 0, 25 },        // nothing to scroll
        { 4, 100, 100, 0, 0, { 0, 0, 400, 50 }, false, 100, 0, 300, 25 },
        { 4, 100, 100, 0, 30, { 0, 0, 400, 50 }, false, 70, -30, 300, 17 },
        { 2, 100, 100, 0, 0, { 0, 0, 400, 50 }, false, 100 - kBar, 0, 400 - (100 - kBar), (100 - kBar) / 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << c.width << "x" << c.height << " insets "
                                        << c.insetTop << "," << c.insetLeft << " content "
                                        << c.content.toString().c_str());
        barFixture f(c.mode, c.content, c.width, c.height);
        f.view->impl()->scrollInsetTop = c.insetTop;
        f.view->impl()->scrollInsetLeft = c.insetLeft;
        // The fixture laid the view out with zero insets, so the bar still holds numbers for those
        // until this call.
        f.view->impl()->updateScrollbars();
        StandinScrollbar* bar = c.vertical ? f.vbar() : f.hbar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->m_page, c.page);
        EXPECT_EQ(bar->m_min, c.min);
        EXPECT_EQ(bar->m_max, c.max);
        EXPECT_EQ(bar->m_step, c.step);
    }
}

TEST(ViewScrollbars, BarsAreMadeOnceFromTheNamedLayoutsInTheViewsContext)
{
    // Mode 2 asks for both bars whatever the content, so a single layout makes the pair.
    barFixture f(2, RectInt { 0, 0, 10, 10 });
    ASSERT_NE(f.vbar(), nullptr);
    ASSERT_NE(f.hbar(), nullptr);
    EXPECT_EQ(f.made, 2);
    EXPECT_EQ(f.vbar()->m_layout, "vbar");
    EXPECT_EQ(f.hbar()->m_layout, "hbar");
    EXPECT_EQ(f.vbar()->m_context, f.view->getResContext());
    // Outside the child list, counted after the children.
    EXPECT_EQ(f.view->childCount(), 0);
    // With no children the first index after them is 0, which is why the vertical bar answers 0
    // although childCount() is 0.
    EXPECT_EQ(f.view->indexOfChild(f.vbar()), 0);
    // Each bar matches the view along its own length; the thickness comes from the bar.
    EXPECT_EQ(f.vbar()->getHeightParam().mode, tLayoutParam::MODE_MATCH_PARENT);
    EXPECT_EQ(f.hbar()->getWidthParam().mode, tLayoutParam::MODE_MATCH_PARENT);

    View* first = f.vbar();
    // Creating again must keep the existing bar: the count stays at 2 and the pointer is the same,
    // so whatever the old bar holds is not lost or made twice.
    f.view->impl()->createVScrollbar();
    f.view->impl()->createHScrollbar();
    EXPECT_EQ(f.made, 2);
    EXPECT_EQ(f.vbar(), first);
}

// The bar is made once and then switched between shown and hidden as the content grows and
// shrinks.
TEST(ViewScrollbars, AHiddenBarStaysAndIsShownAgain)
{
    barFixture f(5, RectInt { 0, 0, 50, 300 });
    ASSERT_TRUE(f.vShown());
    View* bar = f.vbar();

    // The bounds are a plain member, so changing them notifies nobody; the update has to be called
    // by hand.
    f.view->m_content = RectInt { 0, 0, 50, 50 };
    f.view->impl()->updateScrollbars();
    EXPECT_FALSE(f.vShown());
    EXPECT_EQ(f.vbar(), bar);
    EXPECT_EQ(bar->getVisibility(), VISIBILITY_HIDDEN);
    // A hidden bar gives its 12 back: the client area is the full 100 again although the bar
    // object still exists.
    EXPECT_EQ(f.view->getClientRect().width, 100);

    f.view->m_content = RectInt { 0, 0, 50, 300 };
    f.view->impl()->updateScrollbars();
    EXPECT_TRUE(f.vShown());
    EXPECT_EQ(f.vbar(), bar);
    EXPECT_EQ(bar->getVisibility(), VISIBILITY_SHOWN);
    // One bar in total: the vertical one was reused, and the horizontal one was not needed, so it
    // was not made.
    EXPECT_EQ(f.made, 1);
}

TEST(ViewScrollbars, WithoutAFactoryNoBarShowsAndNoSpaceIsTaken)
{
    viewtest::hooksScope scope;
    scope.hooks().newScrollbar = nullptr;
    held<contentView> view;
    // Both bars are demanded, so a missing bar can only be due to the missing factory.
    view->impl()->scrollbarMode = 2;
    kelmtest::traceCapture log("ViewScrollbarsNoFactory");
    view->impl()->updateScrollbars();
    // The flags record what is really on screen, not what the mode asks for. If space were
    // reserved anyway, the client area would lose a strip with nothing in it.
    EXPECT_FALSE(view->impl()->vScrollbarShown);
    EXPECT_FALSE(view->impl()->hScrollbarShown);
    EXPECT_EQ(view->impl()->vScrollbarSpace, 0);
    EXPECT_TRUE(log.contains("no scrollbar from layout"));
}

TEST(ViewScrollbars, AChangedDecisionPlacesTheChildrenAndBarsInTheNewClientArea)
{
    viewtest::hooksScope scope;
    viewtest::installStandinScrollbars(scope.hooks(), kBar);
    // A plain View, whose content bounds come from its real children, unlike the content view of
    // the other tests.
    held<View> root;
    tviewimpl* d = root->impl();
    d->vscrollbar = "vbar";
    d->scrollbarMode = 6;
    d->width = fixed(100);
    d->height = fixed(100);
    auto* tall = new View();
    tall->impl()->width = fixed(50);
    // 300 in a view of 100 is what makes the vertical bar appear.
    tall->impl()->height = fixed(300);
    root->addChild(tall);
    auto* wide = new View();
    // This child takes the width of its parent, so its final width shows whether the children were
    // placed again after the bar took its space.
    wide->impl()->width = tLayoutParam { tLayoutParam::MODE_MATCH_PARENT, 0 };
    wide->impl()->height = fixed(20);
    root->addChild(wide);

    root->measure(tMeasureSpec { tMeasureSpec::MODE_EXACT, 100 }, tMeasureSpec { tMeasureSpec::MODE_EXACT, 100 }, 0);
    root->layout(RectInt { 0, 0, 100, 100 }, 0);

    ASSERT_TRUE(d->vScrollbarShown);
    EXPECT_TRUE(d->scrollable);
    // 100 - 12 = 88. A width of 100 would mean the child kept its place from before the bar was
    // shown and lies under it.
    EXPECT_EQ(wide->getRect().width, 100 - kBar);
    View* bar = d->vScrollbarView;
    EXPECT_EQ(bar->getRect(), (RectInt { 100 - kBar, 0, kBar, 100 }));
    auto* control = static_cast<StandinScrollbar*>(bar);
    EXPECT_EQ(control->m_page, 100);
    // The tall child ends at 300, less the client height of 100.
    EXPECT_EQ(control->m_max, 200);
}

// The link works in both directions, and the value is the same on both sides: a position on the
// bar equals the scroll offset of the view.
TEST(ViewScrollbars, TheThumbScrollsTheViewAndScrollingMovesTheThumb)
{
    barFixture f(3, RectInt { 0, 0, 50, 300 });
    StandinScrollbar* bar = f.vbar();
    ASSERT_NE(bar, nullptr);

    // Stands for a user dragging the thumb: the bar changes and the view has to follow.
    bar->setPosition(50, true, true);
    EXPECT_EQ(f.view->impl()->scrollY, 50);

    // Now the view moves first. 120 lies within the range of 0 to 200, so the bar can show it
    // unclamped.
    f.view->scrollTo(0, 120);
    EXPECT_EQ(bar->getPosition(), 120);
    // The bar stays at the right edge of the visible area.
    EXPECT_EQ(bar->getRect().y, 120);

    // The same for the other axis: content 300 wide gives a range of 0 to 200, which holds the 70.
    barFixture h(4, RectInt { 0, 0, 300, 50 });
    h.hbar()->setPosition(70, true, true);
    EXPECT_EQ(h.view->impl()->scrollX, 70);
}

TEST(ViewScrollbars, TheWheelScrollsThroughTheBarOrWithinTheContent)
{
    // The new offset is startY - delta, then clamped. From 150 with -120 it would be 270 and stops
    // at 300 - 100 = 200; from 30 with 120 it would be -90 and stops at 0, or at -20 when the
    // inset is 20. The limits are the same with a bar and without one.
    const struct {
        bool scrollable;
        int mode;
        int insetTop;
        int startY;
        int delta;
        bool handled;
        int endY;
    } cases[] = {
        { false, 0, 0, 0, -40, false, 0 },    // not scrollable
        { true, 0, 0, 0, -40, true, 40 },     // toward the bottom
        { true, 0, 0, 150, -120, true, 200 }, // stops at content height - view height
        { true, 0, 0, 30, 120, true, 0 },     // stops at the top
        { true, 0, 20, 0, 120, true, -20 },   // the top is minus the inset
        { true, 3, 0, 0, -40, true, 40 },     // through the bar
        { true, 3, 0, 190, -40, true, 200 },  // the bar clamps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " from " << c.startY << " delta " << c.delta);
        barFixture f(c.mode, RectInt { 0, 0, 50, 300 });
        tviewimpl* d = f.view->impl();
        // Set after the layout on purpose: with mode 0 the layout shows no bar and leaves the view
        // not scrollable, so the member is overridden here.
        d->scrollable = c.scrollable;
        d->scrollInsetTop = c.insetTop;
        f.view->scrollTo(0, c.startY);
        // The return value tells whether the wheel was used up. A view that is not scrollable
        // answers false and leaves its offset alone.
        EXPECT_EQ(f.view->onMouseWheel(5, 5, c.delta, 0), c.handled);
        EXPECT_EQ(d->scrollY, c.endY);
    }
}

TEST(ViewScrollbars, AViewWithAWheelListenerDoesNotScroll)
{
    barFixture f(0, RectInt { 0, 0, 50, 300 });
    f.view->impl()->scrollable = true;
    // Having once registered a wheel listener is enough: the listener is removed again before the
    // event, and the view still reports the wheel as handled without moving. With no registration
    // the same event would scroll to 40, as in the table above.
    f.view->registerNotify("vwl", [](View*, int64_t) {}, "k");
    f.view->unregisterNotifyById("vwl", "k");
    EXPECT_TRUE(f.view->onMouseWheel(5, 5, -40, 0));
    EXPECT_EQ(f.view->impl()->scrollY, 0);
}

// Follows one update from request to result: posted as a message, run too early, then run again
// after the first layout.
TEST(ViewScrollbars, TheDeferredUpdateIsPostedOnceAndWaitsForTheFirstLayout)
{
    viewtest::hooksScope scope;
    viewtest::installStandinScrollbars(scope.hooks(), kBar);
    // Owns the runners in place of a message queue, so each is freed at the end of the test and
    // can be invoked by hand at a chosen moment.
    std::vector<std::unique_ptr<tMessageRunner>> posted;
    scope.hooks().postMessage = [&](const Message& message, View*) {
        EXPECT_EQ(message.id, MSG_RUNNABLE);
        posted.emplace_back(message.runner);
        return 0;
    };
    // The recording window is used because a view inside a plain Window posts nothing, as the next
    // test shows.
    held<viewtest::RecordingWindow> window;
    auto* view = new contentView();
    window->addChild(view);
    tviewimpl* d = view->impl();
    d->vscrollbar = "vbar";
    d->scrollbarMode = 3;

    // The first request posts and sets the pending flag; the second finds the flag and adds
    // nothing.
    view->requestUpdateScrollbars(false);
    view->requestUpdateScrollbars(false);
    // Fatal, since posted[0] is used below.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(d->scrollbarUpdatePending);

    {
        kelmtest::traceCapture log("ViewScrollbarsNotLaidOut");
        // Run before any layout, the update is put off: it logs, shows no bar and leaves the
        // pending flag set.
        posted[0]->invoke();
        EXPECT_TRUE(log.contains("ignore updatescrollbar for not layouted."));
    }
    EXPECT_TRUE(d->scrollbarUpdatePending);
    EXPECT_FALSE(d->vScrollbarShown);

    // An empty rectangle still counts as the first layout, and mode 3 shows its bar without asking
    // the content, so the size does not matter here.
    view->layout(RectInt { 0, 0, 0, 0 }, 1);
    // The same runner is invoked a second time, so an early run must not use it up. This time the
    // bar is shown and the flag is cleared, which lets later requests post again.
    posted[0]->invoke();
    EXPECT_FALSE(d->scrollbarUpdatePending);
    EXPECT_TRUE(d->vScrollbarShown);

    // With true nothing is posted, even though no update is pending any more.
    view->requestUpdateScrollbars(true);
    EXPECT_EQ(posted.size(), 1u);
}

TEST(ViewScrollbars, AViewWithoutAPlatformWindowPostsNothing)
{
    viewtest::hooksScope scope;
    int posts = 0;
    scope.hooks().postMessage = [&](const Message&, View*) {
        ++posts;
        return 0;
    };
    held<View> view;
    view->requestUpdateScrollbars(false);
    EXPECT_EQ(posts, 0);
    // The flag has to stay clear along with the missing message. If it were set, no runner would
    // come to clear it, and later requests would be held back as duplicates.
    EXPECT_FALSE(view->impl()->scrollbarUpdatePending);

    // Nor does a view whose window has no platform window yet.
    held<Window> window;
    auto* inside = new View();
    window->addChild(inside);
    inside->requestUpdateScrollbars(false);
    EXPECT_EQ(posts, 0);
    EXPECT_FALSE(inside->impl()->scrollbarUpdatePending);
}
