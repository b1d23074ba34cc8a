// The view tree: child groups, insertion and reordering, searches, hit
// tests, enumeration, Tab order, detaching and destruction.

#include <gtest/gtest.h>
#include <string>
#include "kelmlog.h"
#include "viewtestsupport.h"

using namespace kelm;
using namespace viewtest;

namespace {

// Sets the rectangle by calling layout directly, with no measure pass before it, so a test decides
// the exact position. The coordinates are relative to the parent: a view placed at 10,10 inside
// one at 50,50 starts at 60,60 for the grandparent.
void place(View* view, int x, int y, int w, int h)
{
    view->layout(RectInt { x, y, w, h }, 0);
}

} // namespace

// The children are added in mixed order on purpose. Without an index a child goes to the end of
// its own group, not of the whole list, so "a" lands before "top1" and "float1" although both were
// there first.
TEST(ViewTree, ChildGroupsKeepOrdinaryBeforeFloatingBeforeTopmost)
{
    held<> parent;
    namedChild(parent.get(), "top1", false, true);
    namedChild(parent.get(), "float1", true);
    namedChild(parent.get(), "a");
    namedChild(parent.get(), "float2", true);
    namedChild(parent.get(), "b");
    namedChild(parent.get(), "top2", false, true);
    EXPECT_EQ(childNames(parent.get()), "a b float1 float2 top1 top2");
    EXPECT_EQ(parent->lastChild()->getName(), "top2");
    EXPECT_EQ(parent->childCount(), 6);
}

TEST(ViewTree, ExplicitIndexesInsertBeforeOrAppend)
{
    held<> parent;
    namedChild(parent.get(), "a");
    namedChild(parent.get(), "b");
    namedChild(parent.get(), "c");
    // Neither -2 nor 100 is the position of an existing child, and both append at the very end.
    namedChild(parent.get(), "end1", false, false, -2);
    namedChild(parent.get(), "end2", false, false, 100);
    namedChild(parent.get(), "first", false, false, 0);
    // Indexes count the list as it stands at the call. "first" has just taken position 0, so 1 now
    // means before "a", not before "b".
    namedChild(parent.get(), "second", false, false, 1);
    EXPECT_EQ(childNames(parent.get()), "first second a b c end1 end2");
}

TEST(ViewTree, ReAddingAChildChangesNothingAndMovingTakesItFromItsOldParent)
{
    held<> first;
    held<> second;
    View* child = namedChild(first.get(), "child");
    namedChild(first.get(), "other");
    kelmtest::traceCapture log("readd");
    // The child stays where it is. Had this been treated as a removal followed by an append, the
    // order would be "other child".
    first->addChild(child, -1);
    EXPECT_TRUE(log.contains("View::addChild(),self child re-add,ignore:"));
    EXPECT_EQ(childNames(first.get()), "child other");
    EXPECT_EQ(child->getRefCount(), 1);

    // No removal is needed first: the new parent takes the child out of the old one. The count is
    // still 1 afterwards, so the list's reference has moved along without being lost or doubled.
    second->addChild(child, -1);
    EXPECT_EQ(childNames(first.get()), "other");
    EXPECT_EQ(childNames(second.get()), "child");
    EXPECT_EQ(child->getParent(), second.get());
    EXPECT_EQ(child->getRefCount(), 1);
}

TEST(ViewTree, TopmostChildFollowedByAnOrdinarySiblingMovesToTheEndWhenShown)
{
    held<> parent;
    View* top = namedChild(parent.get(), "top", false, true);
    // Hidden first so that the later show() is a real change of visibility, which is what triggers
    // the move.
    top->hide();
    // The explicit -2 puts an ordinary view behind the topmost one. With the default index it
    // would have gone in front of "top", and there would be nothing to repair.
    namedChild(parent.get(), "late", false, false, -2);
    EXPECT_EQ(childNames(parent.get()), "top late");
    top->show();
    EXPECT_EQ(childNames(parent.get()), "late top");

    // One directly followed by another topmost view stays.
    View* top2 = namedChild(parent.get(), "top2", false, true, 0);
    top2->hide();
    View* top3 = namedChild(parent.get(), "top3", false, true, 1);
    (void)top3;
    // The list is now "top2 top3 late top". Only the direct neighbour counts: "top3" is topmost
    // too, so "top2" keeps its place although the ordinary "late" comes further on.
    top2->show();
    EXPECT_EQ(childNames(parent.get()), "top2 top3 late top");
}

