// Named notifications and the fixed listener lists of views, with listeners
// that change the lists or drop their view while they are called.

#include <gtest/gtest.h>
#include <string>
#include "kelm/view/tviewimpl.h"
#include "kelm/view/tmouse_model.h"
#include "kelmlog.h"
#include "viewtestsupport.h"

using namespace kelm;
using namespace viewtest;

// Covers both spellings, "VC" and "vc", the double click setter, and a second registration on a
// name that already has a list.
TEST(ViewNotify, RegisteringClickNamesMakesTheViewClickable)
{
    held<> view;
    EXPECT_FALSE(view->isClickable());
    view->registerNotify("VC", [](View*, int64_t) {}, "x");
    EXPECT_TRUE(view->isClickable());

    held<> other;
    held<RecordingWindow> window;
    // The view joins a window before the listener is set, so that the mouse model can be checked
    // against real window and view ids.
    window->addChild(other.get());
    tClickNotifyParams seen;
    // Copies the parameters out, so the checks after the call do not depend on how long the
    // pointer stays valid.
    other->setOnDoubleClickListener([&](View*, tClickNotifyParams* params) { seen = *params; }, "dc");
    EXPECT_TRUE(other->isClickable());
    EXPECT_TRUE(other->impl()->doubleClickable);
    ASSERT_NE(other->impl()->mouseModel, nullptr);
    EXPECT_EQ(other->impl()->mouseModel->windowId(), window->getId());
    EXPECT_EQ(other->impl()->mouseModel->viewId(), other->getId());
    other->onDoubleClick(PointInt { 3, 4 }, 77, 0x10);
    EXPECT_EQ(seen.x, 3);
    EXPECT_EQ(seen.auxValue, 77);
    EXPECT_EQ(seen.flags, 0x10);
    window->removeChild(other.get());

    // An existing list still makes the view clickable.
    held<> third;
    third->registerNotify("vc", [](View*, int64_t) {}, "a");
    // Undoes what the first registration did; otherwise the final check would pass even if the
    // second one had no effect.
    third->setClickable(false);
    third->registerNotify("vc", [](View*, int64_t) {}, "b");
    EXPECT_TRUE(third->isClickable());
}

// The result tells whether a list exists for the name, not whether a listener ran: false for a
// name never registered, true even after its last listener is gone.
TEST(ViewNotify, FireAnswersWhetherTheNameHasAList)
{
    held<> view;
    EXPECT_FALSE(view->fireNotify("never", 0));
    int calls = 0;
    view->registerNotify("n", [&](View*, int64_t value) { calls += static_cast<int>(value); }, "id");
    EXPECT_TRUE(view->fireNotify("n", 5));
    EXPECT_EQ(calls, 5);
    view->unregisterNotifyById("n", "id");
    EXPECT_TRUE(view->fireNotify("n", 5));
    EXPECT_EQ(calls, 5);
    kelmtest::traceCapture log("unreg");
    // An empty id is refused with a log message. The expected text has to match that message
    // letter for letter, odd spelling included.
    view->unregisterNotifyById("n", "");
    EXPECT_TRUE(log.contains("unregisterNotifyById,ivnalid pid."));
}

TEST(ViewNotify, SameIdReplacesAndListenersAddedDuringAFireWaitForTheNext)
{
    held<> view;
    std::string trace;
    view->registerNotify("n", [&](View*, int64_t) { trace += "old "; }, "k");
    view->registerNotify("n", [&](View*, int64_t) { trace += "new "; }, "k");
    // On the second fire this listener registers "late" again under the same id while the list is
    // being walked, and "late" still runs just once. The inner closure refers to the test's own
    // trace, so it does not depend on the outer closure staying alive.
    view->registerNotify("n", [&](View* v, int64_t) {
        trace += "adder ";
        v->registerNotify("n", [&](View*, int64_t) { trace += "late "; }, "late");
    }, "adder");
    view->fireNotify("n", 0);
    EXPECT_EQ(trace, "new adder ");
    trace.clear();
    view->fireNotify("n", 0);
    EXPECT_EQ(trace, "new adder late ");
}

