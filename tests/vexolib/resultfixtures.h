#pragma once
// Filling and reading the result model in tests: pairs are stored as a
// search stores them (storePair: sorted into the pair list, grouped), and
// the model is emptied between tests.

#include <string>
#include <vector>
#include "vexolib/search/findimages_impl.h"
#include "vexolib/search/findimages_thread.h"
#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tautolock.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/twidestring.h"

namespace resultfixtures {

inline TWideString wide(const std::string& utf8)
{
    return fileNameToWide(utf8.c_str());
}

inline std::string narrow(const TWideString& text)
{
    return fileNameToBytes(text).c_str();
}

struct tside {
    std::string path;
    int width { 100 };
    int height { 100 };
    int64_t size { 1000 };
    uint64_t time { 1 };
};

inline tvexopairside sideOf(const tside& s)
{
    tvexopairside side;
    side.path = wide(s.path);
    side.width = s.width;
    side.height = s.height;
    side.size = s.size;
    side.time = s.time;
    return side;
}

// Stores the pair as a search would, with its `checked` mark; null when it
// was stored already. The record stays valid while the result lock is held
// or no other thread changes the model.
inline tvexopair* addPair(const tside& original, const tside& duplicate, int similarity, bool checked = false)
{
    tvexopair* pair = new tvexopair;
    pair->original = sideOf(original);
    pair->duplicate = sideOf(duplicate);
    pair->similarity = similarity;
    pair->checked = checked ? 1 : 0;
    return storePair(pair) ? pair : nullptr;
}

inline tvexopair* addPair(const std::string& original, const std::string& duplicate, int similarity,
                          bool checked = false)
{
    return addPair(tside { original }, tside { duplicate }, similarity, checked);
}

// The model as at process start: no pairs or groups, view off, default orders.
inline void resetResults()
{
    tautolock guard(findimages_thread::result_lock());
    findimages_thread::result_setShowCheckedOnly(false);
    clearResults();
    findimages_thread::result_setPairOrder(2, false);
    findimages_thread::result_setGroupOrder(1, false);
}

// "original|duplicate" of every pair of a pair sequence, in order.
inline std::vector<std::string> pairTexts(const std::vector<tvexopair*>& pairs)
{
    std::vector<std::string> texts;
    for (const tvexopair* pair : pairs)
        texts.push_back(narrow(pair->original.path) + "|" + narrow(pair->duplicate.path));
    return texts;
}

inline std::vector<std::string> pairTexts(int which = 0)
{
    tautolock guard(findimages_thread::result_lock());
    return pairTexts(*findimages_thread::result_getPairList(which));
}

// Each group as its members' own paths, in order.
inline std::vector<std::vector<std::string>> groupTexts()
{
    tautolock guard(findimages_thread::result_lock());
    std::vector<std::vector<std::string>> groups;
    for (int64_t g = 0; findimages_thread::result_getGroupAt(g); ++g) {
        std::vector<std::string> members;
        for (int64_t m = 0; tvexopair* member = findimages_thread::result_getGroupMember(g, m); ++m)
            members.push_back(narrow(member->original.path));
        groups.push_back(members);
    }
    return groups;
}

} // namespace resultfixtures