TEST(ViewTree, FindByIdAndNameFollowEnumerationOrder)
{
    held<> root;
    View* a = namedChild(root.get(), "a");
    View* ok = namedChild(a, "ok");
    View* b = namedChild(root.get(), "OK");
    kelmtest::traceCapture log("find");
    EXPECT_EQ(root->findViewById(0, true), nullptr);
    EXPECT_EQ(root->findViewById(-3, true), nullptr);
    EXPECT_TRUE(log.contains("findViewById:invalid viewid:-3"));
    // The search covers the views below root and not root itself, so its own id finds nothing.
    EXPECT_EQ(root->findViewById(root->getId(), true), nullptr);
    EXPECT_EQ(root->findViewById(ok->getId(), false), nullptr);
    EXPECT_EQ(root->findViewById(ok->getId(), true), ok);

    // Names match without regard to case. The flat search sees only direct children and finds
    // "OK"; the deep one below goes into "a" before moving on to its sibling, so it meets "ok"
    // first.
    EXPECT_EQ(root->findViewByName("ok", false), b);
    EXPECT_EQ(root->findViewByName("Ok", true), ok);
    EXPECT_EQ(root->findViewByName("missing", true), nullptr);
    EXPECT_TRUE(log.contains("findViewByName(),can not find:missing"));
    // The quiet switch is static and affects lookups on every view, so it is turned off again
    // right after the one call it is meant for.
    View::setQuietLookup(true);
    root->findViewByName("quietly", true);
    View::setQuietLookup(false);
    EXPECT_FALSE(log.contains("can not find:quietly"));
}

TEST(ViewTree, EnumerationAnswersContinueStopAndSkip)
{
    held<> root;
    View* a = namedChild(root.get(), "a");
    namedChild(a, "a1");
    View* b = namedChild(root.get(), "b");
    namedChild(b, "b1");
    std::string seen;
    // The walk visits "a" and skips its children, so "a1" is missing from the trace. It then goes
    // through "b" to "b1", where stopping makes that view the result.
    View* stopped = root->enumerateViews(
        [&](View* view) {
            seen += view->getName().c_str();
            seen += ' ';
            if (view->getName() == "a")
                return ENUM_SKIP;
            return view->getName() == "b1" ? ENUM_STOP : ENUM_CONTINUE;
        },
        true);
    EXPECT_EQ(seen, "a b b1 ");
    EXPECT_EQ(stopped->getName(), "b1");
    seen.clear();
    // Without descending, only "a" and "b" are visited. A walk that runs to its end without a stop
    // answers null.
    EXPECT_EQ(root->enumerateViews([&](View* view) {
        seen += view->getName().c_str();
        return ENUM_CONTINUE;
    }, false),
        nullptr);
    EXPECT_EQ(seen, "ab");
}

