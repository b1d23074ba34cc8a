// View: construction, tree, lifecycle, commands, notifications and posting.

#include "kelm/view/view.h"

#include <cstring>
#include <strings.h>
#include "kelm/view/tviewhold.h"
#include "kelm/view/tviewimpl.h"
#include "kelm/view/viewhooks.h"
#include "kelm/core/displaymetrics.h"
#include "kelm/drawable/drawable.h"
#include "kelm/graphics/font.h"
#include "kelm/resource/rescontext.h"
#include "kelm/resource/xmlnode.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tnotifyimpl.h"

namespace kelm {

namespace {

const char* const kTag = "kl.view....";

// Process-wide rather than per view: findViewByName reads it to decide whether a miss is logged,
// so a caller that sets it must put the old value back.
bool g_quietLookup = false;

using tNamedListener = zarn::tNotifyFunction<void, View*, int64_t>;

} // namespace

bool View::quietLookup()
{
    return g_quietLookup;
}

void View::setQuietLookup(bool quiet)
{
    g_quietLookup = quiet;
}

int View::defaultFontSize()
{
    // Uses the same makeDefault call as the constructor, so the answer matches the font a new view
    // gets at the current density.
    return FontInfo::makeDefault(DisplayMetrics::instance().density).height;
}

// ---- Construction and destruction.

View::View(ResContext* context)
{
    // The two lists live inside the view: no release may delete them.
    m_textColor.addRef();
    m_textColor.setColor(0xFF000000u);
    m_textStrokeColor.addRef();
    m_textStrokeColor.setColor(0xFFFFFFFFu);
    m_font = new Font(FontInfo::makeDefault(DisplayMetrics::instance().density));
    d = new tviewimpl(this);
    // The view acts as its own component client, so the record and the font are made first. The
    // context is applied last, because it puts a style on members that must already exist. Virtual
    // calls made from here still reach View's versions, as the derived part is not built yet.
    setClient(this);
    if (context)
        initWithResContext(context);
}

View::~View()
{
    // Tells fireNotify to run the list without a tViewHold, since taking and dropping a hold on a
    // view under destruction would bring its count back to zero.
    d->dying = true;
    {
        // A "vwd" listener may release the view it listens to: the view is
        // already going, so such releases are absorbed here.
        addRef();
        // The second reference keeps a listener's release away from zero: a count of 0 becomes 2,
        // one release leaves 1, and the loop below drops the rest.
        addRef();
        fireNotify("vwd", 0);
        // Drains to zero instead of releasing twice, because listeners may have changed the count
        // in either direction.
        while (getRefCount() > 0)
            releaseKeepingObject();
    }
    // Hooks are optional function slots, so each one is tested before its call here and elsewhere.
    ViewHooks& hooks = ViewHooks::instance();
    if (hooks.removeBindings)
        hooks.removeBindings(this);
    if (m_parent) {
        // The parent's list reference is gone already (that is how the view
        // came to be destroyed): the parent forgets the view without
        // releasing it again.
        ZASSERT_AT("kelm::View::~View");
        View* parent = m_parent;
        // Only the links change here; unlinkChild never touches the reference count. It runs
        // before the notifications and the layout request, so the parent's list no longer reaches
        // this view when they happen.
        parent->unlinkChild(this);
        parent->d->removeFromFocusOrder(this);
        tviewimpl::notifyViewDetached(tviewimpl::isWindowView(parent) ? parent : parent->m_window, this);
        if (hooks.detachLayers)
            hooks.detachLayers(this);
        parent->markNeedsMeasure(true);
        parent->markNeedsLayout(true);
        parent->requestLayout();
        m_parent = nullptr;
        m_window = nullptr;
    }
    // Each child is taken off the head before it is detached, so the list never starts with a
    // child that is being let go. The loop needs the private record, which is why d is deleted
    // only afterwards.
    while (View* child = m_firstChild) {
        m_firstChild = child->m_nextSibling;
        if (!m_firstChild)
            m_lastChild = nullptr;
        d->detachChild(child, false, false, false);
    }
    m_lastChild = nullptr;
    setClient(nullptr);
    delete d;
    d = nullptr;
    delete m_font;
    m_font = nullptr;
    // Balances the constructor's addRef without deleting: the lists are members, and the language
    // destroys them after this body ends.
    m_textColor.releaseKeepingObject();
    m_textStrokeColor.releaseKeepingObject();
}

// ---- Tree.

int View::childCount() const
{
    // Counted by walking the links on each call, since no total is stored. Scroll bars are not in
    // this list and are not counted.
    int count = 0;
    for (View* child = m_firstChild; child; child = child->m_nextSibling)
        ++count;
    return count;
}

View* View::childAt(int index) const
{
    View* child = m_firstChild;
    for (int i = 0; child && i < index; ++i)
        child = child->m_nextSibling;
    // A negative index skips the loop and would otherwise answer the first child, so it is turned
    // into null here. An index past the end has already run child to null.
    return index >= 0 ? child : nullptr;
}

std::vector<View*> View::childrenSnapshot() const
{
    // Lets callers go on iterating while links change, and walk backwards, which the single links
    // do not allow. The pointers are plain and hold no reference on the children.
    std::vector<View*> children;
    for (View* child = m_firstChild; child; child = child->m_nextSibling)
        children.push_back(child);
    return children;
}

std::vector<View*> View::childrenAndScrollbars() const
{
    // Scroll bars live in the private record, outside the sibling list. The order used here,
    // vertical then horizontal, is the one indexOfChild numbers them by.
    std::vector<View*> views = childrenSnapshot();
    if (d->vScrollbarView)
        views.push_back(d->vScrollbarView);
    if (d->hScrollbarView)
        views.push_back(d->hScrollbarView);
    return views;
}

void View::linkChild(View* child, View* after)
{
    // A null predecessor means the head of the list; any other must already be a child of this
    // view. Neither the child's parent nor its reference count is changed, which is left to the
    // caller.
    if (!after) {
        child->m_nextSibling = m_firstChild;
        m_firstChild = child;
    } else {
        child->m_nextSibling = after->m_nextSibling;
        after->m_nextSibling = child;
    }
    // A child with no successor is the new tail. This also covers the first child of an empty
    // list, where head and tail become the same view.
    if (!child->m_nextSibling)
        m_lastChild = child;
}

bool View::unlinkChild(View* child)
{
    View* previous = nullptr;
    for (View* view = m_firstChild; view; previous = view, view = view->m_nextSibling) {
        if (view != child)
            continue;
        if (previous)
            previous->m_nextSibling = view->m_nextSibling;
        else
            m_firstChild = view->m_nextSibling;
        // Removing the tail moves it back one place, or to null when the child was the only one.
        if (m_lastChild == view)
            m_lastChild = previous;
        view->m_nextSibling = nullptr;
        return true;
    }
    return false;
}

bool View::isDescendantOf(const View* ancestor) const
{
    // The walk starts at the parent, so a view is not its own descendant, and a null ancestor
    // gives false.
    for (const View* view = m_parent; view; view = view->m_parent) {
        if (view == ancestor)
            return true;
    }
    return false;
}

void View::addChild(View* child, int index)
{
    if (!child || child == this)
        return;
    // Adding a child again keeps its present place, whatever index was passed; bringChildToFront
    // is the way to re-sort it.
    if (child->m_parent == this) {
        MLOG(19, kTag, "View::addChild(),self child re-add,ignore:%s", child->toString().c_str());
        return;
    }
    // Held while the old parent lets go of it.
    child->addRef();
    View* oldParent = child->m_parent;
    if (oldParent) {
        // Unlinking comes before detaching, so the old parent's list is already consistent when
        // detachChild runs.
        oldParent->unlinkChild(child);
        oldParent->d->detachChild(child, true, false, false);
    }
    View* after = nullptr;
    if (index == -1) {
        d->childInsertPosition(child, &after, false);
    } else if (index == -2 || index < 0) {
        // Every negative index other than -1 appends, not only -2.
        after = m_lastChild;
    } else {
        // Turns an index into a predecessor. With children A, B, C, index 2 finds childAt(1),
        // which is B, and the child lands between B and C. Index 9 finds nothing and falls back to
        // the tail.
        after = index == 0 ? nullptr : childAt(index - 1);
        if (index > 0 && !after)
            after = m_lastChild;
    }
    linkChild(child, after);
    d->addToFocusOrder(child);
    // The list's reference is the one taken above.
    View* window = tviewimpl::isWindowView(this) ? this : m_window;
    // A window view hands itself to its children, other views hand on their own window. A child
    // already in that window is not announced again.
    if (window && child->m_window != window)
        tviewimpl::notifyViewAttached(window, child);
    child->d->setParent(this);
    ViewHooks& hooks = ViewHooks::instance();
    if (hooks.attachChildLayers && !child->isTopLevel())
        hooks.attachChildLayers(this, child);
    markNeedsMeasure(true);
    requestLayout();
    markNeedsLayout(true);
    requestLayout();
    child->onDidAttachToParent(this);
    // A listener may drop the last outside reference to this view, and the list being fired lives
    // in its record. The value passed is the child's pointer, to be cast back by the listener.
    tViewHold hold(this);
    d->childAddedListeners.fire(this, reinterpret_cast<int64_t>(child));
}

void View::removeChild(View* child)
{
    d->removeChild(child, false, false);
}

void View::removeAllChildren()
{
    // The head is read afresh each round, so changes made to the list during a detach are seen.
    // Unlinking first guarantees that the loop moves on.
    while (View* child = m_firstChild) {
        unlinkChild(child);
        d->detachChild(child, true, false, false);
    }
}

int View::indexOfChild(View* child)
{
    int index = 0;
    for (View* view = m_firstChild; view; view = view->m_nextSibling, ++index) {
        if (view == child)
            return index;
    }
    // Bars are numbered after the children without gaps: with three children and both bars they
    // get 3 and 4, while a horizontal bar alone gets 3.
    if (d->vScrollbarView) {
        if (child == d->vScrollbarView)
            return index;
        ++index;
    }
    if (d->hScrollbarView && child == d->hScrollbarView)
        return index;
    return -1;
}

View* View::enumerateViews(const std::function<tEnumerateViewResult(View*)>& callback, bool deep)
{
    // The walk is depth first, each view before its children, over a copy of the list. Views added
    // by the callback at this level are therefore not visited.
    const std::vector<View*> views = childrenAndScrollbars();
    for (View* view : views) {
        const tEnumerateViewResult answer = callback(view);
        if (answer == ENUM_STOP)
            return view;
        if (answer != ENUM_CONTINUE || !deep)
            continue;
        if (view->m_firstChild || view->d->vScrollbarView || view->d->hScrollbarView) {
            const std::function<tEnumerateViewResult(View*)> copy = callback;
            // A result from below means a callback asked to stop, so it is passed straight up and
            // the remaining siblings are left out.
            if (View* found = view->enumerateViews(copy, deep))
                return found;
        }
    }
    return nullptr;
}

View* View::findViewById(int id, bool deep)
{
    if (id <= 0) {
        MLOG(17, kTag, "findViewById:invalid viewid:%d", id);
        return nullptr;
    }
    // The view's own id ends the search at once, even if a descendant carries the same id.
    if (id == getId())
        return nullptr;
    return enumerateViews([id](View* view) { return view->getId() == id ? ENUM_STOP : ENUM_CONTINUE; }, deep);
}

View* View::findViewByName(const char* name, bool deep)
{
    if (!name)
        return nullptr;
    View* found = nullptr;
    // The shallow search looks at children only, whereas the deep one goes through enumerateViews
    // and so can also match scroll bars.
    if (!deep) {
        for (View* child = m_firstChild; child && !found; child = child->m_nextSibling) {
            if (strcasecmp(child->getName().c_str(), name) == 0)
                found = child;
        }
    } else {
        found = enumerateViews(
            [name](View* view) {
                return strcasecmp(view->getName().c_str(), name) == 0 ? ENUM_STOP : ENUM_CONTINUE;
            },
            true);
    }
    if (!found && !g_quietLookup)
        MLOG(17, kTag, "findViewByName(),can not find:%s", name);
    return found;
}

View* View::findChildAtPoint(int x, int y, bool deep)
{
    const std::vector<View*> children = childrenSnapshot();
    // Goes from last to first because later siblings lie on top. The first hit decides: siblings
    // beneath it are not tried, even when the deep search finds nothing inside it.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        View* child = *it;
        if (child->m_visibility != VISIBILITY_SHOWN || !child->d->rect.contains(x, y))
            continue;
        if (deep) {
            const PointInt inner = child->mapPointFromAncestor(this, PointInt { x, y });
            if (View* deeper = child->findChildAtPoint(inner.x, inner.y, true))
                return deeper;
        }
        return child;
    }
    return nullptr;
}

