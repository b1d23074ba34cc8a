// The result model: pair list, checked-only view, groups and their orders,
// all under the one re-entrant result lock.

#include <algorithm>
#include "vexolib/search/findimages_impl.h"
#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "zarn_common/mlog.h"

// Holds the pairs and groups a search has found and serves them by index to readers. The pair list
// owns its pairs, while the checked-only view merely borrows pointers from it and must be rebuilt
// when pairs are removed or their marks change. Groups own their members separately. Returned
// pointers refer to live objects, so a caller has to keep the result lock for as long as it uses
// them.
void tvexopair::swapSides()
{
    std::swap(original, duplicate);
}

// A member must not also be in the model's pair list, whose pairs clearResults deletes, or it
// would be freed twice.
tvexogroup::~tvexogroup()
{
    for (tvexopair* member : members)
        delete member;
}

// Created on first use and never destroyed, so threads still running while the process exits find
// it intact. The result lock is kept the same way.
tresultmodel& resultModel()
{
    static tresultmodel* model = new tresultmodel;
    return *model;
}

tcriticalsection& findimages_thread::result_lock()
{
    static tcriticalsection* lock = new tcriticalsection;
    return *lock;
}

void clearResults()
{
    tautolock guard(findimages_thread::result_lock());
    tresultmodel& model = resultModel();
    for (tvexopair* pair : model.pairs)
        delete pair;
    model.pairs.clear();
    // Has to follow the clear above: rebuilding from the emptied list drops the view's pointers to
    // deleted pairs, whereas doing it earlier would read freed memory.
    findimages_thread::result_updateCheckedOnlyList();
    model.pairKeys.clear();
    findimages_thread::result_clearGroups();
}

// Only which 1 asks for the view on display, and it still gets the full list while the
// checked-only mode is off.
std::vector<tvexopair*>* findimages_thread::result_getPairList(int which)
{
    tautolock guard(result_lock());
    tresultmodel& model = resultModel();
    if (which == 1 && model.showCheckedOnly)
        return &model.checkedOnly;
    return &model.pairs;
}

void findimages_thread::result_setShowCheckedOnly(bool on)
{
    tautolock guard(result_lock());
    tresultmodel& model = resultModel();
    // Setting the same mode again does not refresh the view; code that changed check marks must
    // call result_updateCheckedOnlyList itself.
    if (model.showCheckedOnly == on)
        return;
    model.showCheckedOnly = on;
    result_updateCheckedOnlyList();
}

bool findimages_thread::result_showCheckedOnly()
{
    tautolock guard(result_lock());
    return resultModel().showCheckedOnly;
}

// Fills a snapshot in pair list order. It stays empty while the mode is off, when readers use the
// full list instead.
void findimages_thread::result_updateCheckedOnlyList()
{
    ZASSERT_HELD(result_lock());
    tresultmodel& model = resultModel();
    model.checkedOnly.clear();
    if (!model.showCheckedOnly)
        return;
    for (tvexopair* pair : model.pairs)
        if (pair->checked)
            model.checkedOnly.push_back(pair);
}

tvexopair* findimages_thread::result_getPairAt(int64_t index)
{
    tautolock guard(result_lock());
    return result_getPairAtNoLock(index);
}

// The index counts within the view on display. For pairs A, B, C with B and C checked, index 0 is
// A in the full list but B in the checked-only view, where index 2 gives null.
tvexopair* findimages_thread::result_getPairAtNoLock(int64_t index)
{
    ZASSERT_HELD(result_lock());
    tresultmodel& model = resultModel();
    const std::vector<tvexopair*>& shown = model.showCheckedOnly ? model.checkedOnly : model.pairs;
    if (index < 0 || index >= int64_t(shown.size()))
        return nullptr;
    return shown[size_t(index)];
}

// Counts over the full list, whichever view is on display.
unsigned findimages_thread::result_countCheckedPairs()
{
    tautolock guard(result_lock());
    unsigned count = 0;
    for (const tvexopair* pair : resultModel().pairs)
        count += pair->checked ? 1 : 0;
    return count;
}

int64_t findimages_thread::result_getGroupCount()
{
    tautolock guard(result_lock());
    return int64_t(resultModel().groups.size());
}

tvexogroup* findimages_thread::result_getGroupAt(int64_t index)
{
    ZASSERT_HELD(result_lock());
    tresultmodel& model = resultModel();
    if (index < 0 || index >= int64_t(model.groups.size()))
        return nullptr;
    return model.groups[size_t(index)];
}

// Null covers a bad group index as well as a bad member index.
tvexopair* findimages_thread::result_getGroupMember(int64_t group, int64_t member)
{
    ZASSERT_HELD(result_lock());
    tvexogroup* found = result_getGroupAt(group);
    if (!found || member < 0 || member >= int64_t(found->members.size()))
        return nullptr;
    return found->members[size_t(member)];
}

int64_t findimages_thread::result_countCheckedGroupFiles()
{
    tautolock guard(result_lock());
    int64_t count = 0;
    for (const tvexogroup* group : resultModel().groups)
        for (const tvexopair* member : group->members)
            count += member->fileChecked ? 1 : 0;
    return count;
}

// Any mode other than set or invert clears both marks. Only group members are touched, not the
// pair list.
void findimages_thread::result_setGroupChecks(int mode)
{
    tautolock guard(result_lock());
    for (tvexogroup* group : resultModel().groups) {
        for (tvexopair* member : group->members) {
            if (mode == GROUP_CHECKS_SET) {
                member->checked = member->fileChecked = 1;
            } else if (mode == GROUP_CHECKS_INVERT) {
                // Each mark is inverted by itself, so a member with 1 and 0 ends up with 0 and 1.
                member->checked = member->checked ? 0 : 1;
                member->fileChecked = member->fileChecked ? 0 : 1;
            } else {
                member->checked = member->fileChecked = 0;
            }
        }
    }
}

void findimages_thread::result_getPairOrder(int* key, bool* ascending)
{
    tautolock guard(result_lock());
    tresultmodel& model = resultModel();
    if (key)
        *key = model.pairOrderKey;
    if (ascending)
        *ascending = model.pairOrderAscending;
}

// Only records the wanted order; the pairs are not moved here.
void findimages_thread::result_setPairOrder(int key, bool ascending)
{
    tautolock guard(result_lock());
    tresultmodel& model = resultModel();
    model.pairOrderKey = key;
    model.pairOrderAscending = ascending;
}

void findimages_thread::result_getGroupOrder(int* key, bool* ascending)
{
    tautolock guard(result_lock());
    tresultmodel& model = resultModel();
    if (key)
        *key = model.groupOrderKey;
    if (ascending)
        *ascending = model.groupOrderAscending;
}

void findimages_thread::result_setGroupOrder(int key, bool ascending)
{
    tautolock guard(result_lock());
    tresultmodel& model = resultModel();
    // Asking for the current order again leaves groupsInOrder alone, so groups already in order do
    // not lose that state.
    if (model.groupOrderKey == key && model.groupOrderAscending == ascending)
        return;
    model.groupOrderKey = key;
    model.groupOrderAscending = ascending;
    model.groupsInOrder = false;
}