TEST(ViewTree, HitTestsSkipHiddenAndGhostViewsAndPreferTheTopmost)
{
    held<> root;
    place(root.get(), 0, 0, 200, 200);
    View* under = namedChild(root.get(), "under");
    place(under, 0, 0, 100, 100);
    View* over = namedChild(root.get(), "over");
    place(over, 50, 50, 100, 100);
    View* inner = namedChild(over, "inner");
    place(inner, 10, 10, 20, 20);
    View* ghost = namedChild(root.get(), "ghost");
    // The ghost covers the whole root and comes after the ordinary views, so it would win every
    // search below if it were counted. The hidden view has the same rectangle for the same reason.
    place(ghost, 0, 0, 200, 200);
    ghost->setVisibility(VISIBILITY_GHOST);
    View* hidden = namedChild(root.get(), "hidden");
    place(hidden, 0, 0, 200, 200);
    hidden->hide();

    // The point lies in both "under" (0 to 100) and "over" (50 to 150). The later sibling is the
    // one in front and wins.
    EXPECT_EQ(root->findChildAtPoint(60, 60, false), over);
    // Going down, the point is shifted by the position of "over": 65 - 50 = 15, which is inside
    // "inner" (10 to 30).
    EXPECT_EQ(root->findChildAtPoint(65, 65, true), inner);
    EXPECT_EQ(root->findChildAtPoint(10, 10, true), under);
    EXPECT_EQ(root->findChildAtPoint(199, 10, true), nullptr);
    EXPECT_EQ(root->findChildAtPoint(150, 60, false), nullptr);   // right edge excluded
    EXPECT_EQ(root->findChildInRect(RectInt { 140, 140, 5, 5 }), over);
    // Only the ghost and the hidden view reach this far right, so nothing is found.
    EXPECT_EQ(root->findChildInRect(RectInt { 180, 0, 5, 5 }), nullptr);
    // First to last: "under" holds the point before "over" is asked.
    EXPECT_EQ(root->findDeepestViewAtPoint(60, 60), under);
    // Inside "over" the point is 70,20, to the right of "inner", so "over" itself is the answer.
    EXPECT_EQ(root->findDeepestViewAtPoint(120, 70), over);
    EXPECT_EQ(root->findDeepestViewAtPoint(65, 65 + 100), nullptr);

    // A scrolled parent: points are in its content coordinates.
    over->impl()->scrollY = 100;
    // The scroll offset is added on the way down: y becomes 65 - 50 + 100 = 115, well below
    // "inner", so the search ends at "over".
    EXPECT_EQ(root->findChildAtPoint(65, 65, true), over);
    // Asked directly, "over" takes the point as content coordinates already and adds no scroll, so
    // 15,15 hits "inner".
    EXPECT_EQ(over->findChildAtPoint(15, 15 + 100 - 100, false), inner);
}

TEST(ViewTree, IndexOfChildCountsOnlyChildren)
{
    held<> root;
    View* a = namedChild(root.get(), "a");
    View* b = namedChild(root.get(), "b");
    held<> stranger;
    EXPECT_EQ(root->indexOfChild(a), 0);
    EXPECT_EQ(root->indexOfChild(b), 1);
    EXPECT_EQ(root->indexOfChild(stranger.get()), -1);
}

TEST(ViewTree, TabOrderWalksQualifyingViewsDepthFirstWithoutWrapping)
{
    held<> root;
    // Hands back the view it marked, so that marking can wrap the creation of each child.
    auto focusable = [](View* view) {
        view->setControlStates(setControlState(view->getControlStates(), STATE_FOCUSABLE, true));
        return view;
    };
    EXPECT_EQ(root->impl()->findNextFocusable(nullptr, 1, true), nullptr);
    View* a = focusable(namedChild(root.get(), "a"));
    View* group = namedChild(root.get(), "group");
    View* g1 = focusable(namedChild(group, "g1"));
    View* g2 = focusable(namedChild(group, "g2"));
    View* disabled = focusable(namedChild(root.get(), "disabled"));
    // Focusable but not enabled: this view must be passed over by each search for qualifying views
    // below.
    disabled->setEnabled(false);
    View* z = focusable(namedChild(root.get(), "z"));

    tviewimpl* d = root->impl();
    EXPECT_EQ(d->findFirstFocusable(true), a);
    EXPECT_EQ(d->findLastFocusable(true), z);
    EXPECT_EQ(d->findFirstFocusable(false), a);
    EXPECT_EQ(d->findNextFocusable(nullptr, 1, true), a);
    EXPECT_EQ(d->findNextFocusable(nullptr, -1, true), z);
    // A false third argument, as on the next line, accepts the very next entry whether it
    // qualifies or not, which is why "group" is the answer there.
    EXPECT_EQ(d->findNextFocusable(a, 1, true), z);   // the group is not searched inside here
    EXPECT_EQ(d->findNextFocusable(a, 1, false), group);
    EXPECT_EQ(d->findNextFocusable(z, 1, true), nullptr);
    EXPECT_EQ(d->findNextFocusable(a, -1, true), nullptr);
    // From inside the group the walk climbs, then descends into qualifying entries.
    EXPECT_EQ(d->findNextFocusable(g1, 1, true), g2);
    // "g2" is the last in its group, so the walk climbs to "group" and goes on from there, passing
    // the disabled view to reach "z".
    EXPECT_EQ(d->findNextFocusable(g2, 1, true), z);
    EXPECT_EQ(d->findNextFocusable(g1, -1, true), a);
    held<> stranger;
    EXPECT_EQ(d->findNextFocusable(stranger.get(), 1, true), nullptr);
    // A hidden view does not qualify.
    z->hide();
    // With "z" hidden the search from the end passes "disabled" and enters "group", whose last
    // qualifying view is "g2". Unlike the step from "a" above, this search does look inside.
    EXPECT_EQ(d->findLastFocusable(true), g2);
}