View* View::findChildInRect(const RectInt& area)
{
    const std::vector<View*> children = childrenSnapshot();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        View* child = *it;
        if (child->m_visibility != VISIBILITY_SHOWN)
            continue;
        // A copy, so that intersecting leaves the child's stored rect alone.
        RectInt overlap = child->d->rect;
        if (overlap.intersect(area))
            return child;
    }
    return nullptr;
}

View* View::findDeepestViewAtPoint(int x, int y)
{
    const std::vector<View*> views = childrenAndScrollbars();
    // Goes forward, unlike findChildAtPoint: where siblings A and B overlap, in that order, this
    // answers A and the other answers B. Scroll bars take part too, after the children.
    for (View* view : views) {
        if (view->m_visibility != VISIBILITY_SHOWN || !view->d->rect.contains(x, y))
            continue;
        const PointInt inner = view->mapPointFromAncestor(this, PointInt { x, y });
        View* deeper = view->findDeepestViewAtPoint(inner.x, inner.y);
        return deeper ? deeper : view;
    }
    return nullptr;
}

bool View::dispatchToViewId(Message& message, bool& handled)
{
    handled = false;
    const int target = static_cast<int>(message.viewId);
    if (!(message.flags & MSGFLAG_PATH) || target <= 0 || target == getId())
        return false;
    // Direct children are tried first, which saves the deep search and the climb below.
    for (View* child = m_firstChild; child; child = child->m_nextSibling) {
        if (child->getId() == target) {
            handled = child->onMessage(message);
            return true;
        }
    }
    const bool quiet = g_quietLookup;
    View* found = findViewById(target, true);
    g_quietLookup = quiet;
    // An unknown id still answers true, with handled left false, so the caller can tell it from a
    // message that was not addressed this way.
    if (!found)
        return true;
    // Climbs from the target to the direct child above it. If this view holds A, A holds B and B
    // is the target, the message goes to A, which has to pass it on.
    View* step = found;
    while (step && step->m_parent != this)
        step = step->m_parent;
    if (step)
        handled = step->onMessage(message);
    return true;
}

