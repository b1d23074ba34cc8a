// The record's operations on children: Tab order, child groups, detaching
// and removing.

#include <algorithm>
#include "kelm/view/tviewimpl.h"
#include "kelm/view/viewhooks.h"
#include "zarn_common/mlog.h"

namespace kelm {

namespace {

// Keeps a view's Tab order, picks where a child goes among its siblings, takes children out again
// and measures children that stretch or sit on an edge. The Tab order is a vector created on the
// first add, and the searches recurse into the records of nested views. Removal runs from
// removeChild, which unlinks, to detachChild, which tells the child and the window, then clears
// the links. Edge children are measured first, each leaving less room for those after it.
const char* const kTag = "kl.view....";

} // namespace

// ---- Tab order.

bool tviewimpl::qualifiesForFocus(View* view)
{
    if (!view || view->getVisibility() != VISIBILITY_SHOWN)
        return false;
    const tControlStatesMask states = view->getControlStates();
    return isControlStateOn(states, STATE_ENABLED) && isControlStateOn(states, STATE_FOCUSABLE);
}

int tviewimpl::addToFocusOrder(View* child)
{
    if (!focusOrder)
        focusOrder = new std::vector<View*>();
    // Dropping an earlier entry first keeps a child in the order at most once, so adding it again
    // moves it to the end. With [a, b, c], adding a gives [b, c, a] and returns 2.
    removeFromFocusOrder(child);
    focusOrder->push_back(child);
    return static_cast<int>(focusOrder->size()) - 1;
}

void tviewimpl::removeFromFocusOrder(View* child)
{
    if (!focusOrder)
        return;
    focusOrder->erase(std::remove(focusOrder->begin(), focusOrder->end(), child), focusOrder->end());
}

// An entry is tested before those inside it, and one that fails is still searched, so a plain
// container can lead to a focusable view. With checkFocusable false the first entry is returned at
// once.
View* tviewimpl::findFirstFocusable(bool checkFocusable)
{
    if (!focusOrder)
        return nullptr;
    for (View* entry : *focusOrder) {
        if (!checkFocusable || qualifiesForFocus(entry))
            return entry;
        if (View* inner = entry->d->findFirstFocusable(checkFocusable))
            return inner;
    }
    return nullptr;
}

View* tviewimpl::findLastFocusable(bool checkFocusable)
{
    if (!focusOrder)
        return nullptr;
    for (auto it = focusOrder->rbegin(); it != focusOrder->rend(); ++it) {
        View* entry = *it;
        if (!checkFocusable || qualifiesForFocus(entry))
            return entry;
        if (View* inner = entry->d->findLastFocusable(checkFocusable))
            return inner;
    }
    return nullptr;
}

// Returns the neighbour of `from` in Tab order, or null at the end, without wrapping round. A
// direct child is answered from this record's order; for a deeper view the loop climbs, past owner
// too, until a view has no parent.
View* tviewimpl::findNextFocusable(View* from, int direction, bool checkFocusable)
{
    if (!focusOrder)
        return nullptr;
    if (!from)
        return direction <= 0 ? findLastFocusable(true) : findFirstFocusable(true);
    if (from->m_parent == owner) {
        auto it = std::find(focusOrder->begin(), focusOrder->end(), from);
        if (it == focusOrder->end())
            return nullptr;
        int index = static_cast<int>(it - focusOrder->begin());
        const int count = static_cast<int>(focusOrder->size());
        for (index += direction < 0 ? -1 : 1; index >= 0 && index < count; index += direction < 0 ? -1 : 1) {
            View* candidate = (*focusOrder)[index];
            if (!checkFocusable || qualifiesForFocus(candidate))
                return candidate;
        }
        return nullptr;
    }
    // Climb: the next entry after `from` in its parent, descending into
    // entries that do not qualify themselves.
    View* current = from;
    View* parent = from->m_parent;
    while (parent) {
        // Passing false gets the adjacent entry whether or not it qualifies, so that the loop can
        // look inside it instead of having it skipped.
        View* next = parent->d->findNextFocusable(current, direction, false);
        if (!next) {
            current = parent;
            parent = parent->m_parent;
            continue;
        }
        if (!checkFocusable || qualifiesForFocus(next))
            return next;
        View* inner = direction <= 0 ? next->d->findLastFocusable(checkFocusable)
                                     : next->d->findFirstFocusable(checkFocusable);
        if (inner)
            return inner;
        current = next;
    }
    return nullptr;
}

// ---- Child groups.

int tviewimpl::childInsertPosition(View* child, View** after, bool reorder)
{
    // New children go into three bands: ordinary, then floating, then topmost, and one that is
    // both floating and topmost counts as topmost. `after` receives the sibling before the
    // returned index, or null at index 0, and must itself not be null.
    std::vector<View*> children = owner->childrenSnapshot();
    const int count = static_cast<int>(children.size());
    auto isOrdinary = [](View* view) { return !view->d->isFloat && !view->d->topMost; };
    auto answer = [&](int index) {
        *after = index > 0 ? children[index - 1] : nullptr;
        return index;
    };
    // Here the child is not in the list yet. With [a, b, f, t], f floating and t topmost, a new
    // ordinary child gets 2 and follows b, a floating one gets 3 and follows f, a topmost one gets
    // 4.
    if (!reorder) {
        if (count == 0)
            return answer(0);
        View* last = children.back();
        if (child->d->topMost)
            return answer(count);
        if (child->d->isFloat) {
            if (!last->d->topMost)
                return answer(count);
            int index = 0;
            while (index < count && !children[index]->d->topMost)
                ++index;
            return answer(index);
        }
        if (!isOrdinary(last)) {
            int index = count;
            while (index > 0 && !isOrdinary(children[index - 1]))
                --index;
            return answer(index);
        }
        return answer(count);
    }
    auto at = std::find(children.begin(), children.end(), child);
    if (at == children.end())
        return answer(count);
    const int place = static_cast<int>(at - children.begin());
    // The answer is the index the child takes once it is out of the list.
    children.erase(at);
    // From here on the lambdas see the shortened list, since they hold it by reference; `count`
    // still has the old length.
    const int remaining = count - 1;
    auto keep = [&]() {
        *after = place > 0 ? children[place - 1] : nullptr;
        return place;
    };
    if (isOrdinary(child) || place == remaining)
        return keep();
    View* next = children[place];
    if (child->d->topMost) {
        if (next->d->topMost)
            return keep();
        return answer(remaining);
    }
    if (next->d->isFloat || next->d->topMost)
        return keep();
    // With [a, f, b, t] and f now floating, place is 1; b is passed over, t stops the walk at 2,
    // and f goes between b and t.
    int index = place;
    while (index < remaining && !children[index]->d->topMost)
        ++index;
    return answer(index);
}

// ---- Telling a window about a subtree.

void tviewimpl::notifyViewAttached(View* window, View* view)
{
    if (!window || !view)
        return;
    Message message(MSG_VIEW_ATTACHED, reinterpret_cast<int64_t>(view));
    window->onMessage(message);
    for (View* child = view->m_firstChild; child; child = child->m_nextSibling)
        notifyViewAttached(window, child);
}

void tviewimpl::notifyViewDetached(View* window, View* view)
{
    if (!window || !view)
        return;
    for (View* child = view->m_firstChild; child; child = child->m_nextSibling)
        notifyViewDetached(window, child);
    Message message(MSG_VIEW_DETACHED, reinterpret_cast<int64_t>(view));
    window->onMessage(message);
    ViewHooks& hooks = ViewHooks::instance();
    if (hooks.releaseCaptureWithin)
        hooks.releaseCaptureWithin(window, view);
}

// ---- Detaching and removing.

void tviewimpl::detachChild(View* child, bool invalidate, bool keepWindowInformed, bool keepLayers)
{
    // Expects a child already unlinked, as removeChild does, because its sibling link is cleared
    // below without mending the list. Leaving the focus order first keeps handlers run below from
    // reaching the child by a Tab search.
    removeFromFocusOrder(child);
    ViewHooks& hooks = ViewHooks::instance();
    // A count of 1 means only the reference released at the end is left, so the child is about to
    // go: its layout is suspended and its bindings are taken off before the messages below.
    if (child->getRefCount() == 1) {
        child->d->layoutSuspended = true;
        if (hooks.removeBindings)
            hooks.removeBindings(child);
    }
    Message cancel(MSG_CANCEL_PRESS);
    child->onMessage(cancel);
    // Done while the parent is still set, since invalidateLayers ignores a view that has neither a
    // parent nor a layer of its own.
    if (invalidate)
        child->invalidate();
    if (!keepWindowInformed)
        notifyViewDetached(isWindowView(owner) ? owner : owner->m_window, child);
    if (!keepLayers && hooks.detachLayers)
        hooks.detachLayers(child);
    if (!layoutSuspended) {
        owner->markNeedsMeasure(true);
        owner->markNeedsLayout(true);
        owner->requestLayout();
    }
    child->d->setParent(nullptr);
    child->setWindow(nullptr);
    child->d->updateMouseModel();
    child->onDidDetachFromParent(owner);
    child->m_nextSibling = nullptr;
    child->release();
}

void tviewimpl::removeChild(View* child, bool keepWindowInformed, bool keepLayers)
{
    bool found = false;
    for (View* view = owner->m_firstChild; view; view = view->m_nextSibling) {
        if (view == child) {
            found = true;
            break;
        }
    }
    if (!found) {
        MLOG(17, kTag, "View::removeChild(),can not find %s", child ? child->toString().c_str() : "null");
        return;
    }
    // Detaching sends messages synchronously and a handler may remove this
    // child's neighbours: the child leaves the list first, with its place
    // found again right before, and the list's reference goes last.
    owner->unlinkChild(child);
    detachChild(child, true, keepWindowInformed, keepLayers);
}

} // namespace kelm