TEST(ViewTree, RemovingAChildThatIsNoneLogsAndChangesNothing)
{
    held<> root;
    namedChild(root.get(), "a");
    held<> stranger;
    kelmtest::traceCapture log("remove");
    root->removeChild(stranger.get());
    EXPECT_TRUE(log.contains("View::removeChild(),can not find View:\"\""));
    EXPECT_EQ(childNames(root.get()), "a");
}

TEST(ViewTree, RemovalSurvivesAHandlerThatRemovesANeighbourWhileDetaching)
{
    destroyCounter counter;
    held<> root;
    auto* a = new CountedView(&counter, "a");
    auto* b = new CountedView(&counter, "b");
    auto* c = new CountedView(&counter, "c");
    root->addChild(a);
    root->addChild(b);
    root->addChild(c);
    // Detaching b tells b to end its press; b's handler takes c away.
    b->m_onMessage = [&](CountedView* self, Message& message) {
        // The parent check limits the handler to the time when b is still attached. It removes c,
        // the sibling right after b, so removeChild cannot rely on a neighbour it looked up before
        // sending the message.
        if (message.id == MSG_CANCEL_PRESS && self->getParent())
            root->removeChild(c);
    };
    root->removeChild(b);
    EXPECT_EQ(childNames(root.get()), "a");
    EXPECT_EQ(root->lastChild(), a);
    // Both b and c are destroyed, since the parent's list held the only reference to each. The
    // checks above also follow the list from its end, where a stale link to c would show.
    EXPECT_EQ(counter.count, 2);
    root->removeAllChildren();
    EXPECT_EQ(counter.count, 3);
    EXPECT_EQ(root->firstChild(), nullptr);
}

TEST(ViewTree, DestroyingAParentedViewUnlinksItOnce)
{
    destroyCounter counter;
    held<> root;
    namedChild(root.get(), "a");
    auto* doomed = new CountedView(&counter, "doomed");
    root->addChild(doomed);
    namedChild(root.get(), "c");
    kelmtest::traceCapture log("destroy");
    // Someone drops the reference the parent's list holds.
    doomed->release();
    // The list's reference was the only one, so the release destroys the view while it still has a
    // parent. Unlinking it must not release it again.
    EXPECT_EQ(counter.count, 1);
    EXPECT_TRUE(log.contains("kelm::View::~View"));
    EXPECT_EQ(childNames(root.get()), "a c");
    // This search starts from the last child, so it checks the links at the end of the list as
    // well as the forward order.
    EXPECT_EQ(root->impl()->findLastFocusable(false)->getName(), "c");
}

TEST(ViewTree, DestroyingARootFreesEveryDescendantOnce)
{
    destroyCounter counter;
    const int liveBefore = Object::getLiveCount();
    {
        held<CountedView> root(&counter, "root");
        auto* a = new CountedView(&counter, "a");
        root->addChild(a);
        a->addChild(new CountedView(&counter, "a1"));
        root->addChild(new CountedView(&counter, "b"));
    }
    EXPECT_EQ(counter.count, 4);
    // The counter covers only the four views, while the live count also catches any other counted
    // object they created and left behind.
    EXPECT_EQ(Object::getLiveCount(), liveBefore);
}

