// The pair sort: the order of two pairs under a column key, and the sort of
// the pair lists when the order changes. (The groups keep their order as they
// grow, see findimages_groups.cpp.)

#include <algorithm>
#include "vexolib/search/findimages_impl.h"
#include "vexolib/search/tvexopair.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/twidestring.h"

bool findimages_thread::result_pairBefore(const tvexopair* a, const tvexopair* b, int key, bool ascending)
{
    const tvexopair* x = ascending ? a : b;
    const tvexopair* y = ascending ? b : a;
    switch (key) {
    case PAIR_KEY_ORIGINAL_PATH:
        return strcmp16(x->original.path.c_str(), y->original.path.c_str()) < 0;
    case PAIR_KEY_DUPLICATE_PATH:
        return strcmp16(x->duplicate.path.c_str(), y->duplicate.path.c_str()) < 0;
    case PAIR_KEY_SIMILARITY:
        return x->similarity < y->similarity;
    default:
        return false;
    }
}

void findimages_thread::result_sortPairs(int key, bool ascending)
{
    tautolock guard(result_lock());
    int currentKey = 0;
    bool currentAscending = false;
    result_getPairOrder(&currentKey, &currentAscending);
    if (key == currentKey && ascending == currentAscending)
        return;
    result_setPairOrder(key, ascending);
    auto before = [key, ascending](const tvexopair* a, const tvexopair* b) {
        return result_pairBefore(a, b, key, ascending);
    };
    tresultmodel& model = resultModel();
    std::sort(model.pairs.begin(), model.pairs.end(), before);
    if (model.showCheckedOnly)
        std::sort(model.checkedOnly.begin(), model.checkedOnly.end(), before);
}
