// The groups of duplicates: a new pair makes a group, joins one, or merges two.

#include <algorithm>
#include "vexolib/search/findimages_impl.h"
#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"

namespace {

const char* const TAG = "vaxi.findthr";

// Descending order swaps the operands instead of negating the result, so equal groups compare
// false both ways, as the sort algorithms demand. Three of the keys read member 1, the best match,
// so a group must have two members before it is compared. An unknown key makes all groups equal.
bool groupBefore(const tvexogroup* a, const tvexogroup* b, int key, bool ascending)
{
    const tvexogroup* x = ascending ? a : b;
    const tvexogroup* y = ascending ? b : a;
    switch (key) {
    case GROUP_KEY_MEMBERS:
        return x->members.size() < y->members.size();
    case GROUP_KEY_SIMILARITY:
        return x->members[1]->similarity < y->members[1]->similarity;
    case GROUP_KEY_PATH:
        return strcmp16(x->path.c_str(), y->path.c_str()) < 0;
    case GROUP_KEY_SIZE:
        return uint64_t(x->members[1]->original.size) < uint64_t(y->members[1]->original.size);
    case GROUP_KEY_TIME:
        return x->members[1]->original.time < y->members[1]->original.time;
    default:
        return false;
    }
}

// The value a group sorts by, to tell whether an appended member moved it.
struct tgroupkey {
    size_t members { 0 };
    int similarity { 0 };
    int64_t size { 0 };
    uint64_t time { 0 };
    bool operator==(const tgroupkey& other) const
    {
        return members == other.members && similarity == other.similarity && size == other.size &&
               time == other.time;
    }
};

// The path is left out because it is set when the group is made and stays the same as members
// join.
tgroupkey keyOf(const tvexogroup* group)
{
    tgroupkey key;
    key.members = group->members.size();
    key.similarity = group->members[1]->similarity;
    key.size = group->members[1]->original.size;
    key.time = group->members[1]->original.time;
    return key;
}

// Passing the model's own key and direction makes result_sortGroups mark the list as ordered,
// which opens the cheaper way in placeGroup.
void sortInCurrentOrder(tresultmodel& model)
{
    findimages_thread::result_sortGroups(model.groupOrderKey, model.groupOrderAscending);
}

// Takes the group out of the list without freeing it; a group that is not listed is no error.
void removeGroup(tresultmodel& model, tvexogroup* group)
{
    auto at = std::find(model.groups.begin(), model.groups.end(), group);
    if (at != model.groups.end())
        model.groups.erase(at);
}

// Needs the rest of the list in order. The group goes behind its equals: with similarities 950,
// 900, 900, 800 in descending order, another 900 lands at index 3.
void insertSorted(tresultmodel& model, tvexogroup* group)
{
    int key = model.groupOrderKey;
    bool ascending = model.groupOrderAscending;
    auto at = std::upper_bound(model.groups.begin(), model.groups.end(), group,
                               [key, ascending](const tvexogroup* added, const tvexogroup* existing) {
                                   return groupBefore(added, existing, key, ascending);
                               });
    model.groups.insert(at, group);
}

// Brings the group list into the current order with `group` in it. When only
// the groups that grew since the last ordering are out of place, those are
// moved to their sorted positions instead of sorting the whole list: the
// outcome is one the full sort could give (its order among equal keys is
// open), at a cost that stays linear in the number of groups.
void placeGroup(tresultmodel& model, tvexogroup* group)
{
    // The group is appended before the sort so that the sort places it and the rebuilt path index
    // includes it.
    if (!model.groupsInOrder) {
        model.groups.push_back(group);
        model.displaced.clear();
        sortInCurrentOrder(model);
        return;
    }
    // All displaced groups leave before the first one returns, since a binary search over a list
    // with misplaced groups could end at a wrong position.
    for (tvexogroup* moved : model.displaced)
        removeGroup(model, moved);
    for (tvexogroup* moved : model.displaced)
        insertSorted(model, moved);
    model.displaced.clear();
    insertSorted(model, group);
}

// Must run before a group is freed or placed by other means; otherwise the next placeGroup would
// insert a dangling pointer or list the group twice.
void forgetDisplaced(tresultmodel& model, tvexogroup* group)
{
    model.displaced.erase(std::remove(model.displaced.begin(), model.displaced.end(), group),
                          model.displaced.end());
}

tvexopair* newMember(const tvexopairside& own, const tvexopairside& reference, int similarity)
{
    tvexopair* member = new tvexopair;
    member->original = own;
    member->duplicate = reference;
    member->similarity = similarity;
    return member;
}

// A pair A/B at 930 gives member 0 for A at 1000 and member 1 for B at 930, with A as its
// duplicate side. Each member thus has its own file in `original`, which is what the path index is
// built from. The marks are cleared because the copied pair may carry some.
void createGroup(tresultmodel& model, const tvexopair* pair)
{
    tvexogroup* group = new tvexogroup;
    group->path = pair->original.path;
    tvexopair* reference = new tvexopair(*pair);
    reference->checked = reference->fileChecked = 0;
    reference->similarity = 1000;
    group->members.push_back(reference);
    group->members.push_back(newMember(pair->duplicate, pair->original, pair->similarity));
    model.pathIndex[toKey(pair->original.path)] = { group, 0 };
    model.pathIndex[toKey(pair->duplicate.path)] = { group, 1 };
    placeGroup(model, group);
}

void appendMember(tresultmodel& model, tvexogroup* group, const tvexopairside& own, int similarity)
{
    group->members.push_back(newMember(own, group->members[0]->original, similarity));
    model.pathIndex[toKey(own.path)] = { group, int64_t(group->members.size() - 1) };
}

// S's members join R with R's reference file as their duplicate side.
void mergeInto(tresultmodel& model, tvexogroup* reference, tvexogroup* source)
{
    // The source's reference file stood at 1000 and becomes an ordinary member, so it takes the
    // value of its best match: 1000, 940, 910 turns into 940, 940, 910. The other members keep
    // their values; nothing is scored against the new reference file.
    source->members[0]->similarity = source->members[1]->similarity;
    // Stays valid while members are appended: the vector holds pointers, so its growth does not
    // move the pair referred to.
    const tvexopairside& referenceFile = reference->members[0]->original;
    for (tvexopair* member : source->members) {
        member->duplicate = referenceFile;
        reference->members.push_back(member);
        model.pathIndex[toKey(member->original.path)] = { reference, int64_t(reference->members.size() - 1) };
    }
    // The members belong to the other group now, so the source lets go of them before it is
    // deleted.
    source->members.clear();
    forgetDisplaced(model, source);
    removeGroup(model, source);
    delete source;
}

// Best match first, behind member 0, which keeps its place as the reference file. The path index
// is not updated here, but an entry of 0 still means the reference file, and insertGroup decides
// by that alone.
void sortMembers(tvexogroup* group)
{
    if (group->members.size() < 3)
        return;
    std::sort(group->members.begin() + 1, group->members.end(),
              [](const tvexopair* a, const tvexopair* b) { return a->similarity > b->similarity; });
}

void logPair(const char* format, const tvexopair* pair)
{
    if (g_mlogLevel >= MLOG_VERBOSE)
        mlogPrint(MLOG_VERBOSE, TAG, format, pair->similarity, fileNameToBytes(pair->original.path).c_str(),
                  fileNameToBytes(pair->duplicate.path).c_str());
}

} // namespace