TEST(ViewTree, WindowsHearOfAttachedAndDetachedSubtrees)
{
    held<RecordingWindow> window;
    held<> branch;
    View* leaf = namedChild(branch.get(), "leaf");
    // The leaf is already in the branch, so one call attaches two views and each of them is
    // reported to the window.
    window->addChild(branch.get());
    EXPECT_EQ(branch->getWindow(), window.get());
    EXPECT_EQ(leaf->getWindow(), window.get());
    EXPECT_EQ(window->countOf(MSG_VIEW_ATTACHED), 2);
    ASSERT_GE(window->m_messages.size(), 2u);
    // The first parameter carries the view's address. On attaching, the parent is reported first;
    // on detaching, the order is reversed.
    EXPECT_EQ(window->m_messages[0].p0, reinterpret_cast<int64_t>(branch.get()));

    // Without clearing, the indexes below would still point at the attach messages.
    window->m_messages.clear();
    window->removeChild(branch.get());
    ASSERT_EQ(window->countOf(MSG_VIEW_DETACHED), 2);
    // Children first, then the view itself.
    EXPECT_EQ(window->m_messages[0].p0, reinterpret_cast<int64_t>(leaf));
    EXPECT_EQ(window->m_messages[1].p0, reinterpret_cast<int64_t>(branch.get()));
    EXPECT_EQ(branch->getWindow(), nullptr);
    EXPECT_EQ(leaf->getWindow(), nullptr);
    EXPECT_EQ(branch->getParent(), nullptr);
}

TEST(ViewTree, VisibilityChangesTellTheWindowAndOnlyHiddenChangesRequestLayout)
{
    hooksScope scope;
    int layoutRequests = 0;
    scope.hooks().requestLayout = [&](View*) { ++layoutRequests; };
    held<RecordingWindow> window;
    View* child = namedChild(window.get(), "child");
    window->m_messages.clear();
    // Adding the child may itself have sent messages or asked for layout, so both records start
    // afresh before the first change.
    layoutRequests = 0;
    child->setVisibility(VISIBILITY_SHOWN);
    EXPECT_TRUE(window->m_messages.empty());
    child->setVisibility(VISIBILITY_GHOST);
    // Turning a shown view into a ghost asks for no layout, though the window is still told.
    EXPECT_EQ(layoutRequests, 0);
    ASSERT_EQ(window->countOf(MSG_VISIBLE_CHANGED), 1);
    EXPECT_EQ(window->m_messages.back().p1, VISIBILITY_GHOST);
    child->setVisibility(VISIBILITY_HIDDEN);
    EXPECT_EQ(layoutRequests, 2);
    // Setting the same visibility again is normally silent, as the first call showed. The true
    // argument sends the message anyway, which makes three: ghost, hidden and this one.
    child->impl()->setVisibility(VISIBILITY_HIDDEN, true);
    EXPECT_EQ(window->countOf(MSG_VISIBLE_CHANGED), 3);
}

TEST(ViewTree, CommandsShowHideAndSwitchVisibility)
{
    held<> view;
    for (const char* word : { "HIDE", "Show", "hide" })
        EXPECT_TRUE(view->doCommand(word));
    EXPECT_EQ(view->getVisibility(), VISIBILITY_HIDDEN);
    view->setVisibility(VISIBILITY_GHOST);
    // A ghost counts as not shown, so switching shows it. The next switch goes to hidden, not back
    // to ghost.
    view->doCommand("switchVisible");
    EXPECT_EQ(view->getVisibility(), VISIBILITY_SHOWN);
    view->doCommand("SWITCHVISIBLE");
    EXPECT_EQ(view->getVisibility(), VISIBILITY_HIDDEN);
    kelmtest::traceCapture log("cmd");
    // An unknown command is also answered with true, so only the log line tells it from one that
    // was carried out.
    EXPECT_TRUE(view->doCommand("explode"));
    EXPECT_TRUE(log.contains("View: unknow cmd:explode"));
}

