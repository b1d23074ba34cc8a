#pragma once
// One group of duplicate files. Member 0 is the reference file; every other
// member's duplicate side is the reference file, and the members after the
// first are kept in descending similarity. A group owns its members.

#include <vector>
#include "zarn_common/twidestring.h"

struct tvexopair;

struct tvexogroup {
    tvexogroup() = default;
    ~tvexogroup();
    tvexogroup(const tvexogroup&) = delete;
    tvexogroup& operator=(const tvexogroup&) = delete;

    TWideString path; // the original of the pair that made the group
    std::vector<tvexopair*> members;
};