namespace kelm {

namespace {

// The horizontal part of the alignment when it is exactly left or right,
// else the vertical part.
int edgeKeyOf(View* child)
{
    const int horizontal = child->getAlign() & 0xFF00;
    if (horizontal == 0x100 || horizontal == 0x200)
        return horizontal;
    // For 0x201 the key is 0x200 and the vertical 0x1 is ignored; for 0x301 the horizontal part is
    // neither value, so the key is 0x1.
    return child->getAlign() & 0xFF;
}

bool isEdgeKey(int key)
{
    return key == 0x100 || key == 0x200 || key == 0x1 || key == 0x2;
}

// Reverses the views but leaves the empty slots in place: [a, null, b, c] becomes [c, null, b, a].
// The iterator cannot run out, as there is one filled view per non-null slot.
void reverseFilledSlots(std::vector<View*>& slots)
{
    std::vector<View*> filled;
    for (View* view : slots) {
        if (view)
            filled.push_back(view);
    }
    auto next = filled.rbegin();
    for (View*& slot : slots) {
        if (slot)
            slot = *next++;
    }
}

} // namespace

// A fixed size is exact and ignores the room; the other modes get what is left, not below 0. With
// a parent size of 100 and 30 used, a fixed 80 stays 80 and the others get 70.
tMeasureSpec tviewimpl::makeChildMeasureSpec(const tMeasureSpec& parent, int used, const tLayoutParam& child)
{
    const int size = std::max(0, parent.size - used);
    switch (child.mode) {
    case tLayoutParam::MODE_FIXED:
        return tMeasureSpec { tMeasureSpec::MODE_EXACT, child.value };
    case tLayoutParam::MODE_NOT_SET:
        return tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, size };
    default:
        return tMeasureSpec { parent.mode, size };
    }
}