void View::bringChildToFront(View* child)
{
    if (!child || child->m_parent != this)
        return;
    View* after = nullptr;
    // Gives both the place the child's group asks for and the predecessor to link after; an equal
    // index means there is nothing to move or lay out.
    const int index = d->childInsertPosition(child, &after, true);
    int current = 0;
    for (View* view = m_firstChild; view && view != child; view = view->m_nextSibling)
        ++current;
    if (index == current)
        return;
    // The window stays informed: the child only changes its place.
    unlinkChild(child);
    // Must follow unlinkChild, because linking overwrites the child's next pointer and would cut
    // off the siblings behind its old place. The list's reference simply carries over.
    linkChild(child, after);
    markNeedsLayout(true);
    requestLayout();
}

void View::setWindow(View* window)
{
    // Also ends the recursion early: a subtree whose top already has this window is not walked.
    if (window == m_window)
        return;
    if (window) {
        m_window = window;
        onDidAttachWindow(window);
    } else {
        // Called while m_window is still set, so an override can still reach the window it is
        // leaving. On attaching, the field is set first for the same reason.
        onWillDetachWindow(m_window);
        m_window = nullptr;
    }
    // Children of a window view belong to that view, so they keep it even when the view itself is
    // given null.
    View* passed = tviewimpl::isWindowView(this) ? this : window;
    for (View* child = m_firstChild; child; child = child->m_nextSibling)
        child->setWindow(passed);
    for (View* bar : { d->vScrollbarView, d->hScrollbarView }) {
        if (bar)
            bar->setWindow(passed);
    }
}

