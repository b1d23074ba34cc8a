/*
 * Keeps lists of pending rectangles short by comparing areas: a new rectangle joins an entry when
 * their union is no larger than the two together, and nested entries are folded in a separate
 * pass.
 */
#include "kelm/view/dirtyrectlist.h"

#include <cstddef>
#include <cstdint>

namespace kelm {

namespace {

// Widened before multiplying, because the product of two ints can exceed 32 bits.
int64_t area(const RectInt& r)
{
    return static_cast<int64_t>(r.width) * static_cast<int64_t>(r.height);
}

} // namespace

void addDirtyRect(std::vector<RectInt>& list, const RectInt& r)
{
    if (list.empty()) {
        list.push_back(r);
        return;
    }
    const double rArea = static_cast<double>(area(r));
    int best = -1;
    double bestWaste = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const RectInt& e = list[i];
        // Two 10x10 squares side by side give 200 - 100 - 100 = 0 and merge; with a gap of 5
        // between them the union is 250, the waste 50, and they stay apart.
        const double waste = static_cast<double>(area(e.united(r))) - static_cast<double>(area(e)) - rArea;
        if (waste > 0)
            continue;
        if (best < 0 || waste <= bestWaste) {
            best = static_cast<int>(i);
            bestWaste = waste;
        }
    }
    if (best < 0)
        list.push_back(r);
    else
        list[static_cast<size_t>(best)].unite(r);
}

bool containsRect(const RectInt& outer, const RectInt& inner)
{
    return !outer.isEmpty() && !inner.isEmpty() && inner.x >= outer.x && inner.y >= outer.y
        && inner.right() <= outer.right() && inner.bottom() <= outer.bottom();
}

void removeContainedRects(std::vector<RectInt>& list)
{
    size_t i = 0;
    while (i < list.size()) {
        bool folded = false;
        for (size_t j = i + 1; j < list.size(); ++j) {
            if (containsRect(list[i], list[j]) || containsRect(list[j], list[i])) {
                list[j].unite(list[i]);
                // The next entry now sits at index i, so i must not advance after a fold.
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                folded = true;
                break;
            }
        }
        if (!folded)
            ++i;
    }
}

RectInt unionOfRects(const std::vector<RectInt>& list)
{
    RectInt all;
    for (const RectInt& r : list)
        all.unite(r);
    return all;
}

} // namespace kelm