// Removal by id during a fire is deferred: "second" still runs in the first fire and is missing
// from the next one, which gives "first second first ".
TEST(ViewNotify, RemovingALaterListenerByIdTakesEffectAfterTheFire)
{
    held<> view;
    std::string trace;
    view->registerNotify("n", [&](View* v, int64_t) {
        trace += "first ";
        v->unregisterNotifyById("n", "second");
    }, "first");
    view->registerNotify("n", [&](View*, int64_t) { trace += "second "; }, "second");
    view->fireNotify("n", 0);
    view->fireNotify("n", 0);
    EXPECT_EQ(trace, "first second first ");
}

TEST(ViewNotify, ReplacingTheRunningListenerByIdKeepsItAliveUntilItReturns)
{
    held<> view;
    std::string trace;
    std::string captured = "still here";
    // captured is copied into the closure, so reading it after the replacement touches memory
    // owned by the listener itself. If registering "self" again destroyed the running closure,
    // that read would be a use after free.
    view->registerNotify("n", [&, captured](View* v, int64_t) {
        v->registerNotify("n", [&](View*, int64_t) { trace += "replacement "; }, "self");
        // The closure (and `captured`) of this listener must still be alive.
        trace += captured + " ";
    }, "self");
    view->registerNotify("n", [&](View*, int64_t) { trace += "next "; }, "next");
    view->fireNotify("n", 0);
    EXPECT_EQ(trace, "still here next ");
    trace.clear();
    view->fireNotify("n", 0);
    // The replacement takes over the old listener's place, so it still runs before "next".
    EXPECT_EQ(trace, "replacement next ");
}

TEST(ViewNotify, ClearingDuringAFireSkipsTheRestAndEmptiesTheList)
{
    held<> view;
    std::string trace;
    view->registerNotify("n", [&](View* v, int64_t) {
        trace += "clearer ";
        // A null id removes all listeners of the name. Unlike removal by id, this already affects
        // the running fire: "b" is not called, while the current listener runs on to its end.
        v->impl()->unregisterNotify("n", nullptr);
        trace += "after ";
    }, "a");
    view->registerNotify("n", [&](View*, int64_t) { trace += "b "; }, "b");
    view->fireNotify("n", 0);
    EXPECT_EQ(trace, "clearer after ");
    trace.clear();
    // The emptied list still exists, so the fire answers true although nothing is called.
    EXPECT_TRUE(view->fireNotify("n", 0));
    EXPECT_EQ(trace, "");
}

// The value passed to the fire serves as the nesting depth. The outer fire calls a, which starts
// the inner one; that runs a, b and c at depth 1 before the outer walk goes on with b and c at
// depth 0.
TEST(ViewNotify, AFireInsideAFireKeepsBothWalksValid)
{
    held<> view;
    std::string trace;
    view->registerNotify("n", [&](View* v, int64_t depth) {
        trace += "a" + std::to_string(depth) + " ";
        if (depth == 0) {
            // Removes the listener that is running now, but only once the fires are over: the
            // inner fire still reaches it, hence "a1" in the trace.
            v->unregisterNotifyInCalling();
            v->fireNotify("n", 1);
        }
    }, "a");
    view->registerNotify("n", [&](View* v, int64_t depth) {
        trace += "b" + std::to_string(depth) + " ";
        // Removed inside the inner fire, c still runs as c1 and also as c0, because the outer walk
        // has not finished.
        if (depth == 1)
            v->unregisterNotifyById("n", "c");
    }, "b");
    view->registerNotify("n", [&](View*, int64_t depth) { trace += "c" + std::to_string(depth) + " "; }, "c");
    view->fireNotify("n", 0);
    EXPECT_EQ(trace, "a0 a1 b1 c1 b0 c0 ");
    trace.clear();
    // Depth 2 triggers neither branch, so this fire only shows who is left: a and c are gone and b
    // remains.
    view->fireNotify("n", 2);
    EXPECT_EQ(trace, "b2 ");
}

TEST(ViewNotify, UnregisterInCallingOutsideAFireOnlyLogs)
{
    held<> view;
    kelmtest::traceCapture log("incalling");
    view->unregisterNotifyInCalling();
    EXPECT_TRUE(log.contains("View::unregisterNotifyInCalling"));
}