// Looks up both files and acts by what is known: neither makes a group, one lets the other file
// join its group, and two different groups are merged. The list is put in order again only when a
// group is made or merged; a group that merely grew waits in `displaced`.
void insertGroup(tvexopair* pair)
{
    ZASSERT_HELD(findimages_thread::result_lock());
    tresultmodel& model = resultModel();
    auto originalAt = model.pathIndex.find(toKey(pair->original.path));
    auto duplicateAt = model.pathIndex.find(toKey(pair->duplicate.path));
    bool haveOriginal = originalAt != model.pathIndex.end();
    bool haveDuplicate = duplicateAt != model.pathIndex.end();
    logPair("insertGroup:(sim:%d)%s<->%s", pair);

    if (!haveOriginal && !haveDuplicate) {
        createGroup(model, pair);
        return;
    }
    tvexogroup* grown = nullptr;
    bool merged = false;
    if (haveOriginal && !haveDuplicate) {
        grown = originalAt->second.group;
    } else if (!haveOriginal) {
        grown = duplicateAt->second.group;
    }
    if (grown) {
        tgroupkey before = keyOf(grown);
        // Adds whichever side is new. The similarity is that of this pair, even when the known
        // side is not the group's reference file.
        appendMember(model, grown, haveOriginal ? pair->duplicate : pair->original, pair->similarity);
        sortMembers(grown);
        // A group may stand in `displaced` only once, as placeGroup inserts it again for each
        // entry.
        bool displaced = std::find(model.displaced.begin(), model.displaced.end(), grown) != model.displaced.end();
        if (!(keyOf(grown) == before) && !displaced)
            model.displaced.push_back(grown);
        return;
    }

    tresultmodel::tgroupref first = originalAt->second;
    tresultmodel::tgroupref second = duplicateAt->second;
    // Both files are in one group already, so neither its members nor their similarities change.
    if (first.group == second.group) {
        if (g_mlogLevel >= MLOG_VERBOSE) {
            auto at = std::find(model.groups.begin(), model.groups.end(), first.group);
            MLOG(MLOG_VERBOSE, TAG, "insertGroup:samegroup:%d,src.subindex:%d,dup.subindex:%d,%s<->%s",
                 int(at - model.groups.begin()), int(first.member), int(second.member),
                 fileNameToBytes(pair->original.path).c_str(), fileNameToBytes(pair->duplicate.path).c_str());
        }
        return;
    }
    // When just one of the two files is its group's reference file (member 0), that group takes in
    // the other. When neither is, the higher original score decides, and a tie goes to the first
    // group.
    bool intoFirst = second.member != 0 &&
                     (first.member == 0 || originalScore(pair->original, pair->duplicate) >=
                                               originalScore(pair->duplicate, pair->original));
    tvexogroup* reference = intoFirst ? first.group : second.group;
    tvexogroup* source = intoFirst ? second.group : first.group;
    mergeInto(model, reference, source);
    merged = true;
    if (g_mlogLevel >= MLOG_DEBUG)
        MLOG(MLOG_DEBUG, TAG, "different group files(sim:%d):%s <-> %s", pair->similarity,
             fileNameToBytes(pair->original.path).c_str(), fileNameToBytes(pair->duplicate.path).c_str());
    // Comes before the placing, because the group's sort value is read from member 1.
    sortMembers(reference);
    if (merged) {
        // placeGroup adds the group itself, so the old entries must go first or it would be listed
        // twice.
        forgetDisplaced(model, reference);
        removeGroup(model, reference);
        placeGroup(model, reference);
    }
}