// ---- Visibility, commands, states.

void View::show()
{
    d->setVisibility(VISIBILITY_SHOWN, false);
}

void View::hide()
{
    d->setVisibility(VISIBILITY_HIDDEN, false);
}

void View::setVisibility(int visibility)
{
    d->setVisibility(visibility, false);
}

bool View::doCommand(const char* command, const char*, const char*, const char*, const char*)
{
    // A null command becomes an empty word and ends in the log line. For switchVisible only the
    // shown state hides, so a ghost view becomes shown.
    const char* word = command ? command : "";
    if (strcasecmp(word, "show") == 0)
        show();
    else if (strcasecmp(word, "hide") == 0)
        hide();
    else if (strcasecmp(word, "switchVisible") == 0)
        m_visibility == VISIBILITY_SHOWN ? hide() : show();
    else
        MLOG(17, kTag, "View: unknow cmd:%s", word);
    return true;
}

tControlStatesMask View::getControlStates() const
{
    return d->controlStates;
}

void View::setControlStates(tControlStatesMask mask)
{
    // Setting the same word again does nothing, so applyControlStates runs only for real changes,
    // after the new word is stored.
    if (mask == d->controlStates)
        return;
    d->controlStates = mask;
    d->applyControlStates();
}

void View::setEnabled(bool on)
{
    if (isEnabled() == on)
        return;
    tViewHold hold(this);   // state listeners may remove the view
    setControlStates(setControlState(d->controlStates, STATE_ENABLED, on));
    invalidate();
}