TEST(ViewTree, PostingAddressesTheWindowAndTheView)
{
    hooksScope scope;
    std::vector<Message> posted;
    std::vector<View*> targets;
    scope.hooks().postMessage = [&](const Message& message, View* window) {
        posted.push_back(message);
        targets.push_back(window);
        return 0;
    };
    held<RecordingWindow> window;
    View* child = namedChild(window.get(), "child");
    // The 0 comes from the hook above, whose answer is passed back to the caller.
    EXPECT_EQ(child->postScrollPageMessage(2), 0);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, MSG_SCROLL_PAGE);
    EXPECT_EQ(posted[0].params[0], 2);
    EXPECT_EQ(posted[0].winId, static_cast<uint32_t>(window->getId()));
    EXPECT_EQ(posted[0].viewId, static_cast<uint32_t>(child->getId()));
    EXPECT_EQ(targets[0], window.get());
    // A message posted by the window itself carries view id 0, where one from a child carries the
    // child's id.
    window->postMessage(Message(600));
    EXPECT_EQ(posted[1].viewId, 0u);
    scope.hooks().postMessage = nullptr;
    // With no hook installed the message goes nowhere, and the caller gets 2 instead of the hook's
    // answer.
    EXPECT_EQ(child->postMessage(Message(600)), 2);
}

TEST(ViewTree, PathMessagesTravelOneLevelTowardTheirView)
{
    held<> root;
    View* a = namedChild(root.get(), "a");
    auto* deep = new CountedView(nullptr, "deep");
    a->addChild(deep);
    int deliveries = 0;
    deep->m_onMessage = [&](CountedView*, Message&) { ++deliveries; };
    Message message(700);
    message.flags = MSGFLAG_PATH;
    message.viewId = static_cast<uint32_t>(deep->getId());
    bool handled = true;
    EXPECT_TRUE(root->dispatchToViewId(message, handled));
    // The return value says that a route to the view was found; handled says whether a receiver
    // took the message. It starts as true here so that the reset to false can be seen.
    EXPECT_FALSE(handled);
    // The path goes through "a", whose View::onMessage passes it one level on.
    EXPECT_EQ(deliveries, 1);
    EXPECT_TRUE(a->dispatchToViewId(message, handled));
    EXPECT_EQ(deliveries, 2);
    message.flags = 0;
    // Without the path flag root finds no route to "deep", which is its grandchild and not its
    // child.
    EXPECT_FALSE(root->dispatchToViewId(message, handled));
}

TEST(RectIntTest, UniteIntersectAndFit)
{
    RectInt a { 0, 0, 10, 10 };
    EXPECT_FALSE(a.intersect(RectInt { 20, 20, 5, 5 }));
    EXPECT_EQ(a, (RectInt { 0, 0, 0, 0 }));
    RectInt empty;
    // An empty rectangle takes over the other one. Were it treated as a point at the origin, the
    // result would be 0,0,15,15.
    empty.unite(RectInt { 5, 5, 10, 10 });
    EXPECT_EQ(empty, (RectInt { 5, 5, 10, 10 }));
    empty.unite(RectInt { 0, 20, 2, 2 });
    // Printed as x, y, width, height: the union runs from 0,5 to 15,22, which gives 15 by 17.
    EXPECT_EQ(empty.toString(), "0,5,15,17");
    RectInt overlap { 0, 0, 10, 10 };
    EXPECT_TRUE(overlap.intersect(RectInt { 5, 2, 10, 4 }));
    EXPECT_EQ(overlap, (RectInt { 5, 2, 5, 4 }));

    // A box height of 0 sets no limit, so 200x100 in 100x0 is halved by width alone. A size can
    // also grow: 10x10 in 100x50 is limited by the height and becomes 50x50, yet 30x40 in 0x100 is
    // left as it is.
    struct fitCase {
        int w, h, boxW, boxH, wantW, wantH;
    } cases[] = { { 200, 100, 100, 0, 100, 50 }, { 100, 200, 100, 100, 50, 100 }, { 30, 40, 0, 100, 30, 40 },
        { 10, 10, 100, 50, 50, 50 } };
    for (const fitCase& c : cases) {
        // The function changes its first two arguments in place, so copies are passed and the case
        // keeps its original size for the failure text.
        int w = c.w, h = c.h;
        scaleSizeToFit(w, h, c.boxW, c.boxH);
        EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h;
    }
}
