#pragma once
// The rules the measure and layout passes share: a child's measure
// constraint from its parent's, whether a view is stretched by its parent,
// and the edge a child is aligned to. Gravity flags: 0x1 top, 0x2 bottom,
// 0x4 centre vertically, 0x8 fill vertically, 0x100 left, 0x200 right,
// 0x400 centre horizontally, 0x800 fill horizontally.

#include <cstdint>
#include "kelm/core/tlayoutparam.h"
#include "kelm/core/tmeasurespec.h"

namespace kelm {

class View;

// Axis mask bit 1 asks horizontally, bit 2 vertically; true when stretched
// along at least one asked axis. Only the view's own parameters count.
bool isLayoutStretched(const tLayoutParam& left, const tLayoutParam& top, const tLayoutParam& width,
    const tLayoutParam& height, int axisMask, int align);

// The edge a child is aligned to: 0x100 left, 0x200 right, 0x1 top,
// 0x2 bottom; any other answer is no edge.
inline int edgeKeyOf(int align)
{
    const int horizontal = align & 0xff00;
    if (horizontal == 0x100 || horizontal == 0x200)
        return horizontal;
    return align & 0xff;
}

inline bool isEdgeKey(int key)
{
    return key == 0x100 || key == 0x200 || key == 0x1 || key == 0x2;
}

// Whether the view's parent stretches it along axis 1 (horizontally) or 2
// (vertically); a view without parent by its own parameters.
bool isStretchedInParent(View* view, int axis);

} // namespace kelm