void View::setChecked(bool on)
{
    if (isChecked() == on)
        return;
    tViewHold hold(this);   // state listeners may remove the view
    setControlStates(setControlState(d->controlStates, STATE_CHECKED, on));
    invalidate();
}

bool View::isEnabled() const
{
    return isControlStateOn(d->controlStates, STATE_ENABLED);
}

bool View::isChecked() const
{
    return isControlStateOn(d->controlStates, STATE_CHECKED);
}

// ---- Notifications.

void View::registerNotify(const char* name, tViewNotifyFunction listener, const char* id)
{
    // Comes before the move below, which would leave the listener empty for the override.
    onWillRegisterNotify(name, listener, id);
    d->registerNotify(name, new tNamedListener(std::move(listener)), id);
}

void View::registerNotify(const char* name, tViewNotify* listener, const char* id)
{
    // There is no function object to show for this kind of listener, so the override receives an
    // empty one.
    onWillRegisterNotify(name, tViewNotifyFunction(), id);
    d->registerNotify(name, listener, id);
}

void View::unregisterNotifyById(const char* name, const char* id)
{
    if (!id || !*id) {
        MLOG(17, kTag, "unregisterNotifyById,ivnalid pid.");
        return;
    }
    d->unregisterNotify(name, id);
}

void View::unregisterNotifyInCalling()
{
    // callingList is set only while fireNotify runs a named list, so this asserts outside such a
    // call. The separate lists, such as the mouse ones, do not set it.
    if (!d->callingList || !d->callingList->removeCurrent())
        ZASSERT_AT("View::unregisterNotifyInCalling");
}

bool View::fireNotify(const char* name, int64_t value)
{
    if (!d->namedNotifies || !name)
        return false;
    auto found = d->namedNotifies->find(name);
    if (found == d->namedNotifies->end())
        return false;
    tNamedNotifyList* list = found->second;
    if (!list) {
        MLOG(MLOG_ERROR, kTag, "fireNotify(),notifylist is null:%s", name);
        return false;
    }
    // Kept for nested firing: if a "vc" listener fires "vdc", the inner call restores the "vc"
    // list on return, and unregisterNotifyInCalling again acts on the outer listener.
    tNamedNotifyList* previous = d->callingList;
    d->callingList = list;
    if (d->dying) {
        list->fire(this, value);
        d->callingList = previous;
        return true;
    }
    // Outlives the restore of callingList below, so the record is still there even if a listener
    // released the view.
    tViewHold hold(this);
    list->fire(this, value);
    d->callingList = previous;
    return true;
}

void View::setOnClickListener(tClickListener listener, const char* id)
{
    // Click parameters travel as an integer through the common listener signature and are cast
    // back here, so "vc" must be fired with a tClickNotifyParams pointer or 0.
    registerNotify(
        "vc",
        [listener](View* view, int64_t value) { listener(view, reinterpret_cast<tClickNotifyParams*>(value)); }, id);
}

void View::setOnDoubleClickListener(tClickListener listener, const char* id)
{
    registerNotify(
        "vdc",
        [listener](View* view, int64_t value) { listener(view, reinterpret_cast<tClickNotifyParams*>(value)); },
        id);
}