// Sorting by a key or direction other than the model's current one leaves the list marked as out
// of order, and the next placeGroup sorts it in full. To make a new order last, the model's fields
// must be set before the call. An unknown key keeps the order but still rebuilds the index.
void findimages_thread::result_sortGroups(int key, bool ascending)
{
    ZASSERT_HELD(findimages_thread::result_lock());
    tresultmodel& model = resultModel();
    if (key >= GROUP_KEY_MEMBERS && key <= GROUP_KEY_TIME)
        std::sort(model.groups.begin(), model.groups.end(), [key, ascending](const tvexogroup* a, const tvexogroup* b) {
            return groupBefore(a, b, key, ascending);
        });
    model.groupsInOrder = key == model.groupOrderKey && ascending == model.groupOrderAscending;
    model.displaced.clear();
    // Rebuilt from scratch, which also corrects the member indices that sortMembers has shifted.
    model.pathIndex.clear();
    for (tvexogroup* group : model.groups)
        for (size_t m = 0; m < group->members.size(); ++m)
            model.pathIndex.emplace(toKey(group->members[m]->original.path), tresultmodel::tgroupref { group, int64_t(m) });
}

// The index and `displaced` point to the groups, so they are emptied along with them. The pair
// list and the pair keys stay as they are. An empty list counts as ordered under any key.
void findimages_thread::result_clearGroups()
{
    ZASSERT_HELD(findimages_thread::result_lock());
    tresultmodel& model = resultModel();
    model.pathIndex.clear();
    for (tvexogroup* group : model.groups)
        delete group;
    model.groups.clear();
    model.displaced.clear();
    model.groupsInOrder = true;
}
