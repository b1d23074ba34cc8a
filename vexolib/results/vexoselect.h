#pragma once
// The selection rules of the two selection assistants, as plain functions
// over one pair or one group. The result-model operations
// findimages_thread::result_selection_byRules and
// result_groupSelection_byRules apply them to every pair or group under the
// result lock.
//
// Linux: paths split at '/' only, and the same-folder rule compares folders
// exactly (file systems are case-sensitive); the same-name rule and the
// filter fold ASCII letters, as they compare names and texts, not files.

struct tvexopair;
struct tvexogroup;

struct tpairrules {
    const char16_t* filter { nullptr }; // null or empty: no filter
    bool filterOnOriginal { false };    // the side that must contain the filter
    int minimumSimilarity { 0 };        // 0..1001; -10 lets every pair through
    bool sameNameOnly { false };
    bool sameFolderOnly { false };
};

// Whether the pair assistant marks the pair.
bool pairChosenByRules(const tvexopair& pair, const tpairrules& rules);

// Group rules 0..8 (other rules mark nothing). Overwrites both marks of
// every member; a member whose path contains a non-empty `protect` text is
// never marked.
void markGroupByRules(tvexogroup& group, const char16_t* protect, int rule, int minimumSimilarity);
