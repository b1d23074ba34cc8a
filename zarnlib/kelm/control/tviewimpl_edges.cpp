// The record's operations for children aligned to an edge: the backward
// order of right- and bottom-aligned children and their first measuring pass.

#include <algorithm>
#include "kelm/control/layoutrules.h"
#include "kelm/control/tviewimpl.h"

namespace kelm {

namespace {

// Reverses the order of the non-null entries and leaves each null where it is. Two cursors close
// in from the ends, skip nulls and swap what they meet: [A, null, B, C] becomes [C, null, B, A].
// back is one past its entry, so a gap below 2 means at most one entry is left.
void reverseNonNull(std::vector<View*>& slots)
{
    size_t front = 0;
    size_t back = slots.size();
    for (;;) {
        while (front < back && !slots[front])
            ++front;
        while (back > front && !slots[back - 1])
            --back;
        if (back - front < 2)
            return;
        std::swap(slots[front], slots[back - 1]);
        ++front;
        --back;
    }
}

struct stretch {
    bool horizontal;
    bool vertical;
};

stretch stretchOf(View* parent, View* child)
{
    return stretch { parent->isChildStretched(child, 1), parent->isChildStretched(child, 2) };
}

} // namespace

// Both vectors get one slot per child, hidden and non-matching ones included, so that a slot
// number means the same position as in the sibling list. Reversing puts the last right- or
// bottom-aligned child first: children L, R1, R2 give the right slots null, R2, R1. As only filled
// slots trade places, no slot is filled in both vectors.
void tviewimpl::prepare_backward_mapVectors(bool floating, std::vector<View*>& rightAligned,
    std::vector<View*>& bottomAligned)
{
    rightAligned.clear();
    bottomAligned.clear();
    bool anyRight = false;
    bool anyBottom = false;
    for (View* child = owner->m_firstChild; child; child = child->m_nextSibling) {
        View* right = nullptr;
        View* bottom = nullptr;
        if (child->m_visibility != VISIBILITY_HIDDEN && child->d->isFloat == floating) {
            const int key = edgeKeyOf(child->m_align);
            if (key == 0x200)
                right = child;
            else if (key == 0x2)
                bottom = child;
        }
        anyRight = anyRight || right;
        anyBottom = anyBottom || bottom;
        rightAligned.push_back(right);
        bottomAligned.push_back(bottom);
    }
    if (anyRight)
        reverseNonNull(rightAligned);
    if (anyBottom)
        reverseNonNull(bottomAligned);
}

// Measures in two passes: first the children that sit on an edge and stretch along one axis, each
// taking its size off the remaining space, then the other stretched children. Bits are only added
// to *changed (1 width, 2 height), so the caller has to initialise it.
void tviewimpl::measureEdgeAlignedChildren(uint32_t flags, int width, int height, uint32_t* changed)
{
    View* const view = owner;
    const bool floating = (flags & 0x100) != 0;
    const uint32_t childFlags = flags & 1;
    const tBoxSides& paddings = view->m_paddings;
    const int vBar = vScrollbarShown ? vScrollbarSpace : 0;
    const int hBar = hScrollbarShown ? hScrollbarSpace : 0;
    int usedLeft = paddings.left;
    int usedTop = paddings.top;
    int usedRight = paddings.right + vBar;
    int usedBottom = paddings.bottom + hBar;
    const int fullH = width - paddings.left - paddings.right - vBar;
    const int fullV = height - paddings.top - paddings.bottom - hBar;

    // A stretched axis is offered what the edges have left so far, the other axis the whole space
    // inside paddings and scrollbars. With width 300, no paddings or scrollbar and 60 used at the
    // left, a horizontally stretched child is offered 240, any other 300.
    auto measureIn = [&](View* child, const stretch& s) {
        const tBoxSides& m = child->m_margins;
        const int spaceH = s.horizontal ? width - usedRight - usedLeft : fullH;
        const int spaceV = s.vertical ? height - usedBottom - usedTop : fullV;
        const int oldW = child->m_measuredWidth;
        const int oldH = child->m_measuredHeight;
        child->measure(makeChildMeasureSpec(tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, spaceH }, m.left + m.right,
                           child->d->width),
            makeChildMeasureSpec(tMeasureSpec { tMeasureSpec::MODE_AVAILABLE, spaceV }, m.top + m.bottom,
                child->d->height),
            childFlags);
        if (child->m_measuredWidth != oldW)
            *changed |= 1;
        if (child->m_measuredHeight != oldH)
            *changed |= 2;
    };

    std::vector<View*> right;
    std::vector<View*> bottom;
    prepare_backward_mapVectors(floating, right, bottom);
    bool leftOver = false;
    size_t slot = 0;
    for (View* child = view->m_firstChild; child; child = child->m_nextSibling, ++slot) {
        // A filled slot may name another child than the one walked to, so the rest of the loop
        // must use current.
        View* current = right[slot] ? right[slot] : (bottom[slot] ? bottom[slot] : child);
        if (current->m_visibility == VISIBILITY_HIDDEN || current->d->isFloat != floating)
            continue;
        const int key = edgeKeyOf(current->m_align);
        const stretch s = stretchOf(view, current);
        if (!isEdgeKey(key) || s.horizontal == s.vertical) {
            leftOver = true;
            continue;
        }
        measureIn(current, s);
        const tBoxSides& m = current->m_margins;
        if (key == 0x100)
            usedLeft += current->m_measuredWidth + m.left + m.right;
        else if (key == 0x200)
            usedRight += current->m_measuredWidth + m.left + m.right;
        else if (key == 0x1)
            usedTop += current->m_measuredHeight + m.top + m.bottom;
        else
            usedBottom += current->m_measuredHeight + m.top + m.bottom;
    }
    if (!leftOver)
        return;
    // Runs after the edges have taken their space, so these children share the final remainder and
    // take nothing off it. Children stretched on neither axis are not measured here.
    for (View* child = view->m_firstChild; child; child = child->m_nextSibling) {
        if (child->m_visibility == VISIBILITY_HIDDEN || child->d->isFloat != floating)
            continue;
        const stretch s = stretchOf(view, child);
        if (!s.horizontal && !s.vertical)
            continue;
        if (isEdgeKey(edgeKeyOf(child->m_align)) && s.horizontal != s.vertical)
            continue;
        measureIn(child, s);
    }
}

} // namespace kelm