// The releaser drops the last reference in the middle of the fire. Destruction has to wait until
// the remaining listeners have run, so the counter is still 0 in "later" and 1 after onClick
// returns.
TEST(ViewNotify, AListenerThatReleasesItsViewLetsTheOthersRunFirst)
{
    destroyCounter counter;
    auto* view = new CountedView(&counter);
    view->addRef();
    std::string trace;
    view->registerNotify("vc", [&](View* v, int64_t) {
        trace += "releaser ";
        v->release();
    }, "r");
    view->registerNotify("vc", [&](View*, int64_t) {
        trace += "later ";
        EXPECT_EQ(counter.count, 0);
    }, "l");
    // The view is gone once this returns, so the pointer must not be used below; only the trace
    // and the counter are checked.
    EXPECT_TRUE(view->onClick(PointInt { 1, 2 }, 0, 0));
    EXPECT_EQ(trace, "releaser later ");
    EXPECT_EQ(counter.count, 1);
}

// Guarding the view with an ordinary addRef and release around the fire would take the count from
// 0 to 1 and back, and destroy a view that its creator still uses. The closing addRef and release
// do exactly that on purpose.
TEST(ViewNotify, AViewNobodyReferencedKeepsACountOfZero)
{
    auto* view = new View();
    view->registerNotify("n", [](View*, int64_t) {}, "x");
    view->fireNotify("n", 0);
    EXPECT_EQ(view->getRefCount(), 0);
    view->addRef();
    view->release();
}

TEST(ViewNotify, DestructionFiresVwdOnceAndAbsorbsReleasesFromIt)
{
    destroyCounter counter;
    auto* view = new CountedView(&counter);
    view->addRef();
    int fired = 0;
    view->registerNotify("vwd", [&](View* v, int64_t) {
        ++fired;
        // Releasing a view that is already being destroyed must not start a second destruction,
        // which the counter of 1 confirms, nor keep the next listener from running.
        v->release();   // the view is already going
    }, "timer");
    view->registerNotify("vwd", [&](View*, int64_t) { ++fired; }, "other");
    view->release();
    // Two calls in total, one for each listener.
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(counter.count, 1);
}

TEST(ViewNotify, FixedListsReachTheirListeners)
{
    held<> parent;
    std::string trace;
    // The child arrives as an int64_t holding its View pointer, so it has to be cast back before
    // use.
    parent->addOnChildAddedListener(
        [&](View*, int64_t child) { trace += reinterpret_cast<View*>(child)->getName().c_str(); }, "v.child.add");
    namedChild(parent.get(), "kid");
    EXPECT_EQ(trace, "kid");

    held<> view;
    tMouseNotifyParams down;
    view->addOnMouseDownListener([&](View*, tMouseNotifyParams* p) { down = *p; }, "d");
    EXPECT_TRUE(view->isClickable());
    view->onMouseDown(0x10, 7, 8);
    EXPECT_EQ(down.x, 7);
    EXPECT_EQ(down.y, 8);
    EXPECT_EQ(down.flags, 0x10);

    int rects = 0;
    view->addOnRectChangedListener([&](View*) { ++rects; }, "r");
    view->layout(RectInt { 0, 0, 10, 10 }, 0);
    // The rectangle is the same as before, so the listener is not called again and the count stays
    // at 1.
    view->layout(RectInt { 0, 0, 10, 10 }, 0);
    EXPECT_EQ(rects, 1);

    tControlStatesMask oldSeen = 0, newSeen = 0;
    view->addOnStateChangedListener([&](View*, tControlStatesMask o, tControlStatesMask n) {
        oldSeen = o;
        newSeen = n;
    }, "s");
    view->setChecked(true);
    EXPECT_TRUE(isControlStateOn(newSeen, STATE_CHECKED));
    EXPECT_FALSE(isControlStateOn(oldSeen, STATE_CHECKED));
    view->setChecked(true);   // unchanged: not called again
    // Copied because setEnabled() makes the listener overwrite newSeen. The old mask of one change
    // has to equal the new mask of the change before it.
    const tControlStatesMask before = newSeen;
    view->setEnabled(false);
    EXPECT_EQ(oldSeen, before);
}