// Hidden children and those of the other floating kind get null slots, so a slot's index matches
// the child's place in the list. Reversing the filled slots makes right and bottom children come
// last one first.
void tviewimpl::prepare_backward_mapVectors(bool floating, std::vector<View*>& right, std::vector<View*>& bottom)
{
    right.clear();
    bottom.clear();
    bool anyRight = false;
    bool anyBottom = false;
    for (View* child = owner->m_firstChild; child; child = child->m_nextSibling) {
        View* rightSlot = nullptr;
        View* bottomSlot = nullptr;
        if (child->m_visibility != VISIBILITY_HIDDEN && child->d->isFloat == floating) {
            const int key = edgeKeyOf(child);
            if (key == 0x200)
                rightSlot = child;
            else if (key == 0x2)
                bottomSlot = child;
        }
        anyRight = anyRight || rightSlot;
        anyBottom = anyBottom || bottomSlot;
        right.push_back(rightSlot);
        bottom.push_back(bottomSlot);
    }
    if (anyRight)
        reverseFilledSlots(right);
    if (anyBottom)
        reverseFilledSlots(bottom);
}

// The first pass measures edge children stretched in exactly one direction and books their size on
// their edge; the second measures the other stretched ones in the room left. Children not
// stretched at all are not measured here. `changed` may be null; bits 1 and 2 are only added to
// it.
void tviewimpl::measureEdgeAlignedChildren(uint32_t flags, int width, int height, uint32_t* changed)
{
    const bool floating = (flags & 0x100) != 0;
    // Only the force bit goes down: a floating child measured with the
    // floating-pass bit would size its own floating children and not itself.
    const uint32_t childFlags = flags & 1u;
    const tBoxSides& paddings = owner->m_paddings;
    int usedLeft = paddings.left;
    int usedTop = paddings.top;
    int usedRight = paddings.right + (vScrollbarShown ? vScrollbarSpace : 0);
    int usedBottom = paddings.bottom + (hScrollbarShown ? hScrollbarSpace : 0);
    const int horizontalPaddings = paddings.left + paddings.right + (vScrollbarShown ? vScrollbarSpace : 0);
    const int verticalPaddings = paddings.top + paddings.bottom + (hScrollbarShown ? hScrollbarSpace : 0);

    auto measureWithRoom = [&](View* child, bool stretchedH, bool stretchedV) {
        // The counters are read at the time of the call. With height 300, no paddings and a top
        // child of 40 with margins of 5 and 5 booked, a vertically stretched child has 250, less
        // its own margins.
        const int roomW = stretchedH ? width - usedRight - usedLeft : width - horizontalPaddings;
        const int roomH = stretchedV ? height - usedBottom - usedTop : height - verticalPaddings;
        const tBoxSides& margins = child->m_margins;
        const tMeasureSpec widthSpec = makeChildMeasureSpec(
            tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, roomW }, margins.left + margins.right, child->d->width);
        const tMeasureSpec heightSpec = makeChildMeasureSpec(
            tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, roomH }, margins.top + margins.bottom, child->d->height);
        const int oldWidth = child->m_measuredWidth;
        const int oldHeight = child->m_measuredHeight;
        child->measure(widthSpec, heightSpec, childFlags);
        if (changed && child->m_measuredWidth != oldWidth)
            *changed |= 1;
        if (changed && child->m_measuredHeight != oldHeight)
            *changed |= 2;
    };

    std::vector<View*> right;
    std::vector<View*> bottom;
    prepare_backward_mapVectors(floating, right, bottom);
    bool leftOver = false;
    int slot = 0;
    for (View* child = owner->m_firstChild; child; child = child->m_nextSibling, ++slot) {
        // A slot is filled in at most one vector, since reversing moves views only between slots
        // of the same edge, so each view is visited once.
        View* view = right[slot] ? right[slot] : bottom[slot] ? bottom[slot] : child;
        if (view->m_visibility == VISIBILITY_HIDDEN || view->d->isFloat != floating)
            continue;
        const bool stretchedH = owner->isChildStretched(view, 1);
        const bool stretchedV = owner->isChildStretched(view, 2);
        const int key = edgeKeyOf(view);
        if (!isEdgeKey(key) || stretchedH == stretchedV) {
            leftOver = true;
            continue;
        }
        measureWithRoom(view, stretchedH, stretchedV);
        const tBoxSides& margins = view->m_margins;
        if (key == 0x100)
            usedLeft += view->m_measuredWidth + margins.left + margins.right;
        else if (key == 0x200)
            usedRight += view->m_measuredWidth + margins.left + margins.right;
        else if (key == 0x1)
            usedTop += view->m_measuredHeight + margins.top + margins.bottom;
        else
            usedBottom += view->m_measuredHeight + margins.top + margins.bottom;
    }
    if (!leftOver)
        return;
    for (View* child = owner->m_firstChild; child; child = child->m_nextSibling) {
        if (child->m_visibility == VISIBILITY_HIDDEN || child->d->isFloat != floating)
            continue;
        const bool stretchedH = owner->isChildStretched(child, 1);
        const bool stretchedV = owner->isChildStretched(child, 2);
        const bool edgeOneWay = isEdgeKey(edgeKeyOf(child)) && stretchedH != stretchedV;
        if ((stretchedH || stretchedV) && !edgeOneWay)
            measureWithRoom(child, stretchedH, stretchedV);
    }
}

} // namespace kelm
