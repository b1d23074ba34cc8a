// Selection rules: which pairs and which group members the assistants mark.

#include "vexolib/results/vexoselect.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include "vexolib/search/findimages_impl.h"
#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tstrfuncs.h"
#include "zarn_common/twidestring.h"

// Decides which result pairs and group members carry check marks, working on the shared result
// model. For pairs, a chain of tests on similarity, filter text, name and folder answers yes or
// no. For groups, the extremes of the members are gathered first, old marks are cleared, and a
// marker then marks the members the rule does not keep. The two findimages_thread methods at the
// end hold the result lock while they run these rules over the model. Name and folder comparisons
// both rest on the offset at which the file name begins.
int nameStart(const TWideString& path)
{
    return int(tfileutils::getFileName(path.c_str()) - path.c_str());
}

namespace {

bool hasText(const char16_t* text)
{
    return text && text[0];
}

bool contains(const TWideString& path, const char16_t* filter)
{
    return wcsFindNoCase(path.c_str(), filter) != nullptr;
}

// The extension counts as part of the name: /a/IMG.jpg matches /b/img.JPG but not /b/img.png.
bool sameNameIgnoringCase(const TWideString& a, const TWideString& b)
{
    TWideString nameA = a.substr(nameStart(a));
    TWideString nameB = b.substr(nameStart(b));
    return nameA.length() == nameB.length() && nameA.compare(nameB.c_str(), true) == 0;
}

// Folders with their final '/', unit by unit.
bool sameFolder(const TWideString& a, const TWideString& b)
{
    // Equal prefix lengths are required first, which also keeps std::equal from reading past b.
    // For /a/x.jpg and /a/yy.jpg both lengths are 3 and the prefixes match; case matters here,
    // unlike in the name test.
    int lengthA = nameStart(a);
    return lengthA == nameStart(b) && std::equal(a.c_str(), a.c_str() + lengthA, b.c_str());
}

// What the group rules compare, over all members of one group.
struct tgroupfacts {
    // Each extreme starts at the opposite end of its range, so the first member always replaces
    // it.
    uint64_t largestArea { 0 };
    uint64_t smallestSize { UINT64_MAX };
    uint64_t largestSize { 0 };
    uint64_t oldestTime { UINT64_MAX };
    uint64_t newestTime { 0 };
    int shortestPath { INT32_MAX };
    int longestPath { INT32_MIN };
    // Stays 0 for a group with a single member, so a minimum above 0 then marks nothing.
    int bestSimilarity { 0 };
};

// Areas in 64 bits: 32-bit products of large panoramas wrap.
uint64_t areaOf(const tvexopair* member)
{
    return uint64_t(int64_t(member->original.width) * int64_t(member->original.height));
}

tgroupfacts factsOf(const tvexogroup& group)
{
    tgroupfacts facts;
    for (size_t i = 0; i < group.members.size(); ++i) {
        const tvexopair* member = group.members[i];
        facts.largestArea = std::max(facts.largestArea, areaOf(member));
        facts.smallestSize = std::min(facts.smallestSize, uint64_t(member->original.size));
        facts.largestSize = std::max(facts.largestSize, uint64_t(member->original.size));
        facts.oldestTime = std::min(facts.oldestTime, member->original.time);
        facts.newestTime = std::max(facts.newestTime, member->original.time);
        facts.shortestPath = std::min(facts.shortestPath, member->original.path.length());
        facts.longestPath = std::max(facts.longestPath, member->original.path.length());
        // The first member's similarity is left out, in step with mark(), which accepts index 0
        // whatever its similarity.
        if (i > 0)
            facts.bestSimilarity = std::max(facts.bestSimilarity, member->similarity);
    }
    return facts;
}

class tgroupmarker {
public:
    tgroupmarker(tvexogroup& group, const char16_t* protect, int minimumSimilarity)
        : m_group(group), m_protect(protect), m_minimum(minimumSimilarity)
    {
    }

    // Only sets marks, so the old ones must be cleared beforehand. A member the rule drops still
    // stays unmarked when its similarity is too low (85 against a minimum of 90) or its path
    // contains the protect text; a null or empty text protects nothing.
    void mark(size_t index)
    {
        tvexopair* member = m_group.members[index];
        bool eligible = index == 0 || member->similarity >= m_minimum;
        bool protectedPath = hasText(m_protect) && contains(member->original.path, m_protect);
        if (eligible && !protectedPath)
            member->checked = member->fileChecked = 1;
    }

    // Members that tie for the kept value all stay unmarked: two files sharing the oldest time
    // both survive rule 1.
    template <typename Keep>
    void markUnless(Keep keep)
    {
        for (size_t i = 0; i < m_group.members.size(); ++i)
            if (!keep(m_group.members[i]))
                mark(i);
    }

