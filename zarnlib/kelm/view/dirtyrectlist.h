#pragma once
// The lists of rectangles waiting to be redrawn (a layer's) or composed (a
// window's). Both merge by the same rule so that they stay short without
// growing the painted area. UI thread only.

#include <vector>
#include "kelm/core/rectint.h"

namespace kelm {

// Adds r, merging it into the entry it grows least when that adds no area:
// one that contains it, that it contains, or that it extends exactly (two
// rectangles of equal height side by side). Ties go to the later entry.
// Otherwise r is appended. Empty rectangles are the caller's to filter.
void addDirtyRect(std::vector<RectInt>& list, const RectInt& r);

// Folds every entry that contains, or lies inside, a later one into that
// later one; the remaining entries keep their order.
void removeContainedRects(std::vector<RectInt>& list);

// True when both have a positive size and inner lies wholly inside outer.
bool containsRect(const RectInt& outer, const RectInt& inner);

// The smallest rectangle covering every entry (empty for an empty list).
RectInt unionOfRects(const std::vector<RectInt>& list);

} // namespace kelm