void View::addOnStateChangedListener(tStateChangedListener listener, const char* id)
{
    d->stateChangedListeners.add(
        new zarn::tNotifyFunction<void, View*, tControlStatesMask, tControlStatesMask>(std::move(listener)), id);
}

void View::removeOnStateChangedListener(const char* id)
{
    d->stateChangedListeners.removeById(id);
}

void View::addOnRectChangedListener(tRectChangedListener listener, const char* id)
{
    d->rectChangedListeners.add(new zarn::tNotifyFunction<void, View*>(std::move(listener)), id);
}

void View::addOnMouseDownListener(tMouseListener listener, const char* id)
{
    d->mouseDownListeners.add(new zarn::tNotifyFunction<void, View*, tMouseNotifyParams*>(std::move(listener)), id);
    // Only the mouse-down listener makes the view clickable; the up, in and out listeners leave
    // the flag as it is.
    m_clickable = true;
}

void View::addOnMouseUpListener(tMouseListener listener, const char* id)
{
    d->mouseUpListeners.add(new zarn::tNotifyFunction<void, View*, tMouseNotifyParams*>(std::move(listener)), id);
}

void View::addOnMouseInListener(tMouseListener listener, const char* id)
{
    d->mouseInListeners.add(new zarn::tNotifyFunction<void, View*, tMouseNotifyParams*>(std::move(listener)), id);
}

void View::addOnMouseOutListener(tMouseListener listener, const char* id)
{
    d->mouseOutListeners.add(new zarn::tNotifyFunction<void, View*, tMouseNotifyParams*>(std::move(listener)), id);
}

void View::addOnChildAddedListener(tViewNotifyFunction listener, const char* id)
{
    d->childAddedListeners.add(new tNamedListener(std::move(listener)), id);
}

void View::setDropFilesCallback(tDropFilesCallback callback)
{
    // One slot, not a list: a new callback replaces the previous one, as with the other callback
    // setters below.
    d->dropFilesCallback = std::move(callback);
}

void View::setKeyCallback(tKeyCallback callback)
{
    d->keyCallback = std::move(callback);
}

void View::setOnPopupMenuBeforeCallback(tPopupMenuBeforeCallback callback)
{
    d->m_onPopupMenuBeforeCallback = std::move(callback);
}

void View::setBeforeDrawBackgroundCallback(tDrawCallback callback)
{
    d->beforeDrawBackgroundCallback = std::move(callback);
}

void View::setAfterDrawBackgroundCallback(tDrawCallback callback)
{
    d->afterDrawBackgroundCallback = std::move(callback);
}

void View::setMessageHook(tMessageHook hook, void* userData)
{
    d->messageHook = hook;
    // Kept as a plain pointer beside the hook and not freed by the view, so it must stay valid as
    // long as the hook is set.
    d->messageHookUserData = userData;
}

// ---- Posting.

View* View::postTarget()
{
    // A window not yet attached anywhere counts as its own target. For any other view without a
    // window the answer is null.
    return tviewimpl::isWindowView(this) || (!m_window && isKindOf(CLASSID_WINDOW)) ? this : m_window;
}

int View::postMessage(const Message& message)
{
    View* window = postTarget();
    Message copy(message);
    // Addressing uses ids, not pointers. Without a window the id is 0, and a window posting to
    // itself keeps the viewId already in the message.
    copy.winId = window ? static_cast<uint32_t>(window->getId()) : 0;
    if (window != this)
        copy.viewId = static_cast<uint32_t>(getId());
    ViewHooks& hooks = ViewHooks::instance();
    if (!hooks.postMessage)
        return 2;
    return hooks.postMessage(copy, window);
}

int View::postRunnable(std::function<void()> runnable, const char* tag)
{
    // The posted copy shares the runner; the application deletes it when the
    // post fails, the receiving side after delivery.
    auto* runner = new zarn::tNotifyFunction<void>(std::move(runnable));
    // Checked ahead of postMessage, which would also return 2 here but knows nothing of the
    // runner, so nobody would delete it.
    if (!ViewHooks::instance().postMessage) {
        delete runner;
        return 2;
    }
    return postMessage(Message(runner, tag));
}

int View::postScrollPageMessage(int direction)
{
    return postMessage(Message(MSG_SCROLL_PAGE, direction));
}

} // namespace kelm