    // Rule 0: the candidates narrow by largest area, then largest size, then
    // oldest time, then longest path; each member that drops out is marked.
    void markAllButBest(const tgroupfacts& facts)
    {
        std::vector<size_t> candidates;
        for (size_t i = 0; i < m_group.members.size(); ++i) {
            if (areaOf(m_group.members[i]) == facts.largestArea)
                candidates.push_back(i);
            else
                mark(i);
        }
        // With equal areas, sizes 5, 5, 3 and times 20, 10, 7, the third member is marked for its
        // size, then the first for its later time, and the path step has nothing left to do.
        // Members equal in all four values all stay unmarked.
        narrow(candidates, [](const tvexopair* m) { return uint64_t(m->original.size); }, true);
        narrow(candidates, [](const tvexopair* m) { return m->original.time; }, false);
        narrow(candidates, [](const tvexopair* m) { return uint64_t(m->original.path.length()); }, true);
    }

private:
    template <typename Value>
    void narrow(std::vector<size_t>& candidates, Value value, bool keepLargest)
    {
        // A lone survivor must not be marked, and an empty list has no first element to read
        // below.
        if (candidates.size() < 2)
            return;
        // The best value is taken among the remaining candidates, not from the group facts, whose
        // extreme may belong to a member already dropped. With areas 100, 100, 50 and sizes 4, 3,
        // 9 the size to keep is 4, not 9.
        uint64_t best = value(m_group.members[candidates[0]]);
        for (size_t i : candidates) {
            uint64_t v = value(m_group.members[i]);
            best = keepLargest ? std::max(best, v) : std::min(best, v);
        }
        std::vector<size_t> kept;
        for (size_t i : candidates) {
            if (value(m_group.members[i]) == best)
                kept.push_back(i);
            else
                mark(i);
        }
        candidates.swap(kept);
    }

    tvexogroup& m_group;
    // Borrowed, not copied: the text must outlive the marker.
    const char16_t* m_protect { nullptr };
    int m_minimum { 0 };
};

} // namespace

// The rules combine with AND: each later test can only turn a chosen pair down.
bool pairChosenByRules(const tvexopair& pair, const tpairrules& rules)
{
    bool chosen = pair.similarity >= rules.minimumSimilarity;
    if (chosen && hasText(rules.filter)) {
        const TWideString& side = rules.filterOnOriginal ? pair.original.path : pair.duplicate.path;
        const TWideString& other = rules.filterOnOriginal ? pair.duplicate.path : pair.original.path;
        // Exactly one side may match. With the filter "backup" on the original, /backup/a.jpg
        // paired with /photos/a.jpg is chosen, but a pair with both files under /backup is not.
        chosen = contains(side, rules.filter) && !contains(other, rules.filter);
    }
    if (chosen && rules.sameNameOnly)
        chosen = sameNameIgnoringCase(pair.original.path, pair.duplicate.path);
    if (chosen && rules.sameFolderOnly)
        chosen = sameFolder(pair.original.path, pair.duplicate.path);
    return chosen;
}

void markGroupByRules(tvexogroup& group, const char16_t* protect, int rule, int minimumSimilarity)
{
    tgroupfacts facts = factsOf(group);
    // Clearing comes before the early return, so an unknown rule, or a best similarity of 92
    // against a minimum of 95, leaves the group without marks.
    for (tvexopair* member : group.members)
        member->checked = member->fileChecked = 0;
    if (facts.bestSimilarity < minimumSimilarity || rule < 0 || rule > 8)
        return;
    tgroupmarker marker(group, protect, minimumSimilarity);
    switch (rule) {
    case 0:
        marker.markAllButBest(facts);
        break;
    case 1:
        marker.markUnless([&](const tvexopair* m) { return m->original.time == facts.oldestTime; });
        break;
    case 2:
        marker.markUnless([&](const tvexopair* m) { return m->original.time == facts.newestTime; });
        break;
    case 5:
        marker.markUnless([&](const tvexopair* m) { return uint64_t(m->original.size) == facts.smallestSize; });
        break;
    case 6:
        marker.markUnless([&](const tvexopair* m) { return uint64_t(m->original.size) == facts.largestSize; });
        break;
    case 7:
        marker.markUnless([&](const tvexopair* m) { return m->original.path.length() == facts.shortestPath; });
        break;
    case 8:
        marker.markUnless([&](const tvexopair* m) { return m->original.path.length() == facts.longestPath; });
        break;
    default: // 3 and 4: the creation-time rules mark nothing
        break;
    }
}

void findimages_thread::result_selection_byRules(const char16_t* filter, bool filterOnOriginal, int ignored,
                                                 int minimumSimilarity, bool sameNameOnly, bool sameFolderOnly)
{
    tautolock guard(result_lock());
    tpairrules rules;
    rules.filter = filter;
    rules.filterOnOriginal = filterOnOriginal;
    rules.minimumSimilarity = minimumSimilarity;
    rules.sameNameOnly = sameNameOnly;
    rules.sameFolderOnly = sameFolderOnly;
    // Overwrites the mark of each pair, so earlier manual choices are lost. The checked-only list
    // is not rebuilt here.
    for (tvexopair* pair : resultModel().pairs)
        pair->checked = pairChosenByRules(*pair, rules) ? 1 : 0;
}

// The filter text works the other way round than for pairs: it shields matching members from being
// marked instead of picking them.
void findimages_thread::result_groupSelection_byRules(const char16_t* filter, int rule, int minimumSimilarity)
{
    tautolock guard(result_lock());
    for (tvexogroup* group : resultModel().groups)
        markGroupByRules(*group, filter, rule, minimumSimilarity);
}
